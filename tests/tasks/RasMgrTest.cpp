// The dial-up manager over a backend the test drives: its state table row by row with
// the events each handler hears, the settings that decide whether and how it dials,
// credentials stored after a dial through the dialog, two sessions waiting for one
// dial, the idle hang-up, the connection re-check, the monitor program and the
// dialer window's minimising. Its task messages go to a queue the test runs by hand,
// so each step happens on the test's thread in the order the threads would see it.
#include "tasks/dialup/RasMgrX.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "platform/ProgramLaunch.h"
#include "settings/ParamValues.h"
#include "tasks/TaskMsg.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/FakeDialUpBackend.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using channeltest::ManualClock;
using channeltest::ParamGuard;
using dialuptest::FakeDialUpBackend;

namespace {

constexpr uint32_t kConnected = platform::kDialUpConnected;

// The manager's messages, run when the test says: UI-thread ones and background ones
// in one queue, in posting order.
class QueuedRasPoster : public RasMsgPoster {
public:
    void PostForeground(TaskMsg* msg) override { m_queue.push_back({true, std::unique_ptr<TaskMsg>(msg)}); }
    void PostBackground(TaskMsg* msg) override { m_queue.push_back({false, std::unique_ptr<TaskMsg>(msg)}); }
    // Runs everything queued, also what running posts; answers how many UI-thread
    // messages ran.
    int RunAll()
    {
        int foreground = 0;
        while (!m_queue.empty()) {
            Item item = std::move(m_queue.front());
            m_queue.pop_front();
            foreground += item.foreground ? 1 : 0;
            item.msg->Execute(nullptr);
        }
        return foreground;
    }
    size_t Pending() const { return m_queue.size(); }

private:
    struct Item {
        bool foreground;
        std::unique_ptr<TaskMsg> msg;
    };
    std::deque<Item> m_queue;
};

// A handler that writes down every event: "code" or "code:text".
struct RecordingHandler : RasEventHandler {
    void OnRasEvent(int code, const std::string& text) override
    {
        events.push_back(text.empty() ? std::to_string(code) : std::to_string(code) + ":" + text);
    }
    std::vector<std::string> events;
};

// The rows of the state table reach the fixture through a reference: it is open.
class RasMgrTest : public ::testing::Test {
public:
    void SetUp() override
    {
        backend.entries = {"Work", "Home"};
        backend.errorTexts = {{651, "The modem reported an error."}, {678, "There was no answer."}};
        params.Set(PRM_Online_RasOpen, 1);
        params.Set(PRM_Online_RasOpenPrompt, 0);
        params.Set(PRM_Online_RasUseAny, 0);
        params.Set(PRM_Online_RasClose, 1);
        params.Set(PRM_Online_RasCloseOursOnly, 1);
        params.Set(PRM_Online_RasCloseDelay, 10);
        params.Set(PRM_Online_RasClosePrompt, 0);
        params.Set(PRM_Online_RasRunMonitor, 0);
        params.SetText(PRM_Online_RasConnection, "Work");
        params.SetText(PRM_Online_RasUserName, "ann");
        params.SetText(PRM_Online_RasPassword, "");
        params.SetText(PRM_Online_RasConnectedTitle, "");
        params.SetText(PRM_Online_RasMonitor, "");
        SetParamScrambled(PRM_Online_RasPassword, "secret");
        m_previousRunner = SetRasConnectDlgRunner([this](RasMgrX&, bool interactive, platform::DialUpParams& p,
                                                         bool& save) {
            dialogs.push_back(interactive);
            if (dialogButton == 5103) {
                p = dialogParams;
                save = dialogSave;
            }
            return dialogButton;
        });
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            questions.push_back(request.textId);
            return closeAnswer;
        });
        Remake();
    }
    void TearDown() override
    {
        mgr.reset();
        SetMessageBoxHook(m_previousHook);
        SetRasConnectDlgRunner(m_previousRunner);
    }

    // A fresh manager after the backend or the settings changed what it learns when it
    // is made.
    void Remake()
    {
        RasMgrX::Timings timings;
        timings.connectedPause = 0;
        timings.minimiseLimit = 300;
        timings.minimisePoll = 20;
        timings.minimisePause = 0;
        mgr = std::make_unique<RasMgrX>(backend, &poster);
        mgr->SetTimings(timings);
    }
    std::string Dialling(const std::string& entry) { return "0:" + FormatMsg(10479, entry.c_str()); }
    std::string Failed(const std::string& entry, const std::string& error)
    {
        return "4:" + FormatMsg(10537, entry.c_str(), error.c_str());
    }

    testsupport::ArchiveStrings strings;
    ManualClock clock;
    ParamGuard params;
    FakeDialUpBackend backend;
    QueuedRasPoster poster;
    std::unique_ptr<RasMgrX> mgr;
    RecordingHandler first, second;
    std::vector<bool> dialogs;  // interactive flag of each dialog shown
    int dialogButton = 5103;
    platform::DialUpParams dialogParams;
    bool dialogSave = false;
    std::vector<uint32_t> questions;
    int closeAnswer = ID_RESULT_YES;

