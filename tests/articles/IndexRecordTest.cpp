/*
 * Checks the stored forms behind an article index bit for bit: the packed article record at
 * several format levels, reference lists, subject keys, string hashes, row sets and the undo
 * group. Records are built by Init, or by AtLevel, which zeroes the bytes and plants a chosen
 * level; setters then run, and getters or the raw bytes are compared. Expected hashes for
 * references, subjects and Message-IDs come from HashStringPrime, whose own results one test fixes
 * as literals. Steps within a test often share one record or set, so a check can depend on the
 * state that earlier calls left behind.
 */
#include "articles/data/ArticleRec.h"
#include "articles/data/CompactRefs.h"
#include "articles/data/RowSets.h"
#include "articles/headers/SubjectKey.h"
#include "articles/views/UndoableAction.h"
#include "content/MsgHeader.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace indexrecordtest {

// A record of a format level with the given raw words.
ArticleRec AtLevel(int level)
{
    ArticleRec rec;
    // Zeroed by hand instead of through Init, whose defaults (a new record counts as unread, for
    // one) would mix with the raw bits a test plants.
    memset(rec.bytes, 0, sizeof rec.bytes);
    // The level sits in the low bits of byte 23. Bit 6 of the same byte belongs to the packed
    // size, see Packed, so a small level leaves that bit clear.
    rec.bytes[23] = uint8_t(level);
    return rec;
}

// Stores a word low byte first, the order in which Packed reads it back.
void Put16(ArticleRec& rec, int at, uint16_t v)
{
    rec.bytes[at] = uint8_t(v);
    rec.bytes[at + 1] = uint8_t(v >> 8);
}

// Gathers the 25 bits of size and depth, which lie scattered over the record, into one number that
// can be compared with a literal. From the bottom up: 16 bits of word 20, bits 5 to 8 of word 30,
// the top three bits of word 28, bit 14 of word 22 and the top bit of byte 27.
uint32_t Packed(const ArticleRec& rec)
{
    auto get16 = [&](int at) { return uint32_t(rec.bytes[at] | rec.bytes[at + 1] << 8); };
    return get16(20) | ((get16(30) >> 5) & 0xF) << 16 | (get16(28) >> 13) << 20 | ((get16(22) >> 14) & 1) << 23 |
           uint32_t(rec.bytes[27] >> 7) << 24;
}

// The small form is size * 128 + depth: 100 * 128 + 5 = 12805. The exact form sets bit 24 and
// keeps the size from bit 3 up: 65536 * 8 = 0x80000, giving 0x1080003 with depth 3. The scaled
// form sets bit 23, with the exponent e in bits 19 to 22 and a 16-bit mantissa from bit 3:
// 123456789 gives e = 8 and mantissa 60281, and 60281 * 2^11 = 123455488 reads back as 123500000.
TEST(ArticleRecTest, SizeAndDepthAtLevelSix)
{
    struct Case {
        int32_t size;
        uint32_t packed;
        // Differs from size where the value is rounded on reading: 2097151 still fits the exact
        // form and is packed in full, yet reads back as 2097000, four digits.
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
        // The depth goes in before the size, so SetSize has to carry it over into whichever form
        // it picks.
        rec.SetDepth(5);
        rec.SetSize(c.size);
        EXPECT_EQ(c.packed, Packed(rec)) << c.size;
        EXPECT_EQ(c.readBack, rec.GetSize()) << c.size;
        EXPECT_EQ(c.depth, rec.GetDepth()) << c.size;
    }
    ArticleRec rec;
    rec.Init();
    // Now the size comes first, and the depth limit follows the form already chosen: 70 becomes 63
    // beside size 10, but 3 beside size 70000.
    rec.SetSize(10);
    rec.SetDepth(70);
    EXPECT_EQ(63, rec.GetDepth());
    rec.SetSize(70000);
    rec.SetDepth(70);
    EXPECT_EQ(3, rec.GetDepth());
    // A depth written last must not disturb the size bits that share its words.
    EXPECT_EQ(70000, rec.GetSize());
}

