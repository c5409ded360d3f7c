/*
 * Exercises GroupDirData against a real groupdir.dat in a temporary directory: the merge and
 * finish cycle of a retrieval, look-ups, and recovery from inconsistent or damaged files. The
 * fixture points the home directory at a new temporary directory for each test, and Make builds
 * separate objects over that same file, so a second object shows what really reached the disk. The
 * byte helpers build expected contents: partition 0 is a 32-bit slot count followed by the slots,
 * partition 1 holds one 32-bit offset into partition 0 for each slot. A full retrieval runs
 * CountAndMark, then MergeGroup for each listed group, then FinishServer, and Write stores the
 * result.
 */
#include "groups/GroupDirData.h"

#include "base/Hash.h"
#include "platform/CodePage.h"
#include "settings/ProgramPaths.h"
#include "store/NewsPlan.h"
#include "store/PartitionFile.h"
#include "store/PropsServices.h"
#include "tests/groups/GroupDirTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using groupdirtest::Retrieve;

using Bytes = std::string;

// Lays the value out byte by byte, lowest first, so the expected bytes do not depend on the host's
// byte order: 5000 (0x1388) becomes 88 13 00 00.
Bytes LE32(uint32_t v)
{
    return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The length in front counts the closing zero byte as well, so "alt.a" is stored with length 6 and
// an empty text still takes 5 bytes.
Bytes Str(const std::string& text)
{
    return LE32(uint32_t(text.size() + 1)) + text + Bytes(1, '\0');
}

// Builds one group's slot: a 16-bit entry count, the name, then uid, first-seen time and
// description for each entry. Entries are written in the order given, so a caller comparing with
// real output must list them by ascending uid.
Bytes Slot(const std::string& name, std::initializer_list<std::tuple<uint32_t, uint32_t, std::string>> entries)
{
    // The braces select the list constructor and give exactly two bytes; parentheses would mean a
    // repeat count and a fill character.
    Bytes b{char(entries.size()), char(entries.size() >> 8)};
    b += Str(name);
    for (const auto& [uid, seen, description] : entries)
        b += LE32(uid) + LE32(seen) + Str(description);
    return b;
}

class GroupDirDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("groupdir");
        // The trailing slash belongs to the home directory's form here, while m_dir is kept
        // without it and callers add their own.
        SetHomeDirectory(m_dir + "/");
    }

    // Servers 1 and 2 are configured unless a test says otherwise.
    std::unique_ptr<GroupDirData> Make(std::set<uint32_t> uids = {1, 2})
    {
        // The set is captured by value because the callback is handed to the object and may run
        // after Make has returned.
        return std::make_unique<GroupDirData>([uids](ServerIndex& index) {
            for (uint32_t uid : uids)
                index.Add(uid, "server" + std::to_string(uid), 0);
            // The index is built once, after the last server has been added.
            index.BuildDirect();
        });
    }

    std::string FilePath() const { return m_dir + "/groupdir.dat"; }

    // Reads a partition's raw bytes through a PartitionFile of its own, so the layout is checked
    // independently of GroupDirData's reader. An empty partition gives an empty string without a
    // read.
    Bytes Partition(uint32_t index)
    {
        PartitionFile file(FilePath(), PartitionMagic("Gzor"), 1);
        Bytes bytes(file.GetPartitionSize(index), '\0');
        if (!bytes.empty()) {
            EXPECT_TRUE(file.ReadPartition(index, 0, bytes.data(), uint32_t(bytes.size())));
        }
        return bytes;
    }

    // A file written by hand, as another build or a damaged disk may leave it.
    void WriteFile(const Bytes& records, const Bytes& offsets)
    {
        PartitionFile file(FilePath(), PartitionMagic("Gzor"), 1);
        PartitionFileCopyWriter writer(file, nullptr, "groupdir.tmp");
        {
            // Each stream has its own block, so the records stream is destroyed before the offsets
            // stream opens, and both are gone before Commit.
            OPartitionFileStream out(writer, 0);
            out.write(records.data(), std::streamsize(records.size()));
        }
        {
            OPartitionFileStream out(writer, 1);
            out.write(offsets.data(), std::streamsize(offsets.size()));
        }
        writer.Commit();
    }

    // Returns bare file names, to which callers add m_dir. They come in the order readdir yields
    // them, so tests rely only on their number or on there being a single one.
    std::vector<std::string> DamagedCopies() const
    {
        std::vector<std::string> found;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (strstr(e->d_name, "groupdir.dat.damaged-"))
                    found.push_back(e->d_name);
            closedir(d);
        }
        return found;
    }

    // Keeps the snapshot's order, which makes this a check of the sort order as well as of the
    // contents.
    static std::vector<std::string> Names(GroupDirData& data)
    {
        std::vector<std::string> names;
        for (const auto& group : data.Snapshot())
            names.push_back(group.name);
        return names;
    }


    testsupport::ScopedProgramPaths m_paths;
    std::string m_dir;
};

