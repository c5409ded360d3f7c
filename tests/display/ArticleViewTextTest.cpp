// The view's plain text of a stored message: written by the message document through
// the quoted-text filter into the view's buffer, with the section positions of the
// filtered text.
#include "articles/ArticleList.h"
#include "display/article/Article.h"
#include "display/text/DirectiveLines.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "tests/display/ArticleViewDoubles.h"
#include "tests/display/MailFolderFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace articleviewtexttest {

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

class ArticleViewTextTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        for (ParamId id : {PRM_Article_HideQuotedText, PRM_Article_ShowQuotedFirst, PRM_Article_ShowQuotedLast})
            m_saved.emplace_back(id, GetParamInt(id));
        SetParamInt(PRM_Article_ShowQuotedFirst, 0);
        SetParamInt(PRM_Article_ShowQuotedLast, 0);
    }
    void TearDown() override
    {
        for (auto& [id, value] : m_saved)
            SetParamInt(id, value);
        MailFolderTest::TearDown();
    }

    std::vector<std::pair<ParamId, int32_t>> m_saved;
};

std::string HiddenQuoteLine()
{
    std::ostringstream out;
    WriteHiddenQuoteLine(out);
    return out.str();
}

TEST_F(ArticleViewTextTest, HiddenQuotesMoveTheSectionsThatFollowThem)
{
    const int32_t row = Receive(kMail);
    RecordingHost host;
    ScriptedNavigator navigator;
    std::string texts[2];
    std::vector<TextPos> positions[2];
    for (int hide = 0; hide < 2; ++hide) {
        SetParamInt(PRM_Article_HideQuotedText, hide);
        ArticleWinView view(&host, &navigator);
        view.GoTo(List().GetPosition(row), -1, 0);
        ASSERT_TRUE(view.GetArticle());
        MsgSectionIndeces sections;
        TextBuf* text = view.FormatPlainText(sections);
        ASSERT_EQ(text, view.GetText());
        texts[hide] = text->Text();
        positions[hide] = sections.Positions();
    }
    // Shown whole, then behind one marker line; the rest of the text is the same.
    EXPECT_NE(texts[0].find("> two\r\n"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1].find("> two"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("You wrote:\r\n\r\n" + HiddenQuoteLine() + "\r\nReply text.\r\n"), std::string::npos)
        << texts[1];
    // Each section still starts where its text does: the same bytes follow it.
    ASSERT_EQ(positions[0].size(), positions[1].size());
    ASSERT_GE(positions[0].size(), 2u);
    const std::string second = "Second part.";
    for (int hide = 0; hide < 2; ++hide) {
        size_t last = size_t(int32_t(positions[hide].back()));
        ASSERT_LT(last, texts[hide].size());
        EXPECT_EQ(texts[0].substr(size_t(int32_t(positions[0].back())), 40), texts[hide].substr(last, 40));
        EXPECT_LT(last, texts[hide].find(second));
    }
    // The marker and the blank lines around it replaced the quoted lines: the second
    // section moved by exactly what the text before it changed.
    EXPECT_EQ(int64_t(int32_t(positions[1].back())) - int32_t(positions[0].back()),
              int64_t(texts[1].size()) - int64_t(texts[0].size()));
}

TEST_F(ArticleViewTextTest, AMessageThatCannotBeWrittenLeavesAnEmptyBuffer)
{
    const int32_t row = Receive(kMail);
    MakeHeaderOnly(row);
    RecordingHost host;
    ScriptedNavigator navigator;
    ArticleWinView view(&host, &navigator);
    view.GetText()->Load("text of an earlier message");
    view.GoTo(List().GetPosition(row), -1, 0);
    MsgSectionIndeces sections;
    sections.Add(TextPos(5));
    TextBuf* text = view.FormatPlainText(sections);
    EXPECT_TRUE(text->IsEmpty()) << text->Text();
    EXPECT_EQ(sections.GetCount(), 0);
}

} // namespace articleviewtexttest
