/*
 * Checks what starting the folder manager does with a data directory: reading the folder list,
 * recovering folders from their index files, giving the special roles a folder and converting the
 * old store. A test first writes index files, a list or old store files and sets parameters, then
 * calls Load, and then compares records, parameters, files and what the fakes noted. A second Load
 * stands for the next start and shows what was really stored. Parameters, default group properties
 * and hooks are global, so the fixture resets them before each test.
 */
#include "tests/store/FolderDoubles.h"
#include "tests/store/FolderOpsDoubles.h"
#include "tests/store/StoreTest.h"

#include "base/CritSect.h"
#include "base/Endian.h"
#include "base/ModalHook.h"
#include "platform/DamagedFile.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/FolderMgrDoc.h"
#include "store/GroupProps.h"
#include "store/OldStore.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>

using namespace storetest;
using namespace folderopstest;

namespace folderloadtest {

// Every file of the directory with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& dir)
{
    // Keyed by file name, so two snapshots compare equal whatever order the directory is listed
    // in; a file added, removed or changed by one byte makes them differ.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadAll(entry.path().string());
    return files;
}

class FolderLoadTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_strings = std::make_unique<testsupport::ArchiveStrings>();
        // Default properties hold folder ids too, so they are reset here along with the parameters
        // below; ids set by AllRoles in an earlier test would otherwise still name special
        // folders.
        g_defGroupProps->Set(GroupPropsBase(true));
        for (ParamId id : {PRM_Folders_TrashUid, PRM_Folders_OutboxUid, PRM_Folders_InboxUid, PRM_Folders_JunkUid,
                           PRM_Folders_DownloadUid, PRM_Trash_Folder, PRM_EMailFilters_DefaultFolder,
                           PRM_Servers_OldNNTPServerUid})
            SetParamInt(id, 0);
        SetParamBool(PRM_Trash_Enable, false);
        SetParamBool(PRM_Groups_Upgraded, true);
        SetParamString(PRM_Groups_LastUpdate, "");
        SetParamString(PRM_Browser_MessageViews, "1");
        // Above the border of 1082 that the HTML image test steps over, so the change for older
        // settings files stays out of the other tests.
        SetIniBuildNumber(1107);
        // The hook answers with m_upgradeAnswer and counts the questions. LockWatch::Check lets a
        // test see whether the manager's lock was held at that moment. Both hooks capture the
        // fixture, so TearDown must take them out before it is destroyed.
        m_previousUpgrade = SetUpgradeIntroHook([this] {
            LockWatch::Check("upgrade");
            ++m_upgradeAsked;
            return m_upgradeAnswer;
        });
        SetOldOutboxConverter([this] {
            LockWatch::Check("outbox");
            ++m_outboxConversions;
        });
    }
    void TearDown() override
    {
        // The manager goes first, while the hooks, strings and fakes it may reach are still in
        // place.
        m_mgr.reset();
        SetUpgradeIntroHook(m_previousUpgrade);
        SetOldOutboxConverter(nullptr);
        m_strings.reset();
        StoreTest::TearDown();
    }

    FolderLoadResult Load()
    {
        // Each call makes a fresh manager, so nothing held in memory by the last one can hide a
        // missing write. The new manager is constructed before the assignment destroys the old
        // one, so for a moment both exist.
        m_mgr = std::make_unique<FolderMgrX>();
        return m_mgr->Load();
    }
    FolderRec Rec(FolderId id)
    {
        // The record is copied while the lock is held, so no test keeps a pointer into the
        // manager. An unknown id gives a default record, which makes the comparisons fail instead
        // of crashing.
        CritSectLock lock(m_mgr->GetLock());
        FolderRec* rec = m_mgr->FindRec(id);
        return rec ? *rec : FolderRec();
    }
    std::vector<FolderId> Ids()
    {
        std::vector<FolderId> ids;
        m_mgr->ForEachFolder([&](FolderId id) { ids.push_back(id); });
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // An empty file is enough: the loader takes the folder as present by its name, so id 3 needs
    // only "00000003.IDX".
    void IndexFile(FolderId id) { testsupport::WriteFileText(PathOf(FormatHex8(id) + ".IDX"), ""); }
    // "folders.dat" as an earlier run left it.
    void FolderList(const std::vector<FolderRec>& recs)
    {
        // A separate manager that never loads: it writes just the given records and leaves m_mgr
        // alone. No index files are made, so a test must call IndexFile for each entry that is to
        // survive the load.
        FolderMgrX earlier;
        for (const FolderRec& rec : recs)
            earlier.InsertRecord(rec);
        earlier.WriteFolderList();
    }
    // The special folders every store is given, each already there.
    void AllRoles(FolderId id)
    {
        // Ids are handed out in the order of the two loops. With 0x100, Trash is 0x100, Outbox
        // 0x101, Inbox 0x102 and Junk 0x103; the four filing folders in the default properties get
        // 0x104 to 0x107. Only ids are set here: without index files for them the load gives the
        // roles new folders.
        for (ParamId p : {PRM_Folders_TrashUid, PRM_Folders_OutboxUid, PRM_Folders_InboxUid, PRM_Folders_JunkUid})
            SetParamInt(p, int32_t(id++));
        GroupPropsBase defaults(true);
        for (uint16_t at : {GP_FILING2 + 2, GP_FILING2 + 6, GP_FILING1 + 2, GP_FILING1 + 6})
            defaults.Set32(at, id++);
        g_defGroupProps->Set(defaults);
    }

    // m_lists keeps a reference to m_log, so the log must be declared before it. The manager comes
    // after the fakes and is therefore destroyed before them even without TearDown.
    CallLog m_log;
    FakeArticleLists m_lists{m_log};
    FakeSchemeMgr m_schemes;
    ProgressWindows m_windows;
    FakeGroupDir m_groupDir;
    std::unique_ptr<FolderMgrX> m_mgr;
    std::unique_ptr<testsupport::ArchiveStrings> m_strings;
    int m_upgradeAnswer = ID_RESULT_OK;
    int m_upgradeAsked = 0;
    int m_outboxConversions = 0;
    UpgradeIntroHook m_previousUpgrade;
};

} // namespace folderloadtest

