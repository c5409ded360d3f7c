// Special folders, folder look-ups, and the parts of the property records that
// reach the folder manager.
#include "tests/store/FolderDoubles.h"
#include "tests/store/PropsTest.h"

#include "base/ModalHook.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"

namespace storetest {
namespace {

// Gives each test a new folder manager that is marked as loaded and has no special folders.
class RoleFolders : public PropsTest {
protected:
    void SetUp() override
    {
        PropsTest::SetUp();
        // The role parameters are cleared before the manager reads its roles, so that folder ids
        // from an earlier test are not picked up.
        for (ParamId id : {PRM_Folders_TrashUid, PRM_Folders_OutboxUid, PRM_Folders_InboxUid, PRM_Folders_JunkUid,
                           PRM_Folders_DownloadUid})
            SetParamInt(id, 0);
        SetParamString(PRM_Browser_MessageViews, "");
        m_mgr = GetFolderMgr();
        m_mgr->ReadCachedRoles();
        m_mgr->MarkLoaded();
    }
    FolderRec& Add(FolderId id, const std::string& name, FolderState state = FOLDER_LOADED)
    {
        FolderRec rec;
        rec.id = id;
        rec.name = name;
        rec.state = state;
        // The result refers to the manager's own record and not to the local one, so tests can set
        // further fields on it, as in Add(1, "trash").sortOrder = 43.
        return m_mgr->InsertRecord(rec);
    }

