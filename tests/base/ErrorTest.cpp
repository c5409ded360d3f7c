/*
 * Checks the text and code an XError carries, and what message boxes pass to an installed hook.
 * String tables are replaced for the length of a test so that ids resolve to known texts. The
 * hooks are process-wide, so the tests that change them put them back before ending.
 */
#include "base/ModalHook.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

TEST(XError, TextRules)
{
    testsupport::ScopedStrings strings({{500, "Disk full %s"}, {501, "Plain text"}});
    struct Case {
        // Negative ids give the internal error text and ids without a string the unknown one, both
        // followed by the code. A string that is found stands alone.
        int32_t id;
        const char* text;
    } cases[] = {
        {-1, "Internal error [002.075.01445]"},
        {-2, "Internal error [002.075.01445]"},
        {499, "Unknown error [002.075.01445]"},
        {500, "Disk full %s"},  // placeholders stay unformatted
        {501, "Plain text"},
    };
    for (const auto& c : cases) {
        XError e(0x022585A5, c.id);
        EXPECT_EQ(e.GetText(), c.text) << c.id;
        EXPECT_EQ(e.GetMsgId(), c.id);
        EXPECT_EQ(e.GetCode(), 0x022585A5u);
    }
    // The code packs three numbers into 8, 9 and 15 bits: (2 << 24) | (75 << 15) | 1445 =
    // 0x022585A5.
    XError given(MakeXErrorCode(2, 75, 1445), 500, "Disk full C:");
    EXPECT_STREQ(given.what(), "Disk full C:");
    EXPECT_EQ(given.GetCode(), 0x022585A5u);
}

TEST(XError, FormatErrorCodeLimits)
{
    EXPECT_EQ(FormatErrorCode(0xFFFFFFFF), "[255.511.32767]");
    EXPECT_EQ(FormatErrorCode(0x01000000), "[001.000.00000]");
    // Zero padding keeps the width fixed: 3 + 3 + 5 digits, two dots and two brackets make 15.
    EXPECT_EQ(FormatErrorCode(0).size(), 15u);
}

TEST(XError, CloneAndThrowKeepEverything)
{
    XError original(0x01020304, -1);
    std::unique_ptr<XError> clone(original.Clone());
    try {
        clone->Throw();
        FAIL() << "Throw returned";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetText(), original.GetText());
        EXPECT_EQ(e.GetCode(), original.GetCode());
        EXPECT_EQ(e.GetMsgId(), original.GetMsgId());
    }
}

TEST(MessageBox, TitleTextAndLimitThroughTheHook)
{
    testsupport::ScopedStrings strings({{700, "Title %d"}, {701, "Delete %s?"}});
    std::vector<MessageBoxRequest> seen;
    // The hook captures the local vector by reference, so it has to be replaced before this test
    // returns.
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return int(ID_RESULT_YES);
    });
    SetAppTitleHook([] { return std::string("Pelbo"); });

    EXPECT_EQ(MessageBoxMsg(nullptr, wxYES_NO, 0, 701, "folder"), ID_RESULT_YES);
    ASSERT_EQ(seen.size(), 1u);
    // Title id 0 falls back to the application title.
    EXPECT_EQ(seen[0].title, "Pelbo");
    EXPECT_EQ(seen[0].text, "Delete folder?");
    EXPECT_EQ(seen[0].textId, 701u);

    MessageBoxMsg(nullptr, wxOK, 700, 701, "x");
    EXPECT_EQ(seen[1].title, "Title %d");  // titles are not formatted

    std::string longText(1500, 'a');
    MessageBoxFmt(nullptr, wxOK, "T", "%s", longText.c_str());
    EXPECT_EQ(seen[2].text.size(), 1023u);
    EXPECT_EQ(seen[2].title, "T");

    SetAppTitleHook(nullptr);
    SetMessageBoxHook(previous);
}

TEST(MessageBox, WithoutHookAnswersTheSafeButton)
{
    MessageBoxHook previous = SetMessageBoxHook(nullptr);
    // Cancel is preferred when offered, then No; OK is the answer only when it is the sole button.
    EXPECT_EQ(MessageBoxFmt(nullptr, wxYES_NO | wxCANCEL, "t", "q"), ID_RESULT_CANCEL);
    EXPECT_EQ(MessageBoxFmt(nullptr, wxYES_NO, "t", "q"), ID_RESULT_NO);
    EXPECT_EQ(MessageBoxFmt(nullptr, wxOK, "t", "q"), ID_RESULT_OK);
    SetMessageBoxHook(previous);
}