using folderloadtest::FolderLoadTest;
using folderloadtest::Snapshot;

TEST(FolderLoadStrings, FormatsTakeTheArgumentsTheirCallersPass)
{
    testsupport::ArchiveStrings strings;
    // The text before the placeholder is not changed by formatting, so the eight hex digits must
    // begin exactly where the percent sign stood.
    EXPECT_EQ(Format(Resources::GetString(13485).c_str(), 0x2Au).find("0000002A"), Resources::GetString(13485).find('%'));
    // These texts take no argument, so a percent sign in one of them would be read as a
    // placeholder if it were passed through Format.
    for (uint32_t id : {10964, 11612, 11894, 11895, 12038, 12039, 12040, 13138, 13535, 13536, 13537, 13846, 13862}) {
        const std::string text = Resources::GetString(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_EQ(text.find('%'), std::string::npos) << id;
    }
}

// ---- Rebuilding the list ------------------------------------------------------------

TEST_F(FolderLoadTest, FolderFilesWithoutAListGetRecoveredUniqueNames)
{
    AllRoles(0x100);
    // Index files for all eight role ids keep the load from making special folders, so the id list
    // below can be exact. Folders 3, 7 and 0xABC have no role.
    for (FolderId id : {0x100u, 0x101u, 0x102u, 0x103u, 0x104u, 0x105u, 0x106u, 0x107u, 3u, 7u, 0xABCu})
        IndexFile(id);
    // Not folder files: no leading 0, no number up to the dot, id 0, other extensions.
    for (const char* name : {"1000000A.IDX", "0XYZ.IDX", "00000000.IDX", "0000000G.IDX", "00000009.IDX2", "0000000B.DAT"})
        testsupport::WriteFileText(PathOf(name), "");
    // A list whose only entry is folder 0x100, named like folder 3's recovered name.
    FolderList({MakeRec(0x100, "Recovered folder 00000003")});

    EXPECT_EQ(Load(), FOLDERS_LOADED);
    EXPECT_EQ(Ids(), (std::vector<FolderId>{3, 7, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0xABC}));
    // Folder 0x100 already has the plain recovered name from the list, so folder 3 gets the suffix
    // [2]. Folder 7 meets no clash and keeps the plain form.
    EXPECT_EQ(Rec(3).name, "Recovered folder 00000003 [2]");
    EXPECT_EQ(Rec(7).name, "Recovered folder 00000007");
    EXPECT_EQ(Rec(0x101).name, "Recovered folder 00000101");
    EXPECT_EQ(Rec(0x100).name, "Recovered folder 00000003");
    EXPECT_EQ(Rec(3).state, FOLDER_REBUILT);
    EXPECT_EQ(Rec(0x100).state, FOLDER_LOADED);
    // Rebuilt as plain mail folders, then renamed to their final names.
    const ArticleListInit& init = m_lists.inits.at(3);
    EXPECT_EQ(init.name, "Recovered folder 00000003");
    EXPECT_EQ(init.icon, 1);
    EXPECT_FALSE(init.isNewsgroup);
    EXPECT_EQ(init.newsgroup, "");
    EXPECT_EQ(init.sortOrder, 60);
    EXPECT_TRUE(init.ranges.empty());
    EXPECT_EQ(m_lists.infos.at(3).name, "Recovered folder 00000003 [2]");
    // The fake article lists report ten times the id as the first counter, so 30 shows that the
    // counters of folder 3 were taken over after its rebuild.
    EXPECT_EQ(Rec(3).counters[0], 30u);
    // A folder with both a list entry and an index file is only read, never rebuilt.
    EXPECT_FALSE(m_lists.inits.count(0x100));

    // The new list holds every folder: a second start rebuilds nothing.
    m_log.clear();
    EXPECT_EQ(Load(), FOLDERS_LOADED);
    EXPECT_EQ(Rec(3).name, "Recovered folder 00000003 [2]");
    EXPECT_EQ(Rec(3).state, FOLDER_LOADED);
    EXPECT_TRUE(m_log.empty()) << ::testing::PrintToString(m_log);
}

TEST_F(FolderLoadTest, EntriesOfFoldersWhoseFilesAreGoneAreDropped)
{
    AllRoles(0x100);
    for (FolderId id = 0x100; id < 0x108; ++id)
        IndexFile(id);
    IndexFile(1);
    // Folder 2 is listed but has no index file, while folder 1 has both. The file decides whether
    // an entry is kept.
    std::vector<FolderRec> recs = {MakeRec(1, "Kept"), MakeRec(2, "Gone")};
    for (FolderId id = 0x100; id < 0x108; ++id)
        recs.push_back(MakeRec(id, "Role " + std::to_string(id)));
    FolderList(recs);

    EXPECT_EQ(Load(), FOLDERS_LOADED);
    EXPECT_FALSE(m_mgr->FolderExists(2));
    EXPECT_EQ(Rec(1).name, "Kept");
    Load();
    EXPECT_FALSE(m_mgr->FolderExists(2));
    // Eight role folders and folder 1.
    EXPECT_EQ(Ids().size(), 9u);
}

// A list that cannot be read to its end loses the entries after the damage at the
// next rewrite: the list as it was is copied aside first, and the user is told once.
TEST_F(FolderLoadTest, AListReadShortIsSetAsideBeforeItIsRewritten)
{
    AllRoles(0x100);
    std::vector<FolderRec> recs;
    for (FolderId id = 0x100; id < 0x108; ++id)
        recs.push_back(MakeRec(id, "Role " + std::to_string(id)));
    // Ids 1 to 22 fill the list up to 30 entries, every third one a newsgroup. The closing "!"
    // keeps the search for names further down exact: without it "Folder 1" would also be found
    // inside "Folder 10".
    for (FolderId id = 1; recs.size() < 30; ++id)
        recs.push_back(MakeRec(id, "Folder " + std::to_string(id) + "!", id % 3 ? "" : "alt.group" + std::to_string(id)));
    // With an index file for each folder, those whose entries are lost behind the damage can still
    // be recovered.
    for (const FolderRec& rec : recs)
        IndexFile(rec.id);
    FolderList(recs);

    // Nine random bytes inside the fourth entry, over the count of its name.
    const std::string list = PathOf("folders.dat");
    std::vector<uint8_t> bytes = ReadAll(list);
    // The entries begin at 4096. Each has 32 fixed bytes and then two texts, each a four-byte
    // count followed by that many bytes, so three steps lead to the start of the fourth entry.
    size_t at = 4096;
    for (int entry = 0; entry < 3; ++entry) {
        at += 32;
        for (int text = 0; text < 2; ++text)
            at += 4 + GetLE32(&bytes[at]);
    }
    // Read before the damage, since the count and the first letters are about to be overwritten.
    // The count includes one closing byte, hence the minus one.
    const std::string damagedName(reinterpret_cast<const char*>(&bytes[at + 36]), GetLE32(&bytes[at + 32]) - 1);
    std::mt19937 random(1213);
    // The count lies at offsets 32 to 35 of the entry. Nine bytes starting at 30 to 33 reach 38 to
    // 41, so they hit at least three bytes of the count and the first three of the name. The fixed
    // seed gives the same damage on each run.
    const size_t start = at + 30 + random() % 4;
    for (size_t i = start; i < start + 9; ++i)
        bytes[i] = uint8_t(random());
    WriteAll(list, bytes);

    // Empties the notes left by earlier work, so that the single note expected below comes from
    // these loads.
    platform::TakeDamagedFileNotes();
    std::vector<std::string> told;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        told.push_back(std::to_string(r.textId) + " " + r.text);
        return ID_RESULT_OK;
    });
    // The first load meets the damaged list, sets it aside and rewrites it. The second must find a
    // sound list, so there is still just one copy and one message afterwards.
    Load();
    Load();
    // The hook writes into the local vector told, so it must not outlive this test.
    SetMessageBoxHook(previous);

    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        if (entry.path().filename().string().rfind("folders.dat.damaged-", 0) == 0)
            copies.push_back(entry.path().string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadAll(copies[0]), bytes);
    const std::string copied(bytes.begin(), bytes.end());
    // The copy must still hold the entries behind the damage, which the load itself could not
    // read. Only the name that was overwritten is left out.
    for (const FolderRec& rec : recs)
        if (rec.name != damagedName) {
            EXPECT_NE(copied.find(rec.name), std::string::npos) << rec.name;
        }
    struct stat st;
    ASSERT_EQ(stat(copies[0].c_str(), &st), 0);
    // The copy holds the user's folder names, so only the owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("11320 ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
    // The start log is given the copy's name.
    std::vector<std::string> notes = platform::TakeDamagedFileNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], platform::DamagedFileNote(list, copies[0]));
    // The rewritten list reads whole: every folder is there again.
    EXPECT_EQ(Ids().size(), 30u);
}

