/*
 * Lists the configurable colours with swatches and edits them on a working copy of the colour
 * manager, which the page takes when its controls load. A double-click or the edit button opens a
 * dialog that reads this copy but changes only its own entry; the page puts the entry into the
 * copy after OK, and saving the page commits the copy to the live manager. A desktop colour change
 * arrives through a listener that finds the page by a global pointer. It re-evaluates the copy's
 * links first and then recolours the page and a dialog open above it, since both read the copy.
 */
#include "options/ColorsPanel.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/WinChange.h"
#include "ui/WxText.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

#include <wx/dc.h>
#include <wx/settings.h>

namespace colorspanel {

XmlRegistrar<ColorListBox, ColorListBoxXmlHandler> g_listRegistrar("ColorListBox");

// Set by the page's constructor and cleared by its destructor. The listener below outlives every
// page, so null is a normal state.
ColorsPanel* g_current = nullptr;

// The page hears of desktop colour changes through its own listener: the live
// manager's listener updates only the live colours.
class PageWinChange : public WinChange {
public:
    void OnSysColourChange() override
    {
        if (g_current)
            g_current->OnSysColourChange();
    }
};
PageWinChange g_winChange;

// Clears the page's open-dialog mark however the dialog ends.
struct OpenMark {
    // A reference to the page's own pointer, so the destructor resets that field and not a local
    // copy.
    EditColorDlg*& mark;
    OpenMark(EditColorDlg*& m, EditColorDlg* dialog) : mark(m) { mark = dialog; }
    ~OpenMark() { mark = nullptr; }
};

} // namespace colorspanel

// ---- ColorListBox -----------------------------------------------------------------

bool ColorListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                          const wxString& name)
{
    if (!wxVListBox::Create(parent, id, pos, size, style, name))
        return false;
    SetItemCount(0);
    return true;
}

// Returns the index of the new row. Its colour starts invalid, and OnDrawItem paints no swatch for
// it until SetItemColour gives it one.
int ColorListBox::Append(const std::string& text)
{
    m_rows.push_back(Row{text, wxColour()});
    // The base control asks OnDrawItem for rows below its item count, so the count has to follow
    // each change of m_rows.
    SetItemCount(m_rows.size());
    return int(m_rows.size()) - 1;
}

void ColorListBox::SetString(int n, const std::string& text)
{
    if (n < 0 || n >= GetCount())
        return;
    m_rows[n].text = text;
    RefreshRow(n);
}

std::string ColorListBox::GetString(int n) const
{
    return n >= 0 && n < GetCount() ? m_rows[n].text : std::string();
}

void ColorListBox::SetItemColour(int n, const wxColour& colour)
{
    if (n < 0 || n >= GetCount())
        return;
    m_rows[n].colour = colour;
    RefreshRow(n);
}

wxColour ColorListBox::GetItemColour(int n) const { return n >= 0 && n < GetCount() ? m_rows[n].colour : wxColour(); }

// The rows after n move up by one, so row indices a caller has kept for them no longer fit.
void ColorListBox::Delete(int n)
{
    if (n < 0 || n >= GetCount())
        return;
    m_rows.erase(m_rows.begin() + n);
    SetItemCount(m_rows.size());
    Refresh();
}

// Empties both halves together: the stored rows and the base control's item count. With only the
// first, the control would still ask to draw rows that are gone.
void ColorListBox::Clear()
{
    m_rows.clear();
    wxVListBox::Clear();
}

// All rows are equally high. The 4 extra pixels leave 2 above and 2 below the text, which
// OnDrawItem centres.
wxCoord ColorListBox::OnMeasureItem(size_t) const { return GetCharHeight() + 4; }

void ColorListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    const Row& row = m_rows[n];
    const bool selected = IsSelected(n);
    // The base class paints a selected row's background in the highlight colour, so the text needs
    // the matching foreground to stay readable.
    dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
    // The text begins 28 pixels from the left edge: 24 for the swatch and a gap of 4.
    dc.DrawText(AnsiToWx(row.text), rect.x + kSwatchWidth + 4, rect.y + (rect.height - GetCharHeight()) / 2);
    // The swatch: a frame in the window colour, inside it the colour outlined in black.
    wxRect swatch(rect.x, rect.y, kSwatchWidth, rect.height);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(swatch);
    if (row.colour.IsOk()) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(row.colour));
        // Deflate shrinks the rectangle itself by a pixel on each side, here from 24 to 22 wide,
        // which leaves the frame drawn above visible.
        dc.DrawRectangle(swatch.Deflate(1));
    }
    // Takes the pen and brush out of the device context again, so nothing drawn later inherits
    // them.
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

ColorListBoxXmlHandler::ColorListBoxXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddListBoxStyles();
    AddWindowStyles();
}

wxObject* ColorListBoxXmlHandler::DoCreateResource()
{
    auto* list = dynamic_cast<ColorListBox*>(CreateInstance());
    wxCHECK_MSG(list, nullptr, "a ColorListBox layout object needs a ColorListBox");
    // A virtual list selects one row or several; the list-box styles beyond that
    // have no meaning for it.
    long style = GetStyle();
    // Extended selection becomes multiple selection, and single selection is simply the absence of
    // the flag. For example, wxLB_EXTENDED with wxLB_SORT ends up as wxLB_MULTIPLE alone, while
    // bits outside the list-box styles pass through unchanged.
    long listStyle = (style & (wxLB_MULTIPLE | wxLB_EXTENDED)) ? wxLB_MULTIPLE : 0;
    listStyle |= style & ~long(wxLB_SINGLE | wxLB_MULTIPLE | wxLB_EXTENDED | wxLB_HSCROLL | wxLB_ALWAYS_SB |
                               wxLB_NEEDED_SB | wxLB_SORT);
    list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), listStyle | wxBORDER_THEME, GetName());
    SetupWindow(list);
    return list;
}

// ---- EditColorDlg -------------------------------------------------------------------

