// A grid cell editor whose text control completes from a list of known values: the
// contact editor's name and context cells. When an edit starts the whole candidate
// list drops down under the cell; typed keys go to the control's completion handler.
// Ending an edit, resetting, sizing and cloning stay the plain text editor's (a clone
// is a plain text editor).
#pragma once

#include <wx/grid.h>

class AutoCompleteHandler;
class IAutoCompleteHelper;

class AutoCompleteGridCellEditor : public wxGridCellTextEditor {
public:
    AutoCompleteGridCellEditor() = default;

    // The candidates' source (not owned). When the control exists already it takes
    // the source at once and its handler is returned; otherwise the control takes it
    // when it is made, and the result is null.
    AutoCompleteHandler* SetAutoCompleteHelper(IAutoCompleteHelper* helper);
    IAutoCompleteHelper* GetAutoCompleteHelper() const { return m_helper; }

    // The completing control, named "text": one line taking Enter and Tab, limited to
    // the length the parameters give.
    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* eventHandler) override;
    // The cell's value in the control, then every candidate under it.
    void BeginEdit(int row, int col, wxGrid* grid) override;
    // The key that started the edit goes to the completion handler first.
    void StartingKey(wxKeyEvent& event) override;
    // "max_width": a length limit for the control (kept here as well: the base keeps
    // its own out of reach).
    void SetParameters(const wxString& params) override;

private:
    IAutoCompleteHelper* m_helper = nullptr;
    size_t m_maxChars = 0;
};
