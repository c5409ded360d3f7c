// Handing a composed message over from its window (under Xvfb): the questions on the
// way to sending, answered through the message-box hook; what is stored and queued;
// the spelling check that may come first; the contacts remembered only once the
// message was stored; the close and shut-down questions.
#include "base/Format.h"
#include "base/StringUtil.h"
#include "browser/FolderChoosers.h"
#include "browser/FolderTree.h"
#include "compose/format/MsgFormatter.h"
#include "content/Message.h"
#include "content/MsgProps.h"
#include "compose/address/BadAdrsDlg.h"
#include "compose/format/MsgFormatter.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Signatures.h"
#include "compose/send/Outbox.h"
#include "compose/spell/SpellDlg.h"
#include "compose/window/SendDialogs.h"
#include "content/Charset.h"
#include "content/CharsetMgr.h"
#include "content/ContentInstall.h"
#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "shell/app/ProductTexts.h"
#include "store/DefGroupProps.h"
#include "store/FolderOpsServices.h"
#include "store/PropsServices.h"
#include "store/StoredHeader.h"
#include "store/GroupProps.h"
#include "store/OutgoingFormat.h"
#include "tests/compose/MsgWinFixture.h"
#include "tests/compose/SpellTestSupport.h"
#include "tests/support/ShippedLocales.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include <wx/checklst.h>
#include <wx/listbox.h>

namespace msgwinsubmittest {

using namespace msgwin;
using msgwintest::MsgWinTest;

// One call the program made to the send handler, kept in place of a real send. The row is the
// message's position in the Outbox, and the priority is the one the send was queued with.
struct QueuedSend {
    int32_t row;
    int priority;
};

// Fixture for submitting from a composition window. A test opens a window, sets "answer" to what
// the message boxes shall return, submits, and then compares the text ids in "boxes", the row
// count of the Outbox, the queue marks and whether the window is still open. Sends do not reach a
// server: the handler set here only notes them in "sends".
class MsgWinSubmitTest : public MsgWinTest {
protected:
    void SetUp() override
    {
        MsgWinTest::SetUp();
        // The servers in use are copied before the list is replaced, so TearDown can put them
        // back. The new list holds a single loopback server, and the default setting is pointed at
        // 1 to name it. A test that sets another number, such as 9, gets a default server that
        // does not exist.
        SmtpServerMgrX::CopyServers(m_savedSmtp);
        SmtpServers servers;
        servers.CreateServer("Loopback mail", "127.0.0.1", 0, "", false, "", false, 0);
        SmtpServerMgrX::ReplaceServers(servers);
        SetParamInt(PRM_EMail_DefaultSMTPServer, 1);
        // The handler keeps a pointer to this fixture, so it must be taken out again before the
        // fixture goes. Setting it returns the handler it displaces, which TearDown reinstalls.
        m_previousQueue =
            SetQueueSendHandler([this](ArticleList&, int32_t row, int priority) { sends.push_back({row, priority}); });
        // The Outbox has to be open before its list can be fetched. The ASSERT ends SetUp early
        // when there is no list, because the tests use the pointer without looking at it again.
        GetOutboxMgr().Open();
        outbox = GetOutboxMgr().GetList();
        ASSERT_NE(outbox, nullptr);
    }
    void TearDown() override
    {
        // The send handler goes first, as it points into this object, then the servers, and the
        // base class comes last so that what it set up is still there while the rest is undone.
        SetQueueSendHandler(m_previousQueue);
        SmtpServerMgrX::ReplaceServers(m_savedSmtp);
        MsgWinTest::TearDown();
    }

    // An e-mail ready to go: a recipient, a sender and a subject unless given.
    MsgWin* OpenMail(std::vector<std::pair<std::string, std::string>> fields = {
                         {"To", "ann@example.com"}, {"From", "Me <me@example.org>"}, {"Subject", "Lunch"}})
    {
        // Fields passed by a caller replace the three defaults as a whole; they are not merged. A
        // test that gives its own list and still wants a sender or a subject must name them again.
        return OpenNew(true, fields);
    }
    // Idle processing runs first, because a closed window is destroyed later and not during the
    // call that closes it. After that the pointer is only compared with the open windows and not
    // followed, so a test may ask about a window that has already been destroyed.
    bool IsOpen(MsgWin* window)
    {
        wxTheApp->ProcessIdle();
        const auto& open = MsgWinMap::Get().Windows();
        return std::find(open.begin(), open.end(), window) != open.end();
    }
    // The queue mark of a message is its row's bit in the Outbox list's selection. A row that is
    // stored but not selected there is a draft.
    bool Queued(int32_t row) { return outbox->GetSelection().Test(row); }

