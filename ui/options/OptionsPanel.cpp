#include "ui/options/OptionsPanel.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsDlg.h"

#include <wx/sizer.h>

OptionsPanel::OptionsPanel(const char* layoutName, int helpId, int pageId, unsigned abilities)
    : ControlPanel(nullptr, helpId), m_layoutName(layoutName ? layoutName : ""), m_pageId(pageId),
      m_abilities(abilities)
{
}

OptionsPanel::~OptionsPanel()
{
    if (m_window) {
        m_window->PopEventHandler(false);
        m_window->Destroy();
    }
}

void OptionsPanel::FocusWindow()
{
    if (m_window)
        m_window->SetFocus();
}

bool OptionsPanel::Validate() { return m_window ? m_window->Validate() : true; }

std::string OptionsPanel::GetPageKey() const { return Format("%d", m_pageId); }

std::string OptionsPanel::GetTitle() const { return Resources::GetString(uint32_t(m_pageId)); }

void OptionsPanel::Attach(OptionsDlgBase* dialog)
{
    m_dialog = dialog;
    OnAttached();
}

void OptionsPanel::CreateWindow()
{
    if (m_window)
        return;
    m_window = new FPanel(m_dialog, m_layoutName.c_str(), GetHelpId());
    SetOwnerWindow(m_window);
    m_window->PushEventHandler(this);
    OnWindowCreated();
}

void OptionsPanel::DestroyWindow()
{
    if (!m_window)
        return;
    OnClosing();
    m_window->PopEventHandler(false);
    m_window->Destroy();
    m_window = nullptr;
    SetOwnerWindow(nullptr);
}

void OptionsPanel::SetModified()
{
    if (m_dialog)
        m_dialog->SetModified();
}

bool OptionsPanel::ApplyDialog() { return m_dialog && m_dialog->Apply(); }

void OptionsPanel::FocusDialogControl(int id)
{
    if (m_dialog)
        m_dialog->FocusControl(id);
}

void OptionsPanel::SetWindowRect(const wxPoint& position, const wxSize& size)
{
    if (m_window)
        m_window->SetSize(wxRect(position, size));
}

wxSize OptionsPanel::GrowToMinSize(const wxSize& size) const
{
    if (!m_window)
        return size;
    wxSize least = m_window->GetSizer() ? m_window->GetSizer()->GetMinSize() : m_window->GetBestSize();
    return wxSize(std::max(size.x, least.x), std::max(size.y, least.y));
}
