/*
 * Keeps the rows of a check list in step with three vectors: row n of the control belongs to
 * m_values[n], m_names[n] and m_suffixes[n]. The fill methods build Row records and pass them to
 * SetRows, which replaces everything; later changes edit a row in place or move it in the control
 * and the vectors alike. The checks live in the control alone and are read from it when the list
 * is handed back.
 */
#include "sessions/ui/PlanServerListBox.h"

#include "ui/WxText.h"

namespace {

XmlRegistrar<PlanServerListBox, PlanServerListBoxXmlHandler> g_planServerListBoxRegistrar("PlanServerListBox");

} // namespace

PlanServerListBox* PlanServerListBox::Find(wxWindow* window, int id)
{
    return window ? dynamic_cast<PlanServerListBox*>(window->FindWindow(id)) : nullptr;
}

wxString PlanServerListBox::Label(const Row& row)
{
    // The suffix is joined without a separator and must bring its own blank: value 0x80000005,
    // name "alpha" and suffix " (off)" give "alpha * (off)".
    return AnsiToWx(row.name + ((row.value & kListedBit) ? " *" : "") + row.suffix);
}

void PlanServerListBox::SetRows(const std::vector<Row>& rows, bool selectFirst)
{
    Clear();
    m_values.clear();
    m_names.clear();
    m_suffixes.clear();
    for (const Row& row : rows) {
        // The vectors grow at the back, so they match the rows only while Append adds at the end;
        // the list must not be a sorting one.
        unsigned n = Append(Label(row));
        Check(n, row.checked);
        m_values.push_back(row.value);
        m_names.push_back(row.name);
        m_suffixes.push_back(row.suffix);
    }
    if (selectFirst && !rows.empty())
        SetSelection(0);
}

void PlanServerListBox::FillPopServers(const PopChecklist& list, const std::set<uint32_t>& marked,
                                       const std::string& marker)
{
    std::vector<Row> rows;
    for (const auto& [server, checked] : list) {
        Row row;
        // Bit 31 is cleared here, so these rows start without the listing mark.
        row.value = server & kUidMask;
        row.checked = checked;
        row.name = PopServerMgrX::GetName(server);
        if (marked.count(server))
            row.suffix = marker;
        rows.push_back(std::move(row));
    }
    SetRows(rows, false);
}

void PlanServerListBox::RefreshListingMarks(const std::set<uint32_t>& listing)
{
    const int selected = GetSelection();
    for (size_t n = 0; n < m_values.size(); ++n) {
        const bool listed = listing.count(m_values[n] & kUidMask) != 0;
        // Rows whose mark is already right are left untouched. With value 0x80000007 and 7 missing
        // from the set, the row goes on, its value becomes 7 and its label loses " *".
        if (listed == ((m_values[n] & kListedBit) != 0))
            continue;
        m_values[n] = listed ? (m_values[n] | kListedBit) : (m_values[n] & kUidMask);
        // Read before the text changes and set again afterwards, so the check survives whatever
        // SetString does to the row.
        const bool checked = IsChecked(unsigned(n));
        SetString(unsigned(n), Label({m_values[n], checked, m_names[n], m_suffixes[n]}));
        Check(unsigned(n), checked);
    }
    if (selected != wxNOT_FOUND && GetSelection() != selected)
        SetSelection(selected);
}

std::vector<PlanServer> PlanServerListBox::GetPlanServers() const
{
    std::vector<PlanServer> list;
    for (size_t row = 0; row < m_values.size(); ++row)
        list.push_back({m_values[row] & kUidMask, IsChecked(unsigned(row))});
    return list;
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

// wxNOT_FOUND is -1, so this one test refuses both no selection and the top row.
bool PlanServerListBox::CanMoveUp() const { return GetSelection() > 0; }

bool PlanServerListBox::CanMoveDown() const
{
    int row = GetSelection();
    // Without the first test, -1 cast to size_t plus 1 would wrap to 0 and pass for a list with
    // rows.
    return row != wxNOT_FOUND && size_t(row) + 1 < m_values.size();
}

void PlanServerListBox::MoveSelected(int delta)
{
    // Only the sign of delta counts, and 0 is taken as down.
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
    std::string name = m_names[size_t(index)];
    std::string suffix = m_suffixes[size_t(index)];
    // The target counts positions after the removal: moving A down in A, B, C leaves B, C, and
    // inserting at 1 gives B, A, C. The vectors repeat the same erase and insert to stay aligned.
    Delete(unsigned(index));
    m_values.erase(m_values.begin() + index);
    m_names.erase(m_names.begin() + index);
    m_suffixes.erase(m_suffixes.begin() + index);
    Insert(label, unsigned(target));
    Check(unsigned(target), checked);
    m_values.insert(m_values.begin() + target, value);
    m_names.insert(m_names.begin() + target, std::move(name));
    m_suffixes.insert(m_suffixes.begin() + target, std::move(suffix));
    // The selection follows the row, so repeated MoveSelected calls carry the same row onward.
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
    // Created with no items, matching the empty vectors; SetupWindow comes after because it works
    // on the created window.
    list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, nullptr, GetStyle(), wxDefaultValidator,
                 GetName());
    SetupWindow(list);
    return list;
}
