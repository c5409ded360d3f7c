// The stored form of folder property records: layout, code, round trip, the older
// sizes and levels, and the limits of the variable part.
#include "tests/store/PropsTest.h"

#include "base/Broadcast.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"
#include "store/BinaryStream.h"
#include "store/DefGroupProps.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace storetest {
namespace {

// Hmac takes this key when the tests recompute the 20 code bytes at a record's end. The expected
// codes match only while the record class works with the same key, which is why the test that sets
// another key expects a mismatch with this one.
constexpr const char* kDefaultKey = "PelboFolderPropsRecord";

// Low byte first: the bytes B6 02 give 0x02B6, which is 694. The casts to unsigned char keep a
// byte of 0x80 or above from being sign-extended and filling the upper bits.
uint16_t Word(const std::string& b, size_t at) { return uint16_t((unsigned char)b[at] | (unsigned char)b[at + 1] << 8); }
// Joins two words, low word first. The high word is widened to uint32_t before the shift, because
// a uint16_t would be promoted to int and a value of 0x8000 or more would shift into the sign bit.
uint32_t Long(const std::string& b, size_t at) { return Word(b, at) | uint32_t(Word(b, at + 2)) << 16; }

// Gets the stored form of a text from the real writer, so the layout tests check which texts are
// stored and in what order, and do not depend on how the writer encodes a length.
std::string Counted(const std::string& text)
{
    std::ostringstream out;
    BinaryStreamWriter(out).WriteStreamString(text);
    return out.str();
}

// The loop variable is unsigned so that a byte such as 0xE9 prints as two digits. A negative char
// would be widened to int and print as ffffffe9.
std::string Hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        out += Format("%02x", c);
    return out;
}

// A record with a value in every member and unusual but valid image values.
GroupPropsBase FullRecord()
{
    GroupPropsBase r(true);
    // Each intro string gets its own number, so two strings swapped on reading would show. The
    // trailing byte above 0x7F makes the text depend on the code page, which is why tests that
    // compare these texts set page 1252 first.
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        r.introStrings[i] = "intro " + std::to_string(i) + " \xE9";
    r.folderName = "Projects \xFC";
    r.saveTypes = "zip rar";
    r.nzbTypes = "nzb";
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Face", "abc"});
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x0C, "Organization", "Pelbo Org"});
    NewsPlan& plan = r.newsPlan.GetPlan();
    r.newsPlan.SetGroupName(true, "alt.test");
    plan.state = 0;
    plan.useGroupDir = false;
    plan.headerMode = NewsPlan::HEADERS_EVERY_SERVER;
    plan.bodiesLikeHeaders = false;
    // Two servers out of numeric order and with different flags, so a round trip that sorted the
    // list or lost a flag would not compare equal.
    plan.headerServers = {{7, true}, {3, false}};
    plan.bodyServers = {{3, true}};
    plan.postServers = {{9, false}};
    r.Set16(2, 2);
    r.Set16(87, 1234);
    r.Set32(538, 999999);
    r.Set32(GP_IDENTITY_REFS, 0xDEADBEEF);
    r.Set16(GP_IDENTITY_FLAGS, 0);
    // A filing block is 10 bytes: two single bytes, then a u32 at offset 2 and another at offset
    // 6. The level 21 check below compares the same layout.
    r.Set8(GP_FILING1, 3);
    r.Set32(GP_FILING1 + 2, 0x11223344);
    r.Set32(GP_FILING1 + 6, 0x55667788);
    r.SetText(GP_IDENTITY_NAME, 76, "Work");
    r.SetText(GP_ATTACH_DIR, 256, "/srv/attachments");
    r.Set16(GP_ATTACH_DIR_MODE, 2);
    r.Set32(GP_LOCALE, 7);
    r.Set32(GP_SCHEME, 12);
    r.Set32(GP_VIEW_ID, 77);
    r.Set32(660, 0x01020304);
    r.Set16(684, 1);
    // Clearing flags 0, 3, 6 and so on leaves a mixed pattern, so flags moved by one place would
    // differ from the original.
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; g += 3)
        r.SetGroupFlag(g, 0);
    return r;
}

