// The dialog that lets the user choose news servers and fetch their group lists:
// the whole list or only the groups new since the last retrieval, with or without
// the groups' descriptions. Servers whose group-list task is already queued are
// shown as busy and cannot be chosen; the servers left unchosen are remembered.
#pragma once

#include "base/DateTime.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>
#include <wx/listctrl.h>

class UpdateGroupsDirDlg : public FDialog {
public:
    enum {
        ID_SERVERS = 8561,
        ID_SELECT_ALL = 8562,
        ID_SELECT_NONE = 8563,
        ID_TOGGLE = 8564,
        ID_MODE = 8565,
        ID_DESCRIPTIONS = 8568,
    };
    enum RowState { NotChosen = 0, Chosen = 1, Busy = 2 };

    struct ServerRow {
        uint32_t uid = 0;
        std::string name;
        bool hasLastRetrieval = false;
        DateTime lastRetrieval;
        int state = NotChosen;
    };

    // The rows of the current news servers, each busy whose group-list task is
    // queued; nothing is shown.
    static std::vector<ServerRow> CollectRows();
    static int CountChoosable(const std::vector<ServerRow>& rows);

    // Builds the dialog over the rows (at least one choosable) and fills it from the
    // settings.
    UpdateGroupsDirDlg(wxWindow* parent, std::vector<ServerRow> rows);

    const std::vector<ServerRow>& GetRows() const { return m_rows; }
    void SetRowState(size_t row, bool chosen);
    void SelectAll();
    void SelectNone();
    // Toggles every highlighted row.
    void ToggleSelected();
    void UpdateOkButton();

    // OK: stores the choices and queues a task for every chosen server.
    bool TransferDataFromWindow() override;

private:
    void ShowRowState(size_t row);
    void OnSelectAll(wxCommandEvent& event);
    void OnSelectNone(wxCommandEvent& event);
    void OnToggleSelected(wxCommandEvent& event);
    void OnItemActivated(wxListEvent& event);

    std::vector<ServerRow> m_rows;

    wxDECLARE_EVENT_TABLE();
};

// Opens the dialog over the main window; with no server that can be chosen, tells
// the user so instead.
void ShowUpdateGroupsDirDlg();
