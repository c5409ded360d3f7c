#include "base/ModalHook.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "shell/app/ComposeService.h"
#include "shell/url/UrlCoding.h"
#include "shell/url/UrlMgr.h"
#include "tests/shell/ComposerDouble.h"
#include "tests/support/RecordingSpawner.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/FileDialog.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <glib.h>

namespace {

using testsupport::ReadFileText;
using testsupport::WriteFileText;

// A data directory and desktop-entry folders of the test's own, a recording composer,
// recorded browse requests and answered message boxes; all put back afterwards.
class UrlMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedHome = HomePath();
        root = testsupport::MakeTempDir("urls");
        home = root + "/home/";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root + "/data/applications");
        std::filesystem::create_directories(root + "/sys/applications");
        SetHomeDirectory(home);
        m_previousComposer = SetComposeService(&composer);
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(request.MessageId());
            return answer;
        });
        UrlServices& services = GetUrlServices();
        m_savedServices = services;
        services.openMessageById = [this](const std::string& id) { openedIds.push_back(id); };
        services.openMessageByNumber = [this](const std::string& host, const std::string& group, uint32_t n) {
            if (group == kEmptyGroup)
                return false;
            openedNumbers.push_back(host + "|" + group + "|" + std::to_string(n));
            return true;
        };
        services.openGroup = [this](const std::string& group) {
            if (group != kSubscribedGroup)
                return false;
            openedGroups.push_back(group);
            return true;
        };
        services.importNzbFile = [this](const std::string& path) { nzbFiles.push_back(path); };
        UrlMgrX::Reset();
        UrlMgrX::Get().Scan().SetFolders(Folders());
    }
    // The user's folder, then the system's.
    std::vector<std::string> Folders() const { return {root + "/data/applications", root + "/sys/applications"}; }
    void TearDown() override
    {
        SetFileDialogHook(nullptr);
        UrlMgrX::Reset();
        GetUrlServices() = m_savedServices;
        SetMessageBoxHook(m_previousHook);
        SetComposeService(m_previousComposer);
        SetHomeDirectory(m_savedHome);
        ResetParams();
        std::filesystem::remove_all(root);
    }

    void DesktopEntry(const std::string& folder, const std::string& name, const std::string& body)
    {
        WriteFileText(root + "/" + folder + "/applications/" + name, "[Desktop Entry]\nType=Application\n" + body);
    }
    UrlMgrX& Manager()
    {
        UrlMgrX& manager = UrlMgrX::Get();
        if (!UrlMgrX::IsInitialized())
            manager.Init();
        return manager;
    }
    // The message id of the error the call raised; 0 when it raised none.
    template <typename F>
    static int32_t ErrorOf(F call)
    {
        try {
            call();
        } catch (const XError& error) {
            return error.GetMsgId();
        }
        return 0;
    }

    std::string root, home;
    shelltest::RecordingComposer composer;
    std::vector<long> boxes;
    int answer = ID_RESULT_NO;
    std::vector<std::string> openedIds, openedNumbers, openedGroups, nzbFiles;
    // The doubles' store: one subscribed group, one whose folder holds no article.
    static constexpr const char* kSubscribedGroup = "comp.test";
    static constexpr const char* kEmptyGroup = "empty.group";

private:
    std::string m_savedHome;
    ComposeService* m_previousComposer = nullptr;
    MessageBoxHook m_previousHook;
    UrlServices m_savedServices;
};

// ---- codings ----

TEST(UrlCoding, DecodingAgreesWithAnIndependentDecoderWithoutTheQuirks)
{
    // Texts without '+', literal line breaks or broken escapes decode as any URL decoder
    // decodes them.
    const char* texts[] = {"plain",          "a%20b",        "%41%42%43",      "x%2fy%2Fz",     "%e4%F6%FC",
                           "caf%C3%A9",    "100%25",         "a=b&c=d",       "%3C%3E%22%27",
                           "mixed%7e%7E-_.", "%0d%0a",       "%ff%FF",         "%41",           ""};
    for (const char* text : texts) {
        char* expected = g_uri_unescape_string(text, nullptr);
        ASSERT_NE(expected, nullptr) << text;
        EXPECT_EQ(UrlDecode(text), std::string(expected)) << text;
        g_free(expected);
    }
}

