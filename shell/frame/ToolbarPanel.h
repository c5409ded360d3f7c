// The options page on which the user edits the six toolbars: a choice picks the
// toolbar, the left list offers the commands it may hold and does not hold yet, the
// right list shows its buttons in order (ending with an empty item that stands for
// the place after the last button). The page edits working copies and writes them
// to the toolbars only when the dialog's changes are saved.
#pragma once

#include "shell/frame/Toolbars.h"
#include "ui/controls/Controls.h"
#include "ui/options/OptionsPanel.h"

// The list control of both lists.
class CmdListBox : public FListBox {};

class ToolbarPanel : public OptionsPanel {
public:
    enum {
        ID_TOOLBAR = 8191,
        ID_AVAILABLE = 8192,
        ID_BUTTONS = 8193,
        ID_ADD = 8194,
        ID_REMOVE = 8195,
        ID_SEPARATOR = 8196,
        ID_MOVE_UP = 8197,
        ID_MOVE_DOWN = 8198,
        ID_AVAILABLE_HELP = 8200,
        ID_BUTTON_HELP = 8201,
        ID_RESET = 8202,
        ID_AVAILABLE_BITMAP = 8203,
        ID_BUTTON_BITMAP = 8204,
    };

    ToolbarPanel();

    void OnWindowCreated() override;
    void LoadControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void SaveControls() override;

    // The text naming a command in the lists.
    static std::string RowText(const ToolbarCommand& row);

private:
    struct ToolbarEdit {
        int toolbar = 0;
        ToolbarButtons list;
        int availableSelection = 0;
        int buttonsSelection = 0;
    };

    void FillLists();
    void StoreEdit();
    void UpdateButtons();
    void ShowCommand(CmdListBox* list, int textId, int bitmapId);
    void InsertButton(int at, const ToolbarCommand& row);
    void Move(int delta);

    void OnAdd(wxCommandEvent&);
    void OnRemove(wxCommandEvent&);
    void OnSeparator(wxCommandEvent&);
    void OnMoveUp(wxCommandEvent&) { Move(-1); }
    void OnMoveDown(wxCommandEvent&) { Move(1); }
    void OnReset(wxCommandEvent&);
    void OnToolbarChanged(wxCommandEvent&);
    void OnSelected(wxCommandEvent&) { UpdateButtons(); }

    ToolbarEdit m_edits[kToolbarCount];
    int m_current = 0;
    FChoice* m_choice = nullptr;
    CmdListBox* m_available = nullptr;
    CmdListBox* m_buttons = nullptr;
};
