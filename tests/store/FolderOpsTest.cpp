#include "tests/store/FolderDoubles.h"
#include "tests/store/FolderOpsDoubles.h"
#include "tests/store/StoreTest.h"

#include "base/CritSect.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/defs.h>

using namespace storetest;
using namespace folderopstest;

namespace folderopstest {

FolderRec NamedRec(FolderId id, const std::string& name, const std::string& newsgroup = "")
{
    FolderRec rec;
    rec.id = id;
    rec.name = name;
    rec.newsgroup = newsgroup;
    rec.isNewsgroup = !newsgroup.empty();
    rec.state = FOLDER_LOADED;
    return rec;
}

// The values a folder's list would report for the record as it stands.
FolderPropsUpdate ValuesOf(const FolderRec& rec)
{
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
    void SetUp() override
    {
        StoreTest::SetUp();
        SetParamString(PRM_Browser_MessageViews, "1,2,3");
        m_mgr = std::make_unique<FolderMgrX>();
    }
    void TearDown() override
    {
        m_mgr.reset();
        StoreTest::TearDown();
    }
    FolderRec Rec(FolderId id)
    {
        CritSectLock lock(m_mgr->GetLock());
        FolderRec* rec = m_mgr->FindRec(id);
        return rec ? *rec : FolderRec();
    }
    // A loaded list of the records, written to "folders.dat", each with a tree node.
    void LoadList(std::vector<FolderRec> recs)
    {
        m_nodes.clear();
        for (FolderRec& rec : recs) {
            m_mgr->InsertRecord(rec);
            uint32_t counters[3];
            m_mgr->AttachTreeNode(rec.id, &m_nodes[rec.id], counters);
        }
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
        uint32_t msgId = 0;
        EXPECT_EQ(ValidateFolderName(c.name, msgId), c.ok) << '"' << c.name << '"';
        EXPECT_EQ(msgId, c.msgId) << '"' << c.name << '"';
    }
}

// ---- Property updates and renaming -------------------------------------------------

TEST_F(FolderOpsTest, PropertyUpdatesPatchOrRewriteAndRefreshTheTreeNode)
{
    LoadList({NamedRec(1, "Mail"), NamedRec(2, "Other", "alt.other")});
    const int32_t offset = Rec(1).recordOffset;
    ASSERT_GE(offset, 0);

    // Only the flags that do not show: patched in place, no refresh.
    FolderPropsUpdate flags = ValuesOf(Rec(1));
    flags.isNewsgroup = true;
    flags.ownTrainingSwitch = true;
    EXPECT_TRUE(m_mgr->UpdateFolderProps(1, flags, true));
    EXPECT_EQ(m_nodes[1].refreshes, 0);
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
    EXPECT_EQ(m_mgr->GetFolderDisplayInfo(1).icon, &FolderIconPool::Get(8));

    // A new name and newsgroup with save: the list is rewritten and re-indexed.
    FolderPropsUpdate renamed = icon;
    renamed.name = "Letters";
    renamed.newsgroup = "comp.mail";
    EXPECT_TRUE(m_mgr->UpdateFolderProps(1, renamed, true));
    EXPECT_EQ(Rec(1).name, "Letters");
    EXPECT_EQ(m_mgr->FolderByNewsgroup("COMP.MAIL"), 1u);
    EXPECT_EQ(m_nodes[1].refreshes, 2);
    FolderMgrX reread;
    FolderRec placeholder;
    placeholder.id = 1;
    reread.InsertRecord(placeholder);
    reread.ReadFolderList();
    CritSectLock lock(reread.GetLock());
    EXPECT_EQ(reread.FindRec(1)->name, "Letters");
    EXPECT_TRUE(reread.FindRec(1)->hasOwnIcon);

    // An empty name is not taken; an unknown folder is no error.
    FolderPropsUpdate empty = renamed;
    empty.name = "";
    EXPECT_FALSE(m_mgr->UpdateFolderProps(1, empty, true));
    EXPECT_FALSE(m_mgr->UpdateFolderProps(99, renamed, true));
}

TEST_F(FolderOpsTest, PropertyUpdatesWaitForTheLoadedList)
{
    m_mgr->InsertRecord(NamedRec(1, "Mail"));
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
    LoadList({NamedRec(3, "Old")});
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
    EXPECT_TRUE(m_mgr->UpdateFolderProps(3, v, false));
    EXPECT_EQ(m_nodes[3].refreshes, 1);
}

// ---- Attachment directories --------------------------------------------------------

namespace folderopstest {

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

    EXPECT_EQ(FolderMgrX::CountFilesInTree(dir), 7u);
    EXPECT_EQ(FolderMgrX::CountFilesInTree(PathOf("missing")), 0u);

    ProgressWindows windows;
    AnsweredBoxes boxes(ID_RESULT_NO);
    EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(dir, 7, false), ID_RESULT_YES);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep1"));
    EXPECT_TRUE(std::filesystem::exists(outside + "/sub/keep2"));
    EXPECT_TRUE(boxes.asked.empty());
    ASSERT_EQ(windows.opened.size(), 1u);
    EXPECT_EQ(windows.opened[0].request.layout, "DLG_PROGRESS");
    EXPECT_EQ(windows.opened[0].request.helpId, 20258u);
    EXPECT_EQ(windows.opened[0].request.titleId, 13536u);
    EXPECT_EQ(windows.opened[0].range, 7u);
    EXPECT_EQ(windows.opened[0].advanced, 7u);
    EXPECT_FALSE(windows.opened[0].shown) << "shown only for more than nine files";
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
        std::filesystem::remove_all(dir);
        MakeFiles(dir, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        ProgressWindows windows;
        // A file that turns up while the directory is emptied keeps it from going.
        windows.onAdvance = [&] { testsupport::WriteFileText(dir + "/late", "x"); };
        windows.cancelled = [&] { return c.cancel && windows.opened[0].advanced >= 3; };
        AnsweredBoxes boxes(c.answer);

        EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(dir, 10, c.moreFollow), c.expected);
        EXPECT_TRUE(windows.opened[0].shown);
        if (c.cancel) {
            EXPECT_TRUE(boxes.asked.empty());
            EXPECT_EQ(windows.opened[0].advanced, 3u);
        } else {
            ASSERT_EQ(boxes.asked.size(), 1u);
            EXPECT_EQ(boxes.asked[0].textId, 13535u);
            EXPECT_EQ(boxes.asked[0].style, c.buttons | wxICON_QUESTION | wxNO_DEFAULT);
        }
    }
}