// The stored bytes of a synthetic record: the image with size field `size`,
// `imageBytes` of it from offset 2 (zeros past 694), the variable part laid out as
// records of `level` hold it, and the code where such a record has one.
std::string Synthetic(GroupPropsBase r, int level, uint16_t size = GROUPPROPS_IMAGE_SIZE, size_t imageBytes = 0,
                      const std::string& filler = std::string())
{
    // Zero stands for "as many bytes as the size field says". The image size test passes both
    // numbers for sizes such as 501, where the field says 501 but only 194 image bytes are stored.
    if (!imageBytes)
        imageBytes = size;
    // The record is passed by value, so the level, count and length set in here do not reach the
    // caller's copy.
    r.Set16(GP_LEVEL, uint16_t(level));
    std::ostringstream var;
    BinaryStreamWriter writer(var);
    auto nameAndPlan = [&] {
        writer.WriteStreamString(r.folderName);
        r.newsPlan.Write(var);
    };
    auto introsAndFields = [&] {
        for (const std::string& intro : r.introStrings)
            writer.WriteStreamString(intro);
        for (const HeaderFieldEntry& e : r.headerFields) {
            // The flags go out as two bytes, low byte first, without a length in front: 0x7C is
            // stored as 7C 00.
            char flags[2] = {char(e.flags), char(e.flags >> 8)};
            var.write(flags, 2);
            writer.WriteStreamString(e.name);
            writer.WriteStreamString(e.value);
        }
    };
    // The variable part is put together here and not by the record's own Write, so the count has
    // to be set by hand. It must be in place before the image bytes are copied out further down.
    r.Set16(GP_HEADER_COUNT, uint16_t(r.headerFields.size()));
    // The parts depend on the level. Up to 12 there are none; 13 to 20 have name and plan; 21 and
    // 22 add the intros and header fields behind them. From 23 on, 15 zeros and the intros come
    // first and name and plan follow.
    if (level > 12 && level <= 22)
        nameAndPlan();
    if (level > 20 && level <= 22)
        introsAndFields();
    if (level > 22) {
        var << std::string(15, '\0');
        introsAndFields();
        nameAndPlan();
        if (level > 29)
            writer.WriteStreamString(r.saveTypes);
        if (level > 33)
            writer.WriteStreamString(r.nzbTypes);
        var << filler;
    }
    // Either condition is enough. A level 10 record with the full 694-byte image has a code
    // because of its size, and a level 38 record with a 194-byte image has one because of its
    // level.
    const bool hasCode = level >= 33 || size >= 680;
    std::string part = var.str();
    // The stored length counts the code as well, so a part of 100 bytes with a code is stored as
    // 120. Level 23 keeps this length at 546, later levels at GP_VAR_LENGTH; records up to level
    // 22 get no length here.
    if (level > 22)
        r.Set32(level == 23 ? 546 : GP_VAR_LENGTH, uint32_t(part.size() + (hasCode ? 20 : 0)));
    // Only the 694 bytes the record has are copied; resize then cuts them or adds zeros. The size
    // field is overwritten afterwards, so it can differ from the number of bytes stored: 800
    // becomes the bytes 20 03.
    std::string bytes(reinterpret_cast<const char*>(r.Image()), GROUPPROPS_IMAGE_SIZE);
    bytes.resize(imageBytes, '\0');
    bytes[0] = char(size);
    bytes[1] = char(size >> 8);
    bytes += part;
    // The code comes last because it covers everything before it, including the size field just
    // patched in. Hmac sees the bytes as they are before its own result is appended.
    if (hasCode)
        bytes += Hmac(bytes, kDefaultKey);
    return bytes;
}

using Props = PropsTest;

TEST_F(Props, WrittenRecordHasTheStoredLayoutAndCode)
{
    GroupPropsBase record(true);
    const std::string bytes = Stored(record);
    // This length includes the 20 code bytes, so image size plus length is the whole record, and
    // the comparison of the variable part further down has to take 20 off again.
    const size_t varLength = Long(bytes, GP_VAR_LENGTH);
    ASSERT_EQ(bytes.size(), GROUPPROPS_IMAGE_SIZE + varLength);
    EXPECT_EQ(Word(bytes, 0), 694);
    EXPECT_EQ(Word(bytes, GP_LEVEL), 38);
    EXPECT_EQ(Word(bytes, GP_HAS_CODE), 1);
    EXPECT_EQ(Long(bytes, GP_BUILD), PROGRAM_BUILD);
    EXPECT_EQ(Long(bytes, 676), 0x7FFFFFFFu);
    // The variable part: 15 zeros, the intro strings, (no header fields), the
    // folder name, the news plan, the two pattern texts; then the code.
    std::string expected(15, '\0');
    for (const std::string& intro : record.introStrings)
        expected += Counted(intro);
    // Checked at this point because the first section ends with the intro strings when there are
    // no header fields. Once the folder name is appended below, the expected text is longer than
    // that section.
    EXPECT_EQ(Word(bytes, GP_FIRST_SECTION_LENGTH), expected.size());
    EXPECT_EQ(Word(bytes, GP_HEADER_COUNT), 0);
    std::ostringstream plan;
    // A newly made plan setting stands in for the one in the fresh record, so this also checks
    // that a default record carries a default plan.
    NewsPlanSetting().Write(plan);
    expected += Counted("") + plan.str() + Counted(GROUPPROPS_SAVE_TYPES) + Counted(GROUPPROPS_NZB_TYPES);
    EXPECT_EQ(bytes.substr(GROUPPROPS_IMAGE_SIZE, varLength - 20), expected);
    const std::string covered = bytes.substr(0, bytes.size() - 20);
    EXPECT_EQ(bytes.substr(bytes.size() - 20), Hmac(covered, kDefaultKey));
    EXPECT_EQ(record.introStrings[0], R"(On %Date%, %full-name% wrote:\n)");
    EXPECT_EQ(record.GetText(GP_ATTACH_DIR, 256), "Pelbo Attachments");
}

TEST_F(Props, BuiltInDefaultImageMatchesItsGoldenBytes)
{
    // The built-in image with the attachment directory and the build cleared: every
    // field at its documented default.
    GroupPropsBase record(true);
    record.SetText(GP_ATTACH_DIR, 256, "");
    record.Set32(GP_BUILD, 0);
    const std::string image(reinterpret_cast<const char*>(record.Image()), GROUPPROPS_IMAGE_SIZE);
    const std::string golden = testsupport::ReadFileText(testsupport::SourceDir() + "/tests/store/props/default-image.hex");
    // Only the first line of the golden file counts, so a line break at its end does no harm.
    // Without one, find returns npos and substr takes the whole text.
    EXPECT_EQ(Hex(image), golden.substr(0, golden.find('\n')));
}

