/*
 * Checks the state behind the message pane: visited history, paired options, section arithmetic,
 * change notices and steps through the list. Most of it runs without a window, since the host, the
 * list and the viewer are doubles set by hand. A move goes through GoTo with a key; the position
 * and pane that the host reports at that time belong to the message arrived at, and go onto a
 * history when the next move leaves it. The tests therefore set the host's position before each
 * move, as Visit does.
 */
#include "articles/Article.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "tests/display/ArticleViewDoubles.h"
#include "tests/support/SavedParams.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <string>
#include <utility>
#include <vector>

namespace articlewinviewtest {

using namespace articleviewtest;

// Documents of a kind of their own stand for the visited messages.
constexpr uint32_t kVisitKind = 29411;

// Gives keys of kVisitKind an index entry that makes an empty document, so moves can be tested
// without a folder or stored messages.
class VisitEntry : public DocIndexEntry {
public:
    VisitEntry() : DocIndexEntry(kVisitKind) {}
    Document* CreateDocument(const DocKey&) override { return new Doc; }

private:
    class Doc : public Document {};
};
// A global, so the entry exists before any test runs and outlives the views that move to its keys.
VisitEntry g_visitEntry;

// Reduces a history to its position texts, oldest first, as new entries are added at the back.
std::vector<std::string> Positions(const std::deque<ArticleHistoryEntry>& list)
{
    std::vector<std::string> out;
    for (const ArticleHistoryEntry& entry : list)
        out.push_back(entry.position);
    return out;
}

class ArticleWinViewTest : public ::testing::Test {
protected:
    // Names every parameter that the tests below change. One used by a new test belongs in this
    // list as well.
    ArticleWinViewTest()
        : m_params({PRM_Browser_BackupLimit, PRM_Article_ShowRaw, PRM_Article_ShowHeader, PRM_Article_WordWrap,
                    PRM_Article_UseFixedFont, PRM_Article_HideQuotedText, PRM_Article_ShowHeaderRaw,
                    PRM_Article_WordWrapRaw, PRM_Article_UseFixedFontRaw, PRM_Article_HideQuotedTextRaw,
                    PRM_Article_AllowHTML, PRM_Article_ShowHTML})
    {
        // The navigator then makes keys of the same kind, which lets stepping end at documents
        // that exist.
        navigator.kind = kVisitKind;
    }

    // Moves to message n whose browse window position reads `position`.
    bool Visit(ArticleWinView& view, uint32_t n, const char* position, int mode = 0, int pane = 2)
    {
        // Has to come before GoTo, which takes the host's position for the new message. Mode 0 is
        // an ordinary move, -1 goes back and 1 goes forward.
        host.position = position;
        host.paneIndex = pane;
        return view.GoTo(DocKey(kVisitKind, n), -1, mode);
    }

    testsupport::SavedParams m_params;
    RecordingHost host;
    ScriptedNavigator navigator;
};

TEST_F(ArticleWinViewTest, TheBackHistoryKeepsTheNewestVisitsUpToTheLimit)
{
    SetParamInt(PRM_Browser_BackupLimit, 2);
    ArticleWinView view(&host, &navigator);
    // The first move leaves no message behind, so the back history is still empty after it.
    EXPECT_TRUE(Visit(view, 1, "A"));
    EXPECT_FALSE(view.HasBackHistory());
    Visit(view, 2, "B");
    Visit(view, 3, "C");
    Visit(view, 4, "D");
    // Leaving 1, 2 and 3 pushes A, B and C. The limit of 2 then drops A, the oldest, while D is
    // the message shown and in no history.
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), Positions(view.GetBackHistory()));
    EXPECT_FALSE(view.HasForwardHistory());
    EXPECT_EQ("D", view.GetPosition());

    // Going back: the browse window takes C off the back history and moves there; D
    // goes onto the forward history.
    int32_t pane = -1;
    // PopHistory removes the newest entry but does not move; the caller makes the move itself with
    // the matching mode. The pane comes back through the second argument, here the default of
    // Visit.
    EXPECT_EQ("C", view.PopHistory(-1, pane));
    EXPECT_EQ(2, pane);
    Visit(view, 3, "C", -1);
    EXPECT_EQ((std::vector<std::string>{"B"}), Positions(view.GetBackHistory()));
    EXPECT_EQ((std::vector<std::string>{"D"}), Positions(view.GetForwardHistory()));

    // Going forward keeps what lies further ahead; an ordinary move drops it.
    EXPECT_EQ("D", view.PopHistory(1, pane));
    Visit(view, 4, "D", 1);
    // C, shown until the forward move, is back on the back history, and D has left the forward
    // one.
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), Positions(view.GetBackHistory()));
    Visit(view, 3, "C", -1);
    EXPECT_TRUE(view.HasForwardHistory());
    // D lay ahead at this point. An ordinary move drops it, so the pop that follows finds nothing
    // and gives an empty text.
    Visit(view, 5, "E");
    EXPECT_FALSE(view.HasForwardHistory());
    EXPECT_EQ("", view.PopHistory(1, pane));
}

