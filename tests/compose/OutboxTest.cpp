// The out-box: sending its queue by command and with the question (under Xvfb, the
// dialog answered as a user would), the wiring of Action > Send Queued Messages, and
// the sending view that marks a row and files the message when a transport finished.
#include "articles/ArticleList.h"
#include "articles/data/ArticleRec.h"
#include "articles/folder/OutboxMgr.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/WinTimer.h"
#include "compose/send/MsgView.h"
#include "compose/send/Outbox.h"
#include "compose/send/SendMsgsQueryDlg.h"
#include "compose/send/SendTasks.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ComposeService.h"
#include "shell/app/ShellTaskHost.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "tests/articles/OutgoingRows.h"
#include "tests/compose/FolderTestSupport.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/BitSetSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/radiobox.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace outboxtest {

using outgoingrows::OutgoingSpec;

// SetUp creates both folders and registers the first one as the special Outbox folder. The second
// is a plain folder that serves the tests as a filing target.
constexpr FolderId kOutbox = 0x20;
constexpr FolderId kSent = 0x21;
// The one outgoing server the tests set up; 9 names none.
constexpr uint32_t kServer = 1;
// SetUp creates a single server and asserts that it can be found under the id 1. No test creates a
// server with this id, so an e-mail naming it stands for one whose server was removed.
constexpr uint32_t kGoneServer = 9;

using composetest::AddFolder;
using composetest::DestroyFolders;

