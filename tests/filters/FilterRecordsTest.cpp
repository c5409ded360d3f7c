/*
 * Pins down the stored forms of filters byte by byte, along with the date and folder rules that
 * work on them. A MsgFilter is packed into a FilterRec by FromMsgFilter, written out, read back
 * and unpacked with ToMsgFilter, so a change to either direction shows up here. The set number, 0
 * for Usenet and 1 for mail, decides which attributes survive packing and which file names apply.
 * Days are plain integers passed in by the caller, so no result depends on the clock.
 */
#include "filters/FilterRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const FilterRec& r)
{
    // Write gets only a raw pointer, so the buffer must already have its full size of kSize bytes.
    std::vector<uint8_t> out(FilterRec::kSize);
    r.Write(out.data());
    return out;
}

} // namespace

TEST(FilterRecordsTest, FilterRecordBitForBit)
{
    MsgFilter f;
    f.disabled = true;
    // 1023 and 2047 fill their 10-bit and 11-bit fields, so a field of the wrong width or position
    // would spill into its neighbours.
    f.priority = 1023;
    f.action = 5;
    f.extraMark = true;
    f.scope = 1;
    f.expires = true;
    f.expiryDays = 2047;
    f.renewOnHit = true;
    f.deleteFromServer = true;
    f.folder = 0x01020304;
    f.train = true;
    f.checkJunk = true;
    const int32_t today = 100;
    // Mail: no scope; expiry day (100 + 2047) & 8191 = 2147 = 0x863.
    const FilterRec mail = FilterRec::FromMsgFilter(1, f, 0xA1B2C3D4, today, true);
    // All numbers are little-endian: the block 0xA1B2C3D4 comes first, then the folder, then four
    // 16-bit words, the last being the version.
    const std::vector<uint8_t> mailBytes = {0xD4, 0xC3, 0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01,
                                            0xF5, 0xFF,  // action 5, disabled, priority 1023, expires
                                            0x63, 0xE8,  // 0x863 | noIndexWords | extraMark | renewOnHit
                                            0xFF, 0x3F,  // 2047 | delete | train | checkJunk
                                            0x01, 0x00};
    EXPECT_EQ(Bytes(mail), mailBytes);
    // Usenet: scope kept, mail bits 11-13 cleared.
    const FilterRec news = FilterRec::FromMsgFilter(0, f, 0xA1B2C3D4, today, false);
    // 0xFD differs from the mail record's 0xF5 by bit 3, the scope. 0xC8 differs from 0xE8 by bit
    // 13, because the last argument, noIndexWords, is false here.
    const std::vector<uint8_t> newsBytes = {0xD4, 0xC3, 0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01,
                                            0xFD, 0xFF, 0x63, 0xC8, 0xFF, 0x07, 0x01, 0x00};
    EXPECT_EQ(Bytes(news), newsBytes);
    // Read back, every attribute comes out as it went in.
    const MsgFilter back = FilterRec::Read(mailBytes.data()).ToMsgFilter(today);
    EXPECT_TRUE(back.disabled);
    EXPECT_EQ(back.priority, 1023);
    EXPECT_EQ(back.action, 5);
    EXPECT_TRUE(back.extraMark);
    // Scope went in as 1, but a mail record does not keep it.
    EXPECT_EQ(back.scope, 0);
    EXPECT_TRUE(back.expires);
    EXPECT_EQ(back.expiryDays, 2047);
    EXPECT_EQ(back.daysLeft, 2047);
    EXPECT_TRUE(back.renewOnHit);
    EXPECT_TRUE(back.deleteFromServer);
    EXPECT_EQ(back.folder, 0x01020304u);
    EXPECT_TRUE(back.train);
    EXPECT_TRUE(back.checkJunk);
    // An action of 0 never stores the extra mark.
    f.action = 0;
    EXPECT_FALSE(FilterRec::FromMsgFilter(1, f, 7, today, false).ExtraMark());
}

TEST(FilterRecordsTest, OlderRecordsTrainAndDoNotCheck)
{
    // The flag word is 0x3005: a period of 5 with bits 12 and 13 set. In version 0 those bits do
    // not count, so CheckJunk() is false although bit 13 is on.
    const uint8_t old[16] = {2, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x05, 0x00, 0x05, 0x30, 0x00, 0x00};
    const FilterRec r = FilterRec::Read(old);
    EXPECT_EQ(r.version, 0);
    EXPECT_TRUE(r.Train());
    EXPECT_FALSE(r.CheckJunk());
    const MsgFilter f = r.ToMsgFilter(0);
    EXPECT_TRUE(f.train);
    EXPECT_FALSE(f.checkJunk);
    // Not expiring: the expiry day holds the period and the reader shows it unchanged.
    EXPECT_FALSE(f.expires);
    EXPECT_EQ(f.expiryDays, 5);
}

TEST(FilterRecordsTest, WordRecordAndWordKey)
{
    WordRec w;
    w.block = 0x11223344;
    w.key = 0x0A0B0C0D;
    uint8_t out[8];
    w.Write(out);
    const std::vector<uint8_t> expected = {0x44, 0x33, 0x22, 0x11, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), expected);
    EXPECT_EQ(WordRec::Read(out).key, w.key);
    // ELF hash: "abc" = ((0x61 << 4) + 0x62) << 4) + 0x63.
    EXPECT_EQ(WordKey("abc", false), 0x6783u);
    // Keys ignore case, and a prefix key covers just the first three characters, so "abcdef" as a
    // prefix lands on the key of "abc".
    EXPECT_EQ(WordKey("ABC", false), WordKey("abc", false));
    EXPECT_EQ(WordKey("abcdef", true), WordKey("abc", false));
    EXPECT_NE(WordKey("abcdef", false), WordKey("abc", false));
    // Long words fold the high nibble back in and keep the top four bits clear.
    EXPECT_EQ(WordKey("abcdefghijklmnop", false) & 0xF0000000u, 0u);
}