TEST_F(ArticleWinViewTest, APositionEqualToTheLastEntryOnlyRaisesItsPane)
{
    SetParamInt(PRM_Browser_BackupLimit, 100);
    ArticleWinView view(&host, &navigator);
    Visit(view, 1, "A", 0, 0);
    Visit(view, 2, "B", 0, 1);
    Visit(view, 3, "B", 0, 2);
    ASSERT_EQ((std::vector<std::string>{"A", "B"}), Positions(view.GetBackHistory()));
    // This is the pane of message 2. Message 3 has the same position text but is still shown, so
    // its pane of 2 is not in the history yet.
    EXPECT_EQ(1, view.GetBackHistory().back().pane);
    // The pane recorded with B is now 2: pushing B again keeps one entry, raised.
    Visit(view, 4, "C", 0, 0);
    ASSERT_EQ((std::vector<std::string>{"A", "B"}), Positions(view.GetBackHistory()));
    // Leaving message 3 pushes B with pane 2 onto an entry B with pane 1. The texts are equal, so
    // the larger pane is kept and no entry is added.
    EXPECT_EQ(2, view.GetBackHistory().back().pane);
    EXPECT_EQ(0, view.GetBackHistory().front().pane);

    // The pane of the next entry is raised, never lowered, unless forced.
    Visit(view, 5, "D", 0, 2);
    // Asks for 1 while the pane recorded with D is 2. Without force the larger value stays, and D
    // is pushed with 2.
    view.SetHistoryPane(1, false);
    Visit(view, 6, "E", 0, 0);
    EXPECT_EQ(2, view.GetBackHistory().back().pane);
    Visit(view, 7, "F", 0, 2);
    // With force the 2 recorded with F is replaced, so F is pushed with 1.
    view.SetHistoryPane(1, true);
    Visit(view, 8, "G", 0, 0);
    EXPECT_EQ(1, view.GetBackHistory().back().pane);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D", "E", "F"}), Positions(view.GetBackHistory()));
}

TEST_F(ArticleWinViewTest, ALimitOfZeroOrLessKeepsNoHistory)
{
    for (int limit : {0, -3}) {
        SetParamInt(PRM_Browser_BackupLimit, limit);
        ArticleWinView view(&host, &navigator);
        EXPECT_TRUE(Visit(view, 1, "A"));
        EXPECT_TRUE(Visit(view, 2, "B"));
        // Going back would normally put the message left onto the forward history. The limit
        // empties that side as well, though the move itself still succeeds.
        EXPECT_TRUE(Visit(view, 1, "A", -1));
        EXPECT_FALSE(view.HasBackHistory()) << limit;
        EXPECT_FALSE(view.HasForwardHistory()) << limit;
        EXPECT_EQ(DocKey(kVisitKind, 1), view.GetDocKey());
    }
}

TEST_F(ArticleWinViewTest, EachOptionWritesTheParameterOfTheActiveSet)
{
    // Member pointers let one loop run the same steps for all four options, each with its normal
    // parameter and its raw one.
    struct Case {
        bool (ArticleWinView::*set)(bool);
        bool (ArticleWinView::*get)() const;
        ParamId normal, raw;
    };
    const Case cases[] = {
        {&ArticleWinView::SetFullHeader, &ArticleWinView::GetFullHeader, PRM_Article_ShowHeader,
         PRM_Article_ShowHeaderRaw},
        {&ArticleWinView::SetWordWrap, &ArticleWinView::GetWordWrap, PRM_Article_WordWrap, PRM_Article_WordWrapRaw},
        {&ArticleWinView::SetFixedFont, &ArticleWinView::GetFixedFont, PRM_Article_UseFixedFont,
         PRM_Article_UseFixedFontRaw},
        {&ArticleWinView::SetHideQuoted, &ArticleWinView::GetHideQuoted, PRM_Article_HideQuotedText,
         PRM_Article_HideQuotedTextRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.normal));
        SetParamBool(c.normal, false);
        SetParamBool(c.raw, false);
        SetParamBool(PRM_Article_ShowRaw, true);
        {
            ArticleWinView view(&host, &navigator);
            ASSERT_TRUE(view.IsRaw());
            // A setter returns whether the value changed, so the same call repeated gives false.
            EXPECT_TRUE((view.*c.set)(true));
            EXPECT_FALSE((view.*c.set)(true));
            EXPECT_TRUE(GetParamBool(c.raw));
            EXPECT_FALSE(GetParamBool(c.normal));
            // The normal set is untouched and applies once raw display is off.
            view.SetRaw(false);
            // The getter follows the active set: the option was turned on for raw display only.
            EXPECT_FALSE((view.*c.get)());
        }
        // A new view reads the raw option from the raw parameter.
        ArticleWinView again(&host, &navigator);
        // Raw display is on again here, so SetRaw(false) above changed that one view and not
        // PRM_Article_ShowRaw.
        EXPECT_TRUE((again.*c.get)());
        again.SetRaw(false);
        EXPECT_FALSE((again.*c.get)());
        // Raw is off for this view by now, so the setter writes the normal parameter, which was
        // still false.
        EXPECT_TRUE((again.*c.set)(true));
        EXPECT_TRUE(GetParamBool(c.normal));
    }
}

