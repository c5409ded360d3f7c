/*
 * Joins the view of one message with the two viewers that can show it, plain text and HTML, and
 * with the header strip and the advice line, and carries out the commands for that message. Most
 * commands change the view's state first and then call ShowArticle, which formats the message
 * again and brings the advice line up to date. Commands that concern the message's row go to the
 * list services or to the list pane. Both viewers exist for the pane's whole life, and m_current
 * points to the visible one. When the view moves to another message by itself, SyncList makes the
 * list follow. A static object at the top registers the pane with the factory before the program's
 * main code runs.
 */
#include "display/pane/ArticlePane.h"

#include "articles/ArticleList.h"
#include "base/ModalHook.h"
#include "browser/DeskMgr.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/MessageListServices.h"
#include "base/Format.h"
#include "content/FontMgr.h"
#include "display/article/Article.h"
#include "display/article/MsgIndex.h"
#include "display/pane/ArticleAdvisorWin.h"
#include "display/pane/ArticleHeaderWin.h"
#include "display/pane/HtmlArticleViewer.h"
#include "display/pane/PaneRules.h"
#include "display/view/ArticleViewer.h"
#include "display/view/ArticleWinView.h"
#include "display/view/ListPaneNavigator.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "base/UiStrings.h"
#include "ui/Menus.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/dialogs/TipDlg.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

namespace articlepane {

constexpr char kPaneName[] = "Article";
// What View > Show Header switched to.
constexpr uint32_t kMsgAllHeaderFields = 21385;
constexpr uint32_t kMsgChosenHeaderFields = 21386;
constexpr int kHtmlTipCommand = 20929;
constexpr int kHideAdvisorTip = 20886;
constexpr int kTrustTip = 13431;
constexpr uint32_t kMarkAllReadText = 12231;
constexpr uint32_t kMarkAllUnreadText = 12232;
constexpr uint32_t kMarkAllUnreadQuestion = 11225;
constexpr uint32_t kMarkAllReadQuestion = 11224;
constexpr int kListPaneId = CM_VIEWARTICLELISTPANE;
// The list pane's thread outline commands, by operation: expand, expand all,
// collapse, collapse all, collapse and expand whole.
constexpr int kOutlineCommands[5] = {CM_EXPAND, CM_EXPANDALL, CM_COLLAPSE, CM_COLLAPSEALL, CM_SHOWFULLTHREAD};

Pane* MakeMessagePane(BrowseWinClient* client, Pane* listPane) { return new ArticlePane(client, listPane); }

// The pane's history (and a bookmark) names a message by its Message-ID: the folder's
// list finds the row, whose message key carries the position the list pane opens at.
// Only the exact Message-ID is found.
class MessageIdLookup : public DeskTargetMessageLookup {
public:
    // Compares the rows one by one and returns the position of the first that matches. No folder,
    // an empty text, no list and no match all give an empty key.
    DocKey FindMessage(const DocKey& folderKey, const std::string& messageText, bool) override
    {
        const FolderId folder = folderKey[2];
        if (!folder || messageText.empty())
            return DocKey();
        // The list pointer comes from this holder, so the holder has to stay in scope for the
        // whole search.
        ArticleListView holder(ArticleList::MakeKey(folder), true, false);
        ArticleList* list = holder.GetArticleList();
        if (!list)
            return DocKey();
        const int32_t rows = list->GetRowCount();
        for (int32_t row = 0; row < rows; ++row)
            if (list->GetMsgIdText(row) == messageText)
                return list->GetPosition(row);
        return DocKey();
    }
};
// Defined before g_registration, which hands out its address: static objects in one source file
// are constructed in the order of their definitions.
MessageIdLookup g_messageIdLookup;

// The message pane takes the message slot of the pane factory.
struct Registration {
    // Setting an empty set of makers returns the one in force. Only its message slot is changed
    // before it is put back, so makers registered for other panes survive.
    Registration()
    {
        BrowsePaneMakers makers = SetBrowsePaneMakers(BrowsePaneMakers());
        makers.message = MakeMessagePane;
        SetBrowsePaneMakers(makers);
        SetDeskTargetMessageLookup(&g_messageIdLookup);
    }
} g_registration;

bool AnyChanged(const ParamsChangedEvent& event, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (event.IsChanged(ParamId(id)))
            return true;
    return false;
}

// True for 1, 4, 5, 6 and 7. States 2 and 3, for which the header strip has its lost and part
// images, do not count as stored.
bool IsStoredBody(int state) { return state == 1 || (state >= 4 && state <= 7); }

} // namespace articlepane

