// The mail-check scheduler with mail tasks of the test's own: checks, reports and
// the alert, the timer with and without dial-up, the alert sound, the old mail-filter
// file, and the two dialogs under Xvfb.
#include "tests/sessions/SessionsTest.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/WinTimer.h"
#include "sessions/GetMail.h"
#include "sessions/MailMgr.h"
#include "sessions/MailTaskStream.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/MailDialogs.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskServices.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/stattext.h>

namespace mailmgrtest {

class StillTicks : public TimerTickSource {
public:
    bool Start(int) override { return running = true; }
    void Stop() override { running = false; }
    bool IsRunning() const override { return running; }
    bool running = false;
};

struct Started {
    uint32_t server;
    uint32_t check;
    bool quiet;
    bool operator==(const Started&) const = default;
};

class FakeDialUp : public DialUpService {
public:
    int GetRasStatus() override { return status; }
    void PostRasClose() override {}
    void CheckRasIdleClose() override {}
    TaskBase* NewConnectTask() override { return nullptr; }
    int status = 1;
};

class RecordingPlayer : public AlertSoundPlayer {
public:
    bool Play(const std::string& path) override
    {
        played.push_back(path);
        return works;
    }
    void Beep() override { ++beeps; }
    std::vector<std::string> played;
    int beeps = 0;
    bool works = true;
};

// Three POP3 accounts, all checked for regular checks; the scheduler's services are
// the test's: mail tasks that only record their start, boxes and dialogs answered by
// the test, a sound player that records.
class MailMgrTest : public sessionstest::ServerListTest {
protected:
    static constexpr int kMarkerId = 31337;
    static inline bool s_reached = false;
    static void OnMarker(wxThreadEvent&) { s_reached = true; }
    void SetUp() override
    {
        ServerListTest::SetUp();
        m_previousTicks = SetTimerTickSource(&m_ticks);
        // The module clock stands at 0: an automatic check at Arm counts from there.
        GetWinTimerStatics().SetClock([] { return 0u; });
        uitest::UseBuiltArchive();
        StartWith(Accounts(3) + "[EMail]\nAutoCheck=0\n");
        m_previousStarter = SetMailTaskStarter([this](uint32_t server, uint32_t check, bool quiet) {
            started.push_back({server, check, quiet});
        });
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                dialogs.push_back(request.dialogName);
                if (onDialog)
                    return onDialog(request);
                return int(ID_RESULT_CANCEL);
            }
            boxes.push_back(request.textId);
            return int(ID_RESULT_OK);
        });
        m_previousPlayer = SetAlertSoundPlayer(&player);
        m_previousIndicator = SetHaveMailIndicator([this](bool flag) { indicator.push_back(flag); });
        m_previousClearer = SetHaveMailClearer([this] { ++cleared; });
        DestroyMailMgr();
        mgr = GetMailMgr();
    }
    void TearDown() override
    {
        DestroyMailMgr();
        SetHaveMailClearer(m_previousClearer);
        SetHaveMailIndicator(m_previousIndicator);
        SetAlertSoundPlayer(m_previousPlayer);
        SetMessageBoxHook(m_previousHook);
        SetMailTaskStarter(m_previousStarter);
        TaskMgr::Get()->SetDialUp(nullptr);
        GetWinTimerStatics().SetClock({});
        SetTimerTickSource(m_previousTicks);
        ServerListTest::TearDown();
    }

    static std::string Accounts(int n)
    {
        std::string text = "<PopServers>\n";
        for (int i = 1; i <= n; ++i)
            text += Format("<Server><Uid>%d</Uid><Name>Account %d</Name><Host>pop%d.test</Host><Username>u</Username>"
                           "</Server>\n",
                           i, i, i);
        return text + "</PopServers>\n";
    }
    // Each server of the check reports (with its counts) and ends, in order.
    void Report(uint32_t check, bool silent, uint32_t received, uint32_t read = 0, uint32_t discarded = 0)
    {
        std::string first, second;
        mgr->OnServerChecked(check, silent, received, read, discarded, first, second);
    }
    void EndAll()
    {
        for (const Started& s : started)
            mgr->EndServerCheck(s.check, s.server);
    }
    // The alert dialogs shown while the posted messages ran, each with the counts it
    // showed when it was shown.
    std::vector<MailAlertCounts> RunAlerts()
    {
        std::vector<MailAlertCounts> shown;
        onDialog = [&](const MessageBoxRequest& request) {
            if (request.dialogName == "DLG_MAILALERT")
                shown.push_back(ShownCounts(MailAlertDlg::GetOpen()));
            return int(ID_RESULT_OK);
        };
        RunPosted();
        onDialog = nullptr;
        return shown;
    }
    // The messages posted to the UI thread, run here.
    static void RunPosted()
    {
        // The target runs one event per call: a marker queued behind the messages
        // tells when all of them have run.
        wxEvtHandler* target = TaskMgr::Get()->GetUiTarget();
        s_reached = false;
        target->Bind(wxEVT_THREAD, &MailMgrTest::OnMarker, kMarkerId);
        wxQueueEvent(target, new wxThreadEvent(wxEVT_THREAD, kMarkerId));
        for (int i = 0; i < 1000 && !s_reached; ++i)
            target->ProcessPendingEvents();
        EXPECT_TRUE(target->Unbind(wxEVT_THREAD, &MailMgrTest::OnMarker, kMarkerId));
        EXPECT_TRUE(s_reached);
    }
    static MailAlertCounts ShownCounts(MailAlertDlg* dialog)
    {
        MailAlertCounts c;
        if (!dialog)
            return c;
        auto value = [&](int id) { return uint32_t(std::stoul(dialog->GetControlText(id))); };
        c = {value(MailAlertDlg::ID_NEW),      value(MailAlertDlg::ID_READ),      value(MailAlertDlg::ID_DISCARDED),
             value(MailAlertDlg::ID_GRANDNEW), value(MailAlertDlg::ID_GRANDREAD), value(MailAlertDlg::ID_GRANDDISCARDED)};
        return c;
    }

    StillTicks m_ticks;
    TimerTickSource* m_previousTicks = nullptr;
    MailTaskStarter m_previousStarter;
    MessageBoxHook m_previousHook;
    AlertSoundPlayer* m_previousPlayer = nullptr;
    HaveMailIndicator m_previousIndicator;
    HaveMailClearer m_previousClearer;

    MailMgr* mgr = nullptr;
    std::vector<Started> started;
    std::vector<uint32_t> boxes;
    std::vector<std::string> dialogs;
    std::function<int(const MessageBoxRequest&)> onDialog;
    RecordingPlayer player;
    std::vector<bool> indicator;
    int cleared = 0;
    testsupport::ArchiveStrings strings;
};