TEST_F(Props, FullRecordRoundTripsByteForByteAndStopsAtItsEnd)
{
    // The record's texts are Windows-1252 program text; what is stored does not depend
    // on the page (BinaryStringTest).
    testsupport::ScopedAnsiCodePage windows(1252);
    const std::string first = Stored(FullRecord());
    // The text behind the record shows where reading stopped: one byte too many or too few and the
    // word read below would not be SENTINEL.
    std::istringstream in(first + "SENTINEL");
    GroupPropsBase back;
    std::streampos end = back.Read(in, false);
    EXPECT_EQ(std::streamoff(end), std::streamoff(first.size()));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "SENTINEL");
    // Writing the record again must give the same bytes, code included, so a member lost or
    // changed on reading would show here even if no check below names it.
    EXPECT_EQ(Stored(back), first);

    GroupPropsBase original = FullRecord();
    std::ostringstream sink;
    original.Write(sink);  // writing refreshes the counts, lengths and legacy copies
    EXPECT_EQ(memcmp(back.Image(), original.Image(), GROUPPROPS_IMAGE_SIZE), 0);
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        EXPECT_EQ(back.introStrings[i], original.introStrings[i]);
    EXPECT_EQ(back.folderName, "Projects \xFC");
    EXPECT_EQ(back.headerFields, original.headerFields);
    EXPECT_TRUE(back.newsPlan == original.newsPlan);
    EXPECT_EQ(back.saveTypes, "zip rar");
    EXPECT_EQ(back.nzbTypes, "nzb");
}

TEST_F(Props, RecordsFollowEachOtherInOneStream)
{
    // The record's texts are Windows-1252 program text; what is stored does not depend
    // on the page (BinaryStringTest).
    testsupport::ScopedAnsiCodePage windows(1252);
    GroupPropsBase a = FullRecord(), b(true);
    b.folderName = "second";
    // The second record is found only if the first Read leaves the stream exactly behind its own
    // code, as nothing but the bytes themselves marks the border between the two.
    std::istringstream in(Stored(a) + Stored(b) + "END");
    GroupPropsBase x, y;
    x.Read(in, false);
    y.Read(in, false);
    EXPECT_EQ(x.folderName, "Projects \xFC");
    EXPECT_EQ(y.folderName, "second");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "END");
}

TEST_F(Props, DamagedRecordIsUsedAsReadAndKeepsItsLength)
{
    // The record's texts are Windows-1252 program text; what is stored does not depend
    // on the page (BinaryStringTest).
    testsupport::ScopedAnsiCodePage windows(1252);
    std::string bytes = Stored(FullRecord());
    // Flipping one bit guarantees a changed byte. The code at the end is not computed again, so it
    // no longer fits the bytes; the test pins that the values are handed on as read and the end
    // stays where the lengths put it.
    bytes[GROUPPROPS_IMAGE_SIZE + 20] ^= 0x01;  // inside the first intro string
    // The stored 1234 is 0x04D2, low byte first, so replacing the byte at 87 changes D2 to 10 and
    // gives 0x0410, or 1040. That value is within the field's range and is not replaced on
    // reading.
    bytes[87] = 0x10;                           // the retrieval count: 0x0410
    std::streamoff end = 0;
    GroupPropsBase back = ReadStored(bytes + "X", false, &end);
    EXPECT_EQ(end, std::streamoff(bytes.size()));
    EXPECT_EQ(back.Get16(87), 0x0410);
    EXPECT_NE(back.introStrings[0], FullRecord().introStrings[0]);
    EXPECT_EQ(back.folderName, "Projects \xFC");
}

// Byte mutations of a stored record followed by another: reading ends within the
// bytes, what was read writes and reads back alike, and the record behind it is read
// whole unless the mutations changed where the first one ends.
TEST_F(Props, ByteMutationsOfARecordAreReadSafely)
{
    GroupPropsBase second(true);
    second.folderName = "behind";
    const std::string first = Stored(FullRecord()), next = Stored(second);
    // A fixed seed gives the same mutations on each run, because the standard defines the sequence
    // of mt19937. A failing round can be repeated by the number in its trace.
    std::mt19937 random(0x5EED05);
    int mutations = 0, nextWhole = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = first;
        // One to eight writes per round. A write may hit the same place twice or store the value
        // already there, so the total counts writes, not changed bytes.
        for (int n = 1 + int(random() % 8); n > 0; --n, ++mutations)
            bytes[random() % bytes.size()] = char(random());
        std::istringstream in(bytes + next);
        GroupPropsBase back;
        std::streampos end = back.Read(in, false);
        // A mutated length can point past the data and fail the stream; there is then nothing
        // further to check in that round.
        if (in) {
            // The bound includes the second record, because a damaged length may reach into it
            // without running out of data.
            EXPECT_LE(std::streamoff(end), std::streamoff(bytes.size() + next.size()));
            std::string again = Stored(back);
            // The first write may differ from the mutated bytes, since reading replaces values out
            // of range. From then on the form must be stable: reading it and writing it again
            // changes nothing.
            EXPECT_EQ(Stored(ReadStored(again)), again);
            GroupPropsBase after;
            after.Read(in, false);
            // Only when the first record still ends at its old place does the second Read start at
            // a record's first byte, so only then can its name be expected.
            if (std::streamoff(end) == std::streamoff(bytes.size())) {
                EXPECT_EQ(after.folderName, "behind");
                nextWhole += after.folderName == "behind";
            }
        }
    }
    printf("property record: 300 rounds, %d byte mutations, %d records behind read whole\n", mutations, nextWhole);
}

