// The server checklist of the dialogs that choose POP3 servers: a check-list box whose
// rows are servers (by number), with their check marks and their order.
#pragma once

#include "sessions/ServerMgrs.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class wxCheckListBox;

class ServerChecklist {
public:
    explicit ServerChecklist(wxCheckListBox* box) : m_box(box) {}

    // The rows of the list with the servers' names; the servers of `marked` get the
    // marker after their name.
    void Fill(const PopChecklist& list, const std::set<uint32_t>& marked, const std::string& marker);
    // The rows as they stand, in their order.
    void ReadBack(PopChecklist& list) const;
    void CheckAll(bool check);
    void ToggleSelected();
    // Moves the selected row one place up (-1) or down (+1); the selection follows.
    void MoveSelected(int delta);
    bool CanMoveUp() const;
    bool CanMoveDown() const;

    wxCheckListBox* GetBox() const { return m_box; }
    size_t GetCount() const { return m_servers.size(); }

private:
    wxCheckListBox* m_box;
    std::vector<uint32_t> m_servers;
};
