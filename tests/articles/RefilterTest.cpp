// Running the filters again over a folder's rows: the rows are visited from the last
// one up, messages filed elsewhere move at once (to the Junk folder when the junk
// analysis says so), and the other decisions are carried out in batches afterwards.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderMailList.h"
#include "articles/folder/FolderStore.h"
#include "articles/folder/Refilter.h"
#include "articles/ui/ApplyFilters.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "sessions/MailTaskStream.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/Resources.h"

#include <map>
#include <unistd.h>
#include <wx/app.h>

namespace {

using testsupport::BitSetOf;

// Folder ids for the moves: SetUp creates both next to the inbox kFolder, and both start empty, so
// a Message-ID found in one of them was put there by the run under test.
constexpr FolderId kTarget = 0x51;
constexpr FolderId kJunk = 0x70;

// Decisions by Message-ID; records the Message-IDs in the order they were asked.
class FiltersDouble : public RefilterRun {
public:
    // Both containers are held by reference and belong to the test. Decisions changed between runs
    // take effect in the next one, and the order of asking adds up over runs until the test clears
    // it, so they must outlive the run.
    FiltersDouble(std::map<std::string, RefilterDecision>& decisions, std::vector<std::string>& seen)
        : m_decisions(decisions), m_seen(seen)
    {
    }
    // Asked for a row that has its header only. The found-or-not answer of Decide is dropped here,
    // as this call reports through the decision alone.
    void ProcessHeader(std::string_view, std::string_view, std::string_view messageId, uint32_t,
                       RefilterDecision& decision) override
    {
        Decide(std::string(messageId), decision);
    }
    // Asked for a row with its body. The Message-ID has to be looked up in the fields; without one
    // the id stays empty and is recorded as such.
    bool ProcessMessage(const MsgFields& fields, uint32_t, RefilterDecision& decision) override
    {
        std::string id;
        fields.LookupByName("Message-ID", id);
        return Decide(id, decision);
    }

private:
    bool Decide(const std::string& id, RefilterDecision& decision)
    {
        m_seen.push_back(id);
        auto found = m_decisions.find(id);
        // The decision is overwritten even when the id is not in the map, so nothing a caller left
        // in it from another row can leak into this one.
        decision = found != m_decisions.end() ? found->second : RefilterDecision();
        return found != m_decisions.end();
    }
    std::map<std::string, RefilterDecision>& m_decisions;
    std::vector<std::string>& m_seen;
};

// The router's analysis: the probability set for the Message-ID the text holds,
// against a minimum of 0.9.
class JunkDouble : public JunkAnalysis {
public:
    // Records each text before scoring it, so a test can check what was handed over as well as the
    // outcome. A text holding none of the ids scores 0; if it held several, the last one in map
    // order would win.
    bool Analyze(const std::string& text, double& probability, double& minimum) override
    {
        texts.push_back(text);
        minimum = 0.9;
        probability = 0;
        for (const auto& [id, p] : probabilities)
            if (text.find(id) != std::string::npos)
                probability = p;
        return true;
    }
    std::map<std::string, double> probabilities;
    std::vector<std::string> texts;
};

// Builds a decision for the table of a test. As the tests use the codes, 0 deletes, 1 files into
// the target, 2 ignores the thread, 4 marks for retrieval and 5 watches. Code 1 with target 0
// leaves the row in its folder and marks it read.
RefilterDecision Decide(int code, FolderId target = 0, bool keep = false, bool junk = false)
{
    RefilterDecision decision;
    decision.code = code;
    decision.target = target;
    decision.keep = keep;
    decision.checkJunk = junk;
    return decision;
}

// Rows 0-3 mail <m0@x> … <m3@x> with their bodies, rows 4 and 5 <m4@x>, <m5@x> with
// their headers only.
class RefilterTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        // The texts come from the build directory, so that the message texts the tests compare
        // through FormatMsg are the program's own.
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The junk folder has to exist in the new folder manager before it can be named as the
        // special folder on the next line.
        sortfixture::ResetFolderMgrWith({kFolder, kTarget, kJunk});
        GetFolderMgr()->SetSpecialFolder(SFR_Junk, kJunk);
        // The folder's files are removed before the inbox is opened below, so that the six mails
        // become rows 0 to 5.
        unlink(PathOf("IDX").c_str());
        unlink(PathOf("DAT").c_str());
        // Kept for TearDown, which puts each value back; a test that sets another parameter has to
        // restore it itself.
        for (ParamId id : {PRM_Confirm_DeleteArticleByFilter, PRM_Rbi_MaxAnalyzeLength, PRM_Online_AutoView})
            m_saved[id] = GetParamInt(id);
        // With the confirmation on, a delete goes through the message box hook, where deleteAnswer
        // decides it.
        SetParamInt(PRM_Confirm_DeleteArticleByFilter, 1);
        // Each run gets a fresh double over the same decisions and the same record. The maker
        // captures the fixture, which is why TearDown must put the previous one back.
        m_previousMaker = SetRefilterRunMaker(
            [this](FolderId) { return std::make_unique<FiltersDouble>(decisions, seen); });
        m_previousJunk = SetJunkAnalysis(&junk);
        // Notes a box by its text id, or by its text when the id is 0. The answer is read when the
        // box comes up, so a test can change it between runs.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.textId ? std::to_string(request.textId) : request.text);
            return deleteAnswer;
        });
        m_inbox = std::make_shared<FolderMailList>(kFolder);
        MailTaskStream stream(nullptr, false);
        stream.SetFolder(m_inbox);
        for (int i = 0; i < 6; ++i) {
            // The three header lines are left open: LongMultipart adds more header lines for mail
            // 3, while the other mails get the blank line that ends the header and a short body.
            const std::string text = Format("Message-ID: <m%d@x>\r\nSubject: mail %d\r\nFrom: a@x\r\n", i, i) +
                                     (i == 3 ? LongMultipart() : std::string("\r\ntext\r\n"));
            stream.Init(nullptr, false);
            stream.ConsumePlain(text.data(), text.size());
            stream.Finish();
        }
        ArticleListLock lock(List());
        ArticleListData& data = *List().GetData();
        // The last two mails lose their bodies after being filed. The record has to be written
        // back once stripped, or the stored row would not show the change.
        for (int32_t row : {4, 5}) {
            ArticleRec record;
            ASSERT_TRUE(data.ReadRecord(row, record));
            ASSERT_TRUE(data.StripBody(record, row));
            data.WriteRecord(row, record);
        }
    }
    void TearDown() override
    {
        // The inbox is released while the folder manager is still there; hooks and parameters go
        // back next, and the idle pass lets wxWidgets finish its deferred work before the base
        // fixture is torn down.
        m_inbox.reset();
        SetMessageBoxHook(m_previousBoxes);
        SetJunkAnalysis(m_previousJunk);
        SetRefilterRunMaker(m_previousMaker);
        for (auto [id, value] : m_saved)
            SetParamInt(id, value);
        sortfixture::ResetFolderMgr();
        wxTheApp->ProcessIdle();
        FolderTest::TearDown();
    }

    // The rest of the header and the body of a message whose first part is short and
    // whose second is long.
    static std::string LongMultipart()
    {
        // The 2000 filler bytes lift the message over the limit of 1000 that the junk test sets,
        // while its first part stays well under it.
        return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
               "--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
               std::string(2000, 'x') + "\r\n--b--\r\n";
    }

    ArticleList& List() { return m_inbox->GetList(); }
    // Opens the folder by its key, so this also reads folders other than the inbox, and lists the
    // Message-IDs in row order.
    std::vector<std::string> Ids(FolderId folder)
    {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        std::vector<std::string> ids;
        for (int32_t row = 0; row < view.GetArticleList()->GetRowCount(); ++row)
            ids.push_back(view.GetArticleList()->GetMsgIdText(row));
        return ids;
    }
    // Row numbers shift once a message is moved or deleted, so the tests find rows by Message-ID;
    // -1 means the inbox no longer holds it.
    int32_t RowOf(const std::string& id)
    {
        for (int32_t row = 0; row < List().GetRowCount(); ++row)
            if (List().GetMsgIdText(row) == id)
                return row;
        return -1;
    }
    // The message must still be in the inbox, since the row found is passed on unchecked.
    ArticleRow Row(const std::string& id) { return List().GetRow(RowOf(id), false); }

    std::map<std::string, RefilterDecision> decisions;
    std::vector<std::string> seen;
    JunkDouble junk;
    std::vector<std::string> asked;
    int deleteAnswer = ID_RESULT_NO;
    std::shared_ptr<FolderMailList> m_inbox;