// The file of the golden test: two described groups, and two that lost their only
// server, one of them last (its empty slot points at the end of partition 0).
void FillGolden(GroupDirData& data)
{
    // A null description ends up in the file as an empty text; the expected slot for this entry
    // holds "".
    data.MergeGroup(2, "Comp.Lang", nullptr, 5, false);
    data.MergeGroup(1, "comp.lang", "Lang", 6, false);  // same group, other case
    data.MergeGroup(1, "alt.test", "Caf\xE9 talk", 0x01020304, false);
    data.MergeGroup(3, "misc.gone", "x", 7, false);
    data.MergeGroup(3, "zzz.gone", "y", 8, false);
    int total, added, removed;
    data.FinishServer(1, false, total, added, removed, false);
    data.FinishServer(2, false, total, added, removed, false);
    data.FinishServer(3, false, total, added, removed, false);
    // Counts server 3's two entries and marks them as unconfirmed. Nothing is merged for that
    // server afterwards, so the next FinishServer finds both still marked.
    EXPECT_EQ(data.CountAndMark(3), 2);
    // Passing true removes the unconfirmed entries. The two groups themselves stay in memory
    // without entries, which is why the file still gets four slots.
    data.FinishServer(3, true, total, added, removed, false);
    EXPECT_EQ(removed, 2);
}

TEST_F(GroupDirDataTest, WritesTheGoldenBytesAndReadsThemBack)
{
    // Its texts are Windows-1252 program text (an earlier build's, as old files hold).
    testsupport::ScopedAnsiCodePage windows(1252);
    {
        auto data = Make({1, 2, 3});
        FillGolden(*data);
        EXPECT_TRUE(data->IsModified());
        data->Write();
        EXPECT_FALSE(data->IsModified());
    }
    // The program text holds one byte, E9, for the accented letter, but the file holds UTF-8, C3
    // A9. The stored description is therefore 10 bytes plus the closing zero.
    const Bytes slot0 = Slot("alt.test", {{1, 0x01020304, "Caf\xC3\xA9 talk"}});
    // Server 2 was merged first, yet server 1's entry comes first in the slot: entries are stored
    // by uid. The spelling is that of the first merge.
    const Bytes slot1 = Slot("Comp.Lang", {{1, 6, "Lang"}, {2, 5, ""}});
    // The count is 4 although only two slots have bytes, because groups without entries are
    // counted too.
    const Bytes records = LE32(4) + slot0 + slot1;
    // slot0 takes 38 bytes and slot1 46, so the offsets are 4, 42, 88 and 88. A group without
    // entries gets the offset where the next slot would start, which for both of these is the end
    // of the records.
    const Bytes offsets = LE32(4) + LE32(4 + uint32_t(slot0.size())) + LE32(uint32_t(records.size())) + LE32(uint32_t(records.size()));
    EXPECT_EQ(Partition(0), records);
    EXPECT_EQ(Partition(1), offsets);
    {
        PartitionFile file(FilePath(), PartitionMagic("Gzor"), 1);
        EXPECT_EQ(file.GetMagic(), PartitionMagic("Gzor"));
        EXPECT_EQ(file.GetPartitionCount(), 2u);
    }
    const Bytes raw = testsupport::ReadFileText(FilePath());
    EXPECT_NE(raw.find("Gzor"), std::string::npos);
    EXPECT_FALSE(testsupport::FileExists(m_dir + "/groupdir.tmp"));

    // Read back: the groups without entries are gone; the description is the
    // program's text again; names keep their first spelling.
    auto data = Make({1, 2, 3});
    data->Load(true);
    auto groups = data->Snapshot();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "alt.test");
    ASSERT_EQ(groups[0].entries.size(), 1u);
    EXPECT_EQ(groups[0].entries[0].description, "Caf\xE9 talk");
    EXPECT_EQ(groups[0].entries[0].firstSeen, 0x01020304u);
    EXPECT_EQ(groups[1].name, "Comp.Lang");
    ASSERT_EQ(groups[1].entries.size(), 2u);
    EXPECT_EQ(groups[1].entries[0].uid, 1u);
    EXPECT_EQ(groups[1].entries[1].uid, 2u);
    EXPECT_FALSE(data->IsModified());
    EXPECT_FALSE(data->IsDamaged());

    // Written again, the records are the same; the groups without entries are gone.
    data->Write();
    // Write stored the directory although IsModified was false, and the count fell from 4 to 2.
    EXPECT_EQ(Partition(0), LE32(2) + slot0 + slot1);
    EXPECT_EQ(Partition(1), LE32(4) + LE32(4 + uint32_t(slot0.size())));
}

