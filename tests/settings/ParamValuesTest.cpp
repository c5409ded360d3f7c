/*
 * Checks how a parameter's stored text is turned into typed values and back: colours, window
 * placements, number lists, reals, escaped and scrambled texts, and XML attributes. The tests
 * store a text and read it through a typed getter, or store a typed value and compare the
 * resulting text, so the exact spelling in the settings is pinned too. ConfirmTest extends the
 * parameter fixture with a message box hook, so that questions are answered without a window and
 * each request can be inspected afterwards.
 */
#include "base/ModalHook.h"
#include "settings/ParamValues.h"
#include "settings/ParamsStatics.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/defs.h>

namespace {

class ParamValuesTest : public testing::Test {
protected:
    // Parameters are shared by the whole process. The reset here drops what earlier tests left,
    // and the one in TearDown keeps this test's values from the next.
    void SetUp() override { ResetParams(); }
    void TearDown() override { ResetParams(); }
};

TEST_F(ParamValuesTest, Colours)
{
    // A missing channel reads as 0 and a fourth number is ignored. Values outside a byte wrap: 300
    // - 256 = 44 and -1 + 256 = 255.
    struct Case {
        const char* text;
        ParamColour colour;
    } cases[] = {
        {"255,128", {255, 128, 0}},
        {"1,2,3", {1, 2, 3}},
        {"300,-1,7", {44, 255, 7}},  // modulo 256
        {"0,0,0,11", {0, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SetParamString(PRM_Colors_BrowserBG, c.text);
        EXPECT_EQ(GetParamColour(PRM_Colors_BrowserBG), c.colour) << c.text;
    }
    SetParamColour(PRM_Colors_BrowserBG, ParamColour{10, 0, 255});
    EXPECT_EQ(GetParamString(PRM_Colors_BrowserBG), "10,0,255");
}

TEST_F(ParamValuesTest, WindowPlacements)
{
    WindowPlacement placement;
    // With no text the getter returns false but still touches its result: the placement then
    // differs from a new one only in its length of 44.
    SetParamString(PRM_View_MainWindowPosition, "");
    EXPECT_FALSE(GetParamWindowPlacement(PRM_View_MainWindowPosition, placement));
    WindowPlacement onlyLength;
    onlyLength.length = 44;
    EXPECT_EQ(placement, onlyLength);

    SetParamString(PRM_View_MainWindowPosition, "2 3 -1 -1 0 0 10 20 1000");  // nine fields
    EXPECT_FALSE(GetParamWindowPlacement(PRM_View_MainWindowPosition, placement));

    // The text holds ten numbers: flags, show command, two for each of the minimised and maximised
    // points, and four for the normal rectangle. The length is not among them, yet it must read
    // back as 44.
    WindowPlacement saved;
    saved.length = 44;
    saved.flags = 2;
    saved.showCommand = 3;
    saved.minPosition = {-1, -1};
    saved.maxPosition = {-8, -8};
    saved.normalPosition = {10, 20, 1000, 700};
    SetParamWindowPlacement(PRM_View_MainWindowPosition, saved);
    EXPECT_EQ(GetParamString(PRM_View_MainWindowPosition), "2 3 -1 -1 -8 -8 10 20 1000 700");
    WindowPlacement read;
    EXPECT_TRUE(GetParamWindowPlacement(PRM_View_MainWindowPosition, read));
    EXPECT_EQ(read, saved);
}

TEST_F(ParamValuesTest, NumberLists)
{
    // The list has more numbers than the array has room for. Reading stops at the capacity, and
    // the result is the count stored, not the count in the text.
    SetParamString(PRM_Browser_ArticleListCols, "3, 7,,12");
    int32_t ints[2] = {};
    EXPECT_EQ(GetParamIntList(PRM_Browser_ArticleListCols, ints, 2), 2u);
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[1], 7);
    const int32_t signedValues[] = {-1, 0, 5};
    SetParamIntList(PRM_Browser_ArticleListCols, signedValues, 3);
    EXPECT_EQ(GetParamString(PRM_Browser_ArticleListCols), "-1,0,5");

    // 4000000000 is above INT32_MAX (2147483647), so it survives only if both directions stay
    // unsigned.
    const uint32_t values[] = {4000000000u, 0, 17};
    SetParamULongArray(PRM_Browser_ArticleListCols, values, 3);
    EXPECT_EQ(GetParamString(PRM_Browser_ArticleListCols), "4000000000,0,17");
    uint32_t read[4] = {};
    EXPECT_EQ(GetParamULongArray(PRM_Browser_ArticleListCols, read, 4), 3u);
    EXPECT_EQ(std::vector<uint32_t>(read, read + 3), std::vector<uint32_t>(values, values + 3));

    // The set sorts and drops the repeated 2 before anything is written, hence "2,9".
    SetParamULongList(PRM_Browser_ArticleListCols, std::set<uint32_t>{9, 2, 2});
    EXPECT_EQ(GetParamString(PRM_Browser_ArticleListCols), "2,9");

    SetParamString(PRM_Browser_ArticleListCols, "5 3,5 010");  // decimal only: 010 is ten
    std::set<uint32_t> set;
    GetParamULongList(PRM_Browser_ArticleListCols, set);
    EXPECT_EQ(set, std::set<uint32_t>({3, 5, 10}));
    // Same text as for the set, but a sequence keeps order and repeats: four numbers here against
    // three there.
    std::vector<uint32_t> sequence;
    GetParamULongSequence(PRM_Browser_ArticleListCols, sequence);
    EXPECT_EQ(sequence, std::vector<uint32_t>({5, 3, 5, 10}));
    SetParamULongSequence(PRM_Browser_ArticleListCols, {8, 1, 8});
    EXPECT_EQ(GetParamString(PRM_Browser_ArticleListCols), "8,1,8");
}

TEST_F(ParamValuesTest, RealsAndDefaults)
{
    // The expected texts have the form of printf's %g: 1e6 turns into an exponent and 3.0 loses
    // its decimal point.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1.5, "1.5"}, {0.1, "0.1"}, {1e6, "1e+06"}, {-2.25e-7, "-2.25e-07"}, {3.0, "3"}};
    for (const Case& c : cases) {
        SetParamReal(PRM_JunkFilter_MailBias, c.value);
        EXPECT_EQ(GetParamString(PRM_JunkFilter_MailBias), c.text);
        EXPECT_DOUBLE_EQ(GetParamReal(PRM_JunkFilter_MailBias), c.value);
    }
    // Leading space and a plus sign are accepted, and parsing ends at the first character that
    // does not fit, here the x.
    for (const char* text : {" +2.5x", "2.5"}) {
        SetParamString(PRM_JunkFilter_MailBias, text);
        EXPECT_DOUBLE_EQ(GetParamReal(PRM_JunkFilter_MailBias), 2.5) << text;
    }
    SetParamString(PRM_JunkFilter_MailBias, "none");
    EXPECT_EQ(GetParamReal(PRM_JunkFilter_MailBias), 0);

    // The current value is moved away from the default first, so that the two default getters
    // cannot pass by returning the current one.
    SetParamString(PRM_Online_RetryPeriodExponent, "3.5");
    EXPECT_EQ(GetParamDefaultString(PRM_Online_RetryPeriodExponent), "1.5");
    EXPECT_DOUBLE_EQ(GetParamDefaultReal(PRM_Online_RetryPeriodExponent), 1.5);
    EXPECT_EQ(GetParamDefaultString(PRM_Confirm_DefaultAction), "");
}

TEST_F(ParamValuesTest, EscapedAndScrambledTexts)
{
    // The default is stored as a backslash followed by n; only the escaped getter turns the pair
    // into a newline.
    EXPECT_EQ(GetParamEscapedString(PRM_Article_SaveArticleSeparator), "========\n");
    // The stored text ends in a lone backslash, which vanishes. The unknown pair \q keeps just its
    // q, and a doubled backslash gives one.
    SetParamString(PRM_Article_SaveArticleSeparator, "a\\nb\\rc\\td\\\\e\\qf\\");
    EXPECT_EQ(GetParamEscapedString(PRM_Article_SaveArticleSeparator), "a\nb\rc\td\\eqf");

    // Six bytes go in and twelve characters are stored, two for each byte. The percent sign and
    // the byte above 127 must come back unchanged.
    SetParamScrambled(PRM_Online_RasPassword, "pa%s \xE9");
    std::string stored = GetParamString(PRM_Online_RasPassword);
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored.find("pa"), std::string::npos);
    EXPECT_EQ(GetParamUnscrambled(PRM_Online_RasPassword), "pa%s \xE9");
}

TEST_F(ParamValuesTest, ParametersTravelThroughNodeAttributes)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    const ParamId ids[] = {PRM_Online_RasUserName, PRM_Confirm_DeleteGroup, PRM_Confirm_StopTasks};
    SetParamString(PRM_Online_RasUserName, "J\xF6rg");
    // A number other than 0 or 1 shows that the attribute carries only yes or no: 2 is written as
    // "true".
    SetParamInt(PRM_Confirm_DeleteGroup, 2);
    SetParamBool(PRM_Confirm_StopTasks, false);
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "options");
    EXPECT_EQ(WriteParamsToXml(ids, 3, node), 3);
    EXPECT_EQ(XmlGetAttrString(node, "RasUserName"), "J\xF6rg");
    EXPECT_EQ(XmlGetAttrString(node, "DeleteGroup"), "true");
    EXPECT_EQ(XmlGetAttrString(node, "StopTasks"), "false");

    XmlSetAttrString(node, "DeleteGroup", "no");
    XmlSetAttrString(node, "StopTasks", "yes");
    // A missing attribute still counts in the result of 3, and its parameter becomes empty instead
    // of keeping the old name.
    XmlRemoveAttrNamed(node, "RasUserName");
    EXPECT_EQ(ReadParamsFromXml(ids, 3, node), 3);
    EXPECT_EQ(GetParamString(PRM_Online_RasUserName), "");
    EXPECT_FALSE(GetParamBool(PRM_Confirm_DeleteGroup));
    EXPECT_TRUE(GetParamBool(PRM_Confirm_StopTasks));

    // StopTasks was just read as true. A node without the attribute sets it to false, so absence
    // is not the same as "leave alone".
    xmlNodePtr empty = xmlNewNode(nullptr, BAD_CAST "options");
    ReadParamsFromXml(ids, 3, empty);
    EXPECT_FALSE(GetParamBool(PRM_Confirm_StopTasks));
    xmlFreeNode(node);
    xmlFreeNode(empty);
}

