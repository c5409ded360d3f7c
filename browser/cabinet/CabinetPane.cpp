/*
 * Puts the folder pane together from a DeskView that holds the rows, a list that shows them and a
 * header that shows the title, with CabinetPane as their painter, host and command handler. Keys,
 * clicks and commands go to the model; calls that change the rows often return the one to select,
 * which the pane passes to SelectRow, refreshing the title when the shown desk may have changed.
 * Static objects enter the pane in the browse window's pane factory and fill the View menu's desk
 * items from the active window's pane.
 */
#include "browser/cabinet/CabinetPane.h"

#include "articles/ComposeServices.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/cabinet/CabinetDialogs.h"
#include "browser/cabinet/DeskListBox.h"
#include "sessions/HeadersTask.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "browser/framework/Navigation.h"
#include "store/ArticleListServices.h"
#include "settings/Params.h"
#include "settings/XmlTree.h"
#include "shell/frame/BitmapStrip.h"
#include "shell/frame/DynamicMenu.h"
#include "shell/frame/MainWin.h"
#include "ui/Menus.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/resources/ControlPanel.h"
#include "ui/store/FolderIcons.h"
#include "ui/store/SchemeUi.h"
#include "ui/CommandIds.h"

#include <cinttypes>

#include <wx/dc.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

namespace cabinetpane {

constexpr int kDeskMenuFirst = CabinetPane::kDeskMenuFirst;
// The constructor binds the ids up to kDeskMenuFirst + 19 with a literal 19, so raising this
// number needs the wider range there too.
constexpr int kDeskMenuItems = 19;
constexpr int kChooseDesk = CM_SELECTDESK;
constexpr int kToggleAllDesks = CM_VIEWALLDESKS;
constexpr int kHideAllFolders = CM_HIDEALLFOLDERSDESK;
// The gap between the folder icon and the name (as the painter draws it).
constexpr int kTextMargin = 3;

std::function<void()>& Beep()
{
    // A function-local static exists from the first call on, whatever the order in which static
    // objects are built. The reference lets SetBeepHook swap the hook.
    static std::function<void()> beep = [] { wxBell(); };
    return beep;
}

// The commands that act on the store or run the desk dialogs; they go through
// CabinetCommands.
const int kStoreCommands[] = {CM_MARKALLGROUPSREAD, CM_RENAMEFOLDERDESK, CM_DELETEDESK, CM_REMOVEFOLDERFROMDESK, CM_DELETEGROUP, CM_ASSIGNFOLDERTODESKS, CM_SORTFOLDERS, CM_APPLYMSGFILTERS, CM_PURGESELECTEDGROUPS, CM_REPAIR, CM_FOLDERPROPS,
                              CM_GROUPPROPS, CM_TOOLSRETRIEVENEWARTICLES, CM_TOOLSRETRIEVEINDESKS, CM_TOOLSRETRIEVEINCURDESK, CM_CATCHUP, CM_SAMPLE, CM_RETRIEVEALLSUMMARIES, CM_WINDOWMSGFILTERS, CM_OPENATTACHMENTFOLDER, CM_EDITPASTE};

// Through the main window, which runs the update-UI pass over the menu first and
// routes the chosen command; a window outside one pops it up itself.
void PopupAt(wxWindow* window, wxMenu* menu, const wxPoint& point)
{
    // The point comes in the window's own coordinates; PopupSpeedMenu takes it in the frame's, so
    // it goes through screen coordinates.
    if (auto* frame = dynamic_cast<PelboMainWinX*>(wxGetTopLevelParent(window)))
        frame->PopupSpeedMenu(menu, frame->ScreenToClient(window->ClientToScreen(point)), false);
    else
        window->PopupMenu(menu, point);
}

Pane* MakeCabinet(BrowseWinClient* client, BrowseWinClient* source, XmlElement* node)
{
    // copyFrom is null when there is no source window or its folder pane is of another type; the
    // pane is then built from node alone.
    auto* copyFrom = source ? dynamic_cast<CabinetPane*>(source->GetFolderPane()) : nullptr;
    return new CabinetPane(client, copyFrom, node);
}

// The cabinet takes the folder slot of the pane factory.
struct Registration {
    Registration()
    {
        // Passing an empty table hands back the current one, so only the folder entries change and
        // the other panes' makers are put back as they were.
        BrowsePaneMakers makers = SetBrowsePaneMakers(BrowsePaneMakers());
        makers.folder = MakeCabinet;
        makers.folderDefaultState = CabinetPane::SetDefaultState;
        SetBrowsePaneMakers(makers);
    }
} g_registration;

// The View menu's desk items follow the active browse window's cabinet.
class ViewDeskMenuMgr : public DynamicMenuMgr {
public:
    ViewDeskMenuMgr() : DynamicMenuMgr(CM_VIEWZOOM, false) {}
    // The browse window's own View menu opens with its pane items, so it is also
    // known by its desk items.
    bool IsManagedMenu(wxMenu* menu) const override
    {
        return DynamicMenuMgr::IsManagedMenu(menu) || (menu && menu->FindItem(kToggleAllDesks));
    }
    void FillMenu(wxMenu* menu) override
    {
        if (BrowseWin* window = FindBrowseWin())
            if (auto* pane = dynamic_cast<CabinetPane*>(window->GetBrowseClient()->GetFolderPane()))
                pane->FillViewMenu(menu);
    }
    bool GetCommandText(int id, std::string& text) const override
    {
        if (id != kHideAllFolders)
            return false;
        const std::string name = GetAllFoldersDeskName();
        text = FormatMsg(13630, name.c_str(), name.c_str());
        return true;
    }
};
ViewDeskMenuMgr g_viewDeskMenu;

} // namespace cabinetpane

