/*
 * Puts a completing text control in place of the grid's plain one and leaves the rest of the
 * editing to the wxGrid base classes. The candidate source and the length limit are kept in
 * members, because both can be set before the grid has the control made. Once it exists, starting
 * an edit opens the list, and the first key is offered to the completion handler.
 */
#include "addressbook/windows/AutoCompleteGridCellEditor.h"

#include "ui/controls/AutoComplete.h"

AutoCompleteHandler* AutoCompleteGridCellEditor::SetAutoCompleteHelper(IAutoCompleteHelper* helper)
{
    m_helper = helper;
    // Before Create m_control is null, and the cast then gives null as well, so one test covers
    // both cases.
    auto* text = dynamic_cast<AutoCompleteTextCtrl*>(m_control);
    if (!text)
        return nullptr;
    text->GetAutoCompleteHandler().SetHelper(helper);
    return &text->GetAutoCompleteHandler();
}

void AutoCompleteGridCellEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* eventHandler)
{
    // Without a border, as the grid's own text editor: the control fills the cell.
    auto* text = new AutoCompleteTextCtrl();
    text->Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxNO_BORDER, wxDefaultValidator, "text");
    text->SetMargins(0, 0);
    if (m_helper)
        text->GetAutoCompleteHandler().SetHelper(m_helper);
    // Must be set before the base Create, which works on m_control. wxGridCellTextEditor::Create
    // is bypassed because it would make a plain text control of its own.
    m_control = text;
    if (m_maxChars != 0)
        text->SetMaxLength(static_cast<unsigned long>(m_maxChars));
    // The editor base pushes the grid's key handler onto the control.
    wxGridCellEditor::Create(parent, id, eventHandler);
}

void AutoCompleteGridCellEditor::BeginEdit(int row, int col, wxGrid* grid)
{
    // The base goes first: it puts the cell's value into the control under which the list then
    // opens.
    wxGridCellTextEditor::BeginEdit(row, col, grid);
    if (auto* text = dynamic_cast<AutoCompleteTextCtrl*>(m_control))
        text->GetAutoCompleteHandler().ShowAllCandidates(text);
}

void AutoCompleteGridCellEditor::StartingKey(wxKeyEvent& event)
{
    wxTextCtrl* text = Text();
    if (!text)
        return;
    if (auto* completing = dynamic_cast<AutoCompleteTextCtrl*>(text))
        if (completing->GetAutoCompleteHandler().OnKey(completing, event))
            return;
    const long caret = text->GetInsertionPoint();
    switch (event.GetKeyCode()) {
    case WXK_BACK:
        // With "abcd" and the caret at 3, Backspace removes the range 2 to 3 and leaves "abd",
        // while Delete removes 3 to 4 and leaves "abc". At the respective end of the text nothing
        // happens.
        if (caret > 0)
            text->Remove(caret - 1, caret);
        break;
    case WXK_DELETE:
        if (caret < text->GetLastPosition())
            text->Remove(caret, caret + 1);
        break;
    default: {
        const wxChar typed = event.GetUnicodeKey();
        if (typed != WXK_NONE)
            text->WriteText(wxString(typed));
        break;
    }
    }
}

void AutoCompleteGridCellEditor::SetParameters(const wxString& params)
{
    wxGridCellTextEditor::SetParameters(params);
    long maxChars = 0;
    // Empty parameters lift the limit, since 0 means none; text that is no number, or a negative
    // one, keeps the former limit. Create applies the value.
    if (params.empty())
        m_maxChars = 0;
    else if (params.ToLong(&maxChars) && maxChars >= 0)
        m_maxChars = size_t(maxChars);
}
