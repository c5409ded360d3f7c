// The message pane's header strip and advice line: which state icons the strip shows
// for a row, when the junk-analysis button may be used, what a narrow strip gives up
// first, the colours of an unread message, and the rule and texts of the advice line.
#include "display/pane/ArticleAdvisorWin.h"
#include "display/pane/ArticleHeaderWin.h"

#include "content/FontMgr.h"
#include "settings/Params.h"
#include "shell/frame/SmallWindows.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/lists/ListPainter.h"

#include <gtest/gtest.h>

#include <sstream>

#include <wx/dcmemory.h>
#include <wx/frame.h>

namespace {

// Formats the values into a header line and parses that line back, so subject and author reach the
// row through the header's own reader. Everything else keeps its default, and each test sets the
// flags it needs.
ArticleRow MakeRow(int state, const char* subject = "A subject", const char* author = "Ann Author <ann@example.org>")
{
    ArticleRow row;
    std::istringstream in(MsgHeader::FormatLine(subject, author, "<id@example.org>", "", 0));
    row.header->ReadShort(in, 0);
    row.rowState = state;
    // A fixed time gives the strip a date text; the narrowing test asserts that it is not empty.
    row.date = 1700000000;
    return row;
}

class ArticleHeaderWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        // The provider is global, so the previous one is kept for TearDown. Red for 70 is what an
        // unread subject must show, blue for 20 is the header colour, and grey makes a lookup of
        // another id fail the colour comparisons.
        m_colours = SetListColourProvider([](uint32_t id) {
            switch (id) {
            case 70: return wxColour(200, 0, 0);
            case 20: return wxColour(0, 0, 200);
            default: return wxColour(128, 128, 128);
            }
        });
        m_frame = new wxFrame(nullptr, wxID_ANY, "strip");
        m_frame->SetSize(700, 200);
        // The strip is a child of the frame and is destroyed with it; the fixture deletes neither
        // pointer.
        m_strip = new ArticleHeaderWin(m_frame, nullptr, [this] { return m_shrink; });
        m_strip->SetSize(0, 0, 600, m_strip->GetSize().y);
        // The same 20 appears in DrawAt and in the button test, so the three must change together.
        // The button is placed after the size and the margin are set, because its position is
        // computed from both.
        m_strip->SetRightMargin(20);
        m_strip->PlaceButton();
        m_frame->Show();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        SetListColourProvider(m_colours);
    }

    // Draws the strip's content for a strip of the given width; what was drawn.
    ArticleHeaderWin::Drawn DrawAt(int width)
    {
        m_strip->SetSize(0, 0, width, m_strip->GetSize().y);
        m_strip->PlaceButton();
        const int height = m_strip->GetClientSize().y;
        // A bitmap needs at least one pixel each way, hence the lower bounds.
        wxBitmap bitmap(std::max(1, width), std::max(1, height));
        wxMemoryDC dc(bitmap);
        dc.SetFont(m_strip->GetFont());
        const int a = m_strip->GetLayout().unit;
        // The same blue as provider colour 20: text for which the strip picks no colour of its own
        // comes out in it.
        dc.SetTextForeground(wxColour(0, 0, 200));
        // The content area leaves one character unit at each side, the right margin and one pixel
        // above and below. With a unit of 8, a 900 pixel strip gives 900 - 20 - 16 = 864 pixels;
        // below 36 pixels the width stays at 0 instead of going negative.
        m_strip->DrawContent(dc, wxRect(a, 1, std::max(0, width - 20 - 2 * a), height - 2), a);
        // Returned by value, so a caller can keep one result while later draws replace the strip's
        // own record.
        return m_strip->GetDrawn();
    }

    FontSpec m_font = DefaultMessageFont();
    ListColourProvider m_colours;
    wxFrame* m_frame = nullptr;
    ArticleHeaderWin* m_strip = nullptr;
    // What the callback given to the strip answers; the tests here leave it false.
    bool m_shrink = false;
};