TEST(ArticleRecTest, OlderLevels)
{
    // The body state of a level 0 record is not simply the last status written: a negative
    // Message-ID hash makes it read 2, and a status of 3 reads back as 0.
    ArticleRec level0 = AtLevel(0);
    level0.SetMsgIdHash(-5);
    EXPECT_EQ(2, level0.GetBodyState());
    level0.SetStatus(3);
    EXPECT_EQ(0, level0.GetBodyState());

    // All 16 bits of word 20 and the top three of word 28 set is how this level says that the size
    // is unknown.
    ArticleRec level2 = AtLevel(2);
    Put16(level2, 20, 0xFFFF);
    Put16(level2, 28, 0xE000);
    EXPECT_EQ(-1, level2.GetSize());

    ArticleRec level4 = AtLevel(4);
    Put16(level4, 20, 0x8C05);
    EXPECT_EQ(40, level4.GetSize());

    // Writing the size converts to level 6 and keeps the depth, capped by the form.
    ArticleRec level3 = AtLevel(3);
    // Plants a depth of 9 in bits 5 to 8 of word 30, where level 6 keeps size bits instead. The
    // conversion must therefore read the depth before it writes the size; 70000 needs the exact
    // form, so 9 comes out as 3.
    Put16(level3, 30, uint16_t(9 << 5));
    level3.SetSize(70000);
    EXPECT_EQ(6, level3.GetFormatLevel());
    EXPECT_EQ(70000, level3.GetSize());
    EXPECT_EQ(3, level3.GetDepth());

    // A store block above 24 bits is split: the low byte 5 lands in byte 0 and the top byte 1 in
    // byte 8. Setting it also lifts the record to level 6, after which the article number reads as
    // all ones.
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
    // At level 6 this same bit is the exact-form mark of the size, so the meaning of byte 27 hangs
    // on the level.
    dated.bytes[27] |= 0x80;
    EXPECT_EQ(0, dated.GetDate());
}

TEST(ArticleRecTest, StatusDateAndFlags)
{
    // Covers the whole range of the status, 0 to 7. Values from 4 up are outgoing and count as
    // having a body; among the lower ones only 1 does.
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
    // A negative date is not kept; it reads back as 0, the same as no date.
    rec.SetDate(-5);
    EXPECT_EQ(0, rec.GetDate());
    rec.SetDate(1234567890);
    EXPECT_EQ(1234567890, rec.GetDate());
    EXPECT_TRUE(rec.HasListBit(0x0010));  // a new record counts as unread
}

TEST(ArticleRecTest, ReferenceHashes)
{
    // Sixty identifiers overrun the limit of 50. Since the list is built newest first, <59@x> to
    // <10@x> stay and the ten oldest are lost.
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

    // Without the parent the text starts at the second newest identifier and counts 2, while the
    // return value still counts all 3. The hash vector is optional.
    EXPECT_EQ(3, BuildRefHashes("<a@x> <b@x>\t<c@x>", text, nullptr, false));
    EXPECT_EQ(Format("#  2 %x %x", uint32_t(HashStringPrime("<b@x>")), uint32_t(HashStringPrime("<a@x>"))), text);
    EXPECT_EQ(0, BuildRefHashes("no ids", text, nullptr, false));
    // The text left by the call before must be cleared, not kept, when a header holds no
    // identifier.
    EXPECT_EQ("", text);

    // The stored text as the plain format writes it, for counts around the width of
    // "%2d", 8-bit identifiers whose hashes are negative, nested and broken brackets.
    auto plain = [](const std::vector<std::string>& ids, bool withParent) {
        // The parent is the newest identifier, so leaving it out skips the first entry; a header
        // with a single identifier then gives an empty text rather than a count of 0.
        const size_t skip = withParent ? 0 : 1;
        if (ids.size() <= skip)
            return std::string();
        // The count is padded to two places: ten identifiers give "# 10" with the parent and "#
        // 9" without it, which is why the cases have both ten and nine.
        std::string want = Format("# %2d", int(ids.size() - skip));
        for (size_t i = skip; i < ids.size(); ++i)
            want += Format(" %x", uint32_t(HashStringPrime(ids[i].c_str())));
        return want;
    };
    // In "junk <<a@x> b@y> <c@x" the last bracket is never closed and is dropped. The identifier
    // found runs from the nearest '<' before the last '>' and so takes in the inner '>': "<a@x>
    // b@y>".
    struct Case {
        std::string header;
        std::vector<std::string> ids;  // newest first
    } cases[] = {
        {"<one@x>", {"<one@x>"}},
        {"<1@x> <2@x> <3@x> <4@x> <5@x> <6@x> <7@x> <8@x> <9@x> <10@x>",
         {"<10@x>", "<9@x>", "<8@x>", "<7@x>", "<6@x>", "<5@x>", "<4@x>", "<3@x>", "<2@x>", "<1@x>"}},
        {"<1@x> <2@x> <3@x> <4@x> <5@x> <6@x> <7@x> <8@x> <9@x>",
         {"<9@x>", "<8@x>", "<7@x>", "<6@x>", "<5@x>", "<4@x>", "<3@x>", "<2@x>", "<1@x>"}},
        {"<\xE9t\xE9@h\xF4te.example> <\xFF\xFF@\xFF>", {"<\xFF\xFF@\xFF>", "<\xE9t\xE9@h\xF4te.example>"}},
        {"junk <<a@x> b@y> <c@x", {"<a@x> b@y>"}},
        {"<" + std::string(300, 'q') + "@long.example> <s@x>", {"<s@x>", "<" + std::string(300, 'q') + "@long.example>"}},
    };
    for (const Case& c : cases)
        for (bool withParent : {true, false}) {
            std::vector<uint32_t> got;
            EXPECT_EQ(int(c.ids.size()), BuildRefHashes(c.header, text, &got, withParent)) << c.header;
            EXPECT_EQ(plain(c.ids, withParent), text) << c.header << " " << withParent;
            // The vector holds the parent's hash in both modes; withParent changes the text only.
            ASSERT_EQ(c.ids.size(), got.size()) << c.header;
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(uint32_t(HashStringPrime(c.ids[i].c_str())), got[i]) << c.header << " " << i;
        }

    ArticleRec rec;
    rec.Init();
    // The last identifier of the header is the parent. The flag tells whether there are references
    // beyond it, so it must go off again when the same record gets a header with just one.
    rec.SetRefsFromHeader("<a@x> <b@x>");
    EXPECT_EQ(uint32_t(HashStringPrime("<b@x>")), rec.GetParentHash());
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagManyRefs));
    rec.SetRefsFromHeader("<only@x>");
    EXPECT_FALSE(rec.HasFlag(ArticleRec::FlagManyRefs));
    rec.SetRefsFromHeader("");
    // An empty header has to wipe the parent hash of the previous one, or the article would stay
    // tied to it.
    EXPECT_EQ(0u, rec.GetParentHash());
}

