// The repair wizard: the user picks what to look for on a configuration page, then a
// run page repairs the chosen folders one after another with two gauges and one
// result row per folder. The options are kept in the [Repair] parameters.
//
// It lives with the article lists because it runs their folders' repair; the
// folders are reached through the registered FolderStoreAccess.
#pragma once

#include "store/FolderServices.h"
#include "ui/options/WizardDlg.h"

#include <string>
#include <vector>

class RepairWizard;

// What the two pages share.
struct RepairState {
    enum OP { OP_REPORT = 0, OP_APPLY = 1 };

    RepairWizard* wizard = nullptr;
    const std::vector<FolderId>* folders = nullptr;
    bool repairDamagedFolders = true;
    bool recoverDeletedMessages = false;
    OP operation = OP_APPLY;
    bool bodiesOnly = false;
    bool fullMessagesOnly = false;
    bool markNewUnread = false;
    bool running = false;
    bool cancelRequested = false;

    // From and to the [Repair] parameters.
    void Load();
    void Save() const;
};

// What a finished run shows, kept so the run page shows it again when the user
// comes back to it.
struct RepairReport {
    struct Row {
        std::string cells[6];
        bool changed = false;
    };
    std::vector<Row> rows;
    std::string finalText;   // 8949
    std::string statusText;  // 8952
    bool allDone = false;
};

class RepairPanelCONFIG : public WizardPanel {
public:
    explicit RepairPanelCONFIG(RepairState& state);
    void UpdateControls() override;
    bool CheckData() override;

private:
    // Enables what depends on the two check boxes.
    void UpdateStep();
    void OnChange(wxCommandEvent& event);

    RepairState& m_state;
    wxDECLARE_EVENT_TABLE();
};

class RepairPanelRUN : public WizardPanel {
public:
    explicit RepairPanelRUN(RepairState& state);
    void UpdateControls() override;

    // The run over the folders, into this page's controls.
    void Run(RepairReport& report);
    // The buttons and controls of a finished run; the report's rows again when the
    // page was made anew.
    void ShowFinished(const RepairReport& report);

private:
    RepairState& m_state;
};

class RepairWizard : public WizardDlg {
public:
    enum { ID_RUN = 8956 };

    RepairWizard(wxWindow* parent, const std::vector<FolderId>& folders);

    RepairState& GetState() { return m_state; }
    bool HasRun() const { return m_ran; }
    const RepairReport& GetReport() const { return m_report; }
    // Saves the options whenever the wizard is closed.
    void OnHidden() override;

private:
    void OnRun(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    RepairState m_state;
    RepairPanelRUN* m_runPage;
    RepairReport m_report;
    bool m_ran = false;
    wxDECLARE_EVENT_TABLE();
};

// Runs the wizard over the folders the user chose; nothing is shown for none.
void RunRepairWizard(wxWindow* parent, const std::vector<FolderId>& folders);