std::function<void()> CabinetPane::SetBeepHook(std::function<void()> hook)
{
    // Returns the hook that was set before, so the caller can put it back.
    return std::exchange(cabinetpane::Beep(), std::move(hook));
}

// ---- the list and the header ---------------------------------------------------------------

int CabinetDropScrollStep(int zone)
{
    // The side bands scroll nothing: the tree has no horizontal scrolling.
    if (zone == DROPZONE_TOP)
        return -1;
    if (zone == DROPZONE_BOTTOM)
        return 1;
    return 0;
}

CabinetListBrowser::CabinetListBrowser(CabinetPane* pane, DeskView* model)
    : ListBrowser(pane, wxBORDER_NONE, model, pane, true, true, false), m_pane(pane), m_model(model)
{
    Bind(wxEVT_KEY_DOWN, &CabinetListBrowser::OnCabinetKeyDown, this);
    Bind(wxEVT_CHAR, &CabinetListBrowser::OnCabinetChar, this);
    m_dropTarget = RegisterDropTarget(this, this);
}

bool CabinetListBrowser::OnEnter(const DropData& data, int keyState, wxPoint point, int& effect)
{
    if (!data.HasFiles()) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    // PaintDropMark asks the model for a folder drag; a state left from one would draw the
    // indented insertion mark for files.
    m_model->ClearFolderDrag();
    OnOver(keyState, point, effect);
    return true;
}

void CabinetListBrowser::OnOver(int, wxPoint point, int& effect)
{
    // Held in the band along the top or bottom edge, the tree scrolls a line at the
    // drop target's pace and shows it at once.
    if (const int step = CabinetDropScrollStep(m_dropTarget ? m_dropTarget->GetScrollZone(point) : DROPZONE_NONE)) {
        BeginUpdate();
        ScrollBy(step);
        EndUpdate(false, true, true);
        Update();
    }
    // Only a folder row takes files; it shows as the drop target.
    const int row = RowAt(point.y);
    // The row is looked up after the scrolling, so it is the one now under the pointer. The range
    // is tested before GetRowInfo is asked, as the pointer may be below the last row.
    if (row >= 0 && row < m_model->GetCount() && m_model->GetRowInfo(row).kind == 1) {
        SetDropRow(row, false);
        effect = DROPEFFECT_COPY;
    } else {
        ClearDropRow();
        effect = DROPEFFECT_NONE;
    }
}

void CabinetListBrowser::OnLeave() { ClearDropRow(); }

bool CabinetListBrowser::OnDrop(const DropData& data, int, wxPoint point, int& effect)
{
    std::vector<std::string> files;
    // DropFiles runs only when the list of files could be read, and its result decides the effect
    // reported to the source.
    const bool dropped = data.GetFiles(files) && m_model->DropFiles(files, RowAt(point.y));
    effect = dropped ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    ClearDropRow();
    return dropped;
}