TEST_F(FolderLoadTest, MissingSpecialFoldersAreMadeAndSharedAcrossRoles)
{
    // The Inbox gets scheme 77, which already shows the icon it needs, so it is expected without
    // an icon of its own. The other roles get scheme 0, which falls back to the default display
    // with icon 1, so each must carry its own icon.
    m_schemes.defaultSchemes = {{0, 0}, {1, 77}};
    m_schemes.schemes[77].icon = 3;  // the Inbox scheme shows the mail icon itself
    m_schemes.defaultScheme.icon = 1;
    IndexFile(5);
    FolderList({MakeRec(5, "Sent")});  // the name a new sent folder would take

    EXPECT_EQ(Load(), FOLDERS_LOADED);
    // Folder 5 and six new ones. The two draft roles share one folder and so do the two sent
    // roles.
    EXPECT_EQ(Ids().size(), 7u);
    const FolderId inbox = m_mgr->GetSpecialFolder(SFR_Inbox);
    const FolderId drafts = m_mgr->GetSpecialFolder(SFR_DraftFiling2);
    const FolderId sent = m_mgr->GetSpecialFolder(SFR_SentFiling2);
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_DraftFiling1), drafts);
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_SentFiling1), sent);
    const struct {
        FolderId id;
        const char* name;
        uint16_t sortOrder;
        uint32_t scheme;
        bool ownIcon;
        int32_t icon;
        bool htmlOff;
    } expected[] = {
        {inbox, "Inbox", 60, 77, false, 0, false},
        {drafts, "Drafts", 51, 0, true, 5, false},
        {m_mgr->GetSpecialFolder(SFR_Outbox), "Outbox", 51, 0, true, 6, false},
        {sent, "Sent [2]", 51, 0, true, 7, false},
        {m_mgr->GetSpecialFolder(SFR_Trash), "Trash", 55, 0, true, 4, true},
        {m_mgr->GetSpecialFolder(SFR_Junk), "Junk", 55, 0, true, 8, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(m_mgr->FolderExists(e.id));
        EXPECT_EQ(Rec(e.id).name, e.name);
        EXPECT_EQ(Rec(e.id).sortOrder, e.sortOrder);
        EXPECT_EQ(Rec(e.id).scheme, e.scheme);
        EXPECT_EQ(Rec(e.id).hasOwnIcon, e.ownIcon);
        EXPECT_EQ(Rec(e.id).icon, e.icon);
        const GroupPropsBase& props = m_lists.records.at(e.id);
        // HTML images count as off only when both flags and both 16-bit values are zero. For the
        // other folders it is enough that one of the four is set.
        EXPECT_EQ(props.GetGroupFlag(19) == 0 && props.Get16(640) == 0 && props.GetGroupFlag(20) == 0 &&
                      props.Get16(656) == 0,
                  e.htmlOff);
    }
    // Only a created folder goes into the list; the roles' parameters are set.
    EXPECT_EQ(GetParamInt(PRM_Folders_InboxUid), int32_t(inbox));
    // The download role has no folder of its own here and falls back to the Inbox.
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_Download), inbox);

    // A second start finds them all.
    m_log.clear();
    Load();
    EXPECT_EQ(Ids().size(), 7u);
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(), [](const std::string& s) { return s.rfind("create", 0) == 0; }),
              0);
}

