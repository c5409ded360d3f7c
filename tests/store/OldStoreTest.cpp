/*
 * Covers the reading of the old store format and the file names a store expects. Group records are
 * built byte by byte, names and read ranges are written to real files and read back, and files
 * with other letter case are renamed to their exact spelling. The last part goes through the
 * folder manager, which has to find its list under a differently spelled name.
 */
#include "tests/store/FolderOpsDoubles.h"
#include "tests/store/StoreTest.h"

#include "base/Endian.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/OldStore.h"
#include "store/StoreFileNames.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <filesystem>

using namespace storetest;
using folderopstest::StoreOldRanges;

namespace oldstoretest {

// Packs two fields into each of two little-endian words: the low 24 bits hold the offset or
// folder, the top byte the flags or name length. Offset 0x123456 with flags 0x8C gives 0x8C123456.
// An offset or folder above 24 bits would spill into the byte above it.
OldGroupRec MakeOldRec(uint32_t nameOffset, uint8_t flags, uint32_t readState, uint32_t folder, uint8_t nameLength,
                       uint16_t sortWord)
{
    OldGroupRec rec{};
    PutLE32(rec.bytes, nameOffset | uint32_t(flags) << 24);
    PutLE32(rec.bytes + 4, readState);
    PutLE32(rec.bytes + 8, folder | uint32_t(nameLength) << 24);
    rec.bytes[12] = 0xEE;  // not read
    rec.bytes[14] = uint8_t(sortWord);
    rec.bytes[15] = uint8_t(sortWord >> 8);
    return rec;
}

class OldStoreTest : public StoreTest {};

} // namespace oldstoretest

using oldstoretest::MakeOldRec;
using oldstoretest::OldStoreTest;

TEST(OldGroupRec, FieldsAndSortOrder)
{
    const OldGroupRec rec = MakeOldRec(0x123456, 0x80 | 0x08 | 0x04, 77, 0xABCDEF, 200, 0xFFF5);
    EXPECT_EQ(rec.NameOffset(), 0x123456u);
    EXPECT_EQ(rec.Flags(), 0x8C);
    EXPECT_EQ(rec.ReadState(), 77u);
    EXPECT_EQ(rec.FolderId(), 0xABCDEFu);
    EXPECT_EQ(rec.NameLength(), 200);

    // The key is a sum: the low three bits of the word, plus 8 for flag 0x02, 16 for 0x01 and 32
    // for 0x10. So 0x13 with 0xFFF8 gives 8 + 16 + 32 + 0 = 56.
    const struct {
        uint8_t flags;
        uint16_t sortWord;
        uint16_t expected;
    } cases[] = {
        {0x00, 0x0003, 3}, {0x02, 0x0001, 9}, {0x01, 0x0000, 16}, {0x10, 0x0007, 39},
        {0x13, 0xFFF8, 56},  // only the low three bits of the word are the key
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeOldRec(0, c.flags, 0, 1, 1, c.sortWord).SortOrder(), c.expected) << int(c.flags);
}

TEST_F(OldStoreTest, NamesAndRangesAreReadFromTheirFiles)
{
    // The names stand back to back without separators, so only offset and length tell them apart.
    // A length that runs past the end gives an empty name, not the part that is there.
    testsupport::WriteFileText(PathOf("GROUPS.DAT"), "comp.lang.cMail");
    OldGroupNameFile names(PathOf("GROUPS.DAT"));
    EXPECT_EQ(names.ReadName(0, 11), "comp.lang.c");
    EXPECT_EQ(names.ReadName(11, 4), "Mail");
    EXPECT_EQ(names.ReadName(11, 40), "") << "past the end";
    EXPECT_EQ(names.ReadName(3, 0), "");

    // Forty ranges of 8 bytes take 320 bytes, more than one block of 64 can hold, so reading them
    // back has to follow a chain of blocks.
    OldRangeList many;
    for (uint32_t i = 0; i < 40; ++i)
        many.push_back({i * 10 + 1, i * 10 + 5});
    uint32_t firstMany, firstOne;
    {
        // The inner scope closes this file before it is opened again below, so the ranges are read
        // through a new object.
        RangeFile file(PathOf("RANGES.DAT"));
        ASSERT_EQ(file.GetBlockSize(), 64u);
        firstMany = StoreOldRanges(file, many);
        StoreWriter one;
        one.Open(&file);
        // Twelve bytes hold one whole range, 5 to 9, and four bytes left over, which the reader
        // drops.
        const uint8_t raw[12] = {5, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4};  // a stray tail is not a range
        one.Write(raw, sizeof raw);
        one.Commit();
        firstOne = one.GetFirstBlock();
        file.Sync();
    }
    RangeFile file(PathOf("RANGES.DAT"));
    EXPECT_EQ(file.ReadRanges(firstMany), many);
    EXPECT_EQ(file.ReadRanges(firstOne), (OldRangeList{{5, 9}}));
    EXPECT_TRUE(file.ReadRanges(5000).empty());
}