bool CabinetListBrowser::HandleCabinetKey(int key, bool ctrl)
{
    switch (key) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        m_model->CollapseOrGoToParent();
        return true;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        m_model->ExpandOrGoToChild();
        return true;
    case WXK_NUMPAD_ADD:
        if (ctrl)
            m_model->ExpandAll();
        else
            m_model->ExpandSelection();
        return true;
    case WXK_NUMPAD_SUBTRACT:
        // Collapsing can hide the current row, so the model names the row to select afterwards.
        m_pane->SelectRow(ctrl ? m_model->CollapseAll() : m_model->CollapseSelection());
        return true;
    default:
        return false;
    }
}

bool CabinetListBrowser::HandleCabinetChar(int code)
{
    // Serves the main keyboard. A numeric pad key was taken in the key-down handler without Skip,
    // and wxWidgets then sends no character event, so it does not act twice.
    if (code == '+')
        m_model->ExpandSelection();
    else if (code == '-')
        m_model->CollapseSelection();
    else
        return false;
    return true;
}

void CabinetListBrowser::OnCabinetKeyDown(wxKeyEvent& event)
{
    if (!HandleCabinetKey(event.GetKeyCode(), event.ControlDown()))
        event.Skip();
}

void CabinetListBrowser::OnCabinetChar(wxKeyEvent& event)
{
    if (!HandleCabinetChar(event.GetKeyCode()))
        event.Skip();
}

FoldersHeaderWin::FoldersHeaderWin(wxWindow* parent, wxWindow* list, HeaderMsgHandler* handler)
    : HeaderWin(parent, list, handler, 0, 1, true, true)
{
    SetColumnLabel(0, Resources::GetString(11617));
}

// ---- the pane --------------------------------------------------------------------------------

CabinetPane::CabinetPane(BrowseWinClient* client, CabinetPane* copyFrom, XmlElement* node)
    : Pane(client, "Cabinet"), BrowseHeaderMsgHandler(nullptr)
{
    // Replaces the value the painter's constructor took without a window; HitExpander, GetDropX
    // and the painting share it.
    m_frameWidth = GetFrameBorderX(this);
    // The order counts: the painter needs the model before the list measures or paints rows, and
    // the header is attached to a list that already exists. With a copyFrom pane, the new model is
    // given that pane's model.
    m_model = std::make_unique<DeskView>(this, kCabinetSpeedMenu, copyFrom ? copyFrom->m_model.get() : nullptr, node);
    SetPaintedModel(m_model.get());
    m_list = new CabinetListBrowser(this, m_model.get());
    m_list->Relayout();
    m_header = new FoldersHeaderWin(this, m_list, this);
    SetList(m_list);
    SetChildren(m_list, m_header);
    RefreshTitle();

    Bind(PELBO_EVT_PARAMS_CHANGED, &CabinetPane::OnParamsChanged, this);
    Bind(wxEVT_MENU, &CabinetPane::OnOpen, this, CM_VIEWOPEN);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateOpen, this, CM_VIEWOPEN);
    // Bound as a range, so the ids from CM_EXPAND to CM_COLLAPSEALL must hold nothing but commands
    // these handlers know.
    Bind(wxEVT_MENU, &CabinetPane::OnExpandCollapse, this, CM_EXPAND, CM_COLLAPSEALL);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateExpandCollapse, this, CM_EXPAND, CM_COLLAPSEALL);
    Bind(wxEVT_MENU, &CabinetPane::OnChooseDesk, this, cabinetpane::kChooseDesk);
    // Twenty ids: the first stands for all desks and the next nineteen for the desks that
    // FillDeskMenu lists.
    Bind(wxEVT_MENU, &CabinetPane::OnDeskMenu, this, cabinetpane::kDeskMenuFirst, cabinetpane::kDeskMenuFirst + 19);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateDeskMenu, this, cabinetpane::kDeskMenuFirst,
         cabinetpane::kDeskMenuFirst + 19);
    Bind(wxEVT_MENU, &CabinetPane::OnToggleAllDesks, this, cabinetpane::kToggleAllDesks);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateToggleAllDesks, this, cabinetpane::kToggleAllDesks);
    Bind(wxEVT_MENU, &CabinetPane::OnNewDesk, this, CM_NEWDESK);
    // A desk can always be made, and the desk dialog always offers All Folders.
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateEnabled, this, CM_NEWDESK);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateEnabled, this, cabinetpane::kChooseDesk);
    Bind(wxEVT_MENU, &CabinetPane::OnHideAllFolders, this, cabinetpane::kHideAllFolders);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateHideAllFolders, this, cabinetpane::kHideAllFolders);
    Bind(wxEVT_MENU, &CabinetPane::OnNewMessage, this, CM_ARTICLEMAIL);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateNewMessage, this, CM_ARTICLEMAIL);
    for (int id : cabinetpane::kStoreCommands) {
        Bind(wxEVT_MENU, &CabinetPane::OnFolderCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateFolderCommand, this, id);
    }
    BindSortCommands();
}