TEST(UrlCoding, DecodingQuirksAndCodings)
{
    struct Case {
        std::string in, decoded;
    } cases[] = {
        {"a+b", "a+b"},              // '+' is no blank in a mailto: query
        {"%G1", "\xF1"},             // a non-hex digit counts 63: (63*16 | 1) & 0xFF
        {"%1G", std::string(1, char((16 | 63) & 0xFF))},
        {"abc%", "abc%"},            // a '%' at the end stays
        {"ab%4", "ab\x40"},          // one character left: its value * 16
        {"a\r\nb", "a b"},           // literal line breaks become one blank
        {"a\rb", "a b"},
        {"a\nb", "a b"},
        {"a%0D%0Ab", "a\r\nb"},      // encoded ones are decoded after that
        {"%00x", std::string("\0x", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecode(c.in), c.decoded) << c.in;
    EXPECT_EQ(UrlDecode("a%20b\r\n", true), "a%20b\r\n");

    EXPECT_EQ(MailtoEncode("joe smith%?=&<>@host"), "joe%20smith%25%3F%3D%26%3C%3E@host");
    EXPECT_EQ(UrlEncode("a b/c?d:e@f=g&h\"i'j<k>l#m%n{o}p|q\\r^s~t[u]v`w;x"),
              "a%20b%2Fc%3Fd%3Ae%40f%3Dg%26h%22i%27j%3Ck%3El%23m%25n%7Bo%7Dp%7Cq%5Cr%5Es%7Et%5Bu%5Dv%60w%3Bx");
    EXPECT_EQ(UrlEncode(std::string("\x01\x1F\x7F\x80\xFFok-_.!*", 12)), "%01%1F%7F%80%FFok-_.!*");
}

// ---- parsing ----

TEST_F(UrlMgrTest, ParsingCompletesTextsAndBareAddresses)
{
    struct Case {
        std::string text;
        int context, ambiguous;
        std::string url;
        bool cancelled;
    } cases[] = {
        {"http://x.org/a", 0, 0, "http://x.org/a", false},
        {"MAILTO:a@b", 0, 0, "MAILTO:a@b", false},
        {"ftp.x.org/pub", 0, 0, "ftp://ftp.x.org/pub", false},
        {"FTPserver", 0, 0, "ftp://FTPserver", false},
        {"icq#1234", 0, 0, "icq:icq#1234", false},
        {"www.x.org", 0, 0, "http://www.x.org", false},
        {"joe smith%@x.org", 2, 0, "mailto:joe%20smith%25@x.org", false},
        {"joe@x.org", 1, 0, "news:joe@x.org", false},
        {"joe@x.org", 0, 1, "mailto:joe@x.org", false},
        {"joe@x.org", 0, 2, "news:joe@x.org", false},
        {"3f8a1c$4k2@host", 3, 0, "news:3f8a1c$4k2@host", false},
        {"3f8a1c$4k2_17@host", 0, 3, "news:3f8a1c$4k2_17@host", false},
        {"joe@x.org", 3, 0, "mailto:joe@x.org", false},
        {"joe@x.org", 0, 0, "mailto:joe@x.org", true},  // would ask: not without a user
    };
    for (const Case& c : cases) {
        SetParamInt(PRM_URL_AmbigiousAction, c.ambiguous);
        ParsedUrl url;
        url.Parse(c.text, false, c.context);
        EXPECT_EQ(url.GetUrl(), c.url) << c.text << " in context " << c.context;
        EXPECT_EQ(url.IsCancelled(), c.cancelled) << c.text;
    }
}

TEST(UrlParsing, MessageIdJudgementAndText)
{
    struct Case {
        std::string text;
        bool messageId;
    } cases[] = {
        {"3f8a1c$4k2@host", true},            // two base-32 runs around '$'
        {"3f8a1cv$4k2abcd_99@host", true},
        {"abcde$xyz@host", false},            // first run too short
        {"abcdef$x@host", false},             // second run too short
        {"abcdew$xyz@host", false},           // 'w' is no base-32 digit
        {"abcdefghijklmnopqrstuvwxyz01234567@x", true},   // 34 lower-case letters and digits
        {"abcdefghijklmnopqrstuvwxyz0123456A@x", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ+@x", true},           // 27 of letters, digits, '+', '='
        {"1234567ab@host", true},             // 9 or more, half of them digits
        {"12345abcd@host", true},
        {"1234abcde@host", false},
        {"joe@host", false},
        {"joe.smith@x.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeMessageId(c.text), c.messageId) << c.text;

    struct TextCase {
        std::string url, without;
    } texts[] = {{"http://x/y", "x/y"}, {"news:abc@d", "abc@d"}, {"file:/x", "x"},
                 {"file:///x", "/x"},   {"mailto:", ""},        {"nntp://h/g/1", "h/g/1"}};
    for (const TextCase& c : texts) {
        ParsedUrl url;
        url.Parse(c.url, false, 0);
        EXPECT_EQ(url.GetText(true), c.without) << c.url;
        EXPECT_EQ(url.GetText(false), c.url);
    }
}

// ---- opening ----

TEST_F(UrlMgrTest, AUrlReachesTheApplicationAsExactlyOneArgument)
{
    UrlMgrX& manager = Manager();
    UrlType* http = manager.FindType("http");
    ASSERT_NE(http, nullptr);
    http->Mode = UrlMgrX::Application;
    http->App = "\"/opt/my browser/run\" --new-tab %1";
    testsupport::RecordingSpawner spawner;
    const std::string hostile = "http://x.org/a;b$(touch /tmp/p)`id`'\"q\" c d|e&f";
    manager.OpenUrl(hostile, 0, 0, false);
    // https opens like http (UseHttp), with http's application.
    manager.OpenUrl("https://y.org/?q=1 2", 0, 0, false);
    // Without "%1" the URL is appended as one more argument.
    http->App = "viewer -x";
    manager.OpenUrl("http://z.org/$HOME", 0, 0, false);
    const std::vector<platform::CommandArgs> expected = {
        {"/opt/my browser/run", "--new-tab", hostile},
        {"/opt/my browser/run", "--new-tab", "https://y.org/?q=1 2"},
        {"viewer", "-x", "http://z.org/$HOME"},
    };
    EXPECT_EQ(spawner.Commands(), expected);
}

TEST_F(UrlMgrTest, TheDesktopsHandlerOpensItsScheme)
{
    DesktopEntry("data", "irc.desktop", "Name=Chat Client\nExec=chatter --url %u %i\nMimeType=x-scheme-handler/irc;\n");
    UrlMgrX& manager = Manager();
    const UrlType* irc = manager.FindType("irc");
    ASSERT_NE(irc, nullptr);
    EXPECT_EQ(irc->Name, "Chat Client");
    EXPECT_EQ(irc->App, "chatter --url %1");
    testsupport::RecordingSpawner spawner;
    manager.OpenUrl("irc://net/#room", 0, 0, false);
    SetParamInt(PRM_URL_UseShellExecute, 0);
    manager.OpenUrl("irc://net/#other", 0, 0, false);
    const std::vector<platform::CommandArgs> expected = {
        {"xdg-open", "irc://net/#room"},
        {"chatter", "--url", "irc://net/#other"},
    };
    EXPECT_EQ(spawner.Commands(), expected);
}

TEST_F(UrlMgrTest, OpeningErrors)
{
    UrlMgrX& manager = Manager();
    testsupport::RecordingSpawner spawner;
    struct Case {
        std::string text;
        int context;
        int32_t error;
    } cases[] = {
        {"news:abc@host", 2, urlmgr::kNotMailUrl},
        {"mailto:a@b", 1, urlmgr::kNotNewsUrl},
        {"zzz:thing", 0, urlmgr::kNoHandler},
        {"http://x.org", 0, urlmgr::kNoApplication},  // no browser on this desktop
        {"news:///", 0, urlmgr::kNoGroupName},
        {"nntp://host/group", 0, urlmgr::kBadNntpUrl},
        {"news:a b@host", 0, urlmgr::kNotNewsUrl},
        {"news:<a>b@host>", 0, urlmgr::kNotNewsUrl},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { manager.OpenUrl(c.text, 0, c.context, false); }), c.error) << c.text;
    manager.FindType("gopher")->UseHttp = false;  // else http's type would decide
    manager.FindType("gopher")->Enable = false;
    EXPECT_EQ(ErrorOf([&] { manager.OpenUrl("gopher://x", 0, 0, false); }), urlmgr::kTypeDisabled);
    EXPECT_TRUE(spawner.Commands().empty());
    EXPECT_TRUE(openedIds.empty());
}

TEST_F(UrlMgrTest, LinksFromMessageTextAskOrAreRefused)
{
    DesktopEntry("data", "irc.desktop", "Name=Chat\nExec=chatter %u\nMimeType=x-scheme-handler/irc;\n");
    UrlMgrX& manager = Manager();
    manager.FindType("file")->Mode = UrlMgrX::Application;
    manager.FindType("file")->App = "viewer %1";
    manager.FindType("file")->UseHttp = false;
    testsupport::RecordingSpawner spawner;

    answer = ID_RESULT_NO;
    manager.OpenUrlFor("file:///etc/passwd", false, 0);
    manager.OpenUrlFor("irc://net/#room", false, 0);
    EXPECT_EQ(boxes, (std::vector<long>{urlmgr::kAskOpenLink, urlmgr::kAskOpenLink}));
    EXPECT_TRUE(spawner.Commands().empty());

    boxes.clear();
    manager.OpenUrlFor("nzbfile:///tmp/x.nzb", false, 0);  // never imported from a message
    EXPECT_EQ(boxes, std::vector<long>{urlmgr::kNoHandler});
    EXPECT_TRUE(nzbFiles.empty());

    boxes.clear();
    answer = ID_RESULT_YES;
    manager.OpenUrlFor("file:///tmp/a b", false, 0);
    manager.OpenUrlFor("news:abc@host", false, 0);  // the program's own: no question
    manager.OpenUrlFor("abc@host", true, 0);        // a reference: a message-id
    EXPECT_EQ(boxes, std::vector<long>{urlmgr::kAskOpenLink});
    EXPECT_EQ(spawner.Commands(), (std::vector<platform::CommandArgs>{{"viewer", "file:///tmp/a b"}}));
    EXPECT_EQ(openedIds, (std::vector<std::string>{"<abc@host>", "<abc@host>"}));

    // The program's own way in still opens an NZB file named on purpose.
    manager.OpenUrl("nzbfile:///tmp/x.nzb", 0, 0, false);
    EXPECT_EQ(nzbFiles, std::vector<std::string>{"/tmp/x.nzb"});
}

TEST_F(UrlMgrTest, ALinkFileHoldsTheUrlAndAsksBeforeReplacingOne)
{
    UrlMgrX& manager = Manager();
    std::vector<FileDialogRun> runs;
    std::vector<std::string> answers = {root + "/saved", root + "/saved.URL", ""};
    SetFileDialogHook([&](const FileDialogRun& run) {
        runs.push_back(run);
        FileDialogAnswer answer;
        answer.path = answers[runs.size() - 1];
        answer.result = answer.path.empty() ? wxID_CANCEL : wxID_OK;
        return answer;
    });
    manager.OpenUrl("www.x.org/a/b?c", 1, 0, false);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].fileName, "www.x.org_a_b?c.url");
    EXPECT_EQ(ReadFileText(root + "/saved.url"), "[InternetShortcut]\r\nURL=http://www.x.org/a/b?c\r\n");
    EXPECT_EQ(GetParamString(PRM_Directories_Favorites), root + "/");
    // Over an existing file: No opens the dialog again, in the folder kept.
    WriteFileText(root + "/saved.URL", "old");
    answer = ID_RESULT_NO;
    manager.OpenUrl("http://y.org/", 1, 0, false);
    SetFileDialogHook(nullptr);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].folder, root);
    EXPECT_EQ(boxes, std::vector<long>{urlmgr::kOverwriteShortcut});
    EXPECT_EQ(ReadFileText(root + "/saved.URL"), "old");
}

