/*
 * Drives the folder manager through name checks, property updates, renaming, creating and
 * deleting, with doubles standing in for the subsystems it calls. The base fixture gives each test
 * a new manager; most tests fill it through LoadList, act on it, and then compare records, files,
 * tree nodes and view hints. The doubles append their calls to the fixture's one log, so the order
 * across subsystems can be compared as a single list. The deletion fixture adds a scripted
 * attachment question, whose answers are used up from the front. Tests about locking install a
 * LockWatch or start a second thread from inside a callback.
 */
#include "tests/store/FolderDoubles.h"
#include "tests/store/FolderOpsDoubles.h"
#include "tests/store/StoreTest.h"

#include "base/CritSect.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/defs.h>

using namespace storetest;
using namespace folderopstest;

namespace folderopstest {

// The values a folder's list would report for the record as it stands.
FolderPropsUpdate ValuesOf(const FolderRec& rec)
{
    // The name and newsgroup are not copied: a test that wants to change them sets them itself.
    // The other values match the record, so an update built from this differs only in what the
    // test changes afterwards.
    FolderPropsUpdate v;
    v.scheme = rec.scheme;
    v.hasOwnIcon = rec.hasOwnIcon;
    v.icon = rec.icon;
    v.isNewsgroup = rec.isNewsgroup;
    v.ownTrainingSwitch = rec.ownTrainingSwitch;
    v.hasOwnTrainingValue = rec.hasOwnTrainingValue;
    v.trainingValue = rec.trainingValue;
    v.hasOwnDisplaySwitch = rec.hasOwnDisplaySwitch;
    v.displaySwitch = rec.displaySwitch;
    return v;
}

class FolderOpsTest : public StoreTest {
protected:
    // The parameter is set after the base has prepared its settings and before the manager is
    // built, so the manager does not run without it.
    void SetUp() override
    {
        StoreTest::SetUp();
        SetParamString(PRM_Browser_MessageViews, "1,2,3");
        m_mgr = std::make_unique<FolderMgrX>();
    }
    void TearDown() override
    {
        // The manager is destroyed here and not left to the member destructors: m_nodes is
        // declared after m_mgr and would go first, leaving the manager with pointers to dead
        // nodes.
        m_mgr.reset();
        StoreTest::TearDown();
    }
    // Returns a copy made under the lock, so a test can keep and compare it after the manager has
    // changed the record. An unknown id gives a default record and not an error, so a test of
    // absence should use FolderExists.
    FolderRec Rec(FolderId id)
    {
        CritSectLock lock(m_mgr->GetLock());
        FolderRec* rec = m_mgr->FindRec(id);
        return rec ? *rec : FolderRec();
    }
    // A loaded list of the records, written to "folders.dat", each with a tree node.
    void LoadList(std::vector<FolderRec> recs)
    {
        // Tests that replace the manager call this once per round, so nodes of the earlier round
        // go first. The manager is given the addresses of the map's elements; std::map keeps them
        // valid while further nodes are added.
        m_nodes.clear();
        for (FolderRec& rec : recs) {
            m_mgr->InsertRecord(rec);
            uint32_t counters[3];
            m_mgr->AttachTreeNode(rec.id, &m_nodes[rec.id], counters);
        }
        // Writing gives the records their place in the file, which a later patch in place depends
        // on. Without the mark that follows, the manager refuses property updates.
        m_mgr->WriteFolderList();
        m_mgr->MarkLoaded();
    }

    std::unique_ptr<FolderMgrX> m_mgr;
    std::map<FolderId, FakeTreeNode> m_nodes;
    CallLog m_log;
};

} // namespace folderopstest

using folderopstest::FolderOpsTest;

// ---- Names ------------------------------------------------------------------------

TEST(FolderNames, CharactersAndOuterBlanksAreRefused)
{
    // An empty name passes. The last case breaks both rules and expects 13846, so forbidden
    // characters are looked for before outer blanks.
    const struct {
        const char* name;
        bool ok;
        uint32_t msgId;
    } cases[] = {
        {"", true, 0},          {"Mail", true, 0},          {"a b", true, 0},
        {"a,b", false, 13846},  {"a/b", false, 13846},      {"a\\b", false, 13846},
        {" a", false, 13862},   {"a ", false, 13862},       {"\ta", false, 13862},
        {" ", false, 13862},    {" a,b", false, 13846},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that an accepted name is also seen to leave no message id
        // behind.
        uint32_t msgId = 0;
        EXPECT_EQ(ValidateFolderName(c.name, msgId), c.ok) << '"' << c.name << '"';
        EXPECT_EQ(msgId, c.msgId) << '"' << c.name << '"';
    }
}