// The order of construction matters: the view needs the navigator, both viewers take the view's
// pointer, and the HTML settings and the choice of viewer need the view and the viewers together.
// The layout comes last, when all the children exist.
ArticlePane::ArticlePane(BrowseWinClient* client, Pane* listPane)
    : Pane(client, articlepane::kPaneName), BrowseHeaderMsgHandler(nullptr), m_listPane(listPane)
{
    // The cast gives null when the list pane is missing or of another class, and the navigator is
    // then built with null.
    m_navigator = std::make_unique<ListPaneNavigator>(dynamic_cast<ArticleListPane*>(listPane));
    m_view = std::make_unique<ArticleWinView>(this, m_navigator.get());
    m_plainViewer = new ArticleViewer(this, this, m_view.get(), m_view->GetWordWrap());
    m_htmlViewer = new HtmlArticleViewer(this, this, m_view.get());
    ApplyHtmlSettings();
    ShowViewer();
    m_headerWin = new ArticleHeaderWin(this, this, [this] { return ShrinksSubjects(); });
    m_advisorWin = new ArticleAdvisorWin(this, [this](const wxPoint& at) {
        // The speed menu of the advice line: trust the sender, download, hide.
        wxMenu* menu = m_view->AdvisorMenu().get();
        // The menu is loaded at the first use and then kept by the view, as PopupMenu does not
        // take ownership. Its trust item is labelled anew each time, because the sender changes
        // with the message.
        if (!menu) {
            m_view->AdvisorMenu().reset(Resources::LoadMenu("SPEEDMENU_ARTICLEADVISOR"));
            menu = m_view->AdvisorMenu().get();
        }
        if (!menu)
            return;
        ClassifySender();
        if (wxMenuItem* item = menu->FindItem(CM_ADVISORACTION)) {
            item->SetItemLabel(AnsiToWx(FormatMsg(AdviceTrustLabelId(m_view->SenderClass()),
                                                  m_view->SenderName().c_str())));
            item->Check(m_view->SenderFound());
        }
        PopupMenu(menu, ScreenToClient(at));
    });
    // Hidden until UpdateAdvisor decides that the shown message needs the line.
    m_advisorWin->Hide();
    SetList(m_htmlViewer);
    SetChildren(m_htmlViewer, m_headerWin);
    BindCommands();
    Bind(PELBO_EVT_PARAMS_CHANGED, &ArticlePane::OnParamsChanged, this);
    Resize();
}

ArticlePane::~ArticlePane()
{
    // The view goes first: its document must not call the viewers while they go.
    m_view.reset();
}

// Hands an event to the shown viewer. A command that the viewer does not handle travels up to its
// parent, which is this pane, and would be forwarded again without end; m_forwarding stops it at
// the second entry, where it is skipped.
void ArticlePane::ForwardToViewer(wxEvent& event)
{
    if (m_forwarding || !m_current) {
        event.Skip();
        return;
    }
    m_forwarding = true;
    bool handled = false;
    // The flag is cleared on an exception too; left set, it would make every later command pass
    // the viewer by.
    try {
        handled = m_current->GetWindow()->GetEventHandler()->ProcessEvent(event);
    } catch (...) {
        m_forwarding = false;
        throw;
    }
    m_forwarding = false;
    if (!handled)
        event.Skip();
}

void ArticlePane::BindCommands()
{
    // With nothing holding the keyboard (a dialog has just closed and nobody gave the
    // main window the keyboard back) the browse window hands its commands to this
    // pane; the reading ones are the shown viewer's.
    for (int id : {CM_EDITCOPY, CM_EDITSELECTALL, CM_EDITFIND, CM_EDITFINDNEXT, CM_EDITROT13, CM_LAUNCHURL,
                   CM_ADDTOFAVORITES, CM_COPYURL, CM_JUMPTOMSG, CM_ADDURLTOADRSBOOK}) {
        Bind(wxEVT_MENU, &ArticlePane::ForwardToViewer, this, id);
        Bind(wxEVT_UPDATE_UI, &ArticlePane::ForwardToViewer, this, id);
    }
    // The two helpers copy the function into the bound handler, so the handlers stay valid after
    // this method has returned.
    auto command = [this](int id, std::function<void()> action) {
        Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, id);
    };
    auto update = [this](int id, std::function<bool()> enabled) {
        Bind(wxEVT_UPDATE_UI, [enabled](wxUpdateUIEvent& event) { event.Enable(enabled()); }, id);
    };
    command(CM_ARTICLEPREVIOUS, [this] { StepMessage(false); });
    command(CM_ARTICLENEXT, [this] { StepMessage(true); });
    update(CM_ARTICLEPREVIOUS, [this] { return m_view->CanStep(false); });
    update(CM_ARTICLENEXT, [this] { return m_view->CanStep(true); });
    command(CM_ARTICLENEXTTHREAD, [this] { NextUnreadInThread(true); });
    command(CM_SKIPNEXTNEWTHREAD, [this] { NextUnreadInThread(false); });
    update(CM_ARTICLENEXTTHREAD, [] { return true; });
    update(CM_SKIPNEXTNEWTHREAD, [] { return true; });
    command(CM_ARTICLEMARKFORRETRIEVAL, [this] { MarkAndSkip(true); });
    update(CM_ARTICLEMARKFORRETRIEVAL, [this] {
        const int state = m_view->GetBodyState();
        return state == 0 || state == ARS_Marked || state == ARS_Queued;
    });
    const int outline[5] = {CM_EXPAND, CM_EXPANDALL, CM_COLLAPSE, CM_COLLAPSEALL, CM_SHOWFULLTHREAD};
    // The loop index is the operation number that ThreadOutline looks up in kOutlineCommands, so
    // both arrays must keep the same order: 2 is CM_COLLAPSE in each.
    for (int op = 0; op < 5; ++op) {
        command(outline[op], [this, op] { ThreadOutline(op); });
        // The list runs these on its current row: its own rule says when they can.
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& event) {
                // The list answers into an event of its own. The command is enabled only if the
                // list really gave an answer and that answer was yes, so an event that nobody
                // handled counts as disabled.
                wxUpdateUIEvent asked(event.GetId());
                if (m_listPane)
                    m_listPane->ProcessWindowEvent(asked);
                event.Enable(m_listPane && asked.GetSetEnabled() && asked.GetEnabled());
            },
            outline[op]);
    }
    // One rule serves both opening and retrieving, so the two commands are enabled and disabled
    // together.
    auto retrieval = [this] { return RetrievalApplies(m_view->GetBodyState(), m_view->HasStoredBody()); };
    command(CM_VIEWOPEN, [this] { ViewBody(true, false, true); });
    update(CM_VIEWOPEN, retrieval);
    command(CM_RETRIEVEBODIES, [this] { m_view->RetrieveBody(false, wxGetKeyState(WXK_SHIFT)); });
    update(CM_RETRIEVEBODIES, retrieval);
    command(CM_CANCELBODIES, [this] { m_view->CancelRetrieval(); });
    update(CM_CANCELBODIES, [this] { return m_view->GetBodyState() == ARS_Queued; });
    command(CM_ADDKILLMSGFILTER, [this] { NewFilter(1); });
    command(CM_ADDWATCHMSGFILTER, [this] { NewFilter(0); });
    update(CM_ADDKILLMSGFILTER, [this] { return CanAddFilter(); });
    update(CM_ADDWATCHMSGFILTER, [this] { return CanAddFilter(); });
    command(CM_EXPORTNZBFILE, [this] { ExportNzb(); });
    update(CM_EXPORTNZBFILE, [this] { return CanExportNzb(); });
    // The list's print command, for the shown message's row.
    auto canPrint = [this] {
        // The print service may not be set, and the article may have lost its row since it was
        // shown. The command tests this again before it runs, because it can arrive without an
        // update event before it.
        Article* article = m_view->GetArticle();
        return GetMessageListServices().printMessages && article && article->GetList() && article->IsRowValid();
    };
    command(CM_FILEPRINT, [this, canPrint] {
        if (!canPrint())
            return;
        Article* article = m_view->GetArticle();
        GetMessageListServices().printMessages(*article->GetList(), BitSet(article->GetRowNumber(), true), this);
    });
    update(CM_FILEPRINT, canPrint);
    command(articlepane::kHtmlTipCommand,
            [] { RunTipDlgNoText(nullptr, "DLG_BUSTEDHTMLTIP", articlepane::kHtmlTipCommand, articlepane::kHtmlTipCommand); });
}

