// Joining parts into one message and splitting a message of sections into rows, on a
// real folder: the order the user chose, the surviving row and its merged states, the
// texts run through the body processor as one body, what is refused before the
// dialog opens, the dialog following rows deleted under it, failures that must
// change nothing, and the fragment combiner joining through the registered join.
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "articles/data/SectionLines.h"
#include "articles/ui/JoinDlg.h"
#include "base/Arena.h"
#include "base/Endian.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "content/MimeDecoder.h"
#include "content/MsgHeader.h"
#include "settings/IniFile.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/controls/Controls.h"

#include <filesystem>
#include <sstream>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace {

using articlestest::MessageSpec;
using testsupport::BitSetOf;

// A binary in two uuencoded parts: the first holds the begin line and one line of
// data, the second the other line and the end.
const std::string kUuLine1 = "M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL";
const std::string kUuLine2 = "M+2XO,#$R,S0U-C<X.3H[/#T^/T!!0D-$149'2$E*2TQ-3D]045)35%565UA9";

// A stored message in the plain layout: the index line, then the article.
std::string PlainMessage(const std::string& subject, const std::string& id, const std::string& body,
                         const std::string& sections = "0", const std::string& fields = "")
{
    return subject + "\tauthor\t" + id + "\t\t" + sections + "\t$alt.test #1 1\r\n" + "Message-ID: " + id +
           "\r\nSubject: " + subject + "\r\n" + fields + "\r\n" + body;
}

// Rows: 0 the second part of b.bin, 1 its first part, 2 a message of three sections
// (header only), 3 a header-only row, 4 an outgoing message.
class JoinTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        sortfixture::ResetFolderMgrWith({kFolder});
        m_previousJoiner = SetRowJoiner(nullptr);
        InstallRowJoiner();
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                dialogs.push_back(request.dialogName);
                // The dialog runs when the test drives it; any other is cancelled.
                return m_driven ? request.runDialog() : int(ID_RESULT_CANCEL);
            }
            boxes.push_back(request.textId);
            return int(ID_RESULT_OK);
        });
        std::vector<MessageSpec> specs(5);
        const char* ids[] = {"<p2@x>", "<p1@x>", "<post@x>", "<h@x>", "<out@x>"};
        for (size_t i = 0; i < specs.size(); ++i) {
            specs[i].msgId = ids[i];
            specs[i].size = int32_t(10 * (i + 1));
        }
        specs[2].body = specs[3].body = false;
        specs[4].status = 4;  // outgoing, held
        Build(specs);
        StoreRaw(0, PlainMessage("b.bin (2/2)", "<p2@x>", kUuLine2 + "\r\n`\r\nend\r\n"));
        StoreRaw(1, PlainMessage("b.bin (1/2)", "<p1@x>", "begin 644 b.bin\r\n" + kUuLine1 + "\r\n"));
        StoreSections(2, 3);
        Open();
    }
    void TearDown() override
    {
        m_view.reset();
        SetMessageBoxHook(m_previousBoxes);
        SetRowJoiner(m_previousJoiner);
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        sortfixture::ResetFolderMgr();
        wxTheApp->ProcessIdle();
        FolderTest::TearDown();
    }

    void Open() { m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false); }
    // Gives a row a stored message with a body while the folder is closed.
    void StoreBody(int32_t row, const std::string& text, uint16_t addFlags = 0)
    {
        m_view.reset();
        StoreRaw(row, text, addFlags);
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec rec;
        ASSERT_TRUE(index.ReadOne(row + 1, rec));
        rec.SetStatus(1);
        index.WriteOne(row + 1, rec);
    }
    ArticleList& List() { return *m_view->GetArticleList(); }

    // A header-only message of n sections "post (i/n)", each with its own Message-ID.
    void StoreSections(int32_t row, uint32_t n)
    {
        std::ostringstream out;
        XrefList locations(1, "alt.test", 100);
        const std::string first = Format("post (1/%u)", n);
        MsgHeader::WriteShort(first.c_str(), "author", "<post@x>", "", n, locations, out);
        for (uint32_t s = 0; s < n; ++s) {
            const std::string id = Format("<s%u@x>", s);
            const std::string subject = Format("post (%u/%u)", s + 1, n);
            XrefList sectionLocations(1, "alt.test", 200 + s);
            MsgHeader::WriteFull(first.c_str(), "author", "<post@x>", &locations, s, subject.c_str(), "author",
                                 id.c_str(), "", 10, sectionLocations, out);
        }
        StoreRaw(row, std::move(out).str(), ArticleRec::FlagSections);
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec rec;
        ASSERT_TRUE(index.ReadOne(row + 1, rec));
        rec.SetStatus(0);
        index.WriteOne(row + 1, rec);
    }

    // The section subjects of a row in section order (the row's own subject for a
    // plain row).
    std::vector<std::string> Parts(int32_t row)
    {
        Arena arena;
        ArticleListData::JoinItem* items = nullptr;
        std::vector<std::string> subjects;
        List().ListJoinParts(row, arena, items, subjects);
        return subjects;
    }
    // The subjects of a row's section lines as stored, with or without a body.
    std::vector<std::string> SectionSubjects(int32_t row)
    {
        ArticleListLock lock(List());
        ArticleListData& data = *List().GetData();
        ArticleRec record;
        std::vector<std::string> subjects;
        if (!data.ReadRecord(row, record) || record.GetStoreBlock() == 0)
            return subjects;
        IStreamStore in(&data.GetDataFile(), record.GetStoreBlock());
        MsgHeader head, line;
        const uint32_t count = record.ReadHeader(in, head);
        articleliststore::ForEachSectionLine(in, head, "alt.test", count, line, [&](const MsgHeader& section) {
            subjects.push_back(section.GetSubject());
            return true;
        });
        return subjects;
    }
    std::string Stored(int32_t row)
    {
        ArticleListLock lock(List());
        ArticleListData& data = *List().GetData();
        return articlestest::ReadChain(data.GetDataFile(), data.GetStoreBlock(row));
    }
    ArticleRec Record(int32_t row)
    {
        ArticleListLock lock(List());
        ArticleRec record;
        EXPECT_TRUE(List().GetData()->ReadRecord(row, record));
        return record;
    }
    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        for (int32_t row = 0; row < List().GetRowCount(); ++row)
            ids.push_back(List().GetMsgIdText(row));
        return ids;
    }
    uint64_t UsedBytes()
    {
        uint64_t total = 0, used = 0, compact = 0;
        GetFolderFileUsage(kFolder, total, used, compact);
        return used;
    }
    // While the next dialog runs modally: find it and act on it.
    void WhileJoinDlgRuns(std::function<void(JoinDlg&)> act)
    {
        m_driven = true;
        wxTheApp->CallAfter([act] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dlg = dynamic_cast<JoinDlg*>(window)) {
                    act(*dlg);
                    return;
                }
            ADD_FAILURE() << "no join dialog";
        });
    }

    std::vector<uint32_t> boxes;
    std::vector<std::string> dialogs;
    std::unique_ptr<ArticleListView> m_view;
    bool m_driven = false;

