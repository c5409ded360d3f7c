/*
 * Sets up a wxGrid over a property table and connects its cell editors, column widths, clipboard
 * commands and events. The table is attached before widths, editors and row heights are set, as
 * all of these need its rows and columns. The column widths live in one program-wide set,
 * exchanged with the metadata's layout and used by FitColumns as lower limits. Pasting, clearing
 * and a confirmed e-mail helper write the cell's value and then call FitColumns, so the window
 * follows its contents. Row commands, Tab and Enter belong to the parent when it is a
 * ContactGridPanelHost.
 */
#include "addressbook/windows/ContactGrid.h"

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/windows/AutoCompleteGridCellEditor.h"
#include "addressbook/windows/ContactGridHost.h"
#include "addressbook/windows/ContactGridTable.h"
#include "addressbook/windows/EmailHelperDialog.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/XmlNodeObj.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/base/WindowFreezer.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/lists/ListPainter.h"

#include <cstring>
#include <libxml/tree.h>
#include <memory>
#include <utility>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>

namespace contactgrid {

ContactGrid::ColumnWidths& DefaultWidths()
{
    static ContactGrid::ColumnWidths widths;
    return widths;
}

// Empty until SetMenuRunner fills it; OnCellRightClick then pops the menu up itself.
ContactGrid::MenuRunner& Runner()
{
    static ContactGrid::MenuRunner runner;
    return runner;
}

// The grid's text in the font of the program's report lists, at their size.
constexpr int kFontPointSize = 8;
constexpr int kColumnLabelHeight = 22;
constexpr int kHighlightPenWidth = 2;
// Room below the last row inside the grid's border.
constexpr int kBestHeightExtra = 4;

// The commands the panel around the grid carries out.
const int kPanelCommands[] = {CM_ZABEDITCELL, CM_ZABADDROW, CM_ZABEDITROW, CM_ZABDELETEROW};

bool IsEmailRow(xmlNodePtr element) { return element && XmlNameIs(element->name, "email"); }

std::string AttrText(xmlNodePtr node, const char* name)
{
    std::string value;
    XmlGetAttrStringOpt(node, name, value);
    return value;
}

// The size test keeps a shorter text from matching: "EMAIL" begins with "em", but "em" does not
// begin with "Email".
bool BeginsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && StrNICmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

} // namespace contactgrid

// ---- completion source ----------------------------------------------------------------

void XmlNodePtrListAutoCompleteHelper::GetCompletions(const char* text, int, std::deque<std::string>& candidates, int&)
{
    // A null text counts as empty and so offers every label.
    const std::string typed = text ? text : "";
    for (xmlNodePtr node : m_nodes) {
        if (!node)
            continue;
        const std::string name = contactgrid::AttrText(node, "name");
        std::string label;
        if (!XmlGetAttrStringOpt(node, "displayname", label))
            label = name;
        // The name is tried as well as the label, but the label is what gets offered: an element
        // labelled "Private" with the name "home" answers to "ho" with "Private". Candidates keep
        // the order of the node list.
        if (typed.empty() || contactgrid::BeginsWithNoCase(label, typed) || contactgrid::BeginsWithNoCase(name, typed))
            candidates.push_back(label);
    }
}

// ---- the grid ---------------------------------------------------------------------------

ContactGrid::ColumnWidths ContactGrid::GetDefaultColumnWidths() { return contactgrid::DefaultWidths(); }

void ContactGrid::SetDefaultColumnWidths(const ColumnWidths& widths) { contactgrid::DefaultWidths() = widths; }

// Hands back the runner that was in force, so a caller can put it back afterwards.
ContactGrid::MenuRunner ContactGrid::SetMenuRunner(MenuRunner runner)
{
    return std::exchange(contactgrid::Runner(), std::move(runner));
}