TEST_F(GroupDirDataTest, NamesDifferingInCaseAreOneGroupKeepingTheFirstSpelling)
{
    // Its texts are Windows-1252 program text (an earlier build's, as old files hold).
    testsupport::ScopedAnsiCodePage windows(1252);
    auto data = Make();
    data->Load(true);
    const char* first = data->MergeGroup(1, "Alt.\xC9t\xE9", "one", 1, false);
    const char* second = data->MergeGroup(2, "ALT.\xE9T\xC9", "two", 2, false);
    // This compares pointers, not texts: the second merge must return the very name stored by the
    // first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Alt.\xC9t\xE9");
    EXPECT_EQ(data->GroupCount(), 1u);
    std::set<uint32_t> uids;
    EXPECT_TRUE(data->FindGroup("alt.\xE9t\xE9", &uids));
    EXPECT_EQ(uids, (std::set<uint32_t>{1, 2}));
    // descriptionsOnly adds neither groups nor entries.
    EXPECT_EQ(data->MergeGroup(1, "new.group", "d", 3, true), nullptr);
    EXPECT_EQ(data->GroupCount(), 1u);
    EXPECT_NE(data->MergeGroup(1, "alt.\xE9t\xE9", "changed", 3, true), nullptr);
    EXPECT_EQ(data->Snapshot()[0].entries.size(), 2u);
}

TEST_F(GroupDirDataTest, BucketHashIsTheElfHashOfTheLowerCasedName)
{
    // Its texts are Windows-1252 program text (an earlier build's, as old files hold).
    testsupport::ScopedAnsiCodePage windows(1252);
    // The names cover the empty string, plain ASCII and accented capitals. C9 lower-cases to E9
    // only under a code page such as 1252, so NameHash has to fold case with the active page, just
    // as the expected value does.
    for (const char* name : {"", "comp.lang.c", "Comp.Lang.C", "ALT.\xC9T\xC9.\xDE", "a-very-long-name-for-the-hash"}) {
        const std::string lower = platform::CodePage::Active().Lower(name);
        EXPECT_EQ(GroupDirData::NameHash(name), HashString(lower.c_str())) << name;
        EXPECT_TRUE(GroupDirData::SameName(name, lower.c_str()));
    }
    EXPECT_FALSE(GroupDirData::SameName("alt.a", "alt.b"));
    // A name that is merely a prefix of the other is a different group.
    EXPECT_FALSE(GroupDirData::SameName("alt.a", "alt.ab"));
}

TEST_F(GroupDirDataTest, LongNamesReadBackCutTo511Characters)
{
    // The name is 600 characters long, 4 plus 596, so 89 of them are lost in the cut.
    const std::string name = "alt." + std::string(596, 'n');
    const std::string cut = name.substr(0, 511);
    {
        auto data = Make();
        Retrieve(*data, 1, {name.c_str(), "alt.short"});
        data->Write();
    }
    {
        auto data = Make();
        // Searching the file must agree with loading it on the shortened name, or a group shown
        // after a load could not be found by a look-up.
        EXPECT_TRUE(data->FindGroup(cut.c_str(), nullptr));
        EXPECT_FALSE(data->IsLoaded());
    }
    auto data = Make();
    data->Load(true);
    EXPECT_EQ(Names(*data), (std::vector<std::string>{cut, "alt.short"}));
}

