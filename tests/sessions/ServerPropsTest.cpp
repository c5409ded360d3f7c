// The task manager's server properties as the server lists fill them.
#include "tests/sessions/SessionsTest.h"

#include "base/Broadcast.h"
#include "base/Format.h"
#include "base/Scrambler.h"
#include "base/StartLog.h"
#include "sessions/HttpServerProps.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "tasks/ServerKey.h"
#include "tasks/net/ServerProps.h"

namespace {

using sessionstest::ServerListTest;

// The hook is a free function with no object to count in, so the count is kept at namespace scope
// and SetUp zeroes it for the next test.
int g_serverSaves = 0;

void CountSaves(wxEvent& event)
{
    // The static_cast does no run-time check, so the events reaching this hook have to be
    // ParamsChangedEvent objects. A broadcast adds one when it flags the news server list,
    // whatever else it flags.
    if (static_cast<ParamsChangedEvent&>(event).IsChanged(PRM_Notify_NewsServers))
        ++g_serverSaves;
}

// Fixture that writes server lists as settings text, lets a test edit the current news list, and
// counts the broadcasts that report a changed list. The tests use that count to tell whether an
// operation stored something, and how often.
class ServerPropsTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        // The current source is set aside before the lists are installed, so that TearDown can put
        // it back.
        m_previousSource = SetServerListSource(nullptr);
        InstallServerLists();
        // Zeroed before the hook goes in, so the count starts with what the test itself causes and
        // not with the setup steps above.
        g_serverSaves = 0;
        m_previousHook = SetBroadcastHook(CountSaves);
    }
    void TearDown() override
    {
        // The hook comes out first, so broadcasts during the remaining teardown are not counted.
        // The base fixture is taken down last, as it was set up first.
        SetBroadcastHook(m_previousHook);
        SetServerListSource(m_previousSource);
        // Clears the lookup here rather than in the SMTP test that installs it, so that it also
        // goes when an ASSERT ends that test early. The lookup's lambda holds a PopServerProps
        // alive.
        SetServerPropsLookup(nullptr);
        ServerListTest::TearDown();
    }

    // A news server number 1 with the login protocol, user and saved password.
    void StartWithNews(uint32_t login, const char* user, bool save, const char* password)
    {
        // The password parameter is plain text and is scrambled here, because that is the form the
        // list stores. The temporary string behind c_str() lives until the whole StartWith call is
        // done.
        StartWith(Format("<NewsServers>\n<Server><Uid>1</Uid><Name>News</Name><Host>news.example.com</Host>"
                         "<LoginProtocol>%u</LoginProtocol><Username>%s</Username>"
                         "<SavePassword>%s</SavePassword><Password>%s</Password></Server>\n</NewsServers>\n",
                         login, user, save ? "true" : "false", ScrambleText(password).c_str()));
    }
    // Changes server 1 the way a settings page would: on a copy that then replaces the current
    // list. The NewsServer refers into the copy, so what the callback sets arrives with
    // ReplaceServers. Existing props objects take the change in after MarkStale and
    // RefreshIfStale.
    static void Edit(const std::function<void(NewsServer&)>& change)
    {
        NewsServers copy;
        NewsServerMgrX::CopyServers(copy);
        NewsServer server = copy.GetItemByUid(1);
        change(server);
        NewsServerMgrX::ReplaceServers(copy);
    }
    // Builds what a login prompt would hand over. The user name is not filled in, so the tests
    // rely on the one in the server record.
    static CredentialsRecord Typed(const char* password, bool save)
    {
        CredentialsRecord record;
        record.password = password;
        record.savePassword = save;
        return record;
    }

    ServerListSource* m_previousSource = nullptr;
    BroadcastHook m_previousHook = nullptr;
};

