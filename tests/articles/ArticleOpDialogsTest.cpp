// The attachment commands on the selected messages of a list (saving at once what is
// stored, queuing a retrieval for the rest), the dialog that asks for the directory,
// the restore of Trash rows in groups by former folder, and the Message-ID look-up's
// progress window, on the built layouts and strings under Xvfb.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/ui/ArticleOpDialogs.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "tasks/TaskMgr.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/RecordingRetrieval.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <filesystem>
#include <map>
#include <set>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>

namespace articleopdialogstest {

using articlestest::FolderTest;
using articlestest::MessageSpec;
using articlestest::RecordingRetrieval;
using testsupport::BitSetOf;
using testsupport::Members;

// Takes a vector because the case tables below hold their rows in one. Order and repeats do not
// survive the set: {3, 0, 3} gives the bits 0 and 3.
BitSet RowsOf(const std::vector<int>& rows)
{
    BitSet set;
    for (int row : rows)
        set.Set(row);
    return set;
}

// The progress window of the program that is shown now, if any.
ProgressDlg* ShownProgress()
{
    // The first shown window in wx's list of top-level windows is taken. One that exists but is
    // hidden is passed over, so a null result does not mean that no ProgressDlg exists.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<ProgressDlg*>(window); progress && progress->IsShown())
            return progress;
    return nullptr;
}

// Presses a button of the modal dialog that runs next, after letting the look run.
void PressWhenShown(int buttonId, std::function<void(FDialog&)> look = nullptr)
{
    // Call this before RunModal: CallAfter only queues the lambda, and the event loop of the
    // dialog that opens next runs it. The look is copied into the lambda, but what the look itself
    // captures by reference must live until the modal run is over.
    wxTheApp->CallAfter([buttonId, look] {
        FDialog* dialog = nullptr;
        // There is no break, so with nested modal dialogs the last one in the list is taken.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = dynamic_cast<FDialog*>(window); d && d->IsModal())
                dialog = d;
        // The assertion returns from the lambda alone. The test goes on after the failure, but
        // nothing below touches a null dialog.
        ASSERT_NE(dialog, nullptr);
        // The look comes before the click, so that text and check marks it sets are what the OK
        // handler reads.
        if (look)
            look(*dialog);
        // ProcessEvent runs the button's handler at once, without a mouse or focus, so the result
        // does not depend on where Xvfb puts the window.
        wxCommandEvent click(wxEVT_BUTTON, buttonId);
        click.SetEventObject(dialog->FindWindow(buttonId));
        dialog->FindWindow(buttonId)->GetEventHandler()->ProcessEvent(click);
    });
}

// Opens every row as an article that answers from a script (1 once it runs out) and
// records what it was asked and whether a progress window was shown then.
class ScriptedArticles : public ArticleOpener {
public:
    // One entry per save or launch. The number of entries is also the position in the script, see
    // Next().
    struct Call {
        int32_t row;
        AttachmentSaveRequest request;
        bool progressShown;
        std::string progressText;
        AttachmentSaveCarry carry;  // as the save found it
    };
    std::unique_ptr<ArticleAttachmentOps> OpenArticle(ArticleList&, int32_t row) override
    {
        return std::make_unique<Doc>(*this, row);
    }
    // Must be called after the current call was pushed: the index is calls.size() - 1, which would
    // wrap around on an empty list.
    int Next()
    {
        // Counted from 0, so throwAt = 1 throws in the second call. The default of -1 matches no
        // index.
        if (throwAt == int(calls.size()) - 1)
            throw XError(MakeXErrorCode(2, 141, 7), -1, "the disk is full");
        // With answers {2}, the first call gets 2 and the second, at index 1, is past the end and
        // gets ARTICLE_CONTINUE.
        const size_t i = calls.size() - 1;
        return i < answers.size() ? answers[i] : ARTICLE_CONTINUE;
    }
    // Rows in the order they were saved or launched, since both kinds of call are recorded in the
    // same list.
    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        for (const Call& call : calls)
            rows.push_back(call.row);
        return rows;
    }

    // Read by call index, not by row. Clearing calls therefore starts the script from its
    // beginning again.
    std::vector<int> answers;
    int throwAt = -1;
    std::vector<Call> calls;
    std::vector<std::pair<int32_t, bool>> launches;  // row, several
    // Kept apart from calls, because a deletion takes no answer from the script.
    std::vector<int32_t> deleted;

private:
    // The document handed out for a row. It writes into its opener through a reference, so the
    // ScriptedArticles must outlive it.
    class Doc : public ArticleAttachmentOps {
    public:
        Doc(ScriptedArticles& owner, int32_t row) : m_owner(owner), m_row(row) {}
        int SaveAttachmentsTo(const AttachmentSaveRequest& request, AttachmentSaveCarry& carry) override
        {
            // Looked up while the save is running, which is the one moment that tells whether the
            // command had its window up and what it said.
            ProgressDlg* progress = ShownProgress();
            // The carry is copied here, before the lines below change it, so the entry holds what
            // the previous save left.
            m_owner.calls.push_back({m_row, request, progress != nullptr,
                                     progress ? progress->GetControlText(ProgressDlg::ID_TEXT) : "", carry});
            // What this save leaves must hold for the next message's.
            carry.askOnDuplicate = false;
            // Flips between 0 and 1, so the next save's entry differs whatever the run began with.
            // A folder value of 1 is seen as 1 by the first save and as 0 by the second.
            carry.dupMode = carry.dupMode == 0 ? 1 : 0;
            return m_owner.Next();
        }
        int LaunchAttachments(int32_t, int32_t, bool several, bool, bool) override
        {
            m_owner.launches.push_back({m_row, several});
            // A launch has no request or carry, but it needs an entry in calls all the same, or
            // Next() would have no index for its answer.
            m_owner.calls.push_back({m_row, {}, false, "", {}});
            return m_owner.Next();
        }
        bool DeleteSavedFile(int32_t first, int32_t end) override
        {
            // The command must ask for the whole message, from section 0 to kAllSections, and not
            // for single attachments.
            EXPECT_EQ(first, 0);
            EXPECT_EQ(end, kAllSections);
            m_owner.deleted.push_back(m_row);
            return true;
        }
        void OpenAttachmentFolder(int32_t, int32_t) override { ADD_FAILURE() << "no command here opens a folder"; }

    private:
        ScriptedArticles& m_owner;
        int32_t m_row;
    };
};

