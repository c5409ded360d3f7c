// The dialog in which the user creates a folder: its name, its scheme, its parent
// folder and, for a folder at the top level, the desks it goes on. The base part
// (desk choice, scheme choice, parent folder, the program-wide settings the property
// dialog may edit) is shared with the dialogs that subscribe to newsgroups.
#pragma once

#include "store/FolderServices.h"
#include "store/GroupProps.h"
#include "store/SchemeMgr.h"
#include "ui/CommandIds.h"
#include "ui/resources/Dialog.h"
#include "ui/store/SchemeUi.h"

#include <cstdint>
#include <set>
#include <string>

class DeskListBox;
class FolderList;

// The scheme value of a record that edits folders of different schemes.
constexpr SchemeUid kMixedSchemes = SCHEME_NOT_FIXED;

// What RunNewFolderDlg is asked to make; each type has its layout, scheme preset and
// sort order.
enum NewFolderDlgType : int {
    NEWFOLDER_GENERAL = 0,
    NEWFOLDER_NEWS = 1,
    NEWFOLDER_EMAIL = 2,
    NEWFOLDER_INBOX = 3,
    NEWFOLDER_MAILBOX = 4,
    NEWFOLDER_NZB = 5,
};

// The program-wide values that the folder property dialog can edit beside a record:
// taken when a dialog opens, written back when its OK is accepted.
struct FolderDlgSettings {
    bool purgeOnExit = false;
    std::string purgeOnExitDesks;
    bool compressOnExit = false;

    void Take();
    void WriteBack() const;
};

class NewFolderDlgBase : public FDialog, public GroupPropsDlgRunner {
public:
    enum {
        ID_NAME = 7764,
        ID_DESKS_FIRST = 7765,
        ID_DESK_LABEL = 7766,
        ID_DESK_LIST = 7768,
        ID_DESK_TOGGLE = 7769,
        ID_DESK_ALL = 7770,
        ID_DESK_NONE = 7771,
        ID_PROPERTIES = 7772,
        ID_NEW_DESK = 7773,
        ID_SCHEME = 7774,
        ID_PARENT = 7775,
        ID_BROWSE_PARENT = 7776,
        CMD_SCHEME_TIP = 13566,
    };
    static constexpr int kPropertiesTitle = 11927;

    // desks: ticked when the dialog fills, the ticked desks when OK is accepted.
    // withMixed adds the item of different schemes to the scheme choice.
    NewFolderDlgBase(wxWindow* parent, const char* layoutName, int helpId, std::set<uint32_t>& desks,
                     FolderId parentFolder, bool withMixed);

    // Selects the scheme; the binary base scheme and the NZB scheme post the scheme
    // tip, shown once the dialog runs.
    void SetScheme(SchemeUid uid);
    SchemeUid GetShownScheme() const;
    SchemeUid GetChosenScheme() const { return m_chosenScheme; }
    FolderId GetChosenParent() const { return m_chosenParent; }
    // The folder the chooser's text names; 0 for an empty text or no such folder.
    FolderId FindChooserFolder() const;
    std::string GetChooserText() const;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // New Desk and the desk controls follow the chooser's text.
    void UpdateControls();
    void NewDesk();

    // Message boxes for a name the folder cannot take under the chooser's folder;
    // true when the name may be used.
    bool ValidateFolderName(const std::string& name);

    DeskListBox* GetDeskList() const { return m_deskList; }
    // The properties button runs the property dialog, once it exists.
    static bool CanRunProperties();

protected:
    void ShowSchemeTip();
    std::set<uint32_t>& m_desks;
    FolderId m_parentFolder;
    SchemeUid m_chosenScheme = 0;
    FolderId m_chosenParent = 0;
    FolderDlgSettings m_settings;
    DeskListBox* m_deskList = nullptr;
    FolderList* m_parentList = nullptr;
    bool m_tipPosted = false;

private:
    void OnToggle(wxCommandEvent&);
    void OnAll(wxCommandEvent&);
    void OnNone(wxCommandEvent&);
    void OnNewDesk(wxCommandEvent&);
    void OnParentChanged(wxCommandEvent&);
    void OnSchemeChosen(wxCommandEvent&);
    void OnSchemeTip(wxCommandEvent&);
};

class NewFolderDlg : public NewFolderDlgBase {
public:
    NewFolderDlg(wxWindow* parent, int type, const std::string& name, std::set<uint32_t>& desks,
                 FolderId parentFolder);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // The property dialog stored the record: the controls show its name and scheme.
    void Apply() override;
    void RunProperties();

    int GetType() const { return m_type; }

private:
    int m_type;
    std::string m_presetName;
};

// The layout, help id, scheme preset and sort order of a dialog type.
const char* NewFolderLayout(int type);
int NewFolderHelpId(int type);
SchemeUid NewFolderSchemePreset(int type);
uint16_t NewFolderSortOrder(int type);

// Runs the dialog and makes the folder; the new folder's id, 0 when cancelled. A path
// gives the name (its last component) and, when no parent is given, the parent
// folder (the folder its other components name).
FolderId RunNewFolderDlg(wxWindow* parent, int type, const std::string& path, std::set<uint32_t>& desks,
                         FolderId parentFolder);

// Command CM_NEWFOLDER of the browse windows runs the dialog (type 0) from now on.
void InstallNewFolderCommand();