// The modal dialog running now.
SendMsgsQueryDlg* ShownQuery()
{
    // SendQueuedMessages makes the dialog itself and hands out no pointer, so it has to be looked
    // up among the top-level windows. A dialog that exists but runs no modal loop does not count,
    // so callers must expect null.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<SendMsgsQueryDlg*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

// A tick that never comes by itself: the tests run the timers' rounds.
class StillTicks : public TimerTickSource {
public:
    // The value of the assignment is the result: the source notes that it runs and reports
    // success, whatever interval was asked for. Nothing fires afterwards, so a timer is only
    // looked at when a test calls RunRound().
    bool Start(int) override { return running = true; }
    void Stop() override { running = false; }
    bool IsRunning() const override { return running; }
    bool running = false;
};

// The fixture replaces process-wide objects (tick source, archive access, task host, queue send
// handler, message box hook) and keeps each previous one to put back in TearDown. With the
// replacements in place nothing is transmitted: a send shows up as an entry in the vectors below,
// and a dialog or box as its id.
class OutboxTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        m_previousTicks = SetTimerTickSource(&m_ticks);
        StartWith("");
        // The built layouts and strings. The archive access goes again in the
        // tear-down: the next test's start of the program paths would look for the
        // archive beside the test program.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        // The folder manager is shared by the whole program, so folders an earlier test left
        // behind go before the two known ones are added.
        DestroyFolders();
        GetFolderMgr()->MarkLoaded();
        AddFolder(kOutbox, "Outbox");
        AddFolder(kSent, "Sent");
        GetFolderMgr()->SetSpecialFolder(SFR_Outbox, kOutbox);
        SmtpServers servers;
        servers.CreateServer("Out", "smtp.example.com", 0, "", false, "", false, 0);
        SmtpServerMgrX::ReplaceServers(servers);
        SmtpServerMgrX::SetDefaultServer(0);
        // The tests name the server by its id, so the set-up stops here if the new server did not
        // get the id they rely on.
        ASSERT_TRUE(SmtpServerMgrX::HasServer(kServer));
        m_previousHost = TaskMgr::Get()->GetHost();
        TaskMgr::Get()->SetHost(&m_host);
        // The handler only records the row and changes nothing in it. That is why rows "sent" in
        // these tests still count as queued afterwards.
        m_previousSend = SetQueueSendHandler([this](ArticleList& list, int32_t row, int priority) {
            EXPECT_EQ(&list, GetOutboxMgr().GetList());
            sent.push_back(row);
            priorities.push_back(priority);
        });
        // Dialogs and plain message boxes both arrive here, told apart by IsModalRun(). The query
        // alone is really run. Its answer is queued with CallAfter before runDialog() enters the
        // modal loop, so the loop itself carries it out while the dialog is up. Other dialogs are
        // answered with OK without being shown. A test that leads to the query must set
        // answerQuery first, as calling an empty std::function throws.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                dialogs.push_back(request.helpId);
                if (request.dialogName == "DLG_SENDMSGSQUERY") {
                    wxTheApp->CallAfter([this] { answerQuery(); });
                    return request.runDialog();
                }
                return int(ID_RESULT_OK);
            }
            boxes.push_back(request.textId);
            return int(ID_RESULT_OK);
        });
        // Opening comes last, when the folders, the server and the hooks it may meet are in place.
        GetOutboxMgr().Open();
        ASSERT_NE(List(), nullptr);
    }
    void TearDown() override
    {
        // The outbox closes while the replacements are still installed. The handler and the hook
        // capture this fixture, so they must be gone before it is destroyed.
        GetOutboxMgr().Close();
        SetMessageBoxHook(m_previousBoxes);
        SetQueueSendHandler(m_previousSend);
        TaskMgr::Get()->SetHost(m_previousHost);
        GetWinTimerStatics().SetClock(nullptr);
        SetTimerTickSource(m_previousTicks);
        Resources::SetArchiveAccess(m_previousAccess);
        DestroyFolders();
        IdentityTest::TearDown();
    }
    // The list is asked for on every call instead of being kept, because tests close and reopen
    // the outbox in between.
    ArticleList* List() { return GetOutboxMgr().GetList(); }
    // A queued e-mail through the given outgoing server (0: none named).
    int32_t AddMail(uint32_t server, int status = 6)
    {
        // The server is part of the message's properties line. The line is formatted into a
        // scratch MsgFields, and the resulting text is copied into the row's X-Pelbo-Properties
        // field, so the stored row names its server as a real message does.
        MsgPropsLine line;
        line.version = 1;
        line.kind = MSGKIND_MAIL;
        line.mailServer = server;
        line.filingMode = 1;
        MsgFields fields;
        line.Format(fields);
        OutgoingSpec spec;
        spec.mail = true;
        spec.status = status;
        spec.fields = {{"To", "b@example.com"}, {"Subject", "mail"}, {"X-Pelbo-Properties", fields.Get(MsgField::Properties)}};
        return outgoingrows::AddOutgoingRow(*List(), spec);
    }
    int32_t AddNews(int status = 6, bool mailCopy = false)
    {
        // Status 6 is a queued row and 4 a held one. Unlike the e-mails, these rows carry no
        // properties line and so name no server.
        OutgoingSpec spec;
        spec.status = status;
        spec.mailCopy = mailCopy;
        spec.fields = {{"Newsgroups", "alt.test"}, {"Subject", "news"}};
        return outgoingrows::AddOutgoingRow(*List(), spec);
    }

    // Rows in the order they were handed over; the entry at the same index in priorities belongs
    // to the same row. Both keep growing, so a test with several sends clears sent in between.
    std::vector<int32_t> sent;
    std::vector<int> priorities;
    // Help ids of the dialogs that were run, the query and the tips alike. Plain message boxes go
    // into boxes with their text id instead.
    std::vector<int> dialogs;
    std::vector<uint32_t> boxes;
    // Runs inside the query's modal loop. It has to bring the dialog to an end, by a button,
    // EndModal or the time-out, since SendQueuedMessages returns only then.
    std::function<void()> answerQuery;
    ShellTaskHost m_host;
    StillTicks m_ticks;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
    TimerTickSource* m_previousTicks = nullptr;
    TaskMgrHost* m_previousHost = nullptr;
    QueueSendFn m_previousSend;
    MessageBoxHook m_previousBoxes;
};

