// The message browser: a document window whose client holds the folder pane (index
// 0), the message-list pane (1) and the message pane (2). Commands reach the pane the
// user last acted in first (the focused one before any act); what nothing on that
// path handles, the client hands to the folder pane, once. Several browsers may be
// open; the last one cannot be closed.
#pragma once

#include "articles/views/MoveUndoList.h"
#include "browser/framework/BrowseWinClientBase.h"
#include "browser/framework/BrowserServices.h"
#include "browser/framework/Pane.h"
#include "browser/framework/ViewState.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Idle.h"

#include <memory>
#include <set>

class BrowseWinClient;

enum {
    CMD_NEW_BROWSER = CM_WINDOWNEWBROWSER,
    CMD_BROWSER_COUNT_CHANGED = 20217,
    CMD_SEARCH = CM_GLOBALSEARCH,
    CMD_SEARCH_NEXT = CM_GOTONEXTFOUNDMSG,
    CMD_SELECT_FOLDER_PANE = CM_VIEWCABINETPANE,
    CMD_SELECT_LIST_PANE = CM_VIEWARTICLELISTPANE,
    CMD_SELECT_MESSAGE_PANE = CM_VIEWARTICLEPANE,
    CMD_TAB_FOLDER_PANE = CM_TABFOLDERPANE,
    CMD_TAB_LIST_PANE = CM_TABLISTPANE,
    CMD_TAB_MESSAGE_PANE = CM_TABMESSAGEPANE,
};

// The number of open browse windows.
int BrowseWinCount();

class BrowseWin : public NewsMDIChild, public BrowseSearchHost {
public:
    static constexpr uint32_t kTitle = 10095;
    static constexpr int kToolbar = 10810;

    // Opened by code: goes to the view state's location when it resolves.
    BrowseWin(const BrowserViewState& viewState, BrowseWinClient* source);
    // Made by the window class from a saved element or the class defaults.
    BrowseWin(XmlElement* node, bool isNewWindow);
    ~BrowseWin() override;

    bool Create(const wxPoint& position, const wxSize& size, bool maximised);

    void CreateClient() override;
    bool CanCloseWindow() override;
    MDIWinClass* GetMDIWinClass() const override;
    void SaveState(XmlElement& element) override;
    void GetItemCounts(long& current, long& total) override;
    void GetEditMenuLabels(std::string& first, std::string& second) override;
    // The pane the user last acted in, whatever the toolkit did with the focus since
    // (BrowseWinClientBase::GetCommandStart).
    wxWindow* GetCommandTarget(wxWindow* focus) const override;

    BrowseWinClient* GetBrowseClient() const { return m_client; }
    bool GoToViewState(const BrowserViewState& viewState, int optionA, int optionB);
    void ShowFolder(const std::set<uint32_t>& desks, FolderId folder);
    void GetSelectedDesks(std::set<uint32_t>& desks);
    uint32_t CreateDesk();
    BrowserViewState GetViewState();
    bool IsShowing(const MessageLocation& location);
    DocKey GetFolderKey();
    BrowseSearch* GetSearch() const { return m_search.get(); }
    bool Destroy() override;

    // BrowseSearchHost (BrowseSearchHost.cpp)
    BitSet GetScopeRows(int scope, bool subfolders, int& currentRow) override;
    BitSet GetRowsToSearch(ArticleList& list, bool includeFiltered, int32_t& currentRow) override;
    void ShowSearchHit(ArticleList& list, int32_t row, bool focus) override;
    void MarkSearchHits(FolderId folder, const BitSet& rows, const std::string& expression) override;
    bool HasSearchMarks() override;
    void ClearSearchMarks() override;
    bool GetCurrentMessage(FolderId& folder, int32_t& row) override;
    bool IsSearchHostActive() override;
    wxWindow* GetSearchHostWindow() override { return this; }

private:
    void Uncount();
    void OnCloseWindow(wxCloseEvent& event);
    void OnShowWindow(wxShowEvent& event);
    void OnBrowserCountChanged(wxCommandEvent& event);
    void OnSearch(wxCommandEvent& event);
    void OnSearchNext(wxCommandEvent& event);

    BrowserViewState m_viewState;
    BrowseWinClient* m_source = nullptr;
    XmlElement* m_node = nullptr;
    bool m_isNew = false;
    BrowseWinClient* m_client = nullptr;
    std::unique_ptr<BrowseSearch> m_search;
    bool m_counted = false;
};