void ArticlePane::OnMessageIndex(wxCommandEvent&)
{
    Article* article = m_view->GetArticle();
    if (!article || !article->IsRowValid())
        return;
    // The index starts at the section now shown. A negative result means that there is no section
    // to go to, and the view stays where it is.
    const int32_t section = RunMsgIndex(*m_view, m_view->CurrentSection());
    if (section >= 0)
        m_view->GoTo(m_view->GetDocKey(), section, 0);
}

void ArticlePane::OnUpdateMessageIndex(wxUpdateUIEvent& event)
{
    Article* article = m_view->GetArticle();
    event.Enable(article && article->IsRowValid() && article->HasBody());
}

// The test behind both the menu state and NewFilter itself: the service must be set and the
// article must still have a list and a valid row, as both are dereferenced or passed on there.
bool ArticlePane::CanAddFilter()
{
    Article* article = m_view->GetArticle();
    return GetMessageListServices().addFilter && article && article->GetList() && article->IsRowValid();
}

void ArticlePane::NewFilter(int kind)
{
    // The same dialogs the message list opens, for the shown message's row.
    if (!CanAddFilter())
        return;
    Article* article = m_view->GetArticle();
    GetMessageListServices().addFilter(*article->GetList(), article->GetRowNumber(), kind, this);
}

bool ArticlePane::CanExportNzb()
{
    Article* article = m_view->GetArticle();
    return GetMessageListServices().exportNzb && article && article->GetList() && article->IsRowValid();
}

void ArticlePane::ExportNzb()
{
    // The list's export, for the shown message's row.
    if (!CanExportNzb())
        return;
    Article* article = m_view->GetArticle();
    GetMessageListServices().exportNzb(*article->GetList(), BitSet(article->GetRowNumber(), true), this);
}

// Needs more than the other row commands: the header strip must also offer the analysis, which it
// does for a mail in body state 1 that is not the user's own.
bool ArticlePane::CanExplain()
{
    Article* article = m_view->GetArticle();
    return GetMessageListServices().explainRouting && m_headerWin->IsAnalysisAvailable() && article &&
           article->GetList() && article->IsRowValid();
}

void ArticlePane::OnExplainFilterAndRouting(wxCommandEvent&)
{
    // The same explanation the message list gives, for the shown message's row.
    if (!CanExplain())
        return;
    Article* article = m_view->GetArticle();
    GetMessageListServices().explainRouting(*article->GetList(), article->GetRowNumber(), this);
}

void ArticlePane::OnUpdateExplain(wxUpdateUIEvent& event)
{
    if (event.GetId() == CM_ARTICLEANALYZE)
        event.Enable(CanExplain());
    else
        PassOnOrDisable(event);
}