TEST_F(OutboxTest, NothingQueuedSendsNothingAndAsksNothing)
{
    AddNews(4);  // held, not queued
    // The first argument decides whether the question comes up. With an empty queue both ways give
    // the same answer, and the question is skipped.
    EXPECT_EQ(SendQueuedMessages(true, false, false), ID_RESULT_NO);
    EXPECT_EQ(SendQueuedMessages(false, false, false), ID_RESULT_NO);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(sent.empty());
    AddNews();
    // The article is still stored as queued, but a closed outbox counts nothing, so a send finds
    // no work even though a message waits.
    GetOutboxMgr().Close();
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 0);
    EXPECT_EQ(SendQueuedMessages(true, false, false), ID_RESULT_NO);
    EXPECT_TRUE(dialogs.empty());
    // Opened again, the queue is gathered from the stored rows.
    GetOutboxMgr().Open();
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 1);
}

TEST_F(OutboxTest, TheQueryCountsMailAndNewsAndEachChoiceDoesWhatItSays)
{
    struct Case {
        const char* what;
        int action;  // -1: Cancel
        int result;
        size_t sentRows;
        int queuedAfter;
    };
    // The order matters, since all cases share the same rows. The first three leave the two
    // e-mails and the article queued (3), even "send them", because the handler only records.
    // Taking them out of the queue empties it (0), so that case has to be last.
    const Case cases[] = {
        {"send them", SendMsgsQueryDlg::ACTION_SEND, ID_RESULT_YES, 3, 3},
        {"leave them", SendMsgsQueryDlg::ACTION_KEEP, ID_RESULT_NO, 0, 3},
        {"cancel", -1, ID_RESULT_CANCEL, 0, 3},
        {"out of the queue", SendMsgsQueryDlg::ACTION_UNQUEUE, ID_RESULT_NO, 0, 0},
    };
    AddMail(kServer);
    AddNews();
    AddMail(kServer);
    AddNews(4);  // held: not counted
    for (const Case& c : cases) {
        sent.clear();
        List()->CollectSent();
        std::string text;
        // These start at values the checks below reject, as does the empty text. If the answer
        // never ran, the case fails instead of passing on leftovers.
        int selected = -1;
        bool deleteEnabled = true;
        // Capturing the locals by reference works because SendQueuedMessages does not return
        // before the dialog is closed, so they outlive the call.
        answerQuery = [&] {
            SendMsgsQueryDlg* dialog = ShownQuery();
            ASSERT_NE(dialog, nullptr);
            text = dialog->GetControlText(SendMsgsQueryDlg::ID_TEXT);
            std::replace(text.begin(), text.end(), '\n', ' ');  // as the layout wrapped it
            auto* box = dialog->FindControlOf<EnumRadioBox<SendMsgsQueryDlg::ACTION>>(SendMsgsQueryDlg::ID_ACTION);
            ASSERT_NE(box, nullptr);
            selected = box->GetSelectedValue();
            deleteEnabled = box->IsItemEnabled(unsigned(box->FindValue(SendMsgsQueryDlg::ACTION_DELETE)));
            if (c.action == SendMsgsQueryDlg::ACTION_SEND)
                uitest::Screenshot(dialog, "DLG_SENDMSGSQUERY");
            // The cancel case leaves the preselected choice alone and presses the other button.
            if (c.action >= 0)
                box->SelectValue(c.action);
            int button = c.action >= 0 ? wxID_OK : wxID_CANCEL;
            // The click is delivered to the button's own handler. As a command event it climbs on
            // to the dialog, so the dialog's usual button handling runs as it would for a user.
            wxCommandEvent click(wxEVT_BUTTON, button);
            click.SetEventObject(dialog->FindWindow(button));
            dialog->FindWindow(button)->GetEventHandler()->ProcessEvent(click);
        };
        EXPECT_EQ(SendQueuedMessages(true, false, false), c.result) << c.what;
        EXPECT_EQ(sent.size(), c.sentRows) << c.what;
        EXPECT_EQ(GetOutboxMgr().QueuedCount(), c.queuedAfter) << c.what;
        // Two e-mails and one article, in that order; the dialog opens on "leave them".
        EXPECT_NE(text.find("2 e-mail message(s) and 1 news article(s)"), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(selected, SendMsgsQueryDlg::ACTION_KEEP) << c.what;
        // Deleting needs the lists' transfer to the Trash, which none registered here.
        EXPECT_FALSE(deleteEnabled) << c.what;
    }
    EXPECT_EQ(List()->GetRowCount(), 4);  // taking them out of the queue keeps them
    // One query for each case and no more: no choice leads to a second question.
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), SendMsgsQueryDlg::kHelpId), 4);
}