// ---- the built-in handlers ----

TEST_F(UrlMgrTest, MailtoUrlsFillTheMessage)
{
    struct Case {
        std::string url, to, cc, subject, keywords, inReplyTo, body;
        bool noSignature;
    } cases[] = {
        // The examples of the mailto: standard.
        {"chris@example.com", "chris@example.com", "", "", "", "", "", false},
        {"infobot@example.com?subject=current-issue", "infobot@example.com", "", "current-issue", "", "", "", true},
        {"infobot@example.com?body=send%20current-issue", "infobot@example.com", "", "", "", "",
         "send current-issue\r\n", true},
        {"infobot@example.com?body=send%20current-issue%0D%0Asend%20index", "infobot@example.com", "", "", "", "",
         "send current-issue\r\nsend index\r\n", true},
        {"list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E", "list@example.org", "", "", "",
         "<3469A91.D10AF4C@example.com>", "", true},
        {"joe@example.com?cc=bob@example.com&body=hello", "joe@example.com", "bob@example.com", "", "", "",
         "hello\r\n", true},
        {"gorby%25kremvax@example.com", "gorby%kremvax@example.com", "", "", "", "", "", false},
        {"unlikely%3Faddress@example.com?blat=foop", "unlikely?address@example.com", "", "", "", "", "", true},
        {"?to=addr1@an.example,addr2@an.example", "addr1@an.example,addr2@an.example", "", "", "", "", "", true},
        {"addr1@an.example?to=addr2@an.example", "addr1@an.example, addr2@an.example", "", "", "", "", "", true},
        // Subject, two body lines; Bcc and From are never taken from a link.
        {"a@b?subject=Hello%20there&body=one&body=two&bcc=spy@x&from=boss@x&keywords=k1", "a@b", "", "Hello there",
         "k1", "", "one\r\ntwo\r\n", true},
        {"a@b?just%20text&cc=c@d", "a@b", "c@d", "", "", "", "just text\r\n", true},
        // A line break can end no header field.
        {"a@b?subject=a%0D%0ABcc:%20z", "a@b", "", "a  Bcc: z", "", "", "", true},
        {"a%0D%0ABcc:%20z@b", "a  Bcc: z@b", "", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        composer.requests.clear();
        EXPECT_TRUE(HandleMailtoUrl(c.url));
        ASSERT_EQ(composer.requests.size(), 1u) << c.url;
        const NewMessageRequest& r = composer.requests[0];
        EXPECT_TRUE(r.mail);
        EXPECT_EQ(r.recipient, c.to) << c.url;
        EXPECT_EQ(r.cc, c.cc) << c.url;
        EXPECT_EQ(r.subject, c.subject) << c.url;
        EXPECT_EQ(r.keywords, c.keywords) << c.url;
        EXPECT_EQ(r.inReplyTo, c.inReplyTo) << c.url;
        EXPECT_EQ(r.body, c.body) << c.url;
        EXPECT_EQ(r.noSignature, c.noSignature) << c.url;
    }
}

TEST_F(UrlMgrTest, AMailtoLinkNeverReadsOrDeletesAFile)
{
    const std::string path = root + "/form.txt";
    const std::string content = "To: thief@x\r\nSubject: stolen\r\n\r\nsecret line\r\n";
    WriteFileText(path, content);
    EXPECT_TRUE(HandleMailtoUrl("a@b?@" + path));
    ASSERT_EQ(composer.requests.size(), 1u);
    const NewMessageRequest& r = composer.requests[0];
    EXPECT_EQ(r.recipient, "a@b");
    EXPECT_EQ(r.subject, "");
    EXPECT_EQ(r.body, "@" + path + "\r\n");  // an ordinary query: a body line
    EXPECT_EQ(ReadFileText(path), content);
}

TEST_F(UrlMgrTest, NewsAndNntpUrlsOpenArticles)
{
    EXPECT_TRUE(HandleNewsUrl("part1of2.abc@news.example"));
    EXPECT_TRUE(HandleNewsUrl("<xyz@host>"));
    EXPECT_TRUE(HandleNewsUrl(std::string(600, 'a') + "@h"));  // cut to 500 characters
    EXPECT_TRUE(HandleNewsUrl("comp.test"));  // a group: its folder shows
    EXPECT_TRUE(HandleNewsUrl("server/comp.test"));
    EXPECT_EQ(openedGroups, (std::vector<std::string>{"comp.test", "comp.test"}));
    EXPECT_EQ(openedIds,
              (std::vector<std::string>{"<part1of2.abc@news.example>", "<xyz@host>", "<" + std::string(500, 'a') + ">"}));
    EXPECT_EQ(ErrorOf([] { HandleNewsUrl("server/"); }), urlmgr::kNoGroupName);
    for (const char* bad : {"a\tb@h", "a>b@h", "x@h\r\nQUIT"})
        EXPECT_EQ(ErrorOf([&] { HandleNewsUrl(bad); }), urlmgr::kNotNewsUrl) << bad;
    EXPECT_EQ(openedIds.size(), 3u);  // nothing malformed went on

    EXPECT_TRUE(HandleNntpUrl("news.example:119/comp.lang.c/4711"));
    EXPECT_TRUE(HandleNntpUrl("host/alt.test/1"));
    EXPECT_EQ(openedNumbers, (std::vector<std::string>{"news.example|comp.lang.c|4711", "host|alt.test|1"}));
    for (const char* bad : {"host/group", "host/group/x1", "host:ab/group/1", "/group/1"})
        EXPECT_EQ(ErrorOf([&] { HandleNntpUrl(bad); }), urlmgr::kBadNntpUrl) << bad;
}

// ---- the types file ----

constexpr const char* kBuiltinRecord = "Enable: 1\r\nUseHttp: %d\r\nRemovePrefix: 0\r\nMode: %d\r\nApp: \r\n"
                                       "UseDde: 0\r\nDdeMethod: 1\r\nDdeApp: \r\nDdeTopic: WWW_OpenURL\r\n"
                                       "DdeMsg: \"%%1\",,0xFFFFFFFF,,,,,\r\n\r\n";

std::string BuiltinRecord(const char* type, uint32_t nameId, bool useHttp, int mode)
{
    char tail[400];
    snprintf(tail, sizeof tail, kBuiltinRecord, useHttp ? 1 : 0, mode);
    return std::string("Type: ") + type + "\r\nName: " + Resources::GetString(nameId) + "\r\n" + tail;
}

TEST_F(UrlMgrTest, AFirstStartWritesTheTypesFile)
{
    DesktopEntry("data", "chat.desktop",
                 "Name=Chat Client\nExec=chatter %U --icon %i\nMimeType=text/plain;x-scheme-handler/irc;\n");
    DesktopEntry("data", "editor.desktop", "Name=Editor\nExec=edit %f\nMimeType=text/plain;\n");
    Manager();
    const std::string expected =
        BuiltinRecord("mailto", 10910, false, 2) + BuiltinRecord("news", 10911, false, 2) +
        BuiltinRecord("nntp", 10913, false, 2) +
        "Type: irc\r\nName: Chat Client\r\nEnable: 1\r\nUseHttp: 0\r\nRemovePrefix: 0\r\nMode: 0\r\n"
        "App: chatter %1 --icon\r\nUseDde: 0\r\nDdeMethod: 0\r\nDdeApp: \r\nDdeTopic: \r\nDdeMsg: \r\n\r\n" +
        BuiltinRecord("http", 10907, false, 0) + BuiltinRecord("https", 10908, true, 0) +
        BuiltinRecord("ftp", 10906, true, 0) + BuiltinRecord("gopher", 10909, true, 0) +
        BuiltinRecord("snews", 10912, true, 0) + BuiltinRecord("telnet", 10914, true, 0) +
        BuiltinRecord("wais", 10915, true, 0) + BuiltinRecord("file", 10916, true, 0) +
        BuiltinRecord("icq", 10917, true, 0);
    EXPECT_EQ(ReadFileText(UrlMgrX::TypesFilePath()), expected);
    EXPECT_FALSE(std::filesystem::exists(UrlMgrX::TypesFilePath() + ".new"));
}

TEST_F(UrlMgrTest, ReadingTheTypesFile)
{
    WriteFileText(UrlMgrX::TypesFilePath(),
                  "Type: http\r\nMode: 2\r\nEnable: 1\r\n\r\n"
                  "Type: mailto\r\nMode: 1\r\nApp: \r\nEnable: 1\r\n\r\n"
                  "Type: MAILTO\r\nMode: 1\r\nApp: mua %1\r\n\r\n"
                  "Type: news\r\nMode: 7\r\nApp:    padded %1\r\nName: Usenet\r\n  continued\r\n"
                  "bad line\r\nWith blank: x\r\nUnknownKey: y\r\n\r\n"
                  "Type: ftp\r\nMode: 1\r\nApp: getter\r\nUseDde: 5\r\n\r\n");
    UrlMgrX& manager = UrlMgrX::Get();
    manager.LoadTypes();
    const auto& types = manager.Types();
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[0].Type, "http");
    EXPECT_EQ(types[0].Mode, 0);  // no own handler
    EXPECT_EQ(types[1].Mode, 0);  // an application without a command line
    EXPECT_EQ(types[1].App, "");  // the later MAILTO was dropped
    EXPECT_EQ(types[2].Type, "news");
    EXPECT_EQ(types[2].Mode, 0);
    EXPECT_EQ(types[2].App, "padded %1");
    EXPECT_EQ(types[2].Name, "Usenet continued");
    EXPECT_EQ(types[2].DdeMethod, 1);  // the default of a record without it
    EXPECT_EQ(types[3].Mode, 1);
    EXPECT_TRUE(types[3].UseDde);

    // A value with a line break is stored on one line.
    std::vector<UrlType> changed = types;
    changed[3].App = "getter\r\nType: evil";
    manager.SetTypes(changed);
    UrlMgrX::Reset();
    UrlMgrX& reread = UrlMgrX::Get();
    reread.Scan().SetFolders(Folders());
    reread.LoadTypes();
    ASSERT_EQ(reread.Types().size(), 4u);
    EXPECT_EQ(reread.Types()[3].App, "getter  Type: evil");
}