// Runs a list command for the row of the message shown here, which need not be the list's current
// row. False means that there was no list pane or no valid row, or that the list did not take the
// event.
bool ArticlePane::PassOn(wxEvent& event)
{
    Article* article = m_view->GetArticle();
    if (!m_listPane || !article || !article->IsRowValid())
        return false;
    return ListRoleOf(m_listPane).RunForMessage(event, article->GetList(), article->GetRowNumber());
}

// wxWidgets calls this when the pane's own handlers have not taken an event. Menu commands and
// their update events are offered to the list first and then go the usual way up.
bool ArticlePane::TryAfter(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && PassOn(event))
        return true;
    return Pane::TryAfter(event);
}

// ---- layout and viewers ---------------------------------------------------------------

void ArticlePane::SizeChild(int x, int y, int width, int height, int sizeFlags)
{
    // The advice line and the viewer overlap by one pixel: the line's lower border is
    // the viewer's upper one.
    if (m_advisorWin && m_advisorWin->IsShown()) {
        const int lineHeight = m_advisorWin->GetSize().y;
        m_advisorWin->SetSize(x, y, width, lineHeight, sizeFlags);
        y += lineHeight - 1;
        height -= lineHeight;
    }
    // A pane lower than the advice line would give a negative height, and wxWidgets reads -1 as
    // "default" and not as a size.
    height = std::max(0, height);
    // Both viewers take the place, so that switching needs no new layout.
    if (m_plainViewer)
        m_plainViewer->SetSize(x, y, width, height, sizeFlags);
    if (m_htmlViewer)
        m_htmlViewer->SetSize(x, y, width, height, sizeFlags);
}

void ArticlePane::FocusChild()
{
    if (m_current)
        m_current->GetWindow()->SetFocus();
}

void ArticlePane::ShowViewer()
{
    const bool html = m_view->IsShownAsHtml();
    m_htmlViewer->Show(html);
    m_plainViewer->Show(!html);
    if (html)
        m_current = m_htmlViewer;
    else
        m_current = m_plainViewer;
}

// Does nothing when the visible viewer already fits the view's choice, which avoids flicker and
// needless focus changes.
void ArticlePane::UpdateViewerChoice()
{
    const bool html = m_view->IsShownAsHtml();
    if (m_current && (m_current == static_cast<ArticleViewerBase*>(m_htmlViewer)) == html)
        return;
    // Asked before the switch, because hiding the focused viewer takes the keyboard focus from it;
    // the new viewer gets the focus only if the old one had it.
    const bool hadFocus = m_current && wxWindow::FindFocus() == m_current->GetWindow();
    ShowViewer();
    if (hadFocus)
        FocusChild();
}