TEST_F(MailMgrTest, AnAutomaticCheckStartsEveryServerUnderOneNumberAndAlertsAfterTheLastReport)
{
    SetParamBool(PRM_EMail_AutoCheck, true);
    mgr->Arm();
    ASSERT_EQ(started, (std::vector<Started>{{1, 1, true}, {2, 1, true}, {3, 1, true}}));
    EXPECT_FALSE(mgr->CanCheckMail());

    std::string first, second;
    EXPECT_FALSE(mgr->OnServerChecked(1, true, 4, 1, 1, first, second));
    EXPECT_EQ(first, FormatMsg(10539, 2u, 2u, 1u, 1u, 1u, 1u));
    EXPECT_TRUE(RunAlerts().empty());
    EXPECT_FALSE(mgr->OnServerChecked(1, true, 0, 0, 0, first, second));
    EXPECT_TRUE(RunAlerts().empty());
    EXPECT_TRUE(mgr->OnServerChecked(1, true, 3, 0, 2, first, second));
    // This report: 1 new; the check: 3 new, 1 read, 3 discarded.
    EXPECT_EQ(first, FormatMsg(10539, 1u, 3u, 0u, 1u, 2u, 3u));
    EXPECT_EQ(second, FormatMsg(10539, 3u, 3u, 1u, 1u, 3u, 3u));
    std::vector<MailAlertCounts> alerts = RunAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (MailAlertCounts{3, 1, 3, 3, 1, 3}));
    EXPECT_EQ(player.played, std::vector<std::string>{""});
    EXPECT_FALSE(mgr->OnServerChecked(1, true, 9, 0, 0, first, second));  // the record is complete

    // The check ends with its last task; the next one starts with number 2 and the
    // totals keep what came before until the indicator is cleared.
    EndAll();
    EXPECT_TRUE(mgr->CanCheckMail());
    EXPECT_EQ(mgr->GetCheckCount(), 0u);
    EXPECT_TRUE(mgr->GetServersInProgress().empty());
    started.clear();
    mgr->CheckMail();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].check, 2u);
    Report(2, false, 1);
    Report(2, false, 0);
    Report(2, false, 0);
    alerts = RunAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (MailAlertCounts{1, 0, 0, 4, 1, 3}));
}