private:
    std::map<ParamId, int32_t> m_saved;
    RefilterRunMaker m_previousMaker;
    JunkAnalysis* m_previousJunk = nullptr;
    MessageBoxHook m_previousBoxes;
};

TEST_F(RefilterTest, RowsAreFilteredBottomUpAndEachDecisionIsCarriedOut)
{
    // Everything starts unread, so a row found read afterwards was marked by the run.
    List().SetReadRows(BitSetOf({0, 1, 2, 3, 4, 5}), false);
    decisions = {
        {"<m0@x>", Decide(1, kFolder)},              // filed where it is: stays, read
        {"<m1@x>", Decide(5, kFolder, true)},        // watched and kept
        {"<m2@x>", Decide(0)},                       // delete, declined: read
        {"<m3@x>", Decide(1, kTarget)},              // moves, and arrives read
        {"<m4@x>", Decide(4)},                       // marked for retrieval
        {"<m5@x>", Decide(2)},                       // its thread ignored
    };
    articlestest::CountingProgress progress;
    // Row -1 takes the whole folder, and mode 3 joins both kinds of rows: 1 stands for those with
    // headers only, 2 for those with bodies.
    List().Refilter(&progress, -1, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"<m5@x>", "<m4@x>", "<m3@x>", "<m2@x>", "<m1@x>", "<m0@x>"}));
    EXPECT_EQ(progress.advances, 6);
    // One question covers the batch of deletes; its text carries the count, here 1 for <m2@x>.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], FormatMsg(11274, 1));
    EXPECT_EQ(Ids(kTarget), std::vector<std::string>{"<m3@x>"});
    {
        ArticleListView target(ArticleList::MakeKey(kTarget), true, false);
        EXPECT_FALSE(target.GetArticleList()->GetRow(0, false).unread);
    }
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<m0@x>", "<m1@x>", "<m2@x>", "<m4@x>", "<m5@x>"}));
    EXPECT_FALSE(Row("<m0@x>").unread);
    EXPECT_EQ(Row("<m1@x>").mark, 1);
    EXPECT_TRUE(Row("<m1@x>").kept);
    // Watching and keeping a message leaves it unread, unlike filing it where it already is.
    EXPECT_TRUE(Row("<m1@x>").unread);
    EXPECT_FALSE(Row("<m2@x>").unread) << "a declined delete marks the rows read";
    EXPECT_TRUE(Row("<m4@x>").retrievalMarked);
    EXPECT_EQ(Row("<m5@x>").mark, 2);

    // Agreed, the delete goes ahead; rows of one kind only are filtered.
    deleteAnswer = ID_RESULT_YES;
    seen.clear();
    // Mode 2 passes by <m4@x> and <m5@x>, which have no bodies. Row <m2@x> still has its delete
    // decision, and this time the answer is yes.
    List().Refilter(nullptr, -1, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"<m2@x>", "<m1@x>", "<m0@x>"}));
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<m0@x>", "<m1@x>", "<m4@x>", "<m5@x>"}));

    // One row only.
    seen.clear();
    // With <m2@x> and <m3@x> gone, the inbox holds m0, m1, m4 and m5 as rows 0 to 3, so row 3 is
    // <m5@x>.
    List().Refilter(nullptr, 3, 3);
    EXPECT_EQ(seen, std::vector<std::string>{"<m5@x>"});
}

