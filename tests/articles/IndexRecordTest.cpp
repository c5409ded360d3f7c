#include "articles/ArticleRec.h"
#include "articles/CompactRefs.h"
#include "articles/RowSets.h"
#include "articles/SubjectKey.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <cstring>

namespace indexrecordtest {

// A record of a format level with the given raw words.
ArticleRec AtLevel(int level)
{
    ArticleRec rec;
    memset(rec.bytes, 0, sizeof rec.bytes);
    rec.bytes[23] = uint8_t(level);
    return rec;
}

void Put16(ArticleRec& rec, int at, uint16_t v)
{
    rec.bytes[at] = uint8_t(v);
    rec.bytes[at + 1] = uint8_t(v >> 8);
}

uint32_t Packed(const ArticleRec& rec)
{
    auto get16 = [&](int at) { return uint32_t(rec.bytes[at] | rec.bytes[at + 1] << 8); };
    return get16(20) | ((get16(30) >> 5) & 0xF) << 16 | (get16(28) >> 13) << 20 | ((get16(22) >> 14) & 1) << 23 |
           uint32_t(rec.bytes[27] >> 7) << 24;
}

TEST(ArticleRecTest, SizeAndDepthAtLevelSix)
{
    struct Case {
        int32_t size;
        uint32_t packed;
        int32_t readBack;
        int depth;
    } cases[] = {
        {100, 12805, 100, 5},                 // small form keeps depths up to 63
        {65536, 0x1080003, 65536, 3},         // exact form: depth capped at 3
        {2097152, 0x9C0003, 2097000, 3},      // scaled form, e = 3
        {123456789, 0xC75BCB, 123500000, 3},  // e = 8
        {2097151, (2097151u << 3) | 1u << 24 | 3, 2097000, 3},
        {-1, 15u << 19 | 1u << 23 | 3, -1, 3},  // unknown: an exponent beyond 13
    };
    for (const Case& c : cases) {
        ArticleRec rec;
        rec.Init();
        rec.SetDepth(5);
        rec.SetSize(c.size);
        EXPECT_EQ(c.packed, Packed(rec)) << c.size;
        EXPECT_EQ(c.readBack, rec.GetSize()) << c.size;
        EXPECT_EQ(c.depth, rec.GetDepth()) << c.size;
    }
    ArticleRec rec;
    rec.Init();
    rec.SetSize(10);
    rec.SetDepth(70);
    EXPECT_EQ(63, rec.GetDepth());
    rec.SetSize(70000);
    rec.SetDepth(70);
    EXPECT_EQ(3, rec.GetDepth());
    EXPECT_EQ(70000, rec.GetSize());
}

TEST(ArticleRecTest, OlderLevels)
{
    ArticleRec level0 = AtLevel(0);
    level0.SetMsgIdHash(-5);
    EXPECT_EQ(2, level0.GetBodyState());
    level0.SetStatus(3);
    EXPECT_EQ(0, level0.GetBodyState());

    ArticleRec level2 = AtLevel(2);
    Put16(level2, 20, 0xFFFF);
    Put16(level2, 28, 0xE000);
    EXPECT_EQ(-1, level2.GetSize());

    ArticleRec level4 = AtLevel(4);
    Put16(level4, 20, 0x8C05);
    EXPECT_EQ(40, level4.GetSize());

    // Writing the size converts to level 6 and keeps the depth, capped by the form.
    ArticleRec level3 = AtLevel(3);
    Put16(level3, 30, uint16_t(9 << 5));
    level3.SetSize(70000);
    EXPECT_EQ(6, level3.GetFormatLevel());
    EXPECT_EQ(70000, level3.GetSize());
    EXPECT_EQ(3, level3.GetDepth());

    ArticleRec level5 = AtLevel(5);
    level5.SetStoreBlock(0x01000005);
    EXPECT_EQ(6, level5.GetFormatLevel());
    EXPECT_EQ(5, level5.bytes[0]);
    EXPECT_EQ(1, level5.bytes[8]);
    EXPECT_EQ(0x01000005u, level5.GetStoreBlock());
    EXPECT_EQ(0xFFFFFFFFu, level5.GetArticleNumber());

    // Below level 5 bit 31 of the date word means "no date".
    ArticleRec dated = AtLevel(4);
    dated.SetDate(12345);
    dated.bytes[27] |= 0x80;
    EXPECT_EQ(0, dated.GetDate());
}

TEST(ArticleRecTest, StatusDateAndFlags)
{
    for (int status = 0; status < 8; ++status) {
        ArticleRec rec;
        rec.Init();
        rec.SetStatus(status);
        EXPECT_EQ(status, rec.GetBodyState());
        EXPECT_EQ(status == 1 || status >= 4, rec.HasBody()) << status;
        EXPECT_EQ(status >= 4, rec.IsOutgoing()) << status;
        EXPECT_EQ(status == 1, rec.HadBody()) << status;
    }
    ArticleRec rec;
    rec.Init();
    rec.SetDate(-5);
    EXPECT_EQ(0, rec.GetDate());
    rec.SetDate(1234567890);
    EXPECT_EQ(1234567890, rec.GetDate());
    EXPECT_TRUE(rec.HasListBit(0x0010));  // a new record counts as unread
}

TEST(ArticleRecTest, ReferenceHashes)
{
    std::string header;
    for (int i = 0; i < 60; ++i)
        header += Format("<%d@x> ", i);
    std::string text;
    std::vector<uint32_t> hashes;
    EXPECT_EQ(50, BuildRefHashes(header, text, &hashes, true));
    ASSERT_EQ(50u, hashes.size());
    EXPECT_EQ(uint32_t(HashStringPrime("<59@x>")), hashes.front());
    EXPECT_EQ(uint32_t(HashStringPrime("<10@x>")), hashes.back());
    EXPECT_EQ("# 50 ", text.substr(0, 5));

    EXPECT_EQ(3, BuildRefHashes("<a@x> <b@x>\t<c@x>", text, nullptr, false));
    EXPECT_EQ(Format("#  2 %x %x", uint32_t(HashStringPrime("<b@x>")), uint32_t(HashStringPrime("<a@x>"))), text);
    EXPECT_EQ(0, BuildRefHashes("no ids", text, nullptr, false));
    EXPECT_EQ("", text);

    ArticleRec rec;
    rec.Init();
    rec.SetRefsFromHeader("<a@x> <b@x>");
    EXPECT_EQ(uint32_t(HashStringPrime("<b@x>")), rec.GetParentHash());
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagManyRefs));
    rec.SetRefsFromHeader("<only@x>");
    EXPECT_FALSE(rec.HasFlag(ArticleRec::FlagManyRefs));
    rec.SetRefsFromHeader("");
    EXPECT_EQ(0u, rec.GetParentHash());
}

