#include "shell/frame/ToolbarPanel.h"

#include "base/UiStrings.h"
#include "shell/frame/DynamicMenu.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"

#include <algorithm>

#include <wx/settings.h>
#include <wx/wupdlock.h>

namespace toolbarpanel {

XmlRegistrar<CmdListBox, FListBoxXmlHandler> g_cmdListRegistrar("CmdListBox");

constexpr int kPageId = 10407;

size_t RowIndex(const ToolbarCommand* row) { return size_t(row - GetToolbarCommands()); }

const ToolbarCommand& RowAt(const CmdListBox& list, int n) { return GetToolbarCommands()[list.GetItemDataAt(n)]; }

} // namespace toolbarpanel

ToolbarPanel::ToolbarPanel() : OptionsPanel("DLG_CONFIG_TOOLBARS", toolbarpanel::kPageId, toolbarpanel::kPageId, 0)
{
    Bind(wxEVT_BUTTON, &ToolbarPanel::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &ToolbarPanel::OnRemove, this, ID_REMOVE);
    Bind(wxEVT_BUTTON, &ToolbarPanel::OnSeparator, this, ID_SEPARATOR);
    Bind(wxEVT_BUTTON, &ToolbarPanel::OnMoveUp, this, ID_MOVE_UP);
    Bind(wxEVT_BUTTON, &ToolbarPanel::OnMoveDown, this, ID_MOVE_DOWN);
    Bind(wxEVT_BUTTON, &ToolbarPanel::OnReset, this, ID_RESET);
    Bind(wxEVT_LISTBOX_DCLICK, &ToolbarPanel::OnAdd, this, ID_AVAILABLE);
    Bind(wxEVT_LISTBOX_DCLICK, &ToolbarPanel::OnRemove, this, ID_BUTTONS);
    Bind(wxEVT_CHOICE, &ToolbarPanel::OnToolbarChanged, this, ID_TOOLBAR);
    Bind(wxEVT_LISTBOX, &ToolbarPanel::OnSelected, this, ID_AVAILABLE, ID_BUTTONS);
}

OptionsPanel* ToolbarMgrX::CreateOptionsPage() { return new ToolbarPanel(); }

std::string ToolbarPanel::RowText(const ToolbarCommand& row)
{
    // A command's string holds its long help, then the short name the list shows.
    const std::string text = Resources::GetString(row.description);
    return row.IsSeparator() ? text : SplitAtNewline(text, true);
}

void ToolbarPanel::OnWindowCreated()
{
    m_choice = FindControlOf<FChoice>(ID_TOOLBAR);
    m_available = FindControlOf<CmdListBox>(ID_AVAILABLE);
    m_buttons = FindControlOf<CmdListBox>(ID_BUTTONS);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_ANSI_VAR_FONT);
    for (int id : {ID_AVAILABLE_HELP, ID_BUTTON_HELP})
        if (wxWindow* text = FindControl(id))
            text->SetFont(font);
    if (m_choice) {
        m_choice->Clear();
        for (size_t i = 0; i < kToolbarCount; ++i)
            m_choice->AppendWithData(Resources::GetString(g_toolbarMgr->GetDescriptor(i).title), i);
    }
}

void ToolbarPanel::LoadControls()
{
    ToolbarMgrX& mgr = *g_toolbarMgr.Get();
    m_current = int(mgr.GetActive() - &mgr.GetDescriptor(0));
    for (size_t i = 0; i < kToolbarCount; ++i)
        m_edits[i] = ToolbarEdit{int(i), mgr.GetDescriptor(i).buttons, 0, 0};
}

void ToolbarPanel::UpdateControls()
{
    if (m_choice)
        m_choice->SetSelection(m_current);
    FillLists();
}

bool ToolbarPanel::CheckData()
{
    StoreEdit();
    return true;
}

void ToolbarPanel::SaveControls()
{
    for (size_t i = 0; i < kToolbarCount; ++i)
        g_toolbarMgr->GetDescriptor(i).SetButtons(m_edits[i].list);
    // The parameter-change event then has the toolbar windows rebuilt.
    MarkParamModified(PRM_Notify_MenusAndToolbars);
}

void ToolbarPanel::FillLists()
{
    if (!m_available || !m_buttons)
        return;
    ToolbarEdit& edit = m_edits[m_current];
    const uint32_t kind = g_toolbarMgr->GetDescriptor(size_t(m_current)).kindBit;
    {
        wxWindowUpdateLocker freezeAvailable(m_available);
        wxWindowUpdateLocker freezeButtons(m_buttons);
        m_available->Clear();
        const ToolbarCommand* rows = GetToolbarCommands();
        for (size_t i = 1; i < GetToolbarCommandCount(); ++i)
            if ((rows[i].flags & kind) && std::find(edit.list.begin(), edit.list.end(), &rows[i]) == edit.list.end())
                m_available->AppendWithData(RowText(rows[i]), i);
        m_available->SelectClamped(edit.availableSelection);
        m_buttons->Clear();
        for (const ToolbarCommand* row : edit.list)
            m_buttons->AppendWithData(RowText(*row), toolbarpanel::RowIndex(row));
        m_buttons->AppendWithData(std::string(), 0);  // the place after the last button
        m_buttons->SelectClamped(edit.buttonsSelection);
    }
    UpdateButtons();
}

