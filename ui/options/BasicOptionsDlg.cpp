/*
 * Wraps one option page in a dialog: the page's window is created and laid out in the constructor,
 * filled when the dialog opens and stored when it is confirmed.
 */
#include "ui/options/BasicOptionsDlg.h"

#include "ui/controls/Panel.h"
#include "ui/options/OptionsPanel.h"

#include <wx/sizer.h>

BasicOptionsDlg::BasicOptionsDlg(wxWindow* parent, const char* layoutName, int helpId, OptionsPanel* page)
    : OptionsDlgBase(parent, layoutName, helpId), m_page(page)
{
    m_page->Attach(this);
    // The window must exist before the sizer can take it.
    m_page->CreateWindow();
    int border = ConvertDialogToPixels(wxSize(8, 0)).x;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_page->GetWindow(), 0, wxLEFT | wxRIGHT | wxTOP, border);
    AddStandardButtons(this, sizer);
    SetSizerAndFit(sizer);
}

BasicOptionsDlg::~BasicOptionsDlg()
{
    // The page object must still exist to take down its window, so it is deleted afterwards.
    m_page->DestroyWindow();
    delete m_page;
}

wxSize BasicOptionsDlg::GetPageAreaSize() { return m_page->GrowToMinSize(wxSize(0, 0)); }

bool BasicOptionsDlg::TransferDataToWindow()
{
    m_page->LoadControls();
    m_page->UpdateControls();
    return true;
}

bool BasicOptionsDlg::TransferDataFromWindow()
{
    m_page->SaveControls();
    ApplyChanges();
    return true;
}