TEST(SubjectKeyTest, PartCounters)
{
    SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
    struct Case {
        const char* subject;
        bool found;
        int32_t partIndex, total;
    } cases[] = {
        {"holiday.zip (03/12)", true, 2, 12},
        {"pics.rar [2/5] (1/5)", true, 0, 5},  // parentheses come first
        {"holiday (3/12)", false, 0, 0},       // no file name
        {"pics.rar (0/12)", false, 0, 0},
        {"pics.rar (1/1)", false, 0, 0},
        {"yEnc (04/10)", true, 3, 10},
        {"a.zip (4 of 9)", true, 3, 9},
        {"a.zip (4 9)", true, 3, 9},
        {"a.zip (4 OF 9)", false, 0, 0},
        {"a.zip (49)", false, 0, 0},
        {"a.zip (12/9999)", false, 0, 0},
        {"a.zip ((2/3)", true, 1, 3},  // a failed bracket is tried again
    };
    for (const Case& c : cases) {
        PartCounter counter;
        EXPECT_EQ(c.found, ParsePartCounter(c.subject, false, false, counter)) << c.subject;
        if (c.found) {
            EXPECT_EQ(c.partIndex, counter.partIndex) << c.subject;
            EXPECT_EQ(c.total, counter.total) << c.subject;
        }
    }
    for (const char* named : {"file.rar", "name_.r01", "a.jpeg", "ver1.0"})
        EXPECT_TRUE(HasFileNameTag(named, 0, strlen(named))) << named;
    for (const char* unnamed : {"image.jpeg2000", "- .zip", "xyenc"})
        EXPECT_FALSE(HasFileNameTag(unnamed, 0, strlen(unnamed))) << unnamed;

    PartCounter counter;
    ASSERT_TRUE(ParsePartCounter("holiday.zip (03/12)", false, false, counter));
    EXPECT_EQ("holiday.zip (*/12)", MakeSubjectKey("holiday.zip (03/12)", counter.numberOffset, counter.numberLength));
    EXPECT_EQ("[* of 5] x.rar", MakeSubjectKey("[1 of 5] x.rar", 1, 1));
}