TEST_F(ServerPropsTest, NewsPropertiesCarryTheRecord)
{
    StartWith("<NewsServers>\n<Server><Uid>1</Uid><Name>News</Name><Host>news.example.com</Host>"
              "<UseSsl>true</UseSsl><MaxChannels>4</MaxChannels><PriorityChannels>1</PriorityChannels>"
              "<AutoAdjustMaxChannels>false</AutoAdjustMaxChannels><CompressedHeaders>false</CompressedHeaders>"
              "<IdleTimeout>120</IdleTimeout><CertFingerprint>AB</CertFingerprint></Server>\n</NewsServers>\n");
    NntpServerProps props(1);
    ASSERT_TRUE(props.IsCurrent());
    EXPECT_EQ(props.GetHost(), "news.example.com");
    EXPECT_TRUE(props.UsesTls());
    // No port is stored, so it follows from UseSsl: 563 with TLS.
    EXPECT_EQ(props.GetSettings().port, 563);
    EXPECT_EQ(props.GetMaxChannels(), 4);
    EXPECT_EQ(props.GetReservedChannels(), 1);
    EXPECT_FALSE(props.HasAdaptiveLimit());
    EXPECT_FALSE(props.compressedHeaders);
    EXPECT_EQ(props.idleTimeout, 120);
    EXPECT_EQ(props.GetSettings().certFingerprint, "AB");
    EXPECT_EQ(props.GetProtocolName(), "nntps");

    // An unknown number still gives an object; its state tells the caller that it cannot be used.
    NntpServerProps missing(2);
    EXPECT_EQ(missing.GetState(), ServerProps::UNUSABLE);
}

TEST_F(ServerPropsTest, ALoginWithoutUserNeedsNoPassword)
{
    // Login protocol 1 asks for a login, but the empty user name cancels it, so the credentials
    // count as complete without a password.
    StartWithNews(1, "", false, "");
    NntpServerProps props(1);
    EXPECT_FALSE(props.NeedsLogin());
    EXPECT_TRUE(props.HasCredentials());
}

TEST_F(ServerPropsTest, AnAcceptedPasswordLastsUntilHostOrUserChange)
{
    // Here a user is set and no password is saved, so the credentials stay incomplete until
    // SetCredentials supplies one.
    StartWithNews(1, "reader", false, "");
    NntpServerProps props(1);
    EXPECT_FALSE(props.HasCredentials());
    props.SetCredentials(Typed("typed", false), true);
    EXPECT_TRUE(props.HasCredentials());

    // A reload after an unrelated change keeps it.
    Edit([](NewsServer& s) { s.SetName("Renamed"); });
    // Marking and refreshing re-reads the record. Only the name differs, so the typed password,
    // which exists nowhere but in this object, must survive.
    props.MarkStale();
    props.RefreshIfStale();
    EXPECT_EQ(props.GetLoginState(), ServerProps::LOGIN_CONFIRMED);
    EXPECT_TRUE(props.HasCredentials());

    // A password belongs to its host and user. With the user changed from "reader" to "other", the
    // refresh has to drop it and withdraw the confirmation, or it would be sent for the wrong
    // account.
    Edit([](NewsServer& s) { s.SetUsername("other"); });
    props.MarkStale();
    props.RefreshIfStale();
    EXPECT_EQ(props.GetLoginState(), ServerProps::LOGIN_UNCONFIRMED);
    EXPECT_FALSE(props.HasCredentials());
    // The two saves are the two Edit calls. SetCredentials with savePassword false adds none.
    EXPECT_EQ(g_serverSaves, 2);  // an unsaved password never reaches the file
}

TEST_F(ServerPropsTest, RefusedPasswords)
{
    struct Case {
        bool saved;
        bool wantAskAgain;
        int wantState;
    };
    // With a saved password AskAgain returns false and the state is unconfirmed. Without one it
    // returns true and the next prompt is marked as a retry.
    const Case cases[] = {{true, false, ServerProps::LOGIN_UNCONFIRMED}, {false, true, ServerProps::LOGIN_RETRY}};
    for (const Case& c : cases) {
        // Drops the lists of the previous round, so that the second case is read from its own
        // settings text and not from what the first one left loaded.
        UnloadServerLists();
        StartWithNews(1, "reader", c.saved, c.saved ? "stored" : "");
        NntpServerProps props(1);
        EXPECT_EQ(props.AskAgain(), c.wantAskAgain);
        EXPECT_EQ(props.GetLoginState(), c.wantState);
        EXPECT_EQ(props.IsRetryPrompt(), c.wantState == ServerProps::LOGIN_RETRY);
    }
}