TEST_F(Props, CodeIsKeyedWithTheDebuggingSetting)
{
    SetIniString("Debugging", "PropsKey", "another key");
    // The key has to be loaded again after the setting changes and before the record is written,
    // so that the code is made with the new key.
    GroupPropsBase::ReloadCodeKey();
    const std::string bytes = Stored(GroupPropsBase(true));
    EXPECT_EQ(bytes.substr(bytes.size() - 20), Hmac(bytes.substr(0, bytes.size() - 20), "another key"));
    EXPECT_NE(bytes.substr(bytes.size() - 20), Hmac(bytes.substr(0, bytes.size() - 20), kDefaultKey));
}

// Each known image size is read as far as it goes; other sizes read the oldest
// layout, and longer images of a later format are skipped past.
TEST_F(Props, ImageSizesReadAsFarAsTheyGo)
{
    struct Case {
        uint16_t size;
        size_t stored;   // image bytes that follow the size field, with it
        bool probeRead;  // the u32 at 660 is inside the read part
    };
    // The sizes around the probe show the border: with 660 bytes the u32 at 660 starts just behind
    // the image, with 664 it just fits. At the upper end, 10000 is still taken as a longer image,
    // while 10001 falls back to the 194-byte layout.
    const Case cases[] = {
        {194, 194, false}, {452, 452, false}, {468, 468, false}, {472, 472, false}, {500, 500, false},
        {512, 512, false}, {528, 528, false}, {560, 560, false}, {604, 604, false}, {612, 612, false},
        {638, 638, false}, {642, 642, false}, {646, 646, false}, {648, 648, false}, {652, 652, false},
        {654, 654, false}, {660, 660, false}, {664, 664, true},  {670, 670, true},  {680, 680, true},
        {686, 686, true},  {694, 694, true},  {501, 194, false}, {100, 194, false}, {800, 800, true},
        {10000, 10000, true}, {10001, 194, false},
    };
    GroupPropsBase source(true);
    source.Set32(660, 0xA1B2C3D4);
    source.folderName = "marker";
    source.SetText(GP_IDENTITY_NAME, 76, "name");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes = Synthetic(source, 38, c.size, c.stored);
        std::streamoff end = 0;
        GroupPropsBase back = ReadStored(bytes + "tail", false, &end);
        // The end is right only if the reader took the right number of image bytes; otherwise it
        // would look for the variable part at the wrong offset.
        EXPECT_EQ(end, std::streamoff(bytes.size()));
        EXPECT_EQ(back.folderName, "marker");
        EXPECT_EQ(back.GetText(GP_IDENTITY_NAME, 76), "name");
        EXPECT_EQ(back.Get32(660), c.probeRead ? 0xA1B2C3D4u : 0u);
        // Whatever size and level were stored, the record in memory has the current ones after
        // reading.
        EXPECT_EQ(back.Get16(0), 694);
        EXPECT_EQ(back.Get16(GP_LEVEL), 38);
    }
}

TEST_F(Props, ShortImagesTakeTheOldPurgeRules)
{
    GroupPropsBase source(true);
    source.Set16(6, 0);    // the rule at 8 is off
    source.Set16(8, 2);
    source.Set16(10, 12);
    source.Set16(12, 1);
    source.Set16(14, 1);
    source.Set16(16, 40);
    source.folderName = "f";
    // Both images end before offset 460, so the newer fields from 460 on are filled from the old
    // ones: 12 at offset 10 goes to 462, 1 at 14 goes to 464, and 40 at 16 goes to 466.
    for (uint16_t size : {194, 452}) {
        GroupPropsBase back = ReadStored(Synthetic(source, 38, size));
        EXPECT_EQ(back.Get16(8), 0);
        EXPECT_EQ(back.Get16(460), 0);
        EXPECT_EQ(back.Get16(462), 12);
        EXPECT_EQ(back.Get16(464), 1);
        EXPECT_EQ(back.Get16(466), 40);
        EXPECT_EQ(back.Get16(500), GroupPropsBase(true).Get16(500));  // beyond the image: default
    }
    // With the field at 12 cleared, the 1 still stored at 14 is not taken over and 464 becomes 3.
    source.Set16(12, 0);
    EXPECT_EQ(ReadStored(Synthetic(source, 38, 452)).Get16(464), 3);
}