TEST_F(GroupDirDataTest, FindGroupSearchesTheFileWithoutLoadingIt)
{
    {
        auto data = Make({1, 2, 3});
        FillGolden(*data);
        // Adds a slot with bytes after the empty one of misc.gone, so the order is alt.test,
        // Comp.Lang, misc.gone, rec.arts, zzz.gone. misc.gone and rec.arts then share one offset,
        // and the search must tell a slot without bytes from the real one beside it.
        data->MergeGroup(2, "rec.arts", nullptr, 9, false);
        int total, added, removed;
        // The last argument makes FinishServer write the file itself; no Write follows here.
        data->FinishServer(2, false, total, added, removed, true);
    }
    const Bytes before = testsupport::ReadFileText(FilePath());
    // Only server 1 is configured, while the file also names server 2.
    auto data = Make({1});
    struct Case {
        const char* name;
        bool found;
        std::set<uint32_t> uids;
    };
    const Case cases[] = {
        {"aaa", false, {}},             // before the first
        {"alt.test", true, {1}},        // the first
        {"ALT.TEST", true, {1}},
        {"b.none", false, {}},          // between
        {"comp.lang", true, {1, 2}},    // servers that are not configured are not filtered here
        {"misc.gone", false, {}},       // an empty slot
        {"rec.arts", true, {2}},        // the last slot with bytes
        {"zzz.gone", false, {}},        // the trailing empty slot
        {"zzzz", false, {}},            // after the last
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::set<uint32_t> uids;
        EXPECT_EQ(data->FindGroup(c.name, &uids), c.found) << c.name;
        EXPECT_EQ(uids, c.uids) << c.name;
    }
    EXPECT_FALSE(data->IsLoaded());
    // The search must leave the file byte for byte as it was, which also rules out a rewrite with
    // equal contents elsewhere in the header.
    EXPECT_EQ(testsupport::ReadFileText(FilePath()), before);
}

TEST_F(GroupDirDataTest, EmptyNameNeverTouchesTheFile)
{
    // Offsets that do not match would be repaired by any other look-up.
    WriteFile(LE32(1) + Slot("alt.a", {{1, 1, ""}}), Bytes());
    const Bytes before = testsupport::ReadFileText(FilePath());
    auto data = Make();
    EXPECT_FALSE(data->FindGroup("", nullptr));
    // A null name counts as an empty one. The null second argument means that the caller does not
    // want the servers.
    EXPECT_FALSE(data->FindGroup(nullptr, nullptr));
    EXPECT_FALSE(data->IsLoaded());
    EXPECT_EQ(testsupport::ReadFileText(FilePath()), before);
}

TEST_F(GroupDirDataTest, MismatchedOrUnorderedFilesAreRewrittenOnTheFirstLookUp)
{
    // Slots a and b take 26 bytes each, so matching offsets for a, b, c are 4, 30 and 56. The
    // cases below leave one out, add a stray zero, give none, or keep valid offsets over slots
    // that are out of order.
    const Bytes a = Slot("alt.a", {{1, 1, "A"}});
    const Bytes b = Slot("alt.b", {{2, 2, "B"}});
    const Bytes c = Slot("alt.c", {{1, 3, ""}});
    struct Case {
        const char* what;
        Bytes records;
        Bytes offsets;
    };
    const Case cases[] = {
        {"fewer offsets", LE32(3) + a + b + c, LE32(4) + LE32(4 + uint32_t(a.size()))},
        {"more offsets", LE32(2) + a + b, LE32(4) + LE32(4 + uint32_t(a.size())) + LE32(0)},
        {"no offsets", LE32(3) + a + b + c, Bytes()},
        {"another order", LE32(3) + b + a + c,
         LE32(4) + LE32(4 + uint32_t(b.size())) + LE32(4 + uint32_t(a.size() + b.size()))},
    };
    for (const Case& k : cases) {
        WriteFile(k.records, k.offsets);
        auto data = Make();
        std::set<uint32_t> uids;
        // alt.b is present in every case, so the look-up must succeed even when the offsets cannot
        // lead to it.
        EXPECT_TRUE(data->FindGroup("ALT.B", &uids)) << k.what;
        EXPECT_EQ(uids, std::set<uint32_t>{2}) << k.what;
        // The look-up falls back to a full load and stores the result at once, which leaves the
        // object loaded but not modified.
        EXPECT_TRUE(data->IsLoaded()) << k.what;
        EXPECT_FALSE(data->IsModified()) << k.what;
        const Bytes records = Partition(0);
        const Bytes offsets = Partition(1);
        // The low byte of the slot count is enough for these 2 or 3 slots; each needs one 4-byte
        // offset, so 8 or 12 bytes are expected.
        EXPECT_EQ(offsets.size(), 4 * size_t(uint8_t(records[0]))) << k.what;
        // a must come first even where the file began with b, so the rewrite sorts the slots as
        // well as rebuilding the offsets.
        EXPECT_EQ(records.substr(4, a.size()), a) << k.what;
        EXPECT_EQ(records.substr(4 + a.size(), b.size()), b) << k.what;
        // Wrong offsets or order lose no group, so this repair makes no copy.
        EXPECT_TRUE(DamagedCopies().empty()) << k.what;
    }
}