// Which reports make an alert: a quiet check without mail shows nothing; a check by
// command whose reports are not silent shows one even when nothing came.
TEST_F(MailMgrTest, AnAlertNeedsMailOrAReportThatIsNotSilent)
{
    struct Case {
        bool quiet;
        bool silent;
        uint32_t received;
        bool alert;
        uint32_t textId;
    } cases[] = {
        {true, true, 0, false, 11253},
        {true, true, 1, true, 10539},
        {false, false, 0, true, 11253},
        {false, true, 0, false, 11253},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quiet << c.silent << c.received);
        started.clear();
        mgr->ClearAccumulatedCounts();
        mgr->StartMailCheck(false, c.quiet);
        ASSERT_EQ(started.size(), 3u);
        uint32_t check = started[0].check;
        std::string first, second;
        for (size_t i = 0; i < started.size(); ++i)
            mgr->OnServerChecked(check, c.silent, i == 0 ? c.received : 0, 0, 0, first, second);
        EXPECT_EQ(second, FormatMsg(c.textId, c.received, c.received, 0u, 0u, 0u, 0u));
        std::vector<MailAlertCounts> alerts = RunAlerts();
        EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u);
        EndAll();
    }
    // An alert with nothing to count shows no counts, and does not say that mail
    // arrived; the counts of a check that brought mail bring the layout's words back.
    MailAlertDlg dialog(MailAlertCounts{});
    EXPECT_FALSE(dialog.IsDetailed());
    EXPECT_EQ(dialog.GetControlText(MailAlertDlg::ID_HEADLINE), Resources::GetString(MailAlertDlg::kNoMailArrived));
    EXPECT_EQ(dialog.GetControlText(MailAlertDlg::ID_HEADLINE).find("New mail has arrived"), std::string::npos);
    MailAlertCounts one{};
    one.newCount = 1;
    dialog.SetCounts(one);
    EXPECT_EQ(dialog.GetControlText(MailAlertDlg::ID_HEADLINE), "New mail has arrived.");
}