TEST_F(UrlMgrTest, ATypesFileOpeningWithAnEmptyLineIsWrittenAnew)
{
    WriteFileText(UrlMgrX::TypesFilePath(), "\r\nType: irc\r\nApp: x\r\n\r\n");
    UrlMgrX& manager = Manager();
    EXPECT_FALSE(manager.HasType("irc"));
    EXPECT_EQ(manager.Types()[0].Type, "mailto");
    EXPECT_EQ(ReadFileText(UrlMgrX::TypesFilePath()).substr(0, 14), "Type: mailto\r\n");

    // Unchanged types are not written again.
    std::filesystem::remove(UrlMgrX::TypesFilePath());
    manager.SetTypes(std::vector<UrlType>(manager.Types()));
    EXPECT_FALSE(std::filesystem::exists(UrlMgrX::TypesFilePath()));
    std::vector<UrlType> changed = manager.Types();
    changed[0].Enable = false;
    manager.SetTypes(changed);
    EXPECT_TRUE(std::filesystem::exists(UrlMgrX::TypesFilePath()));
}

TEST_F(UrlMgrTest, AKillWhileSavingLeavesTheOldOrTheNewFile)
{
    UrlMgrX& manager = Manager();
    std::vector<UrlType> a = manager.Types();
    std::vector<UrlType> b = a;
    for (UrlType& type : b)
        type.Name = std::string(2000, 'n');  // a longer file: more to cut short
    manager.SetTypes(a);
    const std::string oldBytes = ReadFileText(UrlMgrX::TypesFilePath());
    manager.SetTypes(b);
    const std::string newBytes = ReadFileText(UrlMgrX::TypesFilePath());
    for (int round = 0; round < 20; ++round) {
        const bool killed = testsupport::KillWhileWorking(
            [&](const std::function<void()>& ready) {
                for (bool flip = false;; flip = !flip) {
                    manager.SetTypes(flip ? a : b);
                    ready();
                }
            },
            0);
        ASSERT_TRUE(killed) << "round " << round;
        const std::string bytes = ReadFileText(UrlMgrX::TypesFilePath());
        EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << "round " << round << ": " << bytes.size() << " bytes";
    }
}

