/*
 * Ties a contact's XML element to the form in which it is edited. The constructor binds name,
 * notes and check boxes to nodes or attributes of the element and puts a grid over a table of its
 * properties. The surrounding dialog drives the rest: it asks IsModified, then Validate, then
 * TransferDataFromWindow, which also collects a cell edit still in progress. Keys that would leave
 * the grid come in through HandleKey, and row changes are passed up so the dialog can resize. The
 * element is not owned here.
 */
#include "addressbook/windows/ContactGridPanel.h"

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactGrid.h"
#include "addressbook/windows/ContactGridTable.h"
#include "addressbook/windows/FolderHelper.h"
#include "base/Address.h"
#include "base/Format.h"
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"
#include "settings/XmlNodeObj.h"
#include "ui/CommandIds.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/resources/Dialog.h"

#include <libxml/tree.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace contactgridpanel {

const char kBadAddress[] = "%s is not a valid email address.\r\n\r\nYou may want to use the Edit button to help "
                           "resolve the problem.\r\nTo run the Email Helper press the Edit button on the contact form.";
const char kBadAddressCaption[] = "Email Address Error";

// Gives null when the control is missing or of another class, so a layout may leave controls out;
// the code that uses the result has to check it.
template <class T>
T* Find(wxWindow* panel, const char* name)
{
    return dynamic_cast<T*>(panel->FindWindow(name));
}

} // namespace contactgridpanel

using namespace contactgridpanel;

ContactGridPanel::ContactGridPanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent,
                                   const wxPoint& position, const wxSize& size)
    : m_contact(contact), m_book(book), m_metadata(metadata), m_layout(std::make_unique<ContactLayout>(book.GetLayout()))
{
    CreateXrcPanel(this, parent, "PNL_CONTACT_GRID");
    if (position != wxDefaultPosition)
        Move(position);
    if (size != wxDefaultSize)
        SetSize(size);

    m_name = Find<XmlValueTextCtrl>(this, "mptxtName");
    if (m_name) {
        // A missing "fn" child is created so that the control has a node to write to, as is
        // "notes" below. Opening a contact can therefore add empty children, which the dialog's
        // OnOK prunes before storing.
        m_name->Bind(XmlFindOrCreateChild(m_contact, "fn"), nullptr);
        m_name->TransferDataToWindow();
    }
    m_folders = dynamic_cast<wxTextCtrl*>(FindWindow(ID_FOLDERS));
    if (wxWindow* helper = FindWindow("mpbtnZoneHelper"))
        helper->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunFolderHelper(); });
    m_persona.Bind(this, ID_PERSONA, m_book, m_contact);
    m_junk = Find<XmlValueCheckBox>(this, "mpchkJunkDetect");
    if (m_junk) {
        m_junk->Bind(m_contact, "junkdetect");
        m_junk->TransferDataToWindow();
    }
    m_images = Find<XmlValueCheckBox>(this, "mpchkImageDownload");
    if (m_images) {
        m_images->Bind(m_contact, "imagedownload");
        m_images->TransferDataToWindow();
    }

    // Built before the grid that displays it, and told about the grid afterwards, since each needs
    // a pointer to the other.
    m_table = new ContactGridTable(m_contact, m_metadata, *m_layout);
    m_table->SetAttrProvider(new OddEvenRowGridCellAttrProvider);
    wxWindow* placeholder = FindWindow("mpnlGrid_container");
    // wxWANTS_CHARS makes the toolkit deliver Tab and Return to the grid instead of using them for
    // dialog navigation; HandleKey depends on that.
    m_grid = new ContactGrid(m_table, this, placeholder ? placeholder->GetId() : wxID_ANY, wxDefaultPosition,
                             wxDefaultSize, wxWANTS_CHARS | wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    m_table->SetView(m_grid);
    if (placeholder)
        Resources::GetXmlResource().AttachUnknownControl("mpnlGrid", m_grid, this);

    if (wxWindow* add = FindWindow("mpbtnAdd"))
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRow(); });
    if (wxWindow* edit = FindWindow("mpbtnEdit"))
        edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_grid->EditRow(); });
    if (wxWindow* remove = FindWindow("mpbtnDelete"))
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteRow(); });
    m_notes = Find<XmlValueTextCtrl>(this, "mpctlNotes");
    if (m_notes) {
        m_notes->Bind(XmlFindOrCreateChild(m_contact, "notes"), nullptr);
        m_notes->TransferDataToWindow();
    }

    // These commands share their methods with the buttons above, so menus, shortcut keys and
    // buttons behave alike. HandleKey also sends the add command.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { AddRow(); }, CM_ZABADDROW);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_grid->EditRow(); }, CM_ZABEDITROW);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteRow(); }, CM_ZABDELETEROW);
    Bind(wxEVT_MENU, &ContactGridPanel::OnEditCell, this, CM_ZABEDITCELL);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_grid->CutCell(); }, CM_ZABCUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_grid->CopyCell(); }, CM_ZABCOPY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_grid->PasteCell(); }, CM_ZABPASTE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_grid->ClearCell(); }, CM_ZABCLEAR);
    Bind(wxEVT_KEY_DOWN, &ContactGridPanel::OnKey, this);

    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    Layout();
}