TEST(SubjectKeyTest, SubjectHashes)
{
    SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
    ArticleRec rec;
    rec.Init();
    std::string subject = "Re: Re:  a   b \t";
    EXPECT_FALSE(ComputeSubjectKey(subject, rec));
    EXPECT_EQ("Re: Re:  a   b", subject);
    EXPECT_TRUE(rec.IsReplySubject());
    EXPECT_EQ(uint32_t(HashStringPrime("a b")), rec.GetSubjectHash());

    // The first part of a post is hashed by its key, the other parts by themselves.
    std::string first = "x.zip (1/3)";
    ComputeSubjectKey(first, rec);
    EXPECT_FALSE(rec.IsReplySubject());
    EXPECT_EQ(uint32_t(HashStringPrime("x.zip (*/3)")), rec.GetSubjectHash());
    std::string second = "x.zip (2/3)";
    ComputeSubjectKey(second, rec);
    EXPECT_EQ(uint32_t(HashStringPrime("x.zip (2/3)")), rec.GetSubjectHash());
    PartCounter counter;
    std::string key;
    EXPECT_TRUE(ComputeSubjectKey(second, rec, &counter, nullptr, &key));
    EXPECT_EQ("x.zip (*/3)", key);
    EXPECT_EQ(1, counter.partIndex);
}

TEST(RowSetsTest, StoredFormAndRemap)
{
    CountedBitSet set;
    EXPECT_TRUE(set.Add(0));
    EXPECT_TRUE(set.Add(33));
    EXPECT_FALSE(set.Add(33));
    EXPECT_FALSE(set.Remove(5));
    EXPECT_EQ(2u, set.GetCount());
    std::string stored;
    set.Write(stored);
    EXPECT_EQ(std::string("\xFF\xFF\x08\0\0\0\x01\0\0\0\x02\0\0\0", 14), stored);

    CountedBitSet read;
    EXPECT_EQ(14u, read.Read(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), 20));
    EXPECT_TRUE(read.Contains(0));
    EXPECT_FALSE(read.Contains(33));
    EXPECT_EQ(1u, read.GetCount());
    const uint8_t shortForm[] = {4, 0, 0x06, 0, 0, 0};
    EXPECT_EQ(6u, read.Read(shortForm, sizeof shortForm, 100));
    EXPECT_EQ(2u, read.GetCount());
    EXPECT_TRUE(read.Contains(2));

    TriStateRowMap marks;
    marks.Set(4, 1);
    marks.Set(4, 2);
    EXPECT_EQ(2, marks.Get(4));
    EXPECT_FALSE(marks.First().Contains(4));
    marks.Set(4, 7);
    EXPECT_EQ(2, marks.Get(4));

    QuadStateRowMap retrieval;
    for (int state = 0; state < 4; ++state) {
        retrieval.Set(state, state);
        EXPECT_EQ(state, retrieval.Get(state));
    }
    EXPECT_EQ(0, retrieval.Get(2, false));

    FolderRowSets sets;
    sets.unread.Add(0);
    sets.unread.Add(2);
    sets.keep.Add(3);
    sets.markMap.Set(2, 2);
    sets.Remap(PositionMap{-1, 0, 1, 2});
    EXPECT_EQ(1u, sets.unread.GetCount());
    EXPECT_TRUE(sets.unread.Contains(1));
    EXPECT_TRUE(sets.keep.Contains(2));
    EXPECT_EQ(2, sets.markMap.Get(1));
}

} // namespace indexrecordtest