// One strip serves all cases, so each also checks that SetRow replaces the icons left by the case
// before it.
TEST_F(ArticleHeaderWinTest, TheIconColumnsFollowTheRowsStates)
{
    using H = ArticleHeaderWin;
    struct Case {
        const char* what;
        int state;
        bool mail, part, attached, saved, marked, kept;
        int watch;
        bool html, showHtml;
        std::array<int, H::ColumnCount> icons;  // mark, watch, keep, body, HTML
    };
    // An icon of -1 means an empty column. The watch icon is one less than the row's mark: 1 gives
    // 0, 2 gives 1, 0 gives -1. A part wins over the attachment and saved flags, as the news part
    // with both set shows. States 0, 5 and ARS_Marked have no body icon, and ARS_NoRow blanks
    // every column although its flags are set.
    const Case cases[] = {
        {"news, attachments saved, marked, kept, watched", 1, false, false, true, true, true, true, 1, false, false,
         {0, 0, 0, H::BodyNewsSaved, -1}},
        {"news with attachments, ignored", 1, false, false, true, false, false, false, 2, false, false,
         {-1, 1, -1, H::BodyNewsAttach, -1}},
        {"plain news", 1, false, false, false, false, false, false, 0, false, false, {-1, -1, -1, H::BodyNews, -1}},
        {"a part of a news post", 1, false, true, true, true, false, false, 0, false, false,
         {-1, -1, -1, H::BodyPart, -1}},
        {"a part of a mail", 1, true, true, false, false, false, false, 0, false, false,
         {-1, -1, -1, H::BodyMailPart, -1}},
        {"mail, attachments saved", 1, true, false, true, true, false, false, 0, false, false,
         {-1, -1, -1, H::BodyMailSaved, -1}},
        {"mail with attachments", 1, true, false, true, false, false, false, 0, false, false,
         {-1, -1, -1, H::BodyMailAttach, -1}},
        {"plain mail shown as HTML", 1, true, false, false, false, false, false, 0, true, true,
         {-1, -1, -1, H::BodyMail, 0}},
        {"plain mail, HTML shown as text", 1, true, false, false, false, false, false, 0, true, false,
         {-1, -1, -1, H::BodyMail, 1}},
        {"body lost", 2, false, false, false, false, false, false, 0, false, false, {-1, -1, -1, H::BodyLost, -1}},
        {"parts missing", 3, false, false, false, false, false, false, 0, false, false,
         {-1, -1, -1, H::BodyPart, -1}},
        {"queued for retrieval", ARS_Queued, false, false, false, false, false, false, 0, false, false,
         {-1, -1, -1, H::BodyDown, -1}},
        {"header only", 0, false, false, false, false, false, false, 0, false, false, {-1, -1, -1, -1, -1}},
        {"state 5", 5, true, false, true, false, false, false, 0, false, false, {-1, -1, -1, -1, -1}},
        {"marked for retrieval", ARS_Marked, false, false, false, false, true, false, 0, false, false,
         {0, -1, -1, -1, -1}},
        {"no message", ARS_NoRow, false, false, true, true, true, true, 1, true, true, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArticleRow row = MakeRow(c.state);
        row.mail = c.mail;
        row.incomplete = c.part;
        row.leadFlags[0] = c.attached;
        row.leadFlags[1] = c.saved;
        row.retrievalMarked = c.marked;
        row.kept = c.kept;
        row.mark = c.watch;
        m_strip->SetRow(m_font, row, c.html, c.showHtml);
        EXPECT_EQ(m_strip->GetIconStates(), c.icons);
        // A row with only its header still counts as a message; of these states just ARS_NoRow
        // does not.
        EXPECT_EQ(m_strip->HasMessage(), c.state != ARS_NoRow);
    }
}

TEST_F(ArticleHeaderWinTest, OnlySomeoneElsesStoredMailCanBeAnalysed)
{
    struct Case {
        const char* what;
        int state;
        bool mail, own, available;
    };
    // Each refused case differs from the first in a single fact, so a failure points at the
    // condition that was missed.
    const Case cases[] = {
        {"someone else's mail with a body", 1, true, false, true},
        {"the same mail without a body yet", 0, true, false, false},
        {"one of the user's own mails", 1, true, true, false},
        {"a news article", 1, false, false, false},
        {"a lost mail body", 2, true, false, false},
    };
    // With the command available from the start, the button's state in the loop depends on the
    // message alone.
    m_strip->SetAnalysisCommandAvailable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArticleRow row = MakeRow(c.state);
        row.mail = c.mail;
        row.outgoing = c.own;
        m_strip->SetRow(m_font, row, false, false);
        EXPECT_EQ(m_strip->IsAnalysisAvailable(), c.available);
        EXPECT_EQ(m_strip->GetAnalysisButton()->IsEnabled(), c.available);
    }
    // Without the analysis in the program the button stays disabled, and turns on
    // with it for a message that allows it.
    ArticleRow row = MakeRow(1);
    row.mail = true;
    m_strip->SetAnalysisCommandAvailable(false);
    m_strip->SetRow(m_font, row, false, false);
    // IsAnalysisAvailable judges the message only; the button needs the message and the command
    // together.
    EXPECT_TRUE(m_strip->IsAnalysisAvailable());
    EXPECT_FALSE(m_strip->GetAnalysisButton()->IsEnabled());
    // No SetRow follows, so the setter itself has to refresh the button for the row already shown.
    m_strip->SetAnalysisCommandAvailable(true);
    EXPECT_TRUE(m_strip->GetAnalysisButton()->IsEnabled());
}