TEST_F(Props, OutOfRangeFieldsAreClamped)
{
    struct Case {
        uint16_t offset;
        uint8_t size;
        uint32_t stored;
        uint32_t read;
    };
    // A value out of range is replaced by one fixed for the field, which need not be the nearest
    // limit: at 520, 1000 stays but 1001 becomes 400. At 516, both 2 and 6 become 5 while 3 stays.
    // Pairs such as 1000000000 and 1000000001 at 538 pin the exact limit.
    const Case cases[] = {
        {8, 2, 4, 0},       {10, 2, 32767, 30},  {14, 2, 7, 3},       {16, 2, 40000, 30},   {87, 2, 32767, 500},
        {538, 4, 1000000000, 1000000000}, {538, 4, 1000000001, 500}, {178, 2, 3, 1},     {612, 2, 2, 2},
        {18, 2, 9, 1},      {36, 2, 3, 1},       {60, 1, 4, 1},       {70, 1, 3, 3},        {190, 2, 4, 3},
        {192, 2, 32767, 50}, {460, 2, 4, 0},     {464, 2, 4, 3},      {514, 2, 3, 1},       {516, 1, 2, 5},
        {516, 1, 6, 5},     {516, 1, 3, 3},      {518, 2, 2, 1},      {520, 2, 1001, 400},  {520, 2, 1000, 1000},
        {522, 2, 1001, 600}, {606, 2, 3, 0},     {658, 2, 3, 0},      {668, 2, 0, 1},       {668, 2, 2, 2},
        {555, 1, 2, 0},     {648, 2, 3, 0},      {592, 2, 3, 0},      {682, 2, 4, 0},       {168, 1, 'x', 0},
        {451, 1, 'x', 0},   {457, 1, 'x', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        GroupPropsBase source(true);
        if (c.size == 1)
            source.Set8(c.offset, uint8_t(c.stored));
        else if (c.size == 2)
            source.Set16(c.offset, uint16_t(c.stored));
        else
            source.Set32(c.offset, c.stored);
        GroupPropsBase back = ReadStored(Synthetic(source, 38));
        uint32_t got = c.size == 1 ? back.Get8(c.offset) : c.size == 2 ? back.Get16(c.offset) : back.Get32(c.offset);
        EXPECT_EQ(got, c.read);
    }
}

TEST_F(Props, VariablePartLengthOfLevel23ComesFromItsOwnField)
{
    GroupPropsBase source(true);
    source.folderName = "level 23";
    // Synthetic puts the real length at 546 for this level and leaves the 5 here alone. A reader
    // that used the 5 would miss the folder name and stop too early.
    source.Set32(GP_VAR_LENGTH, 5);  // not used at this level
    const std::string bytes = Synthetic(source, 23);
    std::streamoff end = 0;
    GroupPropsBase back = ReadStored(bytes + "tail", false, &end);
    EXPECT_EQ(back.folderName, "level 23");
    EXPECT_EQ(end, std::streamoff(bytes.size()));
}

TEST_F(Props, VariablePartIsReadUpToTheCap)
{
    // A variable part of 200000 bytes: the text that starts before byte 131072 and
    // ends after it is cut off, and the stream still ends behind the record.
    GroupPropsBase source(true);
    source.folderName = "capped";
    source.saveTypes = "ok";
    std::string probe = Synthetic(source, 38);
    // The number of variable bytes in front of the attachment types: the whole record less the
    // image, the 20 code bytes and the last two texts.
    const size_t partBefore = probe.size() - GROUPPROPS_IMAGE_SIZE - 20 - Counted("ok").size() - Counted(source.nzbTypes).size();
    // The characters alone would end two bytes before the cap; the length stored in front of so
    // long a text pushes its end over it.
    source.saveTypes = std::string(131072 - partBefore - 2, 'a');
    // The filler brings the part to 200000 bytes with the code counted in, so the 20 code bytes
    // are taken off here.
    std::string filler(200000 - 20 - partBefore - Counted(source.saveTypes).size() - Counted(source.nzbTypes).size(), 'z');
    const std::string bytes = Synthetic(source, 38, 694, 0, filler);
    ASSERT_EQ(bytes.size(), GROUPPROPS_IMAGE_SIZE + 200000);
    std::istringstream in(bytes + "tail");
    GroupPropsBase back;
    EXPECT_EQ(std::streamoff(back.Read(in, false)), std::streamoff(bytes.size()));
    EXPECT_EQ(back.folderName, "capped");
    // A text that is cut off is not kept in part; the record has the built-in patterns instead.
    EXPECT_EQ(back.saveTypes, GROUPPROPS_SAVE_TYPES);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "tail");
}

TEST_F(Props, TruncatedRecordFailsTheStreamAndKeepsTheDefaults)
{
    const std::string bytes = Stored(FullRecord());
    // 300 bytes hold less than half of the image, but they do include the stored 1234 at offset
    // 87. Finding 500 there afterwards shows that nothing of an incomplete image gets into the
    // record.
    std::istringstream in(bytes.substr(0, 300));
    GroupPropsBase back;
    back.Read(in, false);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(back.Get16(87), 500);
    EXPECT_EQ(back.folderName, "");
}

