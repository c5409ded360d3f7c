// The view's plain text of a stored message: written by the message document through
// the quoted-text filter into the view's buffer, with the section positions of the
// filtered text.
#include "articles/ArticleList.h"
#include "display/article/Article.h"
#include "display/text/DirectiveLines.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/display/ArticleViewDoubles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace articleviewtexttest {

using articlestest::MessageSpec;
using namespace articleviewtest;

// A stored mail: a text part and a second text part, the first quoting three lines.
const char kMail[] = "Message-ID: <q@x>\r\n"
                     "Subject: Quoting\r\n"
                     "From: someone@example.com\r\n"
                     "MIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                     "\r\n"
                     "--b\r\n"
                     "Content-Type: text/plain\r\n"
                     "\r\n"
                     "You wrote:\r\n"
                     "> one\r\n"
                     "> two\r\n"
                     "> three\r\n"
                     "\r\n"
                     "Reply text.\r\n"
                     "--b\r\n"
                     "Content-Type: text/plain\r\n"
                     "Content-Description: Second\r\n"
                     "\r\n"
                     "Second part.\r\n"
                     "--b--\r\n";

// Row 0 holds the quoting mail and row 1 has no body, so one test has text to format and the other
// has none. The three quoting parameters are saved here because both the fixture and the tests
// depend on them.
class ArticleViewTextTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_hideQuoted = GetParamInt(PRM_Article_HideQuotedText);
        m_first = GetParamInt(PRM_Article_ShowQuotedFirst);
        m_last = GetParamInt(PRM_Article_ShowQuotedLast);
        // With no quoted line kept at the start or the end, hiding replaces the whole quote by the
        // marker, which is what the expected text relies on.
        SetParamInt(PRM_Article_ShowQuotedFirst, 0);
        SetParamInt(PRM_Article_ShowQuotedLast, 0);
        sortfixture::ResetFolderMgrWith({kFolder});
        std::vector<MessageSpec> specs(2);
        specs[1].body = false;
        Build(specs);
        StoreRaw(0, "Quoting\tsomeone@example.com\t<q@x>\t\t0\t$alt.test #1 1\r\n" + std::string(kMail));
        // Opened last, when the folder already holds both rows and the raw mail.
        m_list = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
    }
    void TearDown() override
    {
        // The list is let go before the folder manager it was opened under is reset.
        m_list.reset();
        SetParamInt(PRM_Article_HideQuotedText, m_hideQuoted);
        SetParamInt(PRM_Article_ShowQuotedFirst, m_first);
        SetParamInt(PRM_Article_ShowQuotedLast, m_last);
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }

    ArticleList& List() { return *m_list->GetArticleList(); }

    std::unique_ptr<sortfixture::HintLog> m_list;
    int32_t m_hideQuoted = 0, m_first = 0, m_last = 0;
};

// Takes the marker from the function that writes it, so the expected text follows any change to
// its wording.
std::string HiddenQuoteLine()
{
    std::ostringstream out;
    WriteHiddenQuoteLine(out);
    return out.str();
}

TEST_F(ArticleViewTextTest, HiddenQuotesMoveTheSectionsThatFollowThem)
{
    RecordingHost host;
    ScriptedNavigator navigator;
    std::string texts[2];
    std::vector<TextPos> positions[2];
    // The loop index is also the parameter's value: slot 0 holds the text with quotes shown, slot
    // 1 the text with quotes hidden.
    for (int hide = 0; hide < 2; ++hide) {
        SetParamInt(PRM_Article_HideQuotedText, hide);
        ArticleWinView view(&host, &navigator);
        view.GoTo(List().GetPosition(0), -1, 0);
        ASSERT_TRUE(view.GetArticle());
        MsgSectionIndeces sections;
        TextBuf* text = view.FormatPlainText(sections);
        ASSERT_EQ(text, view.GetText());
        // The buffer belongs to the view, which ends with this pass, so the text and the positions
        // are copied out for the comparison below.
        texts[hide] = text->Text();
        positions[hide] = sections.Positions();
    }
    // Shown whole, then behind one marker line; the rest of the text is the same.
    EXPECT_NE(texts[0].find("> two\r\n"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1].find("> two"), std::string::npos) << texts[1];
    // The mail has no empty line between "You wrote:" and the quote. The one expected before the
    // marker comes with the hiding.
    EXPECT_NE(texts[1].find("You wrote:\r\n\r\n" + HiddenQuoteLine() + "\r\nReply text.\r\n"), std::string::npos)
        << texts[1];
    // Each section still starts where its text does: the same bytes follow it.
    ASSERT_EQ(positions[0].size(), positions[1].size());
    // With a single section nothing would follow the quote, and the shift could not be seen.
    ASSERT_GE(positions[0].size(), 2u);
    const std::string second = "Second part.";
    for (int hide = 0; hide < 2; ++hide) {
        size_t last = size_t(int32_t(positions[hide].back()));
        ASSERT_LT(last, texts[hide].size());
        // The pass for 0 compares the text with itself; the pass for 1 is the real check. A
        // position not corrected for the hidden lines would point further on, and other bytes
        // would follow it. Fewer than 40 bytes may be left, since substr stops at the end.
        EXPECT_EQ(texts[0].substr(size_t(int32_t(positions[0].back())), 40), texts[hide].substr(last, 40));
        EXPECT_LT(last, texts[hide].find(second));
    }
    // The three quoted lines take 7 + 7 + 9 = 23 bytes. The last section moves toward the front
    // only while the marker and its empty line take fewer, so a shorter quote in kMail or a longer
    // marker can break this line.
    EXPECT_LT(int32_t(positions[1].back()), int32_t(positions[0].back()));
}

TEST_F(ArticleViewTextTest, AMessageThatCannotBeWrittenLeavesAnEmptyBuffer)
{
    RecordingHost host;
    ScriptedNavigator navigator;
    ArticleWinView view(&host, &navigator);
    // The old text, and the section added below, make sure that the empty results come from
    // clearing and not from never having been filled.
    view.GetText()->Load("text of an earlier message");
    view.GoTo(List().GetPosition(1), -1, 0);
    MsgSectionIndeces sections;
    sections.Add(TextPos(5));
    TextBuf* text = view.FormatPlainText(sections);
    // The buffer is still returned for a message without a body; callers get an empty text and no
    // null pointer.
    EXPECT_EQ(text->GetLength(), 0);
    EXPECT_EQ(sections.GetCount(), 0);
}

} // namespace articleviewtexttest