// Puts a test double behind the retrieval, the article opener and the message boxes, and opens the
// list of kFolder through a view. These are global hooks, as are the parameters and the connection
// state, so SetUp keeps the former values and TearDown puts them back for the next test.
class AttachmentCommandsTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();  // the built archive's strings and layouts
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The folder manager has to know kFolder before the view at the end of SetUp opens its
        // list.
        sortfixture::ResetFolderMgrWith({kFolder});
        m_saveAll = GetParamString(PRM_Directories_SaveAllAttachments);
        m_autoView = GetParamInt(PRM_Online_AutoView);
        m_connected = TaskMgr::Get()->IsConnected();
        // Most tests expect a retrieval to start; the one for working offline switches this off
        // itself.
        TaskMgr::Get()->SetConnected(true);
        retrieval.realAttachments = false;  // the double's own work lists unless a test asks
        m_previousRetrieval = SetBodyRetrieval(&retrieval);
        m_previousOpener = SetArticleOpener(&articles);
        // Splits two kinds of request. A modal dialog is noted by name and really run, so a test
        // must have queued PressWhenShown beforehand or the run waits for a button. A plain
        // message box is not shown: its text id is noted and boxAnswer returned.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                dialogs.push_back(request.dialogName);
                return request.runDialog();  // the test presses the buttons
            }
            boxes.push_back(request.textId);
            return boxAnswer;
        });
        // Messages() is virtual and called from SetUp, not from a constructor, so a derived
        // fixture's messages are the ones stored.
        Build(Messages());
        // Opened last, when the messages are stored and every double is in place.
        m_view = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
    }
    void TearDown() override
    {
        // The view goes first, while the doubles and the folder manager its list was opened with
        // are still there.
        m_view.reset();
        SetMessageBoxHook(m_previousBoxes);
        SetArticleOpener(m_previousOpener);
        SetBodyRetrieval(m_previousRetrieval);
        TaskMgr::Get()->SetConnected(m_connected);
        SetParamString(PRM_Directories_SaveAllAttachments, m_saveAll);
        SetParamInt(PRM_Online_AutoView, m_autoView);
        sortfixture::ResetFolderMgr();
        // Idle processing lets wx delete windows whose Destroy() was put off, so that none is left
        // over for the next test's search through the top-level windows.
        wxTheApp->ProcessIdle();
        FolderTest::TearDown();
    }

    // Rows 0 and 3 have their bodies; 1, 2 and 4 not.
    virtual std::vector<MessageSpec> Messages() const
    {
        std::vector<MessageSpec> specs(5);
        for (size_t i = 0; i < specs.size(); ++i)
            specs[i].subject = "file " + std::to_string(i);
        specs[1].body = specs[2].body = specs[4].body = false;
        return specs;
    }
    // Valid only while m_view holds this view. A fixture that replaces the view must not keep the
    // reference across the change.
    ArticleList& List() { return *m_view->GetArticleList(); }
    // Asks the folder's own properties for the directory, so the expectation follows the folder
    // and holds no fixed path.
    std::string FolderAttachmentDir()
    {
        GroupPropsBase props;
        List().GetGroupProps(props, true);
        std::string dir;
        props.GetAttachmentDir(dir, false, true, false);
        return dir;
    }

    // Records the retrievals that are started or cancelled instead of running them. Rows it was
    // given stay queued until a test clears the set.
    RecordingRetrieval retrieval;
    ScriptedArticles articles;
    // Names of the modal dialogs that were run, in order. An empty list proves that a command did
    // not ask.
    std::vector<std::string> dialogs;
    std::vector<uint32_t> boxes;
    // The answer to every plain message box. With the default of yes, a missing folder is created
    // when the dialog asks about it.
    int boxAnswer = ID_RESULT_YES;
    std::unique_ptr<sortfixture::HintLog> m_view;

private:
    std::string m_saveAll;
    int m_autoView = 0;
    bool m_connected = false;
    BodyRetrieval* m_previousRetrieval = nullptr;
    ArticleOpener* m_previousOpener = nullptr;
    MessageBoxHook m_previousBoxes;
};

// ---- the directory dialog -------------------------------------------------------------

TEST_F(AttachmentCommandsTest, TheDialogOffersTheDocumentsFolderWhileTheSettingIsEmptyAndStoresWhatIsConfirmed)
{
    const std::string other = m_dir + "/saved";
    std::filesystem::create_directory(other);
    struct Case {
        std::string setting;
        std::string shown;
        std::string typed;  // empty: leave the field
        bool uncheck;
    };
    // The first two cases begin with an empty setting and are shown the documents folder; the
    // third has a setting and is shown that. The second also types another folder and clears the
    // check box, so the two results are seen to be independent of what was offered.
    const Case cases[] = {
        {"", MyDocumentsPath(), "", false},
        {"", MyDocumentsPath(), other, true},
        {other, other, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + " -> " + c.typed);
        // Set anew for each case, because confirming stores a directory: after the first case the
        // setting is no longer empty.
        SetParamString(PRM_Directories_SaveAllAttachments, c.setting);
        SaveAllAttachmentsDlg dialog(true);
        std::string shown;
        bool checked = false;
        PressWhenShown(wxID_OK, [&](FDialog& d) {
            shown = d.GetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY);
            checked = d.GetCheck(SaveAllAttachmentsDlg::ID_SAVE_OPTION);
            if (!c.typed.empty())
                d.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, c.typed);
            if (c.uncheck)
                d.SetCheck(SaveAllAttachmentsDlg::ID_SAVE_OPTION, false);
        });
        EXPECT_EQ(dialog.RunModal(), ID_RESULT_OK);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(checked);
        // An untouched field counts as confirmed, so the folder that was merely offered is
        // returned and stored too. In the first case the empty setting becomes the documents path.
        const std::string expected = c.typed.empty() ? c.shown : c.typed;
        EXPECT_EQ(dialog.GetDirectory(), expected);
        EXPECT_EQ(GetParamString(PRM_Directories_SaveAllAttachments), expected);
        EXPECT_EQ(dialog.GetSaveOption(), !c.uncheck);
    }
    // Cancel keeps the setting.
    SetParamString(PRM_Directories_SaveAllAttachments, "");
    SaveAllAttachmentsDlg dialog(false);
    // Text is typed before the cancel, so an unchanged setting shows that the typed text was
    // dropped, not that there was none.
    PressWhenShown(wxID_CANCEL, [&](FDialog& d) { d.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, other); });
    EXPECT_EQ(dialog.RunModal(), ID_RESULT_CANCEL);
    EXPECT_EQ(GetParamString(PRM_Directories_SaveAllAttachments), "");
}