// ---- Property updates and renaming -------------------------------------------------

TEST_F(FolderOpsTest, PropertyUpdatesPatchOrRewriteAndRefreshTheTreeNode)
{
    LoadList({MakeRec(1, "Mail"), MakeRec(2, "Other", "alt.other")});
    const int32_t offset = Rec(1).recordOffset;
    // A negative offset would mean the record has no place in the file, and the read position
    // computed from it below would be meaningless.
    ASSERT_GE(offset, 0);

    // Only the flags that do not show: patched in place, no refresh.
    FolderPropsUpdate flags = ValuesOf(Rec(1));
    flags.isNewsgroup = true;
    flags.ownTrainingSwitch = true;
    EXPECT_TRUE(m_mgr->UpdateFolderProps(1, flags, true));
    EXPECT_EQ(m_nodes[1].refreshes, 0);
    // Reads the file and not the record in memory, which shows that the change reached the disk.
    // Record offsets count from byte 4096; the two bytes read hold the two flags set above, so
    // both must be 1.
    std::vector<uint8_t> stored = ReadAt(PathOf("folders.dat"), 4096 + uint64_t(offset) + 22, 2);
    EXPECT_EQ(stored, (std::vector<uint8_t>{1, 1}));

    // Nothing different: nothing to do.
    EXPECT_FALSE(m_mgr->UpdateFolderProps(1, flags, true));

    // An own icon shows: the cached display goes and the node refreshes.
    m_mgr->GetFolderDisplayInfo(1);
    FolderPropsUpdate icon = flags;
    icon.hasOwnIcon = true;
    icon.icon = 8;
    EXPECT_TRUE(m_mgr->UpdateFolderProps(1, icon, false));
    EXPECT_EQ(m_nodes[1].refreshes, 1);
    // The display was asked for once before the update, so a cached entry that survived it would
    // still give the old icon here.
    EXPECT_EQ(m_mgr->GetFolderDisplayInfo(1).icon, &FolderIconPool::Get(8));

    // A new name and newsgroup with save: the list is rewritten and re-indexed.
    FolderPropsUpdate renamed = icon;
    renamed.name = "Letters";
    renamed.newsgroup = "comp.mail";
    EXPECT_TRUE(m_mgr->UpdateFolderProps(1, renamed, true));
    EXPECT_EQ(Rec(1).name, "Letters");
    // The name was stored in lower case and is looked up in upper case: the index ignores case.
    EXPECT_EQ(m_mgr->FolderByNewsgroup("COMP.MAIL"), 1u);
    EXPECT_EQ(m_nodes[1].refreshes, 2);
    FolderMgrX reread;
    FolderRec placeholder;
    // The second manager knows nothing but the id, so the name and icon flag found after reading
    // can only come from the file.
    placeholder.id = 1;
    reread.InsertRecord(placeholder);
    reread.ReadFolderList();
    CritSectLock lock(reread.GetLock());
    EXPECT_EQ(reread.FindRec(1)->name, "Letters");
    EXPECT_TRUE(reread.FindRec(1)->hasOwnIcon);

    // An empty name is not taken; an unknown folder is no error.
    FolderPropsUpdate empty = renamed;
    // The record already holds the other values of this update, so the false result shows that an
    // empty name counts as no change at all.
    empty.name = "";
    EXPECT_FALSE(m_mgr->UpdateFolderProps(1, empty, true));
    EXPECT_FALSE(m_mgr->UpdateFolderProps(99, renamed, true));
}

// LoadList is left out on purpose: the record exists but the list was never marked as loaded. The
// update must then change nothing, neither the name nor the scheme, though both differ.
TEST_F(FolderOpsTest, PropertyUpdatesWaitForTheLoadedList)
{
    m_mgr->InsertRecord(MakeRec(1, "Mail"));
    FolderPropsUpdate v = ValuesOf(Rec(1));
    v.name = "Other";
    v.scheme = 5;
    EXPECT_FALSE(m_mgr->UpdateFolderProps(1, v, true));
    EXPECT_EQ(Rec(1).name, "Mail");
    EXPECT_EQ(Rec(1).scheme, 0u);
}