TEST_F(ServerPropsTest, SavingTypedCredentialsWritesTheListOnce)
{
    StartWithNews(1, "reader", false, "");
    NntpServerProps props(1);
    props.SetCredentials(Typed("n3w pass", true), true);
    // The save flag and the password go out together, in a single broadcast.
    EXPECT_EQ(g_serverSaves, 1);
    std::string block = BlockOf(IniText(), "NewsServers");
    EXPECT_NE(block.find("<SavePassword>true</SavePassword>"), std::string::npos);
    EXPECT_NE(block.find(ScrambleText("n3w pass")), std::string::npos);
    // Searches the whole settings text and not just the server block, so a plain copy under
    // another key would fail the test too.
    EXPECT_EQ(IniText().find("n3w pass"), std::string::npos);

    // A second object has no memory of the typed password, so it can only get it by reading the
    // list and unscrambling it.
    NntpServerProps reloaded(1);
    EXPECT_EQ(reloaded.GetPassword(), "n3w pass");
    EXPECT_TRUE(reloaded.HasCredentials());
}

TEST_F(ServerPropsTest, AnAcceptedCertificateIsStoredWithTheServerAndNotItsPassword)
{
    StartWithNews(1, "reader", false, "");
    NntpServerProps props(1);
    props.SetCredentials(Typed("typed only", false), true);
    std::string fingerprint(64, 'A');
    props.SetCertificateFingerprint(fingerprint);
    // The one save comes from the fingerprint, since the typed password was not to be saved.
    // Storing the record for the certificate must not carry that password along, which the checks
    // on the block below confirm.
    EXPECT_EQ(g_serverSaves, 1);
    std::string block = BlockOf(IniText(), "NewsServers");
    EXPECT_NE(block.find("<CertFingerprint>" + fingerprint + "</CertFingerprint>"), std::string::npos);
    EXPECT_NE(block.find("<SavePassword>false</SavePassword>"), std::string::npos);
    EXPECT_EQ(block.find(ScrambleText("typed only")), std::string::npos);

    NntpServerProps reloaded(1);
    EXPECT_EQ(reloaded.GetCertificateFingerprint(), fingerprint);
}

TEST_F(ServerPropsTest, AServerDeletedWhileRunningBecomesUnusable)
{
    // Login protocol 0 means no login, so the credentials are complete from the start.
    StartWithNews(0, "", false, "");
    NntpServerProps props(1);
    EXPECT_TRUE(props.HasCredentials());
    Edit([](NewsServer& s) { s.Remove(); });
    props.MarkStale();
    props.RefreshIfStale();
    EXPECT_EQ(props.GetState(), ServerProps::UNUSABLE);
    // This was true before the deletion. An unusable server must not look ready just because it
    // needed no login, and with no record left there is nothing to save into.
    EXPECT_FALSE(props.HasCredentials());
    EXPECT_FALSE(props.SaveCredentials());
}

TEST_F(ServerPropsTest, SmtpPropertiesAndTheirPopServer)
{
    // Numbers count per list: 2 is both smtp.y and pop.x. PopServer 2 in the first SMTP record
    // means the POP3 one.
    StartWith("<SmtpServers>\n"
              "<Server><Uid>1</Uid><Host>smtp.x</Host><SslMode>4</SslMode><LoginProtocol>1</LoginProtocol>"
              "<Username>u</Username><UsePopLogin>true</UsePopLogin><PopServer>2</PopServer></Server>\n"
              "<Server><Uid>2</Uid><Host>smtp.y</Host><UseSsl>true</UseSsl></Server>\n"
              "</SmtpServers>\n<PopServers>\n"
              "<Server><Uid>2</Uid><Host>pop.x</Host><Username>popuser</Username><SavePassword>true</SavePassword>"
              "<Password>" + ScrambleText("poppw") + "</Password></Server>\n</PopServers>\n");
    std::shared_ptr<PopServerProps> pop = std::make_shared<PopServerProps>(2);
    // Stands in for the running program's table of props and knows only POP3 server 2. It is set
    // before the SMTP props are created, which get their login through it.
    SetServerPropsLookup([pop](const ServerKey& key) -> std::shared_ptr<ServerProps> {
        return key == ServerKey(SK_POP, 2) ? pop : nullptr;
    });
    SmtpServerProps submission(1);
    EXPECT_EQ(submission.GetProtocolName(), "submission");
    EXPECT_EQ(submission.GetSettings().port, 587);
    EXPECT_TRUE(submission.usePopCredentials);
    // The record's own user "u" gives way to the POP3 server's user, and the password comes from
    // there as well.
    EXPECT_EQ(submission.GetUserName(), "popuser");
    EXPECT_EQ(submission.GetPassword(), "poppw");
    EXPECT_TRUE(submission.HasCredentials());

    SmtpServerProps tls(2);
    EXPECT_EQ(tls.GetProtocolName(), "smtps");
    // This record has no SslMode, so UseSsl decides and gives port 465.
    EXPECT_EQ(tls.GetSettings().port, 465);
    EXPECT_TRUE(tls.HasCredentials());  // no login
}

