// The road of a password question: servers ask from "taskbg", the UI thread asks the
// user one server at a time, and the answer goes back to the server's properties.
#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include "base/ModalHook.h"

using namespace channeltest;

namespace tasktest {
namespace {

class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr = TaskMgr::Get();
        mgr->SetScheduler(nullptr);  // the real scheduler with its servers
        mgr->SetHost(&recorder);
        mgr->SetThrottle(&recorder);
        mgr->SetLogWriter(&recorder);
        for (int n : {1, 2}) {
            ServerSettings settings = LoopbackSettings(119, 3);
            settings.userName = n == 1 ? "ann" : "bob";
            settings.savePassword = false;
            news.Set(n, settings);
        }
        StartTaskMgr();
    }
    void TearDown() override
    {
        StopTaskMgr();
        PumpFor(20);
        mgr->SetHost(nullptr);
        mgr->SetThrottle(nullptr);
        mgr->SetLogWriter(nullptr);
    }

    // What each server's channels see when they ask for credentials now.
    std::vector<bool> Ask(const std::vector<int>& servers)
    {
        std::vector<bool> have;
        RunOnBackground([&](TaskMgr* m) {
            for (int n : servers)
                have.push_back(m->GetScheduler()->GetServer(news.Key(n))->CheckCredentials());
        });
        return have;
    }
    int LoginState(int n)
    {
        int state = -1;
        RunOnBackground([&](TaskMgr* m) { state = m->GetScheduler()->GetServer(news.Key(n))->GetProps()->GetLoginState(); });
        return state;
    }

    TaskMgr* mgr = nullptr;
    Recorder recorder;
    TestServerKind news{SK_NNTP};
    Journal prompts;  // "<user> retry|first"
};

TEST_F(CredentialsTest, ServersAskOnceEachAndThePromptsComeOneAfterTheOther)
{
    int depth = 0, deepest = 0;
    recorder.password = [&](CredentialsRecord& r) {
        deepest = std::max(deepest, ++depth);
        prompts.Add(r.userName + (r.retry ? " retry" : " first"));
        PumpFor(20);  // the dialog's own loop
        r.password = "pw-" + r.userName;
        r.savePassword = r.userName == "bob";
        --depth;
        return int(ID_RESULT_OK);
    };
    // Three channels of server 1 and two of server 2 find no password.
    EXPECT_EQ(Ask({1, 1, 2, 1, 2}), (std::vector<bool>{false, false, false, false, false}));
    ASSERT_TRUE(PumpUntil([&] { return prompts.Lines().size() == 2 && depth == 0; }));
    PumpFor(30);
    EXPECT_EQ(prompts.Lines(), (std::vector<std::string>{"ann first", "bob first"}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Ask({1, 2}), (std::vector<bool>{true, true}));
    EXPECT_EQ(LoginState(1), ServerProps::LOGIN_CONFIRMED);

    // The servers reject the passwords: the unsaved one is asked again with the retry
    // layout, the saved one is not asked at all.
    RunOnBackground([&](TaskMgr* m) {
        EXPECT_TRUE(m->GetScheduler()->GetServer(news.Key(1))->GetProps()->AskAgain());
        EXPECT_FALSE(m->GetScheduler()->GetServer(news.Key(2))->GetProps()->AskAgain());
    });
    EXPECT_EQ(Ask({1, 2}), (std::vector<bool>{false, true}));
    ASSERT_TRUE(PumpUntil([&] { return prompts.Lines().size() == 3; }));
    PumpFor(30);
    EXPECT_EQ(prompts.Lines().back(), "ann retry");
    EXPECT_EQ(prompts.Lines().size(), 3u);
}

TEST_F(CredentialsTest, ACancelledPromptLeavesTheServerUnconfirmedAndAsksAgainNextTime)
{
    recorder.password = [&](CredentialsRecord& r) {
        prompts.Add(r.userName + " first");
        return int(ID_RESULT_CANCEL);
    };
    Ask({1});
    ASSERT_TRUE(PumpUntil([&] { return prompts.Lines().size() == 1; }));
    RunOnBackground([](TaskMgr*) {});  // the answer has reached the server
    EXPECT_EQ(LoginState(1), ServerProps::LOGIN_UNCONFIRMED);
    Ask({1});
    ASSERT_TRUE(PumpUntil([&] { return prompts.Lines().size() == 2; }));
}

} // namespace
} // namespace tasktest