TEST(SubjectKeyTest, PartCounters)
{
    // Set here so that the expected results do not depend on the value the parameter had before.
    SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
    struct Case {
        const char* subject;
        bool found;
        // The index counts from 0 and the total from 1: "(03/12)" gives 2 and 12. Part 0 and a
        // total of 1 are refused.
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
        // The counter is compared only on success; the test expects nothing of its content after a
        // failed parse.
        if (c.found) {
            EXPECT_EQ(c.partIndex, counter.partIndex) << c.subject;
            EXPECT_EQ(c.total, counter.total) << c.subject;
        }
    }
    // Pairs that mark the limits: "a.jpeg" has a file name but "image.jpeg2000" does not,
    // "name_.r01" does but "- .zip", with a blank before the dot, does not, and "yenc" inside a
    // longer word does not count.
    for (const char* named : {"file.rar", "name_.r01", "a.jpeg", "ver1.0"})
        EXPECT_TRUE(HasFileNameTag(named, 0, strlen(named))) << named;
    for (const char* unnamed : {"image.jpeg2000", "- .zip", "xyenc"})
        EXPECT_FALSE(HasFileNameTag(unnamed, 0, strlen(unnamed))) << unnamed;

    PartCounter counter;
    ASSERT_TRUE(ParsePartCounter("holiday.zip (03/12)", false, false, counter));
    // The counter's offset and length select the part number, here "03" at offset 13, and the key
    // puts one '*' in its place. Parts numbered with different widths thus share a key.
    EXPECT_EQ("holiday.zip (*/12)", MakeSubjectKey("holiday.zip (03/12)", counter.numberOffset, counter.numberLength));
    EXPECT_EQ("[* of 5] x.rar", MakeSubjectKey("[1 of 5] x.rar", 1, 1));
}