TEST_F(FolderLoadTest, AJunkFolderOfAnyCaseTakesTheJunkRole)
{
    AllRoles(0x100);
    // Junk has no id and 0x103 gets no index file, so the role can only be filled by the listed
    // folder 9, whose name matches apart from case.
    SetParamInt(PRM_Folders_JunkUid, 0);
    for (FolderId id : {0x100u, 0x101u, 0x102u, 0x104u, 0x105u, 0x106u, 0x107u, 9u})
        IndexFile(id);
    FolderList({MakeRec(9, "jUNK")});
    EXPECT_EQ(Load(), FOLDERS_LOADED);
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_Junk), 9u);
    // Seven role folders and folder 9.
    EXPECT_EQ(Ids().size(), 8u) << "no folder was made";
    EXPECT_EQ(m_lists.records.at(9).Get32(GP_ICON), 8u);
}

TEST_F(FolderLoadTest, OldSettingsFilesHaveHtmlImagesOffInTrashAndJunk)
{
    AllRoles(0x100);
    for (FolderId id = 0x100; id < 0x108; ++id)
        IndexFile(id);
    for (uint32_t build : {1081u, 1082u}) {
        SCOPED_TRACE(build);
        SetIniBuildNumber(build);
        // Cleared for each build, so a record found after Load was written by that load. All roles
        // have their folders, so no record can come from making one.
        m_lists.records.clear();
        Load();
        // 1081 is the last build whose settings get the change and 1082 the first that is left
        // alone.
        const bool off = build < 1082;
        for (FolderId id : {0x100u, 0x103u}) {  // Trash, Junk
            ASSERT_EQ(m_lists.records.count(id), off ? 1u : 0u);
            if (off) {
                EXPECT_TRUE(m_lists.records[id].GetGroupFlag(19) == 0 && m_lists.records[id].GetGroupFlag(20) == 0);
            }
        }
        EXPECT_FALSE(m_lists.records.count(0x102)) << "the Inbox keeps its settings";
    }
}