TEST_F(OutboxTest, TheQueryCancelsItselfAfterItsTimeOut)
{
    // The setting is in seconds, the clock in milliseconds. The dialog opens at 1000, so 60
    // seconds end at 61000. The first round runs at 60999 and must leave it open; the second, at
    // 62000, is past the limit and closes it.
    SetParamInt(PRM_Timing_SendMsgsQueryTimeout, 60);
    uint32_t now = 1000;
    GetWinTimerStatics().SetClock([&now] { return now; });
    AddNews();
    bool openAtLimitLessOne = false;
    answerQuery = [&] {
        now = 1000 + 59999;
        GetWinTimerStatics().RunRound();
        // Noted between the two rounds, because after the second one the dialog is no longer
        // running.
        openAtLimitLessOne = ShownQuery() != nullptr && ShownQuery()->IsModal();
        now = 1000 + 61000;
        GetWinTimerStatics().RunRound();
    };
    // The answer presses no button, so the cancel result can only come from the time-out.
    EXPECT_EQ(SendQueuedMessages(true, true, false), ID_RESULT_CANCEL);
    EXPECT_TRUE(openAtLimitLessOne);
    EXPECT_TRUE(sent.empty());
}

TEST_F(OutboxTest, AnEmailWhoseServerIsGoneStaysQueuedWithOneTip)
{
    // The rows without a server stand first and last, so the send has to pass over them and carry
    // on. The other two go out in row order, and both skipped rows end up selected so that the
    // user can find them.
    int32_t gone1 = AddMail(kGoneServer);
    int32_t good = AddMail(kServer);
    int32_t news = AddNews();
    int32_t gone2 = AddMail(kGoneServer);
    EXPECT_EQ(SendQueuedMessages(false, false, true), ID_RESULT_YES);
    EXPECT_EQ(sent, (std::vector<int32_t>{good, news}));
    EXPECT_EQ(priorities, (std::vector<int>{kSendPriorityHigh, kSendPriorityHigh}));
    // Two e-mails are affected, yet the tip comes up once for the whole send and not once per row.
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), 12501), 1);
    EXPECT_TRUE(List()->GetSelection().Test(gone1) && List()->GetSelection().Test(gone2));

    // With no outgoing server at all nothing is sent: the user is told.
    sent.clear();
    // The article needs no outgoing mail server, but it is held back too: the whole send is given
    // up with a cancel result.
    SmtpServerMgrX::ReplaceServers(SmtpServers());
    EXPECT_EQ(SendQueuedMessages(false, false, false), ID_RESULT_CANCEL);
    EXPECT_TRUE(sent.empty());
    // The vector was not cleared after the first send, so this also shows that the missing server
    // brought up no plain message box there.
    EXPECT_EQ(boxes, std::vector<uint32_t>{11108});
}

