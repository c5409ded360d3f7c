// A check list of servers whose rows can be moved: the order and the checks are what
// the user chooses (which POP3 servers a mail check visits, and in which order). Beside
// the rows the control keeps one value per row: the server number in the low 31 bits,
// bit 31 set when the row's label carries the listing mark.
#pragma once

#include "sessions/ServerMgrs.h"
#include "ui/XmlRegistrar.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include <wx/checklst.h>

class PlanServerListBox : public wxCheckListBox {
public:
    PlanServerListBox() = default;

    // The list among the window's children with that id; null when there is none or
    // it is another control.
    static PlanServerListBox* Find(wxWindow* window, int id);

    // One row per entry with the server's name; the servers of `marked` get the
    // marker after their name. Nothing is selected afterwards.
    void FillPopServers(const PopChecklist& list, const std::set<uint32_t>& marked, const std::string& marker);
    // The rows from top to bottom: {server, check}.
    PopChecklist GetServerList() const;
    void SetAllChecked(bool checked);
    // Inverts the check of the selected row; its index, or -1 when none is selected.
    int ToggleSelected();
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    // Moves the selected row one place up (-1) or down (+1) when it can go there.
    void MoveSelected(int delta);
    // Moves the row at index to index + delta with its label, check and value, and
    // selects it there.
    void MoveItem(int index, int delta);

    size_t GetServerCount() const { return m_values.size(); }
    uint32_t GetServer(size_t row) const { return m_values[row] & kUidMask; }

    static constexpr uint32_t kListedBit = 0x80000000u;
    static constexpr uint32_t kUidMask = 0x7FFFFFFFu;

private:
    std::vector<uint32_t> m_values;
};

class PlanServerListBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit PlanServerListBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};