TEST_F(ArticleHeaderWinTest, TheAuthorOfTheUsersOwnMessageNamesItsRecipient)
{
    ArticleRow row = MakeRow(1, "Hello", "Bob <bob@example.org>");
    row.outgoing = true;
    m_strip->SetRow(m_font, row, false, false);
    EXPECT_EQ(m_strip->GetSubject(), "Hello");
    EXPECT_EQ(m_strip->GetAuthor(), row.GetAuthorCaption());
    // Proves that caption and plain author text differ for this row; otherwise the comparison
    // above would also pass for a strip that ignores the outgoing flag.
    EXPECT_NE(m_strip->GetAuthor(), row.GetAuthorText());
}

TEST_F(ArticleHeaderWinTest, AnUnreadSubjectStandsInItsOwnColourAndTheRestInTheHeaderColour)
{
    ArticleRow row = MakeRow(1);
    row.unread = true;
    m_strip->SetRow(m_font, row, false, false);
    // Wide enough for subject and author to be drawn, so that both recorded colours mean
    // something.
    ArticleHeaderWin::Drawn drawn = DrawAt(900);
    EXPECT_EQ(drawn.subjectColour, wxColour(200, 0, 0));
    EXPECT_EQ(drawn.authorColour, wxColour(0, 0, 200));

    row.unread = false;
    m_strip->SetRow(m_font, row, false, false);
    drawn = DrawAt(900);
    EXPECT_EQ(drawn.subjectColour, wxColour(0, 0, 200));
}