void ArticlePane::ApplyHtmlSettings()
{
    m_htmlViewer->RefreshFonts();
    FontSpec spec;
    m_view->GetFont(false, spec);
    wxFont font;
    spec.CreateFont(font);
    int w = 1;
    wxClientDC dc(m_htmlViewer);
    GetFontMetrics(dc, font.IsOk() ? &font : nullptr, &w, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The margin setting counts characters, and half a character is added: a setting of 2 with a
    // width of 7 gives 14 + 3 = 17 pixels.
    m_htmlViewer->SetHorizontalBorder(GetParamInt(PRM_Article_Margins) * w + w / 2);
    m_htmlViewer->SetHandCursor(GetParamBool(PRM_Article_URLHandCursorHTML));
}

void ArticlePane::RefreshHeader() { m_headerWin->Refresh(true); }

bool ArticlePane::HasMessage() const { return m_view->HasMessage(); }

// Two choices must agree: the browse window's, or the general setting when there is no browse
// window, and the flag of the message's list. Without a list nothing is shortened.
bool ArticlePane::ShrinksSubjects()
{
    BrowseWinClient* client = GetBrowseClient();
    const bool shrink = client ? client->IsShrinkingSubjects() : GetParamBool(PRM_Browser_ShrinkUsenetSubjects);
    ArticleList* list = m_view->GetArticleList();
    return shrink && list && list->GetPropsFlag();
}

// ---- Pane ---------------------------------------------------------------------------

bool ArticlePane::GetFilterFolder(FolderId& folder)
{
    ArticleList* list = m_view->GetArticleList();
    // The folder is filled in even when the result is false, with 0 for no list. HasMessage is
    // tested before the row is read, and a mail gives false.
    folder = list ? list->GetFolder() : 0;
    return HasMessage() && !m_view->GetRow(false).mail;
}

ArticleList* ArticlePane::GetArticleListView() { return m_view->GetArticleList(); }

void ArticlePane::OnSingleKeyView(wxCommandEvent&) { OnWheelButton(true); }
void ArticlePane::OnNextUnread(wxCommandEvent&) { GoNextUnread(false, false, false, false); }
// NoMoreUnread takes ask, force, viewBody and bodyOnly, while GoNextUnread takes viewBody,
// skipThread, ask and bodyOnly; the same position means something else in each.
void ArticlePane::OnSkipFolder(wxCommandEvent&) { NoMoreUnread(true, true, false, false); }
void ArticlePane::OnViewNextUnread(wxCommandEvent&) { GoNextUnread(true, false, false, false); }
void ArticlePane::OnNextUnreadRestricted(wxCommandEvent&) { GoNextUnread(false, false, false, true); }
void ArticlePane::OnViewNextUnreadRestricted(wxCommandEvent&) { GoNextUnread(true, false, false, true); }

void ArticlePane::OnMarkRead(wxCommandEvent&) { m_view->SetRead(true); }
void ArticlePane::OnToggleRead(wxCommandEvent&) { m_view->ToggleRead(); }
void ArticlePane::OnMarkUnread(wxCommandEvent&) { m_view->SetRead(false); }

void ArticlePane::OnMarkAllRead(wxCommandEvent&)
{
    if (ConfirmIfEnabled(PRM_Confirm_MarkAllRead, articlepane::kMarkAllReadQuestion))
        m_view->MarkAll(true);
}

void ArticlePane::OnMarkAllUnread(wxCommandEvent&)
{
    // Shares its setting with marking all as read, so switching off one question switches off
    // both.
    if (ConfirmIfEnabled(PRM_Confirm_MarkAllRead, articlepane::kMarkAllUnreadQuestion))
        m_view->MarkAll(false);
}

// Enabled by the rows of the list pane and not by the message shown, so it works while no message
// is open.
void ArticlePane::OnUpdateMarkRead(wxUpdateUIEvent& event)
{
    ArticleList* list = m_listPane ? m_listPane->GetArticleListView() : nullptr;
    event.Enable(list && list->GetRowCount() > 0);
}

void ArticlePane::OnUpdateMarkAllRead(wxUpdateUIEvent& event)
{
    event.SetText(AnsiToWx(Resources::GetString(articlepane::kMarkAllReadText)));
    OnUpdateMarkRead(event);
}

void ArticlePane::OnUpdateMarkAllUnread(wxUpdateUIEvent& event)
{
    event.SetText(AnsiToWx(Resources::GetString(articlepane::kMarkAllUnreadText)));
    OnUpdateMarkRead(event);
}

// ---- MessagePaneRole ------------------------------------------------------------------

void ArticlePane::ShowMessage(const DocKey& key, int32_t, int option)
{
    // No current row (an empty folder): the view keeps its document, the strip names
    // no message.
    if (key.IsEmpty()) {
        FontSpec font;
        m_view->GetBodyFont(font);
        m_headerWin->SetRow(font, ArticleRow(), false, false);
        return;
    }
    if (m_view->GoTo(key, -1, option))
        ShowArticle(true, false, false);
}

std::string ArticlePane::GetLinkText(int direction, int& paneIndex)
{
    // Stays -1 if the history does not name a pane.
    int32_t pane = -1;
    std::string text = m_view->PopHistory(direction, pane);
    paneIndex = int(pane);
    return text;
}

void ArticlePane::SetLinkPane(int index) { m_view->SetHistoryPane(index, true); }

// The result says whether the command can be used and checked says whether it carries a tick. An
// unknown command is unusable and unticked.
bool ArticlePane::GetDisplayCommandState(int id, bool& checked)
{
    checked = false;
    switch (id) {
    case CM_WORDWRAP: checked = m_view->GetWordWrap(); return true;
    case CM_FIXEDFONT:
    case CM_FIXEDFONTTOGGLE: checked = m_view->GetFixedFont(); return true;
    case CM_PROPORTIONALFONT: checked = !m_view->GetFixedFont(); return true;
    case CM_SHOWHEADER: checked = m_view->GetFullHeader(); return true;
    case CM_HIDEQUOTEDTEXT: checked = m_view->GetHideQuoted(); return true;
    case CM_SHOWRAWMSGTOGGLE: checked = m_view->IsRaw(); return true;
    case CM_SHOWHTMLMSGS: checked = m_view->IsShowHtml(); return GetParamBool(PRM_Article_AllowHTML);
    case CM_DOWNLOADHTMLIMAGES: return m_view->CanFetchImages();
    case CM_HIDEADVISOR: return m_advisorWin->IsShown();
    // The tick shows what the last ClassifySender call found; asking for the state does not
    // classify the sender again.
    case CM_ADVISORACTION: checked = m_view->SenderFound(); return m_advisorWin->IsShown();
    case CM_BACKUP: return m_view->HasBackHistory();
    case CM_FORWARD: return m_view->HasForwardHistory();
    default: return false;
    }
}

void ArticlePane::RunDisplayCommand(int id)
{
    switch (id) {
    case CM_WORDWRAP:
        // The plain viewer takes the new wrapping directly. The HTML page has to be built again,
        // which is done only while it is the one shown, and with its position kept.
        if (m_view->SetWordWrap(!m_view->GetWordWrap())) {
            m_plainViewer->SetWrapToWindow(m_view->GetWordWrap());
            if (m_current == static_cast<ArticleViewerBase*>(m_htmlViewer))
                ShowArticle(false, true, false);
        }
        break;
    case CM_FIXEDFONT:
    case CM_PROPORTIONALFONT:
    case CM_FIXEDFONTTOGGLE: {
        // The two direct commands set a fixed value, while the toggle turns the present one round:
        // with the fixed font on, CM_FIXEDFONTTOGGLE gives false, as CM_PROPORTIONALFONT does.
        const bool on = id == CM_FIXEDFONT || (id == CM_FIXEDFONTTOGGLE && !m_view->GetFixedFont());
        if (m_view->SetFixedFont(on)) {
            m_plainViewer->ApplySettings();
            if (m_current == static_cast<ArticleViewerBase*>(m_htmlViewer))
                ShowArticle(false, true, false);
        }
        break;
    }
    case CM_SHOWHEADER:
        if (m_view->SetFullHeader(!m_view->GetFullHeader()))
            ShowArticle(true, false, false);
        // A message stored with its overview fields only looks the same either way.
        ShowStatusLine(this, Resources::GetString(m_view->GetFullHeader() ? articlepane::kMsgAllHeaderFields
                                                                          : articlepane::kMsgChosenHeaderFields));
        break;
    case CM_HIDEQUOTEDTEXT:
        // The view keeps the new setting in either case, but a new format is needed only while the
        // plain viewer is shown.
        if (m_view->SetHideQuoted(!m_view->GetHideQuoted()) &&
            m_current == static_cast<ArticleViewerBase*>(m_plainViewer))
            ShowArticle(true, false, false);
        break;
    case CM_SHOWRAWMSGTOGGLE: {
        const bool on = !m_view->IsRaw();
        SetParamBool(PRM_Article_ShowRaw, on);
        m_view->SetRaw(on);
        // The viewer is switched before the message is formatted, so that m_current already
        // matches the raw state when ShowArticle runs.
        UpdateViewerChoice();
        ShowArticle(true, false, false);
        m_plainViewer->SetWrapToWindow(m_view->GetWordWrap());
        break;
    }
    case CM_SHOWHTMLMSGS: {
        const bool on = !m_view->IsShowHtml();
        SetParamBool(PRM_Article_ShowHTML, on);
        m_view->SetShowHtml(on);
        ShowArticle(false, false, false);
        break;
    }
    case CM_DOWNLOADHTMLIMAGES: FetchImages(); break;
    case CM_HIDEADVISOR: HideAdvisor(); break;
    case CM_ADVISORACTION: AdvisorAction(); break;
    default: break;
    }
}

bool ArticlePane::GetMessageLocation(MessageLocation& location)
{
    location.Clear();
    if (!HasMessage())
        return false;
    // The row is kept in a local because the Message-ID pointer is taken from its header and used
    // on the next line. A missing id is stored as an empty text, for which MessageIdLookup finds
    // nothing.
    const ArticleRow row = m_view->GetRow(true);
    const char* messageId = row.header->GetMsgId();
    location.Set(0, m_view->GetListKey()[2], messageId ? messageId : "");
    return true;
}

void ArticlePane::OnColumnClick(wxMouseEvent&, int, int, bool) {}

// ---- ArticlePaneHost --------------------------------------------------------------------

MsgSectionIndeces& ArticlePane::GetPlainSections() { return m_plainViewer->GetSections(); }
void ArticlePane::SetPlainText(TextBuf& text) { m_plainViewer->SetText(&text); }
HtmlSectionIndeces& ArticlePane::GetHtmlSections() { return m_htmlViewer->GetSections(); }
FHtmlWindow& ArticlePane::GetHtmlWindow() { return *m_htmlViewer; }

int32_t ArticlePane::GetHtmlScrollPosition()
{
    int x = 0, y = 0;
    // The position is in scroll units, not pixels. SetHtmlScrollPosition takes the same units and
    // passes -1 for x, which leaves the horizontal position alone.
    m_htmlViewer->GetViewStart(&x, &y);
    return y;
}

void ArticlePane::SetHtmlScrollPosition(int32_t position) { m_htmlViewer->Scroll(-1, position); }
void ArticlePane::ResetHtmlText() { m_htmlViewer->ResetText(); }
void ArticlePane::SetEmptyHtmlPage() { m_htmlViewer->ClearPage(); }
void ArticlePane::RefreshCurrentViewer() { m_current->Refresh(); }
bool ArticlePane::CurrentViewerHasFocus() { return wxWindow::FindFocus() == m_current->GetWindow(); }

void ArticlePane::SetHeaderRow(const FontSpec& bodyFont, const ArticleRow& row, bool htmlAvailable, bool showHtml)
{
    // Asked again for each message, since the service may be set after the pane was built, and
    // before SetRow, so that the button gets its state from both conditions.
    m_headerWin->SetAnalysisCommandAvailable(bool(GetMessageListServices().explainRouting));
    m_headerWin->SetRow(bodyFont, row, htmlAvailable, showHtml);
}

void ArticlePane::UpdateAdvisor()
{
    AdviceFacts facts;
    facts.showAdvisor = GetParamBool(PRM_Article_ShowAdvisor);
    facts.shownAsHtml = m_view->IsShownAsHtml();
    // Without an article the facts keep their defaults, which say that there are no web pictures.
    if (Article* article = m_view->GetArticle())
        ReadPictureFacts(article->GetPictures(), facts);
    bool allowed = m_view->IsAdviceAllowed();
    uint32_t textId = 0;
    const bool visible = DecideAdvice(facts, allowed, textId);
    // DecideAdvice may change the flag even when the line stays hidden, so it is written back in
    // every case; otherwise the next call would decide from an old value.
    m_view->SetAdviceAllowed(allowed);
    if (visible)
        m_advisorWin->SetAdvice(Resources::GetString(textId));
    // A new layout is needed only when the line appears or goes, because the viewers then give up
    // or regain its height.
    if (visible != m_advisorWin->IsShown()) {
        m_advisorWin->Show(visible);
        Resize();
    }
}

bool ArticlePane::IsPaneMaximized()
{
    BrowseWinClient* client = GetBrowseClient();
    return client && client->IsZoomed();
}

bool ArticlePane::IsCurrentPane()
{
    BrowseWinClient* client = GetBrowseClient();
    return !client || client->GetCurrentPane() == this;
}

// Queued and not run at once, so the dialog opens from the event loop after the caller has
// finished. BindCommands ties this id to the tip.
void ArticlePane::PostHtmlTip() { wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, articlepane::kHtmlTipCommand)); }