private:
    RasConnectDlgRunner m_previousRunner;
    MessageBoxHook m_previousHook;
};

// Every row of the manager's state table: where it starts, what happens, where it
// ends and what the two handlers heard on the way there.
TEST_F(RasMgrTest, TheStateTableRowByRow)
{
    using Step = std::function<void(RasMgrTest&)>;
    // Brings the manager into a state: 1 a dial under way, 2 a failed dial, 3 a close
    // question pending; both handlers registered. The events so far are forgotten.
    auto into = [](int state) -> Step {
        return [state](RasMgrTest& t) {
            t.mgr->AddHandler(&t.second);
            if (state == 1 || state == 2) {
                t.backend.dialError = state == 2 ? 651 : 0;
                t.mgr->RequestFor(&t.first, false);
                t.backend.dialError = 0;
            } else if (state == 3) {
                t.params.Set(PRM_Online_RasClosePrompt, 1);
                t.mgr->AddHandler(&t.first);
                t.backend.connections = {{t.backend.lastHandle, "Work"}};
                t.mgr->RequestFor(&t.first, false);  // finds it: ours only by the switch below
                t.params.Set(PRM_Online_RasCloseOursOnly, 0);
                t.mgr->OnSocketActivity(true);
                t.mgr->OnSocketActivity(false);
                t.clock.Advance(10000);
                t.mgr->CheckIdleClose();
            } else {
                t.mgr->AddHandler(&t.first);
            }
            t.first.events.clear();
            t.second.events.clear();
        };
    };
    auto request = [](RasMgrTest& t) { t.mgr->RequestFor(&t.first, false); };
    auto answer = [](int button) -> Step {
        return [button](RasMgrTest& t) {
            t.dialogButton = button;
            t.poster.RunAll();
        };
    };
    const std::string dialling = Dialling("Work");
    const std::string failed = Failed("Work", "The modem reported an error.");
    const std::string noAnswer = Failed("Work", "There was no answer.");
    const struct {
        const char* row;
        Step arrange;
        Step act;
        int to;
        std::vector<std::string> first, second;
        size_t dials, hangUps;
    } rows[] = {
        {"0: a request finds a connection", into(0),
         [](RasMgrTest& t) {
             t.backend.connections = {{7, "Work"}};
             t.mgr->RequestFor(&t.first, false);
         },
         0, {"1"}, {}, 0, 0},
        {"2: a request finds a connection", into(2),
         [](RasMgrTest& t) {
             t.backend.connections = {{7, "Work"}};
             t.mgr->RequestFor(&t.first, false);
         },
         0, {"1"}, {}, 1, 0},
        {"0: a request asks through the dialog", into(0),
         [](RasMgrTest& t) {
             t.params.Set(PRM_Online_RasOpenPrompt, 1);
             t.mgr->RequestFor(&t.first, false);
         },
         1, {dialling}, {}, 0, 0},
        {"0: the dial starts", into(0), request, 1, {dialling}, {}, 1, 0},
        {"2: the dial starts again, without the dialog it would ask through", into(2),
         [](RasMgrTest& t) {
             t.params.Set(PRM_Online_RasOpenPrompt, 1);
             t.mgr->RequestFor(&t.first, false);
         },
         1, {dialling}, {}, 2, 0},
        {"0: the dial fails at once", into(0),
         [](RasMgrTest& t) {
             t.backend.dialError = 651;
             t.backend.handleOnFailure = true;
             t.mgr->RequestFor(&t.first, false);
         },
         2, {failed}, {}, 1, 1},
        {"1: a notice with an error", into(1),
         [](RasMgrTest& t) {
             t.backend.Fire(0, 678);
             t.poster.RunAll();
         },
         2, {noAnswer}, {noAnswer}, 1, 1},
        {"1: the notice that the line stands", into(1),
         [](RasMgrTest& t) {
             t.backend.Fire(kConnected);
             t.poster.RunAll();
         },
         0, {"1"}, {"1"}, 1, 0},
        {"1: a notice of another connection state", into(1),
         [](RasMgrTest& t) {
             t.backend.Fire(5);
             t.poster.RunAll();
         },
         1, {}, {}, 1, 0},
        {"1: the dialog answered Don't Connect", into(0),
         [answer](RasMgrTest& t) {
             t.params.Set(PRM_Online_RasOpenPrompt, 1);
             t.mgr->RequestFor(&t.first, false);
             answer(5104)(t);
         },
         0, {dialling, "2"}, {"2"}, 0, 0},
        {"1: the dialog cancelled", into(0),
         [answer](RasMgrTest& t) {
             t.params.Set(PRM_Online_RasOpenPrompt, 1);
             t.mgr->RequestFor(&t.first, false);
             answer(5101)(t);
         },
         0, {dialling, "5"}, {"5"}, 0, 0},
        {"1: the dialog answered Connect", into(0),
         [answer](RasMgrTest& t) {
             t.params.Set(PRM_Online_RasOpenPrompt, 1);
             t.dialogParams.entry = "Home";
             t.mgr->RequestFor(&t.first, false);
             answer(5103)(t);
         },
         1, {Dialling("Work"), Dialling("Home")}, {Dialling("Home")}, 1, 0},
        {"1: the dialog answered Connect, and the dial fails", into(0),
         [answer](RasMgrTest& t) {
             t.params.Set(PRM_Online_RasOpenPrompt, 1);
             t.dialogParams.entry = "Work";
             t.backend.dialError = 651;
             t.mgr->RequestFor(&t.first, false);
             answer(5103)(t);
         },
         2, {dialling, failed}, {failed}, 1, 0},
        {"1: the last handler goes", into(1),
         [](RasMgrTest& t) {
             t.mgr->RemoveHandler(&t.first);
             t.mgr->RemoveHandler(&t.second);
         },
         0, {}, {}, 1, 1},
        {"2: the last handler goes", into(2),
         [](RasMgrTest& t) {
             t.mgr->RemoveHandler(&t.second);
             t.mgr->RemoveHandler(&t.first);
         },
         0, {}, {}, 1, 0},
        {"0: the idle check finds the connection (asking first)", into(3), [](RasMgrTest&) {}, 3, {}, {}, 0, 0},
        {"2: a close request finds a connection", into(2),
         [](RasMgrTest& t) {
             t.backend.connections = {{9, "Work"}};
             t.mgr->OnCloseRequest();
         },
         0, {}, {}, 1, 1},
        {"3: the close confirmed", into(3), [](RasMgrTest& t) { t.poster.RunAll(); }, 0, {}, {}, 0, 1},
        {"3: the close refused", into(3),
         [](RasMgrTest& t) {
             t.closeAnswer = ID_RESULT_NO;
             t.poster.RunAll();
         },
         0, {}, {}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        ParamGuard rowParams;
        mgr.reset();
        backend = FakeDialUpBackend();
        backend.entries = {"Work", "Home"};
        backend.errorTexts = {{651, "The modem reported an error."}, {678, "There was no answer."}};
        first.events.clear();
        second.events.clear();
        dialogParams = platform::DialUpParams();
        closeAnswer = ID_RESULT_YES;
        Remake();
        // The row's own settings go back with it.
        rowParams.Set(PRM_Online_RasOpenPrompt, 0);
        rowParams.Set(PRM_Online_RasClosePrompt, 0);
        rowParams.Set(PRM_Online_RasCloseOursOnly, 1);
        row.arrange(*this);
        row.act(*this);
        EXPECT_EQ(mgr->GetState(), row.to);
        EXPECT_EQ(first.events, row.first);
        EXPECT_EQ(second.events, row.second);
        EXPECT_EQ(backend.dials.size(), row.dials);
        EXPECT_EQ(backend.hangUps.size(), row.hangUps);
        poster.RunAll();
    }
}

// The program's own backend: nothing to dial, every request goes ahead at once and
// the connect command has nothing to offer.
TEST_F(RasMgrTest, WithoutDialUpEverySessionGoesAheadAtOnce)
{
    RasMgrX program(platform::GetDialUpBackend(), &poster);
    EXPECT_FALSE(program.IsAvailable());
    for (bool interactive : {false, true}) {
        std::string text = "stale";
        EXPECT_EQ(program.RequestConnection(interactive, text), RAS_EVENT_ONLINE);
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(program.GetRasStatus(), 0);
    EXPECT_FALSE(program.IsConnected(true));
    program.OnSocketActivity(true);
    program.OnSocketActivity(false);
    program.CheckIdleClose();
    EXPECT_EQ(program.GetIdleTimerState(), RasMgrX::NOT_TIMING);
    EXPECT_EQ(poster.Pending(), 0u);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(program.EnumerateEntries().empty());
}

// Whether a request dials, and with what: the switches, the entry and the
// credentials the settings or the system hold.
TEST_F(RasMgrTest, WhatARequestDialsFollowsTheSettings)
{
    // Dialling before sessions is off: a session goes ahead, the connect command dials.
    params.Set(PRM_Online_RasOpen, 0);
    std::string text;
    EXPECT_EQ(mgr->RequestConnection(false, text), RAS_EVENT_ONLINE);
    EXPECT_TRUE(backend.dials.empty());
    EXPECT_EQ(mgr->RequestConnection(true, text), RAS_EVENT_PROGRESS);
    ASSERT_EQ(backend.dials.size(), 1u);
    EXPECT_EQ(backend.dials[0].entry, "Work");
    EXPECT_EQ(backend.dials[0].userName, "ann");
    EXPECT_EQ(backend.dials[0].password, "secret");
    EXPECT_EQ(backend.dials[0].callbackNumber, "*");
    mgr->HangUp();

    // No entry and no use of any connection: nothing to dial, status 0.
    params.SetText(PRM_Online_RasConnection, "");
    EXPECT_EQ(mgr->GetRasStatus(), 0);
    EXPECT_EQ(mgr->RequestConnection(true, text), RAS_EVENT_ONLINE);
    params.Set(PRM_Online_RasUseAny, 1);
    EXPECT_EQ(mgr->GetRasStatus(), 1);
    // ... with any connection allowed, the empty entry is chosen in the dialog.
    EXPECT_EQ(mgr->RequestConnection(true, text), RAS_EVENT_PROGRESS);
    EXPECT_EQ(poster.RunAll(), 1);
    EXPECT_EQ(dialogs, (std::vector<bool>{true}));
}

TEST_F(RasMgrTest, PerEntryModeDialsTheSystemsParametersWithoutADialog)
{
    backend.perEntry = true;
    backend.stored["Work"] = {{"Work", "555-0100", "", "bob", "", ""}, false};
    Remake();
    ASSERT_TRUE(mgr->IsPerEntryMode());
    mgr->RequestFor(&first, false);
    // The system holds no password for the entry: dialling starts all the same.
    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(backend.dials.size(), 1u);
    EXPECT_EQ(backend.dials[0].phoneNumber, "555-0100");
    EXPECT_EQ(backend.dials[0].userName, "bob");
    EXPECT_EQ(first.events, (std::vector<std::string>{Dialling("Work")}));
    mgr->RemoveHandler(&first);

    // Parameters that cannot be read, or a system without the operation: event 3, no dial.
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        backend.hasEntryParams = !missing;
        params.SetText(PRM_Online_RasConnection, "Gone");
        RecordingHandler handler;
        mgr->RequestFor(&handler, false);
        EXPECT_EQ(handler.events, (std::vector<std::string>{
                                      "3:" + FormatMsg(10537, "Gone", Resources::GetString(10471).c_str())}));
        EXPECT_EQ(backend.dials.size(), 1u);
        mgr->RemoveHandler(&handler);
    }
}

// A dial prepared through the dialog stores what the user chose once the line
// stands: the entry, the user name, and the password only when it is to be saved.
TEST_F(RasMgrTest, TheDialogsChoiceIsStoredAfterConnecting)
{
    SetParamScrambled(PRM_Online_RasPassword, "");  // no stored password: the dialog asks
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        dialogParams = {"Home", "", "*", "carl", "pw-" + std::to_string(save), ""};
        dialogSave = save;
        mgr->RequestFor(&first, false);
        EXPECT_EQ(poster.RunAll(), 1);
        ASSERT_FALSE(backend.dials.empty());
        EXPECT_EQ(backend.dials.back().password, dialogParams.password);
        backend.Fire(kConnected);
        poster.RunAll();
        EXPECT_EQ(first.events.back(), "1");
        EXPECT_EQ(GetParamString(PRM_Online_RasConnection), "Home");
        EXPECT_EQ(GetParamString(PRM_Online_RasUserName), "carl");
        EXPECT_EQ(GetParamUnscrambled(PRM_Online_RasPassword), save ? "pw-1" : "");
        EXPECT_EQ(GetParamString(PRM_Online_RasPassword).empty(), !save);
        mgr->HangUp();
        SetParamScrambled(PRM_Online_RasPassword, "");
    }

    // With the system keeping credentials, they go to the entry without the number,
    // callback and domain; an unsaved password is removed there.
    backend.perEntry = true;
    backend.stored["Home"] = {{"Home", "555-0199", "", "old", "old-pw", "CORP"}, true};
    params.Set(PRM_Online_RasOpenPrompt, 1);
    Remake();
    dialogParams = {"Home", "555-0199", "*", "dora", "new-pw", ""};
    dialogSave = false;
    mgr->RequestFor(&second, false);
    poster.RunAll();
    backend.Fire(kConnected);
    poster.RunAll();
    ASSERT_EQ(backend.sets.size(), 1u);
    EXPECT_EQ(backend.sets[0].first, (platform::DialUpParams{"Home", "", "", "dora", "new-pw", ""}));
    EXPECT_TRUE(backend.sets[0].second);
}

