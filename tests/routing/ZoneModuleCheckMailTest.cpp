// The program exits while Check Mail is under way: the zone module's shut-down begins
// while routing decides the second of three messages fetched from Dovecot. That
// decision ends and is stored; the third message is refused and stays on the server;
// the junk filter's file holds the training of both routed messages.
#include "tests/routing/RoutingTestSupport.h"
#include "tests/sessions/GetMailFixture.h"

#include "routing/RouteLogSink.h"
#include "routing/ZoneModule.h"
#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>

namespace zonemodulecheckmail {

using namespace routingtest;

// The routing log's append of the second message starts the program's shut-down on the
// UI thread and holds that decision until routing has closed behind it.
class ExitDuringRoutingLog : public RouteLogSink {
public:
    explicit ExitDuringRoutingLog(ZoneMsgRouterFactory factory) : m_factory(factory), m_previous(SetRouteLogSink(this))
    {
    }
    ~ExitDuringRoutingLog() override { SetRouteLogSink(m_previous); }
    xmlNodePtr BuildRouteLogRecord(int, const ZoneRouteInfo&, const std::vector<MailFilterMatch>&,
                                   const MsgFields*) override
    {
        return xmlNewNode(nullptr, BAD_CAST "routeinfo");
    }
    void AddRecord(xmlNodePtr, std::string& day, uint32_t& position) override
    {
        day.clear();
        position = 0;
        if (++appended != 2)
            return;
        wxTheApp->CallAfter([] { ShutdownZoneModule(); });
        // Routing has closed once the program's router maker makes no router.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_factory() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        closedWhileDeciding = !m_factory();
    }
    std::atomic<int> appended{0};
    std::atomic<bool> closedWhileDeciding{false};

private:
    ZoneMsgRouterFactory m_factory;
    RouteLogSink* m_previous;
};

class ZoneModuleCheckMailTest : public getmailtest::GetMailDovecotTest {
protected:
    void SetUp() override
    {
        GetMailDovecotTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_book = SetZabMgr(nullptr);
        SetZabMgr(m_book);
        m_dir = testsupport::MakeTempDir("zonecheckmail");
        testsupport::WriteFileText(m_dir + "/contact.xml", Book());
    }
    void TearDown() override
    {
        ShutdownZoneModule();
        SetZoneFilter(nullptr);
        SetJunkAnalysis(nullptr);
        SetZabMgr(m_book);
        GetMailDovecotTest::TearDown();
    }
    static std::string Mail(const std::string& id, const std::string& from)
    {
        return "From: " + from + "\nTo: me@example.net\nSubject: " + id + "\nMessage-ID: <" + id +
               "@x>\nDate: Mon, 14 Dec 2026 00:00:00 +0000\n\nThe " + id + " message of the day.\n";
    }

    TestFolders folders;
    std::string m_dir;
    ZabMgrInterface* m_book = nullptr;
};

TEST_F(ZoneModuleCheckMailTest, ExitDuringADownloadLosesNoMessageAndNoTraining)
{
    dovecot.Deliver("1", Mail("first", "Alice <alice@work.example>"));
    dovecot.Deliver("2", Mail("second", "erin@example.com"));
    dovecot.Deliver("3", Mail("third", "y@else.example"));
    SetPop({});
    InitZoneModule(m_dir);
    const ZoneMsgRouterFactory factory = SetZoneMsgRouterFactory(nullptr);
    SetZoneMsgRouterFactory(factory);
    ASSERT_NE(factory(), nullptr);
    ExitDuringRoutingLog log(factory);

    // The third message is refused: the check ends as failed.
    EXPECT_EQ(Check(), TaskBase::TR_FAILED);
    EXPECT_TRUE(log.closedWhileDeciding);
    EXPECT_EQ(log.appended, 2);
    const std::vector<std::string> texts = StoredTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Subject: first"), std::string::npos);
    EXPECT_NE(texts[1].find("Subject: second"), std::string::npos);
    // Both decisions filed by sender, and both trained.
    EXPECT_NE(texts[1].find("X-Pelbo-Folder: 00000010"), std::string::npos);
    EXPECT_NE(texts[1].find("X-Pelbo-Train-Legitimate"), std::string::npos);
    for (const std::string& command : Commands("DELE"))
        EXPECT_NE(command, "DELE 3");

    // What the shut-down saved holds both trainings.
    AnnoyFilter saved;
    ASSERT_TRUE(saved.LoadDictionary(m_dir + "/junk.zf"));
    EXPECT_EQ(saved.GetDictionary().nMailMessages + saved.GetDictionary().nJunkMessages, 2u);
    EXPECT_NE(saved.GetDictionary().words.find("second"), saved.GetDictionary().words.end());

    // Whatever the server still holds, no message is only lost.
    QuitSessions();
    const std::vector<std::string> left = dovecot.Messages();
    EXPECT_GE(left.size(), 1u);
    EXPECT_GE(texts.size() + left.size(), 3u);
}

} // namespace zonemodulecheckmail
