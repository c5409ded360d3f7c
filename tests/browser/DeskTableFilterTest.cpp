// The cabinet's filter over the desk table: hidden and single desks, collapsed rows
// across changes, visible positions and the collapsed set's text.
#include "tests/browser/DeskFixture.h"

#include "browser/DeskTableFilter.h"

namespace browsertest {
namespace {

// What the subclass hears.
class RecordingFilter : public DeskTableFilter {
public:
    void OnRowsChanged(const RowMap& map) override { rowMaps.push_back(map.GetCount()); }
    void OnRowChanged(int index) override { changed.push_back(index); }
    void OnRowTextChanged(int index) override { text.push_back(index); }

    // The visible rows as "[desk] folder .subfolder", a '+' on collapsed rows.
    std::string Shown() const
    {
        std::string shown;
        for (int i = 0; i < GetCount(); ++i) {
            const DeskRowInfo info = GetRowInfo(i);
            if (!shown.empty())
                shown += " ";
            shown += info.kind == 0 ? "[" + info.name + "]" : std::string(info.depth - 1, '.') + info.name;
            if (info.collapsed)
                shown += "+";
        }
        return shown;
    }

    std::vector<int> rowMaps, changed, text;
};

// Rows: 0 [All] 1 A 2 Mail 3 .Lists 4 ..Deep 5 B 6 [Three] 7 A 8 [Five] 9 Mail
// 10 .Lists 11 ..Deep 12 B.
class DeskTableFilterTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        Add(1, "A");
        Add(0x2A, "Mail");
        Add(0x2B, "Lists");
        Add(0x2C, "Deep");
        Add(2, "B");
        Load("<Folder><U>1</U></Folder><Folder><U>2A</U><Children><Folder><U>2B</U><Children><Folder><U>2C</U>"
             "</Folder></Children></Folder></Children></Folder><Folder><U>2</U></Folder>",
             DeskXml(1, "All", 1, {1, 0x2A, 2}) + DeskXml(3, "Three", 0, {1}) + DeskXml(5, "Five", 0, {0x2A, 2}));
        m_filter = std::make_unique<RecordingFilter>();
        m_filter->SetState(0, 0, BitSet());
    }
    void TearDown() override
    {
        m_filter.reset();
        DeskTest::TearDown();
    }
    static BitSet Set(std::initializer_list<int> bits)
    {
        BitSet set;
        for (int bit : bits)
            set.Set(bit);
        return set;
    }

    int Collapse(bool collapse, std::initializer_list<int> visible, int current)
    {
        const BitSet selection = Set(visible);
        return m_filter->SetCollapsed(collapse, &selection, current);
    }

    std::unique_ptr<RecordingFilter> m_filter;
};

TEST_F(DeskTableFilterTest, HiddenAndSingleDesks)
{
    RecordingFilter& f = *m_filter;
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three] A [Five] Mail .Lists ..Deep B");
    EXPECT_TRUE(f.rowMaps.empty());  // SetState tells the subclass nothing

    SetHideAllFoldersDesk(true);
    EXPECT_EQ(f.Shown(), "[Three] A [Five] Mail .Lists ..Deep B");
    EXPECT_EQ(f.rowMaps, (std::vector<int>{13}));
    EXPECT_EQ(f.RowToVisible(2), -1);
    EXPECT_EQ(f.VisibleToRow(0), 6);
    EXPECT_EQ(f.GetDeskUid(1), 3u);
    EXPECT_EQ(f.GetOwnerIndex(4), 2);
    EXPECT_EQ(f.VisibleIndexOfDesk(1), -1);
    // The hidden desk cannot be shown alone.
    f.SetState(1, 1, BitSet());
    EXPECT_EQ(f.GetMode(), 0);

    // One desk: its folders only, no desk row.
    EXPECT_EQ(f.ShowOneDesk(3, -1), -1);
    EXPECT_EQ(f.Shown(), "A");
    EXPECT_EQ(f.GetDeskUid(0), 3u);
    EXPECT_EQ(f.GetOwnerIndex(0), -1);
    EXPECT_EQ(f.GetShownDeskName(), "Three");
    // Past the end: the next desk's row, or the row count for the last desk.
    EXPECT_EQ(f.VisibleToRow(1), 8);
    EXPECT_EQ(f.VisibleToRow(-1), -1);
    EXPECT_EQ(f.ShowOneDesk(5, -1), -1);
    EXPECT_EQ(f.VisibleToRow(f.GetCount()), 13);
    std::set<uint32_t> desks;
    f.GetSelectedDesks(Set({0, 1}), desks);
    EXPECT_EQ(desks, (std::set<uint32_t>{5}));

    // Back to all desks: without a current row, the place of the desk shown before.
    EXPECT_EQ(f.ShowAllDesks(-1), 2);
    EXPECT_EQ(f.VisibleToRow(f.GetCount()), 13);
    EXPECT_EQ(f.ShowOneDesk(5, -1), -1);
    // With a current row: its new index (Lists of desk Five).
    EXPECT_EQ(f.ShowAllDesks(1), 4);

    // The desk shown alone is deleted: all desks at the next change.
    f.ShowOneDesk(5, -1);
    f.GetDeskTable()->DeleteDesks({5});
    EXPECT_EQ(f.GetMode(), 0);
    EXPECT_EQ(f.Shown(), "[Three] A");
}