TEST_F(RasMgrTest, TwoSessionsStartingDuringOneDialBothHearItsEnd)
{
    mgr->RequestFor(&first, false);
    std::string text;
    mgr->AddHandler(&second);
    EXPECT_EQ(mgr->RequestConnection(false, text), RAS_EVENT_PROGRESS);
    EXPECT_EQ(text, FormatMsg(10479, "Work"));
    EXPECT_EQ(backend.dials.size(), 1u);
    backend.Fire(kConnected);
    poster.RunAll();
    EXPECT_EQ(first.events, (std::vector<std::string>{Dialling("Work"), "1"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"1"}));
    EXPECT_TRUE(mgr->IsOwnConnection());
    // A late notice finds the manager idle and changes nothing.
    backend.Fire(0, 678);
    poster.RunAll();
    EXPECT_EQ(mgr->GetState(), RasMgrX::IDLE);
    EXPECT_EQ(first.events.size(), 2u);
}

// Another entry's connection counts with "use any"; it is hung up by the idle check
// only when the check may close connections the program did not dial.
TEST_F(RasMgrTest, AnyConnectionCountsButOnlyOursIsHungUpWhenSoConfigured)
{
    params.Set(PRM_Online_RasUseAny, 1);
    backend.connections = {{42, "Neighbour"}};
    EXPECT_EQ(mgr->GetRasStatus(), 2);
    mgr->RequestFor(&first, false);
    EXPECT_EQ(first.events, (std::vector<std::string>{"1"}));
    EXPECT_TRUE(backend.dials.empty());
    for (bool oursOnly : {true, false}) {
        SCOPED_TRACE(oursOnly);
        params.Set(PRM_Online_RasCloseOursOnly, oursOnly ? 1 : 0);
        mgr->OnSocketActivity(true);
        mgr->OnSocketActivity(false);
        clock.Advance(60000);
        mgr->CheckIdleClose();
        EXPECT_EQ(backend.hangUps, oursOnly ? std::vector<uint64_t>{} : std::vector<uint64_t>{42});
    }
}