ContactGridPanel::~ContactGridPanel() = default;

// Both tests matter: after HideCellEditControl a cell is still in edit mode but its control is no
// longer visible, and that counts as not shown.
bool ContactGridPanel::IsEditorShown() const
{
    return m_grid && m_grid->IsCellEditControlEnabled() && m_grid->IsCellEditControlShown();
}

// Hides the control first and then writes its value to the table; edit mode stays on in between,
// which saving requires. A second call finds no visible editor and does nothing.
void ContactGridPanel::SaveEditorValue()
{
    if (!IsEditorShown())
        return;
    m_grid->HideCellEditControl();
    m_grid->SaveEditControlValue();
}

// Does nothing when the top-level window is not a ContactGridDialogHost, so the panel can also
// live in other windows.
void ContactGridPanel::AdjustDialog(const wxSize& gridSizeBefore)
{
    if (auto* dialog = dynamic_cast<ContactGridDialogHost*>(wxGetTopLevelParent(this)))
        dialog->AdjustHeight(gridSizeBefore);
}

void ContactGridPanel::AddRow()
{
    // An edit in another cell is stored before the grid changes under it.
    SaveEditorValue();
    m_grid->AppendRows(1);
    const int last = m_grid->GetNumberRows() - 1;
    if (last < 0)
        return;
    m_grid->AutoSizeRow(last, true);
    m_grid->SetRowMinimalHeight(last, m_grid->GetRowSize(last));
    AdjustDialog(m_grid->GetSize());
    m_grid->MakeCellVisible(last, 0);
    m_grid->SetGridCursor(last, 0);
    // Editing starts at once in the first column, so the user can type the new property without
    // another key or click.
    m_grid->EnableCellEditControl();
}

void ContactGridPanel::DeleteRow()
{
    // Measured before the row goes, because the dialog shrinks by the difference from this height.
    const wxSize before = m_grid->GetSize();
    const int row = m_grid->GetGridCursorRow();
    if (row < 0 || row >= m_grid->GetNumberRows())
        return;
    // The editor is closed first so that it is not left open over a row that no longer exists.
    if (m_grid->IsCellEditControlEnabled())
        m_grid->DisableCellEditControl();
    m_grid->DeleteRows(row, 1);
    AdjustDialog(before);
}

void ContactGridPanel::RunFolderHelper() { RunFolderHelperForLine(m_contact, m_book, m_folders, this); }

// Moves through the grid like a form. With three columns, Tab in column 2 of row 1 goes to row 2,
// column 0, and Shift+Tab in column 0 of row 1 goes to row 0, column 2. Past the last or first row
// the focus moves to a button outside the grid. Returns true when the key has been used.
bool ContactGridPanel::HandleKey(int keyCode, bool shift)
{
    const int row = m_grid->GetGridCursorRow();
    const int col = m_grid->GetGridCursorCol();
    const int lastCol = m_grid->GetNumberCols() - 1;
    const int lastRow = m_grid->GetNumberRows() - 1;
    switch (keyCode) {
    case WXK_TAB:
        if (!shift) {
            if (col < lastCol) {
                m_grid->MoveCursorRight(false);
                return true;
            }
            // Leaving the row stores the pending edit first, since the focus may go to a control
            // outside the grid.
            SaveEditorValue();
            Refresh();
            if (row >= lastRow) {
                if (wxWindow* add = FindWindow("mpbtnAdd"))
                    add->SetFocus();
            } else {
                m_grid->MakeCellVisible(row + 1, 0);
                m_grid->SetGridCursor(row + 1, 0);
            }
            return true;
        }
        if (col > 0) {
            m_grid->MoveCursorLeft(false);
            return true;
        }
        SaveEditorValue();
        Refresh();
        if (row <= 0) {
            if (wxWindow* helper = FindWindow("mpbtnZoneHelper"))
                helper->SetFocus();
        } else {
            m_grid->MakeCellVisible(row - 1, lastCol);
            m_grid->SetGridCursor(row - 1, lastCol);
        }
        return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Return adds a row only from the last one; elsewhere the grid's own handling applies. In
        // an empty grid the cursor row and lastRow are both -1, so Return creates the first row.
        if (row == lastRow) {
            wxCommandEvent add(wxEVT_MENU, CM_ZABADDROW);
            add.SetEventObject(this);
            ProcessWindowEvent(add);
            return true;
        }
        return false;
    default: return false;
    }
}

