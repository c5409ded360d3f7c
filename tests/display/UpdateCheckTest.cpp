/*
 * Exercises the update check from its text rules up to its windows. The first tests feed stamp,
 * header and receiver functions directly with literals. A fixture then gives the update manager
 * its own data directory, settings, clock and alert server address, runs real tasks against
 * loopback TLS servers, and reads the outcome from a waiter, the stored alert page and the
 * parameters. A derived fixture drives the wizard and dialogs through a message box hook that runs
 * a script inside their modal loops. Manager, waiter, hook and server address are process-wide, so
 * setup and teardown swap them in and out, and Reset stands for a new program start.
 */
#include "display/text/UrlScan.h"
#include "display/updates/UpdateWindows.h"
#include "sessions/HttpServerProps.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/updates/ManageUpdateChecksDlg.h"
#include "shell/updates/UpdateMgr.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/sessions/WebServers.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/SocketTestSupport.h"
#include "tests/tasks/TlsTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>

namespace {

using sessiontest::SessionFixture;
using tlstest::CertKind;
using webtest::NginxServer;
using webtest::TinyProxy;
using sockettest::LoopbackServer;

// The fixture's hook counts requests with this text id, so a test can show that a bad certificate
// failed the check without the user being asked.
constexpr uint32_t kCertificateQuestionId = 12402;
// The update check's task name.
constexpr uint32_t kUpdateTaskName = 12535;

// Binary mode keeps CR LF as it is, which the byte-for-byte comparisons need. A file that does not
// open gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces what the file held. The stream closes when the function returns, so the manager can
// read the complete text straight afterwards.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The title goes in unescaped, so a test can put a line break or a tag into it. Its first word is
// what the stamp is made from.
std::string Page(const std::string& title, const std::string& body = "<p>New!</p>")
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// ---- plain rules

TEST(UpdateStamps, StampsComeFromTheTitlesFirstWordAndOrderWithoutCase)
{
    // A stamp is the version, a dot and the title's first word. Leading blanks are skipped, and a
    // space, tab, CR or LF ends the word. A title without a word gives an empty stamp, not
    // "072001." with nothing behind it.
    const struct {
        const char* title;
        const char* stamp;
    } words[] = {
        {"7.20.01 is here", "072001.7.20.01"},
        {"  7.20.02\tBeta", "072001.7.20.02"},
        {"7.20.03\r\nsecond line", "072001.7.20.03"},
        {"7.20.04\nsecond line", "072001.7.20.04"},
        {" \t\r\n", ""},
        {"", ""},
    };
    for (const auto& w : words)
        EXPECT_EQ(UpdateMgrX::MakeStamp("072001", w.title), w.stamp) << w.title;
    // The version is cut to 20 characters and the word to 100.
    EXPECT_EQ(UpdateMgrX::MakeStamp(std::string(25, 'v'), std::string(120, 'w')),
              std::string(20, 'v') + "." + std::string(100, 'w'));

    // Equal stamps are not newer, so the same page does not raise the alert twice. "01B" against
    // "01a" tells the comparison apart from a bytewise one, in which 'B' (66) would sort before
    // 'a' (97). The last row's right side is the stamp the manager reports when it has no alert; a
    // title word starting with 7 beats its 0.
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } order[] = {
        {"072001.7.20.02", "072001.7.20.01", true},
        {"072001.7.20.01", "072001.7.20.02", false},
        {"072001.7.20.01", "072001.7.20.01", false},
        {"072001.7.20.01B", "072001.7.20.01a", true},
        {"072001.7.20.01A", "072001.7.20.01a", false},
        {"072001.7.20.01", "072001.0000000000", true},
    };
    for (const auto& o : order)
        EXPECT_EQ(UpdateMgrX::IsNewerStamp(o.candidate, o.current), o.newer) << o.candidate << " / " << o.current;
}

TEST(UpdateStamps, TheStoredFileGivesItsStampAndItsPage)
{
    // The stamp line ends in a bare LF while the server's header lines behind it end in CR LF, so
    // the reader has to accept both. The page begins after the first empty line.
    const std::string file = "X-Pelbo-Timestamp: 072001.7.20.01\nContent-Type: text/html\r\n\r\n<html>page</html>";
    EXPECT_EQ(UpdateMgrX::ReadStoredStamp(file), "072001.7.20.01");
    EXPECT_EQ(UpdateMgrX::StoredPageHtml(file), "<html>page</html>");
    EXPECT_EQ(UpdateMgrX::ReadStoredStamp("x-pelbo-timestamp:072001.9\n\n"), "072001.9");
    // Here the stamp line stands behind the empty line, which makes it page text, so it does not
    // count.
    EXPECT_EQ(UpdateMgrX::ReadStoredStamp("Other: 1\n\nX-Pelbo-Timestamp: 072001.9\n"), "");
    EXPECT_EQ(UpdateMgrX::ReadStoredStamp("<html>no header</html>"), "");
    EXPECT_EQ(UpdateMgrX::ReadTitle("Server: x\r\n\r\n<HTML><HEAD><TITLE>7.20.09 now</TITLE></HEAD></HTML>"),
              "7.20.09 now");
    EXPECT_EQ(UpdateMgrX::ReadTitle("<html><body>none</body></html>"), "");
}