// The idle hang-up waits the delay after the last socket closed: not a millisecond
// less, at once with a delay of 0, and never while sockets are busy.
TEST_F(RasMgrTest, TheIdleHangUpWaitsTheDelayAfterTheLastSocketClosed)
{
    for (int delay : {0, 10}) {
        SCOPED_TRACE(delay);
        params.Set(PRM_Online_RasCloseDelay, delay);
        backend.hangUps.clear();
        mgr->RequestFor(&first, false);
        backend.connections = {{backend.lastHandle, "Work"}};
        backend.Fire(kConnected);
        poster.RunAll();
        mgr->OnSocketActivity(true);
        clock.Advance(100000);
        mgr->CheckIdleClose();  // busy: nothing
        mgr->OnSocketActivity(false);
        if (delay > 0) {
            clock.Advance(delay * 1000 - 1);
            mgr->CheckIdleClose();
            EXPECT_TRUE(backend.hangUps.empty());
            clock.Advance(1);
        }
        mgr->CheckIdleClose();
        EXPECT_EQ(backend.hangUps, std::vector<uint64_t>{backend.lastHandle});
        EXPECT_EQ(mgr->GetState(), RasMgrX::IDLE);
        EXPECT_TRUE(questions.empty());
    }
}

// The status reads the connections again only after three seconds, unless forced.
TEST_F(RasMgrTest, TheConnectionIsLookedUpAgainAfterThreeSeconds)
{
    EXPECT_EQ(mgr->GetRasStatus(), 1);
    backend.connections = {{7, "Work"}};
    clock.Advance(3000);
    EXPECT_EQ(mgr->GetRasStatus(), 1);
    clock.Advance(1);
    EXPECT_EQ(mgr->GetRasStatus(), 2);
    backend.connections.clear();
    EXPECT_TRUE(mgr->IsConnected(false));
    EXPECT_FALSE(mgr->IsConnected(true));
}