TEST_F(GroupDirDataTest, DamagedFilesAreSetAsideBeforeTheyAreRewritten)
{
    const Bytes a = Slot("alt.a", {{1, 1, "A"}});
    const Bytes b = Slot("alt.b", {{2, 2, "B"}});
    struct Case {
        const char* what;
        Bytes records;
        size_t groups;
        size_t kept;  // after the rewrite: a group whose only entry was cut goes
    };
    // In the second case the 5 bytes left of b are its entry count and part of the name's length,
    // so only alt.a loads. In the third the name survives but its entry does not: two groups load,
    // then alt.b is written without bytes and is gone at the next load.
    const Case cases[] = {
        // A count of slots far beyond what the partition holds reserves nothing.
        {"huge count", LE32(0xFFFFFFF0u) + a + b, 2, 2},
        {"cut in a name", LE32(2) + a + b.substr(0, 5), 1, 1},
        {"cut in an entry", LE32(2) + a + b.substr(0, b.size() - 2), 2, 1},
        {"more slots than the count", LE32(1) + a + b, 2, 2},
        {"a name's count beyond 1536 bytes", LE32(2) + a + Bytes("\x01\x00", 2) + LE32(5000) + "x", 1, 1},
    };
    for (const Case& k : cases) {
        // Copies left by the previous case would spoil the count of exactly one below.
        for (const std::string& copy : DamagedCopies())
            unlink((m_dir + "/" + copy).c_str());
        WriteFile(k.records, Bytes());
        auto data = Make();
        data->Load(true);
        EXPECT_TRUE(data->IsDamaged()) << k.what;
        // A damaged load counts as a change, so that a later Write replaces the bad file with what
        // could be read.
        EXPECT_TRUE(data->IsModified()) << k.what;
        EXPECT_EQ(data->GroupCount(), k.groups) << k.what;
        // The copy already exists after Load, before anything has been rewritten.
        ASSERT_EQ(DamagedCopies().size(), 1u) << k.what;
        EXPECT_EQ(testsupport::ReadFileText(m_dir + "/" + DamagedCopies()[0]).size(),
                  testsupport::ReadFileText(FilePath()).size())
            << k.what;
        data->Write();
        EXPECT_FALSE(data->IsDamaged()) << k.what;
        // Writing clears the damage flag without setting a second copy aside.
        EXPECT_EQ(DamagedCopies().size(), 1u) << k.what;
        auto again = Make();
        again->Load(true);
        EXPECT_FALSE(again->IsDamaged()) << k.what;
        EXPECT_EQ(again->GroupCount(), k.kept) << k.what;
    }
}

TEST_F(GroupDirDataTest, MissingFileIsAnEmptyDirectory)
{
    auto data = Make();
    EXPECT_FALSE(data->FindGroup("alt.a", nullptr));
    data->Load(true);
    EXPECT_TRUE(data->IsEmpty());
    EXPECT_FALSE(data->IsDamaged());
    EXPECT_TRUE(DamagedCopies().empty());
}

