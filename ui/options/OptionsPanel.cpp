/*
 * Keeps an options page's identity, tree marks and links to its dialog, and creates and destroys
 * the page's window on demand. An attach call has to come before CreateWindow, because the window
 * becomes a child of the attached dialog. While the window exists the page is pushed onto it as an
 * event handler, and it is popped again before the window is destroyed. Two derived page kinds at
 * the end give an indexed key, or show a title and a wrapped description in place of settings.
 */
#include "ui/options/OptionsPanel.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "ui/Menus.h"
#include "ui/controls/Panel.h"
#include "ui/WxText.h"
#include "ui/options/OptionsDlg.h"
#include "ui/options/OptionsTreeDlg.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Null names become empty strings, since a std::string cannot be built from a null pointer; an
// empty menu name later means no context menu.
OptionsPanel::OptionsPanel(const char* layoutName, int helpId, int pageId, unsigned abilities,
                           const char* contextMenu)
    : ControlPanel(nullptr, helpId), m_layoutName(layoutName ? layoutName : ""), m_pageId(pageId),
      m_contextMenuName(contextMenu ? contextMenu : ""), m_abilities(abilities)
{
}

OptionsPanel::~OptionsPanel()
{
    // The page is still the window's event handler, so it is popped before the window goes. The
    // false keeps the pop from deleting the page, which is already being destroyed.
    if (m_window) {
        m_window->PopEventHandler(false);
        m_window->Destroy();
    }
    delete m_contextMenu;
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

void OptionsPanel::AttachToTree(OptionsDlg* dialog, const wxTreeItemId& item)
{
    m_dialog = dialog;
    m_treeDialog = dialog;
    m_treeItem = item;
    // Called last, so that an override can already use the dialog and the tree item, for instance
    // to add child pages.
    OnAttached();
}

void OptionsPanel::AddChildPage(OptionsPanel* page)
{
    if (m_treeDialog)
        m_treeDialog->AddPage(OptionsDlg::ITEM_NESTED, this, page);
}

OptionsPanel* OptionsPanel::FindChildPage(const std::string& path) const
{
    return m_treeDialog ? m_treeDialog->FindPageByPath(m_treeItem, path) : nullptr;
}

void OptionsPanel::SetItemEnabled(bool on)
{
    m_itemEnabled = on;
    ShowItemState();
}

void OptionsPanel::SetItemDefault(bool on)
{
    m_itemDefault = on;
    ShowItemState();
}

void OptionsPanel::SetItemOverridden(bool on)
{
    m_itemOverridden = on;
    ShowItemState();
}

// All three marks are sent together because the item's image depends on their combination. Without
// a tree dialog they are only remembered.
void OptionsPanel::ShowItemState()
{
    if (m_treeDialog)
        m_treeDialog->SetItemState(this, m_itemEnabled, m_itemDefault, m_itemOverridden);
}

wxMenu* OptionsPanel::GetContextMenu()
{
    if (!m_contextMenu && !m_contextMenuName.empty())
        m_contextMenu = Resources::LoadMenu(m_contextMenuName.c_str());  // the archive's, not the toolkit's
    return m_contextMenu;
}

void OptionsPanel::CreateWindow()
{
    if (m_window)
        return;
    m_window = new FPanel(m_dialog, m_layoutName.c_str(), GetHelpId());
    // The page is made after the dialog's own controls, yet it stands above the
    // dialog's buttons: the keyboard reaches it before the first of them.
    for (wxWindow* child : m_dialog->GetChildren())
        if (child != m_window && wxDynamicCast(child, wxButton)) {
            m_window->MoveBeforeInTabOrder(child);
            break;
        }
    // The owner window and the event handler are set before OnWindowCreated, whose overrides fill
    // controls and bind to the window.
    SetOwnerWindow(m_window);
    m_window->PushEventHandler(this);
    OnWindowCreated();
}

void OptionsPanel::DestroyWindow()
{
    if (!m_window)
        return;
    // OnClosing comes first, while the controls can still be read. Clearing the pointer afterwards
    // lets CreateWindow build a new window.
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

wxSize OptionsPanel::MeasureInto(const wxSize& size)
{
    if (m_window)
        return GrowToMinSize(size);
    // OnWindowCreated and OnClosing run for this passing window too, but UpdateControls does not,
    // so overrides must not count on filled controls.
    CreateWindow();
    m_window->Hide();
    wxSize grown = GrowToMinSize(size);
    DestroyWindow();
    return grown;
}

wxSize OptionsPanel::GrowToMinSize(const wxSize& size) const
{
    if (!m_window)
        return size;
    // Each axis grows on its own: 300×200 with a minimum of 250×240 gives 300×240.
    wxSize least = m_window->GetSizer() ? m_window->GetSizer()->GetMinSize() : m_window->GetBestSize();
    return wxSize(std::max(size.x, least.x), std::max(size.y, least.y));
}

// ---- ChildOptionsPanel, PelboOnlyPanel

std::string ChildOptionsPanel::GetPageKey() const
{
    // Page id 8100 with item index 3 gives "8100.3".
    return Format("%d.%lu", GetPageId(), (unsigned long)m_itemIndex);
}

PelboOnlyPanel::PelboOnlyPanel(int helpId, int pageId, uint32_t descriptionId, const char* contextMenu)
    : PelboOnlyPanel(helpId, pageId, descriptionId ? Resources::GetString(descriptionId) : std::string(), contextMenu)
{
}

PelboOnlyPanel::PelboOnlyPanel(int helpId, int pageId, std::string description, const char* contextMenu)
    : OptionsPanel("DLG_CONFIG_PELBOONLY", helpId, pageId, 0, contextMenu), m_description(std::move(description))
{
}

void PelboOnlyPanel::OnWindowCreated()
{
    if (GetPageId() != 0)
        SetControlTextRes(ID_TITLE, uint32_t(GetPageId()));
    // With no description the control keeps the layout's text and no size handler is bound.
    if (m_description.empty())
        return;
    SetControlText(ID_DESCRIPTION, m_description);
    // The description is set at run time, so the layout cannot wrap it: it takes the
    // page's width in as many lines as it needs, whenever the page is sized.
    GetWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        auto* text = FindControlOf<wxStaticText>(ID_DESCRIPTION);
        int width = event.GetSize().x;
        if (!text || width <= 0)
            return;
        // Wrap puts line breaks into the label itself, so each sizing starts from the unbroken
        // text; otherwise a widened page would keep its old breaks.
        SetControlText(ID_DESCRIPTION, m_description);
        text->Wrap(width);
        // The width stays free (-1) and only the wrapped height is demanded, so the page can still
        // become narrower.
        text->SetMinSize(wxSize(-1, text->GetBestSize().y));
        GetWindow()->Layout();
    });
}