TEST_F(FolderLoadTest, RolesOfOlderSettingsAndRolesWithoutFolders)
{
    AllRoles(0x100);
    SetParamInt(PRM_Folders_TrashUid, 0);
    SetParamInt(PRM_Folders_InboxUid, 0);
    // With no Trash or Inbox id set, the older parameters are used: the enabled trash folder gives
    // 0x100 and the default mail filter folder gives 0x102.
    SetParamBool(PRM_Trash_Enable, true);
    SetParamInt(PRM_Trash_Folder, 0x100);
    SetParamInt(PRM_EMailFilters_DefaultFolder, 0x102);
    SetParamInt(PRM_Folders_OutboxUid, 0x100);  // the Trash cannot be the Outbox
    SetParamInt(PRM_Folders_JunkUid, 0x999);    // a folder whose files are gone
    // 0x101 and 0x103 exist too, but no role names them any more. They load as ordinary folders
    // and are not picked for Outbox or Junk.
    for (FolderId id = 0x100; id < 0x108; ++id)
        IndexFile(id);
    FolderList({MakeRec(0x999, "Gone")});
    Load();
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_Trash), 0x100u);
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_Inbox), 0x102u);
    // Both roles lost their folder and were given new ones.
    for (SpecialFolderRole role : {SFR_Outbox, SFR_Junk}) {
        const FolderId id = m_mgr->GetSpecialFolder(role);
        EXPECT_TRUE(m_mgr->FolderExists(id)) << role;
        EXPECT_GE(id, 0x108u) << role;  // made after the loaded ones
        EXPECT_NE(id, 0x999u) << role;
    }
    EXPECT_EQ(Rec(m_mgr->GetSpecialFolder(SFR_Outbox)).name, "Outbox");
    EXPECT_EQ(Rec(m_mgr->GetSpecialFolder(SFR_Junk)).name, "Junk");
    EXPECT_EQ(GetParamInt(PRM_Folders_JunkUid), int32_t(m_mgr->GetSpecialFolder(SFR_Junk)));
}

