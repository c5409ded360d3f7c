// The controls that name folders of the message store: an edit in which the user
// types folder paths (with completion) or picks them in a folder tree (F4 or a browse
// button), optionally with special entries that are no folders but stand in the text
// like paths; the sent-copy and inbox variants with their fixed special entries; the
// chooser dialog and its tree. Layouts make them under the class names "FolderList",
// "SentFolderList", "MsgSentFolderList", "InboxFolderList" and "FolderTreeCtrl".
#pragma once

#include "store/FolderMgrDoc.h"
#include "store/FolderServices.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Controls.h"
#include "ui/resources/Dialog.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <wx/treectrl.h>

class FolderTree;
class GroupPropsBase;
class MessageProps;

using FolderSpecialEntries = std::vector<std::pair<FolderId, std::string>>;

class FolderList : public FEdit, public FolderMgrDocView, public IAutoCompleteHelper {
public:
    FolderList() = default;

    // Finds the FolderList with the id below the window and initialises it: without
    // allowTrash the Trash is left out of the chooser and the completions; addNone
    // adds the entry of folder 0; without allowEmpty an initial folder that does not
    // exist becomes the Inbox. Null when the id names no FolderList.
    static FolderList* InitFromDialog(wxWindow* window, wxWindow* owner, int id, FolderId initial, bool allowTrash,
                                      bool addNone, bool multi, bool allowEmpty);
    static FolderList* InitFromDialogByPath(wxWindow* window, wxWindow* owner, int id, const std::string& path);

    // Makes the folder the only one chosen and shows it.
    void SetFolder(FolderId folder);
    // The folder (or special id) that the first item names; 0 when it names none.
    FolderId GetFolder() const;
    // What the items name, in text order; items that name nothing are left out.
    void GetFolders(std::vector<FolderId>& folders) const;
    void SetFolders(const std::vector<FolderId>& folders);
    void AddSpecialEntry(FolderId id, const std::string& label);
    // A text set by the program: the chosen folders follow it.
    void SetValue(const wxString& value) override;
    // Picks folders in the chooser; Cancel leaves the text in its canonical form
    // (items that name nothing drop out).
    void Browse();
    // Runs the New Folder dialog; the new folder becomes the list's. 0 when none was
    // made.
    FolderId NewFolder(wxWindow* dialog, int folderType);
    // The node the first item names as a path; null when none.
    FolderTree* GetFolderNode() const;
    // The first item when it is a special label or an existing folder's path.
    std::string GetValidFolderText() const;
    // Disabled and multi lists pass; otherwise every item must name a folder (or a
    // special entry), and an empty text passes only where it is allowed.
    bool Validate() override;

    // The special labels and folder paths that complete the item around the caret;
    // the one matching the item exactly is preselected.
    void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates,
                        int& preselect) override;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    const std::vector<FolderId>& GetChosen() const { return m_chosen; }
    const FolderSpecialEntries& GetSpecialEntries() const { return m_special; }
    FolderId GetExcluded() const { return m_excluded; }
    bool IsMulti() const { return m_multi; }

    // The pieces of a folder list's text: cut at ",", CR and LF, empty pieces
    // skipped, leading blanks of each dropped.
    static std::vector<std::string> SplitItems(const std::string& text);

protected:
    void Init(wxWindow* owner, FolderId initial, bool allowTrash, bool addNone, bool multi, bool allowEmpty);
    // The id a special label or a folder path names; 0 when none.
    FolderId Resolve(const std::string& item) const;
    const std::string* FindSpecialLabel(FolderId id) const;
    bool IsSpecialLabel(const std::string& item) const;
    bool HasSpecialId(FolderId id) const;
    void ShowChosen();
    void NotifyIfChanged(FolderId before);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);

    wxWindow* m_owner = nullptr;
    bool m_multi = true;
    bool m_allowEmpty = true;
    FolderId m_excluded = 0;
    std::vector<FolderId> m_chosen;
    FolderSpecialEntries m_special;
    bool m_initialising = false;

    wxDECLARE_EVENT_TABLE();
};

// The markers of the sent-copy lists; no folder has them.
enum : FolderId {
    SENTCOPY_DEFAULT = 0x8000000,  // mode 1
    SENTCOPY_NONE = 0x8000001,     // mode 0
    SENTCOPY_HOME = 0x8000003,     // mode 3
};

// The sent-copy setting of folder properties: a record at an offset of the property
// image, its byte 0 the mode, bytes 2 to 5 the folder (mode 2).
class SentFolderList : public FolderList {
public:
    static SentFolderList* InitFromDialog(wxWindow* window, wxWindow* owner, int id, const GroupPropsBase& props,
                                          size_t offset);
    // Writes the mode (and for a folder the folder) into the record; the mode.
    int GetSetting(GroupPropsBase& props, size_t offset) const;
    // A message's properties: mode and folder.
    void SetFromSetting(int mode, FolderId folder);
    void StoreSetting(MessageProps& props) const;

    // The id a mode and folder show: a marker, the folder when it exists, else the
    // default marker.
    static FolderId IdForSetting(int mode, FolderId folder, bool withHome);
};

// The same pair of a message's properties, without the home-folder entry.
class MsgSentFolderList : public SentFolderList {
public:
    static MsgSentFolderList* InitFromDialog(wxWindow* window, wxWindow* owner, int id, const MessageProps& props);
};

// A server's inbox: a folder, or the entry of id 0 for the default inbox.
class InboxFolderList : public FolderList {
public:
    static InboxFolderList* InitFromDialog(wxWindow* window, wxWindow* owner, int id, FolderId folder);
};

// The text an inbox list shows for the folder (0: the default inbox).
std::string InboxFolderText(FolderId folder);

// A tree of the special entries, then every folder; the excluded folder is left out
// with everything below it.
class FolderTreeCtrl : public wxTreeCtrl, public FolderMgrDocView {
public:
    FolderTreeCtrl() = default;

    static FolderTreeCtrl* InitFromDialog(wxWindow* window, int id, bool multi, const FolderSpecialEntries* special,
                                          FolderId excluded);
    void SelectFolders(const std::vector<FolderId>& folders);
    // In ascending id order.
    void GetSelectedFolders(std::vector<FolderId>& folders) const;
    void SelectFolder(FolderId folder);
    // The first selected id, 0 when none.
    FolderId GetSelectedFolder() const;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    wxTreeItemId FindItem(FolderId id) const;

private:
    void Fill();
    void AddNode(const wxTreeItemId& parent, const FolderTree& node);

    bool m_multi = false;
    FolderSpecialEntries m_special;
    FolderId m_excluded = 0;
    std::map<FolderId, wxTreeItemId> m_items;
};

class FolderTreeCtrlXmlHandler : public FXmlResourceHandler {
public:
    explicit FolderTreeCtrlXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class ChooseFolderDlg : public FDialog {
public:
    enum { ID_TREE = 7777 };

    // The chosen list is the caller's: it holds the chosen folders after OK.
    ChooseFolderDlg(wxWindow* parent, bool multi, const FolderSpecialEntries& special, FolderId excluded,
                    std::vector<FolderId>& chosen);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Where the user left it last time ([View] ChooseFolderPosition), else centred.
    void PositionDialog() override;
    void OnHidden() override;

    FolderTreeCtrl* GetTree() const { return m_tree; }

private:
    void OnActivated(wxTreeEvent& event);

    std::vector<FolderId>& m_chosen;
    FolderTreeCtrl* m_tree = nullptr;
};