// Stands in for the system's folder chooser, which a test could not operate, and notes the folder
// it was asked to start in.
class ChooserDlg : public SaveAllAttachmentsDlg {
public:
    using SaveAllAttachmentsDlg::SaveAllAttachmentsDlg;
    int answer = ID_RESULT_CANCEL;
    std::string chosen, start;

protected:
    int RunFolderChooser(const std::string& from, std::string& out) override
    {
        start = from;
        // Filled in on a cancel as well, so that the test can tell whether the dialog goes by the
        // answer or just takes whatever text came back.
        out = chosen;
        return answer;
    }
};

TEST_F(AttachmentCommandsTest, BrowseStartsAtTheTypedFolderAndOnlyOkReplacesTheField)
{
    struct Case {
        int answer;
        std::string expected;
    };
    const Case cases[] = {{ID_RESULT_CANCEL, "/typed/here"}, {ID_RESULT_OK, "/chosen/folder"}};
    for (const Case& c : cases) {
        ChooserDlg dialog(false);
        // The dialog is not run here, so its fields are filled by hand. This comes before the text
        // is set, or the stored setting could replace it.
        dialog.TransferDataToWindow();
        // The blanks around the path must not reach the chooser, which is expected to start at
        // "/typed/here".
        dialog.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, "  /typed/here ");
        dialog.answer = c.answer;
        dialog.chosen = "/chosen/folder";
        wxCommandEvent click(wxEVT_BUTTON, SaveAllAttachmentsDlg::ID_BROWSE);
        dialog.FindWindow(SaveAllAttachmentsDlg::ID_BROWSE)->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(dialog.start, "/typed/here");
        // Read with trimming because after a cancel the field may still hold its blanks; what
        // counts is that the path is the typed one.
        EXPECT_EQ(dialog.GetControlTextTrimmed(SaveAllAttachmentsDlg::ID_DIRECTORY, true), c.expected);
    }
}

TEST_F(AttachmentCommandsTest, AMissingFolderIsMadeOnlyWhenTheUserSaysSo)
{
    // Neither "new" nor "deeper" exists, so a yes has to create both levels.
    const std::string missing = m_dir + "/new/deeper";
    SaveAllAttachmentsDlg dialog(false);
    dialog.TransferDataToWindow();
    dialog.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, missing);
    boxAnswer = ID_RESULT_NO;
    // A no makes Validate fail, which keeps the dialog open with the text for the user to correct,
    // and nothing is created.
    EXPECT_FALSE(dialog.Validate());
    EXPECT_FALSE(std::filesystem::exists(missing));
    boxAnswer = ID_RESULT_YES;
    EXPECT_TRUE(dialog.Validate());
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    // One question for each of the two attempts: the refusal is not remembered.
    EXPECT_EQ(boxes, (std::vector<uint32_t>{SaveAllAttachmentsDlg::kMissingFolderQuestion,
                                            SaveAllAttachmentsDlg::kMissingFolderQuestion}));
    EXPECT_TRUE(dialog.Validate());  // it exists now: no question
    EXPECT_EQ(boxes.size(), 2u);
}

// ---- saving ---------------------------------------------------------------------------

// The folder the saves get is the one the field names and Validate checked: an
// empty field is the documents folder and a relative name lies below it, never below
// the program's working directory. The setting keeps the text as typed.
TEST_F(AttachmentCommandsTest, AnEmptyOrRelativeFieldNamesAFolderBelowTheDocumentsFolder)
{
    // Moves the documents folder into the test's directory until the end of the scope, so folders
    // made below it do not land in the real home.
    testsupport::ScopedEnvironment home({{"HOME", m_dir + "/home"}});
    std::filesystem::create_directory(m_dir + "/home");
    const std::string documents = MyDocumentsPath();
    // The trailing slash matters: the cases below append to this path directly, so "saved/here"
    // becomes ".../home/saved/here".
    ASSERT_EQ(documents, m_dir + "/home/");
    struct Case {
        std::string typed;
        std::string directory;
        std::string setting;
    };
    // The directory and the setting are checked apart. Two blanks give the documents folder but
    // store an empty setting, and "saved/here" is stored relative although the directory returned
    // is absolute.
    const Case cases[] = {
        {"", documents, ""},
        {"  ", documents, ""},
        {"saved/here", documents + "saved/here", "saved/here"},
        {m_dir + "/absolute", m_dir + "/absolute", m_dir + "/absolute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.typed + "\"");
        SaveAllAttachmentsDlg dialog(false);
        PressWhenShown(wxID_OK, [&](FDialog& d) { d.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, c.typed); });
        EXPECT_EQ(dialog.RunModal(), ID_RESULT_OK);
        EXPECT_EQ(dialog.GetDirectory(), c.directory);
        // The last two folders did not exist. They are there now because the missing-folder
        // question was answered with the default yes.
        EXPECT_TRUE(std::filesystem::is_directory(c.directory));
        EXPECT_EQ(GetParamString(PRM_Directories_SaveAllAttachments), c.setting);
    }
    // The queued retrieval saves into that folder too.
    PressWhenShown(wxID_OK, [](FDialog& d) { d.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, "saved/here"); });
    // Row 1 has no body, so the directory goes to the retrieval, which must get the full path and
    // not the relative text.
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({1}), true, false));
    ASSERT_EQ(retrieval.started.size(), 1u);
    EXPECT_EQ(retrieval.started[0].dir, documents + "saved/here");
}