TEST_F(OutboxTest, SendQueuedMessagesIsTheActionMenusCommand)
{
    CreateGlobalCmdHandlers();
    wxUpdateUIEvent update(CM_SENDMESSAGES);
    // An update event that no handler took would say nothing about the command, so the test stops
    // here if it went unhandled.
    ASSERT_TRUE(GlobalCmdEvtHandler::DispatchToAll(update));
    EXPECT_FALSE(update.GetEnabled());  // nothing queued
    int32_t row = AddNews();
    // A fresh event is needed, because the first one still carries the answer given for the empty
    // queue.
    wxUpdateUIEvent again(CM_SENDMESSAGES);
    GlobalCmdEvtHandler::DispatchToAll(again);
    EXPECT_TRUE(again.GetEnabled());
    wxCommandEvent command(wxEVT_MENU, CM_SENDMESSAGES);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(command));
    DestroyGlobalCmdHandlers();
    EXPECT_EQ(sent, std::vector<int32_t>{row});
    // The menu command sends at once, without the question.
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(OutboxTest, ClosingWithMessagesQueuedAsksFirst)
{
    // The setting is global, so its value is kept here and written back at the end.
    const int32_t before = GetParamInt(PRM_Confirm_SendOnClose);
    EXPECT_EQ(AskExitSend(), ID_RESULT_NO);  // nothing queued: no question
    AddNews();
    // With the setting off the answer is "no" although an article waits: the exit goes on and the
    // message stays in the queue.
    SetParamInt(PRM_Confirm_SendOnClose, 0);
    EXPECT_EQ(AskExitSend(), ID_RESULT_NO);
    EXPECT_TRUE(dialogs.empty());
    SetParamInt(PRM_Confirm_SendOnClose, 1);
    answerQuery = [] {
        SendMsgsQueryDlg* dialog = ShownQuery();
        ASSERT_NE(dialog, nullptr);
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(AskExitSend(), ID_RESULT_CANCEL);  // the exit stops
    EXPECT_EQ(dialogs, std::vector<int>{SendMsgsQueryDlg::kHelpId});
    EXPECT_TRUE(sent.empty());
    SetParamInt(PRM_Confirm_SendOnClose, before);
}

TEST_F(OutboxTest, ComposingWithAttachmentsOpensANewEmail)
{
    // Stands in for the service that opens composition windows. It records each request and
    // reports success, so the test can check what was asked for without a window.
    struct Composer : ComposeService {
        bool OpenNewMessage(const NewMessageRequest& request) override
        {
            requests.push_back(request);
            return true;
        }
        std::vector<NewMessageRequest> requests;
    } composer;
    MsgFields fields;
    fields.Add("To", "b@example.com");
    fields.Add("Subject", "files");
    ComposeService* previous = SetComposeService(&composer);
    EXPECT_TRUE(ComposeWithAttachments(fields, "See them.", {"/tmp/a.txt", "/tmp/b.png"}));
    // The composer lives on this function's stack, so it is taken out right after the call, ahead
    // of the ASSERT, which would leave the function early.
    SetComposeService(previous);
    ASSERT_EQ(composer.requests.size(), 1u);
    const NewMessageRequest& request = composer.requests[0];
    EXPECT_TRUE(request.mail);
    // The To and Subject fields arrive as the request's own members, while the text and the file
    // paths are passed through unchanged and in order.
    EXPECT_EQ(request.recipient, "b@example.com");
    EXPECT_EQ(request.subject, "files");
    EXPECT_EQ(request.body, "See them.");
    EXPECT_EQ(request.attachments, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b.png"}));
}

// ---- the sending view ------------------------------------------------------------------

class SendingViewTest : public OutboxTest {
protected:
    void SetUp() override
    {
        OutboxTest::SetUp();
        // The logger captures nothing and therefore writes through the static Logged(). An entry
        // is the folder's path, a blank and the subject.
        m_previousLogger = SetSentMailLogger([](FolderId, const std::string& folder, const MsgFields& fields) {
            Logged().push_back(folder + " " + fields.GetByName("Subject"));
        });
        Logged().clear();
    }
    void TearDown() override
    {
        SetSentMailLogger(m_previousLogger);
        OutboxTest::TearDown();
    }
    static std::vector<std::string>& Logged()
    {
        // The list outlives the single test, which is why SetUp clears it, and the filing test
        // does so again before each case.
        static std::vector<std::string> logged;
        return logged;
    }
    // The message's fields with the filing the test asks for.
    static MsgFields Filing(int32_t kind, int32_t mode, FolderId folder)
    {
        // Mode 0 keeps no copy, 1 keeps the message in the Outbox, and 2 files it in the folder
        // given. The kind also picks the subject, which later shows up in the log entry.
        MsgPropsLine line;
        line.version = 1;
        line.kind = kind;
        line.filingMode = mode;
        line.filingFolder = folder;
        MsgFields fields;
        fields.Add("Subject", kind == MSGKIND_MAIL ? "mail" : "news");
        line.Format(fields);
        return fields;
    }
    // Status 6 means queued, and 5 is what a message has once it was sent and kept.
    int Status(ArticleList& list, int32_t row) { return list.GetRow(row, false).GetBodyState(); }
    static void ClearList(ArticleList& list)
    {
        // The rows are gathered first and deleted in one call under the list's lock, so no row
        // number goes stale halfway. An empty list is left alone.
        BitSet rows;
        for (int32_t row = 0; row < list.GetRowCount(); ++row)
            rows.Set(row);
        ArticleListLock lock(list);
        if (!rows.IsEmpty())
            list.GetData()->DeleteRows(rows, true);
    }

    SentMailLogger m_previousLogger = nullptr;
};

TEST_F(SendingViewTest, TheRowIsMarkedWhileATaskHoldsIt)
{
    int32_t row = AddNews();
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 1);
    {
        // The mark lasts as long as the view: the constructor sets it and the end of this block
        // takes it away. A row number alone does not identify the message, so IsRow also compares
        // the folder.
        MsgView view(nullptr, List(), row);
        EXPECT_TRUE(view.IsMarked());
        EXPECT_TRUE(view.IsRow(kOutbox, row));
        EXPECT_FALSE(view.IsRow(kSent, row));
        EXPECT_TRUE(List()->GetSecondSendSet().Test(row));
        EXPECT_EQ(GetOutboxMgr().QueuedCount(), 0);  // not sent twice
    }
    EXPECT_FALSE(List()->GetSecondSendSet().Test(row));
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 1);
}