TEST_F(DeskTableFilterTest, CollapsedRows)
{
    RecordingFilter& f = *m_filter;
    // Lists of desk Five collapsed: Deep hides, B stays; the current row (Deep)
    // becomes its nearest visible ancestor.
    EXPECT_EQ(Collapse(true, {10}, 11), 10);
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three] A [Five] Mail .Lists+ B");
    // Not expandable (A has no subfolders): nothing changes.
    EXPECT_EQ(Collapse(true, {7}, 3), 3);
    // The desk collapsed and expanded again: Lists is still collapsed.
    Collapse(true, {8}, -1);
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three] A [Five]+");
    Collapse(false, {8}, -1);
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three] A [Five] Mail .Lists+ B");

    // Desk 3 and folder 2A on desk 5 collapsed: their text, in row order.
    Collapse(false, {10}, -1);
    Collapse(true, {9, 6}, -1);
    std::string text;
    f.SaveCollapsed(text);
    EXPECT_EQ(text, ",3,5:0000002A");
    BitSet loaded;
    f.LoadCollapsed({"3", "5:0000002A", "5:00000099", "x", "7", "1:00000001"}, loaded);
    f.SetState(0, 0, loaded);
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three]+ [Five] Mail+ B");

    // Revealing Deep on desk Five expands its ancestors.
    EXPECT_EQ(f.Reveal(11, 8), 8);
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three]+ [Five] Mail .Lists ..Deep B");

    // One desk: collapsing everything touches only its rows.
    f.ShowOneDesk(5, -1);
    f.SetCollapsed(true, nullptr, -1);
    EXPECT_EQ(f.Shown(), "Mail+ B");
    f.ShowAllDesks(0);
    EXPECT_EQ(f.Shown(), "[All] A Mail .Lists ..Deep B [Three]+ [Five] Mail+ B");
    f.SetCollapsed(true, nullptr, -1);
    EXPECT_EQ(f.Shown(), "[All]+ [Three]+ [Five]+");

    // A change of structure carries the collapsed rows to their new numbers.
    f.GetDeskTable()->DeleteDesks({3});
    EXPECT_EQ(f.Shown(), "[All]+ [Five]+");
    // Counts of a hidden folder reach its nearest visible ancestor.
    f.changed.clear();
    m_mgr->UpdateCounters(0x2C, 1, 1, 0, false);
    EXPECT_EQ(f.changed, (std::vector<int>{0, 1}));
    // A rename of a visible row reaches the subclass.
    f.SetCollapsed(false, nullptr, -1);
    f.text.clear();
    f.GetDeskTable()->RenameRow(6, "Fifth");
    EXPECT_EQ(f.text, (std::vector<int>{f.RowToVisible(6)}));
}

} // namespace
} // namespace browsertest
