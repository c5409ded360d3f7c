// Address import and export as the user meets them: the import's file dialog with
// its merge switch, the progress window and the summary, the start-up offer of
// "pbdimport.xml", the export's file dialog and its error. The work itself is
// addressbook/store/AddressImport.h. The book is the registered one (GetZabMgr).
//
// The import and export are registered as the runners of the address-book window's
// commands (SetAddressImportRunner, SetAddressExportRunner) when the program starts,
// and the start-up steps AddressBookImport (the old book's conversion),
// AddressBookUpgrade and AutoAddressImport get their hooks.
#pragma once

#include "ui/dialogs/FileDialog.h"

#include <string>

class wxWindow;

// The import's file dialog: "DLG_IMPORTADDRESSESWIN95" below the files, whose box
// 7909 shows and stores [Address] ImportReplace; its button 5104 keeps the box's
// state and closes the dialog with 5104 (nothing is imported).
class ImportAdrsDlg : public FFileOpenDialog {
public:
    enum { ID_REPLACE = 7909, ID_KEEP_SETTING = 5104 };
    explicit ImportAdrsDlg(wxWindow* parent);

    bool TransferDataFromWindow() override;
    bool GetReplace() const { return m_replace; }

private:
    void OnKeepSetting(wxCommandEvent& event);

    bool m_replace = false;
};

// Runs the dialog and imports the chosen file. A file that cannot be opened raises
// XError 0x026F138A (message 11286 with the path).
void ImportAddresses(wxWindow* parent);
// The import proper by the file's extension (".xml" or ".csv", any case), with the
// progress window and the summary (13729); any other extension is refused (13734).
void ImportAddressFile(const std::string& path, bool replace);
// The start-up offer of the data directory's "pbdimport.xml", asked (13457) only when
// the file is newer than the book's "autoimport" stamp (or there is none); the stamp
// is set whenever the file is there.
void AutoImportAddresses();
// Writes a copy of the whole book to the file the user chooses; 11117 with the
// system's reason when it cannot be written.
void ExportAddressBook(wxWindow* parent);