TEST(SubjectKeyTest, SubjectHashes)
{
    SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
    ArticleRec rec;
    rec.Init();
    // The string is changed in place, but only its trailing blanks go. Dropping both "Re:" and
    // collapsing the inner blanks affects the hash alone, which is that of "a b".
    std::string subject = "Re: Re:  a   b \t";
    EXPECT_FALSE(ComputeSubjectKey(subject, rec));
    EXPECT_EQ("Re: Re:  a   b", subject);
    EXPECT_TRUE(rec.IsReplySubject());
    EXPECT_EQ(uint32_t(HashStringPrime("a b")), rec.GetSubjectHash());

    // The first part of a post is hashed by its key, the other parts by themselves.
    std::string first = "x.zip (1/3)";
    // The record is used again, so the reply mark left by the "Re:" subject has to be cleared by
    // this call.
    ComputeSubjectKey(first, rec);
    EXPECT_FALSE(rec.IsReplySubject());
    EXPECT_EQ(uint32_t(HashStringPrime("x.zip (*/3)")), rec.GetSubjectHash());
    std::string second = "x.zip (2/3)";
    ComputeSubjectKey(second, rec);
    EXPECT_EQ(uint32_t(HashStringPrime("x.zip (2/3)")), rec.GetSubjectHash());
    PartCounter counter;
    std::string key;
    // A later part is hashed by its own text, yet the optional outputs still give the key of its
    // post, which is the key the first part was hashed by. That is how the two can be matched.
    EXPECT_TRUE(ComputeSubjectKey(second, rec, &counter, nullptr, &key));
    EXPECT_EQ("x.zip (*/3)", key);
    EXPECT_EQ(1, counter.partIndex);
}

// Runs of blanks (space, tab, CR, LF) hash as one space, the ends trimmed, whether the
// subject needs collapsing or is its own collapsed form; a Message-ID given to the
// subject's computation gets the same hash as alone.
TEST(SubjectKeyTest, CollapsedSubjectsAndMessageIdsHashAsAlone)
{
    // The long texts probe the edges of 16-byte blocks: "sixteen letters!" fills one exactly, so
    // its two blanks open the next, while "fifteen letters" puts one blank at offset 15 and the
    // other at 16, a run split across the edge.
    struct Case {
        const char* text;
        const char* collapsed;
    } cases[] = {
        {"", ""},
        {"plain words here", "plain words here"},
        {"  lead and trail  ", "lead and trail"},
        {"two  blanks", "two blanks"},
        {"tab\there", "tab here"},
        {"cr\r\nlf \t mix", "cr lf mix"},
        {"\t", ""},
        {"8-bit \xE9t\xE9  \xFF", "8-bit \xE9t\xE9 \xFF"},
        {"x", "x"},
        {"a subject long enough for whole blocks of sixteen, clean", "a subject long enough for whole blocks of sixteen, clean"},
        {"sixteen letters!  then two blanks at the block's end", "sixteen letters! then two blanks at the block's end"},
        {"fifteen letters  and two blanks across the block edge", "fifteen letters and two blanks across the block edge"},
        {"a long subject whose tab comes late:\tafter the first blocks", "a long subject whose tab comes late: after the first blocks"},
        {"a long subject whose line feed is last of all, at its very end\n", "a long subject whose line feed is last of all, at its very end"},
    };
    for (const Case& c : cases) {
        std::string buffer;
        // The result is copied into a string straight away, before the next round destroys the
        // buffer.
        EXPECT_EQ(std::string(CollapseSubject(c.text, buffer)), c.collapsed) << c.text;
        EXPECT_EQ(CollapseAndHashSubject(c.text), uint32_t(HashStringPrime(c.collapsed))) << c.text;
    }
    for (const char* msgId : {"<a@x>", "", "<\xE9\xE9\xE9.very.long.identifier.of.a.news.server@news-service-example.net>"})
        for (const char* subject : {"Re: a  b", "x.zip (1/3)", "a subject longer than the identifier beside it, by far"}) {
            // Two copies are needed because ComputeSubjectKey trims its argument in place.
            std::string alone = subject, beside = subject;
            ArticleRec a, b;
            a.Init();
            b.Init();
            ComputeSubjectKey(alone, a);
            const std::string_view id(msgId);
            // The identifiers are empty, shorter and longer than the subjects, so neither text may
            // end the hashing of the other early. The view is passed by pointer and has to outlive
            // the call.
            ComputeSubjectKey(beside, b, nullptr, nullptr, nullptr, &id);
            EXPECT_EQ(a.GetSubjectHash(), b.GetSubjectHash()) << subject;
            EXPECT_EQ(b.GetMsgIdHash(), HashStringPrime(msgId)) << msgId;
        }
}