const int EditColorDlg::kLinkOrder[COLOR_LINK_COUNT] = {0,  1,  2,  3,  4,  23, 5,  6,  7,  8,  9,  10,
                                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

wxBEGIN_EVENT_TABLE(EditColorDlg, FDialog)
    EVT_LISTBOX(EditColorDlg::ID_LINKS, EditColorDlg::OnLinkChosen)
    EVT_LISTBOX_DCLICK(EditColorDlg::ID_LINKS, EditColorDlg::OnLinkActivated)
    EVT_BUTTON(EditColorDlg::ID_OWN, EditColorDlg::OnOwnColour)
wxEND_EVENT_TABLE()

EditColorDlg::EditColorDlg(wxWindow* parent, const ColorMgrX& copy, int id)
    : FDialog(parent, "DLG_EDITCOLOR", 20553), m_copy(copy), m_id(id), m_entry(copy.Get(id)),
      m_ownColour(m_entry.colour)
{
    LoadCustomColors(m_custom);
    m_list = FindControlOf<ColorListBox>(ID_LINKS);
    m_preview = FindControlOf<ColorBox>(ID_PREVIEW);
}

wxColour EditColorDlg::ResolveLinkColour(int link) const
{
    const ColorLink& l = ColorLinks[link];
    if (l.isSystem)
        return GetSystemColour(l.sysIndex);
    // A slot of -1 must not reach Get, which indexes the entries without a check.
    if (link == 0 || l.slot < 0)
        return m_entry.colour;
    // Read from the working copy, so a base colour edited but not yet saved already shows here
    // with its new value.
    return m_copy.Get(l.slot).colour;
}

// Rebuilds the list and, in step with it, m_links, which turns a row back into a link number. The
// two differ because of kLinkOrder and because base colours skip rows: for an ordinary colour row
// 5 is link 23 and row 6 is link 5.
bool EditColorDlg::TransferDataToWindow()
{
    if (m_preview)
        m_preview->SetColour(m_entry.colour);
    SetControlText(ID_LABEL, Resources::GetString(m_entry.Def().labelId));
    m_links.clear();
    m_ownRow = -1;
    if (!m_list)
        return true;
    m_list->Clear();
    int selected = -1;
    for (int link : kLinkOrder) {
        // Base colours follow only the desktop's colours.
        if (m_entry.Def().isBase && link != 0 && !ColorLinks[link].isSystem)
            continue;
        int row = m_list->Append(Resources::GetString(ColorLinks[link].labelId));
        m_list->SetItemColour(row, ResolveLinkColour(link));
        m_links.push_back(link);
        if (link == 0)
            m_ownRow = row;
        if (link == m_entry.link)
            selected = row;
    }
    // When the entry's link is not among the rows shown, nothing is selected and the entry keeps
    // that link until the user picks a row.
    if (selected >= 0)
        m_list->SetSelection(selected);
    return true;
}

bool EditColorDlg::TransferDataFromWindow()
{
    // Done only when the dialog is accepted, so custom colours defined in the chooser are dropped
    // on Cancel.
    SaveCustomColors(m_custom);
    return true;
}

// The own colour is kept apart from the entry, so trying a desktop colour and then returning to
// the own row brings the RGB value back. It starts as the entry's effective colour, even where a
// link supplied that.
void EditColorDlg::ApplyLink(int link)
{
    m_entry.SetLink(link, m_ownColour, m_copy.Entries());
    if (m_preview)
        m_preview->SetColour(m_entry.colour);
}

void EditColorDlg::OnLinkChosen(wxCommandEvent&)
{
    int row = m_list ? m_list->GetSelection() : -1;
    if (row >= 0 && size_t(row) < m_links.size())
        ApplyLink(m_links[row]);
}

// Only confirms the dialog. The entry already follows the selected row, either through
// OnLinkChosen or from the start.
void EditColorDlg::OnLinkActivated(wxCommandEvent&)
{
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_OK);
}

void EditColorDlg::OnOwnColour(wxCommandEvent&)
{
    FColorDialog chooser(this, 10419, 0, m_ownColour, &m_custom);
    if (chooser.RunModal() != ID_RESULT_OK)
        return;
    m_ownColour = chooser.GetColour();
    if (m_list && m_ownRow >= 0) {
        m_list->SetItemColour(m_ownRow, m_ownColour);
        m_list->SetSelection(m_ownRow);
    }
    // Selecting a row from code sends no selection event, so OnLinkChosen does not run and the
    // link has to be applied here.
    ApplyLink(0);
}

// Recolours the existing rows and does not rebuild them, so the user's selection survives. The
// page must have re-evaluated its copy before, because rows that follow a base colour read it.
void EditColorDlg::RefreshSwatches()
{
    // A desktop link decides the entry's colour anew.
    m_entry.SetLink(m_entry.link, m_ownColour, m_copy.Entries());
    if (m_preview)
        m_preview->SetColour(m_entry.colour);
    if (!m_list)
        return;
    for (size_t row = 0; row < m_links.size(); ++row)
        m_list->SetItemColour(int(row), ResolveLinkColour(m_links[row]));
    m_list->Refresh();
}

// ---- ColorsPanel --------------------------------------------------------------------

const int ColorsPanel::kPageOrder[COLOR_COUNT] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 48, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 61, 62, 63, 64, 65, 66, 67,
    68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 57, 58, 59, 60, 49, 50, 51, 52, 53, 54, 55, 56, 40,
    41, 42, 43, 44, 45, 46, 47, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 90, 91, 89, 92, 93, 94, 95};

