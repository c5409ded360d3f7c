/*
 * Fills a panel from a named layout and routes the three default-item calls to one of three
 * places: a dialog that is itself a ControlPanel, a plain wxDialog, or, with no dialog around, the
 * panel's own two fields. Load finds the dialog once, so the routing follows the window tree as it
 * stood at that call.
 */
#include "ui/controls/Panel.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

FPanel::FPanel() : ControlPanel(this, 0) {}

FPanel::FPanel(wxWindow* parent, const char* layoutName, int helpId) : ControlPanel(this, helpId)
{
    Load(parent, layoutName, helpId);
}

void FPanel::Load(wxWindow* parent, const char* layoutName, int helpId)
{
    // Set before LoadPanel, so a default-item call made while the controls are being created
    // already goes to the dialog. The nearest dialog wins, however deeply the panel is nested.
    m_dialog = nullptr;
    for (wxWindow* window = parent; window && !m_dialog; window = window->GetParent())
        m_dialog = dynamic_cast<wxDialog*>(window);
    if (!Resources::GetXmlResource().LoadPanel(this, parent, AnsiToWx(layoutName)))
        throw XError(MakeXErrorCode(2, 32, 95), -1, Format("Unable to create panel %.100s (%d)", layoutName, helpId));
    SetHelpId(helpId);
}

wxWindow* FPanel::GetDefaultItem() const
{
    if (auto* panel = dynamic_cast<ControlPanel*>(m_dialog))
        return panel->GetDefaultItem();
    if (m_dialog)
        return m_dialog->GetDefaultItem();
    // The temporary item, while there is one, hides the permanent one.
    return m_tmpDefaultItem ? m_tmpDefaultItem : m_defaultItem;
}

wxWindow* FPanel::SetDefaultItem(wxWindow* window)
{
    if (auto* panel = dynamic_cast<ControlPanel*>(m_dialog))
        return panel->SetDefaultItem(window);
    if (m_dialog)
        return m_dialog->SetDefaultItem(window);
    // Asked through GetDefaultItem, so a temporary item is what the caller gets back while one is
    // set.
    wxWindow* old = GetDefaultItem();
    m_defaultItem = window;
    return old;
}

wxWindow* FPanel::SetTmpDefaultItem(wxWindow* window)
{
    if (auto* panel = dynamic_cast<ControlPanel*>(m_dialog))
        return panel->SetTmpDefaultItem(window);
    if (m_dialog)
        return m_dialog->SetTmpDefaultItem(window);
    wxWindow* old = GetDefaultItem();
    m_tmpDefaultItem = window;
    return old;
}

void FPanel::AddGroupBox(uint32_t labelStringId)
{
    auto* box = new wxStaticBox(this, wxID_ANY, AnsiToWx(Resources::GetString(labelStringId)), wxDefaultPosition,
                                wxDefaultSize, 0, "groupBox");
    auto* frame = new wxStaticBoxSizer(box, wxVERTICAL);
    // Only the horizontal part of the converted 4 dialog units is used, as the border on all four
    // sides.
    frame->Add(GetSizer(), 1, wxEXPAND | wxALL, ConvertDialogToPixels(wxSize(4, 0)).x);
    SetSizer(frame, false);  // the old sizer lives on inside the new one
}