TEST_F(RefilterTest, TheJunkCheckSendsAMessageAtTheMinimumToJunk)
{
    decisions = {
        {"<m0@x>", Decide(1, kTarget, false, true)},  // at the minimum: Junk
        {"<m1@x>", Decide(1, kTarget, false, true)},  // below it: the filter's folder
        {"<m2@x>", Decide(0, 0, false, true)},        // not junk, nowhere to go: stays
        {"<m3@x>", Decide(5, kFolder, false, true)},  // junk-scored on its first part
    };
    // The minimum is 0.9 and reaching it is enough: 0.9 goes to Junk, 0.89 follows the filter to
    // kTarget.
    junk.probabilities = {{"<m0@x>", 0.9}, {"<m1@x>", 0.89}, {"<m2@x>", 0.1}, {"<m3@x>", 0.1}};
    SetParamInt(PRM_Rbi_MaxAnalyzeLength, 1000);
    std::string firstPart, whole;
    {
        std::unique_ptr<Message> message = List().GetMessage(3);
        ASSERT_TRUE(message);
        auto read = [](std::unique_ptr<IStreamStore> in) {
            return std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
        };
        firstPart = read(message->OpenFirstPartStream());
        whole = read(message->OpenStreamFromFirstPart());
    }
    // The two sizes must lie on either side of the limit, or the comparison with the first part
    // below would prove nothing.
    ASSERT_GT(whole.size(), 1000u);
    ASSERT_LT(firstPart.size(), 1000u);
    List().Refilter(nullptr, -1, 2);
    EXPECT_EQ(Ids(kJunk), std::vector<std::string>{"<m0@x>"});
    EXPECT_EQ(Ids(kTarget), std::vector<std::string>{"<m1@x>"});
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<m2@x>", "<m3@x>", "<m4@x>", "<m5@x>"}));
    // Four texts for the four rows with bodies. The scan goes upwards, so the first text is that
    // of <m3@x> in row 3.
    ASSERT_EQ(junk.texts.size(), 4u);
    EXPECT_EQ(junk.texts[0], firstPart) << "longer than the limit: the first part only";
    // <m2@x> has the delete code, yet with the junk check asked for and not met it stays, and no
    // delete is put to the user.
    EXPECT_TRUE(asked.empty());
}

