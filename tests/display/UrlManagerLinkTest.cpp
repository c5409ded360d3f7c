// Links in the HTML window, the editor's URL commands and text recognition with the
// program's URL manager started as start-up starts it.
#include "base/ModalHook.h"
#include "display/html/FHtmlWindow.h"
#include "display/text/UrlScan.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ComposeService.h"
#include "shell/app/SingleInstance.h"
#include "shell/url/UrlMgr.h"
#include "tests/support/RecordingSpawner.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <filesystem>
#include <cstring>
#include <gtest/gtest.h>
#include <wx/frame.h>

namespace {

// Sends link clicks, recognised text and a URL handed over early through the manager that
// RunStartupStep sets up, and checks where each one ends: a spawned command, a message box or a
// compose request. The composer keeps each request and reports success, so a mailto link becomes
// an entry a test can read. The fixture installs the composer and the box hook before the start-up
// step and limits the desktop scan to a folder with one entry of its own. Afterwards it puts back
// or clears these process-wide settings for the next test.
class RecordingComposer : public ComposeService {
public:
    bool OpenNewMessage(const NewMessageRequest& request) override
    {
        requests.push_back(request);
        return true;
    }
    std::vector<NewMessageRequest> requests;
};

class UrlManagerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_savedHome = HomePath();
        root = testsupport::MakeTempDir("urllink");
        std::filesystem::create_directories(root + "/home");
        std::filesystem::create_directories(root + "/data/applications");
        SetHomeDirectory(root + "/home/");
        // The entry claims http and irc but neither nzbfile nor zzz; the recognition cases below
        // depend on that split.
        testsupport::WriteFileText(root + "/data/applications/web.desktop",
                                   "[Desktop Entry]\nName=Web\nExec=webview %u\nMimeType=x-scheme-handler/http;"
                                   "x-scheme-handler/irc;\n");
        m_previousComposer = SetComposeService(&composer);
        // No box waits for a user: the hook notes the id and answers No, which is why the irc link
        // below is asked about and never opened.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(request.MessageId());
            return int(ID_RESULT_NO);
        });
        // The folder is set on the manager that exists after the reset and before the start-up
        // step, so the desktop entries of the machine running the test play no part.
        UrlMgrX::Reset();
        UrlMgrX::Get().Scan().SetFolders({root + "/data/applications"});
        ASSERT_EQ(RunStartupStep(StartupStep::UrlManager), 0);
        frame = new wxFrame(nullptr, wxID_ANY, "links", wxDefaultPosition, wxSize(400, 200));
        // The frame owns the window as its child and deletes it, so the fixture keeps a plain
        // pointer and never frees it.
        window = new FHtmlWindow;
        window->Create(frame, wxID_ANY);
    }
    void TearDown() override
    {
        // wxWidgets only queues a frame for deletion here. The pump lets that happen while the URL
        // services are still in place.
        frame->Destroy();
        uitest::Pump(20);
        RunShutdownStep(ShutdownStep::DdeServer, ExitOptions(true));
        SetUrlActions(nullptr);
        SetUrlRecognizer(nullptr);
        GetUrlServices() = UrlServices();
        UrlMgrX::Reset();
        SetMessageBoxHook(m_previousHook);
        SetComposeService(m_previousComposer);
        SetHomeDirectory(m_savedHome);
        ResetParams();
        // Goes last, when the home directory no longer points into this folder.
        std::filesystem::remove_all(root);
    }
    // Calls the window's link handler directly, so no page has to be loaded and no mouse event
    // sent.
    void Click(const std::string& href)
    {
        wxHtmlLinkInfo link(href);
        window->OnLinkClicked(link);
    }

    std::string root;
    RecordingComposer composer;
    std::vector<long> boxes;
    wxFrame* frame = nullptr;
    FHtmlWindow* window = nullptr;

private:
    std::string m_savedHome;
    ComposeService* m_previousComposer = nullptr;
    MessageBoxHook m_previousHook;
};

TEST_F(UrlManagerLinkTest, MessageLinksReachTheManager)
{
    testsupport::RecordingSpawner spawner;
    Click("http://example.org/a b;$(x)");
    Click("mailto:joe@example.org?subject=Hi%20there&bcc=spy@x");
    Click("irc://net/#room");        // the desktop knows it, the program does not: asked, No
    Click("nzbfile:/tmp/x.nzb");     // never from a message
    // The blank, the semicolon and $(x) must arrive unchanged in one argument; a command line put
    // together for a shell would split or expand them.
    EXPECT_EQ(spawner.Commands(), (std::vector<platform::CommandArgs>{{"xdg-open", "http://example.org/a b;$(x)"}}));
    ASSERT_EQ(composer.requests.size(), 1u);
    EXPECT_EQ(composer.requests[0].recipient, "joe@example.org");
    // The escape is decoded on the way: Hi%20there arrives as "Hi there".
    EXPECT_EQ(composer.requests[0].subject, "Hi there");
    EXPECT_EQ(boxes, (std::vector<long>{urlmgr::kAskOpenLink, urlmgr::kNoHandler}));

    // The editor's seam: opening, and the address book's action that nobody takes yet.
    HandUrlToManager(window, "joe@example.org", false, URLACTION_OPEN);
    // The count goes on from the two boxes of the clicks above.
    EXPECT_EQ(boxes.size(), 3u);  // a bare address asks which it is (closed: nothing opens)
    EXPECT_EQ(composer.requests.size(), 1u);
    EXPECT_FALSE(GetUrlActions()->FavoritesAvailable());
}

TEST_F(UrlManagerLinkTest, TextRecognitionFollowsTheTypes)
{
    struct Case {
        const char* text;
        bool recognised;
    } cases[] = {
        {"http://x.org", true}, {"irc://net", true},  {"MAILTO:a@b", true}, {"nzbfile:/x", false},
        {"zzz:thing", false},   {"www.x.org", true},  {"http:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRecognizedUrl(c.text, int32_t(strlen(c.text))), c.recognised) << c.text;
}

TEST_F(UrlManagerLinkTest, AHandOverWaitsForTheEndOfStartUp)
{
    SetParamInt(PRM_Defaults_MailtoURL, 1);
    OpenHandedOverUrl("mailto:a@b?subject=x");
    uitest::Pump(20);
    // Pumping events must not deliver the URL; it is held until the PendingUrls step lets it go.
    EXPECT_TRUE(composer.requests.empty());
    RunStartupStep(StartupStep::PendingUrls);
    // The request may come through the event loop after the step has returned, so the test pumps
    // until it is there.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !composer.requests.empty(); }));
    ASSERT_EQ(composer.requests.size(), 1u);
    EXPECT_EQ(composer.requests[0].recipient, "a@b");
    EXPECT_EQ(composer.requests[0].subject, "x");
}

} // namespace