    // Borrowed from the Outbox manager, not owned. Closing the Outbox ends the pointer's use, so a
    // test that closes and reopens it must fetch the list again, as the contacts test does.
    ArticleList* outbox = nullptr;
    std::vector<QueuedSend> sends;
    SmtpServers m_savedSmtp;
    QueueSendFn m_previousQueue;
};

// Runs one submission per table row and checks four results: the questions asked, whether a row
// was added, whether that row is queued, and whether the window closed.
TEST_F(MsgWinSubmitTest, EachQuestionOnTheWayStopsOrLetsThroughAsAnswered)
{
    const std::vector<std::pair<std::string, std::string>> noSubject = {{"To", "ann@example.com"},
                                                                         {"From", "me@example.org"}};
    const std::vector<std::pair<std::string, std::string>> noSender = {{"To", "ann@example.com"},
                                                                        {"Subject", "Lunch"}};
    const std::vector<std::pair<std::string, std::string>> ready = {
        {"To", "ann@example.com"}, {"From", "me@example.org"}, {"Subject", "Lunch"}};
    // A row of the table. "boxes" holds the text ids expected in the order asked, and an empty
    // list means no question at all. "queued" counts only where "stored" is true, since without a
    // new row there is nothing to look up.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> fields;
        StoreMode mode;
        bool checkOnly;
        std::function<void()> setUp;
        int answer;
        std::vector<uint32_t> boxes;
        bool stored;
        bool queued;
        bool closes;
    };
    const auto nothing = [] {};
    // These two differ on purpose. With an empty server list a queued message is refused with
    // 12327, while with a server present but the default set to 9 a send now is offered the queue
    // through 12500.
    const auto noServers = [] { SmtpServerMgrX::ReplaceServers(SmtpServers()); };
    const auto goneServer = [] { SetParamInt(PRM_EMail_DefaultSMTPServer, 9); };
    // Traced for the first two rows: a message without a subject asks 11164. No leaves the row
    // count as it was and the window open; Yes adds one row, marks it queued and closes the
    // window.
    const Case cases[] = {
        {"no subject, No", noSubject, StoreMode::Queue, false, nothing, ID_RESULT_NO, {11164}, false, false, false},
        {"no subject, Yes", noSubject, StoreMode::Queue, false, nothing, ID_RESULT_YES, {11164}, true, true, true},
        // A draft asks about nothing: no subject, no sender, no server.
        {"save", {{"To", "ann@example.com"}}, StoreMode::Save, false, noServers, ID_RESULT_CANCEL, {}, true, false,
         false},
        {"check only", ready, StoreMode::Save, true, nothing, ID_RESULT_OK, {11172}, false, false, false},
        {"check only, quietly", ready, StoreMode::Save, true, [] { SetParamBool(PRM_Spelling_OkMessage, false); },
         ID_RESULT_OK, {}, false, false, false},
        {"no mail server", ready, StoreMode::Queue, false, noServers, ID_RESULT_OK, {12327}, false, false, false},
        {"no sender", noSender, StoreMode::Queue, false, nothing, ID_RESULT_OK, {13334}, false, false, false},
        // Send now through a server that is gone: OK queues it instead.
        {"gone server, OK", ready, StoreMode::SendNow, false, goneServer, ID_RESULT_OK, {12500}, true, true, true},
        {"gone server, Cancel", ready, StoreMode::SendNow, false, goneServer, ID_RESULT_CANCEL, {12500}, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        MsgWin* window = OpenNew(true, c.fields);
        ASSERT_NE(window, nullptr);
        // The count before the submission is also the index the new message gets, since it is
        // appended. With 3 rows before, a stored message is row 3, which is why Queued is asked
        // about "before" below.
        const int32_t before = outbox->GetRowCount();
        boxes.clear();
        answer = c.answer;
        // True is expected in each of these cases, including those a question stopped, so the
        // result does not tell whether the message was stored. The row count decides that. The
        // fourth argument is false just for Save, whose window is expected to stay.
        EXPECT_TRUE(window->GetMsgClient()->SubmitMessage(c.mode, c.checkOnly, false, c.mode != StoreMode::Save,
                                                          false));
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(outbox->GetRowCount(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(IsOpen(window), !c.closes);
        if (c.stored) {
            EXPECT_EQ(Queued(before), c.queued);
        }
        // Nothing was sent at once: a gone server only queues.
        EXPECT_TRUE(sends.empty());
        // A stopped submission leaves its window behind, and it must go before the next case opens
        // one. The check comes first because a window that closed itself may already be deleted.
        if (IsOpen(window))
            window->Destroy();
        wxTheApp->ProcessIdle();
        // Puts back whatever the case's setUp changed: the server list, the default server and the
        // spelling message. Without this "no mail server" would make the later cases fail for the
        // wrong reason.
        SmtpServers servers;
        servers.CreateServer("Loopback mail", "127.0.0.1", 0, "", false, "", false, 0);
        SmtpServerMgrX::ReplaceServers(servers);
        SetParamInt(PRM_EMail_DefaultSMTPServer, 1);
        SetParamBool(PRM_Spelling_OkMessage, true);
    }
}

TEST_F(MsgWinSubmitTest, SendNowQueuesTheTasksAtItsPriorityAndNewsWithACcGoesAsMailToo)
{
    // Shift held: ahead of everything.
    MsgWin* first = OpenMail();
    ASSERT_NE(first, nullptr);
    // The last argument stands for the held Shift key. It lifts the priority to 6, while the same
    // send through the menu command further down gets 4.
    EXPECT_TRUE(first->GetMsgClient()->SubmitMessage(StoreMode::SendNow, false, false, true, true));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].row, 0);
    EXPECT_EQ(sends[0].priority, 6);
    EXPECT_FALSE(IsOpen(first));

    // The menu command without Shift: the priority of posts without attachments.
    MsgWin* second = OpenNew(false, {{"Newsgroups", "alt.test"}, {"Cc", "ann@example.com"},
                                     {"From", "me@example.org"}, {"Subject", "Cross"}});
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Command(second->GetMsgClient(), CM_ARTICLESENDNOW));
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].row, 1);
    EXPECT_EQ(sends[1].priority, 4);
    EXPECT_FALSE(IsOpen(second));
    // The row stays a news article, with "mail" false, although it has a Cc. The e-mail copy is
    // carried by a flag on the same row, not by a second row.
    ArticleRow row = outbox->GetRow(1, false);
    EXPECT_FALSE(row.mail);
    EXPECT_TRUE(row.option2) << "the e-mail copy is due";
    std::unique_ptr<Message> stored = outbox->GetMessage(1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetFields().Get(MsgField::Subject), "Cross");
    EXPECT_FALSE(stored->GetFields().GetByName("X-Pelbo-Format").empty());

    // Send later: queued, and nothing starts.
    MsgWin* third = OpenMail();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(Command(third->GetMsgClient(), CM_ARTICLEQUEUE));
    // Still two sends from the messages before: queueing marks row 2 and leaves the handler alone.
    // The counts in this test run on, so a step added in between shifts the rows and sizes that
    // follow.
    EXPECT_EQ(sends.size(), 2u);
    EXPECT_FALSE(IsOpen(third));
    EXPECT_TRUE(Queued(2));

    // Without a recipient neither send goes anywhere.
    MsgWin* empty = OpenNew(true, {{"From", "me@example.org"}, {"Subject", "Nobody"}});
    ASSERT_NE(empty, nullptr);
    const int32_t rows = outbox->GetRowCount();
    // The command reports that it was handled even though nothing was stored. The unchanged row
    // count and the window that stays open are what show that the message was held back.
    EXPECT_TRUE(Command(empty->GetMsgClient(), CM_ARTICLESENDNOW));
    EXPECT_TRUE(Command(empty->GetMsgClient(), CM_ARTICLEQUEUE));
    EXPECT_EQ(outbox->GetRowCount(), rows);
    EXPECT_TRUE(IsOpen(empty));
}