TEST(UpdateReceiver, AContentLengthCompletesTheAnswerExactlyAtItsEnd)
{
    // The 300-character line comes after the length and must not disturb it; the 600-character
    // line further down stands before the length and hides it.
    const std::string header = "Content-Type: text/html\r\nContent-Length: 10\r\nX-Long: " + std::string(300, 'x') +
                               "\r\n\r\n";
    const std::string answer = header + "0123456789";
    // The fixed seed gives the same splits on each run. Pieces of 1 to 17 bytes let breaks fall
    // inside header names, the number, CR LF pairs and the body.
    std::mt19937 random(20);
    for (int round = 0; round < 40; ++round) {
        CheckUpdateTask task(std::make_shared<UpdateMgrX>());
        size_t at = 0;
        bool more = true;
        while (at < answer.size()) {
            size_t n = std::min(answer.size() - at, size_t(1 + random() % 17));
            // OnReceive must have asked for more before each further piece. A false here means
            // that it counted the body's end too early.
            ASSERT_TRUE(more) << "ended early at " << at;
            more = task.OnReceive(answer.data() + at, n);
            at += n;
            // Complete must turn true with the tenth body byte, neither at the end of the header
            // nor one piece later.
            EXPECT_EQ(task.IsComplete(), at >= answer.size()) << at;
        }
        EXPECT_FALSE(more);
        EXPECT_EQ(task.GetTotalSize(), answer.size());
        EXPECT_EQ(task.GetResponse(), answer);
    }
    // Without a length, and with a header line too long to scan, it reads on.
    for (const std::string& open : {std::string("Content-Type: text/html\r\n\r\n<html>"),
                                    "X-Long: " + std::string(600, 'y') + "\r\nContent-Length: 1\r\n\r\nab"}) {
        // The second text carries two body bytes with a length of 1. It still reads on, because
        // the length behind the overlong line is not taken up.
        CheckUpdateTask task(std::make_shared<UpdateMgrX>());
        EXPECT_TRUE(task.OnReceive(open.data(), open.size()));
        EXPECT_FALSE(task.IsComplete());
    }
    // More than a mebibyte ends the reception as too large.
    CheckUpdateTask large(std::make_shared<UpdateMgrX>());
    // Sixteen chunks of 64 KiB make one mebibyte, so the twenty the loop allows (1.25 MiB) pass
    // the limit. The leading CR LF is an empty header, so no length can end the reception first.
    // The bound of 20 also stops the loop if the limit is not noticed.
    const std::string chunk(64 * 1024, 'z');
    bool more = large.OnReceive("\r\n", 2);
    for (int i = 0; i < 20 && more; ++i)
        more = large.OnReceive(chunk.data(), chunk.size());
    EXPECT_FALSE(more);
    EXPECT_TRUE(large.IsTooLarge());
}

// ---- the manager over a data directory of its own and the real task manager

class UpdateCheckTest : public SessionFixture {
protected:
    // Turns the manager's two callbacks into flags that a pumping loop can poll. The callbacks are
    // separate: a check that fails before it has a page ends without setting processed.
    class Waiter : public UpdateCheckWaiter {
    public:
        void OnAlertPageProcessed(bool n) override
        {
            processed = true;
            newer = n;
        }
        void OnUpdateCheckEnded(bool f, const std::string& text) override
        {
            ended = true;
            failed = f;
            errorText = text;
        }
        bool processed = false, newer = false, ended = false, failed = false;
        std::string errorText;
    };

    // The base fixture comes first and Reset near the end, so the manager that a test gets next
    // starts from these parameters and this directory. Each previous global value is kept for
    // TearDown.
    void SetUp() override
    {
        SessionFixture::SetUp();
        RegisterHttpServerKinds();
        m_home = testsupport::MakeTempDir("updates");
        SetHomeDirectory(m_home);
        params.Set(PRM_Online_Retry, 0);
        params.Set(PRM_Online_UseHttpProxy, 0);
        params.Set(PRM_Alerts_CheckForUpdates, 1);
        // The period is in seconds: 7 * 86400 = 604800, one week.
        params.Set(PRM_Alerts_UpdateCheckPeriod, 604800);
        params.SetText(PRM_Alerts_LastUpdateCheck, "");
        params.Set(PRM_Alerts_DisplayAlertIcon, 0);
        params.Set(PRM_Alerts_DisplayStartupAlert, 0);
        // With 0 here OnStartup would bring up the upgrade form, and the start-up tests would get
        // true from it instead of their own result.
        params.Set(PRM_Alerts_UpgradeConfigAlertsDone, 1);
        m_build = GetIniBuildNumber();
        SetIniBuildNumber(1218);
        // Loopback port 1 is the default, where the tests count on nothing answering. A test that
        // wants an answer names its own server afterwards.
        m_previousAlert = SetAlertServerAddress({"127.0.0.1", 1});
        // A modal dialog runs the script registered under its name, and the script's result
        // becomes the dialog's. Any other request gets 0, so no box waits for a user who is not
        // there.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            if (r.textId == kCertificateQuestionId)
                ++questions;
            if (r.IsModalRun() && dialogs.count(r.dialogName))
                return dialogs[r.dialogName](r);
            return 0;
        });
        // Counts instead of opening the alert dialog and reports it as shown. Tests of the dialog
        // itself call ShowUpdateAlert directly and bypass this.
        m_previousShower = SetUpdateAlertShower([this] {
            ++alertsShown;
            return true;
        });
        UpdateMgrX::Reset();
        SetUpdateCheckWaiter(&waiter);
    }
    // The waiter goes first, so that resetting the manager cannot call into a fixture being taken
    // down. The clock is dropped because a test's lambda may refer to a local of its finished
    // body. The base fixture comes last, the reverse of SetUp.
    void TearDown() override
    {
        SetUpdateCheckWaiter(nullptr);
        UpdateMgrX::Reset();
        UpdateMgrX::SetClock(nullptr);
        SetUpdateAlertShower(m_previousShower);
        SetMessageBoxHook(m_previousHook);
        SetAlertServerAddress(m_previousAlert);
        SetIniBuildNumber(m_build);
        SessionFixture::TearDown();
    }

    // Starts a check of the one manager and waits until its task has gone.
    void Check()
    {
        // A fresh waiter clears the flags of an earlier check. With the old ended still set, the
        // pump below would return at once and the test would read stale results.
        waiter = Waiter();
        SetUpdateCheckWaiter(&waiter);
        UpdateMgrX::Get().StartCheck();
        ASSERT_TRUE(PumpWithIdleChecks([this] { return waiter.ended; }, 30000));
        EXPECT_EQ(UpdateMgrX::Get().GetRunningTaskId(), 0u);
    }

    std::string AlertFile() const { return m_home + "/alert.htm"; }

    // A TLS server of the test's own for one connection: records the request's bytes
    // up to its empty line and answers with the chunks, then closes.
    void ServeOnce(std::vector<std::string> chunks)
    {
        // The request is emptied before the server can accept, so it holds one connection's bytes.
        // The chunks are captured by value because the handler runs after this function has
        // returned.
        request.clear();
        m_server.Serve([this, chunks](int fd) {
            tlstest::TlsServerEnd tls(fd, CertKind::Good);
            if (!tls.Accept())
                return;
            char buffer[512];
            // Stops at the empty line that ends a GET request, or at 4096 bytes. A closed or
            // failed connection returns without an answer.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 4096) {
                int n = SSL_read(tls.Ssl(), buffer, sizeof buffer);
                if (n <= 0)
                    return;
                request.append(buffer, size_t(n));
            }
            // Each chunk is a write of its own, which lets a test choose where the answer breaks.
            // A failing write, as when the client gives up on an answer that is too large, ends
            // the handler.
            for (const std::string& chunk : chunks)
                if (!tls.Write(chunk))
                    return;
        });
        // The port is taken after Serve has set the server up; the next check to start goes there.
        SetAlertServerAddress({"127.0.0.1", m_server.Port()});
    }

    Waiter waiter;
    std::string request;
    int questions = 0;
    int alertsShown = 0;
    // Keyed by the dialog's resource name. An entry stays until it is replaced, so one script can
    // serve several openings.
    std::map<std::string, std::function<int(const MessageBoxRequest&)>> dialogs;
    // Makes OpenSSL's default trust the test authority, so the good certificate verifies. Being a
    // member initializer, it is in force before SetUp runs.
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get()->CaFile()}};