TEST_F(FolderOpsTest, RenamingLetsTheListReportWithoutASecondRefresh)
{
    FakeArticleLists lists(m_log);
    LoadList({MakeRec(3, "Old")});
    // Plays the part of a list that reports the new name back while RenameFolder is still running.
    // The record gets its name through this report, and the manager must recognise it as its own
    // rename and not refresh the node, hence the count of 0 below.
    lists.onRename = [this](FolderId id, const std::string& name) {
        FolderPropsUpdate v = ValuesOf(Rec(id));
        v.name = name;
        m_mgr->UpdateFolderProps(id, v, false);
    };
    m_mgr->RenameFolder(3, "New", true);
    EXPECT_EQ(Rec(3).name, "New");
    EXPECT_EQ(m_nodes[3].refreshes, 0);
    EXPECT_EQ(m_log, (CallLog{"rename 3 New"}));

    // The mark goes also when the list fails; a later report refreshes again.
    lists.onRename = [](FolderId, const std::string&) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(m_mgr->RenameFolder(3, "Newer", false), std::runtime_error);
    FolderPropsUpdate v = ValuesOf(Rec(3));
    v.name = "Newest";
    // The failed rename left no refresh behind, so the count of 1 comes from this report alone.
    // Had the mark survived the exception, the report would be taken for part of a rename and the
    // count would stay 0.
    EXPECT_TRUE(m_mgr->UpdateFolderProps(3, v, false));
    EXPECT_EQ(m_nodes[3].refreshes, 1);
}

// ---- Attachment directories --------------------------------------------------------

namespace folderopstest {

// Names may contain subdirectories: for "sub/deeper/d" the path is cut at its last slash and
// "sub/deeper" is created below dir first. Directories that already exist are no error.
void MakeFiles(const std::string& dir, std::initializer_list<const char*> files)
{
    for (const char* f : files) {
        const std::string path = dir + "/" + f;
        std::filesystem::create_directories(path.substr(0, path.rfind('/')));
        testsupport::WriteFileText(path, "x");
    }
}

// Answers message boxes with a fixed button and records them.
class AnsweredBoxes {
public:
    // The hook keeps a pointer to this object, so the object must stay where it was built until
    // its destructor puts the earlier hook back. A button is returned whatever the question was;
    // tests look at the recorded requests to see what was asked.
    explicit AnsweredBoxes(int answer)
        : m_previous(SetMessageBoxHook([this, answer](const MessageBoxRequest& r) {
              asked.push_back(r);
              return answer;
          }))
    {
    }
    ~AnsweredBoxes() { SetMessageBoxHook(m_previous); }
    std::vector<MessageBoxRequest> asked;

private:
    MessageBoxHook m_previous;
};

} // namespace folderopstest

TEST_F(FolderOpsTest, AttachmentTreesAreCountedAndDeletedWithoutFollowingLinks)
{
    const std::string outside = PathOf("elsewhere");
    MakeFiles(outside, {"keep1", "sub/keep2"});
    const std::string dir = PathOf("attach");
    MakeFiles(dir, {"a", "b", "sub/c", "sub/deeper/d", "sub/deeper/e"});
    ASSERT_EQ(0, symlink(outside.c_str(), (dir + "/link").c_str()));
    ASSERT_EQ(0, symlink((outside + "/keep1").c_str(), (dir + "/sub/filelink").c_str()));

    // Five plain files and two links make 7. Directories do not count, and the link to a directory
    // counts as one entry: following it would add the files of the outside tree.
    EXPECT_EQ(FolderMgrX::CountFilesInTree(dir), 7u);
    EXPECT_EQ(FolderMgrX::CountFilesInTree(PathOf("missing")), 0u);

    ProgressWindows windows;
    // With No as the answer, a question asked by mistake would show in the result as well as in
    // the list of boxes.
    AnsweredBoxes boxes(ID_RESULT_NO);
    EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(dir, 7, false), ID_RESULT_YES);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep1"));
    EXPECT_TRUE(std::filesystem::exists(outside + "/sub/keep2"));
    EXPECT_TRUE(boxes.asked.empty());
    ASSERT_EQ(windows.opened.size(), 1u);
    // Shown only for more than nine files.
    EXPECT_EQ(windows.opened[0].Seen(), std::make_tuple(std::string("DLG_PROGRESS"), 20258u, 13536u, 7u, 7u, false));
}

