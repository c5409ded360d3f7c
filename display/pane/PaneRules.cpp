/*
 * Turns changed parameters, body states, focus and key presses into plain decisions, keeping no
 * state between calls. The reaction to parameters is built up step by step, so one event can set
 * several flags. Key codes and typed characters are both mapped to a ViewerKey, which then gives
 * the number of an outline operation.
 */
#include "display/pane/PaneRules.h"

#include "articles/ArticleRow.h"
#include "settings/Params.h"

#include <initializer_list>

#include <wx/defs.h>

namespace panerules {

bool AnyChanged(const ParamsChangedEvent& event, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (event.IsChanged(ParamId(id)))
            return true;
    return false;
}

// [Article] URLHandCursorPlain, TabSpacing, QuotedTextMarkers, ShowQuotedFirst,
// ShowQuotedLast, ShowDividers, HTMLDisplayMode, HackSmallFonts; [URL] Highlight and
// Underline; [Colors] ArticleAdvisorFG and ArticleAdvisorBG.
constexpr int kHandCursorPlain = 271;
constexpr int kTabSpacing = 239;
constexpr int kQuoteMarkers = 238;
constexpr int kQuotedFirst = 234;
constexpr int kQuotedLast = 235;
constexpr int kDividers = 230;
constexpr int kHtmlDisplayMode = 270;
constexpr int kSmallFonts = 273;
constexpr int kUrlHighlight = 589;
constexpr int kUrlUnderline = 590;
constexpr int kAdvisorForeground = 468;
constexpr int kAdvisorBackground = 469;
// The fourteen [Images] parameters of attached and inline pictures.
constexpr int kFirstImageParam = 274;
constexpr int kLastImageParam = 287;

} // namespace panerules

// The groups overlap and their flags add up. A change of PRM_Notify_Fonts alone sets apply and
// htmlFonts first, then show, and finally advisor, but leaves keepPosition unset.
ParamsReaction ReactToParams(const ParamsChangedEvent& event, bool htmlCurrent)
{
    using namespace panerules;
    ParamsReaction r;
    if (AnyChanged(event, {PRM_Article_Margins, PRM_Notify_Fonts, kHandCursorPlain, PRM_Article_URLHandCursorHTML}))
        r.apply = r.htmlFonts = true;
    if (AnyChanged(event, {kTabSpacing, kQuoteMarkers, kQuotedFirst, kQuotedLast, PRM_Notify_FolderProperties,
                           kUrlHighlight, kUrlUnderline})) {
        r.apply = true;
        r.keepPosition = r.keepPosition || htmlCurrent;
    }
    if (htmlCurrent && AnyChanged(event, {kSmallFonts}))
        r.keepPosition = true;
    bool images = false;
    for (int id = kFirstImageParam; id <= kLastImageParam; ++id)
        images = images || event.IsChanged(ParamId(id));
    // This group must come before the next one, which tests show: here showing again also keeps
    // the position, there it does not.
    if (images || AnyChanged(event, {PRM_Notify_MessageLocales, kDividers, PRM_Notify_MimeTypes,
                                     PRM_Article_AllowHTML, kHtmlDisplayMode}))
        r.apply = r.show = r.keepPosition = true;
    if (!r.show && AnyChanged(event, {PRM_Article_ShowFullAddress, PRM_Notify_FolderProperties,
                                      PRM_Notify_MessageLocales, PRM_Notify_Fonts, PRM_Notify_SystemTime}))
        r.show = true;
    r.advisor = AnyChanged(event, {PRM_Notify_Fonts, kAdvisorForeground, kAdvisorBackground, PRM_Article_ShowAdvisor});
    return r;
}

bool RetrievalApplies(int bodyState, bool hasStoredBody)
{
    switch (bodyState) {
    case 0:
    case ARS_Marked:
    case ARS_Queued: return true;
    case 3:
    case ARS_NoRow: return false;
    // Only in the remaining states does a stored body matter; the cases above ignore
    // hasStoredBody.
    default: return !hasStoredBody;
    }
}

bool FocusMarksRead(int markReadMode, bool paneMaximized)
{
    // Mode 1 marks in either layout, mode 0 only while the pane is maximized, and other values
    // never do.
    return markReadMode == 1 || (markReadMode == 0 && paneMaximized);
}

// Alt and Meta are ruled out before the key is looked at. Control stops only the space bar; with
// the keypad keys it is ignored, and Shift widens the operation to its All form.
ViewerKey ViewerKeyDown(int keyCode, bool control, bool shift, bool alt, bool meta)
{
    if (alt || meta)
        return ViewerKey::Pass;
    switch (keyCode) {
    case WXK_SPACE: return control || shift ? ViewerKey::Pass : ViewerKey::ReadOn;
    case WXK_NUMPAD_ADD: return shift ? ViewerKey::ExpandAll : ViewerKey::Expand;
    case WXK_NUMPAD_SUBTRACT: return shift ? ViewerKey::CollapseAll : ViewerKey::Collapse;
    default: return ViewerKey::Pass;
    }
}

// There are no All forms here: many keyboard layouts need Shift just to type '+', so it could not
// tell the two apart.
ViewerKey ViewerChar(int character)
{
    switch (character) {
    case '+': return ViewerKey::Expand;
    case '-': return ViewerKey::Collapse;
    default: return ViewerKey::Pass;
    }
}

// ReadOn and Pass both give -1, so callers must check for it before using the result as an
// operation.
int OutlineOperation(ViewerKey key)
{
    switch (key) {
    case ViewerKey::Expand: return 0;
    case ViewerKey::ExpandAll: return 1;
    case ViewerKey::Collapse: return 2;
    case ViewerKey::CollapseAll: return 3;
    default: return -1;
    }
}