// The monitor command is split into words and started without a shell, once per
// run; the empty default starts nothing.
TEST_F(RasMgrTest, TheMonitorStartsOncePerRunAsItsOwnArguments)
{
    std::vector<platform::CommandArgs> started;
    platform::ProgramSpawner previous = platform::SetProgramSpawner([&](const platform::CommandArgs& command) {
        started.push_back(command);
        return 0;
    });
    params.Set(PRM_Online_RasRunMonitor, 1);
    EXPECT_EQ(GetParamDefaultString(PRM_Online_RasMonitor), "");
    std::string text;
    mgr->RequestConnection(false, text);
    mgr->HangUp();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(mgr->MonitorStarted());

    params.SetText(PRM_Online_RasMonitor, "\"/opt/mon tool\" -x");
    for (int dial = 0; dial < 2; ++dial) {
        mgr->RequestConnection(false, text);
        mgr->HangUp();
    }
    platform::SetProgramSpawner(previous);
    EXPECT_EQ(started, (std::vector<platform::CommandArgs>{{"/opt/mon tool", "-x"}}));
    EXPECT_TRUE(mgr->MonitorStarted());
    EXPECT_EQ(backend.dials.size(), 3u);
}

// Once the line stands the dialer's window is looked for: a title that begins with
// the sought one is minimised, one that differs only in letter case is not.
TEST_F(RasMgrTest, TheDialersWindowIsMinimisedByItsTitlesBeginning)
{
    const std::string title = Resources::GetString(10746);
    const struct {
        std::string shown;
        bool minimised;
    } cases[] = {
        {title + " Work - 00:00:01", true},
        {title, true},
        {std::string(1, char(title[0] ^ 0x20)) + title.substr(1), false},
        {"Another window", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        mgr.reset();
        backend = FakeDialUpBackend();
        backend.windows = {{11, "Unrelated"}, {12, c.shown}};
        Remake();
        mgr->RequestFor(&first, false);
        backend.Fire(kConnected);
        poster.RunAll();
        // The thread looks until the limit unless it finds the window.
        ASSERT_TRUE(tasktest::PumpUntil(
            [&] { return !backend.Minimised().empty() || backend.WindowLooks() >= 3; }, 5000));
        mgr->Close();
        EXPECT_EQ(backend.Minimised(), c.minimised ? std::vector<uint64_t>{12} : std::vector<uint64_t>{});
        // The shut-down leaves the line up.
        EXPECT_TRUE(backend.hangUps.empty());
        mgr->RemoveHandler(&first);
    }
}

} // namespace
