/*
 * Lets the user pick one of six layouts and one of six orders from two rows of picture buttons,
 * and hands the pair to the owner. The order pictures depend on the layout, so choosing a layout
 * reloads them. Choices stay in m_layout and m_order until Apply or OK passes them on.
 */
#include "ui/lists/BrowserLayoutDlg.h"

#include "base/Format.h"
#include "ui/ResourceBitmap.h"

#include <wx/tglbtn.h>

BrowserLayoutDlg::BrowserLayoutDlg(BrowserLayoutOwner* owner, wxWindow* parent, int layout,
                                   int order)
    : FDialog(HELP_BROWSERLAYOUT), m_owner(owner), m_layout(layout), m_order(order)
{
    Load(parent, "DLG_BROWSERLAYOUT", HELP_BROWSERLAYOUT);
    Select(ID_LAYOUT_FIRST, m_layout);
    Select(ID_ORDER_FIRST, m_order);
    LoadOrderPictures();
    EnableControl(wxID_APPLY, false);
    Bind(wxEVT_TOGGLEBUTTON, &BrowserLayoutDlg::OnToggle, this);
    Bind(wxEVT_BUTTON, &BrowserLayoutDlg::OnApply, this, wxID_APPLY);
    Fit();
}

// The order ids lie above the layout ids, so one comparison tells the groups apart. With layout 2,
// the button at ID_ORDER_FIRST + 3 gets BITMAP_ORDER23. A picture that fails to load is replaced
// by a 40 by 30 bitmap, so the button still has a size.
wxWindow* BrowserLayoutDlg::MakeControl(wxXmlResourceHandler*, wxWindow* parent, int id)
{
    int index = id >= ID_ORDER_FIRST ? id - ID_ORDER_FIRST : id - ID_LAYOUT_FIRST;
    std::string name = id >= ID_ORDER_FIRST
                           ? Format("BITMAP_ORDER%u%u", unsigned(m_layout), unsigned(index))
                           : Format("BITMAP_LAYOUT%u", unsigned(index));
    wxBitmap picture = LoadResourceBitmap(name);
    if (!picture.IsOk())
        picture = wxBitmap(40, 30);
    return new wxBitmapToggleButton(parent, id, picture);
}

void BrowserLayoutDlg::Select(int first, int index)
{
    // The group behaves as radio buttons: the selected one pressed, the others not.
    for (int i = 0; i < 6; ++i)
        if (auto* button = FindControlOf<wxBitmapToggleButton>(first + i))
            button->SetValue(i == index);
}

void BrowserLayoutDlg::LoadOrderPictures()
{
    m_orderPictures.clear();
    for (int i = 0; i < 6; ++i) {
        std::string name = Format("BITMAP_ORDER%u%u", unsigned(m_layout), unsigned(i));
        m_orderPictures.push_back(name);
        if (auto* button = FindControlOf<wxBitmapToggleButton>(ID_ORDER_FIRST + i))
            button->SetBitmap(LoadResourceBitmap(name));
    }
}

void BrowserLayoutDlg::OnToggle(wxCommandEvent& event)
{
    int id = event.GetId();
    if (id >= ID_LAYOUT_FIRST && id < ID_LAYOUT_FIRST + 6) {
        m_layout = id - ID_LAYOUT_FIRST;
        Select(ID_LAYOUT_FIRST, m_layout);
        LoadOrderPictures();
    } else if (id >= ID_ORDER_FIRST && id < ID_ORDER_FIRST + 6) {
        m_order = id - ID_ORDER_FIRST;
        Select(ID_ORDER_FIRST, m_order);
    } else {
        // Toggles from other controls pass on and leave Apply as it was.
        event.Skip();
        return;
    }
    EnableControl(wxID_APPLY, true);
}

void BrowserLayoutDlg::Apply()
{
    if (m_owner)
        m_owner->SetLayout(m_layout, m_order);
    EnableControlKeepFocus(wxID_APPLY, false, wxID_OK);
}

void BrowserLayoutDlg::OnApply(wxCommandEvent&)
{
    Apply();
}

// The toolkit calls this when OK is pressed, so OK hands over the choice even if Apply already
// did.
bool BrowserLayoutDlg::TransferDataFromWindow()
{
    Apply();
    return FDialog::TransferDataFromWindow();
}

int ShowBrowserLayoutDlg(BrowserLayoutOwner* owner, wxWindow* parent, int layout, int order)
{
    BrowserLayoutDlg dialog(owner, parent, layout, order);
    return dialog.RunModal();
}