// ---- The old store ------------------------------------------------------------------

namespace folderloadtest {

// One entry of the old index. With HasRanges, readState is a position in the list of ranges
// counted from 1; otherwise it is stored as given.
struct OldEntry {
    const char* name;
    uint8_t flags;
    uint32_t readState;
    FolderId folder;
    uint16_t sortWord;
};

// "GROUPS.DAT", "GROUPS.IDX" and, for entries with ranges, "RANGES.DAT" (whose
// records replace the read states given as 1, 2 … by their first blocks).
void WriteOldStore(const std::string& dir, std::vector<OldEntry> entries, const std::vector<OldRangeList>& ranges)
{
    std::vector<uint32_t> firstBlocks;
    // Without ranges no "RANGES.DAT" is made, which lets a test check that the load does not
    // create one either.
    if (!ranges.empty()) {
        RangeFile file(dir + "/RANGES.DAT");
        for (const OldRangeList& list : ranges)
            firstBlocks.push_back(StoreOldRanges(file, list));
        file.Sync();
    }
    std::string names;
    std::vector<uint8_t> index;
    for (const OldEntry& e : entries) {
        // A record is 16 bytes. The first word holds the name's offset in the low 24 bits and the
        // flags above them, the third the folder id and the name's length in the same way. "Mail"
        // for folder 0x11 gives 0x04000011 there. Names have no separator, so offset and length
        // alone find them, and the offset must be taken before the name is appended.
        OldGroupRec rec{};
        PutLE32(rec.bytes, uint32_t(names.size()) | uint32_t(e.flags) << 24);
        const uint32_t state = e.flags & OldGroupRec::HasRanges ? firstBlocks.at(e.readState - 1) : e.readState;
        PutLE32(rec.bytes + 4, state);
        PutLE32(rec.bytes + 8, e.folder | uint32_t(strlen(e.name)) << 24);
        rec.bytes[14] = uint8_t(e.sortWord);
        names += e.name;
        index.insert(index.end(), rec.bytes, rec.bytes + 16);
    }
    testsupport::WriteFileText(dir + "/GROUPS.DAT", names);
    WriteAll(dir + "/GROUPS.IDX", index);
}

} // namespace folderloadtest

using folderloadtest::OldEntry;
using folderloadtest::WriteOldStore;

TEST_F(FolderLoadTest, DecliningTheUpgradeChangesNothing)
{
    WriteOldStore(m_dir, {{"Mail", OldGroupRec::IsFolder, 0, 0x11, 0}}, {{{1, 5}}});
    IndexFile(0x20);
    SetParamBool(PRM_Groups_Upgraded, false);
    // Taken after all preparations. It includes the unlisted folder 0x20, so recovering it or
    // writing a list before the question is answered would show up.
    const auto before = Snapshot(m_dir);
    m_upgradeAnswer = ID_RESULT_CANCEL;

    EXPECT_EQ(Load(), FOLDERS_UPGRADE_DECLINED);
    EXPECT_EQ(m_upgradeAsked, 1);
    EXPECT_EQ(Snapshot(m_dir), before);
    // The flag stays off, so the old store still counts as not converted at the next start.
    EXPECT_FALSE(GetParamBool(PRM_Groups_Upgraded));
    EXPECT_EQ(GetParamInt(PRM_Folders_InboxUid), 0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_windows.opened.empty());
}

