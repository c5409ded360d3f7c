// The folder pane of a browse window: one column in which the desks stand one below
// the other, each followed by its folders and their subfolders, with expand markers,
// icons, names and unread counts. Selecting a folder opens it in the window's list
// pane. The pane draws the rows of its model (DeskView), answers the header's clicks,
// keeps the View menu's desk items in step and runs the pane commands.
#pragma once

#include "browser/cabinet/CabinetPainter.h"
#include "browser/cabinet/DeskView.h"
#include "browser/framework/Pane.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "ui/DragDrop.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListPainter.h"

#include <functional>
#include <set>
#include <memory>
#include <vector>

class BitmapStrip;
class CabinetPane;
class ParamsChangedEvent;

// The folder and desk commands of the pane's menus, over the pane's selection.
class CabinetCommands {
public:
    static bool IsEnabled(CabinetPane& pane, int id);
    static void Run(CabinetPane& pane, int id);
    // The desk chosen to be shown (preselected: 0 none); 0 when cancelled.
    static uint32_t ChooseDesk(wxWindow* parent, uint32_t preselected);
    // The new desk's name; false when cancelled.
    static bool RunNewDesk(wxWindow* parent, std::string& name);
};

// The folder-selection rule: the desk-table rows of the folders a command acts on.
// Scope 0 the selection (its folder rows; with only desks selected, every folder of
// those desks), 1 the desks of the selected rows, 2 the current row's desk, 3 desks
// the user ticks (title, label and the parameter that remembers them). With complain
// an empty result is reported (unless the desk choice was cancelled); with tip and
// complain scope 0 shows the tip of what was selected. extended (when given) adds
// every row below a folder row and says whether any was added.
BitSet GetSelectedFolderRows(CabinetPane& pane, bool complain, bool tip, bool* extended, int scope, uint32_t titleId,
                             uint32_t labelId, ParamId deskParam);
// The folders of those rows in row order, each once (set: the same folders).
std::vector<FolderId> GetSelectedFolderList(CabinetPane& pane, bool complain, bool tip, bool* extended, int scope,
                                            uint32_t titleId, uint32_t labelId, ParamId deskParam,
                                            std::set<FolderId>* set);
std::set<FolderId> GetSelectedFolderSet(CabinetPane& pane, bool complain, bool tip, bool* extended, int scope,
                                        uint32_t titleId, uint32_t labelId, ParamId deskParam);
// The text of a command by what is selected: one folder, folders, one desk, desks.
uint32_t SelectionText(CabinetPane& pane, uint32_t oneFolder, uint32_t folders, uint32_t oneDesk, uint32_t desks);

// Queues the header retrieval of the command (CM_TOOLSRETRIEVENEWARTICLES, CM_TOOLSRETRIEVEINCURDESK,
// CM_TOOLSRETRIEVEINDESKS, CM_CATCHUP, CM_SAMPLE after its dialog, CM_RETRIEVEALLSUMMARIES) for its
// folders; queue kind 0 (first) when Shift was held, else 2.
using QueueCabinetHeadersFn = std::function<void(uint32_t mode, const std::vector<FolderId>& folders, int queueKind)>;
QueueCabinetHeadersFn SetCabinetHeadersQueue(QueueCabinetHeadersFn fn);
bool IsCabinetHeaderCommand(int id);
void RunCabinetHeaderCommand(CabinetPane& pane, int id, bool shift);
// Every message of the selected folders (or of the selected desks' folders) read or
// unread, after the confirmation the user can turn off (unless the caller asked its
// own question already).
void MarkCabinetFolders(CabinetPane& pane, bool read, bool ask);
// Starts [Attachment] OpenFoldersCmd on the directory (one argument, no shell); an
// XError when the program cannot start.
void LaunchAttachmentFolder(const std::string& directory);
// One folder marked, when it has messages that change.
void MarkCabinetFolder(FolderId folder, bool read);
// The sort commands of the pane: the order commands, the column labels (checked for
// the key in force; chosen, a click on that column) and the switch of threads. The
// order a command gives after the current one; -1 when it changes nothing.
bool IsCabinetSortCommand(int id);
int32_t CabinetSortCommandOrder(int id, int32_t currentCode);
// The folder property dialog on the selected folders (several: one merged record;
// Apply stores what is set for all of them).
void EditCabinetFolderProps(CabinetPane& pane);

