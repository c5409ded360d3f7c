// The server checklist of the dialogs that choose POP3 servers, over their server list
// control (a PlanServerListBox): rows are servers (by number), with their check marks
// and their order.
#pragma once

#include "sessions/ui/PlanServerListBox.h"

#include <cstdint>
#include <set>
#include <string>

class ServerChecklist {
public:
    explicit ServerChecklist(wxWindow* box) : m_box(dynamic_cast<PlanServerListBox*>(box)) {}

    void Fill(const PopChecklist& list, const std::set<uint32_t>& marked, const std::string& marker)
    {
        m_box->FillPopServers(list, marked, marker);
    }
    void ReadBack(PopChecklist& list) const { list = m_box->GetServerList(); }
    void CheckAll(bool check) { m_box->SetAllChecked(check); }
    void ToggleSelected() { m_box->ToggleSelected(); }
    void MoveSelected(int delta) { m_box->MoveSelected(delta); }
    bool CanMoveUp() const { return m_box->CanMoveUp(); }
    bool CanMoveDown() const { return m_box->CanMoveDown(); }

    PlanServerListBox* GetBox() const { return m_box; }
    size_t GetCount() const { return m_box->GetServerCount(); }

private:
    PlanServerListBox* m_box;
};