TEST_F(FolderLoadTest, TheOldStoreIsConvertedOnce)
{
    AllRoles(0x100);
    for (FolderId id = 0x100; id < 0x108; ++id)
        IndexFile(id);
    // Replaces 0x102 from AllRoles, so the converted "Mail" folder must take the Inbox role, and
    // with it icon 3.
    SetParamInt(PRM_Folders_InboxUid, 0x11);  // the old Inbox
    SetParamBool(PRM_Groups_Upgraded, false);
    SetParamInt(PRM_Servers_OldNNTPServerUid, 4);
    SetParamString(PRM_Groups_LastUpdate, "Mon, 01 Mar 2010 12:00:00 +0000");
    // The parser knows just this one date, so the time 1267444800 in the group entries below
    // proves that the last-update parameter was passed through it.
    SetRfc822DateParser([](const std::string& text) {
        return text == "Mon, 01 Mar 2010 12:00:00 +0000" ? AbsDate(time_t(1267444800), 0) : AbsDate();
    });
    IndexFile(0x12);  // files of an unsubscribed group that has a folder
    // "alt.test" and "rec.nofolder" have folder id 0 and only go into the group directory.
    // "news.old" is not subscribed but is kept because folder 0x12 has files. The spaces around
    // "Lost" must become underscores.
    WriteOldStore(m_dir,
                  {
                      {"comp.lang.c", OldGroupRec::Subscribed | OldGroupRec::HasRanges | OldGroupRec::SortByFlag1, 1,
                       0x10, 3},
                      {"alt.test", 0, 0, 0, 0},
                      {"Mail", OldGroupRec::IsFolder | OldGroupRec::SortByFlag3, 0, 0x11, 2},
                      {"news.old", 0, 42, 0x12, 0},
                      {"rec.nofolder", OldGroupRec::Subscribed, 7, 0, 0},
                      {" Lost ", OldGroupRec::IsFolder, 0, 0x13, 0},
                  },
                  {{{1, 10}, {15, 20}}});

    EXPECT_EQ(Load(), FOLDERS_CONVERTED);
    EXPECT_EQ(m_upgradeAsked, 1);
    EXPECT_TRUE(m_mgr->WasConverted());
    EXPECT_TRUE(GetParamBool(PRM_Groups_Upgraded));
    EXPECT_EQ(m_outboxConversions, 1);
    SetRfc822DateParser(nullptr);

    const struct {
        FolderId id;
        const char* name;
        const char* newsgroup;
        bool isFolder;
        bool subscribed;
        bool ownIcon;
        int32_t icon;
        uint16_t sortOrder;
        int32_t order;
        OldRangeList ranges;
    } expected[] = {
        {0x10, "comp.lang.c", "comp.lang.c", false, true, true, 2, 11, 0, {{1, 10}, {15, 20}}},
        {0x11, "Mail", "", true, false, true, 3, 34, 2, {}},
        {0x12, "news.old", "news.old", false, false, false, 2, 0, 3, {{1, 42}}},
        {0x13, "_Lost_", "", true, false, true, 1, 0, 5, {}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const FolderRec rec = Rec(e.id);
        EXPECT_EQ(rec.state, FOLDER_CONVERTED);
        EXPECT_EQ(rec.name, e.name);
        EXPECT_EQ(rec.newsgroup, e.newsgroup);
        EXPECT_EQ(rec.isNewsgroup, !e.isFolder);
        EXPECT_EQ(rec.isFolder, e.isFolder);
        EXPECT_EQ(rec.subscribed, e.subscribed);
        EXPECT_EQ(rec.hasOwnIcon, e.ownIcon);
        EXPECT_EQ(rec.icon, e.icon);
        EXPECT_EQ(rec.sortOrder, e.sortOrder);
        EXPECT_EQ(rec.oldStoreOrder, e.order);
        EXPECT_EQ(rec.counters[0], e.id * 10);
        const ArticleListInit& init = m_lists.inits.at(e.id);
        EXPECT_EQ(init.icon, e.icon);
        EXPECT_EQ(init.server, 4u);
        EXPECT_EQ(init.sortOrder, e.sortOrder);
        EXPECT_EQ(init.ranges, e.ranges);
    }
    // All four newsgroups are added in index order, with or without a folder, each with the server
    // and the parsed time. The two mail folders are not.
    EXPECT_EQ(m_groupDir.added, (std::vector<std::string>{"comp.lang.c 4 1267444800", "alt.test 4 1267444800",
                                                           "news.old 4 1267444800", "rec.nofolder 4 1267444800"}));
    EXPECT_EQ(m_groupDir.ended, (std::vector<uint32_t>{4}));
    ASSERT_EQ(m_windows.opened.size(), 1u);
    EXPECT_EQ(m_windows.opened[0].Seen(), std::make_tuple(std::string("DLG_PROGRESSNOCANCEL"), 20525u, 11894u, 4u, 4u, true));

    // The second start asks nothing and reads what the first one wrote.
    m_lists.inits.clear();
    EXPECT_EQ(Load(), FOLDERS_LOADED);
    EXPECT_EQ(m_upgradeAsked, 1);
    EXPECT_EQ(Rec(0x10).name, "comp.lang.c");
    EXPECT_EQ(Rec(0x10).state, FOLDER_LOADED);
    EXPECT_EQ(m_mgr->FolderByNewsgroup("comp.lang.c"), 0x10u);
    EXPECT_TRUE(m_lists.inits.empty());
    EXPECT_TRUE(testsupport::FileExists(PathOf("GROUPS.IDX"))) << "the old store stays in place";
}

TEST_F(FolderLoadTest, AnOldStoreWithoutFoldersOnlyFillsTheGroupDirectory)
{
    AllRoles(0x100);
    for (FolderId id = 0x100; id < 0x108; ++id)
        IndexFile(id);
    SetParamBool(PRM_Groups_Upgraded, false);
    // Neither entry makes a folder: "alt.one" has id 0, and "alt.two" names folder 0x40, which has
    // no index file and is not subscribed.
    WriteOldStore(m_dir, {{"alt.one", 0, 0, 0, 0}, {"alt.two", 0, 0, 0x40, 0}}, {});
    EXPECT_EQ(Load(), FOLDERS_LOADED);
    EXPECT_TRUE(m_groupDir.added.empty()) << "nothing is done when no entry makes a folder";
    EXPECT_FALSE(testsupport::FileExists(PathOf("RANGES.DAT")));
    EXPECT_EQ(m_outboxConversions, 0);
    // The store counts as upgraded even though nothing was converted, so the next start does not
    // look at it again.
    EXPECT_TRUE(GetParamBool(PRM_Groups_Upgraded));
}

TEST_F(FolderLoadTest, ListsWindowsAndHooksAreReachedWithoutTheLock)
{
    // An old store to convert, a folder file to recover and no special folders yet.
    SetParamBool(PRM_Groups_Upgraded, false);
    WriteOldStore(m_dir, {{"Mail", OldGroupRec::IsFolder, 0, 0x11, 0}, {"alt.test", 0, 0, 0, 0}}, {});
    IndexFile(0xA);
    // m_mgr is still empty here. The watch takes the pointer by reference and so follows the
    // manager that Load creates; it must exist before Load to see the calls made during it.
    LockWatch watch(m_mgr);

    EXPECT_EQ(Load(), FOLDERS_CONVERTED);
    EXPECT_EQ(Rec(0xA).state, FOLDER_REBUILT);
    EXPECT_EQ(Rec(0x11).state, FOLDER_CONVERTED);
    EXPECT_TRUE(m_mgr->FolderExists(m_mgr->GetSpecialFolder(SFR_Junk)));
    EXPECT_TRUE(watch.heldDuring.empty()) << ::testing::PrintToString(watch.heldDuring);
    // An empty heldDuring would also result if nothing had been called. This list proves that each
    // kind of outside call was really made and checked during the load.
    EXPECT_EQ(watch.ProbedKinds(),
              (std::set<std::string>{"upgrade", "progress", "addgroup", "endgroups", "init", "info", "setname", "create",
                                     "getprops", "setprops", "outbox"}));
}
