// The message pane's small decisions: parameter changes, the retrieval commands, the
// focus that marks read, and the keys of its viewers.
#include "display/pane/PaneRules.h"

#include "articles/ArticleRow.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <wx/defs.h>

namespace {

// Each id is cast to ParamId, so a table row can use plain numbers and mark several parameters in
// one event.
ParamsChangedEvent Changed(std::initializer_list<int> ids)
{
    ParamsChangedEvent event;
    for (int id : ids)
        event.SetChanged(ParamId(id));
    return event;
}

// Each row feeds one set of changed ids through ReactToParams and checks all five flags, so a
// reaction that does too much fails just like one that does too little. Id 239 shows how the html
// argument matters: while HTML is shown it gives apply and keepPosition, while plain text is shown
// only apply.
TEST(PaneRulesTest, ParameterChangesReapplyRepaintOrReformatAsLittleAsTheyNeed)
{
    struct Case {
        const char* what;
        // An initializer_list only points at its elements. They live as long as the table because
        // each row is brace-initialised in place; assigning a braced list to this member later
        // would leave it dangling.
        std::initializer_list<int> ids;
        bool html;
        bool apply, htmlFonts, show, keep, advisor;
    };
    // Rows are positional: after the ids come the html input, then apply, htmlFonts, show, keep
    // and advisor. The last row changes two ids at once and expects no reaction.
    const Case cases[] = {
        {"margins (HTML shown)", {240}, true, true, true, false, false, false},
        {"fonts", {804}, false, true, true, true, false, true},
        {"HTML hand cursor", {272}, true, true, true, false, false, false},
        {"tab spacing while HTML is shown: no new page", {239}, true, true, false, false, true, false},
        {"tab spacing while plain text is shown", {239}, false, true, false, false, false, false},
        {"URL underline", {590}, false, true, false, false, false, false},
        {"folder properties", {801}, false, true, false, true, false, false},
        {"small-font hack while HTML is shown", {273}, true, false, false, false, true, false},
        {"small-font hack while plain text is shown", {273}, false, false, false, false, false, false},
        {"locales", {802}, false, true, false, true, true, false},
        {"AllowHTML", {268}, false, true, false, true, true, false},
        {"an inline picture size", {283}, true, true, false, true, true, false},
        {"the last picture parameter", {287}, false, true, false, true, true, false},
        {"full address", {252}, false, false, false, true, false, false},
        {"time settings", {811}, false, false, false, true, false, false},
        {"advisor colours", {468}, false, false, false, false, false, true},
        {"ShowAdvisor", {267}, false, false, false, false, false, true},
        {"something else", {100, 200}, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The expectations do not stop at a failure, so the trace tells which row a message
        // belongs to.
        SCOPED_TRACE(c.what);
        const ParamsReaction r = ReactToParams(Changed(c.ids), c.html);
        EXPECT_EQ(r.apply, c.apply);
        EXPECT_EQ(r.htmlFonts, c.htmlFonts);
        EXPECT_EQ(r.show, c.show);
        EXPECT_EQ(r.keepPosition, c.keep);
        EXPECT_EQ(r.advisor, c.advisor);
    }
}

// The stored flag settles the answer for state 1, which is enabled without a stored body and
// disabled with one. State 0 is enabled either way, while 3 and ARS_NoRow are refused even when
// nothing is stored.
TEST(PaneRulesTest, TheRetrievalCommandsApplyToBodiesNotYetStored)
{
    struct Case {
        int state;
        bool stored, enabled;
    };
    const Case cases[] = {{0, false, true},  {0, true, true},   {ARS_Marked, true, true}, {ARS_Queued, false, true},
                          {3, false, false}, {ARS_NoRow, false, false}, {1, true, false},      {1, false, true},
                          {2, false, true},  {5, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.stored ? " stored" : " not stored"));
        EXPECT_EQ(RetrievalApplies(c.state, c.stored), c.enabled);
    }
}

// The six rows pair modes 0, 1 and 2 with both pane states: mode 1 marks in either, mode 2 in
// neither, and mode 0 only when the pane is maximized.
TEST(PaneRulesTest, TheFocusMarksReadByTheModeAndTheMaximizedPane)
{
    struct Case {
        int mode;
        bool maximized, marks;
    };
    const Case cases[] = {{1, false, true}, {1, true, true},   {0, false, false},
                          {0, true, true},  {2, false, false}, {2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.maximized ? " maximized" : ""));
        EXPECT_EQ(FocusMarksRead(c.mode, c.maximized), c.marks);
    }
}

// Shift changes Expand to ExpandAll and Collapse to CollapseAll, but turns space from ReadOn into
// Pass, as control and alt do.
TEST(PaneRulesTest, SpaceReadsOnAndTheKeypadSignsOutlineTheThread)
{
    using K = ViewerKey;
    struct Case {
        const char* what;
        int code;
        bool control, shift, alt, meta;
        K key;
        // Minus one means that the key starts no outline operation; 0 to 3 belong to Expand,
        // ExpandAll, Collapse and CollapseAll in that order.
        int outline;
    };
    const Case cases[] = {
        {"space", WXK_SPACE, false, false, false, false, K::ReadOn, -1},
        {"shift+space", WXK_SPACE, false, true, false, false, K::Pass, -1},
        {"ctrl+space", WXK_SPACE, true, false, false, false, K::Pass, -1},
        {"alt+space", WXK_SPACE, false, false, true, false, K::Pass, -1},
        {"keypad +", WXK_NUMPAD_ADD, false, false, false, false, K::Expand, 0},
        {"shift+keypad +", WXK_NUMPAD_ADD, false, true, false, false, K::ExpandAll, 1},
        {"keypad -", WXK_NUMPAD_SUBTRACT, false, false, false, false, K::Collapse, 2},
        {"shift+keypad -", WXK_NUMPAD_SUBTRACT, false, true, false, false, K::CollapseAll, 3},
        {"meta+keypad -", WXK_NUMPAD_SUBTRACT, false, false, false, true, K::Pass, -1},
        // The numbers of the old toolkit's keypad keys are other keys now.
        {"key code 392", 392, false, false, false, false, K::Pass, -1},
        {"key code 394", 394, false, false, false, false, K::Pass, -1},
        {"page down", WXK_PAGEDOWN, false, false, false, false, K::Pass, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key found here goes straight into OutlineOperation, so a row checks the whole chain:
        // shift with keypad minus gives CollapseAll, and that gives 3.
        const K key = ViewerKeyDown(c.code, c.control, c.shift, c.alt, c.meta);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(OutlineOperation(key), c.outline);
    }
    // Typed characters are passed without modifier flags, and plus and minus give the forms
    // without All.
    EXPECT_EQ(ViewerChar('+'), K::Expand);
    EXPECT_EQ(ViewerChar('-'), K::Collapse);
    EXPECT_EQ(ViewerChar('a'), K::Pass);
}

} // namespace