// ---- ArticleViewHost ----------------------------------------------------------------------

void ArticlePane::ShowArticle(bool reformat, bool keepPosition, bool fetchImages)
{
    ::ShowArticle(*this, reformat, keepPosition, fetchImages);
    // Comes after the formatting, which may have started a picture download or changed what is
    // shown, so the advice fits the new state.
    UpdateAdvisor();
}

int ArticlePane::GetCurrentPaneIndex()
{
    BrowseWinClient* client = GetBrowseClient();
    return client ? client->GetCurrentIndex() : 2;
}

std::string ArticlePane::GetPositionText()
{
    BrowseWinClient* client = GetBrowseClient();
    return client ? client->GetLocation().ToText() : std::string();
}

void ArticlePane::ActivateListPane()
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->ActivateListPane();
}

void ArticlePane::OnViewerFocus()
{
    if (FocusMarksRead(GetParamInt(PRM_Browser_MarkReadMode), IsPaneMaximized()))
        m_view->MarkRead();
}

void ArticlePane::OnViewerDoubleClick() { ViewBody(true, true, true); }

void ArticlePane::OnWheelButton(bool pageDown)
{
    // While PageDown returns false the key press ends here. Otherwise reading goes on to another
    // message, and the single key setting decides between the next unread message with its body
    // and the next unread one in the thread.
    if (pageDown && m_current && !m_current->PageDown())
        return;
    if (GetParamBool(PRM_Browser_SingleKeyViewsBody))
        GoNextUnread(true, false, false, true);
    else
        NextUnreadInThread(false);
}