TEST(RowSetsTest, StoredFormAndRemap)
{
    CountedBitSet set;
    EXPECT_TRUE(set.Add(0));
    EXPECT_TRUE(set.Add(33));
    // Adding a row twice, or removing one that is absent, returns false and leaves the count as it
    // was.
    EXPECT_FALSE(set.Add(33));
    EXPECT_FALSE(set.Remove(5));
    EXPECT_EQ(2u, set.GetCount());
    std::string stored;
    set.Write(stored);
    // The marker FF FF announces a four-byte length, here 8, followed by the words with the low
    // byte first. Row 0 is bit 0 of the first word, row 33 is bit 1 of the second. The length 14
    // is given because the literal contains zero bytes.
    EXPECT_EQ(std::string("\xFF\xFF\x08\0\0\0\x01\0\0\0\x02\0\0\0", 14), stored);

    CountedBitSet read;
    // The last argument limits the rows: with 20, row 33 is dropped, yet all 14 bytes count as
    // used so that a reader can go on to what follows.
    EXPECT_EQ(14u, read.Read(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), 20));
    EXPECT_TRUE(read.Contains(0));
    EXPECT_FALSE(read.Contains(33));
    EXPECT_EQ(1u, read.GetCount());
    // The short form has a two-byte length, 4, and no marker. 0x06 stands for rows 1 and 2; a
    // count of 2 also shows that row 0 from the earlier read is gone.
    const uint8_t shortForm[] = {4, 0, 0x06, 0, 0, 0};
    EXPECT_EQ(6u, read.Read(shortForm, sizeof shortForm, 100));
    EXPECT_EQ(2u, read.GetCount());
    EXPECT_TRUE(read.Contains(2));

    TriStateRowMap marks;
    marks.Set(4, 1);
    // State 2 replaces state 1, so the row has to leave the first set.
    marks.Set(4, 2);
    EXPECT_EQ(2, marks.Get(4));
    EXPECT_FALSE(marks.First().Contains(4));
    // A state out of range is ignored and does not clear the row.
    marks.Set(4, 7);
    EXPECT_EQ(2, marks.Get(4));

    QuadStateRowMap retrieval;
    for (int state = 0; state < 4; ++state) {
        retrieval.Set(state, state);
        EXPECT_EQ(state, retrieval.Get(state));
    }
    // With false as second argument, state 2 reads as 0.
    EXPECT_EQ(0, retrieval.Get(2, false));

    FolderRowSets sets;
    sets.unread.Add(0);
    sets.unread.Add(2);
    sets.keep.Add(3);
    sets.markMap.Set(2, 2);
    // The map is indexed by old position and gives the new one, with -1 for a row that is gone.
    // Unread rows 0 and 2 become row 1 alone, and every set of the folder must move together or
    // the marks would end up on other articles.
    sets.Remap(PositionMap{-1, 0, 1, 2});
    EXPECT_EQ(1u, sets.unread.GetCount());
    EXPECT_TRUE(sets.unread.Contains(1));
    EXPECT_TRUE(sets.keep.Contains(2));
    EXPECT_EQ(2, sets.markMap.Get(1));
}

TEST(ArticleRecTest, MessageIdHashesOfStoredRecords)
{
    // Every existing index keeps these values.
    const struct {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"a", 97},
        {"<k7q2.1>", 0xff082c38},
        {"<k7q2.2>", 0xff082cb8},
        {"Lake trip 2004 (*/2)", 0x00c97b83},
        {"holiday.zip (*/12)", 0xfe9900ac},
        {"\xE9t\xE9", 0xfffa79e9},
        {"<abc@example.com>", 0xfe38542b},
    };
    // Bytes above 0x7F count as negative: for "\xE9t\xE9", with \xE9 as -23, (-23 * 128 + 116) *
    // 128 - 23 = -362007, which is 0xfffa79e9. Reading them as unsigned would change the hashes of
    // 8-bit texts already stored.
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, uint32_t(HashStringPrime(c.text))) << c.text;
}