// Every level upgrade: a record one level below the step gets it, a record at the
// step's level keeps what it holds.
TEST_F(Props, LevelUpgrades)
{
    FakeLocales locales;
    // The defaults get values found nowhere else in the test, such as 0xABCD at 504, so a field
    // that an upgrade takes from the defaults can be told from one set to a fixed value.
    GroupPropsBase d(true);
    d.SetText(GP_LANGUAGE, 4, "deu");
    d.Set8(501, 7);
    d.Set32(504, 0xABCD);
    d.Set8(502, 1);
    d.Set16(520, 900);
    d.Set32(GP_LOCALE, 1);
    d.Set32(546, 0x5555);
    SetDefaults(d);
    SetParamString(PRM_Message_FollowUpString, "follow-up");
    struct Step {
        int level;  // records below this level are upgraded
        std::function<void(GroupPropsBase&)> setup;
        std::function<void(const GroupPropsBase&, bool)> check;
    };
    // Each setup stores something other than what the upgrade yields, since otherwise the two runs
    // could not be told apart. A record also passes through the later steps, so a check sees the
    // state after the last one.
    const Step steps[] = {
        {3, [](GroupPropsBase& r) { r.SetText(GP_LANGUAGE, 4, "fra"); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.GetText(GP_LANGUAGE, 4), up ? "deu" : "fra"); }},
        {4, [](GroupPropsBase& r) { r.Set8(501, 3); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get8(501), up ? 7 : 3); }},
        {5,
         [](GroupPropsBase& r) {
             r.Set16(GP_FILTERS_FLAG, 0);
             r.Set16(510, 0);
             r.Set16(520, 100);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get16(GP_FILTERS_FLAG), up ? 1 : 0);
             EXPECT_EQ(r.Get16(510), up ? 1 : 0);
             EXPECT_EQ(r.Get16(520), up ? 900 : 100);
         }},
        {7,
         [](GroupPropsBase& r) {
             r.SetText(GP_LANGUAGE, 4, "fra");
             r.Set32(GP_LOCALE, 5);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get32(GP_LOCALE), up ? 9u : 5u);
             EXPECT_EQ(r.Get16(528), up ? 0 : 1);
         }},
        {10, [](GroupPropsBase& r) { r.Set8(611, 0); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get8(611), up ? 1 : 0); }},
        {11,
         [](GroupPropsBase& r) {
             // The old count is a u16 at 91, and the step moves it to the u32 at 538: 1234
             // replaces the 77 stored there.
             r.Set16(91, 1234);
             r.Set32(538, 77);
         },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get32(538), up ? 1234u : 77u); }},
        {12, [](GroupPropsBase& r) { r.SetText(GP_ATTACH_DIR, 256, "rel"); },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.GetText(GP_ATTACH_DIR, 256), up ? CurrentDirectory() + "rel" : "rel");
         }},
        {16,
         [](GroupPropsBase& r) {
             r.Set8(500, 1);
             r.Set32(504, 1);
             r.Set32(546, 2);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get8(500), up ? 2 : 1);
             EXPECT_EQ(r.Get32(504), up ? 0xABCDu : 1u);
             EXPECT_EQ(r.Get32(546), up ? 0x5555u : 2u);
         }},
        {17,
         [](GroupPropsBase& r) {
             r.Set8(550, 0);
             r.Set8(551, 1);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get8(550), up ? 1 : 0);
             EXPECT_EQ(r.Get8(551), up ? 0 : 1);
         }},
        {18,
         [](GroupPropsBase& r) {
             r.Set16(553, 0);
             r.Set8(GP_VIEW_MODE, 1);
             r.Set32(GP_VIEW_ID, 99);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get16(553), up ? 1 : 0);
             EXPECT_EQ(r.Get8(GP_VIEW_MODE), up ? 0 : 1);
             EXPECT_EQ(r.Get32(GP_VIEW_ID), up ? 0u : 99u);
         }},
        {19,
         [](GroupPropsBase& r) {
             r.Set16(GP_IDENTITY_FLAGS + 2, 0);
             r.Set32(GP_IDENTITY_REFS + 4, 5);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get16(GP_IDENTITY_FLAGS + 2), up ? 1 : 0);
             EXPECT_EQ(r.Get32(GP_IDENTITY_REFS + 4), up ? 0u : 5u);
         }},
        {21,
         [](GroupPropsBase& r) {
             r.Set16(560, 0);
             r.Set16(188, 0);
             r.Set8(500, 3);
             r.Set8(502, 0);
             r.Set32(504, 0x10);
             r.Set32(546, 0x20);
             r.Set16(56, 0);
             r.Set8(513, 0);
             r.Set16(GP_INTRO_FLAGS, 0);
             r.introStrings[0] = "own";
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get16(54), up ? 0 : 1);
             EXPECT_EQ(r.Get16(58), up ? 0 : 1);
             EXPECT_EQ(r.Get16(56), up ? 1 : 0);
             EXPECT_EQ(r.Get8(513), up ? 1 : 0);
             EXPECT_EQ(r.Get16(GP_INTRO_FLAGS), up ? 1 : 0);
             EXPECT_EQ(r.introStrings[0], up ? "follow-up" : "own");
             if (up) {
                 // The bytes in order: the one at 500, the one at 502, then the u32 from 504 and
                 // the u32 from 546, low byte first. Both filing blocks start out with the same
                 // contents.
                 const uint8_t block[10] = {3, 1, 0x10, 0, 0, 0, 0x20, 0, 0, 0};  // byte 502 from the defaults
                 EXPECT_EQ(memcmp(r.Image() + GP_FILING1, block, 10), 0);
                 EXPECT_EQ(memcmp(r.Image() + GP_FILING2, block, 10), 0);
             }
         }},
        {22, [](GroupPropsBase& r) { r.Set8(610, 0); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get8(610), up ? 1 : 0); }},
        {24, [](GroupPropsBase& r) { r.Set16(472, 0); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get16(472), up ? 1 : 0); }},
        {28, [](GroupPropsBase& r) { r.Set16(646, 1); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get16(646), up ? 0 : 1); }},
        {29,
         [](GroupPropsBase& r) {
             r.SetText(GP_ATTACH_DIR, 256, "/abs");
             r.Set16(GP_ATTACH_DIR_MODE, 0);
             r.Set16(590, 0);
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.Get16(GP_ATTACH_DIR_MODE), up ? 2 : 0);
             EXPECT_EQ(r.Get16(650), up ? 0 : 1);
         }},
        {30, [](GroupPropsBase& r) { r.Set16(GP_AUTOSAVE_MODE, 2); },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get16(GP_AUTOSAVE_MODE), up ? 1 : 2); }},
        {36,
         [](GroupPropsBase& r) {
             r.nzbTypes = "mine";
             r.saveTypes = "kept";
         },
         [](const GroupPropsBase& r, bool up) {
             EXPECT_EQ(r.nzbTypes, up ? GROUPPROPS_NZB_TYPES : "mine");
             EXPECT_EQ(r.saveTypes, "kept");
         }},
        {38,
         [](GroupPropsBase& r) {
             r.Set8(594, 1);
             r.Set8(597, 0);
         },
         [](const GroupPropsBase& r, bool up) { EXPECT_EQ(r.Get8(597), up ? 1 : 0); }},
    };
    for (const Step& step : steps) {
        for (bool upgraded : {true, false}) {
            SCOPED_TRACE(Format("level %d, upgraded %d", step.level, int(upgraded)));
            GroupPropsBase source(true);
            source.folderName = "upgrading";
            step.setup(source);
            // Step 21, for example, runs once with a level 20 record, which must be changed, and
            // once with a level 21 record, which must not.
            const int level = upgraded ? step.level - 1 : step.level;
            const std::string bytes = Synthetic(source, level);
            std::streamoff end = 0;
            GroupPropsBase back = ReadStored(bytes + "tail", false, &end);
            EXPECT_EQ(end, std::streamoff(bytes.size()));
            step.check(back, upgraded);
            EXPECT_EQ(back.Get16(GP_LEVEL), 38);
            // Records up to level 12 are stored without a folder name, so there is none to
            // compare.
            if (level > 12) {
                EXPECT_EQ(back.folderName, "upgrading");
            }
        }
    }
    // Level 30 also takes the built-in NZB patterns but keeps the attachment types.
    GroupPropsBase source(true);
    source.saveTypes = "kept";
    // Synthetic stores this text only above level 33, so it is not in the bytes at level 30 and
    // cannot come back.
    source.nzbTypes = "mine";
    GroupPropsBase back = ReadStored(Synthetic(source, 30));
    EXPECT_EQ(back.saveTypes, "kept");
    EXPECT_EQ(back.nzbTypes, GROUPPROPS_NZB_TYPES);
}