void ArticlePane::OnViewerKeyDown(wxKeyEvent& event)
{
    // Keys without a meaning here are skipped, so the viewer can still use them. wxWidgets also
    // sends the character event that OnViewerChar waits for only if the key event was skipped.
    const ViewerKey key = ViewerKeyDown(event.GetKeyCode(), event.ControlDown(), event.ShiftDown(), event.AltDown(),
                                        event.MetaDown());
    if (key == ViewerKey::ReadOn)
        OnWheelButton(true);
    else if (key != ViewerKey::Pass)
        ThreadOutline(OutlineOperation(key));
    else
        event.Skip();
}

void ArticlePane::OnViewerChar(wxKeyEvent& event)
{
    const ViewerKey key = ViewerChar(int(event.GetUnicodeKey()));
    if (key != ViewerKey::Pass)
        ThreadOutline(OutlineOperation(key));
    else
        event.Skip();
}

// ---- operations ----------------------------------------------------------------------------

void ArticlePane::FetchImages()
{
    // Formats with the position kept, so the reader does not lose the place when the pictures
    // arrive.
    if (m_view->CanFetchImages())
        ShowArticle(false, true, true);
}

void ArticlePane::ClassifySender()
{
    Article* article = m_view->GetArticle();
    // All three results are cleared first, because the view keeps them between calls: without an
    // article they end as class 0, an empty name and not found, and not as the last message's
    // sender.
    m_view->SenderClass() = 0;
    m_view->SenderName().clear();
    m_view->SenderFound() = article && article->ClassifySender(m_view->SenderClass(), m_view->SenderName());
}

void ArticlePane::AdvisorAction()
{
    Article* article = m_view->GetArticle();
    if (!article)
        return;
    // Asked again: the command may come from another message's menu or a key.
    ClassifySender();
    const int senderClass = m_view->SenderClass();
    // Class 0 means that the sender was not classified; the view's own AddSender takes over and no
    // question about pictures follows.
    if (senderClass == 0) {
        m_view->AddSender(1);
        return;
    }
    // SenderFound still holds the answer from before the sender was added. The question about the
    // pictures therefore comes only for a sender who is new and was added with success.
    if (!article->AddSenderAs(senderClass) || m_view->SenderFound())
        return;
    const uint32_t question = AdviceTrustQueryId(senderClass);
    if (ShowTipDlg(nullptr, 1, articlepane::kTrustTip, articlepane::kTrustTip, question,
                   m_view->SenderName().c_str()) == ID_RESULT_OK)
        FetchImages();
}

void ArticlePane::HideAdvisor()
{
    if (RunTipDlgSimple(nullptr, "DLG_HIDEARTICLEADVISORQUERY", articlepane::kHideAdvisorTip) != ID_RESULT_OK)
        return;
    // The setting is stored first, because UpdateAdvisor reads it again to decide whether the line
    // shows.
    SetParamBool(PRM_Article_ShowAdvisor, false);
    UpdateAdvisor();
}

