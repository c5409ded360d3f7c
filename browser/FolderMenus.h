// The copy-to-folder and move-to-folder menus of the message windows: up to nine
// favourite folders, numbered 1 to 9, a separator and an item that asks for any other
// folder. One list serves both menus; it is kept in [FolderMenu] ("Menu1" … with the
// folder's id in eight hexadecimal digits) and follows the folder manager (a deleted
// folder leaves the list at the next notice). The user edits it in the manage dialog
// or on its page of the Options dialog.
#pragma once

#include "shell/frame/DynamicMenu.h"
#include "store/FolderMgrDoc.h"
#include "store/FolderServices.h"
#include "ui/options/BasicOptionsDlg.h"
#include "ui/options/OptionsPanel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FListBox;
class FolderList;
class FolderTreeCtrl;
class wxMenu;
class wxWindow;

class CopyMenuMgrX : public FolderMgrDocView {
public:
    static constexpr int kMaxFolders = 9;
    static constexpr int kCopyFirst = 20195;  // copy to favourite 1; 9 ids
    static constexpr int kMoveFirst = 20204;  // move to favourite 1; 9 ids
    static constexpr int kCopyOther = 10303;
    static constexpr int kMoveOther = 10304;

    CopyMenuMgrX();

    // The program's one manager, loaded on first use.
    static CopyMenuMgrX& Get();
    // Drops the manager, so that the next Get loads the settings again (tests).
    static void Forget();

    // The target folder of a copy or move command, 0 when none: a favourite that is
    // not the current folder; for the other-folder commands the folder chosen in the
    // dialog, or with probe set a non-zero marker while there is a folder to choose.
    FolderId FolderForCommand(int id, FolderId current, bool probe);
    // Replaces the list; an unchanged list writes nothing. The caller commits.
    void SetFolders(const std::vector<FolderId>& folders);
    const std::vector<FolderId>& GetFolders() const { return m_folders; }
    uint32_t GetGeneration() const { return m_generation; }
    // Runs the manage dialog with the folder selected in its tree.
    void EditMenu(wxWindow* parent, FolderId folder);
    // The Options dialog's page over the list.
    OptionsPanel* CreateOptionsPanel();

    // "&n path", the path's '&' doubled; n from 1.
    std::string MenuText(int n) const;
    // The status text of a favourite command (its two parts); false for other ids.
    bool CommandText(int id, std::string& text) const;
    // Refills a copy or move menu (its last item 10303 or 10304) unless it already
    // shows this generation of the list.
    void FillMenu(wxMenu* menu);

    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

private:
    void Load();
    void WriteSection();

    std::vector<FolderId> m_folders;
    uint32_t m_generation = 0;
    // The generation each filled menu shows (the toolkit's menus carry no data).
    std::map<const wxMenu*, uint32_t> m_menuGenerations;
};

// The other-folder dialog: a folder to copy or move to, never the current one.
class AllFoldersDlg : public FDialog {
public:
    enum { ID_FOLDER = 7785, ID_BROWSE = 7786, ID_NEW = 7787, ID_MENU = 7788 };

    AllFoldersDlg(wxWindow* parent, bool move, FolderId current);
    bool TransferDataFromWindow() override;
    FolderId GetChosen() const { return m_chosen; }
    FolderList* GetFolderList() const { return m_list; }

private:
    void OnBrowse(wxCommandEvent& event);
    void OnNew(wxCommandEvent& event);
    void OnEditMenu(wxCommandEvent& event);

    FolderId m_current;
    FolderId m_chosen = 0;
    FolderList* m_list = nullptr;
};

// The favourites as a list beside a folder tree: Add puts the tree's folder before
// the selected row, Remove takes the selected row out; the last row is always empty.
class ManageFolderMenuPanel : public OptionsPanel, public FolderMgrDocView {
public:
    enum { ID_TREE = 7781, ID_LIST = 7782, ID_ADD = 7783, ID_REMOVE = 7784 };
    static constexpr uint32_t kTitle = 10411;

    ManageFolderMenuPanel(CopyMenuMgrX& manager, FolderId selected, bool optionsPage);

    void LoadControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void SaveControls() override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    void Add();
    void Remove();
    void UpdateButtons();
    const std::vector<FolderId>& GetList() const { return m_folders; }

private:
    void Fill();
    void OnAdd(wxCommandEvent&) { Add(); }
    void OnRemove(wxCommandEvent&) { Remove(); }
    void OnTreeActivated(wxTreeEvent&) { Add(); }
    void OnListDoubleClick(wxCommandEvent&) { Remove(); }
    void OnSelectionChanged(wxEvent& event);
    FListBox* List() const;
    FolderTreeCtrl* Tree() const;

    CopyMenuMgrX& m_manager;
    std::vector<FolderId> m_folders;
    FolderId m_treeFolder;
    FolderId m_listFolder = 0;
    bool m_optionsPage;
};

// The manage dialog: the panel alone with OK, Cancel and Help; OK commits.
class ManageFolderMenuDlg : public BasicOptionsDlg {
public:
    ManageFolderMenuDlg(wxWindow* parent, CopyMenuMgrX& manager, FolderId selected);
    bool TransferDataFromWindow() override;
    ManageFolderMenuPanel* GetPanel() const { return m_panel; }

private:
    ManageFolderMenuPanel* m_panel;
};

// Serves every menu whose last item is 10303 or 10304.
class CopyMenuMenuMgr : public DynamicMenuMgr {
public:
    CopyMenuMenuMgr();
    bool IsManagedMenu(wxMenu* menu) const override;
    void FillMenu(wxMenu* menu) override;
    bool GetCommandText(int id, std::string& text) const override;
};