TEST_F(Props, DefaultRecordUpgradesFromParameters)
{
    SetParamBool(PRM_Message_SaveSentMessages, true);
    SetParamBool(PRM_Attachment_PartitionMode, true);
    SetParamBool(PRM_Attachment_TextMode, false);
    SetParamInt(PRM_Attachment_PartitionLines, 1000);
    GroupPropsBase source(true);
    source.Set8(500, 0);
    source.Set16(520, 100);
    // The second argument reads the bytes as the default record. There are no other defaults to
    // take values from, so 520 becomes 400 here, where the folder record above got 900 from the
    // defaults.
    GroupPropsBase back = ReadStored(Synthetic(source, 3), true);
    EXPECT_EQ(back.Get8(GP_FILING1), 2);  // 500 = 1, made 2 at level 16, then the filing mode
    EXPECT_EQ(back.Get16(520), 400);
    SendFormat news = SendFormat::From(back.Image() + GP_SEND_FORMAT_NEWS);
    EXPECT_EQ(news.noSplit, 0);
    EXPECT_EQ(news.text, 1);
    // The 1000 lines set above become a size of 63000, which is 63 per line.
    EXPECT_EQ(news.splitSize, 63000u);
}

// Records before level 21 kept a few header fields in a fixed area after the image:
// a text that is skipped, then one value per row (From, Cc, Bcc, Control, ...).
TEST_F(Props, LegacyHeaderArea)
{
    // The length is given because the text contains zeros and would otherwise end after "skip".
    // The parts take 5, 8, 1, 9 and 4 bytes, together 27; the single zero is an empty Cc row.
    const std::string area("skip\0me@home\0\0bcc-list\0ctl\0", 27);
    GroupPropsBase source(true);
    source.Set16(GP_FIRST_SECTION_LENGTH, uint16_t(area.size()));
    for (int row : {0, 2, 3})
        source.Set16(472 + 2 * row, 0);  // own values of From, Bcc and Control
    std::string bytes = Synthetic(source, 10);
    // Synthetic writes no variable part at level 10, so only the code follows the image. It is
    // taken off, the area is put in its place, and a new code is made over the longer record.
    bytes.resize(bytes.size() - 20);
    bytes.insert(GROUPPROPS_IMAGE_SIZE, area);
    bytes += Hmac(bytes, kDefaultKey);

    // A folder keeps its own values of news fields only (Bcc is not one).
    std::streamoff end = 0;
    GroupPropsBase folder = ReadStored(bytes + "tail", false, &end);
    EXPECT_EQ(end, std::streamoff(bytes.size()));
    ASSERT_EQ(folder.headerFields.size(), 2u);
    // Control comes before From although the area has them the other way round: the fields are
    // kept in order of name.
    EXPECT_EQ(folder.headerFields[0].name, "Control");
    EXPECT_EQ(folder.headerFields[0].value, "ctl");
    EXPECT_EQ(folder.headerFields[1].name, "From");
    EXPECT_EQ(folder.headerFields[1].value, "me@home");
    EXPECT_EQ(folder.headerFields[1].flags, 0x7C);
    // The area has been turned into header fields, so the record no longer claims a first section.
    EXPECT_EQ(folder.Get16(GP_FIRST_SECTION_LENGTH), 0);

    // The default record first takes the profile's fields, then every stored value.
    SetParamString(PRM_Profile_FullName, "Ann");
    SetParamString(PRM_Profile_EMailAddress, "ann@example.org");
    SetParamString(PRM_Profile_Organization, "Org");
    SetParamString(PRM_Profile_ReplyTo, "");
    GroupPropsBase defaults = ReadStored(bytes, true);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const HeaderFieldEntry& e : defaults.headerFields)
        fields.emplace_back(e.name, e.value);
    // From keeps the profile's value, as the stored me@home does not replace a field already
    // there. The empty Reply-To and the empty Cc row give no field.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Bcc", "bcc-list"}, {"Control", "ctl"}, {"From", "Ann <ann@example.org>"}, {"Organization", "Org"}};
    EXPECT_EQ(fields, expected);
}