ContactGrid::ContactGrid(ContactGridTable* table, wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&,
                         long style)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, style), m_table(table)
{
    ContactMetaData& metadata = table->GetMetaData();
    XmlNodePtrList properties = metadata.GetProperties();
    // Sorted here because GetCompletions does no ordering of its own. The lists hold pointers into
    // the metadata, whose elements must therefore stay alive while the grid can complete.
    SortNodeListByProperty(properties, "displayname");
    m_propertySource.SetNodes(std::move(properties));
    XmlNodePtrList contexts = metadata.GetContexts();
    SortNodeListByProperty(contexts, "name");
    m_contextSource.SetNodes(std::move(contexts));

    m_panel = dynamic_cast<ContactGridPanelHost*>(parent);
    // Cells, not rows or columns: the value 3 of older toolkits is rows-or-columns now.
    SetTable(table, true, wxGridSelectCells);

    wxFont font = LookupListFont(0);
    font.SetPointSize(contactgrid::kFontPointSize);
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    SetLabelFont(font);
    SetDefaultCellFont(font);

    // Needs the table attached above, since the three columns must exist before they can be sized.
    ApplyColumnWidths();

    // An empty handler that does not skip swallows the event, so a right click on a label does
    // nothing further.
    Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, [](wxGridEvent&) {});
    Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &ContactGrid::OnCellRightClick, this);
    // The focus stays where it lands.
    Bind(wxEVT_SET_FOCUS, [](wxFocusEvent&) {});
    Bind(wxEVT_GRID_SELECT_CELL, &ContactGrid::OnSelectCell, this);
    Bind(wxEVT_GRID_EDITOR_SHOWN, &ContactGrid::OnEditorShown, this);
    Bind(wxEVT_GRID_EDITOR_HIDDEN, &ContactGrid::OnEditorHidden, this);
    Bind(wxEVT_GRID_COL_SIZE, &ContactGrid::OnColumnSize, this);
    Bind(wxEVT_KEY_DOWN, &ContactGrid::OnKeyDown, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CutCell(); }, CM_ZABCUT);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopyCell(); }, CM_ZABCOPY);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PasteCell(); }, CM_ZABPASTE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ClearCell(); }, CM_ZABCLEAR);
    // The four clipboard commands are carried out here; for these only the enabled state is
    // answered, and the work is left to the panel.
    for (int command : contactgrid::kPanelCommands)
        Bind(wxEVT_UPDATE_UI, &ContactGrid::OnUpdatePanelCommand, this, command);

    // Cells whose type the table reports as "multiline" get this pair; the grid takes ownership of
    // both objects.
    RegisterDataType(wxS("multiline"), new wxGridCellStringRenderer, new wxGridCellTextEditor);

    // Editors are attached row by row, so a row added later needs its own call of
    // SetCompletionEditors.
    for (int row = 0; row < GetNumberRows(); ++row) {
        SetCompletionEditors(row);
        AutoSizeRow(row, true);
    }
    Show();
    Enable();
}

// Reconciles the program-wide widths with the layout, each attribute by itself. With the initial
// 70, 217 and 70 and a layout holding only a namecolwidth of 90, the name column becomes 90, while
// 217 and 70 are written to the layout. A stored value that is unreadable, zero or negative is
// ignored and left as it is.
void ContactGrid::ApplyColumnWidths()
{
    ColumnWidths& widths = contactgrid::DefaultWidths();
    xmlNodePtr column =
        XmlFindOrCreateChild(XmlFindOrCreateChild(m_table->GetMetaData().GetNode(), "layout"), "column");
    const std::pair<const char*, int*> attributes[] = {
        {"namecolwidth", &widths.name}, {"valuecolwidth", &widths.value}, {"contextcolwidth", &widths.context}};
    for (const auto& [attribute, width] : attributes) {
        int stored = 0;
        if (!XmlHasAttrNamed(column, attribute))
            XmlSetAttrInt(column, attribute, *width);
        else if (XmlGetAttrInt(column, attribute, stored) && stored > 0)
            *width = stored;
    }

    SetDefaultColSize(widths.context);
    SetColLabelSize(contactgrid::kColumnLabelHeight);
    SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
    SetColMinimalAcceptableWidth(widths.name);
    SetRowLabelSize(0);
    SetGridLineColour(wxColour(172, 168, 153));
    SetCellHighlightColour(wxColour(113, 111, 100));
    SetCellHighlightPenWidth(contactgrid::kHighlightPenWidth);
    const int columnWidths[] = {widths.name, widths.value, widths.context};
    for (int col = 0; col < 3; ++col) {
        SetColSize(col, columnWidths[col]);
        // The starting width is also the lower limit: a column can be dragged wider but not
        // narrower than this.
        SetColMinimalWidth(col, columnWidths[col]);
    }
}