// The conflict question has three ways out: Yes stores the message in spite of it, No keeps the
// window and opens the explanation, and Cancel keeps the window without one.
TEST_F(MsgWinSubmitTest, AConflictWithTheAdviceAsksAndNoExplains)
{
    int explained = 0;
    // Stands in for the recipient analysis and reports a persona conflict for whatever is in the
    // window, so the question depends only on the setting tested at the end.
    GetMsgWinServices().resolveRecipients = [](MsgWinClient&) {
        OutboundAnalysis analysis;
        analysis.personaConflict = true;
        return analysis;
    };
    GetMsgWinServices().showExplanation = [&](MsgWinClient&) { ++explained; };
    struct Case {
        int answer;
        bool stored;
        int explained;
    } cases[] = {{ID_RESULT_YES, true, 0}, {ID_RESULT_NO, false, 1}, {ID_RESULT_CANCEL, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        explained = 0;
        boxes.clear();
        answer = c.answer;
        MsgWin* window = OpenMail();
        ASSERT_NE(window, nullptr);
        const int32_t before = outbox->GetRowCount();
        window->GetMsgClient()->SubmitMessage(StoreMode::Queue, false, false, true, false);
        EXPECT_EQ(boxes, std::vector<uint32_t>{13341});
        EXPECT_EQ(outbox->GetRowCount(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(explained, c.explained);
        if (IsOpen(window))
            window->Destroy();
        wxTheApp->ProcessIdle();
    }
    // Switched off by its setting, the conflict asks nothing.
    SetParamBool(PRM_Message_ValidatePersonaConflict, false);
    // "answer" is still Cancel from the last case. Should the question come up after all, the
    // message would be held back and the window would stay open, so the two checks below catch it
    // from both sides.
    boxes.clear();
    MsgWin* window = OpenMail();
    ASSERT_NE(window, nullptr);
    window->GetMsgClient()->SubmitMessage(StoreMode::Queue, false, false, true, false);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(IsOpen(window));
}

// Fills just the text and the state that the memorize question looks at; the other members keep
// their defaults.
Recipient Entry(const std::string& item, int state)
{
    Recipient info;
    info.item = item;
    info.state = state;
    return info;
}

// Follows the contacts through a submission: the recipients are resolved, the user is asked about
// the new ones, the message is stored, and only then are the uses recorded and the sent mail
// learnt. The last case breaks the store to prove that order.
TEST_F(MsgWinSubmitTest, ContactsAreRememberedOnlyOnceTheMessageWasStored)
{
    int learnt = 0;
    GetMsgWinServices().learnSentMail = [&](MsgWinClient&) { ++learnt; };
    // "ann" is a contact of the book double below, which the address check does not ask.
    SetParamBool(PRM_Message_ValidateAddresses, false);
    // The address book: what it gives for the recipients, what it was asked about,
    // and each use recorded as "add|stamp item... (source)".
    struct {
        std::vector<Recipient> recipients;
        std::vector<std::string> resolved;
        std::vector<std::string> recorded;
    } contacts;
    // Gives back the recipients the case prepared, whatever text it is asked about, and appends
    // them to the caller's list as the real resolver would be expected to fill it. The text is
    // kept so the test can check what was looked up.
    GetMsgWinServices().resolveContacts = [&](const std::string& text, bool, const std::string&, bool, bool,
                                              const std::string&, bool, std::vector<Recipient>& list) {
        contacts.resolved.push_back(text);
        list.insert(list.end(), contacts.recipients.begin(), contacts.recipients.end());
    };
    GetMsgWinServices().recordContacts = [&](const std::vector<Recipient>& list, bool addNew,
                                             const std::string& source, bool) {
        std::string call = addNew ? "add" : "stamp";
        for (const Recipient& info : list)
            call += " " + info.item;
        contacts.recorded.push_back(call + " (" + source + ")");
    };
    // "question" is the id of the one box expected: 13378 when a single recipient is new, and the
    // dialog's help id when there are several. After Yes the new and the known recipients are
    // recorded in separate calls, the new ones first; after No just the known one is stamped.
    struct Case {
        const char* name;
        std::vector<Recipient> recipients;
        int answer;
        bool outbox;  // false: the store fails
        uint32_t question;
        std::vector<std::string> recorded;
        bool stored;
    } cases[] = {
        {"one new, Yes", {Entry("bob@example.com", RecipientNew), Entry("ann", RecipientKnown)},
         ID_RESULT_YES, true, 13378, {"add bob@example.com (reply)", "add ann (reply)"}, true},
        {"one new, No", {Entry("bob@example.com", RecipientNew), Entry("ann", RecipientKnown)},
         ID_RESULT_NO, true, 13378, {"stamp ann (reply)"}, true},
        {"one new, Cancel", {Entry("bob@example.com", RecipientNew)}, ID_RESULT_CANCEL, true, 13378, {},
         false},
        {"two new, No", {Entry("bob@example.com", RecipientNew), Entry("cy@example.com", RecipientNew),
                         Entry("ann", RecipientKnown)},
         ID_RESULT_NO, true, MemorizeContactsDlg::kHelpId, {"stamp ann (reply)"}, true},
        // The store fails after the question: nothing is recorded or learnt.
        {"store fails", {Entry("bob@example.com", RecipientNew), Entry("ann", RecipientKnown)},
         ID_RESULT_YES, false, 13378, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.recipients = c.recipients;
        contacts.recorded.clear();
        learnt = 0;
        boxes.clear();
        answer = c.answer;
        // Makes the store fail by leaving no Outbox: the manager is closed and no folder is named
        // as the special one. The question is still asked, as it comes before the store.
        if (!c.outbox) {
            GetOutboxMgr().Close();
            GetFolderMgr()->SetSpecialFolder(SFR_Outbox, 0);
        }
        MsgWin* window = OpenMail({{"To", "ann, bob@example.com"}, {"Cc", "cy@example.com"},
                                   {"From", "me@example.org"}, {"Subject", "Lunch"}});
        ASSERT_NE(window, nullptr);
        // False is expected only where the store itself fails. The user's Cancel stores nothing
        // either, yet it returns true, because the submission was dealt with.
        EXPECT_EQ(window->GetMsgClient()->SubmitMessage(StoreMode::Queue, false, false, true, false),
                  c.stored || c.outbox);
        // To and Cc are looked up in one call, joined by a comma without a blank. The list is
        // emptied at the end of each pass, so one entry here means one lookup per submission.
        EXPECT_EQ(contacts.resolved, std::vector<std::string>{"ann, bob@example.com,cy@example.com"});
        EXPECT_EQ(boxes, std::vector<uint32_t>{c.question});
        EXPECT_EQ(contacts.recorded, c.recorded);
        EXPECT_EQ(learnt, c.stored ? 1 : 0);
        EXPECT_EQ(IsOpen(window), !c.stored);
        // The window hears of the book's changes again afterwards.
        if (IsOpen(window)) {
            // Exactly one entry is wanted. None would leave the window deaf to changes in the
            // book, and two would mean it was subscribed again without having been taken out
            // first.
            EXPECT_EQ(std::count(book.subscribers.begin(), book.subscribers.end(),
                                 window->GetMsgClient()),
                      1);
            window->Destroy();
        }
        wxTheApp->ProcessIdle();
        contacts.resolved.clear();
        // The Outbox is named again before it is opened, and the list is fetched anew, since the
        // earlier pointer belonged to the Outbox that was closed.
        if (!c.outbox) {
            GetFolderMgr()->SetSpecialFolder(SFR_Outbox, msgwintest::kOutbox);
            GetOutboxMgr().Open();
            outbox = GetOutboxMgr().GetList();
        }
    }
}

// The dialog works on the caller's own vector: on OK the unchecked recipients are taken out of it.
// Both start checked, so the user has to act to leave one out.
TEST_F(MsgWinSubmitTest, TheContactsDialogKeepsTheCheckedRecipients)
{
    std::vector<Recipient> records = {Entry("bob@example.com", RecipientNew),
                                          Entry("cy@example.com", RecipientNew)};
    MemorizeContactsDlg dialog(nullptr, records);
    auto* list = dialog.FindControlOf<wxCheckListBox>(MemorizeContactsDlg::ID_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_TRUE(list->IsChecked(0) && list->IsChecked(1));
    dialog.CallAfter([&] {
        // None checked: nothing to add, OK is off.
        for (unsigned i : {0u, 1u}) {
            // Checking an item from code sends no event in wxWidgets. The event a click would send
            // is therefore made by hand, and the dialog updates its OK button from that.
            list->Check(i, false);
            wxCommandEvent changed(wxEVT_CHECKLISTBOX, MemorizeContactsDlg::ID_LIST);
            changed.SetInt(int(i));
            changed.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(changed);
        }
        EXPECT_FALSE(dialog.FindControl(ID_RESULT_OK)->IsEnabled());
        list->Check(1, true);
        wxCommandEvent changed(wxEVT_CHECKLISTBOX, MemorizeContactsDlg::ID_LIST);
        changed.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(changed);
        EXPECT_TRUE(dialog.FindControl(ID_RESULT_OK)->IsEnabled());
        uitest::Screenshot(&dialog, "DLG_MEMORIZE_CONTACTS");
        wxCommandEvent ok(wxEVT_BUTTON, ID_RESULT_OK);
        ok.SetEventObject(dialog.FindControl(ID_RESULT_OK));
        dialog.GetEventHandler()->ProcessEvent(ok);
    });
    // Without a hook the dialog really runs. The steps queued with CallAfter above wait for its
    // event loop and end it by pressing OK, so they must be queued before RunModal.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(dialog.RunModal(), ID_RESULT_OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].item, "cy@example.com");
}

// Replaces the speller with two services that only keep notes, so the test decides when a check
// runs and when it is done. What it proves is the waiting send: it is remembered by the window,
// and the end of the check carries it out.
TEST_F(MsgWinSubmitTest, ASendWaitsForTheSpellingCheckFirst)
{
    std::vector<std::string> checks;
    bool checking = false;
    GetMsgWinServices().startSpellCheck = [&](MsgWinClient&, bool clearChangeAll, bool beforeSend,
                                              const std::string&, const std::string& language) {
        // One string per check, for example "clear send enu": the list of words to change
        // throughout is cleared, the check comes before a send, and the language is enu. The later
        // checks in the same window start with "keep", so that list is cleared for the first one
        // only.
        checks.push_back(std::string(clearChangeAll ? "clear " : "keep ") + (beforeSend ? "send " : "alone ") +
                         language);
        checking = true;
    };
    GetMsgWinServices().spellChecking = [&](MsgWinClient&) { return checking; };
    SetParamBool(PRM_Spelling_AutoCheck, true);
    MsgWin* window = OpenMail();
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    client->GetEditor()->SetSpellLanguage("enu");
    window->GetMsgClient()->SetModified(true);

    // The send waits; while the check runs, spelling cannot start again.
    EXPECT_TRUE(Command(client, CM_ARTICLEQUEUE));
    EXPECT_EQ(checks, std::vector<std::string>{"clear send enu"});
    EXPECT_EQ(outbox->GetRowCount(), 0);
    EXPECT_TRUE(client->IsSendPending());
    EXPECT_FALSE(MenuState(client, CM_CHECKSPELLING).first);
    // A cancelled check leaves the send pending until the spelling command clears it.
    checking = false;
    // The menu item follows the spellChecking service and not the pending send, so it comes back
    // as soon as the check has stopped although a send is still waiting.
    EXPECT_TRUE(MenuState(client, CM_CHECKSPELLING).first);
    EXPECT_TRUE(Command(client, CM_CHECKSPELLING));
    EXPECT_FALSE(client->IsSendPending());
    EXPECT_EQ(checks.back(), "keep alone enu");
    // The end of this check stores nothing, because the spelling command has cleared the pending
    // send. Were it still set, the user would send a message by just checking its spelling.
    client->OnSpellCheckDone();
    EXPECT_EQ(outbox->GetRowCount(), 0);

    // Sent again: the finished check sends it and closes the window.
    checking = false;
    EXPECT_TRUE(Command(client, CM_ARTICLEQUEUE));
    EXPECT_EQ(checks.back(), "keep send enu");
    // The check is marked as over before the window is told so, in the order a real one ends. Only
    // now does the waiting message become row 0 and the window close.
    checking = false;
    client->OnSpellCheckDone();
    EXPECT_EQ(outbox->GetRowCount(), 1);
    EXPECT_FALSE(IsOpen(window));
    EXPECT_TRUE(Queued(0));
}

// The same course with the real spelling dialog and a tiny dictionary. The dialog is not modal to
// the test, so each button press is followed by pumping events until its effect shows.
TEST_F(MsgWinSubmitTest, TheSpellerChecksOnTheCommandAndBeforeASendWhichFinishSends)
{
    SetIniString("Lexicons", "tny", spelltest::TinyLine("Tiny", "custtny.tlx"));
    SpellDir::Reset();
    SetParamBool(PRM_Spelling_AutoCheck, true);
    MsgWin* window = OpenMail();
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    client->GetEditor()->SetSpellLanguage("tny");
    client->SetModified(true);

    // Check Spelling stops at "Body", which the small dictionary lacks; without a send
    // waiting there is no Finish, and Cancel ends the check.
    EXPECT_TRUE(MenuState(client, CM_CHECKSPELLING).first);
    EXPECT_TRUE(Command(client, CM_CHECKSPELLING));
    ASSERT_NE(SpellDlg::Open(), nullptr);
    EXPECT_EQ(SpellDlg::Open()->GetCurrentWord(), "Body");
    // The dialog exists with and without a waiting send; only the Finish button tells the two
    // apart. It is hidden here and shown once the check was started by a send.
    EXPECT_FALSE(SpellDlg::Open()->FindWindow(SpellDlg::ID_FINISH)->IsShown());
    uitest::ClickIn(SpellDlg::Open(), SpellDlg::ID_CANCEL);
    EXPECT_TRUE(uitest::PumpUntil([] { return SpellDlg::Open() == nullptr; }));
    EXPECT_EQ(outbox->GetRowCount(), 0);

    // With a send, the check stops there too and the send waits.
    EXPECT_TRUE(Command(client, CM_ARTICLEQUEUE));
    SpellDlg* dialog = SpellDlg::Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetCurrentWord(), "Body");
    EXPECT_TRUE(dialog->FindWindow(SpellDlg::ID_FINISH)->IsShown());
    EXPECT_FALSE(MenuState(client, CM_CHECKSPELLING).first);
    EXPECT_EQ(outbox->GetRowCount(), 0);
    // Finish gives up the rest of the check and lets the send go on, so "Body" goes out unchanged.
    // The new Outbox row is what the pumping waits for.
    uitest::ClickIn(dialog, SpellDlg::ID_FINISH);
    EXPECT_TRUE(uitest::PumpUntil([&] { return outbox->GetRowCount() == 1; }));
    EXPECT_EQ(SpellDlg::Open(), nullptr);
    EXPECT_FALSE(IsOpen(window));
    EXPECT_TRUE(Queued(0));
    SpellDir::Reset();
    GetParamsStatics().Ini().ClearSection("Lexicons");
}

// Saving and closing share one rule: a question is asked only if a stored message has changes that
// would be lost. A message that was not stored yet is kept as a draft instead.
TEST_F(MsgWinSubmitTest, SavingKeepsTheWindowAndTheProgramsEndKeepsANewMessage)
{
    MsgWin* window = OpenMail();
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    client->SetModified(true);
    // Save without closing: stored as a draft, the window stays and counts unchanged.
    SetParamBool(PRM_Message_SaveCloses, false);
    EXPECT_TRUE(Command(client, CM_ARTICLESAVE));
    EXPECT_EQ(outbox->GetRowCount(), 1);
    EXPECT_FALSE(Queued(0));
    EXPECT_TRUE(IsOpen(window));
    EXPECT_FALSE(client->IsModified());
    EXPECT_TRUE(window->IsSavable());

    // At the program's end a message never stored is kept without a question; a stored
    // one is asked about only when changed.
    boxes.clear();
    MsgWin* fresh = OpenMail();
    ASSERT_NE(fresh, nullptr);
    // Preparing to close is what stores the new message here, hence the second row. The other
    // window is stored and unchanged, so its turn adds no row and no question.
    EXPECT_TRUE(fresh->PrepareToClose());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(outbox->GetRowCount(), 2);
    EXPECT_TRUE(window->PrepareToClose());
    EXPECT_TRUE(boxes.empty());
    client->SetModified(true);
    answer = ID_RESULT_CANCEL;
    EXPECT_FALSE(window->PrepareToClose());
    EXPECT_EQ(boxes, std::vector<uint32_t>{11162});
    // No drops the changes, and the close that follows asks no more.
    answer = ID_RESULT_NO;
    // No lets the close go ahead and also settles the matter for the window: the close command
    // after it finds nothing left to ask. So 11162 appears twice in total, once for Cancel and
    // once for No.
    EXPECT_TRUE(window->PrepareToClose());
    EXPECT_TRUE(Command(client, CM_MSGWINCLOSE));
    EXPECT_EQ(boxes, (std::vector<uint32_t>{11162, 11162}));
    EXPECT_FALSE(IsOpen(window));
    EXPECT_EQ(outbox->GetRowCount(), 2);
}

TEST_F(MsgWinSubmitTest, TextTheCharsetCannotCarryAsksForAnother)
{
    // Under an 8-bit ANSI page the window's text is in the locale's page: the question
    // is the only way to a charset that carries it.
    testsupport::ShippedLocales locales(1252);
    // The charset table names the message's charset in its stored format field.
    ContentServices* previousServices = GetContentServices();
    StoredHeaderReader previousReader = SetStoredHeaderReader(nullptr);
    InstallContentServices();
    // Restores the content services and the header reader when the test leaves by any path,
    // including a failed ASSERT, which returns from the function at once.
    struct PutBack {
        ContentServices* services;
        StoredHeaderReader reader;
        ~PutBack()
        {
            SetStoredHeaderReader(reader);
            SetContentServices(services);
            SetRfc822DateParser(nullptr);
        }
    } putBack{previousServices, previousReader};
    const Charset* latin1 = FindCharsetByName("iso-8859-1");
    ASSERT_NE(latin1, nullptr);
    uint32_t cyrillic = 0;
    for (const MsgLocale& locale : TheFontMgr().Locales())
        if (locale.name == "Cyrillic")
            cyrillic = locale.uid;
    // Zero means that no locale of that name was found. The Cyrillic cases need a real one, since
    // the locale decides how the bytes of the body are read.
    ASSERT_NE(cyrillic, 0u);
    // The body is held in the local charset of the message's locale: Western text in
    // windows-1252, Cyrillic in windows-1251 ("Привет, мир!").
    const char* const western = "Gr\xFC\xDF aus K\xF6ln.\r\n";
    const char* const russian = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\r\n";
    struct Case {
        const char* name;
        uint32_t locale;
        const char* body;
        int answer;
        bool asked;
        bool stored;
        bool changed;  // stored in the charset chosen in the question
    };
    // The western bytes mean the same letters in windows-1252 and in Latin-1, so that message
    // needs no question, and its Cancel answer would show up as a lost message if one came. For
    // the Russian text, No stores it in Latin-1 all the same, and Cancel stores nothing.
    const Case cases[] = {
        {"Western text", 0, western, ID_RESULT_CANCEL, false, true, false},
        {"Cyrillic, Yes", cyrillic, russian, ID_RESULT_YES, true, true, true},
        {"Cyrillic, No", cyrillic, russian, ID_RESULT_NO, true, true, false},
        {"Cyrillic, Cancel", cyrillic, russian, ID_RESULT_CANCEL, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<MsgFields> fields(new MsgFields);
        fields->SetByName("To", "ann@example.com", 0);
        fields->SetByName("From", "me@example.org", 0);
        fields->SetByName("Subject", "Greetings", 0);
        MsgWin* window = MsgWin::Open(true, fields, Ptr<std::string>(new std::string(c.body)), c.locale);
        ASSERT_NE(window, nullptr);
        MsgWinClient* client = window->GetMsgClient();
        // A message fixed to Latin-1: nothing may pick another charset by itself.
        client->GetFormat().charset = latin1;
        client->GetFormat().autoCharset = 0;
        const Charset* offered = nullptr;  // the first charset the question offers
        int asked = 0;
        // Boxes that do not belong to the charset question are cancelled. For the question itself,
        // No and Cancel are returned without showing it, but Yes needs the real dialog, because
        // the charset chosen is read from its list.
        SetMessageBoxHook([&](const MessageBoxRequest& request) {
            auto* dialog = dynamic_cast<CharsetQueryDlg*>(request.parent);
            if (!dialog)
                return int(ID_RESULT_CANCEL);
            ++asked;
            if (auto* list = dialog->FindControlOf<wxListBox>(CharsetQueryDlg::ID_LIST); list && list->GetCount())
                offered = static_cast<const Charset*>(list->GetClientData(0));
            if (c.answer != ID_RESULT_YES)
                return c.answer;
            // Yes as the user presses it: on the first offered charset.
            dialog->CallAfter([dialog] {
                wxCommandEvent yes(wxEVT_BUTTON, ID_RESULT_YES);
                dialog->ProcessWindowEvent(yes);
            });
            return request.runDialog();
        });
        const int32_t before = outbox->GetRowCount();
        EXPECT_TRUE(client->SubmitMessage(StoreMode::Queue, false, false, true, false));
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_NE(offered, nullptr) << "no charset offered that carries Cyrillic";
        }
        ASSERT_EQ(outbox->GetRowCount(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(IsOpen(window), !c.stored);
        if (c.stored) {
            std::unique_ptr<Message> stored = outbox->GetMessage(before);
            ASSERT_NE(stored, nullptr);
            OutgoingFormat format;
            // The charset is read from the format field stored with the message. Comparing
            // pointers is enough, as the tests expect the same Charset object that the table or
            // the question's list gave out.
            ParseOutgoingFormat(stored->GetFields().GetByName("X-Pelbo-Format"), format);
            ASSERT_NE(format.charset, nullptr);
            if (c.changed) {
                EXPECT_EQ(format.charset, offered);
                EXPECT_NE(format.charset, latin1);
            } else {
                EXPECT_EQ(format.charset, latin1);
            }
        }
        if (IsOpen(window))
            window->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// Under UTF-8 what the user typed goes out as typed: text the fixed charset lacks
// sends the message in UTF-8, without a question and without '?' for a character.
TEST_F(MsgWinSubmitTest, TextTheCharsetCannotCarryGoesOutInUtf8)
{
    // 65001 is the code page number of UTF-8, so the window's text is UTF-8 here. In the test
    // before it was windows-1252, where the question was needed.
    testsupport::ShippedLocales locales(65001);
    const Charset* latin1 = FindCharsetByName("iso-8859-1");
    ASSERT_NE(latin1, nullptr);
    Ptr<MsgFields> fields(new MsgFields);
    fields->SetByName("To", "ann@example.com", 0);
    fields->SetByName("From", "me@example.org", 0);
    fields->SetByName("Subject", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x98\xBA", 0);
    MsgWin* window = MsgWin::Open(true, fields, Ptr<std::string>(new std::string("Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\r\n")), 0);
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    client->GetFormat().charset = latin1;
    client->GetFormat().autoCharset = 0;
    int asked = 0;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        if (dynamic_cast<CharsetQueryDlg*>(request.parent))
            ++asked;
        // Cancel is the answer that would stop the send. If any question came up, the row count
        // below would fail as well as the counter.
        return int(ID_RESULT_CANCEL);
    });
    const int32_t before = outbox->GetRowCount();
    EXPECT_TRUE(client->SubmitMessage(StoreMode::Queue, false, false, true, false));
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(outbox->GetRowCount(), before + 1);
    std::unique_ptr<Message> stored = outbox->GetMessage(before);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetFields().GetByName("Subject"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x98\xBA");
    // The charset the message goes out in is UTF-8, for its header and its text.
    MimeMapRef map;
    // Asks for the conversion with Latin-1 as the charset, the same fixed choice as in the window.
    // The subject holds Cyrillic letters and a symbol Latin-1 lacks, so the conversion has to move
    // to UTF-8 by itself.
    TheFontMgr().PrepareLocaleConversion(map, 0, 0, false, false, false, true, const_cast<Charset*>(latin1), false);
    const std::string subject = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x98\xBA";
    const std::string encoded = map.EncodeHeader(subject, false);
    // The name is read after the header was encoded. The encoded form must give the subject back
    // and consist of bytes below 0x80, since a classic mail header carries ASCII only.
    EXPECT_EQ(map.GetCharsetName(), "utf-8");
    EXPECT_EQ(DecodeHeaderWords(encoded), subject) << encoded;
    EXPECT_TRUE(std::all_of(encoded.begin(), encoded.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << encoded;
    if (IsOpen(window))
        window->Destroy();
    wxTheApp->ProcessIdle();
}

// What a server gets of a message: the formatter's articles, put together.
std::string Formatted(Message& message)
{
    // Works on a copy of the fields, so putting the message together leaves the message's own
    // header alone. Begin has to come before the first NextArticle, and each article is read until
    // Read returns 0 before the next is asked for.
    MsgFields fields = message.GetFields();
    MessageProps props(fields, true, false);
    MsgFormatter formatter(&message);
    FormatterPass pass;
    formatter.Begin(props, message.IsMail(), false, pass);
    std::string text, subject;
    uint32_t size = 0;
    while (formatter.NextArticle(subject, size)) {
        char buffer[4096];
        for (size_t n; (n = formatter.Read(buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
    }
    return text;
}

// Counts matches that do not overlap, because the search goes on behind the whole match: "aa" is
// found once in "aaa". The part must not be empty, or the search would stay on the same spot.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A message with a signature (and the tag line when asked for) goes out with each
// once: queued and sent as the out-box task sends it, and again after it was opened
// from the Outbox and queued once more. Sent from the window without storing, the
// formatter adds them itself.
TEST_F(MsgWinSubmitTest, TheSignatureAndTagLineGoOutOnce)
{
    Signatures signatures;
    const std::string line = "Seven Sig line";
    const uint32_t sig = signatures.AddSignature("Seven", "-- \r\n" + line + "\r\n", "").GetUid();
    SignatureMgrX::SetSignatures(signatures);
    const bool tagLine = GetParamBool(PRM_Message_SendTagLine);
    for (bool withTagLine : {false, true}) {
        SetParamBool(PRM_Message_SendTagLine, withTagLine);
        const std::string tagline = MakePostingTagline();
        const char* what = withTagLine ? "with the tag line" : "without it";
        // Checks the wire text for a single copy of the signature, the body and, if switched on,
        // the tag line. Counting matters here: a missing copy gives 0 and a doubled one 2, and
        // both fail.
        auto once = [&](const std::string& wire, const char* how) {
            EXPECT_EQ(Occurrences(wire, line), 1u) << what << ", " << how << ":\n" << wire;
            EXPECT_EQ(Occurrences(wire, "Body text"), 1u) << what << ", " << how;
            if (withTagLine) {
                EXPECT_EQ(Occurrences(wire, Trim(tagline)), 1u) << what << ", " << how << ":\n" << wire;
            }
        };

        MsgWin* window = OpenMail();
        ASSERT_NE(window, nullptr);
        auto* choice = window->GetMsgClient()->FindControlOf<SigChoice>(IDC_SIGNATURE);
        ASSERT_NE(choice, nullptr);
        choice->SelectItemData(ItemValue(sig));
        {
            // Not stored: the formatter adds what the store would have.
            MsgFields fields = window->GetMsgClient()->GetFields();
            MsgPropsLine props;
            props.Parse(fields, true);
            props.signatureId = sig;
            props.Format(fields);
            Message composed(true, Ptr<MsgFields>(new MsgFields(fields)), Ptr<std::string>(new std::string("Body text\r\n")), 0);
            once(Formatted(composed), "formatted from the window's text");
        }
        const int32_t row = outbox->GetRowCount();
        ASSERT_TRUE(window->GetMsgClient()->SubmitMessage(StoreMode::Queue, false, false, true, false));
        ASSERT_EQ(outbox->GetRowCount(), row + 1);
        std::unique_ptr<Message> stored = outbox->GetMessage(row);
        ASSERT_NE(stored, nullptr);
        Message queued(*stored, nullptr);  // as the out-box task reads it
        once(Formatted(queued), "queued");

        // Opened from the Outbox: the text holds the signature, the choice none.
        ASSERT_FALSE(IsOpen(window));
        MsgWin* again = MsgWin::EditStored(outbox, row);
        ASSERT_NE(again, nullptr);
        auto* choiceAgain = again->GetMsgClient()->FindControlOf<SigChoice>(IDC_SIGNATURE);
        ASSERT_NE(choiceAgain, nullptr);
        // Zero means no signature chosen. The stored text already holds it, so a choice other than
        // none would add it a second time at the next store.
        EXPECT_EQ(uint32_t(choiceAgain->GetSelectedItemData()), 0u) << what;
        const int32_t next = outbox->GetRowCount();
        ASSERT_TRUE(again->GetMsgClient()->SubmitMessage(StoreMode::Queue, false, false, true, false));
        // Queueing an edited message may replace its row or add one, so the count must merely not
        // shrink. The message is read from the last row in both cases.
        ASSERT_GE(outbox->GetRowCount(), next);
        std::unique_ptr<Message> restored = outbox->GetMessage(outbox->GetRowCount() - 1);
        ASSERT_NE(restored, nullptr);
        Message requeued(*restored, nullptr);
        once(Formatted(requeued), "opened and queued again");
        // Goes through a copy of the window list, as destroying windows changes the list they are
        // kept in.
        for (MsgWin* open : std::vector<MsgWin*>(MsgWinMap::Get().Windows()))
            open->Destroy();
        wxTheApp->ProcessIdle();
    }
    SetParamBool(PRM_Message_SendTagLine, tagLine);
    SignatureMgrX::SetSignatures(Signatures());
}

TEST_F(MsgWinSubmitTest, ANewDraftGoesToTheDraftsFolderWithTheWindowsFilingFolder)
{
    constexpr FolderId kMailDrafts = 0x22, kNewsDrafts = 0x23, kFiled = 0x24;
    // The filing control names folders by their paths in the tree.
    FolderTree root;
    // Declared after the tree, so it is destroyed before it. The program's root is back in place
    // by the time the local tree goes away.
    struct PutBack {
        FolderTree* root;
        ~PutBack() { SetFolderTreeRoot(root); }
    } putBack{SetFolderTreeRoot(&root)};
    for (auto [id, name] : {std::pair{kMailDrafts, "Drafts"}, {kNewsDrafts, "News drafts"}, {kFiled, "Kept"}}) {
        FolderRec rec;
        rec.id = id;
        rec.name = name;
        rec.state = FOLDER_LOADED;
        {
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        root.AddFolder(id);
    }
    GroupPropsBase saved;
    saved.AssignDefaults();
    GroupPropsBase defaults = saved;
    // These two settings name the drafts folders, the first for mail and the second for news, as
    // the saves below show. "saved" keeps the plain defaults, which name neither, and is put back
    // for the last part of the test.
    defaults.Set32(GP_FILING2 + 6, kMailDrafts);
    defaults.Set32(GP_FILING1 + 6, kNewsDrafts);
    SetDefaultGroupProps(defaults);
    ArticleListView mailDrafts(ArticleList::MakeKey(kMailDrafts), true, false);
    ArticleListView newsDrafts(ArticleList::MakeKey(kNewsDrafts), true, false);
    ASSERT_NE(mailDrafts.GetArticleList(), nullptr);
    ASSERT_NE(newsDrafts.GetArticleList(), nullptr);
    std::vector<std::string> texts;
    // Keeps the finished text instead of the id, because the close question is to be checked with
    // the subject filled in.
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        texts.push_back(request.text);
        return int(answer);
    });
    SetParamBool(PRM_Message_SaveCloses, false);

    MsgWin* window = OpenMail();
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    auto* filing = client->FindControlOf<MsgSentFolderList>(IDC_FOLDER);
    ASSERT_NE(filing, nullptr);
    EXPECT_TRUE(filing->IsEnabled());
    filing->SetFolder(kFiled);
    ASSERT_EQ(filing->GetFolder(), kFiled);
    client->SetModified(true);
    // With a drafts folder set, the first save goes there and the Outbox stays empty. The folder
    // picked in the window travels inside the message: mode 2 together with the folder's id.
    EXPECT_TRUE(Command(client, CM_ARTICLESAVE));
    EXPECT_EQ(outbox->GetRowCount(), 0);
    ASSERT_EQ(mailDrafts.GetArticleList()->GetRowCount(), 1);
    {
        std::unique_ptr<Message> stored = mailDrafts.GetArticleList()->GetMessage(0);
        ASSERT_NE(stored, nullptr);
        MessageProps props(stored->GetFields(), true, false);
        EXPECT_EQ(props.FilingMode(), 2);
        EXPECT_EQ(props.FilingFolder(), kFiled);
    }
    // The close question names the window.
    client->SetModified(true);
    answer = ID_RESULT_CANCEL;
    EXPECT_FALSE(window->PrepareToClose());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], FormatMsg(11162, "Lunch"));
    // Sent later, the stored draft moves to the Outbox.
    EXPECT_TRUE(Command(client, CM_ARTICLEQUEUE));
    EXPECT_FALSE(IsOpen(window));
    EXPECT_EQ(mailDrafts.GetArticleList()->GetRowCount(), 0);
    EXPECT_EQ(outbox->GetRowCount(), 1);
    EXPECT_TRUE(Queued(0));

    // A news draft goes to the news drafts folder, and without any drafts folder to
    // the Outbox, unqueued.
    MsgWin* news = OpenNew(false, {{"Newsgroups", "alt.test"}, {"Subject", "Draft"}});
    ASSERT_NE(news, nullptr);
    EXPECT_TRUE(Command(news->GetMsgClient(), CM_ARTICLESAVE));
    EXPECT_EQ(newsDrafts.GetArticleList()->GetRowCount(), 1);
    // From here no drafts folder is set. The draft falls back to the Outbox as row 1, behind the
    // message queued before, and must not be marked there, or it would go out unfinished.
    SetDefaultGroupProps(saved);
    MsgWin* homeless = OpenNew(false, {{"Newsgroups", "alt.test"}, {"Subject", "Nowhere"}});
    ASSERT_NE(homeless, nullptr);
    EXPECT_TRUE(Command(homeless->GetMsgClient(), CM_ARTICLESAVE));
    EXPECT_EQ(outbox->GetRowCount(), 2);
    EXPECT_FALSE(Queued(1));
    SetParamBool(PRM_Message_SaveCloses, true);
}

TEST_F(MsgWinSubmitTest, Screenshots)
{
    for (const char* name : {"DLG_PERSONA_FOLDER_CONFLICT", "DLG_MIMECHARSETQUERY"}) {
        FDialog dialog(nullptr, name, 0);
        if (std::string(name) == "DLG_PERSONA_FOLDER_CONFLICT")
            dialog.SetControlTextLiteral(9112, Resources::GetString(13339));
        // The character at index 4 follows "DLG_": it is P for the persona dialog and M for the
        // charset question, and so picks the control that has to be there.
        EXPECT_TRUE(dialog.HasControl(name[4] == 'P' ? 9112 : CharsetQueryDlg::ID_LIST)) << name;
        if (wxSizer* sizer = dialog.GetSizer())
            sizer->Fit(&dialog);
        dialog.CallAfter([&dialog, name] {
            uitest::Screenshot(&dialog, name);
            dialog.EndModal(ID_RESULT_CANCEL);
        });
        SetMessageBoxHook(nullptr);
        EXPECT_EQ(dialog.RunModal(), ID_RESULT_CANCEL);
    }
}

// Checks the stored texts against the calls that fill them. "s" means the text takes exactly one
// string, and an empty entry means it takes nothing. A translated text with one placeholder more
// would make the formatting read an argument that was not passed.
TEST(MsgWinSubmitStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {11164, "s"}, {11172, ""}, {12327, ""}, {13334, ""}, {13335, ""}, {13336, ""}, {12512, ""},
        {12513, ""},  {12514, ""}, {12500, "s"}, {12522, ""}, {13338, ""}, {13339, ""}, {13340, ""},
        {13378, "s"}, {13379, ""}, {10655, ""}, {10656, ""}, {10657, ""}, {11162, "s"}, {11133, "s"},
        {11134, "s"}, {11135, "s"}, {11136, "s"}, {11629, ""}, {11630, ""}, {12510, ""}, {12511, ""},
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

// "nobody" is the one recipient the address check stops at, so the dialog must come up a single
// time, showing "To: nobody". Remove sends the message to ann alone; Cancel stores nothing and
// leaves the field as typed.
TEST_F(MsgWinSubmitTest, SendingChecksTheAddressesInTheBadAddressDialog)
{
    struct Case {
        const char* name;
        int button;          // pressed in the dialog
        bool stored;
        const char* to;      // the To field afterwards
    } cases[] = {
        {"Remove", BadAdrsDlg::ID_DROP, true, "ann@example.com"},
        {"Cancel", ID_RESULT_CANCEL, false, "nobody, ann@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgWin* window = OpenMail({{"To", "nobody, ann@example.com"}, {"From", "me@example.org"}, {"Subject", "Hi"}});
        ASSERT_NE(window, nullptr);
        std::vector<std::string> items;
        SetMessageBoxHook([&](const MessageBoxRequest& request) {
            auto* dialog = dynamic_cast<BadAdrsDlg*>(request.parent);
            if (!dialog)
                return int(ID_RESULT_CANCEL);
            items.push_back(dialog->GetControlText(BadAdrsDlg::ID_ITEM));
            // The press is queued before the dialog runs, and the button is copied into the
            // handler, so it does not depend on the hook's own variables when it is called.
            dialog->CallAfter([dialog, button = c.button] {
                wxCommandEvent click(wxEVT_BUTTON, button);
                dialog->ProcessWindowEvent(click);
            });
            return request.runDialog();
        });
        const int32_t before = outbox->GetRowCount();
        MsgWinClient* client = window->GetMsgClient();
        EXPECT_TRUE(client->SubmitMessage(StoreMode::Queue, false, false, true, false));
        EXPECT_EQ(items, std::vector<std::string>{"To: nobody"});
        ASSERT_EQ(outbox->GetRowCount(), before + (c.stored ? 1 : 0));
        if (c.stored) {
            std::unique_ptr<Message> stored = outbox->GetMessage(before);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->GetFields().Get(MsgField::To), c.to);
        } else {
            ASSERT_TRUE(IsOpen(window));
            EXPECT_EQ(client->GetControlText(IDC_TO), c.to);
            window->Destroy();
        }
    }
}

// A long line typed into the body goes out wrapped at the wrap column ([Message]
// LineLength, 70; 0 turns wrapping off), with the blanks at the breaks as line ends,
// and nothing added after the text: no blank line, in mail and news, however often the
// stored message is read back for sending or editing.
TEST_F(MsgWinSubmitTest, ATypedLongLineGoesOutWrappedWithNoBlankLineAdded)
{
    // The loop adds six characters a word until 200 is passed, which gives 34 words and 204
    // characters. Cutting back to 200 leaves 33 whole words and "wo", so the line ends in a letter
    // and not in a blank that wrapping could swallow.
    std::string line;
    for (int i = 0; line.size() < 200; ++i)
        line += "word" + std::to_string(i % 10) + " ";
    line.resize(200);
    for (const bool mail : {true, false}) {
        SCOPED_TRACE(mail ? "mail" : "news");
        Ptr<MsgFields> fields(new MsgFields);
        fields->SetByName(mail ? "To" : "Newsgroups", mail ? "ann@example.com" : "alt.test", 0);
        fields->SetByName("From", "me@example.org", 0);
        fields->SetByName("Subject", "Long line", 0);
        MsgWin* window = MsgWin::Open(mail, fields, Ptr<std::string>(new std::string()), 0);
        ASSERT_NE(window, nullptr);
        MsgWinClient* client = window->GetMsgClient();
        // The text goes through the editor one key at a time, as typing does, and is not handed
        // over when the window opens. The body starts empty for the same reason.
        for (char c : line) {
            wxKeyEvent key(wxEVT_CHAR);
            key.m_keyCode = c;
            key.m_uniChar = c;
            client->GetEditor()->HandleChar(key);
        }
        const int32_t row = outbox->GetRowCount();
        ASSERT_TRUE(client->SubmitMessage(StoreMode::Queue, false, false, true, false));
        ASSERT_EQ(outbox->GetRowCount(), row + 1);
        // Read back as the out-box task reads it; stored and read back once more (a
        // message edited again), the text stays as it was.
        std::unique_ptr<Message> stored = outbox->GetMessage(row);
        // Reading and storing a second time must give the same text. A line end added on each
        // store would show up here as a difference between the two.
        Message copy(*stored, nullptr);
        MsgFields edited = copy.GetFields();
        const int32_t again = copy.StoreComposed(edited, outbox, -1, 0, 4);
        ASSERT_GE(again, 0);
        EXPECT_EQ(*Message(*outbox->GetMessage(again), nullptr).GetText(), *copy.GetText());
        MsgFields sentFields = copy.GetFields();
        MessageProps props(sentFields, true, false);
        MsgFormatter formatter(&copy);
        FormatterPass pass;
        formatter.Begin(props, mail, false, pass);
        std::string subject;
        uint32_t size = 0;
        ASSERT_TRUE(formatter.NextArticle(subject, size));
        IMsgStream in(formatter);
        const std::string article((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The body starts behind the first blank line; 4 is the length of the two line ends found.
        // Every line of it must end in CR LF, and a blank line added at the end would count as a
        // fourth line.
        const std::string body = article.substr(article.find("\r\n\r\n") + 4);
        std::vector<std::string> lines;
        for (size_t at = 0; at < body.size();) {
            const size_t end = body.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << body;
            lines.push_back(body.substr(at, end - at));
            at = end + 2;
        }
        // Eleven words with their blanks make 65 characters, and a twelfth would make 71, over the
        // limit of 70. So the lines have 65, 65 and 68 characters, the last holding eleven words
        // and "wo". With the two blanks lost at the breaks that is 200 again, as the joined text
        // confirms.
        ASSERT_EQ(lines.size(), 3u) << body;
        std::string joined;
        for (const std::string& l : lines) {
            EXPECT_LE(l.size(), 70u) << l;
            joined += (joined.empty() ? "" : " ") + l;
        }
        EXPECT_EQ(joined, line);
        if (IsOpen(window))
            window->Destroy();
        wxTheApp->ProcessIdle();
    }
}

} // namespace msgwinsubmittest