private:
    RowJoiner m_previousJoiner;
    MessageBoxHook m_previousBoxes;
};

TEST_F(JoinTest, TheFirstListedRowSurvivesWithTheTextsJoinedAsOneBodyAndTheStatesMerged)
{
    List().SetReadRows(BitSetOf({0}), false);
    List().SetReadRows(BitSetOf({1}), true);
    List().SetKeep(BitSetOf({0}), true);
    const ArticleListData::JoinItem pairs[] = {{1, 0}, {0, 0}};
    EXPECT_EQ(List().JoinRows(pairs, 2, 0), 1);

    // Row 1 was listed first: it is the one left, now row 0.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"<p1@x>", "<post@x>", "<h@x>", "<out@x>"}));
    const ArticleRow row = List().GetRow(0, false);
    EXPECT_TRUE(row.unread);
    EXPECT_TRUE(row.kept);
    EXPECT_TRUE(row.HasBody());
    EXPECT_EQ(row.size, 30);
    EXPECT_TRUE(Record(0).HasSections());
    EXPECT_EQ(SectionSubjects(0), (std::vector<std::string>{"b.bin (1/2)", "b.bin (2/2)"}));

    const std::string text = Stored(0);
    ASSERT_GE(text.size(), 32u);
    EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(text.data())), 6400);
    const size_t begin = text.find("begin 644 b.bin"), one = text.find(kUuLine1), two = text.find(kUuLine2),
                 end = text.find("\nend\r\n");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_TRUE(begin < one && one < two && two < end) << text;
    // Only the first part's header is the message's: the second's is not in the body.
    EXPECT_EQ(text.find("Subject: b.bin (2/2)"), std::string::npos) << text;
    // The data spread over both parts was found as one file.
    const uint32_t table = GetLE32(reinterpret_cast<const uint8_t*>(text.data()) + 8);
    EXPECT_NE(text.find("b.bin", table), std::string::npos) << "no file entry behind the text";

    // A message stored with a lead block is joined from the text it names.
    StoreBody(2, PlainMessage("b.bin (3/3)", "<p3@x>", "tail text\r\n"));
    Open();
    const ArticleListData::JoinItem again[] = {{0, 0}, {2, 0}};
    EXPECT_EQ(List().JoinRows(again, 2, 0), 1);
    const std::string joined = Stored(0);
    EXPECT_LT(joined.find("\nend\r\n"), joined.find("tail text")) << joined;
    // A row with a body is one part, named by its own index line.
    EXPECT_EQ(SectionSubjects(0), (std::vector<std::string>{"b.bin (1/2)", "b.bin (3/3)"}));
}