void ContactGrid::SetCompletionEditors(int row)
{
    if (row < 0 || row >= GetNumberRows())
        return;
    // The grid takes over each new editor, so nothing is deleted here. The two completion sources
    // are members shared by all rows and stay the grid's own.
    auto* name = new AutoCompleteGridCellEditor();
    name->SetAutoCompleteHelper(&m_propertySource);
    SetCellEditor(row, ContactGridTable::COL_NAME, name);
    auto* context = new AutoCompleteGridCellEditor();
    context->SetAutoCompleteHelper(&m_contextSource);
    SetCellEditor(row, ContactGridTable::COL_CONTEXT, context);
}

// Three rows of 20 under the column label of 22 give 60 + 22 + 4 = 86; the width stays the one
// wxGrid works out.
wxSize ContactGrid::DoGetBestSize() const
{
    wxSize size = wxGrid::DoGetBestSize();
    int height = 0;
    for (int row = 0; row < GetNumberRows(); ++row)
        height += GetRowSize(row);
    if (GetColLabelSize() > 0)
        height += GetColLabelSize();
    size.y = height + contactgrid::kBestHeightExtra;
    return size;
}

// Both are asked because editing can be enabled while its control is hidden.
bool ContactGrid::IsEditorShown() const { return IsCellEditControlEnabled() && IsCellEditControlShown(); }

// If AutoSize leaves the columns at 40, 250 and 70 against defaults of 70, 217 and 70, the name
// column goes back to 70, the window grows by 30, and the value column keeps its 250.
void ContactGrid::FitColumns()
{
    AutoSize();
    // Taken after AutoSize, which may itself have resized the window.
    const wxSize size = GetSize();
    int width = size.x;
    const ColumnWidths& widths = contactgrid::DefaultWidths();
    const int defaults[] = {widths.name, widths.value, widths.context};
    for (int col = 0; col < 3; ++col) {
        const int current = GetColSize(col);
        if (current >= defaults[col])
            continue;
        // A column never ends up narrower than its default: the window grows by what
        // the column gains.
        width += defaults[col] - current;
        SetColSize(col, defaults[col]);
        SetSize(width, size.y);
        SetColMinimalWidth(col, defaults[col]);
        Refresh();
    }
    SetSize(width, size.y);
    // Drops the cached best size, so that the next layout asks DoGetBestSize again and sees the
    // new row heights.
    InvalidateBestSize();
}

void ContactGrid::EditRow()
{
    const int row = GetGridCursorRow();
    xmlNodePtr element = m_table->GetRowNode(row);
    if (!element)
        return;
    // Wherever the cursor stood in the row, the edit concerns the value cell.
    SetGridCursor(row, ContactGridTable::COL_VALUE);
    if (!contactgrid::IsEmailRow(element)) {
        MakeCellVisible(row, ContactGridTable::COL_VALUE);
        EnableCellEditControl();
        return;
    }
    // The helper writes the element as the user types: a copy is the way back.
    xmlNodePtr copy = XmlCloneNode(element);
    int answer = wxID_CANCEL;
    {
        // Without a panel there is no address book to give, and the helper gets null.
        EmailHelperDialog helper(element, m_panel ? m_panel->GetAddressBook() : nullptr, this);
        answer = helper.RunModal();
    }
    if (answer == wxID_OK) {
        // Through the table itself: the grid skips a text equal to the cell's, and the
        // helper changed the element already, but the edit is a change all the same.
        m_table->SetValue(row, ContactGridTable::COL_VALUE, AnsiToWx(XmlGetNodeValue(element)));
        FitColumns();
    } else {
        // The old contents go back into the same element instead of replacing it, so pointers to
        // the row's element stay valid. The copy is freed on either path.
        XmlCopyNodeInto(copy, element);
    }
    xmlFreeNode(copy);
    Refresh();
}

void ContactGrid::CopyCell()
{
    const int row = GetGridCursorRow(), col = GetGridCursorCol();
    // Opening comes last in the test, so no early return leaves the clipboard open.
    if (row < 0 || col < 0 || !wxTheClipboard->Open())
        return;
    // The clipboard takes ownership of the data object.
    wxTheClipboard->SetData(new wxTextDataObject(GetCellValue(row, col)));
    wxTheClipboard->Close();
}

// While a cell is being edited ClearCell returns at once, so cutting then only copies.
void ContactGrid::CutCell()
{
    CopyCell();
    ClearCell();
}

