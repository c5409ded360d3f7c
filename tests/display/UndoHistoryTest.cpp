#include "display/edit/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ptr<TextBuf> Piece(const std::string& bytes)
{
    Ptr<TextBuf> p(new TextBuf);
    p->Clear();
    p->Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    return p;
}

std::string Bytes(const Ptr<TextBuf>& p)
{
    return p ? p->Text() : std::string("<null>");
}

// Records what it was asked to apply and answers a prepared removed text.
class RecordingEditor : public UndoEditor {
public:
    struct Applied {
        int kind;
        int32_t selA, selB, at, back, count;
        std::string text;
    };
    std::vector<Applied> applied;
    std::string nextRemoved;  // empty: nothing removed (null)

    void ApplyEdit(const UndoRecord& r, Ptr<TextBuf>& removed) override
    {
        applied.push_back({r.kind, r.selectionA, r.selectionB, r.at, r.back, r.count, Bytes(r.text)});
        if (!nextRemoved.empty())
            removed = Piece(nextRemoved);
    }
};

TEST(UndoHistoryTest, FreshHistoryHasNothingToUndoOrRedo)
{
    UndoHistory h;
    RecordingEditor ed;
    int u = 0, r = 0;
    h.GetKinds(u, r);
    EXPECT_EQ(7, u);
    EXPECT_EQ(7, r);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
    EXPECT_FALSE(h.Undo(ed));
    EXPECT_FALSE(h.Redo(ed));
    EXPECT_TRUE(ed.applied.empty());
}

TEST(UndoHistoryTest, MergeRules)
{
    {   // three kind-1 edits at the record's position merge, texts in order
        UndoHistory h;
        Ptr<TextBuf> first = Piece("a");
        h.Record(1, 5, 5, 10, first, 10, 0);
        h.Record(1, 5, 5, 10, Piece("b"), 10, 0);
        h.Record(1, 5, 5, 10, Piece("c"), 10, 0);
        ASSERT_EQ(1u, h.UndoCount());
        EXPECT_EQ("abc", Bytes(h.UndoTop().text));
        EXPECT_EQ("a", Bytes(first));   // the reported piece itself is left alone
        EXPECT_EQ(10, h.UndoTop().at);
    }
    {   // kind 2 at T.at - length(text) goes in front and moves at and back
        UndoHistory h;
        h.Record(2, 0, 0, 10, Piece("c"), 10, 0);
        h.Record(2, 0, 0, 9, Piece("b"), 9, 0);
        h.Record(2, 0, 0, 7, Piece("xa"), 7, 0);
        ASSERT_EQ(1u, h.UndoCount());
        EXPECT_EQ("xabc", Bytes(h.UndoTop().text));
        EXPECT_EQ(7, h.UndoTop().at);
        EXPECT_EQ(7, h.UndoTop().back);
    }
    {   // kind 6 at T.at + T.count adds counts; texts appended, or the first one kept
        UndoHistory h;
        h.Record(6, 3, 3, 3, Ptr<TextBuf>(), 3, 1);
        h.Record(6, 3, 3, 4, Piece("q"), 4, 2);
        h.Record(6, 3, 3, 6, Piece("r"), 6, 1);
        ASSERT_EQ(1u, h.UndoCount());
        EXPECT_EQ(4, h.UndoTop().count);
        EXPECT_EQ("qr", Bytes(h.UndoTop().text));
    }
    struct NoMerge {
        const char* what;
        int kind2;
        int32_t selA, selB, at;
        bool text;
    };
    // The first record is always kind 1 / 2 / 6 at 10 with text "a", count 1.
    const NoMerge cases[] = {
        {"other kind", 0, 0, 0, 10, true},
        {"selection", 1, 2, 4, 10, true},
        {"kind 1 elsewhere", 1, 0, 0, 11, true},
        {"kind 1 without text", 1, 0, 0, 10, false},
        {"kind 2 not adjacent", 2, 0, 0, 10, true},
        {"kind 6 not at at + count", 6, 0, 0, 10, true},
    };
    for (const NoMerge& c : cases) {
        SCOPED_TRACE(c.what);
        UndoHistory h;
        int first = c.kind2 == 0 ? 1 : c.kind2;
        h.Record(first, 0, 0, 10, Piece("a"), 10, 1);
        h.Record(c.kind2, c.selA, c.selB, c.at, c.text ? Piece("b") : Ptr<TextBuf>(), c.at, 1);
        EXPECT_EQ(2u, h.UndoCount());
    }
}

TEST(UndoHistoryTest, PositionArithmeticOfNewRecords)
{
    UndoHistory h;
    // at after back: at' = at + count; back unchanged
    h.Record(0, 1, 2, 20, Piece("xyz"), 15, 4);
    EXPECT_EQ(24, h.UndoTop().at);
    EXPECT_EQ(15, h.UndoTop().back);
    // back after at with a text: back' = back - length(text)
    h.Record(3, 1, 2, 5, Piece("xyz"), 12, 4);
    EXPECT_EQ(5, h.UndoTop().at);
    EXPECT_EQ(9, h.UndoTop().back);
    // back after at without a text: back unchanged
    h.Record(4, 1, 2, 5, Ptr<TextBuf>(), 12, 4);
    EXPECT_EQ(12, h.UndoTop().back);
}

