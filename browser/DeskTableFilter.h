// The part of the desk table a cabinet shows: collapsed desks and folders hide what
// lies below them, the all-folders desk may be hidden, and a cabinet may show one desk
// only. The filter maps visible positions to desk-table rows and back, keeps the set
// of collapsed rows across every change of the document, and turns the document's
// notices into notices about visible positions for its subclass. UI thread only.
#pragma once

#include "browser/DeskTable.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class DeskTableFilter : public DeskTableDocView {
public:
    // Attached to the desks document; no entries until SetState.
    DeskTableFilter();
    ~DeskTableFilter() override;

    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;
    // The document's notices: hint 0, 1, 4 or 5 with its argument.
    virtual void OnUpdate(int32_t hint, int32_t value, intptr_t data);
    // For the subclass: old visible index -> new one after a rebuild; one visible
    // row changed; one visible row's text changed.
    virtual void OnRowsChanged(const RowMap&) {}
    virtual void OnRowChanged(int) {}
    virtual void OnRowTextChanged(int) {}

    // Mode 0 shows all desks, any other one desk. A desk that is unknown, or the
    // hidden all-folders desk, gives mode 0. Rebuilds the entries without telling the
    // subclass.
    void SetState(int mode, uint32_t deskUid, const BitSet& collapsed);
    int GetMode() const { return m_mode; }
    uint32_t GetShownDesk() const { return m_desk; }
    const BitSet& GetCollapsed() const { return m_collapsed; }

    // Rebuilds the entries (carrying the collapsed set through the row map when one is
    // given); returns the new visible index of the current row or of its nearest
    // visible ancestor, -1 when none is visible or no current index was given.
    int Rebuild(int current, const RowMap* rowMap);

    int GetCount() const { return int(m_entries.size()); }
    // The entry's row; at or past the end the row after the shown rows; -1 for a
    // negative index.
    int VisibleToRow(int index) const;
    int RowToVisible(int row) const;
    uint32_t GetEntryId(int index) const;
    DeskRowInfo GetRowInfo(int index) const;
    DocKey GetRowKey(int index) const;
    BitSet ToRowSet(const BitSet& visible) const;
    int GetOwnerIndex(int index) const;
    int GetParentRow(int index) const;
    uint32_t GetDeskUid(int index) const;
    std::string GetRowDeskName(int index) const;
    std::string GetShownDeskName() const;
    void GetSelectedDesks(const BitSet& visible, std::set<uint32_t>& uids) const;
    int VisibleIndexOfDesk(uint32_t uid) const;

    int ShowOneDesk(uint32_t uid, int current);
    int ShowDeskOfRow(int index);
    int ShowAllDesks(int current);
    // Collapses or expands the expandable rows of the selection (or, without one,
    // every expandable row shown); returns the new current index.
    int SetCollapsed(bool collapse, const BitSet* selection, int current);
    // Whether SetCollapsed with the same arguments would change a row (a folder
    // without subfolders neither expands nor collapses).
    bool CanSetCollapsed(bool collapse, const BitSet* selection) const;
    // Expands the row's ancestors so that it shows; returns the new current index.
    int Reveal(int row, int current);

    // ",<desk UID>:<folder id in 8 hex digits>" per collapsed folder row and
    // ",<desk UID>" per collapsed desk row, in row order.
    void SaveCollapsed(std::string& text) const;
    // The collapsed set named by the tokens; tokens naming no expandable row are
    // ignored.
    void LoadCollapsed(const std::vector<std::string>& tokens, BitSet& collapsed) const;

private:
    struct Entry {
        uint32_t id;
        int row;
        int deskIndex;  // the visible index of the entry's desk row, -1 when hidden
        bool isDesk;
    };
    void BuildEntries();
    bool IsExpandable(int row) const;
    // The expandable rows of the selection whose collapsed state is not the one
    // asked for (without a selection, of every row shown), each handed to the visitor.
    void ForRowsToChange(bool collapse, const BitSet* selection, const std::function<void(int)>& visit) const;

    int m_mode = 0;
    uint32_t m_desk = 0;
    BitSet m_collapsed;
    std::vector<Entry> m_entries;
    std::vector<int> m_rowToVisible;
};