TEST_F(SendingViewTest, TheStartUpGivesTheTasksTheRowsSendingView)
{
    // The outbox is closed and the factory removed, so whatever works after the start-up step was
    // set up by that step: the open list as well as the factory.
    GetOutboxMgr().Close();
    SendingRowFactory previous = SetSendingRowFactory(nullptr);
    RunStartupStep(StartupStep::Outbox);
    ASSERT_NE(List(), nullptr);
    int32_t row = AddNews();
    std::unique_ptr<SendingRow> sending = MakeSendingRow(nullptr, List(), row);
    EXPECT_NE(dynamic_cast<MsgView*>(sending.get()), nullptr);
    EXPECT_TRUE(List()->GetSecondSendSet().Test(row));
    // Destroying the object through its SendingRow pointer must release the row just as a MsgView
    // on the stack does.
    sending.reset();
    EXPECT_FALSE(List()->GetSecondSendSet().Test(row));
    SetSendingRowFactory(previous);
}

TEST_F(SendingViewTest, AFinishedSendIsFiledAsTheMessageAsks)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t mode;
        FolderId folder;
        int outboxRows;  // after filing
        int sentRows;
        bool logged;
    };
    // Only the filing mode decides where the row ends up. Mode 1 leaves the one row in the Outbox,
    // mode 2 moves it to Sent, and mode 0 leaves neither list with a row. Logging is for e-mail
    // alone, so the article filed in the same folder gives no entry.
    const Case cases[] = {
        {"news, no copy", MSGKIND_ARTICLE, 0, 0, 0, 0, false},
        {"news, kept in the Outbox", MSGKIND_ARTICLE, 1, 0, 1, 0, false},
        {"news, filed in Sent", MSGKIND_ARTICLE, 2, kSent, 0, 1, false},
        {"mail, filed in Sent", MSGKIND_MAIL, 2, kSent, 0, 1, true},
    };
    ArticleListView sentView(ArticleList::MakeKey(kSent), true, false);
    ArticleList* sentList = sentView.GetArticleList();
    ASSERT_NE(sentList, nullptr);
    // With GMT dates the expected text does not depend on the time zone of the machine: 1000000000
    // seconds after the epoch is 01:46:40 on 9 September 2001, written with +0000.
    SetParamBool(PRM_Message_GMTDates2, true);
    // The kept copy carries the Date the message went out with.
    auto dateOf = [](ArticleList& list, int32_t row) { return list.GetMessage(row)->GetFields().Get(MsgField::Date); };
    const std::string delivered = "Sun, 09 Sep 2001 01:46:40 +0000";
    for (const Case& c : cases) {
        // Both lists start empty in each case, so the counts belong to this case alone and a filed
        // copy is row 0.
        ClearList(*List());
        ClearList(*sentList);
        Logged().clear();
        const bool mail = c.kind == MSGKIND_MAIL;
        int32_t row = mail ? AddMail(kServer) : AddNews();
        MsgFields fields = Filing(c.kind, c.mode, c.folder);
        MessageProps props(fields, true, false);
        MsgView view(nullptr, List(), row);
        // The first argument is the transport's result, 0 for success, and the second tells
        // whether the mail transport reports. The filing follows the fields passed in here, not
        // those stored with the row.
        EXPECT_TRUE(view.OnSent(0, mail, 1000000000, nullptr, fields, props)) << c.what;
        // The view still exists, but a finished send has already released the row.
        EXPECT_FALSE(view.IsMarked()) << c.what;
        EXPECT_EQ(List()->GetRowCount(), c.outboxRows) << c.what;
        EXPECT_EQ(sentList->GetRowCount(), c.sentRows) << c.what;
        // This holds for the copy kept in the Outbox too: its status became 5, so it is not sent
        // again.
        EXPECT_EQ(GetOutboxMgr().QueuedCount(), 0) << c.what;
        if (c.outboxRows) {
            EXPECT_EQ(Status(*List(), row), 5) << c.what;
            EXPECT_EQ(dateOf(*List(), row), delivered) << c.what;
        } else {
            // The message has left the Outbox, so the view must not go on pointing at a row number
            // that another message could take.
            EXPECT_EQ(view.GetRowNumber(), -1) << c.what;
        }
        if (c.sentRows) {
            EXPECT_EQ(Status(*sentList, 0), 5) << c.what;
            EXPECT_EQ(sentList->GetRow(0, true).date, 1000000000) << c.what;
            EXPECT_EQ(dateOf(*sentList, 0), delivered) << c.what;
        }
        EXPECT_EQ(Logged(), c.logged ? std::vector<std::string>{GetFolderMgr()->GetFolderPath(kSent) + " mail"}
                                     : std::vector<std::string>{})
            << c.what;
    }
}