bool ContactGridPanel::OnGridKey(wxKeyEvent& event) { return HandleKey(event.GetKeyCode(), event.ShiftDown()); }

void ContactGridPanel::OnKey(wxKeyEvent& event)
{
    // The grid has offered these keys already (OnGridKey); they reach here a second
    // time only from the grid's own default handling.
    if (event.GetEventObject() != this || !HandleKey(event.GetKeyCode(), event.ShiftDown()))
        event.Skip();
}

void ContactGridPanel::OnEditCell(wxCommandEvent&)
{
    if (IsEditorShown())
        return;
    m_grid->MakeCellVisible(m_grid->GetGridCursorRow(), m_grid->GetGridCursorCol());
    m_grid->EnableCellEditControl();
}

void ContactGridPanel::EnableEditButton(bool enable)
{
    if (wxWindow* edit = FindWindow("mpbtnEdit"))
        edit->Enable(enable);
}

// Checks all e-mail rows before giving up, with one message for each bad value; if rows 1 and 4
// are wrong, the cursor ends on row 4. Folder names are checked only once the addresses pass.
bool ContactGridPanel::Validate()
{
    bool valid = true;
    for (int row = 0; row < m_table->GetNumberRows(); ++row) {
        xmlNodePtr element = m_table->GetRowNode(row);
        if (!element || !XmlNameIs(element->name, "email"))
            continue;
        const std::string value = XmlGetNodeValue(element);
        // An empty address is no error, because OnOK removes blank rows before storing.
        if (value.empty() || IsValidAddressList(value.c_str()))
            continue;
        ShowMsgDlgSimple(Format(kBadAddress, value.c_str()), kBadAddressCaption, wxOK | wxICON_EXCLAMATION | wxCENTRE,
                         this);
        m_grid->SetGridCursor(row, ContactGridTable::COL_VALUE);
        valid = false;
    }
    if (!valid)
        return false;
    const std::string folders = m_folders ? WxToAnsi(m_folders->GetValue()) : std::string();
    return !CheckFolderNames(m_book, this, folders).stop;
}

bool ContactGridPanel::TransferDataToWindow()
{
    const bool ok = wxPanel::TransferDataToWindow();
    if (m_folders) {
        // ChangeValue raises no text event, and DiscardEdits clears the modified mark, so filling
        // the field does not make the contact look edited.
        m_folders->ChangeValue(AnsiToWx(FormatContactFolders(m_book.GetZoneMgr(), m_contact, true)));
        m_folders->DiscardEdits();
    }
    m_persona.TransferToWindow();
    return ok;
}

bool ContactGridPanel::TransferDataFromWindow()
{
    // Has to come first, or text still in an open cell editor would be missing from the stored
    // contact.
    SaveEditorValue();
    const bool ok = wxPanel::TransferDataFromWindow();
    // The folder field and the persona controls are not bound to a node like the others, so the
    // base class call does not cover them and they are written here.
    if (m_folders)
        SetContactFolders(m_book.GetZoneMgr(), m_contact, WxToAnsi(m_folders->GetValue()));
    m_persona.TransferFromWindow();
    return ok;
}

// An open cell editor counts as a change even if nothing was typed, since its text has not reached
// the table and cannot be compared there. Controls missing from the layout count as unchanged.
bool ContactGridPanel::IsModified()
{
    return m_table->IsModified() || (m_name && m_name->IsModified()) || (m_folders && m_folders->IsModified()) ||
           m_persona.IsModified() || (m_junk && m_junk->IsModified()) || (m_images && m_images->IsModified()) ||
           (m_notes && m_notes->IsModified()) || IsEditorShown();
}