private:
    testsupport::ScopedProgramPaths m_paths;
    std::string m_home;
    uint32_t m_build = 0;
    AlertServerAddress m_previousAlert;
    MessageBoxHook m_previousHook;
    UpdateAlertShower m_previousShower;
    // Declared after request and waiter, and so destroyed before them; its handler appends to
    // request.
    LoopbackServer m_server;
};

TEST_F(UpdateCheckTest, StartUpKeepsOnlyAnAlertOfThisVersionFromABuildThatKnowsThem)
{
    // An alert is kept when the build is at least 784 and the stamp begins with the current
    // version and a dot. Builds 784 and 783 mark the two sides of that limit. A dropped alert
    // loses its file and its icon flag, and the current stamp falls back to "072001.0000000000".
    const struct {
        const char* name;
        const char* file;  // null: none
        uint32_t build;
        bool kept;
    } cases[] = {
        {"ours", "X-Pelbo-Timestamp: 072001.7.20.05\n\n<html/>", 1218, true},
        {"any case", "x-pelbo-timestamp: 072001.7.20.05\n\n<html/>", 784, true},
        {"old build", "X-Pelbo-Timestamp: 072001.7.20.05\n\n<html/>", 783, false},
        {"other version", "X-Pelbo-Timestamp: 071900.7.19.05\n\n<html/>", 1218, false},
        {"no dot", "X-Pelbo-Timestamp: 072001\n\n<html/>", 1218, false},
        {"no stamp", "Content-Type: text/html\n\n<html/>", 1218, false},
        {"none", nullptr, 1218, false},
    };
    for (const auto& c : cases) {
        // Each row is a program start of its own: without Reset the manager would keep the stamp
        // of the row before.
        UpdateMgrX::Reset();
        params.Set(PRM_Alerts_DisplayAlertIcon, 1);
        SetIniBuildNumber(c.build);
        if (c.file)
            WriteText(AlertFile(), c.file);
        EXPECT_FALSE(UpdateMgrX::Get().OnStartup()) << c.name;
        EXPECT_EQ(wxFileExists(AlertFile()), c.kept) << c.name;
        EXPECT_EQ(GetParamBool(PRM_Alerts_DisplayAlertIcon), c.kept) << c.name;
        EXPECT_EQ(UpdateMgrX::Get().GetCurrentStamp(), c.kept ? "072001.7.20.05" : "072001.0000000000") << c.name;
        // Removes a kept file so that it cannot reach the next row, least of all "none", which
        // writes no file.
        std::remove(AlertFile().c_str());
    }
    EXPECT_EQ(alertsShown, 0);
}