TEST_F(AttachmentCommandsTest, SavingWhenEveryBodyIsMissingQueuesOneRetrievalWithTheChosenDirectory)
{
    const std::string chosen = m_dir + "/chosen";
    std::filesystem::create_directory(chosen);
    // The chosen folder exists already, so the OK brings no further question.
    PressWhenShown(wxID_OK,
                   [&](FDialog& d) { d.SetControlText(SaveAllAttachmentsDlg::ID_DIRECTORY, chosen); });
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({1, 2, 4}), true, false));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"DLG_SAVEALLATTACHMENTS"}));
    // No row has its body, so no article is opened; the whole command becomes one retrieval.
    EXPECT_TRUE(articles.calls.empty());
    ASSERT_EQ(retrieval.started.size(), 1u);
    const RecordingRetrieval::Start& start = retrieval.started[0];
    EXPECT_EQ(Members(start.rows), (std::vector<int>{1, 2, 4}));
    // Type 1 stands for saving after the retrieval; the launching tests expect 2 in the same
    // place.
    EXPECT_EQ(start.taskType, 1);
    EXPECT_TRUE(start.useGivenDir);
    EXPECT_EQ(start.dir, chosen);
    EXPECT_FALSE(start.top);
    // Without the request for the top, the rows go into the queued set and the active set stays
    // empty. The next test, which asks for the top, finds its row in the active set.
    EXPECT_EQ(Members(List().GetQueuedSet()), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(List().GetActiveSet().IsEmpty());

    // The rows are busy now: a second command finds nothing to do and asks nothing.
    EXPECT_FALSE(List().SaveAllAttachments(BitSetOf({1, 2}), true, false));
    // Still one dialog: busy rows are sorted out before the user is asked for a directory.
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(retrieval.started.size(), 1u);
}

TEST_F(AttachmentCommandsTest, StoredMessagesAreSavedInOrderUnderTheGaugeAndTheRestIsQueued)
{
    // Emptied so that the directory expected below can only come from the folder, not from this
    // setting.
    SetParamString(PRM_Directories_SaveAllAttachments, "");
    GroupPropsBase props;
    List().GetGroupProps(props, false);
    props.SetGroupFlag(10, 0);
    // This value arrives as the first save's dupMode, and the 7 below as each request's
    // folderValue. Both differ from 0, so a value that was not passed on would show.
    props.Set8(596, 1);
    props.Set16(458, 7);
    List().SetGroupProps(props, false);

    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({0, 1, 3}), false, true));
    EXPECT_TRUE(dialogs.empty());
    // Row 1 has no body and is left for the retrieval; the stored rows are saved at once, in
    // ascending order.
    ASSERT_EQ(articles.Rows(), (std::vector<int>{0, 3}));
    for (const auto& call : articles.calls) {
        SCOPED_TRACE(call.row);
        EXPECT_EQ(call.request.directory, FolderAttachmentDir());
        EXPECT_EQ(call.request.folderValue, 7);
        EXPECT_EQ(call.request.subject, "file " + std::to_string(call.row));
        EXPECT_TRUE(call.progressShown);
        EXPECT_EQ(call.progressText, "Saving the attachments of \"file " + std::to_string(call.row) + "\"...");
    }
    // The folder's switches start the run; each save sees what the one before left.
    EXPECT_TRUE(articles.calls[0].carry.askOnDuplicate && articles.calls[0].carry.askOnError);
    // The first save sees the folder's 1. The double then turns it to 0 and clears askOnDuplicate,
    // and the second save must see exactly that, as one carry runs through the whole command.
    EXPECT_EQ(articles.calls[0].carry.dupMode, 1);
    EXPECT_EQ(articles.calls[0].carry.errorMode, 0);
    EXPECT_FALSE(articles.calls[1].carry.askOnDuplicate);
    EXPECT_EQ(articles.calls[1].carry.dupMode, 0);
    EXPECT_EQ(ShownProgress(), nullptr);
    ASSERT_EQ(retrieval.started.size(), 1u);
    EXPECT_EQ(Members(retrieval.started[0].rows), (std::vector<int>{1}));
    // No directory was chosen, so the retrieval is not given one.
    EXPECT_FALSE(retrieval.started[0].useGivenDir);
    EXPECT_TRUE(retrieval.started[0].top);
    EXPECT_EQ(Members(List().GetActiveSet()), (std::vector<int>{1}));
}

TEST_F(AttachmentCommandsTest, OneMessageShowsNoProgressAndAnAnswerBeyondOneEndsTheCommand)
{
    struct Case {
        std::vector<int> rows;
        std::vector<int> answers;
        std::vector<int> opened;
        bool result;
        bool queued;  // row 2 lacks its body
        bool progress;
    };
    // A single stored message returns true for ARTICLE_DONE and false for ARTICLE_CONTINUE. In the
    // third case both saves answer ARTICLE_CONTINUE, yet row 2 is queued and the result is true.
    // In the last, the 2 from row 0 ends the command: row 3 is not opened and row 2 is not queued,
    // but the result is still true.
    const Case cases[] = {
        {{3}, {ARTICLE_DONE}, {3}, true, false, false},
        {{3}, {ARTICLE_CONTINUE}, {3}, false, false, false},
        {{0, 2, 3}, {ARTICLE_CONTINUE, ARTICLE_CONTINUE}, {0, 3}, true, true, true},
        {{0, 2, 3}, {2}, {0}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rows) + testing::PrintToString(c.answers));
        // Also starts the script of answers again, as the answers are read by the length of this
        // list.
        articles.calls.clear();
        articles.answers = c.answers;
        retrieval.started.clear();
        // Row 2 stays queued from the third case, since the double does not finish its work. Left
        // there it would be busy in the fourth, and finding it not queued again would prove
        // nothing.
        List().GetQueuedSet().ClearAll();
        EXPECT_EQ(List().SaveAllAttachments(RowsOf(c.rows), false, false), c.result);
        EXPECT_EQ(articles.Rows(), c.opened);
        for (const auto& call : articles.calls) {
            EXPECT_EQ(call.progressShown, c.progress);
            if (!c.progress) {
                EXPECT_EQ(call.progressText, "");
            }
        }
        EXPECT_EQ(retrieval.started.size(), c.queued ? 1u : 0u);
    }
}

TEST_F(AttachmentCommandsTest, AThrowingSaveLeavesNoProgressWindowAndTheOtherWindowsEnabled)
{
    // A second top-level window, needed to see whether the progress window disables the others and
    // whether they are enabled again after the exception.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Show();
    bool frameEnabledDuring = true;
    articles.answers = {ARTICLE_DONE};
    // The first save succeeds and the second throws, so the exception comes while the progress
    // window is up.
    articles.throwAt = 1;
    // Looks at the frame each time an article is opened and hands the rest to the scripted opener.
    // The flag can only go from true to false, so one opening with the frame disabled is enough.
    struct Spy : ArticleOpener {
        ScriptedArticles& inner;
        wxFrame* frame;
        bool& enabled;
        Spy(ScriptedArticles& a, wxFrame* f, bool& e) : inner(a), frame(f), enabled(e) {}
        std::unique_ptr<ArticleAttachmentOps> OpenArticle(ArticleList& list, int32_t row) override
        {
            enabled = enabled && frame->IsEnabled();
            return inner.OpenArticle(list, row);
        }
    } spy(articles, frame, frameEnabledDuring);
    SetArticleOpener(&spy);
    // The exception must reach the caller; the command cleans up on the way but does not swallow
    // it.
    EXPECT_THROW(List().SaveAllAttachments(BitSetOf({0, 3}), false, false), XError);
    EXPECT_FALSE(frameEnabledDuring) << "the shown progress window disables the others";
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(retrieval.started.empty());
    // Destroy() puts the deletion off for a frame; the idle processing in TearDown carries it out.
    frame->Destroy();
}