TEST_F(GroupDirDataTest, EntriesOfDeletedServersAreDroppedOnLoad)
{
    WriteFile(LE32(2) + Slot("alt.a", {{1, 1, "A"}, {5, 1, "gone"}}) + Slot("alt.b", {{5, 2, "B"}}), Bytes());
    auto data = Make();
    data->Load(true);
    auto groups = data->Snapshot();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].entries.size(), 1u);
    // alt.b stays in memory as a group without entries once its only server, 5, turns out not to
    // be configured.
    EXPECT_TRUE(groups[1].entries.empty());
    data->Write();
    // The count still includes alt.b, but only alt.a has bytes.
    EXPECT_EQ(Partition(0), LE32(2) + Slot("alt.a", {{1, 1, "A"}}));
}

TEST_F(GroupDirDataTest, DirectoryOfEmptySlotsIsNoDamage)
{
    {
        auto data = Make();
        Retrieve(*data, 1, {"alt.a", "alt.b", "alt.c"});
        // An empty listing confirms nothing, so all three groups lose their only entry.
        Retrieve(*data, 1, {});  // the server lists nothing any more
        data->Write();
    }
    EXPECT_EQ(Partition(0), LE32(3));
    // With no slot bytes, all three offsets equal the size of partition 0, which is 4.
    EXPECT_EQ(Partition(1), LE32(4) + LE32(4) + LE32(4));
    auto data = Make();
    EXPECT_FALSE(data->FindGroup("alt.b", nullptr));
    data->Load(true);
    EXPECT_FALSE(data->IsDamaged());
    EXPECT_FALSE(data->IsModified());
    EXPECT_TRUE(DamagedCopies().empty());
}

TEST_F(GroupDirDataTest, FinishServerCountsAndRemovesByMergeState)
{
    struct Case {
        bool removeUnconfirmed;
        int total, added, removed;
        std::vector<std::string> names;  // afterwards, of server 1
    };
    // Before: server 1 carries alt.kept and alt.dropped, server 2 alt.other. The
    // retrieval lists alt.kept and alt.new.
    const Case cases[] = {
        {true, 2, 1, 1, {"alt.kept", "alt.new"}},
        {false, 3, 1, 0, {"alt.dropped", "alt.kept", "alt.new"}},
    };
    for (const Case& c : cases) {
        auto data = Make();
        Retrieve(*data, 1, {"alt.kept", "alt.dropped"});
        Retrieve(*data, 2, {"alt.other"});
        data->Write();
        // Returns the 2 groups server 1 has and marks them; the merges that follow clear the mark
        // of alt.kept, while alt.dropped keeps it. Server 2's entry is not counted.
        EXPECT_EQ(data->CountAndMark(1), 2);
        data->MergeGroup(1, "alt.kept", nullptr, 200, false);
        data->MergeGroup(1, "alt.new", nullptr, 200, false);
        // Starting at -1 means that an output FinishServer left untouched would fail the checks.
        int total = -1, added = -1, removed = -1;
        // From 2 groups and 1 added, removing the unconfirmed one gives 2 + 1 - 1 = 2; keeping it
        // gives 3 with none removed.
        data->FinishServer(1, c.removeUnconfirmed, total, added, removed, false);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(removed, c.removed);
        EXPECT_TRUE(data->IsModified());
        std::vector<std::string> names;
        for (const auto& group : data->Snapshot())
            for (const auto& entry : group.entries)
                if (entry.uid == 1)
                    names.push_back(group.name);
        EXPECT_EQ(names, c.names);
        // The first-seen time of a group listed again is kept.
        for (const auto& group : data->Snapshot()) {
            if (group.name == "alt.kept") {
                EXPECT_EQ(group.entries[0].firstSeen, 100u);
            }
        }
    }
}