void ToolbarPanel::StoreEdit()
{
    if (!m_available || !m_buttons)
        return;
    ToolbarEdit& edit = m_edits[m_current];
    edit.availableSelection = m_available->GetSelection();
    edit.buttonsSelection = m_buttons->GetSelection();
    edit.list.clear();
    for (int n = 0; n + 1 < int(m_buttons->GetCount()); ++n)
        edit.list.push_back(&toolbarpanel::RowAt(*m_buttons, n));
}

void ToolbarPanel::InsertButton(int at, const ToolbarCommand& row)
{
    m_buttons->Insert(AnsiToWx(RowText(row)), unsigned(at), reinterpret_cast<void*>(toolbarpanel::RowIndex(&row)));
}

void ToolbarPanel::OnAdd(wxCommandEvent&)
{
    const int from = m_available->GetSelection();
    if (from < 0)
        return;
    const ToolbarCommand& row = toolbarpanel::RowAt(*m_available, from);
    m_available->DeleteItem(from);
    int at = m_buttons->GetSelection();
    if (at < 0)
        at = int(m_buttons->GetCount()) - 1;
    InsertButton(at, row);
    m_buttons->SetSelection(at + 1);
    SetModified();
    UpdateButtons();
}

void ToolbarPanel::OnRemove(wxCommandEvent&)
{
    const int s = m_buttons->GetSelection();
    if (s < 0 || s >= int(m_buttons->GetCount()) - 1)
        return;  // nothing or the end item: not a button
    const ToolbarCommand& row = toolbarpanel::RowAt(*m_buttons, s);
    const int next = m_buttons->DeleteItem(s);
    // The last button removed: its predecessor, not the end item, is selected.
    if (next == int(m_buttons->GetCount()) - 1 && m_buttons->GetCount() > 1)
        m_buttons->SetSelection(next - 1);
    if (!row.IsSeparator())
        m_available->SetSelection(m_available->AppendWithData(RowText(row), toolbarpanel::RowIndex(&row)));
    SetModified();
    UpdateButtons();
}

void ToolbarPanel::OnSeparator(wxCommandEvent&)
{
    int at = m_buttons->GetSelection();
    if (at < 0)
        at = int(m_buttons->GetCount()) - 1;
    InsertButton(at, GetToolbarCommands()[0]);
    m_buttons->SetSelection(at + 1);
    SetModified();
    UpdateButtons();
}

void ToolbarPanel::Move(int delta)
{
    const int s = m_buttons->GetSelection();
    const int buttons = int(m_buttons->GetCount()) - 1;
    if (s < 0 || s >= buttons || s + delta < 0 || s + delta >= buttons)
        return;
    {
        wxWindowUpdateLocker freeze(m_buttons);
        const ToolbarCommand& row = toolbarpanel::RowAt(*m_buttons, s);
        m_buttons->Delete(unsigned(s));
        InsertButton(s + delta, row);
        m_buttons->SetSelection(s + delta);
    }
    SetModified();
    UpdateButtons();
}

void ToolbarPanel::OnReset(wxCommandEvent&)
{
    ToolbarEdit& edit = m_edits[m_current];
    edit.availableSelection = 0;
    edit.buttonsSelection = 0;
    g_toolbarMgr->GetDefaultButtons(size_t(m_current), edit.list);
    FillLists();
    SetModified();
}

void ToolbarPanel::OnToolbarChanged(wxCommandEvent&)
{
    StoreEdit();
    m_current = int(m_choice->GetItemDataAt(m_choice->GetSelection()));
    FillLists();
}

void ToolbarPanel::UpdateButtons()
{
    if (!m_available || !m_buttons)
        return;
    const int a = int(m_available->GetCount());
    const int b = int(m_buttons->GetCount());
    const int s = m_buttons->GetSelection();
    const bool canRemove = b > 1 && s >= 0 && s < b - 1;
    const bool canUp = canRemove && s > 0;
    const bool canDown = b > 1 && s >= 0 && s < b - 2;
    // A button about to be disabled hands the keyboard focus on first.
    wxWindow* focus = wxWindow::FindFocus();
    auto handOn = [&](int id, bool enabled, int to) {
        if (!enabled && focus && FindControl(id) == focus)
            FocusControl(to);
    };
    handOn(ID_ADD, a > 0, ID_REMOVE);
    handOn(ID_REMOVE, canRemove, ID_ADD);
    handOn(ID_MOVE_UP, canUp, canRemove ? ID_MOVE_DOWN : ID_ADD);
    handOn(ID_MOVE_DOWN, canDown, canRemove ? ID_MOVE_UP : ID_ADD);
    EnableControl(ID_ADD, a > 0);
    EnableControl(ID_REMOVE, canRemove);
    EnableControl(ID_MOVE_UP, canUp);
    EnableControl(ID_MOVE_DOWN, canDown);
    ShowCommand(m_available, ID_AVAILABLE_HELP, ID_AVAILABLE_BITMAP);
    ShowCommand(m_buttons, ID_BUTTON_HELP, ID_BUTTON_BITMAP);
}

void ToolbarPanel::ShowCommand(CmdListBox* list, int textId, int bitmapId)
{
    const int n = list->GetSelection();
    const bool endItem = list == m_buttons && n == int(list->GetCount()) - 1;
    if (n < 0 || endItem || toolbarpanel::RowAt(*list, n).IsSeparator()) {
        SetControlText(textId, std::string());
        SetControlBitmap(bitmapId, wxNullBitmap);
        return;
    }
    const ToolbarCommand& row = toolbarpanel::RowAt(*list, n);
    SetControlText(textId, GetCommandText(row.id, false));
    SetControlBitmap(bitmapId, LoadResourceBitmap(row.name));
}