// Answers every question with its default button, as pressing Enter does, and keeps
// what was asked.
class ConfirmTest : public ParamValuesTest {
protected:
    void SetUp() override
    {
        ParamValuesTest::SetUp();
        // The lambda's return type is deduced, so every return must have the same type; the int
        // casts match m_answer.
        m_previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            m_asked.push_back(request);
            if (m_answer)
                return m_answer;
            if (request.style & wxNO_DEFAULT)
                return int(ID_RESULT_NO);
            return int(ID_RESULT_YES);
        });
        SetAppTitleHook([] { return std::string("Pelbo"); });
    }
    // The box hook captures this fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override
    {
        SetAppTitleHook(nullptr);
        SetMessageBoxHook(m_previous);
        ParamValuesTest::TearDown();
    }

    std::vector<MessageBoxRequest> m_asked;
    // Zero means "press the default button"; any other value is returned as the answer whatever
    // the style says.
    int m_answer = 0;
    MessageBoxHook m_previous;
};

TEST_F(ConfirmTest, TheDefaultButtonFollowsDefaultAction)
{
    SetParamBool(PRM_Confirm_DefaultAction, false);
    EXPECT_FALSE(AskConfirm("Delete 100% of it?"));
    SetParamBool(PRM_Confirm_DefaultAction, true);
    EXPECT_TRUE(AskConfirm("Delete 100% of it?"));
    ASSERT_EQ(m_asked.size(), 2u);
    // In numbers: wxYES_NO is 10, wxICON_QUESTION 1024 and wxNO_DEFAULT 128, together 1162.
    // Without the last it is 1034, where Yes is the default.
    EXPECT_EQ(m_asked[0].style, wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT);
    EXPECT_EQ(m_asked[0].style, 1162);
    EXPECT_EQ(m_asked[1].style, 1034);
    EXPECT_EQ(m_asked[0].text, "Delete 100% of it?");
    EXPECT_EQ(m_asked[0].title, "Pelbo");

    SetParamBool(PRM_Confirm_DefaultAction, false);
    // From here the forced answer wins over the default button, so a Yes comes back although the
    // style still prefers No.
    m_answer = ID_RESULT_YES;
    EXPECT_EQ(AskByParam(PRM_Confirm_EmptyTrash, 12345, true), ID_RESULT_YES);
    m_answer = ID_RESULT_CANCEL;
    EXPECT_EQ(AskByParam(PRM_Confirm_EmptyTrash, 12345, true), ID_RESULT_CANCEL);
    ASSERT_EQ(m_asked.size(), 4u);
    // The true argument adds a Cancel button: 1034 + 16 for wxCANCEL = 1050.
    EXPECT_EQ(m_asked[2].style, 1050 | wxNO_DEFAULT);
    EXPECT_EQ(m_asked[2].textId, 12345u);
}