class BrowseWinClient : public BrowseWinClientBase {
public:
    BrowseWinClient(BrowseWin* parent, const BrowserViewState& viewState, BrowseWinClient* source, XmlElement* node,
                    bool isNewWindow);
    ~BrowseWinClient() override;

    PaneBase* GetPaneById(int id) override;
    void OnLayoutChanged(int index) override;
    // The routing: own tables first, then the folder pane, never twice.
    bool ProcessEvent(wxEvent& event) override;

    Pane* GetFolderPane() const { return m_folderPane; }
    Pane* GetListPane() const { return m_listPane; }
    Pane* GetMessagePane() const { return m_messagePane; }
    MoveUndoList* GetUndoList() { return &m_undoList; }

    // Pane cooperation.
    void OpenFolderList(bool force, bool now, bool firstUnread, bool view, bool restricted);
    void OpenCurrentMessage(bool now);
    void ShowMessage(const DocKey& key, int32_t position);
    // Shows the folder in the folder pane and its list, the row current (with the
    // message in the message pane); the focus goes to the message pane when asked.
    void ShowFolderRow(FolderId folder, const DocKey& rowKey, bool focus);
    void SelectMessageInList(const DocKey& key, int32_t position);
    bool GoToNextFolder(bool force, bool view, bool restricted);
    void ActivateListPane();
    void UpdateTitle();
    bool IsFolderOpenPending() const { return m_pendingFolder; }
    bool IsMessageOpenPending() const { return m_pendingMessage; }

    // View states and locations.
    bool GoToViewState(const BrowserViewState& viewState, int optionA, int optionB, int optionC);
    void ApplyFocusState(const BrowserViewState& viewState, BrowseWinClient* source);
    BrowserViewState GetViewState();
    BrowserViewState GetFocusState();
    bool IsShowing(const MessageLocation& location);
    MessageLocation GetLocation();
    DocKey GetFolderKey();
    void ShowFolder(const std::set<uint32_t>& desks, FolderId folder);
    void SaveState(XmlElement& node);
    const MessageLocation& GetTargetLocation() const { return m_target; }

    void GetSelectedDesks(std::set<uint32_t>& desks);
    uint32_t CreateDesk();
    void AddBookmarkForMessage(const std::string& header, uint32_t desk, FolderId folder, const std::string& messageId);
    void AddBookmark(const std::string& name, uint32_t desk, FolderId folder);
    void NewBookmark();
    void SetSortOrder(int sortOrder);
    void FollowLink(int direction);
    bool IsShrinkingSubjects() const { return m_shrinkSubjects; }

    // Run by the idle functor: the pending opens.
    bool OnIdleWork();

private:
    void BindCommands();
    void OnDisplayCommand(wxCommandEvent& event);
    void OnUpdateDisplayCommand(wxUpdateUIEvent& event);
    void OnListCommand(wxCommandEvent& event);
    void OnUpdateListCommand(wxUpdateUIEvent& event);
    void OnSetView(wxCommandEvent& event);

    BrowseWin* m_frame;
    Pane* m_folderPane = nullptr;
    Pane* m_listPane = nullptr;
    Pane* m_messagePane = nullptr;
    bool m_pendingFolder = false;
    bool m_pendingFirstUnread = false;
    bool m_pendingRestricted = false;
    bool m_pendingMessage = false;
    MessageLocation m_target;
    // The window's saved place is being restored (its construction).
    bool m_restoring = false;
    MoveUndoList m_undoList;
    std::unique_ptr<IdleFunctorPtr<BrowseWinClient>> m_idle;
    bool m_shrinkSubjects = true;
};

class BrowseWinMDIWinClass : public MDIWinClass {
public:
    BrowseWinMDIWinClass();
    // Fills the defaults from the settings of older versions, unless they hold more
    // than the class name already.
    void UpgradeDefaults(XmlElement& defaults);
    void OnDefaultsLoaded(XmlElement& element) override { UpgradeDefaults(element); }
};

BrowseWinMDIWinClass& GetBrowseWinClass();

// Command CM_WINDOWNEWBROWSER: a new browse window.
class BrowserEvtHandler : public GlobalCmdEvtHandler {
public:
    BrowserEvtHandler();
};