TEST_F(AttachmentCommandsTest, ADeclinedListOrACancelledDialogSavesNothing)
{
    // When the retrieval refuses the work list, row 0 is not saved either, although its body is
    // stored. The result is true here and after the cancel below, so true does not mean that
    // something was saved.
    retrieval.decline = true;
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({0, 1}), false, false));
    EXPECT_TRUE(articles.calls.empty());
    retrieval.decline = false;

    PressWhenShown(wxID_CANCEL);
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({0, 1}), true, false));
    EXPECT_TRUE(articles.calls.empty());
    EXPECT_TRUE(retrieval.started.empty());
}

TEST_F(AttachmentCommandsTest, AStoredRowTheRetrievalTakesIsSavedWithItNotNow)
{
    // Makes the double take row 3 into its work list although its body is stored. The command must
    // then leave the row to the retrieval, or it would be saved twice.
    retrieval.extra = BitSetOf({3});
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({0, 1, 3}), false, false));
    EXPECT_EQ(articles.Rows(), (std::vector<int>{0}));
    ASSERT_EQ(retrieval.started.size(), 1u);
    EXPECT_EQ(Members(retrieval.started[0].rows), (std::vector<int>{1, 3}));
}

// A three-part post with a stored message between its first two parts.
class MultiPartAttachmentTest : public AttachmentCommandsTest {
protected:
    // The parts are on rows 0, 2 and 3 and none has its body. Row 1 is the one stored message, and
    // row 4 belongs to no post.
    std::vector<MessageSpec> Messages() const override
    {
        std::vector<MessageSpec> specs(5);
        const char* subjects[] = {"pics.rar (1/3)", "note", "pics.rar (2/3)", "pics.rar (3/3)", "later"};
        for (size_t i = 0; i < specs.size(); ++i) {
            specs[i].subject = subjects[i];
            specs[i].body = i == 1;
        }
        return specs;
    }
    // Reads the folder's properties, changes the option and writes them back, so the folder's
    // other values stay as they were. The change lasts for the rest of the test.
    void SetRetrievalOption(uint8_t value)
    {
        GroupPropsBase props;
        List().GetGroupProps(props, false);
        props.SetGroupFlag(9, 0);
        props.Set8(599, value);
        List().SetGroupProps(props, false);
    }
};

// The folder's retrieval option decides whether a post's other parts come with the
// part asked for (the post can only be saved or launched whole) or each row alone.
TEST_F(MultiPartAttachmentTest, TheFolderRetrievalOptionGathersTheOtherPartsOfAPost)
{
    // The work list is now made by the real gathering code and not by the double, as that code is
    // what is tested here.
    retrieval.realAttachments = true;
    struct Case {
        int option;  // -1: as a new folder has it
        bool launch;
        std::vector<int> fetched;
    };
    // The case of the untouched folder must come first, because an option set by a later case
    // stays. Every case asks for row 0 alone: with option 0 just that row is fetched, otherwise
    // rows 2 and 3 come along, while the stored note on row 1 between them is left out.
    const Case cases[] = {
        {-1, false, {0, 2, 3}},
        {0, false, {0}},
        {1, false, {0, 2, 3}},
        {0, true, {0}},
        {1, true, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << (c.launch ? " launch" : " save"));
        if (c.option >= 0)
            SetRetrievalOption(uint8_t(c.option));
        // The rows of the case before are still queued and would count as busy.
        List().GetQueuedSet().ClearAll();
        retrieval.started.clear();
        retrieval.attachmentExpands.clear();
        if (c.launch)
            EXPECT_TRUE(List().LaunchAttachments(BitSetOf({0}), false, false));
        else
            EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({0}), false, false));
        // The list holds one element, so this also checks that the gathering was asked for once
        // per command.
        EXPECT_EQ(retrieval.attachmentExpands, std::vector<bool>{c.option != 0});
        ASSERT_EQ(retrieval.started.size(), 1u);
        EXPECT_EQ(Members(retrieval.started[0].rows), c.fetched);
        EXPECT_EQ(retrieval.started[0].taskType, c.launch ? 2 : 1);
        EXPECT_TRUE(boxes.empty());
    }
}

// Gathering passes over a row whose body was removed, so the list may hold nothing:
// that is no refusal, and the stored rows are saved all the same.
TEST_F(MultiPartAttachmentTest, AListLeftEmptyStillSavesTheStoredRows)
{
    retrieval.realAttachments = true;
    {
        // The lock covers just the change of the record and is released at the end of the block,
        // before the command runs.
        ArticleListLock lock(List());
        ArticleRec rec;
        ASSERT_TRUE(List().GetData()->ReadRecord(4, rec));
        // Marks the body of row 4 as removed, so gathering finds nothing to fetch for it.
        rec.SetStatus(3);
        List().GetData()->WriteRecord(4, rec);
    }
    articles.answers = {ARTICLE_DONE};
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({1, 4}), false, false));
    EXPECT_EQ(retrieval.attachmentExpands, std::vector<bool>{true});
    // Row 1 is saved although the work list came back empty. Compare the declined list above,
    // where the stored row is not saved.
    EXPECT_EQ(articles.Rows(), (std::vector<int>{1}));
    EXPECT_TRUE(retrieval.started.empty());
    EXPECT_TRUE(List().GetQueuedSet().IsEmpty());
}