TEST_F(ConfirmTest, ASwitchedOffConfirmationIsNotAsked)
{
    testsupport::ScopedStrings strings({{12345, "Empty the trash (%s)?"}});
    SetParamBool(PRM_Confirm_EmptyTrash, false);
    // A switched-off confirmation counts as agreed: each of the three calls answers yes and no
    // request reaches the hook.
    EXPECT_TRUE(ConfirmByParam(PRM_Confirm_EmptyTrash, "Really?"));
    EXPECT_TRUE(ConfirmIfEnabled(PRM_Confirm_EmptyTrash, 12345));
    EXPECT_EQ(AskByParam(PRM_Confirm_EmptyTrash, 12345, true), ID_RESULT_YES);
    EXPECT_TRUE(m_asked.empty());

    SetParamBool(PRM_Confirm_EmptyTrash, true);
    m_answer = ID_RESULT_NO;
    EXPECT_FALSE(ConfirmIfEnabled(PRM_Confirm_EmptyTrash, 12345));
    m_answer = ID_RESULT_YES;
    // ConfirmById takes no parameter, so it asks whatever the switches say. The text's %s reaches
    // the box unformatted.
    EXPECT_TRUE(ConfirmById(12345));
    ASSERT_EQ(m_asked.size(), 2u);
    EXPECT_EQ(m_asked[0].text, "Empty the trash (%s)?");
    EXPECT_EQ(m_asked[1].textId, 12345u);
}

} // namespace