TEST_F(UpdateCheckTest, ThePeriodDecidesAndTwoTriggersStartOneCheck)
{
    // Nothing answers on the alert server's port: the check fails, quietly.
    time_t now = 1700000000;
    // The clock reads now by reference, so the assignments further down move the manager's time.
    UpdateMgrX::SetClock([&now] { return now; });
    UpdateMgrX::Get().StartCheck();
    const uint32_t first = UpdateMgrX::Get().GetRunningTaskId();
    EXPECT_NE(first, 0u);
    // The time is already stored while the check is still running, so a check that later fails
    // counts for the period as well.
    const std::string stored = GetParamString(PRM_Alerts_LastUpdateCheck);
    EXPECT_FALSE(stored.empty());
    // A minute later neither trigger may replace the running task or move the stored time. Task id
    // and text are compared because a second check would change the id and could change the time.
    now += 60;
    UpdateMgrX::Get().CheckIfDue();
    UpdateMgrX::Get().StartCheck();
    EXPECT_EQ(UpdateMgrX::Get().GetRunningTaskId(), first);
    EXPECT_EQ(GetParamString(PRM_Alerts_LastUpdateCheck), stored);
    ASSERT_TRUE(PumpWithIdleChecks([this] { return waiter.ended; }, 30000));
    EXPECT_TRUE(waiter.failed);
    EXPECT_FALSE(waiter.errorText.empty());
    EXPECT_EQ(UpdateMgrX::Get().GetRunningTaskId(), 0u);
    EXPECT_EQ(questions, 0);

    // The stored time reads back: six days later nothing, seven days later a check.
    UpdateMgrX::Reset();
    // After Reset the value can only come from the stored text, so this proves that writing and
    // reading agree to the second.
    EXPECT_EQ(UpdateMgrX::Get().GetLastCheck(), 1700000000);
    // Six days are 518400 seconds, short of the 604800 of the period. Seven days are exactly
    // 604800 and already due, so the limit is inclusive.
    now = 1700000000 + 6 * 86400;
    UpdateMgrX::Get().CheckIfDue();
    EXPECT_EQ(UpdateMgrX::Get().GetRunningTaskId(), 0u);
    now = 1700000000 + 7 * 86400;
    waiter = Waiter();
    UpdateMgrX::Get().CheckIfDue();
    EXPECT_NE(UpdateMgrX::Get().GetRunningTaskId(), 0u);
    ASSERT_TRUE(PumpWithIdleChecks([this] { return waiter.ended; }, 30000));

    // A text that does not read is long ago.
    params.SetText(PRM_Alerts_LastUpdateCheck, "not a date");
    UpdateMgrX::Reset();
    // Year 106 counts from 1900 and the month stays 0, which gives midnight on 1 January 2006,
    // local time. The -1 leaves daylight saving to mktime, so the expectation holds in any time
    // zone.
    std::tm fields{};
    fields.tm_year = 106;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    EXPECT_EQ(UpdateMgrX::Get().GetLastCheck(), mktime(&fields));
}

