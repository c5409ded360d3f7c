/*
 * Runs a list of POP3 servers on a check list box, with m_servers holding the server number of
 * each row. Fill sets up both, ReadBack joins the numbers with the checks in the box, and a move
 * changes both so that row n still belongs to m_servers[n].
 */
#include "sessions/ui/ServerChecklist.h"

#include "ui/WxText.h"

#include <utility>

#include <wx/checklst.h>

void ServerChecklist::Fill(const PopChecklist& list, const std::set<uint32_t>& marked, const std::string& marker)
{
    m_box->Clear();
    m_servers.clear();
    for (const auto& [server, checked] : list) {
        std::string name = PopServerMgrX::GetName(server);
        if (marked.count(server))
            name += marker;
        unsigned row = m_box->Append(AnsiToWx(name));
        m_box->Check(row, checked);
        m_servers.push_back(server);
    }
}

void ServerChecklist::ReadBack(PopChecklist& list) const
{
    // The caller's old entries are dropped first, so the result holds just the rows in their
    // present order.
    list.clear();
    for (size_t row = 0; row < m_servers.size(); ++row)
        list.emplace_back(m_servers[row], m_box->IsChecked(unsigned(row)));
}

void ServerChecklist::CheckAll(bool check)
{
    for (size_t row = 0; row < m_servers.size(); ++row)
        m_box->Check(unsigned(row), check);
}

void ServerChecklist::ToggleSelected()
{
    int row = m_box->GetSelection();
    if (row != wxNOT_FOUND)
        m_box->Check(unsigned(row), !m_box->IsChecked(unsigned(row)));
}

void ServerChecklist::MoveSelected(int delta)
{
    int row = m_box->GetSelection();
    if (row == wxNOT_FOUND)
        return;
    // With three rows, moving row 0 up gives -1 and moving row 2 down gives 3; both are refused.
    int other = row + delta;
    if (other < 0 || size_t(other) >= m_servers.size())
        return;
    // The two rows trade places, so this row's label and check are saved before the other's
    // overwrite them.
    wxString label = m_box->GetString(unsigned(row));
    bool checked = m_box->IsChecked(unsigned(row));
    m_box->SetString(unsigned(row), m_box->GetString(unsigned(other)));
    m_box->Check(unsigned(row), m_box->IsChecked(unsigned(other)));
    m_box->SetString(unsigned(other), label);
    m_box->Check(unsigned(other), checked);
    std::swap(m_servers[size_t(row)], m_servers[size_t(other)]);
    m_box->SetSelection(other);
}

bool ServerChecklist::CanMoveUp() const { return m_box->GetSelection() > 0; }

bool ServerChecklist::CanMoveDown() const
{
    int row = m_box->GetSelection();
    return row != wxNOT_FOUND && size_t(row) + 1 < m_servers.size();
}