TEST_F(Props, SavedFileIsPrivateAndLoadsBack)
{
    const std::string path = PathOf("scheme.ffs");
    GroupPropsBase record = FullRecord();
    record.SaveToFile(path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Owner read and write only; the mask removes the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    GroupPropsBase back;
    back.LoadFromFile(path, false);
    EXPECT_EQ(Stored(back), Stored(record));

    // A file that does not exist raises no error on loading and leaves a record equal to the
    // built-in one.
    GroupPropsBase missing;
    missing.LoadFromFile(PathOf("none.ffs"), false);
    EXPECT_EQ(Stored(missing), Stored(GroupPropsBase(true)));
}

TEST_F(Props, SavingWhereNoFileCanBeWrittenRaises)
{
    // The directory does not exist, so the file cannot be created. The error must name the path
    // and carry the system's own text for the reason.
    const std::string path = PathOf("no-such-dir/grpprops.dat");
    try {
        GroupPropsBase(true).SaveToFile(path);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11298);
        EXPECT_NE(e.GetText().find(path), std::string::npos);
        EXPECT_NE(e.GetText().find("No such file"), std::string::npos);
    }
}

TEST_F(Props, DefaultRecordComesFromItsFile)
{
    GroupPropsBase stored(true);
    stored.Set16(87, 321);
    stored.SaveToFile(PathOf("grpprops.dat"));
    // Drops the record held in memory, so that the next call to Defaults has to load it from the
    // file again.
    g_defGroupProps.Destroy();
    EXPECT_EQ(Defaults().Get16(87), 321);

    // Four bytes are too few for an image, so the built-in 500 comes back and not the 321 saved
    // before.
    testsupport::WriteFileText(PathOf("grpprops.dat"), "junk");
    g_defGroupProps.Destroy();
    EXPECT_EQ(Defaults().Get16(87), 500);
}

// The hook is a plain function and cannot carry a pointer of its own, so it finds the test's list
// through this variable. The list is a local of the test, so the pointer is good only while that
// test runs.
std::vector<ParamsChangedEvent>* g_propsChanges = nullptr;
// The cast is unchecked and relies on parameter changes being the only events sent while the hook
// is set. The event is copied, so the list does not depend on the sender's object.
void RecordPropsChange(wxEvent& event) { g_propsChanges->push_back(static_cast<ParamsChangedEvent&>(event)); }

TEST_F(Props, NewDefaultsAreSavedAndAnnounced)
{
    FakeSchemes schemes;
    std::vector<ParamsChangedEvent> changes;
    g_propsChanges = &changes;
    BroadcastHook previous = SetBroadcastHook(RecordPropsChange);
    GroupPropsBase d(true);
    d.Set16(87, 123);
    SetDefaultGroupProps(d);
    // The old hook goes back before the checks, because a failing ASSERT leaves the function at
    // once and would skip a later restore.
    SetBroadcastHook(previous);

    EXPECT_EQ(Defaults().Get16(87), 123);
    GroupPropsBase saved;
    saved.LoadFromFile(PathOf("grpprops.dat"), true);
    EXPECT_EQ(saved.Get16(87), 123);
    EXPECT_EQ(schemes.defaultsChanged, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].IsChanged(PRM_Notify_FolderProperties));

    const uint32_t refs[3] = {4, 5, 6};
    SetDefaultIdentityRefs(refs);
    uint32_t back[3] = {};
    GetDefaultIdentityRefs(back);
    EXPECT_EQ(back[2], 6u);
    saved.LoadFromFile(PathOf("grpprops.dat"), true);
    // The third reference lies at byte 8, after two of 4 bytes each. Finding it in the file shows
    // that setting the references alone also saves the defaults.
    EXPECT_EQ(saved.Get32(GP_IDENTITY_REFS + 8), 6u);
}

TEST_F(Props, GroupParametersOverrideTheDefaults)
{
    GroupPropsBase d(true);
    d.Set16(GP_VIEW_EMPTY_ACTION, 1);
    d.Set16(GP_SAMPLE_NEW_COUNT, 0);
    SetDefaults(d);
    // In the first row both parameters are unset, so the action 1 comes from the defaults and
    // their count 0 is raised to 1. An action of 0 is a real value and overrides that 1. Counts
    // are held between 1 and 1000000000, so -5 gives 1.
    const std::tuple<int32_t, int32_t, uint16_t, uint32_t> cases[] = {
        {32767, 2147483647, 1, 1},  // not set: the defaults' fields, the count at least 1
        {2, 2000000000, 2, 1000000000},
        {0, -5, 0, 1},
    };
    for (const auto& [action, count, wantAction, wantCount] : cases) {
        SetParamInt(PRM_Groups_ViewEmptyAction, action);
        SetParamInt(PRM_Groups_SampleNewCount, count);
        EXPECT_EQ(GetViewEmptyGroupAction(), wantAction);
        EXPECT_EQ(GetSampleNewCount(), wantCount);
    }
}

} // namespace
} // namespace storetest