CabinetPane::~CabinetPane()
{
    // The header and the list read the model while they go; they go first.
    if (m_header)
        m_header->Destroy();
    if (m_list)
        m_list->Destroy();
}

void CabinetPane::SetDefaultState(XmlElement& element)
{
    element.SetAttr("FolderState", GetParamString(PRM_View_InitialFoldersView));
}

void CabinetPane::OnParamsChanged(ParamsChangedEvent& event)
{
    bool repaint = false;
    if (event.IsChanged(PRM_Browser_NormalFont) || event.IsChanged(PRM_FolderPane_UnreadPosition) ||
        event.IsChanged(PRM_FolderPane_UnreadStyle) || event.IsChanged(PRM_FolderPane_FolderUnreadStyle)) {
        // Fonts, count position and styles alter the row layout, so the settings are read first,
        // then the rows are measured, and one repaint follows at the end.
        ReadSettings();
        m_list->UpdateRowMetrics();
        repaint = true;
    }
    if (event.IsChanged(PRM_Notify_FolderProperties)) {
        ReadSpecialFolders();
        repaint = true;
    }
    if (repaint)
        m_list->Refresh(true);
    event.Skip();
}

// ---- painting ----------------------------------------------------------------------------------

bool CabinetPane::HitExpander(int row, int x, bool onlyCollapsed)
{
    const DeskRowInfo info = m_model->GetRowInfo(row);
    // With onlyCollapsed a hit can open a row but not close one, and the selection is left alone
    // below.
    if (!info.hasChildren || (onlyCollapsed && !info.collapsed))
        return false;
    const int unit = m_deskStrip->Size().x;
    // The same sums as in PaintContents. With a frame width of 4 and a unit of 16, a desk's marker
    // covers 4 to 19, and a folder's starts at 24 for depth 1 and at 40 for depth 2.
    const int left = info.kind == 0 ? m_frameWidth : 2 * m_frameWidth + unit * int(info.depth);
    const int width = info.kind == 0 ? unit : m_folderStrip->ColumnWidth(0);
    if (x < left || x >= left + width)
        return false;
    const int current = m_model->SetRowCollapsed(!info.collapsed, row);
    if (!onlyCollapsed)
        SelectRow(current);
    return true;
}

int CabinetPane::GetDropX(int x, int lowest, int highest)
{
    const int unit = m_deskStrip->Size().x;
    if (lowest == 0) {
        m_dropX = unit + 2 * m_frameWidth;
        return 0;
    }
    int dropX = 2 * m_frameWidth + m_folderStrip->ColumnWidth(0) + cabinetpane::kTextMargin + lowest * unit;
    if (HasCountColumn())
        dropX += GetCountColumnWidth();
    int depth = lowest;
    // Goes one level deeper for as long as the pointer is far enough right. With a frame width of
    // 4, a unit and a marker column of 16 and no count column, depth 1 starts at 43. For x = 90
    // the limit is 66: 59 is reached, 75 is not, so the depth is 2 and m_dropX 59.
    while (depth < highest && dropX + unit <= x - (unit + 2 * m_frameWidth)) {
        ++depth;
        dropX += unit;
    }
    m_dropX = dropX;
    return depth;
}

void CabinetPane::PaintDropMark(wxDC& dc, int row, const wxRect& rect, bool selectedActive, bool dropAfterLast)
{
    if (!m_model->IsFolderDrag() || m_model->IsDropOnDesk()) {
        CabinetPainter::PaintDropMark(dc, row, rect, selectedActive, dropAfterLast);
        return;
    }
    wxRect mark(rect);
    // m_dropX comes from the latest GetDropX call, which therefore has to run before the mark is
    // painted. A row narrower than that leaves a width of 0 rather than a negative one.
    mark.x += m_dropX;
    mark.width = std::max(0, mark.width - m_dropX);
    PaintInsertionMark(dc, row, mark, selectedActive, dropAfterLast);
}