// A composed message stored with its Date, refused once and sent later: the copy in
// Sent has the Date of the delivery, and its text and attached file as stored.
TEST_F(SendingViewTest, TheSentCopyOfAComposedMessageIsTheMessageAsDelivered)
{
    SetParamBool(PRM_Message_GMTDates2, true);
    ArticleListView sentView(ArticleList::MakeKey(kSent), true, false);
    ArticleList* sentList = sentView.GetArticleList();
    ASSERT_NE(sentList, nullptr);
    const std::string file = PathOf("notes.txt");
    testsupport::WriteFileText(file, "attached\r\n");
    MsgFields fields = Filing(MSGKIND_MAIL, 2, kSent);
    fields.Add("To", "b@example.com");
    Message composed(true, Ptr<MsgFields>(new MsgFields(fields)), Ptr<std::string>(new std::string("Body line\r\n")),
                     0);
    composed.GetParts().Append(
        Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, file, "", "text/plain", ""));
    // Three different times are used: stored at 900000000, refused at 950000000, delivered at
    // 1000000000. The Date of the copy thus shows which of them was taken.
    const int32_t row = composed.StoreComposed(fields, List(), -1, 0, 6, 900000000);
    ASSERT_GE(row, 0);
    std::unique_ptr<Message> stored = List()->GetMessage(row);
    const std::string storedDate = stored->GetFields().Get(MsgField::Date);
    ASSERT_FALSE(storedDate.empty());
    // The text is decoded from the stored message and compared with the copy later, so whatever
    // storing did to it counts as the expected form.
    std::ostringstream before;
    ASSERT_TRUE(stored->DecodePart(true, before));
    const int32_t parts = stored->GetParts().GetCount();
    MessageProps props(fields, true, false);
    {
        // The block ends the first view and with it the mark, so the second attempt takes a free
        // row, as a later send would.
        MsgView view(nullptr, List(), row);
        EXPECT_FALSE(view.OnSent(1, true, 950000000, nullptr, fields, props));  // refused
    }
    EXPECT_EQ(List()->GetMessage(row)->GetFields().Get(MsgField::Date), storedDate);
    {
        MsgView view(nullptr, List(), row);
        EXPECT_TRUE(view.OnSent(0, true, 1000000000, nullptr, fields, props));
    }
    ASSERT_EQ(sentList->GetRowCount(), 1);
    std::unique_ptr<Message> copy = sentList->GetMessage(0);
    EXPECT_EQ(copy->GetFields().Get(MsgField::Date), "Sun, 09 Sep 2001 01:46:40 +0000");
    // Makes sure the check before it means something: had the message been stored with the
    // delivery's Date, an unchanged copy would pass as well.
    EXPECT_NE(storedDate, "Sun, 09 Sep 2001 01:46:40 +0000");
    EXPECT_EQ(copy->GetFields().Get(MsgField::To), "b@example.com");
    std::ostringstream after;
    ASSERT_TRUE(copy->DecodePart(true, after));
    EXPECT_EQ(after.str(), before.str());
    ASSERT_EQ(copy->GetParts().GetCount(), parts);
    // The attached file was appended last, so it is the last part, and it still refers to the file
    // by the same path.
    EXPECT_EQ(copy->GetParts().GetAt(parts - 1).path, file);
}