TEST_F(OldStoreTest, StoreFilesSpelledOtherwiseGetTheirExactNames)
{
    // Folder files need exactly eight hex digits and get them in upper case. An empty result means
    // the name is not one of the store's files.
    const struct {
        const char* name;
        const char* exact;
    } names[] = {
        {"FOLDERS.DAT", "folders.dat"}, {"GrpProps.Dat", "grpprops.dat"}, {"groups.dat", "GROUPS.DAT"},
        {"Groups.Idx", "GROUPS.IDX"},   {"ranges.dat", "RANGES.DAT"},     {"0000002a.idx", "0000002A.IDX"},
        {"0000002a.Dat", "0000002A.DAT"}, {"0000002A.IDX", "0000002A.IDX"},
        {"2a.idx", ""}, {"0000002g.idx", ""}, {"0000002a.idx2", ""}, {"notes.txt", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(ExactStoreFileName(n.name), n.exact) << n.name;

    // Both spellings of one folder's index: the exact one stays as it is.
    testsupport::WriteFileText(PathOf("0000000b.idx"), "other");
    // This needs a file system that tells upper from lower case; elsewhere both names would be one
    // file.
    testsupport::WriteFileText(PathOf("0000000B.IDX"), "exact");
    testsupport::WriteFileText(PathOf("0000000c.dat"), "c");
    testsupport::WriteFileText(PathOf("Groups.DAT"), "g");
    std::filesystem::create_directory(PathOf("0000000d.idx"));
    // Two files are renamed, 0000000c.dat and Groups.DAT. The index whose exact name is taken
    // stays, and the directory is passed over.
    EXPECT_EQ(NormalizeStoreFileNames(m_dir), 2);
    EXPECT_EQ(testsupport::ReadFileText(PathOf("0000000B.IDX")), "exact");
    EXPECT_TRUE(testsupport::FileExists(PathOf("0000000b.idx")));
    EXPECT_EQ(testsupport::ReadFileText(PathOf("0000000C.DAT")), "c");
    EXPECT_EQ(testsupport::ReadFileText(PathOf("GROUPS.DAT")), "g");
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("0000000d.idx")));

    // The folder manager finds a list saved as "FOLDERS.DAT" rather than starting
    // an empty one beside it.
    SetParamString(PRM_Browser_MessageViews, "1");
    {
        // The first manager writes the list and is gone before the file is renamed behind its
        // back.
        FolderMgrX mgr;
        FolderRec rec;
        rec.id = 7;
        rec.name = "Kept";
        rec.state = FOLDER_LOADED;
        mgr.InsertRecord(rec);
        mgr.WriteFolderList();
    }
    std::filesystem::rename(PathOf("folders.dat"), PathOf("FOLDERS.DAT"));
    FolderMgrX mgr;
    // The record starts without a name, so "Kept" can only come from the list that was read.
    FolderRec placeholder;
    placeholder.id = 7;
    mgr.InsertRecord(placeholder);
    mgr.ReadFolderList();
    EXPECT_FALSE(testsupport::FileExists(PathOf("FOLDERS.DAT")));
    // Held while the record returned by FindRec is in use. Declared after the manager, it is
    // released before the manager is destroyed.
    CritSectLock lock(mgr.GetLock());
    EXPECT_EQ(mgr.FindRec(7)->name, "Kept");
}