TEST(UndoHistoryTest, UndoRedoMakeOppositeRecords)
{
    UndoHistory h;
    RecordingEditor ed;
    h.Record(1, 4, 8, 10, Piece("old"), 10, 2);   // at == back
    ed.nextRemoved = "ne";
    ASSERT_TRUE(h.Undo(ed));
    ASSERT_EQ(1u, ed.applied.size());
    EXPECT_EQ("old", ed.applied[0].text);
    EXPECT_EQ(4, ed.applied[0].selA);
    EXPECT_EQ(8, ed.applied[0].selB);
    EXPECT_FALSE(h.CanUndo());
    ASSERT_TRUE(h.CanRedo());
    // opposite: at = back (not after at), text = removed, back = at, count = length(old)
    const UndoRecord& o = h.RedoTop();
    EXPECT_EQ(10, o.at);
    EXPECT_EQ("ne", Bytes(o.text));
    EXPECT_EQ(10, o.back);
    EXPECT_EQ(3, o.count);
    int u = 0, r = 0;
    h.GetKinds(u, r);
    EXPECT_EQ(7, u);
    EXPECT_EQ(1, r);

    // Redo of a kind other than 3 puts both selection ends at at + length(text)
    ed.nextRemoved = "old";
    ASSERT_TRUE(h.Redo(ed));
    ASSERT_EQ(2u, ed.applied.size());
    EXPECT_EQ(12, ed.applied[1].selA);
    EXPECT_EQ(12, ed.applied[1].selB);
    EXPECT_EQ("ne", ed.applied[1].text);
    EXPECT_TRUE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ("old", Bytes(h.UndoTop().text));
    EXPECT_EQ(2, h.UndoTop().count);
}

TEST(UndoHistoryTest, RedoOfKindThreeIsAppliedUnchanged)
{
    UndoHistory h;
    RecordingEditor ed;
    h.Record(3, 2, 6, 5, Piece("abc"), 5, 7);
    ed.nextRemoved = "XY";
    ASSERT_TRUE(h.Undo(ed));
    EXPECT_EQ(7, h.RedoTop().count);     // kind 3 keeps its count in the opposite
    ASSERT_TRUE(h.Redo(ed));
    ASSERT_EQ(2u, ed.applied.size());
    EXPECT_EQ(2, ed.applied[1].selA);   // selection as recorded, not moved
    EXPECT_EQ(6, ed.applied[1].selB);
    EXPECT_EQ(7, ed.applied[1].count);
}

TEST(UndoHistoryTest, RedoWithAtAfterBackSubtractsTheCount)
{
    RecordingEditor ed;
    UndoHistory h2;
    h2.Record(5, 0, 0, 4, Piece("abcdef"), 20, 3);   // back' = 14
    ed.nextRemoved = "zz";
    ASSERT_TRUE(h2.Undo(ed));
    // opposite: at = 14 + 6 = 20 (back after at), back = 4 (at not after back), count 6
    const UndoRecord& o = h2.RedoTop();
    EXPECT_EQ(20, o.at);
    EXPECT_EQ(4, o.back);
    EXPECT_EQ(6, o.count);
    ASSERT_TRUE(h2.Redo(ed));
    // p = 20 + length("zz") - count 6 (at after back) = 16
    EXPECT_EQ(16, ed.applied.back().selA);
    EXPECT_EQ(16, ed.applied.back().selB);
}

TEST(UndoHistoryTest, NoMergeAfterUndoAndRecordingEmptiesRedo)
{
    UndoHistory h;
    RecordingEditor ed;
    h.Record(1, 0, 0, 10, Piece("a"), 10, 0);
    h.Record(1, 0, 0, 20, Piece("b"), 20, 0);
    ASSERT_TRUE(h.Undo(ed));
    ASSERT_TRUE(h.CanRedo());
    // same kind, at the top record's at: would merge, but an undo came in between
    h.Record(1, 0, 0, 10, Piece("c"), 10, 0);
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(2u, h.UndoCount());
    EXPECT_EQ("c", Bytes(h.UndoTop().text));
    // and the next one merges again
    h.Record(1, 0, 0, 10, Piece("d"), 10, 0);
    EXPECT_EQ(2u, h.UndoCount());
    EXPECT_EQ("cd", Bytes(h.UndoTop().text));
}

TEST(UndoHistoryTest, LongMergedRunsStayOneRecord)
{
    UndoHistory h;
    RecordingEditor ed;
    std::string expectFront, expectBack;
    for (int i = 0; i < 20000; ++i) {
        char ch = static_cast<char>('a' + i % 26);
        h.Record(1, 0, 0, 0, Piece(std::string(1, ch)), 0, 0);
        expectBack += ch;
    }
    ASSERT_EQ(1u, h.UndoCount());
    EXPECT_EQ(expectBack, Bytes(h.UndoTop().text));
    h.Record(2, 0, 0, 50000, Piece("z"), 50000, 0);
    for (int i = 1; i < 20000; ++i) {
        char ch = static_cast<char>('a' + i % 26);
        h.Record(2, 0, 0, 50000 - i, Piece(std::string(1, ch)), 50000 - i, 0);
    }
    ASSERT_EQ(2u, h.UndoCount());
    for (int i = 19999; i >= 1; --i)
        expectFront += static_cast<char>('a' + i % 26);
    expectFront += 'z';
    EXPECT_EQ(expectFront, Bytes(h.UndoTop().text));
    EXPECT_EQ(30001, h.UndoTop().at);
    ASSERT_TRUE(h.Undo(ed));
    EXPECT_EQ(expectFront, ed.applied.back().text);
}

} // namespace
