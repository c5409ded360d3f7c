// The folders a contact's mail is filed into, as the contact editors show them: one
// line of folder names joined with ", ", the default one followed by "*" (a name that
// holds a comma or a quote written in double quotes, the "*" after the closing one).
// CheckFolderNames checks such a line before it is stored and offers to create each
// folder that does not exist yet; the folder helper (ZoneHelperDialog, run by
// RunFolderHelper) lets the user tick the folders in a list of every mail folder,
// choose the default one, make new folders or edit the line itself.
#pragma once

#include "dialogs/CheckListCtrl.h"
#include "settings/RoutingServices.h"
#include "ui/controls/AutoComplete.h"
#include "ui/resources/Dialog.h"

#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ZabMgr;
class wxComboBox;
class wxTextCtrl;

struct CheckedFolderLine {
    // The entries kept, joined with ",".
    std::string line;
    // The caller keeps its window open: the user cancelled, or a folder the user
    // wanted could not be made.
    bool stop = false;
};

// Walks the line's entries (a comma list, double quotes honoured; a trailing "*" is
// left out for the test): a name that is no folder is asked about ("Create Folder",
// Yes/No/Cancel). Yes runs the new-folder dialog with the name filled in and keeps the
// entry when a folder was made, else drops it and stops; No drops it; Cancel stops at
// once with that entry and the rest kept unchecked. A later No never clears a stop.
CheckedFolderLine CheckFolderNames(ZabMgr& book, wxWindow* parent, const std::string& line);

struct FolderHelperResult {
    // The contact's folder line afterwards, with the default marked.
    std::string line;
    bool cancelled = true;
};

// Runs the folder helper over the contact with the title; on OK the contact holds the
// folders chosen. A folder made with New stays in the contact also when the helper is
// then cancelled.
FolderHelperResult RunFolderHelper(xmlNodePtr contact, ZabMgr& book, wxWindow* parent, const std::string& title);
// An editing panel's folder button: the panel's folder line checked and stored into
// the contact (a stop ends it there), then the helper titled "Folder Helper"; on OK
// the line shows the helper's line, marked as edited.
void RunFolderHelperForLine(xmlNodePtr contact, ZabMgr& book, wxTextCtrl* line, wxWindow* parent);

class ZoneHelperDialog : public FDialog, public Subscriber<CheckListCtrl>, public Subscriber<AutoCompleteHandler> {
public:
    enum {
        HELP_ZONE_HELPER = 13073,
        ID_FOLDER_LINE = 9114,
        ID_CBO_DEFAULT_ZONE = 9141,
        ID_LST_ZONES = 9142,
        ID_BTN_NEW_ZONE = 9143,
    };

    // The contact and the book are not owned.
    ZoneHelperDialog(xmlNodePtr contact, ZabMgr& book, wxWindow* parent);
    ~ZoneHelperDialog() override;

    bool TransferDataToWindow() override;
    // Checks the line (the dialog stays open when the check stops) and stores it into
    // the contact.
    bool TransferDataFromWindow() override;

    // The ticked rows' folder names in row order, joined with ", "; with markDefault a
    // "*" after the one the default box names. counter (when given) gets the number of
    // ticked rows.
    std::string GetCheckedText(bool markDefault, int* counter = nullptr) const;
    // Ticks exactly the rows the line names (with or without "*", ignoring case).
    void SyncChecksFromText(const std::string& line);
    // The default box offers the ticked folders; it is enabled only when there is
    // more than one mail folder in all.
    void RefillDefaultChoice();

    void OnFolderTextChanged(wxCommandEvent& event);
    void OnDefaultChanged(wxCommandEvent& event);
    void OnNewFolder(wxCommandEvent& event);
    // Code 8 (a row's tick changed) writes the line from the ticks.
    void NotifyWithData(CheckListCtrl* sender, int code, void* data) override;
    void Notify(CheckListCtrl* sender, int code) override { NotifyWithData(sender, code, nullptr); }
    // Puts the caret of the handler's control back where it stands.
    void Notify(AutoCompleteHandler* sender, int code) override;

    CheckListCtrl* GetFolderList() const { return m_list; }
    wxTextCtrl* GetFolderLine() const;
    wxComboBox* GetDefaultBox() const;
    const ZoneInfoList& GetZones() const { return m_zones; }

protected:
    wxWindow* MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id) override;

private:
    std::string ZoneName(size_t index) const;
    void SetLine(const std::string& text);

    xmlNodePtr m_contact;
    ZabMgr& m_book;
    // Set while the dialog itself changes the line, the ticks or the default box, so
    // that the changes do not run the handlers of the others.
    bool m_updating = false;
    CheckListCtrl* m_list = nullptr;
    ZoneInfoList m_zones;
};
