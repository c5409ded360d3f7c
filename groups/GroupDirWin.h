// The group directory window: a modeless dialog in which the user looks through the
// newsgroups of every configured news server, chooses which servers take part,
// narrows the list with a group search typed into a box that keeps a history, and
// subscribes to the chosen groups. Any number of these windows can be open; the
// module object keeps them, the search history and the last search across windows
// and runs of the program.
#pragma once

#include "browser/desks/AddGroups.h"
#include "groups/GroupDirView.h"
#include "groups/GroupFilter.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/controls/Panel.h"
#include "ui/lists/ListSet.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GroupDirBrowser;
class GroupDirDlg;
class ParamsChangedEvent;
class wxComboBox;

class GroupDirWinMgr {
public:
    // Starts from the settings: the last search and the history block.
    GroupDirWinMgr();

    // Command CM_BROWSEGROUPDIR: with Shift down or no window open a new window, otherwise the
    // most recently active one comes to the front.
    static void Open();
    void OpenWindow(bool newWindow);
    void Add(GroupDirDlg* window);
    void Remove(GroupDirDlg* window);
    void Activate(GroupDirDlg* window);
    // The shut-down step: history and last search into the settings.
    void SaveState();

    const std::vector<GroupDirDlg*>& GetWindows() const { return m_windows; }

    std::string lastExpression;
    bool lastExpressionValid = false;
    std::string history;

private:
    std::vector<GroupDirDlg*> m_windows;  // most recently active first
};

// The module object, made on first use.
GroupDirWinMgr* GetGroupDirWinMgr();
// Whether Shift is held (the program asks the keyboard; tests replace it).
using ShiftStateFn = bool (*)();
ShiftStateFn SetGroupDirShiftState(ShiftStateFn fn);

class GroupDirWinEvtHandler : public GlobalCmdEvtHandler {
public:
    static constexpr int CMD_OPEN = CM_BROWSEGROUPDIR;
    GroupDirWinEvtHandler();
};

class GroupDirBaseWin : public FPanel {
public:
    enum {
        ID_SEARCH_TEXT = 8569,
        ID_SEARCH = 8570,
        ID_CLEAR = 8571,
        ID_STATUS = 8572,
        ID_NEW_ONLY = 8573,
        ID_SERVER_GROUP = 8575,
        ID_SERVERS = 8576,
        ID_ALL_SERVERS = 8577,
        ID_NO_SERVERS = 8578,
        ID_TOGGLE_SERVERS = 8579,
        ID_PER_SERVER = 8580,
        ID_GROUPS = 8581,
        ID_SUBSCRIBE = 8582,
        ID_UPDATE_LISTS = 8583,
        ID_CLEAR_HISTORY = 8584,
        ID_CLOSE = 5101,
        CMD_LOAD = 20552,
        CMD_DEFAULT_BUTTON = 20554,
    };

    // The view whose row-set installs and directory changes reach the window.
    class MyGroupDirView : public GroupDirView {
    public:
        explicit MyGroupDirView(GroupDirBaseWin& window) : m_window(window) {}
        void OnIndexInstalled(const RowMap& rowMap) override;
        void OnDirectoryChanged() override;

    private:
        GroupDirBaseWin& m_window;
    };

    // The rows being subscribed; they follow the view's rebuilds.
    class SelectionSet : public ListSet {
    public:
        SelectionSet(GroupDirBaseWin& window, const BitSet& rows);
        ~SelectionSet() override;

    private:
        GroupDirBaseWin& m_window;
    };

    GroupDirBaseWin();
    ~GroupDirBaseWin() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    wxWindow* MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id) override;

    // Command 20552: the directory loads; the rows follow.
    void StartLoad();
    void OnViewUpdated(const RowMap& rowMap);
    void Refilter();
    // With dropped false, drop target -1 and position 0: the button's subscription.
    void Subscribe(bool dropped, std::set<uint32_t>& desks, int target, int position);
    void SubscribeButton();
    int GetRowCount();

    void Search();
    void Clear();
    void UpdateButtons();
    void UpdateDefaultButton();
    // The new-servers question, on the first view update.
    void AskAboutNewServers();
    // Every server of the list takes part or none; the selected rows switch.
    void IncludeAllServers(bool include);
    void ToggleSelectedServers();
    void ToggleServer(int row);
    void RebuildServerList();

    MyGroupDirView& GetView() { return *m_view; }
    GroupDirBrowser* GetBrowser() const { return m_browser; }
    wxComboBox* GetSearchBox() const;
    bool IsExpressionApplied() const { return m_expressionApplied; }
    const std::string& GetAppliedText() const { return m_appliedText; }
    const GroupExpnAnalyzer& GetAnalyzer() const { return m_analyzer; }
    bool IsViewReady() const { return m_viewReady; }
    bool IsFirstUpdatePending() const { return m_firstUpdatePending; }
    bool IsHistoryChanged() const { return m_historyChanged; }
    int GetDefaultButtonId() const { return m_defaultId; }
    bool IsSearchApplicable();
    bool IsClearApplicable();
    SelectionSet* GetSelection() const { return m_selection; }
    std::set<uint32_t>& GetOfferedDesks() { return m_offeredDesks; }

private:
    friend class SelectionSet;
    void FillServerList();
    void ShowServerRow(int row);
    // The list's rows anew from the view's servers (with their selection marks).
    void ShowServerRows(bool withSelection);
    void AddHistoryItem(const std::string& text, int number);
    // The dialog that holds the panel (the top-level window).
    wxWindow* GetDialogWindow();
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);

    std::unique_ptr<MyGroupDirView> m_view;
    // The applied expression; a search parses into a scratch analyzer and replaces
    // this one only when the parse succeeds, so a refilter after a failed search
    // still filters with what is applied.
    GroupExpnAnalyzer m_analyzer;
    bool m_expressionApplied = false;
    std::string m_appliedText;
    int m_historyCounter = 0;
    bool m_historyChanged = false;
    bool m_firstUpdatePending = true;
    bool m_viewReady = false;
    std::set<uint32_t> m_browseDesks;
    std::set<uint32_t> m_offeredDesks;
    SelectionSet* m_selection = nullptr;
    GroupDirBrowser* m_browser = nullptr;
    int m_defaultId = 0;
};

class GroupDirDlgPanel : public GroupDirBaseWin {
public:
    explicit GroupDirDlgPanel(wxWindow* parent);
};

class GroupDirDlg : public FDialog {
public:
    static constexpr int kHelpId = 20461;
    static constexpr int kPanelHelpId = 20462;

    // Builds, registers and shows the window.
    GroupDirDlg();
    ~GroupDirDlg() override;

    // Hidden after Close: placement and settings stored, then destroyed.
    void OnHidden() override;
    GroupDirDlgPanel* GetPanel() const { return m_panel; }
    // Closes the window as its Close button does.
    void CloseWindow();

private:
    void OnActivate(wxActivateEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    GroupDirDlgPanel* m_panel = nullptr;
    bool m_closing = false;
};

// The window's rows as AddGroups wants them.
class GroupDirAddModel : public AddGroupsModel {
public:
    explicit GroupDirAddModel(GroupDirView& view) : m_view(view) {}
    std::string GroupName(int row) override;
    uint32_t RowServer(int row) override;
    void Carriers(const std::string& group, std::set<uint32_t>& uids) override;
    std::vector<Server> NewsServers() override;

private:
    GroupDirView& m_view;
};