TEST_F(ArticleHeaderWinTest, ANarrowingStripDropsTheDateFirstThenTheAuthorThenCutsTheSubject)
{
    ArticleRow row = MakeRow(1, "A rather long subject line for the strip", "Somebody With A Long Name <x@example.org>");
    // Fills the keep column beside the body column, so the row has two icons as well as its texts.
    row.kept = true;
    m_strip->SetRow(m_font, row, false, false);
    const std::string date = m_strip->GetDateText();
    const std::string author = m_strip->GetAuthor();
    // An empty date would equal the drawn date even after the strip had dropped it, and the checks
    // in the loop would lose their meaning.
    ASSERT_FALSE(date.empty());

    const ArticleHeaderWin::Drawn wide = DrawAt(1200);
    EXPECT_EQ(wide.author, author);
    EXPECT_EQ(wide.date, date);
    EXPECT_GT(wide.dateX, wide.authorX);
    EXPECT_GT(wide.authorX, wide.subjectX + wide.subjectWidth);
    // The uncut width, against which every narrower draw is compared to tell whether the subject
    // was shortened.
    const int fullSubject = wide.subjectWidth;

    // The checks in the loop are implications and would pass if a stage never occurred. These
    // flags prove that the sweep went through all three.
    bool sawAuthorWithoutDate = false, sawSubjectAlone = false, sawSubjectCut = false;
    // Steps of 7 from 1200 end at 45, the last width not below 40.
    for (int width = 1200; width >= 40; width -= 7) {
        SCOPED_TRACE(width);
        const ArticleHeaderWin::Drawn drawn = DrawAt(width);
        const bool dateWhole = drawn.date == date;
        const bool authorWhole = drawn.author == author;
        const bool subjectWhole = drawn.subjectWidth == fullSubject;
        // A whole date requires a whole author, and a whole author a whole subject, which fixes
        // the order in which they give way.
        if (dateWhole) {
            EXPECT_TRUE(authorWhole);
        }
        if (authorWhole) {
            EXPECT_TRUE(subjectWhole);
        }
        // Stricter than the check above: once the subject is cut the author must be gone entirely,
        // not merely shortened.
        if (!subjectWhole) {
            EXPECT_TRUE(drawn.author.empty());
        }
        sawAuthorWithoutDate |= authorWhole && drawn.date.empty();
        sawSubjectAlone |= subjectWhole && drawn.author.empty();
        sawSubjectCut |= !subjectWhole && drawn.subjectWidth > 0;
    }
    EXPECT_TRUE(sawAuthorWithoutDate);
    EXPECT_TRUE(sawSubjectAlone);
    EXPECT_TRUE(sawSubjectCut);
}

TEST_F(ArticleHeaderWinTest, TheAnalysisButtonNeverMovesLeftOfOneCharacterWidth)
{
    const int a = m_strip->GetLayout().unit;
    const int buttonWidth = m_strip->GetAnalysisButton()->GetSize().x;
    // The widths run from ample to smaller than the button. With a button of 80, a unit of 8 and a
    // client area as wide as the strip, 600 puts the button at 500, while 100 leaves 0 and the
    // unit takes over.
    for (int width : {600, 100, buttonWidth + 20, 10, 1}) {
        SCOPED_TRACE(width);
        m_strip->SetSize(0, 0, width, m_strip->GetSize().y);
        m_strip->PlaceButton();
        const int x = m_strip->GetAnalysisButton()->GetPosition().x;
        EXPECT_EQ(x, std::max(a, m_strip->GetClientSize().x - 20 - buttonWidth));
        // The text area ends where the button begins, so both have to move together.
        EXPECT_EQ(m_strip->GetTextRight(), x);
    }
}

TEST_F(ArticleHeaderWinTest, WithoutAMessageNothingIsDrawn)
{
    // The row still carries a subject, an author and a date; its state alone must keep them from
    // being drawn.
    m_strip->SetRow(m_font, MakeRow(ARS_NoRow), false, false);
    const ArticleHeaderWin::Drawn drawn = DrawAt(600);
    // -1 is the recorded position when no subject was drawn.
    EXPECT_EQ(drawn.subjectX, -1);
    EXPECT_TRUE(drawn.author.empty());
    EXPECT_TRUE(drawn.date.empty());
    EXPECT_FALSE(m_strip->GetAnalysisButton()->IsEnabled());
}

TEST(ArticleAdviceTest, TheLineFollowsTheDownloadOfAMessageOpenedBeforeIt)
{
    struct Step {
        const char* what;
        AdviceFacts facts;
        bool visible;
        uint32_t text;
    };
    // One message: opened with its pictures blocked, then downloaded.
    bool allowed = false;
    // The facts are, in order: the ShowAdvisor parameter, shown as HTML, has web pictures,
    // download stage (0 none, 1 running, 2 done), and a failed picture. The steps share the
    // variable allowed, which the first call must set: the "downloaded" facts with it still false
    // give no line, as the next test shows. The order of the steps therefore matters.
    const Step steps[] = {
        {"opened, nothing downloaded", {true, true, true, 0, false}, true, 13410},
        {"download running", {true, true, true, 1, false}, true, 13434},
        {"downloaded", {true, true, true, 2, false}, true, 13435},
        {"one picture failed", {true, true, true, 2, true}, true, 13438},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Starts at a value that no step expects, so the call has to write the text id.
        uint32_t text = 1;
        EXPECT_EQ(DecideAdvice(s.facts, allowed, text), s.visible);
        EXPECT_EQ(text, s.text);
    }
}