TEST_F(ServerPropsTest, HttpKinds)
{
    StartWith("[Online]\nUseHttpProxy=1\nHttpProxyHost=proxy.example\nHttpProxyPort=3128\n");
    std::shared_ptr<ServerProps> update = NewServerProps(ServerKey(SK_UPDATE, 1));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->GetName(), "Quarn (via proxy)");
    EXPECT_EQ(update->GetHost(), "proxy.example");
    EXPECT_EQ(update->GetPort().GetHostOrder(), 3128);
    EXPECT_TRUE(update->HasCredentials());
    // The parameter alone does not alter an existing object; the switch from the proxy to the
    // direct host and port shows after the refresh.
    SetParamBool(PRM_Online_UseHttpProxy, false);
    update->MarkStale();
    update->RefreshIfStale();
    // Directly, the alert server itself over TLS, verified and never put to the user.
    EXPECT_EQ(update->GetName(), "Quarn");
    EXPECT_EQ(update->GetHost(), kAlertServerHost);
    EXPECT_EQ(update->GetPort().GetHostOrder(), 443);
    EXPECT_EQ(update->GetProtocolName(), "https");
    EXPECT_FALSE(update->MayAskAboutCertificate());

    std::shared_ptr<ServerProps> images = NewServerProps(ServerKey(SK_IMAGES, 1));
    ASSERT_TRUE(images);
    // A placeholder host, valid until SetForUrl names the real one.
    EXPECT_EQ(images->GetHost(), "ImageServer");
    auto* image = dynamic_cast<ImageServerProps*>(images.get());
    ASSERT_TRUE(image);
    image->SetForUrl("img.example.com", true, false, 443);
    EXPECT_EQ(image->GetName(), "img.example.com");
    EXPECT_EQ(image->GetProtocolName(), "https");
    EXPECT_TRUE(image->HasCredentials());
    // Succeeds although image servers have no list record here to write to.
    EXPECT_TRUE(image->SaveCredentials());
}

// The start log of a run that loads, fills and stores credentials.
class LogInTemp : public StartLog::Environment {
public:
    explicit LogInTemp(std::string dir) : m_dir(std::move(dir)) {}
    std::string FilePath(const char* name) const override { return m_dir + "/" + name; }
    // Turns on every switch except LogPasswords, so that as much as possible is logged while
    // passwords remain forbidden.
    bool IsOn(StartLog::Switch which) const override { return which != StartLog::Switch::LogPasswords; }
    std::string VersionText() const override { return "test"; }

private:
    std::string m_dir;
};

TEST_F(ServerPropsTest, PasswordsStayOutOfTheStartLog)
{
    LogInTemp environment(m_dir);
    // The log keeps a pointer to this local object, so the previous environment has to be restored
    // before the test returns.
    const StartLog::Environment* previous = StartLog::SetEnvironment(&environment);
    StartLog::Open();
    // The server is given as plain keys, without a NewsServers block. Init makes server 1 of them,
    // so this path handles the password as well.
    StartWith("[Servers]\nNewsServer=news.example.com\n[Profile]\nDoAuthorization=1\nUserName=u\n"
              "SavePassword=1\nPassword=" + ScrambleText("hunter2") + "\n");
    NewsServerMgrX::Init();
    NntpServerProps props(1);
    ASSERT_TRUE(props.IsCurrent());
    EXPECT_EQ(props.GetPassword(), "hunter2");
    props.SetCredentials(Typed("hunter3", true), true);
    // Closed before the file is read, and while the environment that names its path is still in
    // place.
    StartLog::Close();
    StartLog::SetEnvironment(previous);

    std::string log = testsupport::ReadFileText(PathOf("pelbo.log"));
    // An empty log would pass the searches below without proving anything.
    EXPECT_FALSE(log.empty());
    for (const char* secret : {"hunter2", "hunter3"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        // The scrambled form can be turned back into the password, so it must not appear either.
        EXPECT_EQ(log.find(ScrambleText(secret)), std::string::npos) << secret;
    }
    EXPECT_EQ(props.GetPassword(), "hunter3");
}

} // namespace