    // Not owned; PropsTest::TearDown destroys the manager.
    FolderMgrX* m_mgr = nullptr;
};

TEST_F(RoleFolders, RolesGetAndSet)
{
    for (FolderId id = 1; id <= 9; ++id)
        Add(id, "f" + std::to_string(id));
    // The Trash has to be set before the rows run, because the rows with folder 9 depend on its
    // being the Trash.
    m_mgr->SetSpecialFolder(SFR_Trash, 9);
    struct Case {
        int role;
        FolderId set;
        FolderId got;
    };
    // The rows run in order on one manager. SFR_SentFiling2 is first 5 and later 9, and the checks
    // behind the loop see the last value set for a role. The roles 9 and -1 do not exist and read
    // as 0.
    const Case cases[] = {
        {SFR_Outbox, 2, 2}, {SFR_Inbox, 3, 3},           {SFR_Junk, 4, 4},
        {SFR_SentFiling2, 5, 5}, {SFR_DraftFiling2, 6, 6}, {SFR_SentFiling1, 7, 7}, {SFR_DraftFiling1, 8, 8},
        {SFR_SentFiling2, 9, 9},                           // the Trash may hold sent messages
        {SFR_DraftFiling2, 9, 0}, {SFR_DraftFiling1, 9, 0}, // but no drafts
        {SFR_SentFiling1, 77, 0},                          // an unknown folder
        {SFR_Download, 5, 5},   {SFR_Download, 3, 3},      // the Inbox itself
        {9, 5, 0},              {-1, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("role %d id %u", c.role, c.set));
        m_mgr->SetSpecialFolder(c.role, c.set);
        EXPECT_EQ(m_mgr->GetSpecialFolder(c.role), c.got);
    }
    EXPECT_EQ(m_mgr->GetSpecialFolder(SFR_Trash), 9u);
    EXPECT_EQ(GetParamInt(PRM_Folders_TrashUid), 9);
    EXPECT_EQ(GetParamInt(PRM_Folders_OutboxUid), 2);
    EXPECT_EQ(GetParamInt(PRM_Folders_InboxUid), 3);
    EXPECT_EQ(GetParamInt(PRM_Folders_JunkUid), 4);
    // The last row for this role set 3 and read 3 back, so a stored 0 is turned into the current
    // Inbox when the role is read.
    EXPECT_EQ(GetParamInt(PRM_Folders_DownloadUid), 0);  // the Inbox is stored as 0
    // The filing roles live in the default record and its file.
    GroupPropsBase saved;
    saved.LoadFromFile(PathOf("grpprops.dat"), true);
    // The record keeps the ids as they were set, even where GetSpecialFolder answered 0: the
    // unknown folder 77 is stored, and so is the Trash as a draft folder. Whether an id is usable
    // is decided on reading.
    EXPECT_EQ(saved.Get32(62), 9u);
    EXPECT_EQ(saved.Get32(66), 9u);
    EXPECT_EQ(saved.Get32(72), 77u);
    EXPECT_EQ(saved.Get32(76), 9u);
    EXPECT_EQ(m_mgr->GetSpecialFolderName(SFR_Outbox), "f2");
    EXPECT_EQ(m_mgr->GetSpecialFolderKey(SFR_Inbox), DocKey(20363, 0, 3, 0, 0, 0xFFFFFFFF, 0));
    // Folder 6 exists and is returned itself. Folder 60 does not, so the folder of the role, 3,
    // takes its place.
    EXPECT_EQ(m_mgr->FolderOrSpecial(SFR_Inbox, 6), 6u);
    EXPECT_EQ(m_mgr->FolderOrSpecial(SFR_Inbox, 60), 3u);
}

TEST_F(RoleFolders, NewJunkFolderTakesTheJunkIcon)
{
    FakeFolderProps lists(*m_mgr);
    Add(3, "spam");
    Add(4, "junk");
    m_mgr->SetSpecialFolder(SFR_Junk, 3);
    EXPECT_EQ(lists.records[3].Get32(GP_ICON), 8u);
    m_mgr->SetSpecialFolder(SFR_Junk, 4);
    EXPECT_EQ(lists.records[3].Get32(GP_ICON), 1u);
    EXPECT_EQ(lists.records[4].Get32(GP_ICON), 8u);
    // The first entry is folder 3 getting the icon. The second change stores folder 3 with its
    // icon taken back and then folder 4 with the new one. The false values show that these calls
    // do not ask for the folder list to be saved.
    EXPECT_EQ(lists.stored, (std::vector<std::pair<FolderId, bool>>{{3, false}, {3, false}, {4, false}}));
    // The manager has to release its lock before it calls the article lists.
    EXPECT_FALSE(lists.calledUnderLock);
    EXPECT_EQ(GetParamInt(PRM_Folders_JunkUid), 4);
    {
        // The folder list was rewritten: both folders have their records on disk.
        CritSectLock lock(m_mgr->GetLock());
        // An offset of zero or more means the record has a place in the file. The lock is held
        // because FindRec gives access to the manager's own record.
        EXPECT_GE(m_mgr->FindRec(4)->recordOffset, 0);
    }

    // The same folder again changes nothing.
    const uint64_t written = FileSize(PathOf("folders.dat"));
    // Emptied so that any store made by the repeated call would show.
    lists.stored.clear();
    m_mgr->SetSpecialFolder(SFR_Junk, 4);
    EXPECT_TRUE(lists.stored.empty());
    EXPECT_EQ(FileSize(PathOf("folders.dat")), written);
}

TEST_F(RoleFolders, UserFoldersAndTheTrash)
{
    Add(1, "inbox");
    EXPECT_TRUE(m_mgr->HasFolderBesidesTrash());
    // The role decides, not the name: the folder called "inbox" becomes the Trash here and no
    // longer counts.
    m_mgr->SetSpecialFolder(SFR_Trash, 1);
    EXPECT_FALSE(m_mgr->HasFolderBesidesTrash());
    Add(2, "junk");
    Add(3, "mine");
    m_mgr->SetSpecialFolder(SFR_Junk, 2);
    EXPECT_TRUE(m_mgr->HasFolderBesidesTrash());
    // Folder 3 has no role and passes both checks. The Trash, 1, passes only the second one, the
    // Junk folder, 2, neither, and folder 9 does not exist.
    const std::tuple<FolderId, bool, bool> cases[] = {{1, false, true}, {2, false, false}, {3, true, true}, {9, false, false}};
    for (const auto& [id, user, userOrTrash] : cases) {
        EXPECT_EQ(m_mgr->IsUserFolder(id), user) << id;
        EXPECT_EQ(m_mgr->IsUserOrTrashFolder(id), userOrTrash) << id;
    }
}

TEST_F(RoleFolders, TrashSaveMask)
{
    Add(1, "trash");
    Add(2, "other");
    // Starts as true to show that the call sets it to false even when there is no Trash folder.
    bool isTrash = true;
    EXPECT_EQ(m_mgr->GetTrashSaveMask(2, false, isTrash), 0u);  // no Trash folder
    EXPECT_FALSE(isTrash);
    m_mgr->SetSpecialFolder(SFR_Trash, 1);
    SetParamBool(PRM_Trash_SaveGroupHeaders, true);
    SetParamBool(PRM_Trash_SaveGroupMsgs, false);
    SetParamBool(PRM_Trash_SaveFolderMsgs, true);
    SetParamBool(PRM_Trash_SaveOutboxMsgs, false);
    // Each of the four switches has one bit. The two that are on give 1 + 4 = 5, and with true as
    // the second argument the bits of the two that are off come back, 2 + 8 = 10.
    EXPECT_EQ(m_mgr->GetTrashSaveMask(2, false, isTrash), 5u);
    EXPECT_EQ(m_mgr->GetTrashSaveMask(2, true, isTrash), 10u);
    EXPECT_EQ(m_mgr->GetTrashSaveMask(1, false, isTrash), 0u);
    EXPECT_TRUE(isTrash);
    // With all four switches on, no bit is off, so the inverted mask becomes 0. For the Trash
    // folder itself the mask is 0 in both forms.
    for (ParamId id : {PRM_Trash_SaveGroupMsgs, PRM_Trash_SaveOutboxMsgs})
        SetParamBool(id, true);
    EXPECT_EQ(m_mgr->GetTrashSaveMask(2, true, isTrash), 0u);
    EXPECT_EQ(m_mgr->GetTrashSaveMask(1, true, isTrash), 0u);
}

TEST_F(RoleFolders, LookupsByReferenceNameAndPath)
{
    FakeFolderTree tree;
    FakeTreeNode node42, node7;
    node42.path = "Mail\\Lists";
    Add(42, "Lists");
    Add(7, "2A");
    uint32_t counters[3];
    m_mgr->AttachTreeNode(42, &node42, counters);
    m_mgr->AttachTreeNode(7, &node7, counters);
    tree.byName = {{"Lists", &node42}, {"2A", &node7}, {"0000002A ", &node7}, {"00000099", &node7}};
    tree.byPath = {{"Mail/Lists", &node42}};
    // Exactly eight hex digits, in upper or lower case, are taken as an id if that folder exists:
    // 0000002A is 42. Other text is looked up as a name. "2A" is too short, "0000002A " has a
    // ninth character, and 00000099 has the right form but no folder, so these three find folder 7
    // by name.
    const std::pair<const char*, FolderId> refs[] = {
        {"0000002A", 42}, {"0000002a", 42}, {"2A", 7}, {"0000002A ", 7}, {"00000099", 7}, {"Lists", 42}, {"none", 0},
    };
    for (const auto& [ref, id] : refs)
        EXPECT_EQ(m_mgr->FindFolder(ref), id) << ref;
    EXPECT_EQ(FormatHex8(42), "0000002A");
    EXPECT_EQ(m_mgr->GetFolderPath(42), "Mail\\Lists");
    EXPECT_EQ(m_mgr->GetFolderPathForRef("0000002A"), "Mail\\Lists");
    EXPECT_EQ(m_mgr->GetFolderPath(3), "");
    EXPECT_EQ(m_mgr->FolderByPath("Mail/Lists"), 42u);
    EXPECT_EQ(m_mgr->FolderByPathParts({"Mail", "Lists"}), 42u);
    EXPECT_EQ(m_mgr->FolderByPathParts({}), 0u);
    EXPECT_EQ(m_mgr->GetFolderTreeNode(7), &node7);
    EXPECT_EQ(m_mgr->GetFolderName(42), "Lists");
    EXPECT_EQ(m_mgr->GetFolderName(43), "");
}

TEST_F(RoleFolders, SplittingFolderPaths)
{
    // Both kinds of slash separate names, and the empty parts made by leading, doubled or trailing
    // slashes are dropped.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Mail/Lists", {"Mail", "Lists"}}, {"\\Mail\\Lists\\", {"Mail", "Lists"}}, {"/a//b", {"a", "b"}},
        {"", {}},                          {"//x", {"x"}},
    };
    for (const auto& [path, parts] : cases) {
        // The entry already in the vector shows that SplitFolderPath appends to it and does not
        // clear it first.
        std::vector<std::string> got = {"kept"};
        FolderMgrX::SplitFolderPath(path, got);
        got.erase(got.begin());
        EXPECT_EQ(got, parts) << path;
    }
}

TEST_F(RoleFolders, NewsgroupsAndTrainingSwitch)
{
    FakeFolderProps lists(*m_mgr);
    FolderRec& group = Add(1, "group");
    group.isNewsgroup = true;
    group.newsgroup = "comp.lang.c";
    // The name is filled in but isNewsgroup is not set, and the flag decides: GetNewsgroup gives
    // an empty text.
    Add(2, "mail").newsgroup = "not subscribed";
    EXPECT_TRUE(m_mgr->IsNewsgroupFolder(1));
    EXPECT_EQ(m_mgr->GetNewsgroup(1), "comp.lang.c");
    EXPECT_FALSE(m_mgr->IsNewsgroupFolder(2));
    EXPECT_EQ(m_mgr->GetNewsgroup(2), "");

    EXPECT_FALSE(m_mgr->SetTrainingSwitch(2, false));
    EXPECT_TRUE(m_mgr->SetTrainingSwitch(2, true));
    // The stored flag runs opposite to the argument: true stores 0 and false stores 1. The call
    // returns true only when it changes something, so asking for the present state, or for a
    // missing folder, gives false.
    EXPECT_EQ(lists.records[2].Get16(GP_TRAINING_SWITCH_FLAG), 0);
    EXPECT_EQ(lists.stored, (std::vector<std::pair<FolderId, bool>>{{2, true}}));
    EXPECT_FALSE(lists.calledUnderLock);
    EXPECT_FALSE(m_mgr->SetTrainingSwitch(99, true));  // no such folder
    {
        CritSectLock lock(m_mgr->GetLock());
        // Set by hand under the lock, so that the calls below start from the switched-on state
        // whatever the manager kept from the call above.
        m_mgr->FindRec(2)->ownTrainingSwitch = true;
    }
    EXPECT_TRUE(m_mgr->GetTrainingSwitch(2));
    EXPECT_FALSE(m_mgr->SetTrainingSwitch(2, true));
    EXPECT_TRUE(m_mgr->SetTrainingSwitch(2, false));
    EXPECT_EQ(lists.records[2].Get16(GP_TRAINING_SWITCH_FLAG), 1);
}

TEST_F(RoleFolders, DeletionDateOrderOnlyInTrashAndJunk)
{
    Add(1, "trash").sortOrder = 43;
    Add(2, "junk").sortOrder = 55;
    Add(3, "mail").sortOrder = 42;
    Add(4, "other").sortOrder = 13;
    Add(5, "flat").sortOrder = 56;
    m_mgr->SetSpecialFolder(SFR_Trash, 1);
    m_mgr->SetSpecialFolder(SFR_Junk, 2);
    // The Trash and the Junk folder keep 43 and 55. In the other folders 42 becomes 60 and 56
    // becomes 52, while 13 stays as it is. A missing folder gives 60.
    const std::pair<FolderId, uint16_t> cases[] = {{1, 43}, {2, 55}, {3, 60}, {4, 13}, {5, 52}, {9, 60}};
    for (const auto& [id, order] : cases)
        EXPECT_EQ(m_mgr->GetSortOrder(id), order) << id;
}

TEST_F(RoleFolders, MissingFoldersJoinTheTreeInOrder)
{
    Add(1, "Inbox");
    Add(2, "b");
    Add(3, "A");
    Add(4, "Trash");
    FolderRec& folder = Add(5, "converted folder", FOLDER_CONVERTED);
    folder.isFolder = true;
    folder.oldStoreOrder = 2;
    FolderRec& subscribed = Add(6, "converted group", FOLDER_CONVERTED);
    subscribed.subscribed = true;
    subscribed.oldStoreOrder = 1;
    Add(7, "z unsubscribed", FOLDER_CONVERTED);
    Add(8, "c", FOLDER_REBUILT);
    Add(9, "shown");
    m_mgr->SetSpecialFolder(SFR_Inbox, 1);
    m_mgr->SetSpecialFolder(SFR_Trash, 4);
    struct Case {
        int mode;
        std::vector<FolderId> added;
        std::vector<FolderId> rebuilt;
    };
    // Mode 0 adds the converted folders 6 and 5 by their old order, then 3, 2, 8 and 7 by name
    // without regard to case, and the Inbox and the Trash last. Mode 1 leaves out the group sorted
    // by name. Mode 2 adds only folder 7, which is converted but was marked neither as a folder
    // nor as subscribed.
    const Case cases[] = {
        {0, {6, 5, 3, 2, 8, 7, 1, 4}, {8}},
        {1, {6, 5, 1, 4}, {}},
        {2, {7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeFolderTree tree;
        // Folder 9 is in the tree from the start, so none of the modes adds it.
        tree.contained = {9};
        std::vector<FolderId> rebuilt;
        EXPECT_TRUE(m_mgr->AddMissingFoldersToTree(tree, c.mode, &rebuilt));
        EXPECT_EQ(tree.added, c.added);
        EXPECT_EQ(rebuilt, c.rebuilt);
        // A second pass over the same tree finds nothing missing and returns false. The list of
        // rebuilt folders is optional.
        EXPECT_EQ(m_mgr->AddMissingFoldersToTree(tree, c.mode, nullptr), false);
    }
    std::vector<FolderId> all;
    m_mgr->ForEachFolder([&](FolderId id) { all.push_back(id); });
    // Sorted first, so the test does not depend on the order in which ForEachFolder visits the
    // folders.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<FolderId>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(RoleFolders, MessageViewsOwnOrByIcon)
{
    GroupPropsBase props(true);
    props.SetGroupFlag(21, 0);
    props.Set32(GP_ICON, 3);
    props.Set32(GP_VIEW_ID, 17);
    m_mgr->SetIconView(3, 40);
    // The record follows its icon here, so the view is the manager's entry for icon 3 and not its
    // own 17. Setting 41 changes that entry and returns false, because the record itself stays the
    // same.
    EXPECT_EQ(props.GetMessageView(), 40u);
    EXPECT_FALSE(props.SetMessageView(41));
    EXPECT_EQ(m_mgr->GetIconView(3), 41u);
    EXPECT_EQ(props.Get32(GP_VIEW_ID), 17u);

    props.SetGroupFlag(14, 0);
    // From here on the record uses its own view. Setting 17 again changes nothing and gives false,
    // 18 gives true, and the entry of the icon keeps 41.
    props.Set8(GP_VIEW_MODE, 1);
    EXPECT_EQ(props.GetMessageView(), 17u);
    EXPECT_FALSE(props.SetMessageView(17));
    EXPECT_TRUE(props.SetMessageView(18));
    EXPECT_EQ(m_mgr->GetIconView(3), 41u);

    // A copy keeps the view the record showed before, and by default the training
    // page's switch goes back to inherited.
    GroupPropsBase source(true);
    source.SetGroupFlag(22, 0);
    source.AddHeaderField({HeaderFieldEntry::INHERITED, 0x7C, "X-From-Scheme", "1"});
    source.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Own", "1"});
    // The address merely serves as a recognisable value that is not null; the test compares it and
    // does not use it as a scheme set.
    source.baseScheme = reinterpret_cast<const SchemeSet*>(&source);
    GroupPropsBase copy = props;
    // With these arguments the copy loses the base scheme and the inherited header field, and flag
    // 22 goes from 0 back to 1. The call with true and false further down keeps both the flag and
    // the base scheme.
    copy.CopyFrom(source, false, true);
    EXPECT_EQ(copy.Get32(GP_VIEW_ID), 18u);
    EXPECT_EQ(copy.GetGroupFlag(22), 1);
    EXPECT_EQ(copy.baseScheme, nullptr);
    ASSERT_EQ(copy.headerFields.size(), 1u);
    EXPECT_EQ(copy.headerFields[0].name, "X-Own");
    copy = props;
    copy.CopyFrom(source, true, false);
    EXPECT_EQ(copy.GetGroupFlag(22), 0);
    EXPECT_EQ(copy.baseScheme, source.baseScheme);
}

TEST_F(RoleFolders, RecordsNamedAfterTheirFolder)
{
    Add(42, "Lists");
    EXPECT_EQ(BuildFolderProps(42).folderName, "Lists");
    // Folder 43 does not exist, so its name is made from the id in eight hex digits: 43 is 2B.
    EXPECT_EQ(BuildFolderProps(43).folderName, "Folder 0000002B");
    EXPECT_EQ(BuildFolderProps(42).Get16(87), 500);
}

TEST_F(RoleFolders, ExitQuestion)
{
    // The first counter decides whether there is anything to empty: the Trash has 5, the Junk
    // folder 0.
    Add(1, "Trash").counters[0] = 5;
    Add(2, "Junk").counters[0] = 0;
    m_mgr->SetSpecialFolder(SFR_Trash, 1);
    m_mgr->SetSpecialFolder(SFR_Junk, 2);
    std::vector<MessageBoxRequest> asked;
    // The hook stands in for the dialog and answers Cancel each time, so a Cancel result shows
    // that the question was asked.
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        asked.push_back(r);
        return int(ID_RESULT_CANCEL);
    });
    struct Case {
        bool purge, compress, emptyTrash, keep, emptyJunk, confirm;
        int answer;
        const char* text;
    };
    SetParamBool(PRM_Confirm_DefaultAction, false);
    // The first two rows ask nothing: the result is No when there is nothing to do, and Yes when
    // there is work but no confirmation is wanted.
    const Case cases[] = {
        {false, false, false, false, true, true, ID_RESULT_NO, nullptr},  // the Junk folder is empty
        {true, false, false, false, false, false, ID_RESULT_YES, nullptr},
        {true, false, false, false, false, true, ID_RESULT_CANCEL,
         "Do you want Pelbo to do the following before it closes?\n\n- purge the folders"},
        {false, true, true, true, false, true, ID_RESULT_CANCEL,
         "Do you want Pelbo to do the following before it closes?\n"
         "\n- empty the folder Trash, keeping the messages of the last 7 days"
         "\n- compress the folders with more than 25% unused space"},
        {false, false, true, false, false, true, ID_RESULT_CANCEL,
         "Do you want Pelbo to do the following before it closes?\n\n- empty the folder Trash"},
    };
    // Both numbers appear in the text of the fourth row. The last row has the keep switch off, so
    // its text does not mention the days.
    SetParamInt(PRM_Trash_DaysToKeepMsgs, 7);
    SetParamInt(PRM_Purging_CompressPercent, 25);
    for (const Case& c : cases) {
        SetParamBool(PRM_Purging_PurgeOnExit, c.purge);
        SetParamBool(PRM_Purging_CompressOnExit, c.compress);
        SetParamBool(PRM_Trash_EmptyOnExit, c.emptyTrash);
        SetParamBool(PRM_Trash_KeepMsgs, c.keep);
        SetParamBool(PRM_Junk_EmptyOnExit, c.emptyJunk);
        SetParamBool(PRM_Purging_ConfirmPurgeOnExit, c.confirm);
        asked.clear();
        EXPECT_EQ(AskExitCleanup(), c.answer);
        if (!c.text) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].textId, 11219u);
        EXPECT_EQ(asked[0].style & (wxYES_NO | wxCANCEL), long(wxYES_NO | wxCANCEL));
        EXPECT_TRUE(asked[0].style & wxNO_DEFAULT);
    }
    // The other parameters are still those of the last row, so the question comes up again and
    // only the default button differs.
    SetParamBool(PRM_Confirm_DefaultAction, true);
    AskExitCleanup();
    EXPECT_FALSE(asked.back().style & wxNO_DEFAULT);
    SetMessageBoxHook(previous);
}

} // namespace
} // namespace storetest