TEST_F(JoinTest, SplittingGivesEachSectionAHeaderOnlyRow)
{
    // A row of sections without a body: section 0 takes its place, the others follow
    // at the end; a joined message with a body stays and every section is added.
    List().SetKeep(BitSetOf({2}), true);
    const ArticleListData::JoinItem pairs[] = {{1, 0}, {0, 0}};
    ASSERT_EQ(List().JoinRows(pairs, 2, 0), 1);  // <p1@x> at 0, <post@x> at 1
    ASSERT_TRUE(List().SplitSections(BitSetOf({0, 1})));
    EXPECT_EQ(Ids(), (std::vector<std::string>{"<p1@x>", "<s0@x>", "<h@x>", "<out@x>", "<p1@x>", "<p2@x>",
                                               "<s1@x>", "<s2@x>"}));
    EXPECT_TRUE(List().GetRow(0, false).HasBody());
    for (int32_t row : {1, 4, 5, 6, 7}) {
        SCOPED_TRACE(row);
        const ArticleRow value = List().GetRow(row, false);
        EXPECT_EQ(value.GetBodyState(), 0);
        EXPECT_FALSE(Record(row).HasSections());
    }
    EXPECT_TRUE(List().GetRow(6, false).kept) << "a new row takes the split row's states";
    EXPECT_EQ(List().GetRow(6, false).size, 10);
    EXPECT_EQ(Parts(7), std::vector<std::string>{"post (3/3)"});
    EXPECT_TRUE(boxes.empty());

    // Nothing to split is said, and changes nothing.
    EXPECT_FALSE(List().SplitSections(BitSetOf({3})));
    EXPECT_EQ(boxes, std::vector<uint32_t>{11197});
    EXPECT_EQ(List().GetRowCount(), 8);

    // The split rows survive a reload.
    List().Close();
    List().Open();
    EXPECT_EQ(List().GetRowCount(), 8);
    EXPECT_EQ(List().GetMsgIdText(7), "<s2@x>");
}

TEST_F(JoinTest, TheSectionsOfAGroupRowAreJoinedInTheOrderArrangedInTheDialog)
{
    WhileJoinDlgRuns([](JoinDlg& dlg) {
        uitest::Screenshot(&dlg, "DLG_VIEWATTACHMENT");
        FListBox& parts = dlg.GetPartsList();
        EXPECT_EQ(parts.GetCount(), 3u);
        if (parts.GetCount() != 3) {
            dlg.SendCancel();
            return;
        }
        EXPECT_EQ(parts.GetItemText(0), "post (1/3)");
        EXPECT_EQ(parts.GetSelection(), 0);
        EXPECT_FALSE(dlg.FindControl(JoinDlg::ID_UP)->IsEnabled());
        EXPECT_TRUE(dlg.FindControl(JoinDlg::ID_DOWN)->IsEnabled());
        uitest::ClickIn(&dlg, JoinDlg::ID_DOWN);  // 2, 1, 3
        parts.SetSelection(2);
        dlg.UpdateButtons();
        EXPECT_FALSE(dlg.FindControl(JoinDlg::ID_DOWN)->IsEnabled());
        uitest::ClickIn(&dlg, JoinDlg::ID_UP);  // 2, 3, 1
        EXPECT_EQ(parts.GetSelection(), 1);
        EXPECT_EQ(dlg.GetItemPair(1).section, 2u);
        uitest::ClickIn(&dlg, JoinDlg::ID_JOIN_SAVE);
    });
    int32_t resultRow = -1;
    EXPECT_EQ(RunJoinDlg(List(), BitSetOf({2}), resultRow), JoinDlg::kSave);
    EXPECT_EQ(dialogs, std::vector<std::string>{"DLG_VIEWATTACHMENT"});
    EXPECT_EQ(resultRow, 2);
    EXPECT_EQ(List().GetRowCount(), 5);
    EXPECT_EQ(List().GetRow(2, false).GetBodyState(), 0);
    EXPECT_EQ(Parts(2), (std::vector<std::string>{"post (2/3)", "post (3/3)", "post (1/3)"}));

    // Cancelled: nothing is joined.
    WhileJoinDlgRuns([](JoinDlg& dlg) { dlg.SendCancel(); });
    EXPECT_EQ(RunJoinDlg(List(), BitSetOf({0, 1}), resultRow), JoinDlg::kNone);
    EXPECT_EQ(List().GetRowCount(), 5);
}