TEST_F(RefilterTest, ACancelledScanKeepsTheMovesMadeAndCarriesOutNothingElse)
{
    List().SetReadRows(BitSetOf({0, 1, 2, 3}), false);
    decisions = {{"<m3@x>", Decide(1, kTarget)}, {"<m2@x>", Decide(1, kFolder)}, {"<m1@x>", Decide(1, kFolder)}};
    articlestest::CountingProgress progress;
    // Rows passed by count as steps too: rows 5 and 4 use up two, rows 3 and 2 the others, and
    // <m1@x> is not reached.
    progress.cancelAfter = 4;  // the two header rows are passed by, two messages asked about
    List().Refilter(&progress, -1, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"<m3@x>", "<m2@x>"}));
    EXPECT_EQ(Ids(kTarget), std::vector<std::string>{"<m3@x>"});
    // Its decision would have marked it read, but that belongs to the batches after the scan,
    // which a cancel drops; the move of <m3@x> was made during the scan and stands.
    EXPECT_TRUE(Row("<m2@x>").unread);
}

TEST_F(RefilterTest, TheApplyFiltersDialogChoosesTheFilterSetsAndTheRunFiltersEachFolder)
{
    // The mode is a pair of bits, 1 for the news filters and 2 for the mail filters, so 2 opens
    // the dialog with just the mail box ticked. Swapping the ticks must write 1 back through the
    // pointer.
    int mode = 2;
    {
        ApplyFiltersDlg dlg(nullptr, 12189, &mode);
        dlg.Show();
        uitest::Screenshot(&dlg, "DLG_APPLYFILTERS");
        EXPECT_FALSE(dlg.GetCheck(ApplyFiltersDlg::ID_USENET));
        EXPECT_TRUE(dlg.GetCheck(ApplyFiltersDlg::ID_MAIL));
        dlg.SetCheck(ApplyFiltersDlg::ID_USENET, true);
        dlg.SetCheck(ApplyFiltersDlg::ID_MAIL, false);
        ASSERT_TRUE(dlg.TransferDataFromWindow());
    }
    EXPECT_EQ(mode, 1);

    // Empty folders are passed by; the others are filtered by the mode.
    decisions = {{"<m4@x>", Decide(1)}, {"<m0@x>", Decide(1)}};
    // <m0@x> has a decision as well, but it has a body and mode 1 leaves it out, so it must still
    // be unread at the end.
    List().SetReadRows(BitSetOf({0, 4}), false);
    ApplyFiltersToFolders({kTarget, kFolder}, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"<m5@x>", "<m4@x>"}));
    EXPECT_FALSE(Row("<m4@x>").unread);
    EXPECT_TRUE(Row("<m0@x>").unread);
}

