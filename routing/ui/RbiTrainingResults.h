// What routing training did for one moved message: the address-book entry it made
// (or changed) so that mail of that address goes to the destination folder from now
// on. The window names the entry's address and folder, opens the contact editor on
// the entry and starts the folder training wizard.
#pragma once

#include "ui/controls/Panel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class ZabMgr;

// The two kinds of result, as the UI texts that say them.
enum : uint32_t {
    RBI_RESULT_NEW_ENTRY = 13331,      // entries made
    RBI_RESULT_CHANGED_ENTRY = 13332,  // entries whose folders were changed
};

// What the window shows.
struct RbiTrainingResult {
    uint32_t kind = RBI_RESULT_NEW_ENTRY;
    std::string entryId;
    std::string address;    // the routed address (the domain when a domain was routed)
    std::string typeText;   // the entry's kind ("Routing address", "Inbound mailing list")
    std::string folderName; // the destination folder
};

class RbiTrainingResultsPanel : public FPanel {
public:
    enum {
        ID_EDIT_ENTRY = 9086,
        ID_ADDRESS = 9087,
        ID_FOLDER_TEXT = 9088,
        ID_FOLDER = 9089,
        ID_TRAINING_FOLDERS = 9090,
        ID_RESULT_TEXT = 9111,
    };

    // The layout by the kind: "PNL_RBI_TRAINING_RESULTS" for new entries, else
    // "PNL_RBI_TRAINING_RESULTS_UPDATE".
    RbiTrainingResultsPanel(wxWindow* parent, ZabMgr& book, const RbiTrainingResult& result);
    static const char* LayoutName(uint32_t kind);
    const RbiTrainingResult& GetResult() const { return m_result; }

    // The texts: the result line's and the folder line's own labels are formats,
    // filled with the kind's text and the entry's kind, and with the entry's kind and
    // the folder. The close button gets the focus.
    void ShowResult();
    // The contact editor on the entry (with a copy of the book's metadata, stored on
    // OK); an entry gone meanwhile disables the button.
    void EditEntry();
    void ChooseTrainingFolders();

private:
    void OnButton(wxCommandEvent& event);

    ZabMgr& m_book;
    RbiTrainingResult m_result;
};

class RbiTrainingResultsDlg : public FDialog {
public:
    enum { HELP_ID = 20840 };
    RbiTrainingResultsDlg(wxWindow* parent, ZabMgr& book, const RbiTrainingResult& result);
    RbiTrainingResultsPanel* GetPanel() const { return m_panel; }

private:
    void OnInit(wxInitDialogEvent& event);
    RbiTrainingResultsPanel* m_panel;
};

// The modal window "RBI Training Results", 400 x 300 where no saved layout places
// it; its placement is saved afterwards.
void ShowRoutingTrainingResults(ZabMgr& book, const RbiTrainingResult& result, wxWindow* parent = nullptr);
