#include "sessions/ui/PlanServerListBox.h"

#include "ui/WxText.h"

namespace {

XmlRegistrar<PlanServerListBox, PlanServerListBoxXmlHandler> g_planServerListBoxRegistrar("PlanServerListBox");

} // namespace

PlanServerListBox* PlanServerListBox::Find(wxWindow* window, int id)
{
    return window ? dynamic_cast<PlanServerListBox*>(window->FindWindow(id)) : nullptr;
}

void PlanServerListBox::FillPopServers(const PopChecklist& list, const std::set<uint32_t>& marked,
                                       const std::string& marker)
{
    Clear();
    m_values.clear();
    for (const auto& [server, checked] : list) {
        std::string name = PopServerMgrX::GetName(server);
        if (marked.count(server))
            name += marker;
        unsigned row = Append(AnsiToWx(name));
        Check(row, checked);
        m_values.push_back(server & kUidMask);
    }
}

PopChecklist PlanServerListBox::GetServerList() const
{
    PopChecklist list;
    for (size_t row = 0; row < m_values.size(); ++row)
        list.emplace_back(m_values[row] & kUidMask, IsChecked(unsigned(row)));
    return list;
}

void PlanServerListBox::SetAllChecked(bool checked)
{
    for (size_t row = 0; row < m_values.size(); ++row)
        Check(unsigned(row), checked);
}

int PlanServerListBox::ToggleSelected()
{
    int row = GetSelection();
    if (row == wxNOT_FOUND)
        return -1;
    Check(unsigned(row), !IsChecked(unsigned(row)));
    return row;
}

bool PlanServerListBox::CanMoveUp() const { return GetSelection() > 0; }

bool PlanServerListBox::CanMoveDown() const
{
    int row = GetSelection();
    return row != wxNOT_FOUND && size_t(row) + 1 < m_values.size();
}

void PlanServerListBox::MoveSelected(int delta)
{
    if (delta < 0 ? CanMoveUp() : CanMoveDown())
        MoveItem(GetSelection(), delta < 0 ? -1 : 1);
}

void PlanServerListBox::MoveItem(int index, int delta)
{
    int target = index + delta;
    if (index < 0 || target < 0 || size_t(index) >= m_values.size() || size_t(target) >= m_values.size())
        return;
    wxString label = GetString(unsigned(index));
    bool checked = IsChecked(unsigned(index));
    uint32_t value = m_values[size_t(index)];
    Delete(unsigned(index));
    m_values.erase(m_values.begin() + index);
    Insert(label, unsigned(target));
    Check(unsigned(target), checked);
    m_values.insert(m_values.begin() + target, value);
    SetSelection(target);
}

PlanServerListBoxXmlHandler::PlanServerListBoxXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    AddListBoxStyles();
    AddWindowStyles();
}

wxObject* PlanServerListBoxXmlHandler::DoCreateResource()
{
    auto* list = dynamic_cast<PlanServerListBox*>(CreateInstance());
    wxCHECK_MSG(list, nullptr, "a PlanServerListBox layout object needs a PlanServerListBox");
    list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, nullptr, GetStyle(), wxDefaultValidator,
                 GetName());
    SetupWindow(list);
    return list;
}