TEST_F(AttachmentCommandsTest, OfflineWithAutoViewTheRowsAreOnlyMarked)
{
    TaskMgr::Get()->SetConnected(false);
    struct Case {
        int autoView;
        bool save;
        bool marked, secondMark, started;
    };
    // With the option on, both commands only mark the rows; the second mark is set for saving and
    // not for launching, which keeps the two apart. With it off, the retrieval is started even
    // though there is no connection.
    const Case cases[] = {
        {1, true, true, true, false},
        {1, false, true, false, false},
        {0, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoView << c.save);
        SetParamInt(PRM_Online_AutoView, c.autoView);
        // Takes back the marks of the case before. Otherwise the second mark set by the saving
        // case would still be there when the launching case expects none.
        List().MarkRows(BitSetOf({1, 2, 4}), false, true, nullptr);
        List().GetQueuedSet().ClearAll();
        retrieval.started.clear();
        if (c.save)
            EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({1, 2}), false, false));
        else
            EXPECT_TRUE(List().LaunchAttachments(BitSetOf({1, 2}), false, false));
        // Fetched after the command, so that it shows the new state of the mark.
        const ArticleRow row = List().GetRow(2, false);
        EXPECT_EQ(row.retrievalMarked, c.marked);
        EXPECT_EQ(List().GetData()->GetSets().retrievalMarks.Second().Bits().Test(2), c.secondMark);
        EXPECT_EQ(retrieval.started.size(), c.started ? 1u : 0u);
        EXPECT_EQ(List().GetQueuedSet().Test(2), c.started);
        if (c.started) {
            EXPECT_EQ(retrieval.started[0].taskType, c.save ? 1 : 2);
        }
    }
}

// ---- launching and deleting -----------------------------------------------------------

TEST_F(AttachmentCommandsTest, LaunchingCancelsPendingRetrievalsFirstAndQueuesTheRestForLaunching)
{
    // Puts row 4 into the queue, so that the launch has a pending retrieval to cancel. The record
    // of this start is dropped, as only the launch's own start is counted below.
    List().RetrieveBodies(BitSetOf({4}), false, 0, false);
    retrieval.started.clear();
    articles.answers = {ARTICLE_CONTINUE, ARTICLE_DONE};
    EXPECT_TRUE(List().LaunchAttachments(BitSetOf({0, 1, 3, 4}), true, true));
    ASSERT_EQ(retrieval.cancelled.size(), 1u);
    EXPECT_EQ(Members(retrieval.cancelled[0]), (std::vector<int>{4}));
    // Of the four rows, 0 and 3 have their bodies and are launched at once, in order.
    EXPECT_EQ(articles.launches, (std::vector<std::pair<int32_t, bool>>{{0, true}, {3, true}}));
    ASSERT_EQ(retrieval.started.size(), 1u);
    // Row 4 is still queued (its cancel is the task's to confirm): it is left out.
    EXPECT_EQ(Members(retrieval.started[0].rows), (std::vector<int>{1}));
    EXPECT_EQ(retrieval.started[0].taskType, 2);
    // A launch is given no directory; compare the save, which passes the chosen one on.
    EXPECT_EQ(retrieval.started[0].dir, "");
    EXPECT_TRUE(retrieval.started[0].top);

    // Only busy rows: false, and nothing opened.
    articles.launches.clear();
    // Row 1 was taken by the launch above and row 4 is still queued, so nothing is left to do.
    EXPECT_FALSE(List().LaunchAttachments(BitSetOf({1, 4}), false, false));
    EXPECT_TRUE(articles.launches.empty());
}

TEST_F(AttachmentCommandsTest, DeletingSavedFilesOpensEachRowInOrder)
{
    // Given out of order on purpose: the set is walked from the lowest row, so 3, 0, 1 are opened
    // as 0, 1, 3. Row 1 is opened too, although its body is not stored.
    List().DeleteSavedFiles(BitSetOf({3, 0, 1}));
    EXPECT_EQ(articles.deleted, (std::vector<int32_t>{0, 1, 3}));
}

// ---- restoring ------------------------------------------------------------------------

class RecordingTransfer : public MessageTransfer {
public:
    struct Move {
        FolderId target;
        std::vector<int> rows;
        int mode;
        bool progressShown;
    };
    // Records a transfer without moving anything. The checks hold for every restore: the source is
    // the fixture's folder, no question is asked, and a progress object is passed even when its
    // window is not shown.
    bool MoveMessages(ArticleList& source, const BitSet& rows, const DocKey& target, int mode, bool alwaysAsk,
                      bool confirm, uint32_t trashMask, ProgressDlg* progress) override
    {
        EXPECT_EQ(source.GetFolder(), sourceFolder);
        EXPECT_FALSE(alwaysAsk || confirm);
        EXPECT_EQ(trashMask, 0u);
        EXPECT_NE(progress, nullptr);
        EXPECT_EQ(target.GetKind(), ArticleList::MakeKey(1).GetKind());
        // Element 2 of the key is the folder's id.
        moves.push_back({target[2], Members(rows), mode, progress && progress->IsShown()});
        // The cancel comes in the middle of the transfer, while true is still returned. If the
        // batch stops, it is because it looked at the progress window and not because a move
        // failed.
        if (cancelAfterFirst && progress)
            progress->SendCancel();
        return true;
    }
    std::vector<Move> moves;
    bool cancelAfterFirst = false;
    // Set by the fixture to the folder of the opened list, which MoveMessages compares the source
    // with.
    FolderId sourceFolder = 0;
};

class RestoreTest : public AttachmentCommandsTest {
protected:
    void SetUp() override
    {
        // The base comes first, as it opens the list. TearDown goes the other way round and takes
        // the transfer out before the base closes it.
        AttachmentCommandsTest::SetUp();
        m_previousTransfer = SetMessageTransfer(&transfer);
        transfer.sourceFolder = kFolder;
    }
    void TearDown() override
    {
        SetMessageTransfer(m_previousTransfer);
        AttachmentCommandsTest::TearDown();
    }
    RecordingTransfer transfer;
    MessageTransfer* m_previousTransfer = nullptr;
};