TEST(ArticleRecTest, FlagTestsDependOnLevelAndOutgoing)
{
    // bits, level -> HasSections, IsPartial, HasFlag3, IsOutgoingWithOption1, HasFlag15, HasOption2
    const struct {
        // Bit 0x0010 makes the record outgoing and changes what other bits mean: 0x0002 stands for
        // sections without it and for option 1 with it. Level matters too, as 0x8010 has flag 15
        // at level 1 but not at level 6.
        uint16_t bits;
        int level;
        bool sections, partial, flag3, outgoing1, flag15, option2;
    } cases[] = {
        {0x0002, 6, true, false, false, false, false, false},
        {0x0002, 1, false, false, false, false, false, false},
        {0x0012, 6, false, false, false, true, false, false},
        {0x0012, 1, false, false, false, true, false, false},
        {0x0004, 6, false, true, false, false, false, true},
        {0x0014, 6, false, false, false, false, false, true},
        {0x0008, 6, false, false, true, false, false, false},
        {0x8000, 6, false, false, false, false, true, false},
        {0x8010, 6, false, false, false, false, false, false},
        {0x8010, 1, false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        ArticleRec rec = AtLevel(c.level);
        // ORed in, so that flag bits the record already has are kept.
        rec.SetFlags(uint16_t(rec.GetFlags() | c.bits));
        SCOPED_TRACE(testing::Message() << std::hex << c.bits << " level " << c.level);
        EXPECT_EQ(c.sections, rec.HasSections());
        EXPECT_EQ(c.partial, rec.IsPartial());
        EXPECT_EQ(c.flag3, rec.HasFlag3());
        EXPECT_EQ(c.outgoing1, rec.IsOutgoingWithOption1());
        EXPECT_EQ(c.flag15, rec.HasFlag15());
        EXPECT_EQ(c.option2, rec.HasOption2());
    }
    ArticleRec rec;
    rec.Init();
    // Stays set through both loops, since SetStatus is expected to leave it alone. The comma
    // expressions set the status first and then ask.
    rec.SetFlag(ArticleRec::FlagSections, true);
    for (int status : {0, 3})
        EXPECT_TRUE((rec.SetStatus(status), rec.IsSectionListOnly())) << status;
    // Status 2 is in this list although HasBody is false for it, so LacksBody is not the opposite
    // of HasBody.
    for (int status : {1, 2, 4, 7})
        EXPECT_FALSE((rec.SetStatus(status), rec.LacksBody())) << status;
}

TEST(ArticleRecTest, CompactReferenceColumns)
{
    ArticleRec rec;
    rec.Init();
    std::string rest;
    // The first hash moves into the record and the rest keeps a list with its own, lower count.
    // FormatRefs joins the two again, so neither column is complete without the other.
    rec.SetRefs("#  3 a b c", rest);
    EXPECT_EQ(0xAu, rec.GetParentHash());
    EXPECT_EQ("#  2 b c", rest);
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagManyRefs));
    EXPECT_EQ("#  3 a b c", rec.FormatRefs(rest));

    rec.SetRefs("#  1 ff", rest);
    EXPECT_EQ(0xFFu, rec.GetParentHash());
    EXPECT_EQ("", rest);
    EXPECT_FALSE(rec.HasFlag(ArticleRec::FlagManyRefs));
    EXPECT_EQ("#  1 ff", rec.FormatRefs(rest));

    // A raw References header is hashed; the parent is the last identifier.
    rec.SetRefs("<a@x> <b@x>", rest);
    EXPECT_EQ(uint32_t(HashStringPrime("<b@x>")), rec.GetParentHash());
    EXPECT_EQ(Format("#  1 %x", uint32_t(HashStringPrime("<a@x>"))), rest);

    rec.SetRefs("", rest);
    EXPECT_EQ(0u, rec.GetParentHash());
    // With a parent of 0 the rest is ignored: no parent means no references at all.
    EXPECT_EQ("", rec.FormatRefs("#  2 1 2"));

    // A full text keeps at most 50 hashes, the parent's first.
    std::string many = "# 50";
    for (int i = 1; i <= 50; ++i)
        many += Format(" %x", i);
    // The parent takes the first of the 50 places, which pushes out the last hash of a list that
    // is already full. The hashes are in hex, so the fiftieth is 32 and the forty-ninth 31.
    rec.SetParentHash(0x77);
    std::string full = rec.FormatRefs(many);
    EXPECT_EQ(0u, full.rfind("# 50 77 1 2 ", 0));
    EXPECT_EQ(std::string::npos, full.find(" 32"));  // hash 50 dropped
    EXPECT_NE(std::string::npos, full.find(" 31"));
}