TEST_F(JoinTest, SelectionsThatCannotBeJoinedAreRefusedBeforeTheDialog)
{
    List().GetQueuedSet().Set(1);
    const struct {
        const char* what;
        BitSet rows;
        uint32_t message;
    } cases[] = {
        {"one row with a body", BitSetOf({0}), 11186},
        {"a queued row is left out", BitSetOf({0, 1}), 11186},
        {"the outgoing row is left out", BitSetOf({0, 4}), 11186},
        {"bodies beside headers", BitSetOf({0, 3}), 11184},
        {"nothing usable", BitSetOf({1, 4}), 11185},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        int32_t resultRow = -1;
        EXPECT_EQ(RunJoinDlg(List(), c.rows, resultRow), 0);
        EXPECT_EQ(boxes, std::vector<uint32_t>{c.message});
    }
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(List().GetRowCount(), 5);
}

TEST_F(JoinTest, ARowDeletedWhileTheDialogIsOpenLeavesTheListOfParts)
{
    JoinDlg dlg(nullptr, List(), BitSetOf({0, 1}));
    FListBox& parts = dlg.GetPartsList();
    ASSERT_EQ(parts.GetCount(), 2u);
    parts.SetSelection(1);
    ASSERT_TRUE(List().DeleteRow(0));
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(parts.GetCount(), 1u);
    EXPECT_EQ(parts.GetItemText(0), "b.bin (1/2)");
    EXPECT_EQ(dlg.GetItemPair(0).row, 0) << "the part follows its row";
    EXPECT_EQ(parts.GetSelection(), 0) << "the selection moved up with its item";
}

TEST_F(JoinTest, AnUnreadablePartOrAFailedIndexWriteChangesNothingAndLeaksNoBlock)
{
    const uint64_t before = UsedBytes();
    const ArticleListData::JoinItem missingSection[] = {{0, 0}, {2, 7}};
    EXPECT_EQ(List().JoinRows(missingSection, 2, 0), 0);
    const ArticleListData::JoinItem missingRow[] = {{0, 0}, {9, 0}};
    EXPECT_EQ(List().JoinRows(missingRow, 2, 0), 0);
    EXPECT_EQ(List().GetRowCount(), 5);
    EXPECT_EQ(UsedBytes(), before);

    const std::string stored = Stored(1);
    m_view.reset();
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "IDX") + " " + FolderFileName(kFolder, "TID"));
    FileArrayBase::ReloadFailWrite();
    Open();
    const ArticleListData::JoinItem pairs[] = {{1, 0}, {0, 0}};
    EXPECT_THROW(List().JoinRows(pairs, 2, 0), XError);
    EXPECT_THROW(List().SplitSections(BitSetOf({2})), XError);
    m_view.reset();
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    Open();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"<p2@x>", "<p1@x>", "<post@x>", "<h@x>", "<out@x>"}));
    EXPECT_EQ(Stored(1), stored);
    EXPECT_EQ(Parts(2).size(), 3u);
    EXPECT_EQ(UsedBytes(), before);
}

TEST_F(JoinTest, EightThousandSectionsSplitIntoRowsAndJoinBack)
{
    constexpr uint32_t kSections = 8000;
    m_view.reset();
    StoreSections(2, kSections);
    Open();
    ASSERT_EQ(List().CountSections(2), kSections);
    ASSERT_TRUE(List().SplitSections(BitSetOf({2})));
    ASSERT_EQ(List().GetRowCount(), int32_t(5 + kSections - 1));
    EXPECT_EQ(List().GetMsgIdText(2), "<s0@x>");
    EXPECT_EQ(List().GetMsgIdText(5 + kSections - 2), Format("<s%u@x>", kSections - 1));

    std::vector<ArticleListData::JoinItem> pairs{{2, 0}};
    for (uint32_t s = 1; s < kSections; ++s)
        pairs.push_back({int32_t(5 + s - 1), 0});
    EXPECT_EQ(List().JoinRows(pairs.data(), kSections, 0), int32_t(kSections - 1));
    ASSERT_EQ(List().GetRowCount(), 5);
    const std::vector<std::string> subjects = Parts(2);
    ASSERT_EQ(subjects.size(), kSections);
    EXPECT_EQ(subjects.back(), Format("post (%u/%u)", kSections, kSections));
}