TEST_F(ArticleWinViewTest, ShowHtmlNeedsAllowHtml)
{
    SetParamBool(PRM_Article_AllowHTML, true);
    SetParamBool(PRM_Article_ShowHTML, true);
    ArticleWinView view(&host, &navigator);
    EXPECT_TRUE(view.IsShowHtml());
    SetParamBool(PRM_Article_AllowHTML, false);
    // The same view changes its answer at once, so the parameter is asked at every call and not
    // remembered.
    EXPECT_FALSE(view.IsShowHtml());
    // Not stored while HTML is not allowed.
    view.SetShowHtml(false);
    SetParamBool(PRM_Article_AllowHTML, true);
    // True again proves that the refused call left PRM_Article_ShowHTML as it was.
    EXPECT_TRUE(view.IsShowHtml());
    view.SetShowHtml(false);
    EXPECT_FALSE(view.IsShowHtml());
}

TEST_F(ArticleWinViewTest, SectionLookupAndSteps)
{
    // Sections 3 and 4 start at one position (section 3 shows nothing).
    TableViewer viewer({0, 100, 200, 300, 300, 400});
    host.viewer = &viewer;
    ArticleWinView view(&host, &navigator);

    // The section is the last one that starts at or before the position: 299 gives 2, and 300
    // gives 4 because 3 and 4 both start there. Positions before the text or past its end fall to
    // the first and last section.
    const std::pair<int32_t, int32_t> at[] = {{0, 0}, {99, 0}, {100, 1}, {299, 2}, {300, 4}, {5000, 5}, {-5, 0}};
    for (auto [position, section] : at)
        EXPECT_EQ(section, view.SectionAt(position)) << position;

    struct Range {
        int32_t a, b;
        bool single;
        int32_t first, end;
    };
    // The end is exclusive and the two positions may come in either order: 350 lies in section 4
    // and 150 in 1, giving 1 up to 5. Equal positions give one section if single is set, otherwise
    // everything from that section on.
    const Range ranges[] = {
        {150, 150, true, 1, 2},
        {150, 150, false, 1, kAllSections},
        {350, 150, false, 1, 5},
        {150, 350, true, 1, 5},
    };
    for (const Range& r : ranges) {
        int32_t first = -1, end = -1;
        view.SectionRange(r.a, r.b, r.single, first, end);
        EXPECT_EQ(r.first, first) << r.a << " " << r.b;
        EXPECT_EQ(r.end, end) << r.a << " " << r.b;
    }
    const BitSet bits = view.SectionBits(250, 150);
    EXPECT_TRUE(bits.Test(1) && bits.Test(2));
    EXPECT_FALSE(bits.Test(0) || bits.Test(3));
    // Equal ends name their one section.
    const BitSet one = view.SectionBits(420, 420);
    EXPECT_TRUE(one.Test(5));
    EXPECT_FALSE(one.Test(4));

    // Forward from section 2 passes over the empty section 3; back from 4 passes over
    // 3 as well, since it starts where 4 does.
    viewer.caret = viewer.anchor = 250;
    view.StepSection(1);
    viewer.caret = viewer.anchor = 300;
    EXPECT_EQ(4, view.CurrentSection());
    view.StepSection(0);
    viewer.caret = 0;
    viewer.anchor = 120;
    // A selection from 120 back to 0 counts as being in section 0, so the step forward goes to 1
    // and not to 2.
    EXPECT_EQ(0, view.CurrentSection());
    view.StepSection(1);
    EXPECT_EQ((std::vector<int32_t>{4, 2, 1}), viewer.scrolledTo);

    // Nothing before the first section or after the last.
    viewer.scrolledTo.clear();
    // Cleared above so that an empty list means neither step scrolled. A step past either end is
    // ignored and does not wrap round.
    viewer.caret = viewer.anchor = 0;
    view.StepSection(0);
    viewer.caret = viewer.anchor = 450;
    view.StepSection(1);
    EXPECT_TRUE(viewer.scrolledTo.empty());
}