// ---- the header and the menus --------------------------------------------------------------

void CabinetPane::RefreshTitle()
{
    m_headerLabel = m_model->IsOneDesk() ? m_model->GetShownDeskName() : Resources::GetString(11900);
    if (m_header)
        m_header->SetColumnLabel(0, m_headerLabel);
}

void CabinetPane::OnColumnClick(wxMouseEvent& event, int, int, bool right)
{
    if (!right) {
        SelectRow(m_model->ToggleAllDesks());
        RefreshTitle();
        return;
    }
    wxMenu menu;
    FillHeaderMenu(&menu);
    cabinetpane::PopupAt(m_header, &menu, event.GetPosition());
}

void CabinetPane::FillHeaderMenu(wxMenu* menu)
{
    // A check item: the menu's update pass checks it while every desk shows, and the
    // toolkit refuses to check a plain item.
    menu->Append(cabinetpane::kDeskMenuFirst, AnsiToWx(Resources::GetString(12252)),
                 AnsiToWx(Resources::GetString(11907)), wxITEM_CHECK);
    menu->AppendSeparator();
    FillDeskMenu(menu);
}

void CabinetPane::FillDeskMenu(wxMenu* menu)
{
    const std::vector<Desk>& desks = GetDeskMgr()->GetDesks();
    // Nineteen desks fill the list exactly; with 25, the first 19 are listed and the item for the
    // desk dialog follows.
    const int shown = std::min(cabinetpane::kDeskMenuItems, int(desks.size()));
    for (int i = 0; i < shown; ++i) {
        const std::string& name = desks[size_t(i)].name;
        // The id carries the desk's position: the third desk (i = 2) gets kDeskMenuFirst + 3.
        // Escaping keeps an '&' in a desk name from turning into a menu shortcut; the help text
        // takes the name as it is.
        menu->Append(cabinetpane::kDeskMenuFirst + 1 + i, AnsiToWx(EscapeAmpersands(name)),
                     AnsiToWx(FormatMsg(11908, name.c_str())), wxITEM_CHECK);
    }
    if (int(desks.size()) > cabinetpane::kDeskMenuItems) {
        menu->AppendSeparator();
        menu->Append(cabinetpane::kChooseDesk, AnsiToWx(Resources::GetString(11909)),
                     AnsiToWx(Resources::GetString(11910)));
    }
}

void CabinetPane::FillViewMenu(wxMenu* menu)
{
    // Kept from the first visit, before the label is overwritten below; later names are put into
    // this pattern, not into an already finished label.
    if (m_viewMenuLabel.empty())
        if (wxMenuItem* item = menu->FindItem(cabinetpane::kHideAllFolders))
            m_viewMenuLabel = WxToAnsi(item->GetItemLabel());
    // The menu carries the generation it was last built for, so an unchanged model costs no
    // rebuild.
    if (!SetClientDataIfChanged(menu, m_model->GetGeneration()))
        return;
    const wxMenuItemList& items = menu->GetMenuItems();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if ((*it)->GetId() != cabinetpane::kToggleAllDesks)
            continue;
        // The desk submenu is found by its place, right after the item for all desks; an item put
        // between them would stop it from being filled.
        if (++it != items.end() && (*it)->GetSubMenu()) {
            wxMenu* sub = (*it)->GetSubMenu();
            while (sub->GetMenuItemCount())
                sub->Destroy(sub->FindItemByPosition(0));
            FillDeskMenu(sub);
        }
        break;
    }
    if (!m_viewMenuLabel.empty())
        if (wxMenuItem* item = menu->FindItem(cabinetpane::kHideAllFolders))
            item->SetItemLabel(AnsiToWx(FormatDeskLabel(m_viewMenuLabel, GetAllFoldersDeskName())));
}

// ---- the model's host ----------------------------------------------------------------------

void CabinetPane::OnModelRowsChanged(const RowMap& map)
{
    if (m_list)
        m_list->OnListChanged(m_model.get(), 1, 0, &map);
    RefreshTitle();
}

void CabinetPane::OpenFolderList(bool force, bool now, bool firstUnread, bool view, bool restricted)
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->OpenFolderList(force, now, firstUnread, view, restricted);
}