TEST_F(MailMgrTest, ACheckWhileOneRunsAndTheMessagesOfAChecklistThatGivesNoServer)
{
    mgr->CheckMail();
    ASSERT_EQ(started.size(), 3u);
    mgr->CheckMail();  // refused without a word while the first runs
    EXPECT_EQ(started.size(), 3u);
    EXPECT_TRUE(boxes.empty());
    // By hand: every server is in progress, so no dialog but 12538.
    mgr->CheckMailByHand();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(boxes, std::vector<uint32_t>{12538});
    // With one server free the dialog offers all three, the busy ones marked.
    mgr->EndServerCheck(started[1].check, 2);
    std::vector<std::string> labels;
    onDialog = [&](const MessageBoxRequest& request) {
        auto* dialog = dynamic_cast<GetEmailSpecialDlg*>(request.parent);
        dialog->TransferDataToWindow();
        wxCheckListBox* box = dialog->GetChecklist().GetBox();
        for (unsigned i = 0; i < box->GetCount(); ++i)
            labels.push_back(WxToAnsi(box->GetString(i)));
        box->Check(0, true);
        box->Check(1, true);
        return dialog->TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
    };
    mgr->CheckMailByHand();
    std::string busy = Resources::GetString(12541);
    EXPECT_EQ(labels, (std::vector<std::string>{"Account 1" + busy, "Account 2", "Account 3" + busy}));
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[3], (Started{2, 2, false}));  // only the free one of the two checked
    EXPECT_FALSE(mgr->CanCheckMail());              // the regular check still runs
    mgr->EndServerCheck(2, 2);
    EXPECT_FALSE(mgr->CanCheckMail());
    EndAll();
    EXPECT_TRUE(mgr->CanCheckMail());

    // The outcome messages of checklists that give no server.
    struct Case {
        std::string accounts;
        bool byHand;
        bool busyByHand;  // a check by hand holds every checked server
        uint32_t box;
    } cases[] = {
        {"", false, false, 11249},
        {"", true, false, 11249},
        {"[EMail]\nQueryOrder=1\n" + Accounts(1) + "", false, false, 0},
        {Accounts(2), false, true, 12539},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        DestroyMailMgr();
        UnloadServerLists();
        StartWith(c.accounts);
        mgr = GetMailMgr();
        started.clear();
        boxes.clear();
        if (c.busyByHand) {
            onDialog = [](const MessageBoxRequest& request) {
                auto* dialog = dynamic_cast<GetEmailSpecialDlg*>(request.parent);
                dialog->TransferDataToWindow();
                dialog->GetChecklist().CheckAll(true);
                return dialog->TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
            };
            mgr->CheckMailByHand();
            onDialog = nullptr;
            ASSERT_EQ(started.size(), 2u);
        }
        mgr->StartMailCheck(c.byHand, false);
        EXPECT_EQ(boxes, c.box ? std::vector<uint32_t>{c.box} : std::vector<uint32_t>{});
        // A quiet check tells nothing.
        boxes.clear();
        mgr->StartMailCheck(false, true);
        if (c.box) {
            EXPECT_TRUE(boxes.empty());
        }
        EndAll();
    }
    // No server checked for regular checks.
    DestroyMailMgr();
    UnloadServerLists();
    StartWith("<PopServers>\n<Server><Uid>1</Uid><Host>a</Host><Username>u</Username><Enabled>false</Enabled>"
              "</Server>\n</PopServers>\n");
    mgr = GetMailMgr();
    boxes.clear();
    started.clear();
    mgr->CheckMail();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(boxes, std::vector<uint32_t>{12537});
}

TEST_F(MailMgrTest, ASecondAlertUpdatesTheOpenDialog)
{
    int shown = 0;
    MailAlertCounts whileOpen;
    onDialog = [&](const MessageBoxRequest& request) {
        ++shown;
        EXPECT_EQ(request.dialogName, "DLG_MAILALERT");
        EXPECT_EQ(request.helpId, MailAlertDlg::kHelpId);
        MailAlertTaskMsg second(true, MailAlertCounts{5, 0, 0, 7, 1, 0});
        second.Execute(TaskMgr::Get());
        whileOpen = ShownCounts(MailAlertDlg::GetOpen());
        return int(ID_RESULT_OK);
    };
    MailAlertTaskMsg first(true, MailAlertCounts{2, 0, 0, 2, 0, 0});
    first.Execute(TaskMgr::Get());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(whileOpen, (MailAlertCounts{5, 0, 0, 7, 1, 0}));
    EXPECT_EQ(MailAlertDlg::GetOpen(), nullptr);
    EXPECT_EQ(player.played.size(), 2u);  // both sounded

    // Without the box setting, or while the program is not the active one, no box.
    SetParamBool(PRM_EMail_AlertBox, false);
    MailAlertTaskMsg(false, MailAlertCounts{1, 0, 0, 1, 0, 0}).Execute(TaskMgr::Get());
    SetParamBool(PRM_EMail_AlertBox, true);
    CanInteractQuery previous = SetCanInteractQuery([](bool requireActive) { return !requireActive; });
    MailAlertTaskMsg(false, MailAlertCounts{1, 0, 0, 1, 0, 0}).Execute(TaskMgr::Get());
    SetCanInteractQuery(previous);
    EXPECT_EQ(shown, 1);
}