TEST_F(RestoreTest, OneRowMovesWithoutAWindowAndTwoFoldersMoveInTwoGroups)
{
    {
        // The block ends the batch, and its progress window with it, before the second batch is
        // made.
        RestoreBatch batch(List(), 1);
        batch.AddRow(2, 0x51);
        EXPECT_TRUE(batch.Run(1));
    }
    ASSERT_EQ(transfer.moves.size(), 1u);
    EXPECT_EQ(transfer.moves[0].target, 0x51u);
    EXPECT_EQ(transfer.moves[0].rows, (std::vector<int>{2}));
    EXPECT_EQ(transfer.moves[0].mode, kTransferRestore);
    // With a single row the window exists but stays hidden.
    EXPECT_FALSE(transfer.moves[0].progressShown);

    transfer.moves.clear();
    {
        RestoreBatch batch(List(), 4);
        batch.AddRow(0, 0x51);
        batch.AddRow(1, 0x60);
        batch.AddRow(3, 0x51);
        batch.AddRow(4, 0x60);
        EXPECT_TRUE(batch.Run(4));
        // Run leaves the window up; it goes when the batch is destroyed at the end of the block.
        EXPECT_TRUE(batch.GetProgress()->IsShown());
    }
    EXPECT_EQ(ShownProgress(), nullptr);
    ASSERT_EQ(transfer.moves.size(), 2u);
    for (const auto& move : transfer.moves) {
        EXPECT_TRUE(move.progressShown);
        // The order of the two groups is left open, so the rows are looked up by target: 0x51 has
        // rows 0 and 3, 0x60 has 1 and 4, though they were added alternately.
        EXPECT_EQ(move.rows, (move.target == 0x51 ? std::vector<int>{0, 3} : std::vector<int>{1, 4}));
    }
    EXPECT_NE(transfer.moves[0].target, transfer.moves[1].target);
}

TEST_F(RestoreTest, ACancelStopsTheNextGroupAndEveryFolderOfAGrownTableMovesOnce)
{
    transfer.cancelAfterFirst = true;
    {
        RestoreBatch batch(List(), 2);
        batch.AddRow(0, 0x51);
        batch.AddRow(1, 0x60);
        // The first group moves and the cancel stops the second, so Run returns false after one
        // move. Which of the two folders went first is not checked.
        EXPECT_FALSE(batch.Run(2));
    }
    EXPECT_EQ(transfer.moves.size(), 1u);

    // Far more folders than the table was sized for: it grows, and keeps each once.
    transfer.cancelAfterFirst = false;
    transfer.moves.clear();
    RestoreBatch batch(List(), 2);
    std::set<FolderId> folders;
    // The factor spreads the ids from 7919 to 1583800 without repeating one, so the table cannot
    // count on small or neighbouring numbers.
    for (FolderId folder = 1; folder <= 200; ++folder) {
        batch.AddRow(int32_t(folder % 5), folder * 7919);
        folders.insert(folder * 7919);
    }
    // The id of rows without a former folder is a key like the others. The table must keep it
    // apart from its free places.
    batch.AddRow(4, FolderId(-1));
    folders.insert(FolderId(-1));
    // Taken before the run, because the moves are compared with this order one by one below.
    const std::vector<FolderId> order = batch.GetFolders();
    EXPECT_EQ(std::set<FolderId>(order.begin(), order.end()), folders);
    EXPECT_EQ(order.size(), folders.size());
    EXPECT_TRUE(batch.Run(201));
    ASSERT_EQ(transfer.moves.size(), folders.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(transfer.moves[i].target, order[i]);
    // Ends the window by hand; here the batch itself lives on to the end of the test.
    batch.Finish();
    EXPECT_EQ(ShownProgress(), nullptr);
}

TEST_F(RestoreTest, RowsNamingNoFormerFolderGoBackTogether)
{
    // The rows of the fixture carry no former folder.
    List().RestoreMessages(BitSetOf({0, 2}));
    // Both rows share the id -1 and so form one group. No box is shown, since a missing name is
    // not the same as a folder that is gone.
    ASSERT_EQ(transfer.moves.size(), 1u);
    EXPECT_EQ(transfer.moves[0].target, FolderId(-1));
    EXPECT_EQ(transfer.moves[0].rows, (std::vector<int>{0, 2}));
    EXPECT_TRUE(boxes.empty());
}

// Rows 0, 1, 2 and 4 name their former folders 0x51, 0x60, 0x70 and 0x70 in their
// lead blocks; 0x70 no longer exists. Row 3 names none.
class RestoreMessagesTest : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        // The view has to be closed before the folder manager is replaced and the rows are
        // rewritten. A new one is opened afterwards and reads the rows with their lead blocks.
        m_view.reset();
        // Folder 0x70 is left out here, and that alone makes rows 2 and 4 rows of a folder that is
        // gone.
        sortfixture::ResetFolderMgrWith({kFolder, 0x51, 0x60});
        for (auto [row, folder] : {std::pair{0, 0x51}, {1, 0x60}, {2, 0x70}, {4, 0x70}})
            StoreWithFormerFolder(row, FolderId(folder));
        m_view = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
    }
    void StoreWithFormerFolder(int32_t row, FolderId folder)
    {
        // Byte 0 stays 0 and byte 1 is 0x19, so the first two bytes read as 0x1900, low byte
        // first.
        std::string lead(32, '\0');
        lead[1] = 0x19;  // 6400: a lead block
        // Stores the id in bytes 22 to 25, lowest byte first: 0x51 becomes 51 00 00 00.
        for (int i = 0; i < 4; ++i)
            lead[22 + i] = char(folder >> (8 * i));
        StoreRaw(row, lead + articlestest::StoredText(MessageSpec()));
    }
};

TEST_F(RestoreMessagesTest, RowsOfAFolderThatIsGoneAreLeftAfterAskingOrTold)
{
    struct Case {
        std::vector<int> rows;
        int answer;
        std::vector<uint32_t> boxes;
        std::vector<std::pair<FolderId, std::vector<int>>> moves;
        bool shown;
    };
    // A box comes up only if a folder is gone. When other rows can still move it is the question
    // 11216: no moves nothing, yes moves the rest. When none can, it is a notice, 11214 for one
    // row and 11215 for more. The window depends on the rows that remain: {1, 2} leaves just row 1
    // and shows none.
    const Case cases[] = {
        {{0, 1, 3}, ID_RESULT_YES, {}, {{0x51, {0}}, {0x60, {1}}, {FolderId(-1), {3}}}, true},
        {{0, 2}, ID_RESULT_NO, {11216}, {}, false},
        {{0, 2, 3}, ID_RESULT_YES, {11216}, {{0x51, {0}}, {FolderId(-1), {3}}}, true},
        {{1, 2}, ID_RESULT_YES, {11216}, {{0x60, {1}}}, false},
        {{2}, ID_RESULT_OK, {11214}, {}, false},
        {{2, 4}, ID_RESULT_OK, {11215}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rows));
        boxes.clear();
        transfer.moves.clear();
        boxAnswer = c.answer;
        List().RestoreMessages(RowsOf(c.rows));
        EXPECT_EQ(boxes, c.boxes);
        // A map, because the order of the groups is not fixed. A second transfer for the same
        // folder would make emplace return false.
        std::map<FolderId, std::vector<int>> moved;
        for (const auto& move : transfer.moves) {
            EXPECT_EQ(move.progressShown, c.shown);
            EXPECT_EQ(move.mode, kTransferRestore);
            EXPECT_TRUE(moved.emplace(move.target, move.rows).second) << "one transfer per folder";
        }
        EXPECT_EQ(moved, (std::map<FolderId, std::vector<int>>(c.moves.begin(), c.moves.end())));
        EXPECT_EQ(ShownProgress(), nullptr);
    }
}