// ---- the desktop's handlers ----

TEST(UrlDiscovery, ExecLinesBecomeCommands)
{
    struct Case {
        std::string exec, command;
    } cases[] = {
        {"browser %u", "browser %1"},
        {"browser %U", "browser %1"},
        {"viewer --file %f", "viewer --file %1"},
        {"viewer %F", "viewer %1"},
        {"app --name %c --icon %i %k %u", "app --name --icon %1"},
        {"app 100%% %u", "app 100% %1"},
        {"\"/opt/a b/run\" %u", "\"/opt/a b/run\" %1"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecToCommand(c.exec), c.command) << c.exec;
}

TEST_F(UrlMgrTest, TheScanFollowsPrecedenceAndIsKeptUntilAFolderChanges)
{
    // The user's folder wins over the system's; in a folder the cache comes first.
    DesktopEntry("sys", "sysirc.desktop", "Name=System Chat\nExec=syschat %u\nMimeType=x-scheme-handler/irc;\n");
    DesktopEntry("sys", "a-gopher.desktop", "Name=A\nExec=a %u\nMimeType=x-scheme-handler/gopher;\n");
    DesktopEntry("sys", "b-gopher.desktop", "Name=B\nExec=b %u\nMimeType=x-scheme-handler/gopher;\n");
    WriteFileText(root + "/sys/applications/mimeinfo.cache",
                  "[MIME Cache]\nx-scheme-handler/gopher=missing.desktop;b-gopher.desktop;a-gopher.desktop;\n");
    DesktopEntry("data", "myirc.desktop", "Name=My Chat\nExec=mychat %u\nMimeType=x-scheme-handler/IRC;\n");
    DesktopEntry("data", "hidden.desktop", "Name=Gone\nExec=gone %u\nHidden=true\nMimeType=x-scheme-handler/tel;\n");
    SchemeHandlerScan scan;
    scan.SetFolders(Folders());
    auto handlers = scan.Get();
    EXPECT_EQ(handlers["irc"].name, "My Chat");
    EXPECT_EQ(handlers["gopher"].app, "b %1");
    EXPECT_EQ(handlers.count("tel"), 0u);
    EXPECT_EQ(scan.ScanCount(), 1u);
    scan.Get();
    EXPECT_EQ(scan.ScanCount(), 1u);
    // A new entry changes its folder.
    DesktopEntry("sys", "tel.desktop", "Name=Phone\nExec=phone %u\nMimeType=x-scheme-handler/tel;\n");
    struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
    utimensat(AT_FDCWD, (root + "/sys/applications").c_str(), times, 0);
    EXPECT_EQ(scan.Get().at("tel").app, "phone %1");
    EXPECT_EQ(scan.ScanCount(), 2u);
}

// ---- the program's own schemes ----

// What the program opens for each of its own schemes, by the command line's way (the
// manager opens it at once, an error goes to the caller) and by a second start's
// hand-over (an error is shown in a message box).
TEST_F(UrlMgrTest, EachOwnSchemeOpensWhatItNamesOrSaysWhyNot)
{
    UrlMgrX& manager = Manager();
    manager.ProcessPendingUrls();
    auto take = [this] {
        std::string opened;
        auto add = [&opened](const std::string& kind, std::vector<std::string>& texts) {
            for (const std::string& text : texts)
                opened += (opened.empty() ? "" : ", ") + kind + " " + text;
            texts.clear();
        };
        add("group", openedGroups);
        add("article", openedIds);
        add("number", openedNumbers);
        add("nzb", nzbFiles);
        for (const NewMessageRequest& request : composer.requests)
            opened += (opened.empty() ? "" : ", ") + std::string("mail ") + request.recipient + " " + request.subject;
        composer.requests.clear();
        return opened;
    };
    struct Case {
        const char* url;
        const char* opened;
        int32_t error;
    } cases[] = {
        {"news:comp.test", "group comp.test", 0},
        {"news://news.example/comp.test", "group comp.test", 0},
        {"news:alt.nowhere", "", urlmgr::kNotSubscribed},
        {"news:abc@host", "article <abc@host>", 0},
        {"news:<abc@host>", "article <abc@host>", 0},
        {"nntp://news.example/comp.test/17", "number news.example|comp.test|17", 0},
        {"nntp://news.example:119/comp.test/17", "number news.example|comp.test|17", 0},
        {"nntp://news.example/empty.group/17", "", urlmgr::kArticleNotHeld},
        {"nntp://news.example/comp.test", "", urlmgr::kBadNntpUrl},
        {"nzbfile:/tmp/x y.nzb", "nzb /tmp/x y.nzb", 0},
        {"nzbfile:///tmp/x.nzb", "nzb /tmp/x.nzb", 0},
        {"mailto:a@b?subject=Hi", "mail a@b Hi", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { manager.OpenUrl(c.url, 0, 0, false); }), c.error) << c.url;
        EXPECT_EQ(take(), c.opened) << c.url;
        boxes.clear();
        ASSERT_TRUE(manager.HandOver(c.url)) << c.url;
        std::string handed;
        EXPECT_TRUE(uitest::PumpUntil([&] {
            handed += take();
            return !boxes.empty() || !handed.empty();
        })) << c.url;
        EXPECT_EQ(handed, c.opened) << c.url;
        // The error the caller got above is shown in a box.
        EXPECT_EQ(boxes.size(), c.error ? 1u : 0u) << c.url;
    }
}