TEST_F(ArticleWinViewTest, DocumentNoticesShowTheMessageAgain)
{
    SetParamBool(PRM_Article_ShowRaw, false);
    ArticleWinView view(&host, &navigator);

    struct Case {
        bool raw;
        int32_t hint, value;
        RecordingHost::Show show;
    };
    // The value is a set of bits: 1 asks for the message anew, 8 for its pictures, and 9 for both.
    // Bit 4 counts only while raw display is on. Hint 1 asks for the message whatever the value
    // is.
    const Case cases[] = {
        {false, 1, 0, {true, false, false}},  // the row was renumbered or removed
        {false, 0, 1, {true, false, false}},  // the message changed
        {false, 0, 4, {false, false, false}}, // the raw form changed, not shown
        {true, 0, 4, {true, false, false}},
        {false, 0, 8, {false, true, false}},  // pictures arrived
        {false, 0, 9, {true, true, false}},
        {false, 2, 0, {false, false, false}},
    };
    for (const Case& c : cases) {
        host.shows.clear();
        view.SetRaw(c.raw);
        view.OnDocChange(c.hint, c.value, 0);
        // The host is called exactly once for every notice, even when all its flags are false.
        ASSERT_EQ(1u, host.shows.size()) << c.hint << " " << c.value;
        EXPECT_EQ(c.show, host.shows[0]) << c.hint << " " << c.value;
    }
}

TEST_F(ArticleWinViewTest, StepsAndUnreadSearchGoThroughTheListPane)
{
    SetParamInt(PRM_Browser_BackupLimit, 10);
    ArticleWinView view(&host, &navigator);
    EXPECT_FALSE(view.CanStep(true));
    EXPECT_FALSE(view.CanStep(false));
    EXPECT_FALSE(view.StepAndShow(true));
    // A step with no row to go to must not make the host show the current message again.
    EXPECT_TRUE(host.shows.empty());

    navigator.next = 6;
    EXPECT_TRUE(view.CanStep(true));
    host.position = "row 6";
    EXPECT_TRUE(view.StepAndShow(true));
    // The navigator's row 6 has key number 7, as its rows count from 0 and its keys from 1.
    EXPECT_EQ(DocKey(kVisitKind, 7), view.GetDocKey());
    EXPECT_EQ((std::vector<RecordingHost::Show>{{true, false, false}}), host.shows);

    EXPECT_FALSE(view.FindNextUnread(false, false));
    navigator.unread = DocKey(kVisitKind, 40);
    host.position = "row 39";
    EXPECT_TRUE(view.FindNextUnreadInThread());
    EXPECT_EQ(DocKey(kVisitKind, 40), view.GetDocKey());
    EXPECT_EQ(2u, host.shows.size());
    // Only the unread search left a message behind. The first step started from a view with none,
    // so it pushed nothing.
    EXPECT_EQ((std::vector<std::string>{"row 6"}), Positions(view.GetBackHistory()));
}

TEST_F(ArticleWinViewTest, TheSpeedMenusLoadOnceAndAMissingOneIsNull)
{
    // The menus come from the built archive, so it has to be in place before the first one is
    // asked for.
    uitest::UseBuiltArchive();
    ArticleWinView view(&host, &navigator);
    for (int index = 0; index < SPEED_Count; ++index) {
        wxMenu* menu = view.GetSpeedMenu(index);
        ASSERT_NE(nullptr, menu) << kArticleSpeedMenuNames[index];
        EXPECT_GT(menu->GetMenuItemCount(), 0u);
        // The same pointer shows that the view keeps the menu it loaded and does not build
        // another.
        EXPECT_EQ(menu, view.GetSpeedMenu(index));
    }
    EXPECT_EQ(nullptr, view.GetSpeedMenu(-1));
    // SPEED_Count is one past the last menu, so it is refused just like a negative index.
    EXPECT_EQ(nullptr, view.GetSpeedMenu(SPEED_Count));
}

} // namespace articlewinviewtest