TEST_F(JoinTest, TheFragmentCombinerJoinsACompleteSetThroughTheRegisteredJoin)
{
    // Three message/partial fragments, out of order; the last one says it is last.
    const char* bodies[] = {"three\r\n", "one\r\n", "two\r\n"};
    const uint32_t numbers[] = {2, 0, 1};
    for (int32_t row = 0; row < 3; ++row)
        StoreBody(row, PlainMessage(Format("fragment %u", numbers[row]), "<f@x>", bodies[row],
                                    std::to_string(numbers[row])),
                  uint16_t(ArticleRec::FlagPartial | (numbers[row] == 2 ? ArticleRec::FlagB3 : 0)));
    {
        FileArray<ArticleRec> index(PathOf("IDX"));
        for (int32_t row = 0; row < 3; ++row) {
            ArticleRec rec;
            ASSERT_TRUE(index.ReadOne(row + 1, rec));
            rec.SetMsgIdHash(HashStringPrime("<f@x>"));
            index.WriteOne(row + 1, rec);
        }
    }
    Open();
    EXPECT_EQ(List().CombinePartialMessages(), 2);
    ASSERT_EQ(List().GetRowCount(), 3);
    const std::string text = Stored(0);
    const size_t one = text.find("one\r\n"), two = text.find("two\r\n"), three = text.find("three\r\n");
    ASSERT_NE(three, std::string::npos) << text;
    EXPECT_TRUE(one < two && two < three) << text;
    EXPECT_FALSE(Record(0).IsPartial());
    EXPECT_EQ(SectionSubjects(0), (std::vector<std::string>{"fragment 0", "fragment 1", "fragment 2"}));
}

// yEnc text of the bytes (no byte here needs escaping).
std::string YencData(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        out += char((c + 42) & 0xFF);
    return out;
}

std::string YencPart(int part, const std::string& bytes, uint32_t begin, uint32_t partCrc)
{
    return Format("=ybegin part=%d total=2 line=128 size=6 name=d.bin\r\n=ypart begin=%u end=%u\r\n", part, begin,
                  begin + uint32_t(bytes.size()) - 1) +
           YencData(bytes) + Format("\r\n=yend size=%u part=%d pcrc32=%08x\r\n", unsigned(bytes.size()), part, partCrc);
}

// A joined file that decodes with errors is saved as the folder's error mode says and
// never passes as good: the join keeps its text for the dialog and the error log; a
// sound join has nothing to tell.
TEST_F(JoinTest, ADamagedJoinedFileIsToldNotPassedAsGood)
{
    const std::string attachDir = m_dir + "/saved/";
    auto crcOf = [](const std::string& bytes) {
        Crc32 crc;
        crc.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return crc.Value();
    };
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        StoreBody(0, PlainMessage("d.bin (2/2)", "<p2@x>", YencPart(2, "def", 4, damaged ? 0x1234u : crcOf("def"))));
        StoreBody(1, PlainMessage("d.bin (1/2)", "<p1@x>", YencPart(1, "abc", 1, crcOf("abc"))));
        Open();
        GroupPropsBase props;
        List().GetGroupProps(props, true);
        // The folder's own attachment settings, not the defaults'.
        for (int flag = 0; flag < GROUPPROPS_GROUP_COUNT; ++flag)
            props.SetGroupFlag(flag, 0);
        props.SetText(GP_ATTACH_DIR, 256, attachDir);
        props.Set16(GP_ATTACH_DIR_MODE, 2);
        props.Set16(GP_ATTACH_SUBDIR, 0);
        props.Set16(GP_AUTOSAVE_MODE, GroupPropsBase::AUTOSAVE_ALL);
        List().SetGroupProps(props, false);
        const ArticleListData::JoinItem pairs[] = {{1, 0}, {0, 0}};
        EXPECT_EQ(List().JoinRows(pairs, 2, 0), 1);
        std::vector<std::string> problems;
        {
            ArticleListLock lock(List());
            problems = List().GetData()->TakeJoinProblems();
        }
        EXPECT_TRUE(testsupport::FileExists(attachDir + "d.bin"));
        if (damaged) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(attachDir + "d.bin"), std::string::npos) << problems[0];
            EXPECT_NE(problems[0].find("The joined file"), std::string::npos) << problems[0];
        } else {
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_EQ(testsupport::ReadFileText(attachDir + "d.bin"), "abcdef");
        }
        // The next round starts from the fixture's rows again.
        m_view.reset();
        std::filesystem::remove_all(attachDir);
        Build(std::vector<MessageSpec>(2));
    }
}

} // namespace