// The lines a file drag over the list scrolls it by for the drop target's scroll zone
// (DropScrollZone): one up in the top band, one down in the bottom band, else none.
int CabinetDropScrollStep(int zone);

// The list control of the pane: the arrow, plus and minus keys, and files dropped from
// other programs onto a folder row.
class CabinetListBrowser : public ListBrowser, public DropTargetHandler {
public:
    CabinetListBrowser(CabinetPane* pane, DeskView* model);
    // DropTargetHandler
    bool OnEnter(const DropData& data, int keyState, wxPoint point, int& effect) override;
    void OnOver(int keyState, wxPoint point, int& effect) override;
    void OnLeave() override;
    bool OnDrop(const DropData& data, int keyState, wxPoint point, int& effect) override;
    // A key as the key-down handler passes it on: true when the pane used it.
    bool HandleCabinetKey(int key, bool ctrl);
    bool HandleCabinetChar(int code);

private:
    void OnCabinetKeyDown(wxKeyEvent& event);
    void OnCabinetChar(wxKeyEvent& event);

    CabinetPane* m_pane;
    DeskView* m_model;
    std::unique_ptr<DropTargetRegistration> m_dropTarget;
};

// The one-column header: the shown desk's name in one-desk mode.
class FoldersHeaderWin : public HeaderWin {
public:
    FoldersHeaderWin(wxWindow* parent, wxWindow* list, HeaderMsgHandler* handler);
};