TEST_F(FolderOpsTest, AnUnfinishedDeletionAsksOrStops)
{
    const struct {
        const char* what;
        bool cancel;
        bool moreFollow;
        int answer;
        int expected;
        long buttons;
    } cases[] = {
        {"cancelled", true, true, ID_RESULT_YES, ID_RESULT_CANCEL, 0},
        {"failed, last folder", false, false, ID_RESULT_NO, ID_RESULT_NO, wxYES_NO},
        {"failed, more follow", false, true, ID_RESULT_CANCEL, ID_RESULT_CANCEL, wxYES_NO | wxCANCEL},
        {"failed, go on", false, true, ID_RESULT_YES, ID_RESULT_YES, wxYES_NO | wxCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = PathOf("attach");
        // The rounds share one directory, and each of them leaves files behind.
        std::filesystem::remove_all(dir);
        // Ten files are just enough for the progress window to be shown, which happens above nine.
        MakeFiles(dir, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        ProgressWindows windows;
        // A file that turns up while the directory is emptied keeps it from going.
        windows.onAdvance = [&] { testsupport::WriteFileText(dir + "/late", "x"); };
        // Cancels once three steps are done. The count of exactly 3 expected below means that the
        // deletion asks after each step, before it takes the next file.
        windows.cancelled = [&] { return c.cancel && windows.opened[0].advanced >= 3; };
        AnsweredBoxes boxes(c.answer);

        // A cancelled deletion returns Cancel without asking, although the box would have answered
        // Yes. After a failure the result is the button chosen in the box.
        EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(dir, 10, c.moreFollow), c.expected);
        EXPECT_TRUE(windows.opened[0].shown);
        if (c.cancel) {
            EXPECT_TRUE(boxes.asked.empty());
            EXPECT_EQ(windows.opened[0].advanced, 3u);
        } else {
            ASSERT_EQ(boxes.asked.size(), 1u);
            EXPECT_EQ(boxes.asked[0].textId, 13535u);
            // The Cancel button is offered only when more folders follow, as there is nothing left
            // to stop after the last one. No is the default button in both forms.
            EXPECT_EQ(boxes.asked[0].style, c.buttons | wxICON_QUESTION | wxNO_DEFAULT);
        }
    }
}

// ---- Creating ---------------------------------------------------------------------

namespace folderopstest {

// A test only constructs one and never hands it to the manager: existing is enough to receive the
// hints. Tests build it after LoadList, so the hints recorded belong to the operation under test.
class HintCounter : public FolderMgrDocView {
public:
    void OnDocChange(int32_t hint, int32_t, intptr_t) override { hints.push_back(hint); }
    std::vector<int32_t> hints;
};

} // namespace folderopstest

TEST_F(FolderOpsTest, CreatedFoldersTakeTheirValuesFromTheRecord)
{
    FakeArticleLists lists(m_log);
    LoadList({MakeRec(4, "Existing")});
    HintCounter view;
    GroupPropsBase props(true);
    props.InitNewFolder(" x ", 7, true, "alt.binaries.x");
    props.Set32(GP_SCHEME, 12);
    // Clearing this flag makes the value set next the folder's own; the record then reports
    // hasOwnTrainingValue. The flag cleared below does the same for the display switch.
    props.SetGroupFlag(16, 0);
    props.Set16(GP_TRAINING_VALUE, 0x0203);
    props.SetGroupFlag(24, 0);
    props.Set16(GP_DISPLAY_SWITCH, 1);

    const FolderId id = m_mgr->CreateFolder(props, 33);
    // The only folder present has id 4, and the new one gets the next number.
    EXPECT_EQ(id, 5u);
    const FolderRec rec = Rec(id);
    // The outer blanks are replaced and not refused: " x " becomes "_x_", which satisfies the rule
    // that names neither begin nor end with a blank.
    EXPECT_EQ(rec.name, "_x_");
    EXPECT_EQ(rec.newsgroup, "alt.binaries.x");
    EXPECT_TRUE(rec.isNewsgroup);
    EXPECT_EQ(rec.scheme, 12u);
    EXPECT_TRUE(rec.hasOwnIcon);
    EXPECT_EQ(rec.icon, 7);
    EXPECT_TRUE(rec.hasOwnTrainingValue);
    // Only the low byte of the stored 16-bit value is taken: 0x0203 gives 3.
    EXPECT_EQ(rec.trainingValue, 3);
    EXPECT_FALSE(rec.ownTrainingSwitch);
    EXPECT_TRUE(rec.hasOwnDisplaySwitch && rec.displaySwitch);
    EXPECT_EQ(rec.sortOrder, 33);
    EXPECT_EQ(rec.state, FOLDER_LOADED);
    EXPECT_EQ(m_log, (CallLog{"create 5 33"}));
    // One hint in all, even though creating also rewrites the list.
    EXPECT_EQ(view.hints, (std::vector<int32_t>{FMH_FolderListChanged}));
    EXPECT_EQ(m_mgr->FolderByNewsgroup("alt.binaries.x"), 5u);
    EXPECT_GE(rec.recordOffset, 0) << "the list was rewritten";
}

TEST_F(FolderOpsTest, TheListsCreateAFolderWithoutTheLockWhileItsIdStaysTaken)
{
    FakeArticleLists lists(m_log);
    LoadList({MakeRec(4, "Existing")});
    LockWatch watch(m_mgr);
    GroupPropsBase first(true);
    first.InitNewFolder("First", 0, false, "");
    GroupPropsBase second(true);
    second.InitNewFolder("Second", 0, false, "");
    // Another thread creates a folder while the lists create the first one's files.
    FolderId other = 0;
    // The id test keeps the second creation, which calls this again with id 6, from starting a
    // third. The lock test avoids a hang: if the manager held its lock here, the new thread would
    // wait for it while join waits for the thread. Skipping leaves other at 0, and the test fails
    // instead.
    lists.onCreate = [&](FolderId id) {
        if (id == 5 && LockIsFree(m_mgr->GetLock()))
            std::thread([&] { other = m_mgr->CreateFolder(second, 60); }).join();
    };
    const FolderId id = m_mgr->CreateFolder(first, 33);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(other, 6u) << "the id being created is not given twice";
    EXPECT_EQ(Rec(5).name, "First");
    EXPECT_EQ(Rec(6).name, "Second");
    // The double logs a call before it runs onCreate, so the outer creation comes first although
    // the inner one finishes earlier.
    EXPECT_EQ(m_log, (CallLog{"create 5 33", "create 6 60"}));
    EXPECT_TRUE(watch.heldDuring.empty()) << ::testing::PrintToString(watch.heldDuring);
    // An empty heldDuring would also result if nothing had been probed; the count shows that both
    // creations were.
    EXPECT_EQ(watch.probed.size(), 2u);

    // A folder whose files cannot be made leaves no record and no index entry behind.
    GroupPropsBase failing(true);
    failing.InitNewFolder("Failing", 0, true, "alt.failing");
    lists.onCreate = [](FolderId) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(m_mgr->CreateFolder(failing, 60), std::runtime_error);
    EXPECT_FALSE(m_mgr->FolderExists(7));
    EXPECT_EQ(m_mgr->FolderByNewsgroup("alt.failing"), 0u);
    EXPECT_EQ(m_mgr->GetFolderCount(), 3u);
    lists.onCreate = nullptr;
    // The same properties now succeed and get 7, the number of the failed attempt, so the failure
    // left no id reserved.
    EXPECT_EQ(m_mgr->CreateFolder(failing, 60), 7u);
}

// ---- Deleting ---------------------------------------------------------------------

namespace folderopstest {

class FolderDeleteTest : public FolderOpsTest {
protected:
    void SetUp() override
    {
        FolderOpsTest::SetUp();
        m_root = PathOf("attach");
        std::filesystem::create_directories(m_root);
        // The question is recorded first, then onQuestion runs while it counts as open, and only
        // then is the next answer taken. When the answers have run out the reply is Cancel, so a
        // question the test did not plan for stops the deletion and removes no directory.
        m_previousQuery = SetAttachDirQueryHook([this](const AttachDirQuestion& q) {
            LockWatch::Check("question " + q.folderName);
            questions.push_back(q);
            if (onQuestion)
                onQuestion(q);
            AttachDirAnswer answer;
            answer.button = ID_RESULT_CANCEL;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            return answer;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is taken out before anything is torn down. The
        // member doubles are still installed while the base destroys the manager.
        SetAttachDirQueryHook(m_previousQuery);
        FolderOpsTest::TearDown();
    }
    // A folder whose attachments go to its own directory below the root.
    void AttachFolder(FolderId id, const std::string& name)
    {
        // Puts the properties where the list double finds them when the manager asks. The
        // directory is named after folderName, here m_root plus "/" plus name, and not after the
        // name in the manager's record; a folder never passed to this gets default properties.
        GroupPropsBase props(true);
        props.SetGroupFlag(6, 0);
        props.Set16(GP_ATTACH_DIR_MODE, 2);
        props.SetText(GP_ATTACH_DIR, 256, m_root);
        props.Set16(GP_ATTACH_SUBDIR, 1);
        props.folderName = name;
        m_lists.records[id] = props;
    }
    static AttachDirAnswer Answer(int button, bool deleteDir, bool askAgain)
    {
        AttachDirAnswer a;
        a.button = button;
        a.deleteDir = deleteDir;
        a.askAgain = askAgain;
        return a;
    }
    // Returns the tree nodes of the folders that were really deleted; ids that are unknown or were
    // kept add none.
    std::vector<FolderTreeNode*> Delete(const std::vector<FolderId>& ids)
    {
        std::vector<FolderTreeNode*> nodes;
        m_mgr->DeleteFolders(ids, nodes);
        return nodes;
    }
    bool Exists(const std::string& relative) { return std::filesystem::exists(m_root + "/" + relative); }

    FakeArticleLists m_lists{m_log};
    FakeAddressBook m_addressBook{m_log};
    FakeClassifier m_classifier{m_log};
    FakeMsgFilters m_filters{m_log};
    std::string m_root;
    std::vector<AttachDirQuestion> questions;
    std::vector<AttachDirAnswer> answers;
    std::function<void(const AttachDirQuestion&)> onQuestion;
    AttachDirQueryHook m_previousQuery;
};

} // namespace folderopstest

using folderopstest::FolderDeleteTest;

TEST_F(FolderDeleteTest, EachChoiceOfTheAttachmentQuestion)
{
    // With askAgain false, the first answer holds for the remaining folders, hence one question
    // for three of them. Cancel stops at the folder in question: in the last case A is already
    // gone, while B and C keep both folder and directory, although that answer also has deleteDir
    // set.
    const struct {
        const char* what;
        std::vector<AttachDirAnswer> answers;
        size_t asked;
        std::vector<FolderId> left;
        std::vector<bool> dirsLeft;  // A, B, C
    } cases[] = {
        {"keep all", {Answer(ID_RESULT_OK, false, false)}, 1, {}, {true, true, true}},
        {"delete all", {Answer(ID_RESULT_OK, true, false)}, 1, {}, {false, false, false}},
        {"one by one",
         {Answer(ID_RESULT_OK, true, true), Answer(ID_RESULT_OK, false, true), Answer(ID_RESULT_OK, true, true)},
         3,
         {},
         {false, true, false}},
        {"cancel at the second", {Answer(ID_RESULT_OK, true, true), Answer(ID_RESULT_CANCEL, true, true)}, 2, {2, 3},
         {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_mgr = std::make_unique<FolderMgrX>();
        LoadList({MakeRec(1, "A"), MakeRec(2, "B"), MakeRec(3, "C")});
        for (const char* name : {"A", "B", "C"}) {
            // Two files per folder, one of them in a subdirectory, give the fileCount of 2
            // expected in each question.
            MakeFiles(m_root + "/" + name, {"one", "sub/two"});
            AttachFolder(FolderId(name[0] - 'A' + 1), name);
        }
        questions.clear();
        answers = c.answers;
        HintCounter view;

        const std::vector<FolderTreeNode*> nodes = Delete({1, 2, 3});
        ASSERT_EQ(questions.size(), c.asked);
        for (size_t i = 0; i < questions.size(); ++i) {
            EXPECT_EQ(questions[i].folderName, std::string(1, char('A' + i)));
            EXPECT_EQ(questions[i].directory, m_root + "/" + char('A' + i));
            EXPECT_EQ(questions[i].fileCount, 2u);
            EXPECT_EQ(questions[i].moreFollow, i < 2);
        }
        std::vector<FolderId> left;
        m_mgr->ForEachFolder([&](FolderId id) { left.push_back(id); });
        // Sorted because the test does not depend on the order in which the manager visits its
        // folders.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(nodes.size(), 3 - c.left.size());
        EXPECT_EQ((std::vector<bool>{Exists("A"), Exists("B"), Exists("C")}), c.dirsLeft);
        // The whole batch is announced once, not once per folder, and also when it was cancelled
        // halfway.
        EXPECT_EQ(view.hints, (std::vector<int32_t>{FMH_FolderListChanged}));

        // The list on disk holds what is left.
        FolderMgrX reread;
        // Placeholders are inserted for all three ids. Reading marks as loaded only those it finds
        // in the file, so a deleted folder shows by its placeholder's state.
        for (FolderId id : {1u, 2u, 3u}) {
            FolderRec placeholder;
            placeholder.id = id;
            reread.InsertRecord(placeholder);
        }
        reread.ReadFolderList();
        CritSectLock lock(reread.GetLock());
        for (FolderId id : {1u, 2u, 3u})
            EXPECT_EQ(reread.FindRec(id)->state == FOLDER_LOADED,
                      std::count(c.left.begin(), c.left.end(), id) == 1) << id;
        std::filesystem::remove_all(m_root);
    }
}

TEST_F(FolderDeleteTest, AnEmptyDirectoryGoesWithoutAQuestion)
{
    LoadList({MakeRec(1, "A")});
    // The directory holds a subdirectory but no file, so the count is 0 and there is nothing to
    // ask about; the tree is removed all the same.
    std::filesystem::create_directories(m_root + "/A/empty");
    AttachFolder(1, "A");
    Delete({1});
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(Exists("A"));
    EXPECT_FALSE(m_mgr->FolderExists(1));
}

TEST_F(FolderDeleteTest, ADirectoryThatStaysAsksWhetherToKeepTheFolder)
{
    LoadList({MakeRec(1, "A"), MakeRec(2, "B")});
    MakeFiles(m_root + "/A", {"1", "2"});
    MakeFiles(m_root + "/B", {"1"});
    AttachFolder(1, "A");
    AttachFolder(2, "B");
    // One answer without askAgain covers both folders, so B's directory is deleted with no further
    // question.
    answers = {Answer(ID_RESULT_OK, true, false)};
    ProgressWindows windows;
    // A file that turns up in A while it is emptied (a file in use elsewhere).
    windows.onAdvance = [&] {
        // Only A's window is open at that point. B's is the second one, so no late file appears
        // there and B's directory can go.
        if (windows.opened.size() == 1)
            testsupport::WriteFileText(m_root + "/A/late", "x");
    };
    // No keeps folder A, whose directory could not be removed, but does not stop the batch: B is
    // still deleted.
    AnsweredBoxes boxes(ID_RESULT_NO);

    Delete({1, 2});
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].style & wxCANCEL, wxCANCEL) << "more folders follow";
    EXPECT_TRUE(m_mgr->FolderExists(1));
    EXPECT_FALSE(m_mgr->FolderExists(2));
    EXPECT_FALSE(Exists("B"));
}

TEST_F(FolderDeleteTest, ReferencesGoInOrderBeforeTheFolder)
{
    LoadList({MakeRec(1, "A", "alt.a"), MakeRec(2, "B")});
    // Zones are found by the folder id as eight hex digits. Folder 1 has one; "00000009" belongs
    // to no folder deleted here and must not appear in the log.
    m_classifier.zones = {"00000001", "00000009"};
    // 42 is an unknown id in the middle of the batch: it is passed over without a call to any
    // double, and folder 2 still follows. The zones are saved once at the end, not after each
    // removal.
    const std::vector<FolderTreeNode*> nodes = Delete({1, 42, 2});
    EXPECT_EQ(m_log, (CallLog{"getprops 1", "contacts 00000001", "zone 00000001", "markdeleted 1", "filters 1",
                              "getprops 2", "contacts 00000002", "markdeleted 2", "filters 2", "zones saved"}));
    EXPECT_EQ(nodes, (std::vector<FolderTreeNode*>{&m_nodes[1], &m_nodes[2]}));
    EXPECT_EQ(m_mgr->FolderByNewsgroup("alt.a"), 0u);
    EXPECT_EQ(m_mgr->GetFolderCount(), 0u);
}

TEST_F(FolderDeleteTest, NothingOutsideTheFoldersOwnDirectoryIsDeleted)
{
    const std::string outside = PathOf("outside");
    MakeFiles(outside, {"precious"});
    MakeFiles(m_root, {"other.txt", "B/b.txt"});
    // The link bears the name of a folder's own directory but leads outside the root. For that
    // folder neither the link nor its target may go.
    ASSERT_EQ(0, symlink(outside.c_str(), (m_root + "/Linked").c_str()));
    const struct {
        // An empty name or ".." would lead to the root itself or above it. The folder's own
        // directory is then "_", and the cases that create it expect it to be deleted while its
        // neighbours stay.
        const char* name;
        bool ownDirExists;
    } cases[] = {{"", false}, {".", false}, {"..", false}, {"", true}, {"..", true}, {"Linked", false}};
    // Each answer agrees to the deletion, and ten are more than six rounds of one folder can use.
    // What stays therefore stays because of the directory chosen, not because of a refusal.
    answers.assign(10, Answer(ID_RESULT_OK, true, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + (c.ownDirExists ? "\" with its directory" : "\""));
        m_mgr = std::make_unique<FolderMgrX>();
        LoadList({MakeRec(1, "Folder")});
        AttachFolder(1, c.name);
        if (c.ownDirExists)
            MakeFiles(m_root + "/_", {"own.txt"});
        Delete({1});
        EXPECT_FALSE(m_mgr->FolderExists(1));
        EXPECT_FALSE(Exists("_"));
        EXPECT_TRUE(Exists("other.txt"));
        EXPECT_TRUE(Exists("B/b.txt"));
        EXPECT_TRUE(std::filesystem::exists(outside + "/precious"));
        EXPECT_TRUE(std::filesystem::is_symlink(m_root + "/Linked"));
    }
}

TEST_F(FolderDeleteTest, ListsReferencesAndQuestionsAreReachedWithoutTheLock)
{
    LoadList({MakeRec(1, "A"), MakeRec(2, "B", "alt.b")});
    MakeFiles(m_root + "/A", {"one"});
    AttachFolder(1, "A");
    // The zone is needed to reach RemoveZone and Save, just as the file in A's directory is needed
    // for the question and the progress window.
    m_classifier.zones = {"00000001"};
    answers = {Answer(ID_RESULT_OK, true, true)};
    ProgressWindows windows;
    LockWatch watch(m_mgr);

    const std::vector<FolderTreeNode*> nodes = Delete({1, 2});
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_FALSE(Exists("A"));
    EXPECT_TRUE(watch.heldDuring.empty()) << ::testing::PrintToString(watch.heldDuring);
    // Shows that the empty heldDuring means something: each kind of call was made and probed.
    // "zones" is the first word of "zones saved", and "findzone" is probed without being logged.
    EXPECT_EQ(watch.ProbedKinds(), (std::set<std::string>{"getprops", "question", "progress", "contacts", "findzone",
                                                          "zone", "markdeleted", "filters", "zones"}));
}

TEST_F(FolderDeleteTest, AFolderDeletedElsewhereWhileTheQuestionIsOpenIsNotDeletedAgain)
{
    LoadList({MakeRec(1, "A", "alt.a"), MakeRec(2, "B")});
    for (const char* name : {"A", "B"}) {
        MakeFiles(m_root + "/" + name, {"one"});
        AttachFolder(FolderId(name[0] - 'A' + 1), name);
    }
    // One answer for A and one for B, both keeping the directory, so the two directories still
    // exist at the end.
    answers = {Answer(ID_RESULT_OK, false, true), Answer(ID_RESULT_OK, false, true)};
    // While A's question is open, another thread deletes A (its directory no longer
    // asks anything there).
    std::vector<FolderTreeNode*> elsewhere;
    // Acts on A's question only. If the lock were held, the other thread would block on it and
    // join would never return, so the callback gives up and the comparisons below fail instead.
    onQuestion = [&](const AttachDirQuestion& q) {
        if (q.folderName != "A" || !LockIsFree(m_mgr->GetLock()))
            return;
        // Without its record the folder gets default properties, so the other thread's deletion
        // opens no question of its own and does not come back into this callback.
        m_lists.records.erase(1);
        std::thread([&] { m_mgr->DeleteFolders({1}, elsewhere); }).join();
    };

    const std::vector<FolderTreeNode*> nodes = Delete({1, 2});
    // A's node is handed out once, to the call that really deleted the folder; the outer call
    // returns only B's.
    EXPECT_EQ(elsewhere, (std::vector<FolderTreeNode*>{&m_nodes[1]}));
    EXPECT_EQ(nodes, (std::vector<FolderTreeNode*>{&m_nodes[2]}));
    // The first "getprops 1" is the outer call, the second the other thread's, which then removes
    // the references. Back from the question, the outer call finds folder 1 gone and goes straight
    // on to folder 2.
    EXPECT_EQ(m_log, (CallLog{"getprops 1", "getprops 1", "contacts 00000001", "markdeleted 1", "filters 1",
                              "getprops 2", "contacts 00000002", "markdeleted 2", "filters 2"}));
    EXPECT_EQ(m_mgr->GetFolderCount(), 0u);
    EXPECT_EQ(m_mgr->FolderByNewsgroup("alt.a"), 0u);
    EXPECT_TRUE(Exists("A") && Exists("B"));
}
