// A check list of servers whose rows can be moved: the order and the checks are what
// the user chooses (which POP3 servers a mail check visits, and in which order; which
// news servers a folder's news plan uses for headers, bodies and posting). Beside the
// rows the control keeps one value per row: the server number in the low 31 bits, bit
// 31 set when the row's label carries the listing mark " *" (the group directory lists
// the typed group on that server).
//
// A row's label is always rebuilt from its parts in one order: the server's name, the
// listing mark, then the row's suffix (the "not in use" text of a disabled news
// server, or a caller's marker). So a mark that comes and goes never eats into the
// suffix or lands behind it.
#pragma once

#include "sessions/ServerMgrs.h"
#include "store/NewsPlan.h"
#include "base/UiStrings.h"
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

    // The UI strings of the suffixes: a news server switched off, a server being
    // checked (Fill).
    static constexpr uint32_t kMsgNotInUse = 11935;
    static constexpr uint32_t kMsgInSet = 12541;

    // One row per entry with the server's name; the servers of `marked` get the
    // marker after their name. Nothing is selected afterwards.
    void FillPopServers(const PopChecklist& list, const std::set<uint32_t>& marked, const std::string& marker);
    // A news plan's list: a row per entry whose server the index knows (Contains,
    // GetName, IsEnabled), in the list's order, with the listing mark for the servers
    // of `listing` and UI string 11935 after a server that is switched off; entries of
    // unknown servers are left out. The first row is selected.
    template <class Index>
    void FillForPlan(const std::vector<PlanServer>& list, const Index& index, const std::set<uint32_t>& listing);
    // The same without listing marks: the servers of `inSet` (when given) get UI string
    // 12541 after their name, and whether a server is switched off is not shown.
    template <class Index>
    void Fill(const std::vector<PlanServer>& list, const std::set<uint32_t>* inSet, const Index& index);
    // Each row whose server's membership of the set differs from its mark gets the mark
    // or loses it; order, checks and the selection stay.
    void RefreshListingMarks(const std::set<uint32_t>& listing);
    // The rows from top to bottom: {server, check}.
    PopChecklist GetServerList() const;
    std::vector<PlanServer> GetPlanServers() const;
    bool IsListed(size_t row) const { return (m_values[row] & kListedBit) != 0; }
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
    struct Row {
        uint32_t value = 0;  // the server, and kListedBit while the mark shows
        bool checked = false;
        std::string name;
        std::string suffix;
    };
    static wxString Label(const Row& row);
    void SetRows(const std::vector<Row>& rows, bool selectFirst);

    std::vector<uint32_t> m_values;
    std::vector<std::string> m_names;
    std::vector<std::string> m_suffixes;
};

template <class Index>
void PlanServerListBox::FillForPlan(const std::vector<PlanServer>& list, const Index& index,
                                    const std::set<uint32_t>& listing)
{
    std::vector<Row> rows;
    for (const PlanServer& entry : list) {
        if (!index.Contains(entry.uid))
            continue;
        Row row;
        row.value = (entry.uid & kUidMask) | (listing.count(entry.uid) ? kListedBit : 0);
        row.checked = entry.checked;
        row.name = index.GetName(entry.uid);
        if (!index.IsEnabled(entry.uid))
            row.suffix = Resources::GetString(kMsgNotInUse);
        rows.push_back(std::move(row));
    }
    SetRows(rows, true);
}

template <class Index>
void PlanServerListBox::Fill(const std::vector<PlanServer>& list, const std::set<uint32_t>* inSet, const Index& index)
{
    std::vector<Row> rows;
    for (const PlanServer& entry : list) {
        if (!index.Contains(entry.uid))
            continue;
        Row row;
        row.value = entry.uid & kUidMask;
        row.checked = entry.checked;
        row.name = index.GetName(entry.uid);
        if (inSet && inSet->count(entry.uid))
            row.suffix = Resources::GetString(kMsgInSet);
        rows.push_back(std::move(row));
    }
    SetRows(rows, true);
}

class PlanServerListBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit PlanServerListBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};