TEST_F(GroupDirDataTest, RetrievalFindingNothingNewLeavesTheDirectoryUnmodified)
{
    auto data = Make();
    Retrieve(*data, 1, {"alt.a", "alt.b"});
    data->Write();
    EXPECT_EQ(data->CountAndMark(1), 2);
    data->MergeGroup(1, "alt.b", nullptr, 300, false);
    // Neither the listing order, the other case nor the later time counts as a change, because
    // each group and its entry already exist.
    data->MergeGroup(1, "ALT.A", nullptr, 300, false);
    int total, added, removed;
    data->FinishServer(1, true, total, added, removed, false);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(added + removed, 0);
    EXPECT_FALSE(data->IsModified());
    // A description listed after the group replaces the old one; no new group.
    data->CountAndMark(1);
    data->MergeGroup(1, "alt.a", nullptr, 300, false);
    data->MergeGroup(1, "alt.b", nullptr, 300, false);
    data->MergeGroup(1, "alt.a", "now described", 300, true);
    data->FinishServer(1, true, total, added, removed, false);
    EXPECT_EQ(total, 2);
    // The group is merged twice in this retrieval, yet the total stays 2: the descriptions-only
    // merge updates the entry and is not counted again.
    EXPECT_EQ(data->Snapshot()[0].entries[0].description, "now described");
}

TEST_F(GroupDirDataTest, GroupsMergedBeforeAFailedRetrievalStillSortIn)
{
    auto data = Make();
    Retrieve(*data, 1, {"alt.m"});
    data->Write();
    // A retrieval that fails never finishes its server; the group it merged must
    // still take its place in the order.
    data->MergeGroup(1, "alt.a", nullptr, 1, false);
    // The snapshot must put the new group in order by itself, since no FinishServer has run after
    // the merge.
    EXPECT_EQ(Names(*data), (std::vector<std::string>{"alt.a", "alt.m"}));
}

TEST_F(GroupDirDataTest, TimesAfter2038KeepTheirOrderAndValue)
{
    {
        auto data = Make();
        // This value has its top bit set, so a signed 32-bit time would turn it negative.
        data->MergeGroup(1, "alt.late", nullptr, 0xF0000000u, false);
        int total, added, removed;
        data->FinishServer(1, false, total, added, removed, true);
    }
    auto data = Make();
    data->Load(true);
    const uint32_t seen = data->Snapshot()[0].entries[0].firstSeen;
    EXPECT_EQ(seen, 0xF0000000u);
    EXPECT_GT(seen, 0x7FFFFFFFu);
}

TEST_F(GroupDirDataTest, MergesOnAnotherThreadDuringWritesLoseNothing)
{
    auto data = Make();
    std::atomic<bool> done{false};
    std::thread merger([&] {
        for (int i = 0; i < 400; ++i) {
            // 7919 leaves 319 when divided by 400 and shares no factor with it, so 400 rounds give
            // each number from 0 to 399 exactly once, in scattered order: 0, 319, 238 and so on.
            // New groups thus keep landing in the middle of the sorted order.
            const std::string name = "alt.n" + std::to_string(i * 7919 % 400);
            data->MergeGroup(1, name.c_str(), nullptr, 1, false);
            int total, added, removed;
            data->FinishServer(1, false, total, added, removed, false);
        }
        // Set after the last FinishServer, so the other thread can keep writing for as long as
        // merges are under way.
        done = true;
    });
    while (!done)
        data->Write();
    merger.join();
    // The last merge may come after the final Write of the loop has taken its data, so a remaining
    // change is stored here before the file is read again.
    if (data->IsModified())
        data->Write();
    auto reread = Make();
    reread->Load(true);
    EXPECT_EQ(reread->GroupCount(), 400u);
}

} // namespace

