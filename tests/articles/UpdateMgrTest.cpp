// The UI thread's wait for folder updates: who waits, who joins a running wait, the
// updating window after about a second that Cancel does not close, an update ended
// from another thread, the trace lines, and a list's Open waiting for its update.
#include "articles/ArticleList.h"
#include "articles/headers/FolderUpdateWait.h"
#include "articles/ui/UpdateDlg.h"
#include "articles/ui/UpdateMgr.h"
#include "base/StartLog.h"
#include "sessions/NewHeadersBuffer.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace updatemgrtest {

using Clock = std::chrono::steady_clock;

constexpr FolderId kA = 0x2A;
constexpr FolderId kB = 0xB0;

// Runs a step on the UI thread every few milliseconds while a wait is running.
class Ticker {
public:
    explicit Ticker(std::function<void()> step) : m_step(std::move(step))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_step(); });
        m_timer.Start(5);
    }
    ~Ticker() { m_timer.Stop(); }

private:
    std::function<void()> m_step;
    wxTimer m_timer;
};

class UpdateMgrTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // The updating window's layout, for a wait that lasts long enough to show it.
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_sleep = UpdateMgr::SetPassSleep(10);
        m_previousWaiter = SetFolderUpdateWaiter(&Mgr());
    }
    void TearDown() override
    {
        SetFolderUpdateWaiter(m_previousWaiter);
        UpdateMgr::SetPassSleep(m_sleep);
        EXPECT_EQ(Mgr().GetEntryCount(), 0u);
        FolderTest::TearDown();
    }
    static UpdateMgr& Mgr() { return UpdateMgr::Get(); }

    uint32_t m_sleep = 250;
    FolderUpdateWaiter* m_previousWaiter = nullptr;
};

TEST_F(UpdateMgrTest, TheFirstEntryWaitsLaterOnesJoinItAndDoneRemovesEveryEntryOfTheFolder)
{
    int step = 0;
    size_t afterNested = 0;
    bool nestedReturned = false;
    std::thread worker;
    Ticker ticker([&] {
        if (step == 0 && Mgr().HasEntry(kA)) {
            step = 1;
            // Inside the running wait: no second loop, the entries join the first.
            Mgr().Enter(kB, false);
            Mgr().Enter(kA, false);
            nestedReturned = true;
            afterNested = Mgr().GetEntryCount();
            // The update of A ends on another thread: posted to this one.
            worker = std::thread([] { Mgr().Done(kA); });
        } else if (step == 1 && !Mgr().HasEntry(kA)) {
            step = 2;
            EXPECT_EQ(Mgr().GetEntryCount(), 1u);
            EXPECT_TRUE(Mgr().HasEntry(kB));
            Mgr().Done(kB);
        }
    });
    // Asked not to wait, but nothing else is waiting: this one waits, inside an event
    // handler as a task message runs it, and still runs the posted end of the update.
    bool returned = false;
    wxTheApp->CallAfter([&] {
        Mgr().Enter(kA, false);
        returned = true;
    });
    ASSERT_TRUE(uitest::PumpUntil([&] { return returned; }, 10000));
    worker.join();
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(afterNested, 3u);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(Mgr().GetEntryCount(), 0u);
    EXPECT_EQ(Mgr().GetDialog(), nullptr);
}

TEST_F(UpdateMgrTest, TheUpdatingWindowComesAfterAboutASecondAndCancelDoesNotCloseIt)
{
    UpdateMgr::SetPassSleep(250);
    const auto start = Clock::now();
    double shownAfter = -1, lastWithout = -1;
    bool stillThere = false, closeRefused = false;
    Ticker ticker([&] {
        UpdateDlg* dialog = Mgr().GetDialog();
        if (!dialog)
            lastWithout = std::chrono::duration<double>(Clock::now() - start).count();
        if (!dialog || shownAfter >= 0)
            return;
        shownAfter = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_TRUE(dialog->IsShown());
        uitest::Screenshot(dialog, "DLG_UPDATING");
        if (wxWindow* cancel = dialog->FindWindow(wxID_CANCEL)) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
        dialog->SendCancel();
        stillThere = Mgr().GetDialog() == dialog && dialog->IsShown();
        closeRefused = !dialog->Close() && dialog->IsShown();
        Mgr().Done(kA);
    });
    Mgr().Enter(kA, true);
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    // Four passes of 250 ms go by before the window is made. The upper bound is on the
    // last pass without it: building the window itself takes seconds under the address
    // sanitizer on a busy machine.
    EXPECT_GE(shownAfter, 0.9);
    EXPECT_GE(lastWithout, 0.5);
    EXPECT_LT(lastWithout, 3.0);
    EXPECT_GE(total, shownAfter);
    EXPECT_TRUE(stillThere);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(Mgr().GetDialog(), nullptr);
    for (wxWindow* top : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<UpdateDlg*>(top), nullptr);
}