void CabinetPane::UpdateTitle()
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->UpdateTitle();
}

void CabinetPane::OpenCurrent()
{
    if (m_model->GetCurrent() < 0)
        return;
    if (m_model->IsCurrentFolder()) {
        // An empty newsgroup asks what to retrieve first (unless its headers are on
        // their way already); closing that question leaves the folder closed.
        const FolderId folder = GetCurrentFolder();
        // 0 opens the folder without asking, which is also the outcome when a headers task already
        // exists.
        int action = 0;
        if (!HasHeadersTask(folder)) {
            ArticleListView view(ArticleList::MakeKey(folder), true, false);
            action = view.GetViewEmptyAction();
        }
        uint32_t mode = 0;
        // The view's own action and the dialog's answer end in the same two modes: 5 for all
        // headers, 3 for a sample.
        if (action == 1)
            mode = 5;
        else if (action == 2)
            mode = 3;
        else if (action == 3) {
            ViewGroupDlg dialog(PelboMainWinX::Get());
            dialog.RunModal();
            if (dialog.GetResult() == 2)
                return;
            mode = dialog.GetResult() == 0 ? 3 : 5;
        }
        if (mode)
            QueueHeadersTasks(mode, {folder}, wxGetKeyState(WXK_SHIFT) ? 0 : 2);
        OpenFolderList(true, true, false, false, false);
        return;
    }
    // A desk row opens by showing its desk; the rows change with it, so the selection takes the
    // row the model returns.
    SelectRow(m_model->ShowDeskOfRow(m_model->GetCurrent()));
    RefreshTitle();
}

void CabinetPane::SingleKeyView()
{
    wxCommandEvent event(wxEVT_MENU, CM_SINGLEKEYREAD);
    OnSingleKeyView(event);
}

void CabinetPane::ShowSpeedMenu(wxMenu* menu, const wxPoint& point)
{
    // Activated first, so that the commands chosen from the menu meet this pane as the current
    // one.
    if (BrowseWinClient* client = GetBrowseClient())
        client->ActivatePane(this);
    cabinetpane::PopupAt(m_list, menu, point);
}

void CabinetPane::ActivateListPane()
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->ActivatePaneById(CM_VIEWARTICLELISTPANE);
}

bool CabinetPane::IsCurrentPane()
{
    BrowseWinClient* client = GetBrowseClient();
    return !client || client->GetCurrentPane() == this;
}

bool CabinetPane::GetMessagePaneLocation(MessageLocation& location)
{
    BrowseWinClient* client = GetBrowseClient();
    if (!client || !client->GetMessagePane()) {
        // Cleared so that a caller who ignores the result does not go on with an older location.
        location.Clear();
        return false;
    }
    return MessageRoleOf(client->GetMessagePane()).GetMessageLocation(location);
}

void CabinetPane::SelectRow(int row) { m_model->SelectRow(row); }

// ---- the folder-pane role ------------------------------------------------------------------

int CabinetPane::ShowLocationRow(const std::set<uint32_t>& desks, FolderId folder, bool restrict, bool revealHidden)
{
    const int row = m_model->LocateFolder(desks, folder, restrict, revealHidden);
    // The model may have changed the shown desk to reach the folder. A negative row means it was
    // not found, and the title stays.
    if (row >= 0)
        RefreshTitle();
    return row;
}

bool CabinetPane::ShowLocation(const MessageLocation& location, bool restrict, bool firstFlag, bool secondFlag,
                               bool revealHidden)
{
    std::set<uint32_t> desks;
    if (location.GetDesk())
        desks.insert(location.GetDesk());
    const int row = ShowLocationRow(desks, location.GetFolder(), restrict, revealHidden);
    if (row < 0)
        return false;
    m_list->SetCurrentRow(row, firstFlag, secondFlag);
    return true;
}

void CabinetPane::ShowFolder(const std::set<uint32_t>& desks, FolderId folder)
{
    const int row = ShowLocationRow(desks, folder, false, true);
    if (row >= 0)
        m_list->SetCurrentRow(row, true, false);
}

void CabinetPane::GetSelectedDesks(std::set<uint32_t>& desks) { m_model->GetSelectedDesks(desks, nullptr); }