namespace {

// Random damage to partition 0 never crashes a load or a look-up, never reserves
// more than the partition can hold, and a damaged file is kept aside.
TEST_F(GroupDirDataTest, MutatedFilesLoadWhatTheyCan)
{
    {
        auto data = Make({1, 2, 3});
        FillGolden(*data);
        // Odd numbers go to server 2, even ones to server 1, and every third group has no
        // description. With the four golden groups the file has 44 slots, 42 of them with bytes.
        for (int i = 0; i < 40; ++i)
            data->MergeGroup(1 + i % 2, ("alt.m" + std::to_string(i)).c_str(), i % 3 ? "described" : nullptr, 9, false);
        int total, added, removed;
        data->FinishServer(1, false, total, added, removed, false);
        data->FinishServer(2, false, total, added, removed, true);
    }
    const Bytes records = Partition(0);
    const Bytes offsets = Partition(1);
    // The fixed seed repeats the same sequence of mutations on each run, so a failing round number
    // can be reproduced.
    std::mt19937 random(40);
    const int rounds = testsupport::MutationRounds(60);
    for (int round = 0; round < rounds; ++round) {
        // Only the records are changed. The old offsets are written back beside them, so look-ups
        // also meet offsets that no longer fit.
        WriteFile(testsupport::Mutate(records, random), offsets);
        {
            auto data = Make();
            // The result is not checked, because the mutation may have hit this very group; the
            // calls only have to return.
            data->FindGroup("alt.m7", nullptr);
            data->FindGroup("zzz", nullptr);
            data->Load(true);
            // The limit leaves some room above the 44 slots written, yet catches a count taken
            // from damaged bytes.
            EXPECT_LE(data->GroupCount(), 60u);
            if (data->IsModified())
                data->Write();
        }
        auto again = Make();
        again->Load(true);
        // Whatever the first object stored must load cleanly, as must a file it saw no reason to
        // rewrite.
        EXPECT_FALSE(again->IsDamaged()) << round;
        for (const std::string& copy : DamagedCopies())
            unlink((m_dir + "/" + copy).c_str());
    }
}

// Stands in for the server lists: servers 1 and 2 are enabled, 3 is disabled.
class EnabledOneAndTwo : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server == 1 || server == 2; }
};

// A news plan chooses among the configured servers with the directory's listing set.
TEST_F(GroupDirDataTest, ANewsPlanChoosesTheServersThatListTheGroup)
{
    auto data = Make({1, 2, 3});
    Retrieve(*data, 2, {"alt.test", "comp.misc"});
    Retrieve(*data, 1, {"comp.misc"});
    data->Write();

    // Another directory looks the group up in the file, as the retrieval tasks do.
    auto reader = Make({1, 2, 3});
    std::set<uint32_t> listing;
    ASSERT_TRUE(reader->FindGroup("ALT.TEST", &listing));
    EXPECT_EQ(listing, std::set<uint32_t>{2});

    ServerIndex index;
    // The order 3, 1, 2 is deliberate: it shows below that servers missing from the plan are
    // appended in index order and not by uid.
    for (uint32_t uid : {3u, 1u, 2u})
        index.Add(uid, "server" + std::to_string(uid), 0);
    NewsPlan plan;
    plan.groupName = "alt.test";
    plan.headerServers = {{9, true}, {1, true}};  // 9 was deleted
    plan.NormaliseServerLists(index);
    // The deleted server 9 goes, server 1 keeps its place and its check mark, and 3 and 2 are
    // appended unchecked.
    EXPECT_EQ(plan.headerServers, (std::vector<PlanServer>{{1, true}, {3, false}, {2, false}}));
    for (PlanServer& entry : plan.headerServers)
        entry.checked = true;

    EnabledOneAndTwo servers;
    // The services object is local to this test, so the previous one must be put back before it
    // goes out of scope. No fatal assertion stands in between that could skip the restoring call.
    NewsServerServices* previous = SetNewsServerServices(&servers);
    std::vector<uint32_t> headers, posts;
    std::vector<BodyServer> bodies;
    plan.SelectHeaderServers(listing, headers);
    plan.SelectPostServers(listing, posts);
    plan.SelectBodyServers(listing, bodies);
    std::vector<uint32_t> unlisted;
    plan.SelectHeaderServers({}, unlisted);
    SetNewsServerServices(previous);

    // Server 1 comes first in the plan but does not list the group, and 3 is not usable, so 2 is
    // chosen.
    EXPECT_EQ(headers, std::vector<uint32_t>{2});
    EXPECT_EQ(posts, std::vector<uint32_t>{2});
    // Unlike the header choice, the body list keeps server 1 although it does not list the group,
    // giving it 1 and the listing server 2.
    EXPECT_EQ(bodies, (std::vector<BodyServer>{{1, 1}, {2, 2}}));  // 3 is disabled
    // With an empty listing the plan's own order decides: 1 is the first usable server, and 2 is
    // not added although it is usable and checked too.
    EXPECT_EQ(unlisted, std::vector<uint32_t>{1});
}

} // namespace