// ---- the look-up's progress window ------------------------------------------------------

TEST_F(AttachmentCommandsTest, TheLookUpSearchesFoldersOfItsModeUntilFound)
{
    std::vector<FolderId> searched;
    // The look-up starts from folder 0x30. The callback finds the message in 0x31 and returns an
    // empty key, meaning not found, for the others.
    MsgIdLookupProgress lookup(ArticleList::MakeKey(0x30), "<a@b>", 2, [&](FolderId folder, const std::string& id) {
        EXPECT_EQ(id, "<a@b>");
        searched.push_back(folder);
        return folder == 0x31 ? DocKey(7, 0, folder, 5) : DocKey();
    });
    ASSERT_NE(lookup.GetProgress(), nullptr);
    EXPECT_TRUE(lookup.GetProgress()->IsShown());
    for (FolderId folder : {kFolder, 0x30u, 0x31u, 0x32u})
        lookup.FindInFolderStep(folder);
    // 0x30 is passed over as the folder the look-up started from, and 0x32 because the message had
    // been found by then.
    EXPECT_EQ(searched, (std::vector<FolderId>{kFolder, 0x31}));
    EXPECT_EQ(lookup.GetFoundKey()[2], 0x31u);
    EXPECT_FALSE(lookup.IsCancelled());

    // The test folder is no newsgroup: mode 0 passes it over, mode 1 takes it; a
    // cancel ends the search.
    auto record = [&](FolderId folder, const std::string&) {
        searched.push_back(folder);
        return DocKey();
    };
    searched.clear();
    MsgIdLookupProgress news(ArticleList::MakeKey(0x30), "<a@b>", 0, record);
    news.FindInFolderStep(kFolder);
    EXPECT_TRUE(searched.empty());
    MsgIdLookupProgress other(ArticleList::MakeKey(0x30), "<a@b>", 1, record);
    other.FindInFolderStep(kFolder);
    EXPECT_EQ(searched, (std::vector<FolderId>{kFolder}));
    EXPECT_EQ(other.GetProgress()->GetControlText(ProgressDlg::ID_TEXT),
              "Looking in " + GetFolderMgr()->GetFolderName(kFolder) + "...");
    other.GetProgress()->SendCancel();
    EXPECT_TRUE(other.IsCancelled());
    // The same folder was searched a moment ago, so the unchanged count is due to the cancel and
    // not to the mode.
    other.FindInFolderStep(kFolder);
    EXPECT_EQ(searched.size(), 1u);
}

// ---- texts ----------------------------------------------------------------------------------

TEST_F(AttachmentCommandsTest, TheAuthoredTextsTakeTheirCallersArguments)
{
    // Each text id with the conversions its caller passes arguments for: "s" for one string, "d"
    // for one number, empty for none. A text with others would be formatted with arguments that do
    // not fit it.
    const std::pair<uint32_t, const char*> cases[] = {
        {10522, "s"}, {10525, "s"}, {10592, ""},  {10596, ""}, {11112, "s"},
        {11214, ""},  {11215, ""},  {11216, "d"}, {11579, "s"}, {12247, ""},
    };
    for (const auto& [id, conversions] : cases) {
        const std::string text = Resources::GetString(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_EQ(FormatConversions(text), conversions) << id << ": " << text;
    }
}

// ---- screenshots --------------------------------------------------------------------------

TEST_F(AttachmentCommandsTest, ScreenshotOfTheWindows)
{
    // A fixed path keeps the picture the same on every machine, where the documents folder would
    // differ.
    SetParamString(PRM_Directories_SaveAllAttachments, "/home/user/Downloads/attachments");
    SaveAllAttachmentsDlg dialog(true);
    dialog.TransferDataToWindow();
    dialog.Show();
    // The window has to handle its pending events and paint itself before the picture is taken.
    uitest::Pump();
    EXPECT_TRUE(dialog.HasControl(SaveAllAttachmentsDlg::ID_DIRECTORY_LABEL));
    uitest::Screenshot(&dialog, "DLG_SAVEALLATTACHMENTS");
    dialog.Hide();

    {
        RestoreBatch batch(List(), 2);
        // Shown by hand, as the batch is not run here.
        batch.GetProgress()->Show();
        uitest::Pump();
        uitest::Screenshot(batch.GetProgress(), "DLG_COPYMOVEARTICLES");
    }
    {
        MsgIdLookupProgress lookup(ArticleList::MakeKey(0x30), "<a@b>", 2,
                                   [](FolderId, const std::string&) { return DocKey(); });
        // One step is made first so that the window names a folder in the picture.
        lookup.FindInFolderStep(kFolder);
        uitest::Pump();
        uitest::Screenshot(lookup.GetProgress(), "DLG_PROGRESSNOGAUGE_MSGID");
    }
    articles.answers = {ARTICLE_DONE, ARTICLE_DONE};
    // Takes the picture from inside the command, when the second of the two messages is opened:
    // the progress window exists only while the command runs.
    struct Shot : ArticleOpener {
        ScriptedArticles& inner;
        explicit Shot(ScriptedArticles& a) : inner(a) {}
        std::unique_ptr<ArticleAttachmentOps> OpenArticle(ArticleList& list, int32_t row) override
        {
            if (ProgressDlg* progress = ShownProgress(); progress && row == 3) {
                uitest::Pump();
                uitest::Screenshot(progress, "DLG_PROGRESS_ATTACHMENTS");
            }
            return inner.OpenArticle(list, row);
        }
    } shot(articles);
    SetArticleOpener(&shot);
    EXPECT_TRUE(List().SaveAllAttachments(BitSetOf({0, 3}), false, false));
    // Both rows were saved, so taking the picture did not disturb the run.
    EXPECT_EQ(articles.Rows(), (std::vector<int>{0, 3}));
}

} // namespace articleopdialogstest
