// The contact editor's property grid: three columns (display name, value, context)
// over the property table. Its name and context cells complete from the book's
// metadata, its best height follows its rows so that the editor dialog grows and
// shrinks with it, its context menu cuts, copies, pastes and clears a cell, an e-mail
// row is edited in the e-mail helper, and the first edit of an e-mail row shows a tip
// once, when that edit ends.
#pragma once

#include "settings/XmlNodeProps.h"
#include "ui/controls/AutoComplete.h"

#include <functional>
#include <wx/grid.h>

class ContactGridPanelHost;
class ContactGridTable;
class wxMenu;

// Completes from a list of elements (not owned) by their labels: "displayname", else
// "name". An empty text is offered every label; otherwise the labels where the label
// or the "name" begins with the text, ignoring case.
class XmlNodePtrListAutoCompleteHelper : public IAutoCompleteHelper {
public:
    XmlNodePtrListAutoCompleteHelper() = default;
    explicit XmlNodePtrListAutoCompleteHelper(XmlNodePtrList nodes) : m_nodes(std::move(nodes)) {}

    void SetNodes(XmlNodePtrList nodes) { m_nodes = std::move(nodes); }
    const XmlNodePtrList& GetNodes() const { return m_nodes; }
    // The control's whole text is the typed text.
    void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates, int& preselect) override;

private:
    XmlNodePtrList m_nodes;
};

class ContactGrid : public wxGrid {
public:
    // The tip shown after the first edit of an e-mail row (help, tip and text id).
    enum { TIP_EMAIL_ROW = 13181 };

    // Widths of the name, value and context columns.
    struct ColumnWidths {
        int name = 70;
        int value = 217;
        int context = 70;
    };
    // The defaults every grid starts from: a book's layout replaces them when it has
    // widths, and a layout without widths gets them written. Program-wide, so the
    // widths last read stay in force.
    static ColumnWidths GetDefaultColumnWidths();
    static void SetDefaultColumnWidths(const ColumnWidths& widths);

    // Shows the context menu (tests replace the pop-up). The point is in the grid's
    // client coordinates.
    using MenuRunner = std::function<void(ContactGrid& grid, wxMenu& menu, const wxPoint& at)>;
    static MenuRunner SetMenuRunner(MenuRunner runner);

    // Takes the table over. The panel is the parent (anything else leaves the Edit
    // button, the grid's keys and the row commands to nobody); the position and
    // size are the grid's defaults. The metadata's layout gets its column widths.
    ContactGrid(ContactGridTable* table, wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxWANTS_CHARS);

    ContactGridTable* GetContactTable() const { return m_table; }
    ContactGridPanelHost* GetPanel() const { return m_panel; }
    XmlNodePtrListAutoCompleteHelper& GetPropertySource() { return m_propertySource; }
    XmlNodePtrListAutoCompleteHelper& GetContextSource() { return m_contextSource; }
    bool IsTipPending() const { return m_tipPending; }

    // The completing editors of a row's name and context cells.
    void SetCompletionEditors(int row);
    // Fits rows and columns to their contents, keeps each column at least as wide as
    // its default and sizes the window to the whole.
    void FitColumns();
    // The current row's value: e-mail rows in the e-mail helper (a cancelled helper
    // leaves the element as it was), any other in place.
    void EditRow();

    // The current cell through the clipboard. Clearing does nothing while a cell is
    // being edited; pasting without text on the clipboard changes nothing.
    void CopyCell();
    void CutCell();
    void PasteCell();
    void ClearCell();

protected:
    // The framework's width; the height of every row, the column labels and 4.
    wxSize DoGetBestSize() const override;

private:
    void ApplyColumnWidths();
    void OnCellRightClick(wxGridEvent& event);
    void OnSelectCell(wxGridEvent& event);
    void OnEditorShown(wxGridEvent& event);
    void OnEditorHidden(wxGridEvent& event);
    void OnColumnSize(wxGridSizeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnUpdatePanelCommand(wxUpdateUIEvent& event);
    bool IsEditorShown() const;

    ContactGridTable* m_table;
    ContactGridPanelHost* m_panel = nullptr;
    XmlNodePtrListAutoCompleteHelper m_propertySource;
    XmlNodePtrListAutoCompleteHelper m_contextSource;
    bool m_tipPending = true;
    // The e-mail tip waits for the end of the edit that called for it.
    bool m_tipAfterEdit = false;
};