TEST_F(UpdateCheckTest, ANewerPageIsStoredByteForByteAndShownAtTheNextStart)
{
    const std::string body = Page("7.20.01 is out");
    const std::string head =
        "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // The breaks are chosen to hurt: the first 20 header bytes end in "text/h", and the third
    // chunk joins the rest of the header to the body's first seven bytes, "<html><". The length
    // has to be found across these pieces.
    ServeOnce({"HTTP/1.1 200 OK\r\n", head.substr(0, 20), head.substr(20) + body.substr(0, 7), body.substr(7)});
    Check();
    EXPECT_FALSE(waiter.failed) << waiter.errorText;
    EXPECT_TRUE(waiter.processed);
    EXPECT_TRUE(waiter.newer);
    // The request: HTTP/1.0, every line ended by CR LF, no keep-alive.
    EXPECT_EQ(request, "GET /pelbo.072001/ HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // The stamp line is put in front of the header and body as received. The status line is not
    // part of the file.
    EXPECT_EQ(ReadText(AlertFile()), "X-Pelbo-Timestamp: 072001.7.20.01\n" + head + body);
    EXPECT_TRUE(GetParamBool(PRM_Alerts_DisplayAlertIcon));
    EXPECT_TRUE(GetParamBool(PRM_Alerts_DisplayStartupAlert));
    EXPECT_EQ(UpdateMgrX::Get().GetCurrentStamp(), "072001.7.20.01");
    EXPECT_TRUE(HasLine("tasklog", "A newer version of Pelbo is available")) << "the result line";

    // The same page again is not newer: nothing changes.
    params.Set(PRM_Alerts_DisplayStartupAlert, 0);
    // Clearing the flag first shows that an equal stamp does not set it again. The answer now
    // comes in one chunk, which must make no difference.
    ServeOnce({"HTTP/1.1 200 OK\r\n" + head + body});
    Check();
    EXPECT_TRUE(waiter.processed);
    EXPECT_FALSE(waiter.newer);
    EXPECT_FALSE(GetParamBool(PRM_Alerts_DisplayStartupAlert));

    // The next start keeps the file and shows it once.
    params.Set(PRM_Alerts_DisplayStartupAlert, 1);
    // Reset makes the manager read the stamp back from the file, as a new start would, instead of
    // from memory.
    UpdateMgrX::Reset();
    EXPECT_TRUE(UpdateMgrX::Get().OnStartup());
    EXPECT_EQ(alertsShown, 1);
    EXPECT_EQ(UpdateMgrX::Get().GetCurrentStamp(), "072001.7.20.01");
}

TEST_F(UpdateCheckTest, AnswersWithoutLengthTooLargeOrWithABrokenTitle)
{
    // Read to the close; a title word cut at its line break.
    ServeOnce({"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", Page("7.20.03\r\nBeta"), "<!-- end -->"});
    Check();
    EXPECT_FALSE(waiter.failed) << waiter.errorText;
    EXPECT_TRUE(waiter.newer);
    const std::string stored = ReadText(AlertFile());
    // Cuts out the file's first line with its LF. A stamp that took in the title's line break
    // would split this line and spoil the header behind it.
    EXPECT_EQ(stored.substr(0, stored.find('\n') + 1), "X-Pelbo-Timestamp: 072001.7.20.03\n");
    EXPECT_EQ(UpdateMgrX::StoredPageHtml(stored), Page("7.20.03\r\nBeta") + "<!-- end -->");

    // Two mebibytes fail the check and store nothing.
    std::vector<std::string> chunks{"HTTP/1.0 200 OK\r\n\r\n" + Page("7.20.04")};
    // 32 chunks of 64 KiB are two mebibytes, twice the limit. The first chunk holds a page whose
    // title is newer than the stored one, so the unchanged stamp shows that the size alone kept it
    // out.
    for (int i = 0; i < 32; ++i)
        chunks.push_back(std::string(64 * 1024, ' '));
    ServeOnce(chunks);
    Check();
    EXPECT_TRUE(waiter.failed);
    EXPECT_NE(waiter.errorText.find("The server reported an error"), std::string::npos) << waiter.errorText;
    EXPECT_EQ(UpdateMgrX::Get().GetCurrentStamp(), "072001.7.20.03");

    // A redirection is not followed: its answer is the page.
    ServeOnce({"HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/\r\nContent-Length: " +
               std::to_string(Page("7.20.05").size()) + "\r\n\r\n" + Page("7.20.05")});
    Check();
    EXPECT_FALSE(waiter.failed);
    EXPECT_EQ(UpdateMgrX::Get().GetCurrentStamp(), "072001.7.20.05");
}

TEST_F(UpdateCheckTest, NginxServesThePageAndAMissingPageOrAnUntrustedServerFails)
{
    // Missing names what the machine lacks, and an empty text means that the server can run. The
    // assertion fails the test instead of skipping it.
    ASSERT_EQ(NginxServer::Missing(), "");
    NginxServer nginx;
    ASSERT_TRUE(nginx.Start({{"pelbo.072001/index.html", Page("7.20.02 arrived")}}));
    SetAlertServerAddress({"127.0.0.1", nginx.HttpsPort()});
    Check();
    EXPECT_FALSE(waiter.failed) << waiter.errorText;
    EXPECT_TRUE(waiter.newer);
    EXPECT_EQ(UpdateMgrX::StoredPageHtml(ReadText(AlertFile())), Page("7.20.02 arrived"));
    EXPECT_TRUE(GetParamBool(PRM_Alerts_DisplayAlertIcon));

    // Another alert version has no page: 404 fails the check with the server's error.
    SetIniString("Debugging", "FakeUpdateAlertVersion", "990000");
    // The version is part of the requested path, so this check asks for a page the server does not
    // have. Reset lets a new manager pick the version up, and the real one is put back before the
    // expectations.
    UpdateMgrX::Reset();
    Check();
    SetIniString("Debugging", "FakeUpdateAlertVersion", "072001");
    EXPECT_TRUE(waiter.failed);
    EXPECT_NE(waiter.errorText.find("404"), std::string::npos) << waiter.errorText;

    // A certificate that does not verify fails without a question.
    UpdateMgrX::Reset();
    SetAlertServerAddress({"127.0.0.1", nginx.UntrustedPort()});
    Check();
    EXPECT_TRUE(waiter.failed);
    // The connection fails before any page arrives, so the waiter hears of the end but not of a
    // processed page.
    EXPECT_FALSE(waiter.processed);
    EXPECT_FALSE(waiter.errorText.empty());
    EXPECT_EQ(questions, 0);
    // Each failed check leaves the task monitor's errors pane a line naming the check
    // and what failed it, and no error notice: the wizard tells the rest.
    std::vector<std::string> errors;
    for (const std::string& line : recorder.log.Lines()) {
        EXPECT_NE(line.rfind("notify ", 0), 0u) << "no error notice: " << line;
        // The prefix "errorlog " is 9 characters long, so the search from 9 finds the space after
        // the next field, and what follows that space is the message. rfind with position 0 tests
        // for a prefix.
        if (line.rfind("errorlog ", 0) == 0)
            errors.push_back(line.substr(line.find(' ', 9) + 1));
    }
    // Two lines for two failures, the 404 and the certificate; the successful check at the start
    // leaves none.
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    const std::string task = Resources::GetString(kUpdateTaskName) + "|";
    EXPECT_EQ(errors[0].rfind(task, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("404"), std::string::npos) << errors[0];
    // task already ends in a bar, so the second bar marks an empty middle field before the error
    // text.
    EXPECT_EQ(errors[1], task + "|" + waiter.errorText);
}

TEST_F(UpdateCheckTest, ThroughTheProxysTunnel)
{
    ASSERT_EQ(NginxServer::Missing(), "");
    ASSERT_EQ(TinyProxy::Missing(), "");
    NginxServer nginx;
    ASSERT_TRUE(nginx.Start({{"pelbo.072001/index.html", Page("7.20.06 through the tunnel")}}));
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Start());
    params.Set(PRM_Online_UseHttpProxy, 1);
    params.SetText(PRM_Online_HttpProxyHost, "127.0.0.1");
    params.Set(PRM_Online_HttpProxyPort, proxy.Port());
    SetAlertServerAddress({"127.0.0.1", nginx.HttpsPort()});
    Check();
    EXPECT_FALSE(waiter.failed) << waiter.errorText << proxy.Log();
    EXPECT_EQ(UpdateMgrX::Get().GetCurrentStamp(), "072001.7.20.06");
    // The stamp alone would also come from a direct connection; the proxy's log proves that the
    // tunnel was used.
    EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos) << proxy.Log();

    // Inside the tunnel the certificate is still checked against the alert host.
    UpdateMgrX::Reset();
    SetAlertServerAddress({"127.0.0.1", nginx.UntrustedPort()});
    Check();
    EXPECT_TRUE(waiter.failed);
    EXPECT_EQ(questions, 0);

    // A proxy that refuses the tunnel fails the check with the proxy's answer.
    webtest::RecordingServer refusing([](const std::string&) {
        return webtest::ScriptAnswer{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", true};
    });
    UpdateMgrX::Reset();
    params.Set(PRM_Online_HttpProxyPort, refusing.Port());
    SetAlertServerAddress({"127.0.0.1", nginx.HttpsPort()});
    Check();
    EXPECT_TRUE(waiter.failed);
    EXPECT_NE(waiter.errorText.find("403"), std::string::npos) << waiter.errorText;
    ASSERT_FALSE(refusing.Requests().empty());
    // The first thing the proxy sees must be the request for a tunnel, not the GET for the page.
    EXPECT_EQ(refusing.Requests()[0].rfind("CONNECT ", 0), 0u) << refusing.Requests()[0];
}

// ---- the windows

class UpdateWindowsTest : public UpdateCheckTest {
protected:
    // The wizard registers a waiter of its own, so the one the base fixture set is taken out.
    // RunWizard relies on this when it expects no waiter after the wizard has closed.
    void SetUp() override
    {
        UpdateCheckTest::SetUp();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        SetUpdateCheckWaiter(nullptr);
    }
    // Idle processing deletes windows that were closed with Destroy, and the pump delivers events
    // still queued. Both happen while the fixture's hooks and parameters are in place.
    void TearDown() override
    {
        wxTheApp->ProcessIdle();
        uitest::Pump(10);
        UpdateCheckTest::TearDown();
    }

    // Gives 0 when the wizard has no current page.
    static int PageOf(UpdateCheckWizard& wizard)
    {
        OptionsPanel* page = wizard.GetCurrentPage();
        return page ? page->GetPageId() : 0;
    }

    // Runs the wizard as the command does (modally); inside its loop the script gets it
    // on the checking page, after the click on Next. Cancel closes it after the script.
    void RunWizard(const std::function<void(UpdateCheckWizard&)>& script)
    {
        bool ran = false;
        dialogs["DLG_WIZARD"] = [&](const MessageBoxRequest& r) {
            auto* wizard = dynamic_cast<UpdateCheckWizard*>(r.parent);
            if (!wizard)
                return int(wxID_CANCEL);
            // CallAfter only queues the script; the modal loop started by runDialog then runs it.
            // The captures by reference hold because runDialog returns before these locals go.
            wizard->CallAfter([&, wizard] {
                ran = true;
                EXPECT_EQ(PageOf(*wizard), UpdateCheckWizard::PAGE_INTRO);
                EXPECT_FALSE(wizard->FindWindow(WizardDlg::ID_BACK)->IsShown());
                uitest::ClickIn(wizard, WizardDlg::ID_NEXT);
                EXPECT_EQ(PageOf(*wizard), UpdateCheckWizard::PAGE_CHECKING);
                EXPECT_FALSE(wizard->IsNextEnabled());
                script(*wizard);
                // A script may have closed the wizard itself, in which case there is nothing left
                // to cancel.
                if (wizard->IsModal())
                    uitest::ClickIn(wizard, wxID_CANCEL);
            });
            return r.runDialog();
        };
        RunUpdateCheckWizard(nullptr);
        // Guards against a run in which the hook or the queued script was not reached and its
        // expectations passed unseen.
        EXPECT_TRUE(ran);
        EXPECT_EQ(GetUpdateCheckWaiter(), nullptr);
    }
    // The page that follows the check.
    int OutcomePage(UpdateCheckWizard& wizard)
    {
        // Waits for the page to change rather than for a waiter, since the wizard holds that
        // place. The short pump afterwards lets the new page settle before it is examined.
        EXPECT_TRUE(
            PumpWithIdleChecks([&] { return PageOf(wizard) != UpdateCheckWizard::PAGE_CHECKING; }, 30000));
        uitest::Pump(50);
        return PageOf(wizard);
    }
    static void ExpectClosingButtons(UpdateCheckWizard& wizard)
    {
        EXPECT_FALSE(wizard.FindWindow(WizardDlg::ID_NEXT)->IsShown());
        EXPECT_EQ(WxToAnsi(wizard.FindWindow(wxID_CANCEL)->GetLabel()), "Close");
    }
};

TEST_F(UpdateWindowsTest, TheWizardShowsEachResultPage)
{
    params.SetText(PRM_View_CheckUpdateWizardPosition, "");
    params.SetText(PRM_View_CheckUpdateWizardSize, "");
    // A newer page.
    ServeOnce({"HTTP/1.1 200 OK\r\n\r\n" + Page("7.20.07 <b>now</b>", "<a href=\"https://example.org/\">get it</a>")});
    RunWizard([&](UpdateCheckWizard& wizard) {
        EXPECT_EQ(OutcomePage(wizard), UpdateCheckWizard::PAGE_RESULTYES);
        ExpectClosingButtons(wizard);
        auto* page = dynamic_cast<UpdateMsgWin*>(wizard.FindWindow(UpdateCheckWizard::ID_ALERT_PAGE));
        ASSERT_NE(page, nullptr);
        EXPECT_NE(WxToAnsi(page->ToText()).find("get it"), std::string::npos);
        EXPECT_FALSE(GetParamBool(PRM_Alerts_DisplayStartupAlert)) << "shown: not again at the start";
        EXPECT_TRUE(GetParamBool(PRM_Alerts_DisplayAlertIcon));
        uitest::Screenshot(&wizard, "UpdateCheckWizardNewer");
    });

    // Nothing newer while the older alert is kept: its page again.
    ServeOnce({"HTTP/1.1 200 OK\r\n\r\n" + Page("7.20.07")});
    RunWizard([&](UpdateCheckWizard& wizard) { EXPECT_EQ(OutcomePage(wizard), UpdateCheckWizard::PAGE_RESULTYES); });

    // Nothing newer and no alert: the page that says so.
    std::remove(UpdateMgrX::AlertFilePath().c_str());
    ServeOnce({"HTTP/1.1 200 OK\r\n\r\n" + Page("7.20.07")});
    RunWizard([&](UpdateCheckWizard& wizard) {
        EXPECT_EQ(OutcomePage(wizard), UpdateCheckWizard::PAGE_RESULTNO);
        ExpectClosingButtons(wizard);
    });

    // An error, with the proxy named by the layout's format.
    params.Set(PRM_Online_UseHttpProxy, 1);
    params.SetText(PRM_Online_HttpProxyHost, "127.0.0.1");
    LoopbackServer closed;
    closed.Refuse();
    params.Set(PRM_Online_HttpProxyPort, closed.Port());
    RunWizard([&](UpdateCheckWizard& wizard) {
        EXPECT_EQ(OutcomePage(wizard), UpdateCheckWizard::PAGE_RESULTERROR);
        ExpectClosingButtons(wizard);
        OptionsPanel* error = wizard.GetCurrentPage();
        EXPECT_FALSE(error->GetControlText(UpdateCheckWizard::ID_ERROR_TEXT).empty());
        const std::string proxyText = error->GetControlText(UpdateCheckWizard::ID_PROXY_TEXT);
        EXPECT_NE(proxyText.find("127.0.0.1"), std::string::npos) << proxyText;
        EXPECT_NE(proxyText.find(std::to_string(closed.Port())), std::string::npos) << proxyText;
        uitest::Screenshot(&wizard, "UpdateCheckWizardError");
    });

    // Without the proxy the proxy line is hidden.
    params.Set(PRM_Online_UseHttpProxy, 0);
    // The same refusing port now stands for the alert server itself, so the check fails again but
    // with no proxy to name.
    SetAlertServerAddress({"127.0.0.1", closed.Port()});
    RunWizard([&](UpdateCheckWizard& wizard) {
        EXPECT_EQ(OutcomePage(wizard), UpdateCheckWizard::PAGE_RESULTERROR);
        EXPECT_FALSE(wizard.FindWindow(UpdateCheckWizard::ID_PROXY_TEXT)->IsShown());
    });
}

TEST_F(UpdateWindowsTest, CancellingTheWizardDuringTheCheckStillUpdatesTheAlert)
{
    params.SetText(PRM_View_CheckUpdateWizardPosition, "");
    params.SetText(PRM_View_CheckUpdateWizardSize, "");
    // The server answers only after the wizard has gone.
    std::atomic<bool> gone{false};
    LoopbackServer slow;
    slow.Serve([&gone](int fd) {
        tlstest::TlsServerEnd tls(fd, CertKind::Good);
        if (!tls.Accept())
            return;
        std::string line;
        while (tls.ReadLine(line) && !line.empty()) {
        }
        // Waits at most 500 * 10 ms, five seconds, so a test that fails early does not hold the
        // server's thread for good.
        for (int i = 0; i < 500 && !gone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tls.Write("HTTP/1.1 200 OK\r\n\r\n" + Page("7.20.08"));
    });
    SetAlertServerAddress({"127.0.0.1", slow.Port()});
    RunWizard([&](UpdateCheckWizard& wizard) {
        // Cancelling waits until the wizard has its manager, so that the click falls into the
        // check and not before it.
        EXPECT_TRUE(PumpWithIdleChecks([&] { return wizard.GetCheckMgr() != nullptr; }, 5000));
        uitest::ClickIn(&wizard, wxID_CANCEL);
        EXPECT_FALSE(wizard.IsModal());
    });
    // RunWizard has returned by now, so the page arrives with no wizard and no waiter. The icon
    // flag is then the sign that it was processed.
    gone = true;
    EXPECT_TRUE(PumpWithIdleChecks([] { return GetParamBool(PRM_Alerts_DisplayAlertIcon); }, 30000));
    EXPECT_EQ(UpdateMgrX::StoredPageHtml(ReadText(UpdateMgrX::AlertFilePath())), Page("7.20.08"));
    // The handler must have finished before the locals it uses go out of scope.
    slow.Join();
}

TEST_F(UpdateWindowsTest, OnlyWebLinksOfTheAlertPageOpen)
{
    class Links : public UrlActions {
    public:
        void UrlAction(const std::string& text, bool, int action) override { opened.push_back({text, action}); }
        bool FavoritesAvailable() const override { return false; }
        std::vector<std::pair<std::string, int>> opened;
    } links;
    UrlActions* previous = SetUrlActions(&links);
    // The beep callback captures nothing, so its counter has to be static. It is set to 0 by hand
    // because a static keeps its value when the test is repeated in one process.
    static int beeps;
    beeps = 0;
    UpdateMsgWin::SetBeep([] { ++beeps; });
    auto* frame = new wxFrame(nullptr, wxID_ANY, "alert");
    auto* page = new UpdateMsgWin();
    page->Create(frame, wxID_ANY);
    // Each refused link beeps once and opens nothing. The last one checks that leading blanks and
    // capitals do not get a file link past the rule.
    for (const char* href : {"file:///etc/passwd", "nzbfile:abc.nzb", "javascript:alert(1)", "  FILE:/x"})
        page->OnLinkClicked(wxHtmlLinkInfo(href));
    EXPECT_TRUE(links.opened.empty());
    EXPECT_EQ(beeps, 4);
    // The scheme is compared without case, but the address is handed on as it was written.
    for (const char* href : {"http://example.org/a", "HTTPS://example.org/b"})
        page->OnLinkClicked(wxHtmlLinkInfo(href));
    ASSERT_EQ(links.opened.size(), 2u);
    EXPECT_EQ(links.opened[0].first, "http://example.org/a");
    EXPECT_EQ(links.opened[1].first, "HTTPS://example.org/b");
    EXPECT_EQ(beeps, 4);
    // Destroying the frame takes the page with it as its child, so the page needs no deletion of
    // its own.
    frame->Destroy();
    UpdateMsgWin::SetBeep(nullptr);
    SetUrlActions(previous);
}

TEST_F(UpdateWindowsTest, TheAlertDialogShowsTheStoredPageOnce)
{
    WriteText(UpdateMgrX::AlertFilePath(),
              "X-Pelbo-Timestamp: 072001.7.20.09\nContent-Type: text/html\r\n\r\n" + Page("7.20.09", "<p>Fresh</p>"));
    params.Set(PRM_Alerts_DisplayStartupAlert, 1);
    params.SetText(PRM_View_UpdateAlertPosition, "");
    std::string shown;
    dialogs["DLG_UPDATEAVAILABLE"] = [&](const MessageBoxRequest& r) {
        auto* dialog = dynamic_cast<UpdateMsgDlg*>(r.parent);
        // Queued first and run by the dialog's own loop, where the page exists and can be read.
        // The final click ends that loop, so shown is filled when ShowUpdateAlert returns.
        dialog->CallAfter([&, dialog] {
            auto* page = dynamic_cast<UpdateMsgWin*>(dialog->FindWindow(UpdateMsgDlg::ID_PAGE));
            shown = page ? WxToAnsi(page->ToText()) : "";
            EXPECT_EQ(page ? page->GetName() : "", "htmlWindow");
            uitest::Screenshot(dialog, "UpdateAlert");
            uitest::ClickIn(dialog, wxID_CANCEL);
        });
        return r.runDialog();
    };
    EXPECT_TRUE(ShowUpdateAlert(nullptr));
    EXPECT_NE(shown.find("Fresh"), std::string::npos) << shown;
    EXPECT_FALSE(GetParamBool(PRM_Alerts_DisplayStartupAlert));
    // The position was emptied above, so any text here was written while the dialog was up or
    // closing.
    EXPECT_FALSE(GetParamString(PRM_View_UpdateAlertPosition).empty());
}

TEST_F(UpdateWindowsTest, TheSettingsDialogSavesOnOkOnlyAndTheUpgradeFormIsAskedUntilConfirmed)
{
    params.Set(PRM_Alerts_CheckForUpdates, 1);
    params.Set(PRM_Alerts_UpdateCheckPeriod, 604800);
    params.Set(PRM_Online_HttpProxyPort, 80);
    // The scripts read answer by reference at the time of the click, so changing it before each
    // opening decides how that dialog ends.
    int answer = wxID_OK;
    std::vector<std::string> seen;
    auto edit = [&](const MessageBoxRequest& r) {
        seen.push_back(r.dialogName);
        auto* dialog = dynamic_cast<ManageUpdateChecksDlg*>(r.parent);
        dialog->CallAfter([&, dialog] {
            EXPECT_TRUE(dialog->GetCheck(UpdateCheckSettings::ID_CHECK));
            // The box shows weeks and the parameter holds seconds: 604800 appears as 1, and the 2
            // entered below is saved as 1209600.
            EXPECT_EQ(dialog->GetControlText(UpdateCheckSettings::ID_PERIOD), "1");
            uitest::TickIn(dialog, UpdateCheckSettings::ID_CHECK, false);
            EXPECT_FALSE(dialog->FindWindow(UpdateCheckSettings::ID_PERIOD)->IsEnabled());
            uitest::TickIn(dialog, UpdateCheckSettings::ID_CHECK, true);
            dialog->SetControlText(UpdateCheckSettings::ID_PERIOD, "2");
            uitest::Screenshot(dialog, r.dialogName);
            uitest::ClickIn(dialog, answer);
        });
        return r.runDialog();
    };
    dialogs["DLG_CONFIGUPDATECHECKS"] = edit;
    dialogs["DLG_UPGRADECONFIGUCHECKS"] = edit;

    // Nothing is called on the dialog after its construction, so its whole modal run, script
    // included, takes place inside the braces. Cancel must leave the period at one week although 2
    // was entered.
    answer = wxID_CANCEL;
    { ManageUpdateChecksDlg dialog(nullptr, false); }
    EXPECT_EQ(GetParamInt(PRM_Alerts_UpdateCheckPeriod), 604800);
    answer = wxID_OK;
    { ManageUpdateChecksDlg dialog(nullptr, false); }
    EXPECT_EQ(GetParamInt(PRM_Alerts_UpdateCheckPeriod), 1209600);
    EXPECT_TRUE(GetParamBool(PRM_Alerts_CheckForUpdates));
    // The proxy port was set to 80 above and not edited, so saving the dialog must leave it alone.
    EXPECT_EQ(GetParamInt(PRM_Online_HttpProxyPort), 80);

    // The upgrade form comes at every start until it is confirmed.
    params.Set(PRM_Alerts_UpdateCheckPeriod, 604800);
    params.Set(PRM_Alerts_UpgradeConfigAlertsDone, 0);
    answer = wxID_CANCEL;
    EXPECT_TRUE(UpdateMgrX::Get().OnStartup());
    EXPECT_FALSE(GetParamBool(PRM_Alerts_UpgradeConfigAlertsDone));
    answer = wxID_OK;
    EXPECT_TRUE(UpdateMgrX::Get().OnStartup());
    EXPECT_TRUE(GetParamBool(PRM_Alerts_UpgradeConfigAlertsDone));
    // Once confirmed, the form stays away, and with no alert to show the start reports false.
    EXPECT_FALSE(UpdateMgrX::Get().OnStartup());
    // Four openings in this order: OnStartup's third call must not have added a fifth.
    EXPECT_EQ(seen, (std::vector<std::string>{"DLG_CONFIGUPDATECHECKS", "DLG_CONFIGUPDATECHECKS",
                                              "DLG_UPGRADECONFIGUCHECKS", "DLG_UPGRADECONFIGUCHECKS"}));
}

} // namespace