class LogEnvironment : public StartLog::Environment {
public:
    LogEnvironment() : m_dir(testsupport::MakeTempDir("spinlog")) {}
    std::string FilePath(const char* name) const override { return m_dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return which == StartLog::Switch::FileLog; }
    std::string VersionText() const override { return "Pelbo test"; }
    std::string m_dir;
};

TEST_F(UpdateMgrTest, EveryStepIsTracedWhenTheStartLogIsOpen)
{
    LogEnvironment env;
    const StartLog::Environment* previous = StartLog::SetEnvironment(&env);
    StartLog::Open();
    ASSERT_TRUE(StartLog::IsOpen());
    bool entered = false;
    Ticker ticker([&] {
        if (entered || !Mgr().HasEntry(kA))
            return;
        entered = true;
        Mgr().Enter(kB, false);
        Mgr().Done(kB);
        Mgr().Done(kA);
    });
    Mgr().WaitForUpdate(kA);
    StartLog::Close();
    StartLog::SetEnvironment(previous);

    std::ifstream in(env.FilePath("pelbo.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line))
        if (auto at = line.find("[SPIN]"); at != std::string::npos)
            lines.push_back(line.substr(at, line.find_last_not_of('\r') + 1 - at));
    std::vector<std::string> expected = {
        "[SPIN] Open wait for update folder=2a",
        "[SPIN] start spinning folder=2a count=1 nested=0",
        "[SPIN] Done updating folder=b0 count=1",
        "[SPIN] Done updating folder=2a count=0",
        "[SPIN] done spinning",
    };
    // The "still spinning" line of pass 0 comes before the entries are gone when the
    // first tick is late; it is the only line whose place may vary.
    std::vector<std::string> fixed;
    for (const std::string& l : lines)
        if (l.rfind("[SPIN] still spinning", 0) == 0)
            EXPECT_EQ(l, "[SPIN] still spinning window count=1 2a");
        else
            fixed.push_back(l);
    EXPECT_EQ(fixed, expected);
}

class UpdateMgrListTest : public UpdateMgrTest {
protected:
    void SetUp() override
    {
        UpdateMgrTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder});
        Build(std::vector<articlestest::MessageSpec>(3));
    }
    void TearDown() override
    {
        sortfixture::ResetFolderMgr();
        UpdateMgrTest::TearDown();
    }
};

TEST_F(UpdateMgrListTest, BeginFolderUpdateWaitsOnlyForAListAWindowHoldsPinned)
{
    ArticleListView unpinned(ArticleList::MakeKey(kFolder), false, false);
    UpdateMgr::BeginFolderUpdate(kFolder);
    EXPECT_EQ(Mgr().GetEntryCount(), 0u);

    ArticleListView pinned(ArticleList::MakeKey(kFolder), false, true);
    bool sawEntry = false;
    Ticker ticker([&] {
        if (Mgr().HasEntry(kFolder)) {
            sawEntry = true;
            Mgr().Done(kFolder);
        }
    });
    UpdateMgr::BeginFolderUpdate(kFolder);
    EXPECT_TRUE(sawEntry);
    EXPECT_EQ(Mgr().GetEntryCount(), 0u);
}

TEST_F(UpdateMgrListTest, TheHeaderTasksServicesBeginAnUpdateAndEndOneWhoseMergeNeverFinished)
{
    const HeadersTaskServices previous = GetHeadersTaskServices();
    InstallUpdateMgr();
    const HeadersTaskServices services = GetHeadersTaskServices();
    ASSERT_TRUE(services.beginFolderUpdate && services.endFolderUpdate);
    // A window shows the folder.
    ArticleListView shown(ArticleList::MakeKey(kFolder), true, true);
    ArticleList* list = shown.GetArticleList();
    list->BeginUpdate();
    bool ended = false;
    Ticker ticker([&] {
        if (!ended && Mgr().HasEntry(kFolder)) {
            ended = true;
            // The task went without finishing its merge.
            services.endFolderUpdate(kFolder);
        }
    });
    services.beginFolderUpdate(kFolder);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_EQ(Mgr().GetEntryCount(), 0u);
    // Nothing updating: only entries the wait still holds go.
    services.endFolderUpdate(kFolder);
    EXPECT_EQ(Mgr().GetEntryCount(), 0u);
    SetHeadersTaskServices(previous);
}

TEST_F(UpdateMgrListTest, OpenOnTheUiThreadWaitsUntilAnotherThreadEndsTheUpdate)
{
    ArticleListView holder(ArticleList::MakeKey(kFolder), false, false);
    ArticleList* list = holder.GetArticleList();
    ASSERT_NE(list, nullptr);
    list->BeginUpdate();
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
        list->EndUpdate();
    });
    holder.OpenList();
    worker.join();
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(holder.HasOpened());
    EXPECT_EQ(list->GetRowCount(), 3);
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_EQ(Mgr().GetEntryCount(), 0u);
}

} // namespace updatemgrtest