TEST_F(RefilterTest, TheProgressNamesOnlyFoldersWithMessagesAndShowsForMoreThanOne)
{
    // Each folder's run, as it starts: whether the progress window shows and its text.
    std::vector<std::pair<bool, std::string>> runs;
    // Looks at the windows at the moment a run is made, since the progress window may be gone once
    // the call returns. With no such window the entry is false and an empty text.
    SetRefilterRunMaker([this, &runs](FolderId) {
        ProgressDlg* progress = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<ProgressDlg*>(window))
                progress = dlg;
        runs.emplace_back(progress && progress->IsShown(),
                          progress ? progress->GetControlText(ProgressDlg::ID_TEXT) : std::string());
        return std::make_unique<FiltersDouble>(decisions, seen);
    });
    // Nothing to filter anywhere: no run, no window.
    ApplyFiltersToFolders({kTarget, kJunk}, 3);
    EXPECT_TRUE(runs.empty());

    decisions = {{"<m1@x>", Decide(1, kTarget)}};
    // Three folders but one run: kTarget is still empty when its turn comes, and <m1@x> moves
    // there only during the inbox's run.
    ApplyFiltersToFolders({kTarget, kFolder, kJunk}, 2);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].first);
    EXPECT_EQ(runs[0].second, FormatMsg(10538, GetFolderMgr()->GetFolderPath(kFolder).c_str()));
    // The next step relies on kTarget holding exactly this one message.
    ASSERT_EQ(Ids(kTarget), std::vector<std::string>{"<m1@x>"});

    // One message in all: the window is made but not shown.
    runs.clear();
    ApplyFiltersToFolders({kTarget, kJunk}, 2);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].first);
}

TEST_F(RefilterTest, OneRowOrModeZeroTouchesNothingElseAndTheSavedModeChangesOnlyOnOk)
{
    List().SetReadRows(BitSetOf({0, 1, 2, 3, 4, 5}), false);
    decisions = {{"<m4@x>", Decide(1)}, {"<m5@x>", Decide(1)}};
    // A new filter applied at once to its message: that row alone, no progress.
    ApplyFiltersToFolder(kFolder, RowOf("<m4@x>"), 1);
    EXPECT_EQ(seen, std::vector<std::string>{"<m4@x>"});
    EXPECT_FALSE(Row("<m4@x>").unread);
    EXPECT_TRUE(Row("<m5@x>").unread);
    seen.clear();
    ApplyFiltersToFolder(kFolder, -1, 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(Row("<m5@x>").unread);

    // This parameter is not among those SetUp keeps, so the test saves it and restores it at the
    // end.
    const int32_t savedMode = GetParamInt(PRM_Filters_ApplyMode);
    SetParamInt(PRM_Filters_ApplyMode, 3);
    // The dialog's result comes through the message box hook as well, so the fixture's answer now
    // stands for pressing Cancel.
    deleteAnswer = ID_RESULT_CANCEL;
    ApplyFiltersWithSavedMode({kFolder});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(GetParamInt(PRM_Filters_ApplyMode), 3);
    // The user clears the mail filters and presses OK: the news filters run and the
    // choice is kept.
    MessageBoxHook fixtureHook = SetMessageBoxHook([](const MessageBoxRequest& request) {
        auto* dialog = dynamic_cast<ApplyFiltersDlg*>(request.parent);
        if (!dialog)
            return int(ID_RESULT_CANCEL);
        dialog->SetCheck(ApplyFiltersDlg::ID_MAIL, false);
        // The hook answers in place of the dialog's own buttons, so it has to carry the ticks into
        // the mode itself. Clearing the mail filters turns 3 into 1.
        dialog->TransferDataFromWindow();
        return int(ID_RESULT_OK);
    });
    ApplyFiltersWithSavedMode({kFolder});
    // The fixture's hook goes back as soon as the call is over, since the one above answers Cancel
    // to everything but this dialog.
    SetMessageBoxHook(fixtureHook);
    EXPECT_EQ(GetParamInt(PRM_Filters_ApplyMode), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"<m5@x>", "<m4@x>"}));
    SetParamInt(PRM_Filters_ApplyMode, savedMode);
}

} // namespace