wxBEGIN_EVENT_TABLE(ColorsPanel, ConfigPanel)
    EVT_LISTBOX_DCLICK(ColorsPanel::ID_LIST, ColorsPanel::OnEdit)
    EVT_BUTTON(ColorsPanel::ID_EDIT, ColorsPanel::OnEdit)
wxEND_EVENT_TABLE()

ColorsPanel::ColorsPanel() : ConfigPanel("DLG_CONFIG_COLORS", PAGE_ID, PAGE_ID, nullptr)
{
    colorspanel::g_current = this;
}

ColorsPanel::~ColorsPanel()
{
    // If a newer page was created before this one is destroyed, the pointer belongs to that page
    // and has to stay.
    if (colorspanel::g_current == this)
        colorspanel::g_current = nullptr;
}

ColorsPanel* ColorsPanel::GetCurrent() { return colorspanel::g_current; }

void ColorsPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    // A fresh copy of the live colours; edits in an earlier copy that were not saved are lost.
    m_copy = std::make_unique<ColorMgrX>(GetColorMgr());
}

void ColorsPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    // A page whose controls were never loaded has no copy and leaves the live colours alone.
    if (m_copy)
        GetColorMgr().Commit(*m_copy);
}

void ColorsPanel::OnWindowCreated()
{
    ConfigPanel::OnWindowCreated();
    m_list = FindControlOf<ColorListBox>(ID_LIST);
}

void ColorsPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    if (!m_list || !m_copy)
        return;
    // Rows are added strictly in kPageOrder, because RefreshSwatches and EditSelected use the same
    // table to get from a row to its colour.
    m_list->Clear();
    for (int id : kPageOrder) {
        int row = m_list->Append(m_copy->Get(id).Describe());
        m_list->SetItemColour(row, m_copy->Get(id).colour);
    }
    m_list->SetSelection(0);
}

void ColorsPanel::RefreshSwatches()
{
    if (!m_list || !m_copy)
        return;
    // Bounded by the list as well, which is still empty before UpdateControls has filled it.
    for (int row = 0; row < COLOR_COUNT && row < m_list->GetCount(); ++row)
        m_list->SetItemColour(row, m_copy->Get(kPageOrder[row]).colour);
    m_list->Refresh();
}

void ColorsPanel::OnEdit(wxCommandEvent&) { EditSelected(); }

void ColorsPanel::EditSelected()
{
    if (!m_list || !m_copy)
        return;
    const int row = m_list->GetSelection();
    if (row < 0 || row >= COLOR_COUNT)
        return;
    // The row is not the id: row 16 is colour 48 and row 17 is colour 16.
    const int id = kPageOrder[row];
    // The dialog holds a reference to the copy, so the copy may be updated in place while it is
    // open but not replaced.
    EditColorDlg dialog(GetDialog(), *m_copy, id);
    int result;
    {
        colorspanel::OpenMark open(m_open, &dialog);
        result = dialog.RunModal();
    }
    if (result != ID_RESULT_OK)
        return;
    // Set also re-evaluates the links, so editing a base colour can change many other rows. Their
    // texts name only label and link and stay valid; their swatches are all renewed by
    // RefreshSwatches below.
    m_copy->Set(dialog.GetEntry(), id);
    m_list->SetSelection(wxNOT_FOUND);
    m_list->SetString(row, m_copy->Get(id).Describe());
    m_list->SetSelection(row);
    RefreshSwatches();
    SetModified();
}

void ColorsPanel::OnSysColourChange()
{
    if (!m_copy)
        return;
    m_copy->ApplyLinks();
    // Without a window there are no rows to recolour, but the copy must still follow the desktop.
    if (GetWindow())
        RefreshSwatches();
    if (m_open)
        m_open->RefreshSwatches();
}

OptionsPanel* CreateColorsPanel() { return new ColorsPanel(); }

namespace colorspanel {
const ConfigPageRegistrar g_row(configrow::COLORS, [](ConfigPageContext&) { return CreateColorsPanel(); });
} // namespace colorspanel