TEST(ArticleRecTest, OutgoingSteps)
{
    ArticleRec rec;
    rec.Init();
    // The steps below work on this one record, and each result depends on the flags left by the
    // step before.
    rec.InitOutgoing(2, true, false, false, false, true);
    EXPECT_EQ(6, rec.GetBodyState());
    EXPECT_TRUE(rec.HasOption2());
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagUnavailable));

    // Sent by mail (no flag): the result follows option b2 with b15 clear.
    EXPECT_TRUE(rec.UpdateOutgoing(3, false, 1000));
    EXPECT_EQ(6, rec.GetBodyState());
    EXPECT_EQ(1000, rec.GetDate());
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagB3));
    // Posted (flag): b3 is now set, so the result is false and bit 1 is cleared.
    rec.SetFlag(ArticleRec::FlagSections, true);
    EXPECT_FALSE(rec.UpdateOutgoing(3, true, 2000));
    EXPECT_EQ(5, rec.GetBodyState());
    EXPECT_FALSE(rec.HasFlag(ArticleRec::FlagSections));
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagB15));
    // Kind 1 sets bit 1 and clears b15 (flag) or b3.
    EXPECT_TRUE(rec.UpdateOutgoing(1, true, 0));
    EXPECT_TRUE(rec.IsOutgoingWithOption1());
    EXPECT_FALSE(rec.HasFlag(ArticleRec::FlagB15));
    EXPECT_EQ(6, rec.GetBodyState());
    // The update before passed a date of 0, which leaves the earlier date in place.
    EXPECT_EQ(2000, rec.GetDate());
}

TEST(ArticleRecTest, ReadHeaderOfStoredMessage)
{
    ArticleRec rec;
    rec.Init();
    MsgHeader header;
    std::istringstream plain("s\ta\t<m>\t\t3\t$g #1 5\r\nbody\r\n");
    // This call must leave the stream where it was, since the next one reads the same line from
    // it.
    EXPECT_EQ(0u, rec.ReadHeader(plain, header));  // no section lines: nothing read
    rec.SetFlag(ArticleRec::FlagSections, true);
    // The value returned is the count in the fifth tab-separated field, here 3.
    EXPECT_EQ(3u, rec.ReadHeader(plain, header));
    EXPECT_STREQ("<m>", header.GetMsgId());

    // A lead block (6400 at 0) is skipped; a count of 0 falls back to the word at 8.
    std::string lead(32, '\0');
    // 6400 is 0x1900, stored low byte first as 00 19.
    lead[0] = char(6400 & 0xFF);
    lead[1] = char(6400 >> 8);
    // The top byte of the store block goes to byte 8 of the record, so this makes the fallback
    // count 7, the value expected below.
    rec.SetStoreBlock(0x07000001);
    std::istringstream withLead(lead + "s\ta\t<n>\t\t0\t\r\n");
    EXPECT_EQ(7u, rec.ReadHeader(withLead, header));
    EXPECT_STREQ("<n>", header.GetMsgId());
}

TEST(RowSetsTest, OversizedSetIsSkippedNotMisread)
{
    // A set announcing more than 4 MB, then a sentinel set holding row 5.
    std::string stored("\xFF\xFF", 2);
    // One 32-bit word over the limit of 4 MB, so the length is still a whole number of words.
    uint32_t n = 4194304 + 4;
    for (int i = 0; i < 4; ++i)
        stored += char(uint8_t(n >> (8 * i)));
    stored += std::string(n, '\xFF');
    CountedBitSet sentinel;
    sentinel.Add(5);
    sentinel.Write(stored);

    // Taken only after the last append, because a growing string may move its bytes.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stored.data());
    CountedBitSet big;
    // The row limit is set very high so that the set comes out empty for its length and not for
    // its row numbers. The full 6 + n bytes must count as used: with less, the sentinel would be
    // read from the middle of the FF bytes.
    size_t used = big.Read(data, stored.size(), 1 << 30);
    EXPECT_EQ(6u + n, used);
    EXPECT_FALSE(big.IsNotEmpty());
    CountedBitSet after;
    after.Read(data + used, stored.size() - used, 100);
    EXPECT_EQ(1u, after.GetCount());
    EXPECT_TRUE(after.Contains(5));
}