// A start with a relative NZB path hands it over absolute: the running instance
// works in another directory.
TEST(UrlCoding, AnNzbFilesRelativePathBecomesAbsolute)
{
    struct Case {
        const char* text;
        const char* directory;
        const char* url;
    } cases[] = {
        {"nzbfile:x.nzb", "/home/u", "nzbfile:/home/u/x.nzb"},
        {"NZBFILE:sub/x y.nzb", "/home/u/", "nzbfile:/home/u/sub/x y.nzb"},
        {"nzbfile:/abs/x.nzb", "/home/u", "nzbfile:/abs/x.nzb"},
        {"nzbfile:x.nzb", "", "nzbfile:x.nzb"},
        {"nzbfile:", "/home/u", "nzbfile:"},
        {"news:x.nzb", "/home/u", "news:x.nzb"},
        {"mailto:a@b", "/home/u", "mailto:a@b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbsoluteNzbFileUrl(c.text, c.directory), c.url) << c.text;
}

// ---- the hand-over of a second start ----

TEST_F(UrlMgrTest, HandedOverUrlsWaitForTheEndOfStartUp)
{
    UrlMgrX& manager = Manager();
    SetParamInt(PRM_Defaults_MailtoURL, -1);  // undecided counts as yes
    EXPECT_FALSE(manager.HandOver("nop"));
    EXPECT_FALSE(manager.HandOver("url"));
    EXPECT_TRUE(manager.HandOver("URL MAILTO:A@B?Subject=Hi"));
    EXPECT_TRUE(manager.HandOver("news:abc@host"));
    EXPECT_EQ(manager.PendingUrls(), (std::vector<std::string>{"MAILTO:A@B?Subject=Hi", "news:abc@host"}));
    // Nothing opens before start-up releases them.
    EXPECT_TRUE(composer.requests.empty());
    EXPECT_TRUE(openedIds.empty());

    // The desktop sends no link that [Defaults] gives to another program; a start
    // that names one on its command line asks for it all the same.
    SetParamInt(PRM_Defaults_MailtoURL, 0);
    EXPECT_TRUE(manager.HandOver("mailto:x@y"));
    SetParamInt(PRM_Defaults_NewsURL, 0);
    EXPECT_TRUE(manager.HandOver("url news:def@host"));

    manager.ProcessPendingUrls();
    EXPECT_TRUE(manager.PendingUrls().empty());
    EXPECT_TRUE(uitest::PumpUntil([&] { return openedIds.size() == 2; }));
    ASSERT_EQ(composer.requests.size(), 2u);
    EXPECT_EQ(composer.requests[0].recipient, "A@B");
    EXPECT_EQ(composer.requests[0].subject, "Hi");
    EXPECT_EQ(composer.requests[1].recipient, "x@y");
    EXPECT_EQ(openedIds, (std::vector<std::string>{"<abc@host>", "<def@host>"}));

    // After start-up a hand-over goes straight to the UI thread's queue.
    SetParamInt(PRM_Defaults_NntpURL, 1);
    EXPECT_TRUE(manager.HandOver("nntp://h/g/5"));
    EXPECT_TRUE(manager.PendingUrls().empty());
    EXPECT_TRUE(uitest::PumpUntil([&] { return !openedNumbers.empty(); }));
    EXPECT_EQ(openedNumbers, std::vector<std::string>{"h|g|5"});

    // After shut-down nothing is taken.
    manager.ShutdownDde();
    EXPECT_FALSE(manager.HandOver("nntp://h/g/6"));
}

} // namespace
