// The user's view of the MIME type table and the safe types: the MIME types page of
// the Options dialog and the dialog that adds a type, the dialogs that edit the safe
// types (opened from the confirmation page), the question asked before an attachment
// of a kind that is not safe is opened, and a choice listing the types.
#pragma once

#include "content/MimeTypes.h"
#include "ui/controls/Controls.h"
#include "ui/options/OptionsPanel.h"
#include "ui/resources/Dialog.h"

#include <memory>
#include <string>
#include <wx/icon.h>
#include <wx/listctrl.h>

class FListCtrl;

// A MIME type or subtype: printable ASCII (33-126) without the MIME token specials
// and the table's field separator "|". The empty text counts as valid.
bool IsValidMimeToken(const std::string& text);

class MimeTypesPanel : public OptionsPanel {
public:
    enum {
        ID_PROGRAM_LABEL = 8000,
        ID_EXTENSIONS_LABEL = 8001,
        ID_LIST = 8003,
        ID_HEADING = 8004,
        ID_PROGRAM = 8005,
        ID_EXTENSIONS = 8006,
        ID_ADD = 8007,
        ID_DELETE = 8008,
        ID_BROWSE = 8009,
        ID_ICON = 8010,
        ID_DESCRIPTION = 8011,
        ID_SHOW_INLINE = 8012,
        ID_SHOW_INLINE_ATTACHED = 8013,
        PAGE_ID = 10404,
    };

    MimeTypesPanel();

    // The working copy's table replaces the manager's; the safe types are the
    // confirmation page's and stay as they are.
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;

    // The buttons' actions.
    void Add();
    void DeleteSelected();
    void Browse();

    GlobalMimeMgrX& GetWorkingCopy() { return m_copy; }
    FListCtrl* GetList() const { return m_list; }
    // The row whose fields the controls show; null when none is selected.
    MimeTypeRec* GetCurrentRow();

private:
    // The edits and check boxes into the current row, and the row's item redrawn.
    void Commit();
    // The controls follow the list's selection.
    void ShowSelection();
    void AppendItem(const MimeTypeRec& row);
    void SetItemColumns(long item, const MimeTypeRec& row);

    void OnSelectionChanged(wxListEvent& event);
    void OnEditLeft(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnChanged(wxCommandEvent& event);

    // The list shows the working copy's rows in table order, so a row's item is its
    // index in the table.
    GlobalMimeMgrX m_copy;
    FListCtrl* m_list = nullptr;
    long m_current = -1;
    // Keeps the current row's icon alive while the bitmap control shows it.
    std::unique_ptr<wxIcon> m_icon;
    // Set while the controls are filled, so that filling them is no change.
    bool m_showing = false;

    wxDECLARE_EVENT_TABLE();
};

// The Options dialog's maker of the page.
OptionsPanel* CreateMimeTypesPanel();

// Edits the confirmation page's copy of the safe types; true when it ended with OK
// (the copy then holds the dialog's list).
bool RunManageSafeTypesDlg(wxWindow* parent, SafeTypesEdit& edit);

// Asks for the type and subtype of a new row of the page's working copy.
class AddMimeTypeDlg : public FDialog {
public:
    enum { ID_TYPE = 8015, ID_SUBTYPE = 8016, HELP_ID = 20295 };
    static constexpr int kMaxTokenLength = 60;

    AddMimeTypeDlg(wxWindow* parent, const GlobalMimeMgrX& table);
    // Refuses, with its warning, an invalid type or subtype, an empty subtype and a
    // type the table has.
    bool TransferDataFromWindow() override;
    const MimeTypeRec& GetNewRow() const { return m_row; }

private:
    const GlobalMimeMgrX& m_table;
    MimeTypeRec m_row;
};

// The list of safe types of the confirmation page's copy.
class ManageSafeTypesDlg : public FDialog {
public:
    enum { ID_LIST = 8394, ID_ADD = 8395, ID_REMOVE = 8396, ID_REMOVE_ALL = 8397, HELP_ID = 20340 };

    ManageSafeTypesDlg(wxWindow* parent, SafeTypesEdit& edit);
    // The copy takes the list's entries in order.
    bool TransferDataFromWindow() override;

    // Appends a new entry as the only selected one; an entry that is there already
    // (compared without regard to case) is refused with a warning.
    bool AddEntry(const std::string& text);
    void RemoveSelected();
    void RemoveAll();
    void UpdateButtons();
    FListBox* GetList() const { return m_list; }

private:
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnRemoveAll(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);

    SafeTypesEdit& m_edit;
    FListBox* m_list = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Asks for one safe type (an extension, with or without its dot, or a type text) and
// hands it to its parent.
class AddSafeTypeDlg : public FDialog {
public:
    enum { ID_TEXT = 8398, HELP_ID = 20341 };
    static constexpr int kMaxLength = 40;

    explicit AddSafeTypeDlg(ManageSafeTypesDlg* parent);
    bool TransferDataFromWindow() override;

private:
    ManageSafeTypesDlg* m_parent;
};

// The question before an attachment of a kind that is not safe is opened.
class LaunchExeQueryDlg : public FDialog {
public:
    enum { ID_NAME = 8392, ID_ASK_AGAIN = 8393, HELP_ID = 20339 };

    // The ask-again box's layout label holds one "%s" for the query key.
    LaunchExeQueryDlg(wxWindow* parent, const std::string& displayName, const std::string& queryKey,
                      bool allowCancel);
    bool TransferDataToWindow() override;
    void OnHidden() override;
    // The state of the ask-again box when the dialog closed.
    bool AskAgain() const { return m_askAgain; }

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // Cancel and Escape: No when the caller cannot take Cancel.
    void EndCancelled();

    std::string m_displayName;
    bool m_allowCancel;
    bool m_askAgain = true;

    wxDECLARE_EVENT_TABLE();
};

// The launch question as the MIME manager asks it (SetLaunchQueryRunner).
int RunLaunchExeQuery(const std::string& displayName, const std::string& queryKey, bool allowCancel, bool& askAgain);

// A choice of the table's types in table order (layout class "MimeTypesComboBox").
class MimeTypesComboBox : public FChoice {
public:
    void OnCreated() override;
};
