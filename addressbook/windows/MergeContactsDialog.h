// The choices of a merge of several contacts where they disagree: the merged contact's
// full name, folders, member persona, junk detection and image download. The dialog
// shows every value the contacts hold (the value map) and writes the user's choices
// into the merge record; the merge command builds the merged contact from the record.
#pragma once

#include "addressbook/store/ZContact.h"
#include "ui/resources/Dialog.h"

class ZabMgr;
class wxComboBox;

// One value as the box's text (no item); otherwise every value as an item, in the
// set's order, and an empty text.
void FillComboFromValues(wxComboBox* combo, const NoCaseStringSet& values);

class MergeContactsDialog : public FDialog {
public:
    enum {
        HELP_MERGE_CONTACTS = 13719,
        ID_NAME = 7000,
        ID_FOLDERS = 9114,
        ID_PERSONA = 9115,
        ID_JUNK = 9132,
        ID_IMAGES = 9133,
        ID_FOLDER_HELPER = 9134,
    };

    // The map and the record are not owned; the parent is the contact list.
    MergeContactsDialog(const MergeValueMap& values, ContactMergeInfo& record, ZabMgr& book, wxWindow* parent);

    bool TransferDataToWindow() override;
    // Checks the folder names first (a cancelled creation keeps the dialog open and
    // the record as it was), then fills the record.
    bool TransferDataFromWindow() override;
    // Checks the folders, then runs the folder helper on them; its result replaces
    // the folder text unless it was cancelled.
    void OnFolderHelper(wxCommandEvent& event);

    wxComboBox* GetBox(int id) const;

private:
    const MergeValueMap& m_values;
    ContactMergeInfo& m_record;
    ZabMgr& m_book;
};