class CabinetPane : public Pane,
                    public CabinetPainter,
                    public BrowseHeaderMsgHandler,
                    public FolderPaneRole,
                    public DeskViewHost {
public:
    // The header menu's desk items: "all desks", then one item per desk.
    static constexpr int kDeskMenuFirst = 20470;

    CabinetPane(BrowseWinClient* client, CabinetPane* copyFrom, XmlElement* node);
    ~CabinetPane() override;

    static void SetDefaultState(XmlElement& element);
    DeskView* GetModel() const { return m_model.get(); }
    CabinetListBrowser* GetListControl() const { return m_list; }
    FoldersHeaderWin* GetHeader() const { return m_header; }
    std::string GetHeaderLabel() const { return m_headerLabel; }

    // HeaderMsgHandler
    void OnColumnClick(wxMouseEvent& event, int column, int offset, bool right) override;

    // DeskViewHost
    ListBrowser* GetList() override { return m_list; }
    void OnModelRowsChanged(const RowMap& map) override;
    void OpenFolderList(bool force, bool now, bool firstUnread, bool view, bool restricted) override;
    void UpdateTitle() override;
    bool HitExpander(int row, int x, bool onlyCollapsed) override;
    void OpenCurrent() override;
    void SingleKeyView() override;
    void ShowSpeedMenu(wxMenu* menu, const wxPoint& point) override;
    void ActivateListPane() override;
    bool IsCurrentPane() override;
    bool GetMessagePaneLocation(MessageLocation& location) override;
    int GetDropX(int x, int lowest, int highest) override;
    int GetDropMarkX() const { return m_dropX; }
    // Folder drags mark the place between rows, other drops the folder row.
    void PaintDropMark(wxDC& dc, int row, const wxRect& rect, bool selectedActive, bool dropAfterLast) override;

    // FolderPaneRole
    bool ShowLocation(const MessageLocation& location, bool restrict, bool firstFlag, bool secondFlag,
                      bool revealHidden) override;
    void ShowFolder(const std::set<uint32_t>& desks, FolderId folder) override;
    void GetSelectedDesks(std::set<uint32_t>& desks) override;
    uint32_t CreateDesk() override;
    int GoToNextFolder(bool fromCurrent, bool fromClient, bool view, bool restricted) override;
    void ClearMovedFlag() override;
    std::string GetCurrentName() override;
    FolderId GetCurrentFolder() override;
    BitSet GetSearchFolderRows(int scope, bool subfolders, int& currentRow) override;
    void GetLocation(MessageLocation& location) override;
    bool IsSingleDesk() override;
    void RestoreDeskMode(int deskView) override;
    void SaveState(XmlElement& node) override;
    // The scheme dialog, on the current folder's scheme.
    bool CanOpenSchemes() override;
    void OpenSchemes() override;
    // The list pane's new order (a column click) for the selected folders.
    void SetSortOrder(int sortOrder) override;
    // Stores the order with the selected folders (the folder-selection rule, its tip
    // when asked) and remembers it for its key's column.
    void SetSortOrderFromKey(int32_t code, bool tip);

    void SelectRow(int row);
    int ShowLocationRow(const std::set<uint32_t>& desks, FolderId folder, bool restrict, bool revealHidden);
    void RefreshTitle();
    // The header's menu: "All Desks" (checked while every desk shows), a separator and
    // the desk items.
    void FillHeaderMenu(wxMenu* menu);
    // The desk items: at most 19 desks, then a separator and "choose a desk".
    void FillDeskMenu(wxMenu* menu);
    // The View menu's desk part, rebuilt only when the model's rows changed.
    void FillViewMenu(wxMenu* menu);
    // The information beep when the next-folder search finds nothing.
    static std::function<void()> SetBeepHook(std::function<void()> hook);

    // Pane
    bool GetFilterFolder(FolderId& folder) override;
    void OnNextUnread(wxCommandEvent& event) override;
    void OnUpdateNextUnread(wxUpdateUIEvent& event) override;
    void OnMarkAllRead(wxCommandEvent& event) override;
    void OnUpdateMarkAllRead(wxUpdateUIEvent& event) override;
    void OnMarkAllUnread(wxCommandEvent& event) override;
    void OnUpdateMarkAllUnread(wxUpdateUIEvent& event) override;
    void OnSkipFolder(wxCommandEvent& event) override;
    void OnUpdateSkipFolder(wxUpdateUIEvent& event) override;
    void OnViewNextUnread(wxCommandEvent& event) override;
    void OnUpdateViewNextUnread(wxUpdateUIEvent& event) override { OnUpdateNextUnread(event); }
    void OnNextUnreadRestricted(wxCommandEvent& event) override;
    void OnUpdateNextUnreadRestricted(wxUpdateUIEvent& event) override { OnUpdateNextUnread(event); }
    void OnViewNextUnreadRestricted(wxCommandEvent& event) override;
    void OnUpdateViewNextUnreadRestricted(wxUpdateUIEvent& event) override { OnUpdateNextUnread(event); }
    void OnNewMessage(wxCommandEvent& event) override;
    void OnUpdateNewMessage(wxUpdateUIEvent& event) override;
    void OnUpdateReply(wxUpdateUIEvent& event) override;
    void OnAddBookmark(wxCommandEvent& event) override;
    void OnUpdateAddBookmark(wxUpdateUIEvent& event) override;
    FolderId GetFolder() override;
    bool CanFind() override;
    bool DoFind(bool fromStart, const std::string& text, FindMonitor* monitor) override;
    void GetFindParams(uint32_t& titleId, uint32_t& notFoundId, int& helpId) override;

private:
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnOpen(wxCommandEvent&);
    void OnUpdateOpen(wxUpdateUIEvent& event);
    void OnExpandCollapse(wxCommandEvent& event);
    void OnChooseDesk(wxCommandEvent&);
    void OnDeskMenu(wxCommandEvent& event);
    void OnUpdateDeskMenu(wxUpdateUIEvent& event);
    void OnToggleAllDesks(wxCommandEvent&);
    void OnUpdateToggleAllDesks(wxUpdateUIEvent& event);
    void OnNewDesk(wxCommandEvent&);
    void OnHideAllFolders(wxCommandEvent&);
    void OnUpdateHideAllFolders(wxUpdateUIEvent& event);
    void OnFolderCommand(wxCommandEvent& event);
    void OnUpdateFolderCommand(wxUpdateUIEvent& event);
    void OnUpdateEnabled(wxUpdateUIEvent& event) { event.Enable(true); }
    // Expand and Collapse (the selection's rows, or every row shown for the All
    // commands) only where a row would change: greyed on a folder without subfolders.
    void OnUpdateExpandCollapse(wxUpdateUIEvent& event);
    void BindSortCommands();
    void OnSortCommand(wxCommandEvent& event);
    void OnUpdateSortCommand(wxUpdateUIEvent& event);

    std::unique_ptr<DeskView> m_model;
    CabinetListBrowser* m_list = nullptr;
    FoldersHeaderWin* m_header = nullptr;
    std::string m_headerLabel;
    std::string m_viewMenuLabel;
    int m_dropX = 0;
};