TEST_F(SendingViewTest, AFailedTransportLeavesTheRowQueuedAndUnfiled)
{
    ArticleListView sentView(ArticleList::MakeKey(kSent), true, false);
    int32_t mail = AddMail(kServer);
    int32_t news = AddNews(6, true);  // an article with a mail copy
    MsgFields mailFields = Filing(MSGKIND_MAIL, 2, kSent);
    MessageProps mailProps(mailFields, true, false);
    MsgFields newsFields = Filing(MSGKIND_ARTICLE, 2, kSent);
    MessageProps newsProps(newsFields, true, false);
    {
        MsgView view(nullptr, List(), mail);
        EXPECT_FALSE(view.OnSent(1, true, 0, nullptr, mailFields, mailProps));
    }
    {
        // Posted, but the mail copy is still due: it waits.
        MsgView view(nullptr, List(), news);
        // The news transport succeeded, but a row with a mail copy is finished only when the copy
        // is out too. OnSent returns false, and the article stays in the Outbox with status 6.
        EXPECT_FALSE(view.OnSent(0, false, 0, nullptr, newsFields, newsProps));
    }
    EXPECT_EQ(List()->GetRowCount(), 2);
    EXPECT_EQ(sentView.GetArticleList()->GetRowCount(), 0);
    EXPECT_EQ(Status(*List(), mail), 6);
    EXPECT_EQ(Status(*List(), news), 6);
    // Both views are gone by now, so neither row is marked any more and both count as queued
    // again.
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 2);
    EXPECT_TRUE(Logged().empty());
    {
        // The copy sent: now the article is filed.
        MsgView view(nullptr, List(), news);
        EXPECT_TRUE(view.OnSent(0, true, 0, nullptr, newsFields, newsProps));
    }
    EXPECT_EQ(List()->GetRowCount(), 1);
    EXPECT_EQ(sentView.GetArticleList()->GetRowCount(), 1);
    // The article moved to Sent; the e-mail refused above is the one still waiting.
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 1);
}

} // namespace outboxtest

namespace outboxtest {

TEST(OutboxStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    // FormatConversions gives the conversions found in a string. A translated text must have
    // exactly those its caller fills in: one string here, none for the tip below. A mismatch would
    // make the formatting read an argument that was not passed.
    EXPECT_EQ(FormatConversions(Resources::GetString(10677)), "s");  // the Trash folder's name
    EXPECT_FALSE(Resources::GetString(12501).empty());
    EXPECT_EQ(FormatConversions(Resources::GetString(12501)), "");
}

} // namespace outboxtest