TEST_F(MailMgrTest, TheAlertSoundAddsWavToANameWithoutExtensionAndBeepsWhenItCannotPlay)
{
    struct Case {
        const char* setting;
        const char* played;
    } cases[] = {
        {"", ""},  // the desktop's new-mail sound
        {"/sounds/ding", "/sounds/ding.wav"},
        {"/sounds/ding.ogg", "/sounds/ding.ogg"},
        {"/sounds.d/ding", "/sounds.d/ding.wav"},
        {"/sounds/", ""},
        {"ding", "ding.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        SetParamString(PRM_EMail_AlertSoundFile, c.setting);
        player.played.clear();
        PlayAlertSound();
        EXPECT_EQ(player.played, std::vector<std::string>{c.played});
    }
    EXPECT_EQ(player.beeps, 0);
    player.works = false;
    PlayAlertSound();
    EXPECT_EQ(player.beeps, 1);

    // The alert sounds only with its flag and the setting.
    SetParamBool(PRM_EMail_AlertBox, false);
    struct Flag {
        bool playSound;
        bool setting;
        size_t plays;
    } flags[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    for (const Flag& f : flags) {
        player.played.clear();
        SetParamBool(PRM_EMail_AlertSound, f.setting);
        MailAlertTaskMsg(f.playSound, MailAlertCounts{}).Execute(TaskMgr::Get());
        EXPECT_EQ(player.played.size(), f.plays);
    }
    // With unread-only sounds, mail that came in read does not sound.
    SetParamBool(PRM_EMail_AlertSound, true);
    for (bool unreadOnly : {false, true}) {
        SetParamBool(PRM_EMail_AlertSoundUnreadOnly, unreadOnly);
        player.played.clear();
        started.clear();
        mgr->CheckMail();
        for (const Started& s : started)
            Report(s.check, false, s.server == 1 ? 2 : 0, s.server == 1 ? 2 : 0);
        RunPosted();
        EXPECT_EQ(player.played.size(), unreadOnly ? 0u : 1u);
        EndAll();
    }
}

TEST_F(MailMgrTest, TheTimerChecksEveryPeriodAndWithDialUpOnlyOnceTheConnectionIsUp)
{
    SetParamBool(PRM_EMail_AutoCheck, true);
    SetParamInt(PRM_EMail_AutoCheckPeriod, 2);
    SetParamBool(PRM_EMail_AutoCheckRasOnly, false);
    const uint32_t minute = 60000;
    auto checksAt = [&](uint32_t now) {
        started.clear();
        mgr->Notify(now);
        size_t n = started.size();
        EndAll();
        return n / 3;
    };
    EXPECT_EQ(checksAt(minute), 0u);  // not armed
    mgr->Arm();
    EndAll();
    EXPECT_EQ(checksAt(minute), 0u);  // Arm checked at 0
    EXPECT_EQ(checksAt(2 * minute), 1u);
    EXPECT_EQ(checksAt(3 * minute), 0u);
    // A busy interface puts the check off to a later tick.
    CanInteractQuery previous = SetCanInteractQuery([](bool) { return false; });
    EXPECT_EQ(checksAt(4 * minute), 0u);
    SetCanInteractQuery(previous);
    EXPECT_EQ(checksAt(4 * minute + 10000), 1u);
    SetParamBool(PRM_EMail_AutoCheck, false);
    EXPECT_EQ(checksAt(10 * minute), 0u);
    mgr->Disarm();
    SetParamBool(PRM_EMail_AutoCheck, true);
    EXPECT_EQ(checksAt(20 * minute), 0u);

    // Dial-up only: no check at Arm, a check at the tick that first sees the
    // connection up, then every period while it stays up.
    DestroyMailMgr();
    mgr = GetMailMgr();
    SetParamBool(PRM_EMail_AutoCheckRasOnly, true);
    FakeDialUp dialUp;
    mgr->Arm();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(checksAt(30 * minute), 0u);  // no dial-up service: not connected
    TaskMgr::Get()->SetDialUp(&dialUp);
    EXPECT_EQ(checksAt(31 * minute), 0u);
    dialUp.status = 2;
    EXPECT_EQ(checksAt(31 * minute + 10000), 1u);
    EXPECT_EQ(checksAt(32 * minute), 0u);
    EXPECT_EQ(checksAt(33 * minute + 10000), 1u);
    dialUp.status = 1;
    EXPECT_EQ(checksAt(40 * minute), 0u);
    dialUp.status = 2;
    EXPECT_EQ(checksAt(40 * minute + 10000), 1u);
}

TEST_F(MailMgrTest, TheHaveMailMessageAndTheAlertDialogsEndReachTheIndicator)
{
    HaveMailTaskMsg(true).Execute(TaskMgr::Get());
    PostHaveMail(false);
    RunPosted();
    EXPECT_EQ(indicator, (std::vector<bool>{true, false}));

    SetParamBool(PRM_EMail_AlertBox, true);
    {
        MailAlertDlg dialog(MailAlertCounts{1, 0, 0, 1, 0, 0});
        EXPECT_FALSE(dialog.GetCheck(MailAlertDlg::ID_DONTSHOW));
        dialog.SetCheck(MailAlertDlg::ID_DONTSHOW, true);
        dialog.OnHidden();
    }
    EXPECT_FALSE(GetParamBool(PRM_EMail_AlertBox));
    EXPECT_EQ(cleared, 1);
}

// The mail tasks' streams report through their summary hook, by check number.
TEST_F(MailMgrTest, AMailStreamsReportReachesTheCheckItBelongsTo)
{
    mgr->CheckMail();
    ASSERT_EQ(started.size(), 3u);
    MailTaskStream stream(nullptr, false);
    std::string first, second;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(stream.ReportCounts(started[0].check, false, first, second));
    EXPECT_EQ(second, FormatMsg(11253, 0u, 0u, 0u, 0u, 0u, 0u));
    EXPECT_EQ(RunAlerts().size(), 1u);
    first.clear();
    EXPECT_FALSE(stream.ReportCounts(started[0].check + 1, false, first, second));  // no such check
    EXPECT_TRUE(first.empty());

    // The tasks' ends and their new-mail news come through the POP3 task's hooks.
    MailCheckEndHook end = SetMailCheckEndHook(nullptr);
    SetMailCheckEndHook(end);
    HaveMailHook have = SetHaveMailHook(nullptr);
    SetHaveMailHook(have);
    ASSERT_TRUE(end && have);
    for (const Started& s : started)
        end(s.check, s.server);
    EXPECT_TRUE(mgr->CanCheckMail());
    EXPECT_EQ(mgr->GetCheckCount(), 0u);
    have(true);
    RunPosted();
    EXPECT_EQ(indicator, std::vector<bool>{true});
}

TEST_F(MailMgrTest, TheTextsTakeTheirCallersArguments)
{
    struct Case {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {11249, ""}, {12537, ""}, {12538, ""}, {12539, ""}, {12540, ""}, {12541, ""},
        {10539, "uuuuuu"}, {11253, "uuuuuu"}, {12375, ""}, {12376, ""}, {12377, "s"},
        {12378, "ss"}, {12379, "ss"}, {12380, "s"}, {12381, "s"}, {11323, "s"},
    };
    for (const Case& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

// ---- the old mail-filter file

class RecordingSink : public OldMailFilterSink {
public:
    int CountMailFilters() override { return existing; }
    void AddMailFilters(const std::vector<Filter>& filters) override
    {
        ++batches;
        for (const Filter& f : filters)
            added.push_back(Format("%s|%s|%u|%d", f.field.c_str(), f.pattern.c_str(), f.flags, f.priority));
    }
    int batches = 0;
    int existing = 0;
    std::vector<std::string> added;
};

TEST(OldMailFilters, DefinitionsArePairsOfLinesAndMalformedOnesAreSkipped)
{
    struct Case {
        const char* file;
        std::vector<std::string> read;  // field|flags|folder|pattern|priority
    } cases[] = {
        {"From 3 Lists\\Friends\r\nalice@example.com\r\nSubject 0 Work\r\nreport\r\n",
         {"From|3|Lists\\Friends|alice@example.com|600", "Subject|0|Work|report|599"}},
        // A pattern missing at the end reads as empty.
        {"To 1 Box\n", {"To|1|Box||600"}},
        // No number, nothing after the number, no field: skipped, priority used up.
        {"From\nx\nFrom 2\ny\n   \nz\nCc 4 F\nw\n", {"Cc|4|F|w|597"}},
        // A definition line that ends the file without its line end stops the reading.
        {"From 1 A\np\nTo 1 B", {"From|1|A|p|600"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::istringstream in(c.file);
        std::vector<std::string> read;
        for (const OldMailFilter& f : ReadOldMailFilters(in))
            read.push_back(Format("%s|%u|%s|%s|%d", f.field.c_str(), f.flags, f.folderPath.c_str(),
                                  f.pattern.c_str(), f.priority));
        EXPECT_EQ(read, c.read);
    }
    // Priorities go down to 401 and stay there.
    std::string many;
    for (int i = 0; i < 205; ++i)
        many += "From 0 F\np\n";
    std::istringstream in(many);
    std::vector<OldMailFilter> filters = ReadOldMailFilters(in);
    ASSERT_EQ(filters.size(), 205u);
    EXPECT_EQ(filters[0].priority, 600);
    EXPECT_EQ(filters[199].priority, 401);
    EXPECT_EQ(filters[204].priority, 401);
}

TEST_F(MailMgrTest, TheOldFileIsConvertedOnlyIntoAnEmptySetAndRenamedEitherWay)
{
    RecordingSink sink;
    OldMailFilterSink* previous = SetOldMailFilterSink(&sink);
    for (int existing : {0, 2}) {
        SCOPED_TRACE(existing);
        sink.existing = existing;
        sink.added.clear();
        sink.batches = 0;
        testsupport::WriteFileText(PathOf("MAILFILT.DAT"), "From 2 Inbox\r\nbob\r\nX-Nonsense 0 Inbox\r\nq\r\n");
        testsupport::WriteFileText(PathOf("MAILFILT.OLD"), "older");
        DestroyMailMgr();
        mgr = GetMailMgr();  // converts on creation
        EXPECT_EQ(sink.added, existing ? std::vector<std::string>{} : std::vector<std::string>{"From|bob|2|600"});
        EXPECT_EQ(sink.batches, existing ? 0 : 1);
        EXPECT_FALSE(testsupport::FileExists(PathOf("MAILFILT.DAT")));
        EXPECT_EQ(testsupport::ReadFileText(PathOf("MAILFILT.OLD")), "From 2 Inbox\r\nbob\r\nX-Nonsense 0 Inbox\r\nq\r\n");
    }
    // Without a filter set to take them the file waits for a later start.
    SetOldMailFilterSink(nullptr);
    testsupport::WriteFileText(PathOf("MAILFILT.DAT"), "From 2 Inbox\r\nbob\r\n");
    DestroyMailMgr();
    mgr = GetMailMgr();
    EXPECT_TRUE(testsupport::FileExists(PathOf("MAILFILT.DAT")));
    SetOldMailFilterSink(previous);
}

// ---- the dialogs

TEST_F(MailMgrTest, TheServerChoiceButtonsMoveCheckAndFollowTheSelection)
{
    uitest::UseBuiltArchive();
    PopChecklist list;
    PopServerMgrX::FillChecklist(list, true);
    GetEmailSpecialDlg dialog(list, {3});
    dialog.TransferDataToWindow();
    wxCheckListBox* box = dialog.GetChecklist().GetBox();
    auto* up = dynamic_cast<wxButton*>(dialog.FindWindow(GetEmailSpecialDlg::ID_UP));
    auto* down = dynamic_cast<wxButton*>(dialog.FindWindow(GetEmailSpecialDlg::ID_DOWN));
    ASSERT_TRUE(box && up && down);
    EXPECT_FALSE(up->IsEnabled());  // nothing selected
    EXPECT_FALSE(down->IsEnabled());
    auto press = [&](int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog.FindWindow(id));
        dialog.GetEventHandler()->ProcessEvent(event);
    };
    auto select = [&](int row) {
        box->SetSelection(row);
        wxCommandEvent event(wxEVT_LISTBOX, GetEmailSpecialDlg::ID_LIST);
        event.SetEventObject(box);
        event.SetInt(row);
        box->GetEventHandler()->ProcessEvent(event);
    };
    struct Step {
        int row;     // selected first (-1: as it stands)
        int button;  // pressed (0: none)
        bool upEnabled, downEnabled;
        std::vector<std::pair<uint32_t, bool>> rows;
    } steps[] = {
        {0, 0, false, true, {{1, false}, {2, false}, {3, false}}},
        {-1, GetEmailSpecialDlg::ID_DOWN, true, true, {{2, false}, {1, false}, {3, false}}},
        {-1, GetEmailSpecialDlg::ID_TOGGLE, true, true, {{2, false}, {1, true}, {3, false}}},
        {-1, GetEmailSpecialDlg::ID_DOWN, true, false, {{2, false}, {3, false}, {1, true}}},
        {-1, GetEmailSpecialDlg::ID_CHECKALL, true, false, {{2, true}, {3, true}, {1, true}}},
        {0, GetEmailSpecialDlg::ID_UNCHECKALL, false, true, {{2, false}, {3, false}, {1, false}}},
        {1, GetEmailSpecialDlg::ID_UP, false, true, {{3, false}, {2, false}, {1, false}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.row << " " << s.button);
        if (s.row >= 0)
            select(s.row);
        if (s.button)
            press(s.button);
        EXPECT_EQ(up->IsEnabled(), s.upEnabled);
        EXPECT_EQ(down->IsEnabled(), s.downEnabled);
        PopChecklist rows;
        dialog.GetChecklist().ReadBack(rows);
        EXPECT_EQ(rows, s.rows);
    }
    // OK needs a checked server that is not in progress: server 3 alone is refused.
    box->Check(0, true);
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    EXPECT_EQ(boxes, std::vector<uint32_t>{12540});
    box->Check(2, true);
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(list, (PopChecklist{{3, true}, {2, false}, {1, true}}));
    PopChecklist stored;
    PopServerMgrX::FillChecklist(stored, true);
    EXPECT_EQ(stored, list);
    uitest::Screenshot(&dialog, "GetEmailSpecialDlg");
}

TEST_F(MailMgrTest, TheAlertDialogShowsTheCountsOnlyWhenThereAreTotals)
{
    uitest::UseBuiltArchive();
    MailAlertDlg dialog(MailAlertCounts{});
    EXPECT_FALSE(dialog.IsDetailed());
    EXPECT_FALSE(dialog.FindWindow(MailAlertDlg::ID_GRANDNOTE)->IsShown());
    EXPECT_FALSE(dialog.FindWindow(MailAlertDlg::ID_GRANDNOTE)->IsEnabled());
    EXPECT_FALSE(dialog.FindWindow(MailAlertDlg::ID_NEW)->IsShown());
    wxSize small = dialog.GetSize();
    dialog.SetCounts(MailAlertCounts{3, 1, 2, 10, 4, 5});
    EXPECT_TRUE(dialog.IsDetailed());
    EXPECT_TRUE(dialog.FindWindow(MailAlertDlg::ID_GRANDNOTE)->IsShown());
    EXPECT_TRUE(dialog.FindWindow(MailAlertDlg::ID_GRANDNOTE)->IsEnabled());
    EXPECT_TRUE(dialog.FindWindow(MailAlertDlg::ID_NEW)->IsShown());
    EXPECT_EQ(ShownCounts(&dialog), (MailAlertCounts{3, 1, 2, 10, 4, 5}));
    EXPECT_GT(dialog.GetSize().GetHeight(), small.GetHeight());
    uitest::Screenshot(&dialog, "MailAlertDlg");
    dialog.SetCounts(MailAlertCounts{});
    EXPECT_FALSE(dialog.FindWindow(MailAlertDlg::ID_NEW)->IsShown());
}

} // namespace mailmgrtest