void ArticlePane::ViewBody(bool skipOffline, bool fromDoubleClick, bool launch)
{
    const int state = m_view->GetBodyState();
    // Only a message in state 0 or marked for retrieval goes on to fetch its body. A stored body
    // is handled here, and any other state, such as queued, does nothing.
    if (state != 0 && state != ARS_Marked) {
        if (!articlepane::IsStoredBody(state))
            return;
        bool showIndex = fromDoubleClick && (GetParamBool(PRM_Article_DblClkOpensIndex) ||
                                             (m_current && m_current->IsAttachmentSelection()));
        if (launch && LaunchSelection(false, fromDoubleClick))
            showIndex = false;
        // The message index is not in the program yet: a double click that would
        // open it does nothing more.
        (void)showIndex;
        return;
    }
    // With 0 the body is fetched whether or not the program is online. Offline, 1 marks the
    // message for later and any other value does nothing; online, all values fetch.
    const int autoView = GetParamInt(PRM_Online_AutoView);
    if (autoView != 0 && !MessageListIsOnline()) {
        if (autoView == 1)
            MarkAndSkip(skipOffline);
        return;
    }
    m_view->RetrieveBody(launch && GetParamBool(PRM_Browser_ViewLaunchesOnRetrieve), wxGetKeyState(WXK_SHIFT));
}

bool ArticlePane::LaunchSelection(bool inlineOnly, bool single)
{
    if (!m_current)
        return false;
    int caret = 0, anchor = 0;
    m_current->GetSelection(&caret, &anchor);
    return m_view->LaunchSections(anchor, caret, inlineOnly, single);
}

// Called after the view has moved by itself, so that the list selects the message now shown.
// Without a browse window or a message there is nothing to select.
void ArticlePane::SyncList()
{
    BrowseWinClient* client = GetBrowseClient();
    if (client && HasMessage())
        client->SelectMessageInList(m_view->GetDocKey(), int32_t(m_view->GetDocKey()[6]));
}

void ArticlePane::StepMessage(bool forward)
{
    if (!m_view->CanStep(forward)) {
        wxBell();
        return;
    }
    // The list follows only if the step succeeded; otherwise its selection stays on the message
    // still shown.
    if (m_view->StepAndShow(forward))
        SyncList();
}

void ArticlePane::GoNextUnread(bool viewBody, bool skipThread, bool ask, bool bodyOnly)
{
    // With no unread message left in this list the search passes to NoMoreUnread, which gets
    // viewBody and bodyOnly along so that the next folder is opened in the same manner.
    if (!m_view->FindNextUnread(skipThread, bodyOnly)) {
        NoMoreUnread(ask, false, viewBody, bodyOnly);
        return;
    }
    // The first argument is false, so a message that is only marked because the program is offline
    // does not skip on; with true, ViewBody could come back here through MarkAndSkip and run past
    // messages.
    if (viewBody)
        ViewBody(false, false, false);
    SyncList();
}

void ArticlePane::NextUnreadInThread(bool viewBody)
{
    // The search does not leave the thread: at its end the keyboard goes to the list pane and the
    // message stays.
    if (!m_view->FindNextUnreadInThread()) {
        ActivateListPane();
        return;
    }
    if (viewBody)
        ViewBody(false, false, false);
    SyncList();
}

void ArticlePane::NoMoreUnread(bool ask, bool force, bool viewBody, bool bodyOnly)
{
    // Not asking counts as "no": nothing is marked, but the next folder is still opened. "Yes"
    // marks everything first, and any other answer, such as cancelling, stops here.
    const int answer = ask ? ConfirmSkipMarksRead() : ID_RESULT_NO;
    if (answer == ID_RESULT_YES)
        m_view->MarkAll(true);
    else if (answer != ID_RESULT_NO)
        return;
    if (BrowseWinClient* client = GetBrowseClient())
        client->GoToNextFolder(force, viewBody, bodyOnly);
}

void ArticlePane::MarkAndSkip(bool skip)
{
    // The toggle stands first in the condition, so it runs whatever skip and the setting say.
    // Moving on needs a false result from it as well as the other two.
    if (!m_view->ToggleMarked() && skip && GetParamBool(PRM_Browser_MarkSkipsToNextUnread))
        GoNextUnread(false, false, true, false);
}

void ArticlePane::ThreadOutline(int operation)
{
    // The range test guards the lookup in the five-entry command table, since the number comes
    // from callers such as the key handlers.
    if (!m_listPane || operation < 0 || operation > 4)
        return;
    wxCommandEvent event(wxEVT_MENU, articlepane::kOutlineCommands[operation]);
    m_listPane->ProcessWindowEvent(event);
}

void ArticlePane::OnParamsChanged(ParamsChangedEvent& event)
{
    const bool htmlCurrent = m_current == static_cast<ArticleViewerBase*>(m_htmlViewer);
    const ParamsReaction r = ReactToParams(event, htmlCurrent);
    if (r.apply)
        m_plainViewer->ApplySettings();
    // Read before the fonts are applied or the page is built again, since either can move the
    // scroll position; it is put back once both are done.
    const int32_t position = GetHtmlScrollPosition();
    if (r.htmlFonts)
        ApplyHtmlSettings();
    if (r.show)
        ShowArticle(r.keepPosition, false, false);
    if (r.htmlFonts || r.keepPosition)
        SetHtmlScrollPosition(position);
    // The font comes first, as it sets the height that a new layout uses. The repaint is asked for
    // explicitly because SetAdvice repaints only on a new text, and a change of colour or font
    // alone would not show.
    if (r.advisor) {
        m_advisorWin->ApplyFont();
        UpdateAdvisor();
        if (m_advisorWin->IsShown())
            m_advisorWin->Refresh(true);
    }
    event.Skip();
}