TEST(RowSetsTest, BulkChangesReportWhatChanged)
{
    auto rows = [](std::initializer_list<int> list) {
        BitSet set;
        for (int r : list)
            set.Set(r);
        return set;
    };
    auto members = [](const BitSet& set) {
        std::vector<int> out;
        BitSetIterator it(set);
        for (int r = it.Next(); r != BitSetIterator::End; r = it.Next())
            out.push_back(r);
        return out;
    };

    CountedBitSet set;
    set.Add(1);
    // The result holds the rows that really changed: row 1 was in the set already and is left out,
    // just as row 9 is when the rows are removed.
    EXPECT_EQ(std::vector<int>({2, 3}), members(set.Apply(rows({1, 2, 3}), true)));
    EXPECT_EQ(3u, set.GetCount());
    EXPECT_EQ(std::vector<int>({1, 3}), members(set.Apply(rows({1, 3, 9}), false)));
    EXPECT_EQ(1u, set.GetCount());

    TriStateRowMap marks;
    marks.Set(1, 2);
    // Row 1 goes from state 2 to 1 and is reported, as a change between marks counts here. It also
    // has to leave the second set.
    EXPECT_EQ(std::vector<int>({1, 2}), members(marks.SetMany(rows({1, 2}), 1)));
    EXPECT_EQ(1, marks.Get(1));
    EXPECT_EQ(0u, marks.Second().GetCount());
    marks.Set(7, 2);
    EXPECT_EQ(3, marks.CountMarked());
    EXPECT_EQ(std::vector<int>({7}), members(marks.GetSecondOnly()));
    EXPECT_EQ(std::vector<int>({1, 2}), members(marks.SetMany(rows({1, 2, 4}), 0)));
    marks.ClearRow(7);
    EXPECT_EQ(0, marks.CountMarked());

    // On, both, with exceptions: exception rows of the mask end in state 3.
    QuadStateRowMap quad;
    quad.Set(0, 1);
    quad.Set(8, 1);
    BitSet exceptions = rows({2, 3, 8});
    // State 2 means both sets, 3 the second alone. Row 0 goes from 1 to 2 but is not reported:
    // this map returns the rows that become marked or unmarked, not each change of state.
    EXPECT_EQ(std::vector<int>({1, 2, 3}), members(quad.SetMany(rows({0, 1, 2, 3}), true, true, &exceptions)));
    EXPECT_EQ(2, quad.Get(0));
    EXPECT_EQ(2, quad.Get(1));
    EXPECT_EQ(3, quad.Get(2));
    EXPECT_EQ(3, quad.Get(3));
    EXPECT_EQ(0, quad.Get(8));  // every exception row leaves the first set
    EXPECT_EQ(std::vector<int>({0, 2}), members(quad.SetMany(rows({0, 2, 5}), false, false)));
    // Row 1 drops from state 2 to 1 unreported, for it was marked before; only row 5 is new.
    EXPECT_EQ(std::vector<int>({5}), members(quad.SetMany(rows({1, 5}), true, false)));
    EXPECT_EQ(1, quad.Get(1));

    // A pair's stored form is the first set's, then the second's.
    std::string stored;
    quad.Write(stored);
    QuadStateRowMap back;
    EXPECT_EQ(stored.size(), back.Read(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), 100));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(quad.Get(r), back.Get(r)) << r;
}

TEST(UndoableActionGroupTest, UndoRunsFirstToLast)
{
    std::vector<std::string> calls;
    struct Action : IUndoableAction {
        // A reference to the test's own list, which is declared before the group and therefore
        // outlives the actions.
        std::vector<std::string>& calls;
        std::string name;
        Action(std::vector<std::string>& c, std::string n) : calls(c), name(std::move(n)) {}
        void Redo() override { calls.push_back("redo " + name); }
        void Undo() override { calls.push_back("undo " + name); }
    };
    UndoableActionGroup empty;
    // A group without actions can be run both ways and does nothing.
    empty.Undo();
    empty.Redo();
    EXPECT_TRUE(calls.empty());

    Ptr<UndoableActionGroup> list(new UndoableActionGroup);
    list->Add(Ptr<IUndoableAction>(new Action(calls, "1")));
    list->Add(Ptr<IUndoableAction>(new Action(calls, "2")));
    // Detach hands the group over to a pointer of the base type: a group is an action itself and
    // is run through the same interface as a single one.
    Ptr<IUndoableAction> asAction(list.Detach());
    asAction->Undo();
    asAction->Redo();
    // Undo keeps the order in which the actions were added, the same as Redo, so actions in a
    // group must not rely on being undone in reverse.
    EXPECT_EQ(std::vector<std::string>({"undo 1", "undo 2", "redo 1", "redo 2"}), calls);
}

} // namespace indexrecordtest