TEST(ArticleAdviceTest, NoLineWithoutWebPicturesHtmlOrTheParameterOrForAnEarlierDownload)
{
    struct Case {
        const char* what;
        AdviceFacts facts;
        bool allowedBefore;
    };
    // The first five start without an earlier allowance. The last has one and still gets no line,
    // so the allowance does not override the parameter.
    const Case cases[] = {
        {"ShowAdvisor off", {false, true, true, 0, false}, false},
        {"shown as text", {true, false, true, 0, false}, false},
        {"no web pictures", {true, true, false, 0, false}, false},
        {"pictures downloaded before it was opened", {true, true, true, 2, false}, false},
        {"pictures downloading when it was opened", {true, true, true, 1, false}, false},
        {"ShowAdvisor turned off after the download", {false, true, true, 2, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool allowed = c.allowedBefore;
        // A nonzero start shows that the id is reset to 0 when there is no line, not just left
        // alone.
        uint32_t text = 1;
        EXPECT_FALSE(DecideAdvice(c.facts, allowed, text));
        EXPECT_EQ(text, 0u);
    }
}

TEST(ArticleAdviceTest, TheTrustItemAndItsQuestionAreNamedByTheSendersClass)
{
    struct Case {
        int senderClass;
        uint32_t label, query;
    };
    // ASC_Contact and ASC_None share question 13431 but not the label, so the two lookups are
    // checked separately. Class 3 gets the same ids as ASC_None.
    const Case cases[] = {{ASC_Route, 13751, 13752}, {ASC_Contact, 13421, 13431}, {ASC_MailingList, 13427, 13433},
                          {ASC_None, 13429, 13431}, {3, 13429, 13431}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.senderClass);
        EXPECT_EQ(AdviceTrustLabelId(c.senderClass), c.label);
        EXPECT_EQ(AdviceTrustQueryId(c.senderClass), c.query);
    }
}

TEST(ArticleAdvisorWinTest, TheLineIsHalfAgainAsTallAsItsFontAndFitsItsTextToItsWidth)
{
    uitest::UseBuiltArchive();
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "advice");
    int menus = 0;
    wxPoint at;
    auto* line = new ArticleAdvisorWin(frame, [&](const wxPoint& point) {
        ++menus;
        at = point;
    });
    wxFont font;
    GetUiFontSpec(UFK_StatusBar).CreateFont(font);
    wxMemoryDC measure;
    // Falls back to the line's own font when the status bar font could not be created.
    measure.SetFont(font.IsOk() ? font : line->GetFont());
    // Integer arithmetic, multiplied before it is halved: a character height of 15 gives 45 / 2 =
    // 22, plus 2 makes 24.
    EXPECT_EQ(line->GetSize().y, measure.GetCharHeight() * 3 / 2 + 2);

    // 200 characters cannot fit into 120 pixels, whatever the font, so the drawn text has to be
    // shortened.
    const std::string text(200, 'x');
    line->SetSize(0, 0, 120, line->GetSize().y);
    line->SetAdvice(text);
    // The full advice is kept; only the drawn copy is cut, so a wider line can show more of it.
    EXPECT_EQ(line->GetAdvice(), text);
    wxBitmap bitmap(120, line->GetSize().y);
    wxMemoryDC dc(bitmap);
    line->Draw(dc);
    EXPECT_LT(line->GetDrawnText().size(), text.size());
    // A drawn text shorter than three characters would make substr throw instead of failing the
    // comparison.
    EXPECT_EQ(line->GetDrawnText().substr(line->GetDrawnText().size() - 3), "...");

    // The event goes straight to the line's handler, so the test needs no real pointer and no
    // shown frame.
    wxMouseEvent up(wxEVT_RIGHT_UP);
    up.SetPosition(wxPoint(5, 3));
    line->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(menus, 1);
    // The callback receives screen coordinates, while the mouse event carries client ones.
    EXPECT_EQ(at, line->ClientToScreen(wxPoint(5, 3)));
    frame->Destroy();
}

} // namespace