uint32_t CabinetPane::CreateDesk()
{
    std::string name;
    if (!CabinetCommands::RunNewDesk(this, name))
        return 0;
    const uint32_t uid = m_model->GetDeskTable()->NewDesk(name);
    if (!uid)
        return 0;
    // The selection below takes the new desk to be the last row, so a one-desk view is switched
    // before the rows are counted.
    if (m_model->IsOneDesk())
        m_model->ShowDesk(0);
    SelectRow(m_model->GetCount() - 1);
    RefreshTitle();
    return uid;
}

int CabinetPane::GoToNextFolder(bool fromCurrent, bool fromClient, bool view, bool restricted)
{
    // The result is 0 when a folder was found and is being opened, 1 when none is left and the row
    // stays, and 2 when none is left and the row from GetRowWhenDone was selected.
    if (m_model->FindNextFolder(fromCurrent, restricted)) {
        const bool now = view || (GetParamBool(PRM_Browser_NextStaysInPane) && !fromClient);
        OpenFolderList(view, now, true, view, restricted);
        return 0;
    }
    // A hook may be empty to keep silent; calling an empty std::function would throw.
    if (cabinetpane::Beep())
        cabinetpane::Beep()();
    if (!GetParamBool(PRM_Browser_GotoFirstWhenDone))
        return 1;
    SelectRow(m_model->GetRowWhenDone());
    return 2;
}

void CabinetPane::ClearMovedFlag() { m_model->ClearMovedFlag(); }
std::string CabinetPane::GetCurrentName() { return m_model->GetCurrentName(); }
FolderId CabinetPane::GetCurrentFolder() { return m_model->GetCurrentFolder(); }

bool CabinetPane::CanOpenSchemes() { return HasSchemesDlg(); }

void CabinetPane::OpenSchemes()
{
    SchemeUid scheme = 0;
    ArticleListInterface* lists = GetArticleLists();
    if (FolderId folder = GetCurrentFolder(); folder && lists) {
        GroupPropsBase props;
        lists->GetGroupProps(folder, props);
        scheme = props.Get32(GP_SCHEME);
    }
    // A folder without a fixed scheme is passed as 0, just like no folder at all.
    RunSchemesDlg(PelboMainWinX::Get(), scheme == SCHEME_NOT_FIXED ? 0 : scheme);
}

BitSet CabinetPane::GetSearchFolderRows(int scope, bool subfolders, int& currentRow)
{
    currentRow = -1;
    DeskTable* table = m_model->GetDeskTable();
    if (!table)
        return BitSet();
    // The result counts rows of the desk table, not rows on the screen, so the current row and the
    // selection are converted.
    if (m_model->IsCurrentFolder())
        currentRow = m_model->VisibleToRow(m_model->GetCurrent());
    if (scope == 0)
        return table->GetFolderRows(true);
    BitSet folders;
    std::set<uint32_t> desks;
    BitSetIterator it(m_model->ToRowSet(m_model->GetSelection()));
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        const DeskRowInfo info = table->GetRowInfo(row);
        if (info.kind == 1)
            folders.Set(row);
        else if (info.kind == 0)
            desks.insert(info.id);
    }
    // Scope 1 adds the selected desks' folders to the selected ones; another scope falls back on
    // the desks only when no folder is selected. With one desk and two folders selected, scope 1
    // gives the desk's folders and the two, scope 2 just the two.
    if (scope == 1 || folders.IsEmpty()) {
        if (!desks.empty())
            folders |= table->GetFolderRowsOfDesks(&desks);
    }
    // Done last, so folders that came from a desk bring their subfolders too.
    if (scope == 2 && subfolders)
        table->ExtendToSubfolders(folders);
    return folders;
}
void CabinetPane::GetLocation(MessageLocation& location) { m_model->GetLocation(location); }
bool CabinetPane::IsSingleDesk() { return m_model->IsOneDesk(); }
void CabinetPane::SaveState(XmlElement& node) { m_model->SaveState(node); }

void CabinetPane::RestoreDeskMode(int deskView)
{
    int row = -1;
    // 1 turns the one-desk mode off and 2 turns it on; any other value keeps the mode and the
    // selection.
    if (deskView == 1)
        row = m_model->SetOneDeskMode(false);
    else if (deskView == 2)
        row = m_model->SetOneDeskMode(true);
    else
        return;
    SelectRow(row);
    RefreshTitle();
}