TEST(FilterRecordsTest, FilterTextsCurrentAndOld)
{
    const std::string text = "a & {x%} \"{%}\"";
    const std::string record = EncodeFilterText(text);
    // The explicit length 8 keeps the embedded zero bytes. The header's second number stays 8
    // although this text has 14 bytes, so it is not the text length.
    EXPECT_EQ(record, std::string("\0\0\0\0\x08\0\0\0", 8) + text);
    EXPECT_EQ(DecodeFilterText(record), text);
    // Older texts: braces and '%' outside quotes are quoted, inside quotes kept.
    EXPECT_EQ(DecodeFilterText("{a}%\"{%}\"b"), "\"{\"a\"}\"\"%\"\"{%}\"b");
    EXPECT_EQ(DecodeFilterText("1234567"), "1234567");  // 7 bytes: older whatever it holds
    // The first number is 1 instead of 0, so the header is not recognised: all nine bytes count as
    // older text and only the '%' gains quotes.
    EXPECT_EQ(DecodeFilterText(std::string("\x01\0\0\0\x08\0\0\0%", 9)), std::string("\x01\0\0\0\x08\0\0\0\"%\"", 11));
}

TEST(FilterRecordsTest, FileNamesOfBothSets)
{
    EXPECT_STREQ(GetFilterFileNames(0).newWordIndex, "WORDSIDX.TMP");
    EXPECT_STREQ(GetFilterFileNames(1).newWordIndex, "MWORDIDX.TMP");
    EXPECT_STREQ(GetFilterFileNames(1).newIndex, "MFILTIDX.TMP");
    EXPECT_STREQ(GetFilterFileNames(0).index, "FILTERS.IDX");
    EXPECT_STREQ(GetFilterFileNames(1).wordLists, "MWORDS.DAT");
}

TEST(FilterRecordsTest, ExpiryAroundTheThirteenBitWrap)
{
    EXPECT_EQ(FilterDayNumber(1995, 1, 1), 0);
    // Day 8191 is the last one that fits in 13 bits; day 8192 is stored as 0.
    EXPECT_EQ(FilterDayNumber(2017, 6, 5), 8191);
    for (int32_t today : {8191, 8192, 8200, 12000, 20000}) {
        for (int days : {0, 1, 30, 2047}) {
            for (bool renew : {false, true}) {
                MsgFilter f;
                f.expires = true;
                f.expiryDays = days;
                f.renewOnHit = renew;
                // With today 8191 and 30 days, the stored day is 8221 & 8191 = 29, a smaller
                // number than today, yet the filter must count as running for 30 more days.
                FilterRec r = FilterRec::FromMsgFilter(1, f, 2, today, false);
                const std::string where = std::to_string(today) + "+" + std::to_string(days);
                // Nothing expires early; an expired filter stays expired.
                for (int32_t later = today; later < today + days; ++later)
                    ASSERT_FALSE(r.IsExpired(later)) << where << " at " << later;
                EXPECT_TRUE(r.IsExpired(today + days)) << where;
                EXPECT_TRUE(r.IsExpired(today + days + 100)) << where;
                EXPECT_EQ(r.DaysLeft(today), days) << where;
                EXPECT_EQ(r.ToMsgFilter(today).daysLeft, days) << where;
                EXPECT_EQ(r.DaysLeft(today + days + 5), 0) << where;
                // A hit renews only when asked to, counting from the hit's day.
                EXPECT_EQ(r.Renew(today + 10), renew) << where;
                EXPECT_EQ(r.DaysLeft(today + 10), renew ? days : std::max(0, days - 10)) << where;
            }
        }
    }
    MsgFilter never;
    never.expiryDays = 30;
    EXPECT_FALSE(FilterRec::FromMsgFilter(1, never, 2, 12000, false).IsExpired(20000));
}

TEST(FilterRecordsTest, ActiveAndBoundFolders)
{
    MsgFilter f;
    f.scope = 1;
    f.folder = 9;
    const FilterRec scoped = FilterRec::FromMsgFilter(0, f, 2, 0, true);
    EXPECT_TRUE(scoped.IsActiveFor(9));
    // Folder 0 matches whatever folder the filter is scoped to.
    EXPECT_TRUE(scoped.IsActiveFor(0));
    EXPECT_FALSE(scoped.IsActiveFor(8));
    EXPECT_TRUE(scoped.IsAlwaysCandidate(9));
    EXPECT_TRUE(scoped.IsBoundToFolder(0, 9));
    EXPECT_FALSE(scoped.IsBoundToFolder(1, 9));  // mail: only with an action
    f.disabled = true;
    EXPECT_FALSE(FilterRec::FromMsgFilter(0, f, 2, 0, true).IsActiveFor(9));
    // The destination must differ from both of the last two arguments, and the first argument, the
    // action, must not be 0.
    EXPECT_TRUE(HasRealDestination(3, 9, 1, 2));
    EXPECT_FALSE(HasRealDestination(3, 1, 1, 2));
    EXPECT_FALSE(HasRealDestination(3, 2, 1, 2));
    EXPECT_FALSE(HasRealDestination(0, 9, 1, 2));
}