void ContactGrid::ClearCell()
{
    const int row = GetGridCursorRow(), col = GetGridCursorCol();
    if (IsEditorShown() || row < 0 || col < 0)
        return;
    SetCellValue(row, col, wxString());
    FitColumns();
}

void ContactGrid::PasteCell()
{
    const int row = GetGridCursorRow(), col = GetGridCursorCol();
    if (row < 0 || col < 0 || !wxTheClipboard->Open())
        return;
    wxTextDataObject text;
    const bool haveText = (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) &&
                          wxTheClipboard->GetData(text);
    // Closed before the result is looked at, so the return for missing text does not leave it
    // open.
    wxTheClipboard->Close();
    if (!haveText)
        return;
    SetCellValue(row, col, text.GetText());
    FitColumns();
}

void ContactGrid::OnCellRightClick(wxGridEvent& event)
{
    // A focus already somewhere inside the grid is not moved.
    if (!IsFocusWithin(this))
        SetFocus();
    if (IsEditorShown())
        DisableCellEditControl();
    // The menu's commands act on the cursor cell, so the cursor must reach the clicked cell before
    // the menu runs. An open editor is closed first, while the cursor is still on its cell.
    SetGridCursor(event.GetRow(), event.GetCol());
    std::unique_ptr<wxMenu> menu(Resources::LoadMenu("SPEEDMENU_CONTACTGRID"));
    if (!menu)
        return;
    // Brings the enabled states up to date before either the runner or the pop-up sees the menu.
    menu->UpdateUI(GetEventHandler());
    // The event's point is relative to the cell area, the menu's to the whole grid. With row
    // labels hidden and a column label 22 high, (5, 10) becomes (5, 32).
    const wxPoint at = ScreenToClient(GetGridWindow()->ClientToScreen(event.GetPosition()));
    if (auto& runner = contactgrid::Runner())
        runner(*this, *menu, at);
    else
        PopupMenu(menu.get(), at);
}

void ContactGrid::OnSelectCell(wxGridEvent& event)
{
    const int row = event.GetRow();
    // The event's row is used because the notice comes before the cursor has moved. The button is
    // enabled for e-mail rows and disabled for others.
    if (m_panel && row >= 0 && row < GetNumberRows())
        m_panel->EnableEditButton(contactgrid::IsEmailRow(m_table->GetRowNode(row)));
    event.Skip();
}

void ContactGrid::OnEditorShown(wxGridEvent& event)
{
    // The toolkit's enabling of the editor cannot be replaced; its notice comes just
    // before the editor shows. The tip is told when this edit ends: an edit begun by a
    // typed key goes on with the keys that follow, which a tip shown now would take.
    if (m_tipPending &&
        StrICmp(WxToAnsi(GetCellValue(event.GetRow(), ContactGridTable::COL_NAME)).c_str(), "Email") == 0) {
        // The tip passes from one flag to the other: pending until an edit opens on a row whose
        // name cell reads "Email" in any case, then waiting until that edit closes. Nothing sets
        // the pending flag again, so a grid tells it at most once.
        m_tipPending = false;
        m_tipAfterEdit = true;
    }
    event.Skip();
}

void ContactGrid::OnEditorHidden(wxGridEvent& event)
{
    // Skipped before the early return, so the toolkit goes on with the event whether or not a tip
    // is due.
    event.Skip();
    if (!m_tipAfterEdit)
        return;
    m_tipAfterEdit = false;
    // Once the toolkit has stored the cell's text; a grid closed meanwhile tells nothing.
    CallAfter([this] {
        if (IsShownOnScreen())
            ShowTipDlg(this, TIP_KIND_INFO, TIP_EMAIL_ROW, TIP_EMAIL_ROW, TIP_EMAIL_ROW);
    });
}

void ContactGrid::OnColumnSize(wxGridSizeEvent& event)
{
    event.Skip();
    Refresh();
}

void ContactGrid::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // The panel gets these keys first. If it reports the key as handled, the event is not
        // skipped and wxGrid does not move the cursor or open an editor for it; otherwise the grid
        // acts as usual.
        if (m_panel && m_panel->OnGridKey(event))
            return;
        break;
    default: break;
    }
    event.Skip();
}

// With a panel the query is passed on by skipping, so that the panel can decide the state.
void ContactGrid::OnUpdatePanelCommand(wxUpdateUIEvent& event)
{
    // Without the panel nobody carries these out.
    if (!m_panel)
        event.Enable(false);
    else
        event.Skip();
}
