// Server properties: credentials state, descriptions, ports, the SMTP server's use of
// its POP3 server's credentials and the background pseudo-servers.
#include "settings/Params.h"
#include "tasks/net/ServerProps.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The server lists as a test sets them up, by key.
class FakeServerLists : public ServerListSource {
public:
    // Installing the fake in the constructor means props made while it lives are filled from its
    // fields; the earlier source is kept so that the destructor can put it back.
    FakeServerLists() : m_previous(SetServerListSource(this)) {}
    ~FakeServerLists() override
    {
        SetServerListSource(m_previous);
        // The SMTP test's lookup captures a local by reference, so it must be dropped here before
        // another test could call it.
        SetServerPropsLookup(nullptr);
    }

    void Fill(NntpServerProps& props) override { Apply(props, [&] { props.authMethod = nntpAuth; }); }
    void Fill(SmtpServerProps& props) override
    {
        // Apply runs this block only for a key found in the map, after the common settings are in
        // place. A missing server therefore never gets SMTP fields.
        Apply(props, [&] {
            props.connectionMode = smtpMode;
            props.authMethod = smtpAuth;
            props.usePopCredentials = usePop;
            props.popServer = popNumber;
        });
    }
    void Fill(PopServerProps& props) override { Apply(props, [] {}); }
    bool StoreCredentials(const ServerProps& props) override
    {
        // One line per store request, key first: saving "second" for NNTP server 2 gives "NNTP 2
        // second".
        stored.push_back(props.GetKey().ToString() + " " + props.GetPassword());
        return true;
    }

    // Read at each fill. Changing an entry does not touch props already filled until they are
    // marked stale and refreshed.
    std::map<ServerKey, ServerSettings> servers;
    int nntpAuth = 1;
    int smtpMode = 0;
    int smtpAuth = 1;
    bool usePop = false;
    int popNumber = 0;
    std::vector<std::string> stored;

private:
    template <class F>
    void Apply(ServerProps& props, F own)
    {
        auto it = servers.find(props.GetKey());
        if (it == servers.end()) {
            // Returning before own() leaves the kind's own fields as they were; the caller sees
            // the result through IsUsable, as with server 9 below.
            props.MarkUnusable();
            return;
        }
        props.Set(it->second);
        own();
    }

    ServerListSource* m_previous;
};

ServerSettings NewsSettings(const std::string& host, const std::string& user, bool savePassword = false)
{
    ServerSettings s;
    s.name = "News";
    s.host = host;
    s.userName = user;
    s.savePassword = savePassword;
    // The password goes with the flag: a server that does not save it has an empty one, so a test
    // must supply it through SetCredentials.
    s.password = savePassword ? "stored" : "";
    s.maxChannels = 4;
    return s;
}

CredentialsRecord UserAnswer(const std::string& password, bool save)
{
    CredentialsRecord record;
    record.password = password;
    record.savePassword = save;
    return record;
}

// Each case confirms a password, swaps the list entry and refreshes. Renaming the server keeps the
// confirmation; a changed host, user or save flag drops it. The "host case" row shows that the
// host is compared with regard to letter case here.
TEST(NetServerProps, ConfirmedCredentialsSurviveOnlyAnUnchangedServer)
{
    FakeServerLists lists;
    ServerKey key(SK_NNTP, 1);
    lists.servers[key] = NewsSettings("news.example", "joe");
    struct Case {
        const char* what;
        ServerSettings next;
        int loginState;
    } cases[] = {
        {"unchanged", NewsSettings("news.example", "joe"), ServerProps::LOGIN_CONFIRMED},
        {"other name only", [] { ServerSettings s = NewsSettings("news.example", "joe"); s.name = "Renamed"; return s; }(),
         ServerProps::LOGIN_CONFIRMED},
        {"host", NewsSettings("news2.example", "joe"), ServerProps::LOGIN_UNCONFIRMED},
        {"host case", NewsSettings("NEWS.example", "joe"), ServerProps::LOGIN_UNCONFIRMED},
        {"user", NewsSettings("news.example", "ann"), ServerProps::LOGIN_UNCONFIRMED},
        {"now saved", NewsSettings("news.example", "joe", true), ServerProps::LOGIN_UNCONFIRMED},
    };
    for (const Case& c : cases) {
        // The previous case left its changed entry in the map, so the starting entry has to be put
        // back before the props are made.
        lists.servers[key] = NewsSettings("news.example", "joe");
        NntpServerProps props(1);
        ASSERT_TRUE(props.IsCurrent());
        EXPECT_TRUE(props.NeedsLogin());
        EXPECT_FALSE(props.HasCredentials()) << c.what;
        // The second argument tells whether the user confirmed the prompt; the save flag in the
        // record is separate, and false here keeps StoreCredentials from being called.
        props.SetCredentials(UserAnswer("secret", false), true);
        EXPECT_TRUE(props.HasCredentials()) << c.what;
        EXPECT_EQ(props.GetPassword(), "secret");

        lists.servers[key] = c.next;
        props.MarkStale();
        EXPECT_FALSE(props.HasCredentials()) << c.what;  // not current until refreshed
        props.RefreshIfStale();
        EXPECT_EQ(props.GetLoginState(), c.loginState) << c.what;
    }
    EXPECT_TRUE(lists.stored.empty());  // nothing was to be saved
}

TEST(NetServerProps, RejectionsAnswersAndSavedPasswords)
{
    FakeServerLists lists;
    lists.servers[ServerKey(SK_NNTP, 2)] = NewsSettings("news.example", "joe");
    NntpServerProps props(2);
    props.SetCredentials(UserAnswer("first", false), true);
    // AskAgain both answers whether to prompt and changes state: the confirmed password no longer
    // counts until a new answer arrives.
    EXPECT_TRUE(props.AskAgain());  // the server refused an unsaved password
    EXPECT_TRUE(props.IsRetryPrompt());
    EXPECT_FALSE(props.HasCredentials());
    props.SetCredentials(UserAnswer("", false), false);  // the user cancelled
    EXPECT_EQ(props.GetLoginState(), ServerProps::LOGIN_UNCONFIRMED);
    // With the save flag set, the confirmed answer also goes to the list source, which is what
    // makes the next AskAgain return false.
    props.SetCredentials(UserAnswer("second", true), true);
    EXPECT_EQ(lists.stored, (std::vector<std::string>{"NNTP 2 second"}));
    EXPECT_TRUE(props.HasCredentials());
    EXPECT_FALSE(props.AskAgain());  // a saved password is not asked for again

    // Without log-in method or user name no credentials are needed.
    lists.nntpAuth = 0;
    // A new object is needed because props filled earlier still hold log-in method 1.
    NntpServerProps open(2);
    EXPECT_FALSE(open.NeedsLogin());
    EXPECT_TRUE(open.HasCredentials());
    lists.nntpAuth = 2;
    // Here the method asks for a log-in but the user name is empty, and that alone is enough to
    // need none.
    lists.servers[ServerKey(SK_NNTP, 2)] = NewsSettings("news.example", "");
    EXPECT_FALSE(NntpServerProps(2).NeedsLogin());

    // A server missing from its list cannot be used.
    NntpServerProps missing(9);
    EXPECT_FALSE(missing.IsUsable());
    EXPECT_FALSE(missing.HasCredentials());
    // The list entry now has no user name or password, so "second" can only come from the state of
    // props itself. The clone also keeps the concrete type.
    std::unique_ptr<ServerProps> copy = props.Clone();
    EXPECT_EQ(copy->GetPassword(), "second");
    EXPECT_EQ(copy->GetKey(), ServerKey(SK_NNTP, 2));
    EXPECT_TRUE(dynamic_cast<NntpServerProps*>(copy.get()));
}

TEST(NetServerProps, DescriptionsAndPorts)
{
    FakeServerLists lists;
    struct Case {
        const char* name;
        const char* host;
        const char* described;
    } descriptions[] = {
        {"news.example", "NEWS.Example", "news.example"},
        {"My server", "news.example", "My server (news.example)"},
    };
    for (const Case& c : descriptions) {
        // A name equal to the host apart from letter case is shown alone; otherwise the host
        // follows in brackets.
        ServerSettings s = NewsSettings(c.host, "");
        s.name = c.name;
        lists.servers[ServerKey(SK_NNTP, 1)] = s;
        EXPECT_EQ(NntpServerProps(1).Describe(), c.described);
    }

    struct PortCase {
        int kind;
        bool tls;
        bool explicitPort;
        int port;
        int smtpMode;
        const char* protocol;
        uint16_t expected;
    } ports[] = {
        {SK_NNTP, false, false, 0, 0, "nntp", 119},
        {SK_NNTP, true, false, 0, 0, "nntps", 563},
        {SK_NNTP, true, true, 8563, 0, "nntps", 8563},
        {SK_POP, false, false, 0, 0, "pop3", 110},
        {SK_POP, true, false, 0, 0, "pop3s", 995},
        {SK_SMTP, false, false, 0, 0, "smtp", 25},
        {SK_SMTP, true, false, 0, 1, "smtps", 465},
        {SK_SMTP, false, false, 0, 4, "submission", 587},
    };
    // Without an explicit port the number follows from kind, TLS and SMTP mode: NNTP with TLS
    // gives 563, while the explicit 8563 replaces it. SMTP mode 4 without TLS gives 587 and the
    // name "submission".
    for (const PortCase& c : ports) {
        ServerSettings s = NewsSettings("mail.example", "joe");
        s.tls = c.tls;
        s.explicitPort = c.explicitPort;
        s.port = c.port;
        lists.servers[ServerKey(c.kind, 1)] = s;
        // The mode has to be set before the props are made, since filling copies it; the fake
        // hands it to SMTP props only.
        lists.smtpMode = c.smtpMode;
        std::shared_ptr<ServerProps> props = NewServerProps(ServerKey(c.kind, 1));
        ASSERT_TRUE(props);
        EXPECT_EQ(props->GetProtocolName(), c.protocol);
        EXPECT_EQ(props->GetPort().GetHostOrder(), c.expected) << c.protocol;
    }
    // A key of no kind gives a null pointer, not an unusable object.
    EXPECT_FALSE(NewServerProps(ServerKey(SK_NONE, 0)));
    EXPECT_STREQ(GetServerKindProtocol(SK_IMAGES, true), "https");
}

TEST(NetServerProps, AnSmtpServerCanUseItsPopServersCredentials)
{
    FakeServerLists lists;
    lists.servers[ServerKey(SK_POP, 3)] = NewsSettings("pop.example", "joe");
    lists.servers[ServerKey(SK_SMTP, 1)] = NewsSettings("smtp.example", "joe");
    // Both fields must be set before smtp is made below, because it takes them over when it is
    // filled.
    lists.usePop = true;
    lists.popNumber = 3;
    auto pop = std::make_shared<PopServerProps>(3);
    SetServerPropsLookup([&](const ServerKey& key) {
        return key == ServerKey(SK_POP, 3) ? std::static_pointer_cast<ServerProps>(pop) : nullptr;
    });
    SmtpServerProps smtp(1);
    // The lookup hands out the very same object, so whatever changes in pop afterwards shows
    // through smtp.
    ASSERT_EQ(smtp.GetPopServer(), pop);
    EXPECT_FALSE(smtp.HasCredentials());
    pop->SetCredentials(UserAnswer("pop-secret", false), true);
    EXPECT_TRUE(smtp.HasCredentials());
    EXPECT_EQ(smtp.GetPassword(), "pop-secret");
    EXPECT_EQ(smtp.GetUserName(), "joe");
    // The refusal is passed on: asking through smtp puts the POP3 server into its retry prompt.
    EXPECT_TRUE(smtp.AskAgain());
    EXPECT_TRUE(pop->IsRetryPrompt());
    smtp.SetCredentials(UserAnswer("again", false), true);  // confirms the POP3 server's
    EXPECT_EQ(pop->GetPassword(), "again");
    EXPECT_FALSE(smtp.IsRetryPrompt());

    // POP-before-SMTP: a log-in counts for POPBeforeSMTPTimeout seconds.
    EXPECT_TRUE(smtp.NeedsPopLogin());
    pop->MarkLoggedIn();
    EXPECT_FALSE(smtp.NeedsPopLogin());
    int32_t saved = GetParamInt(PRM_Timing_POPBeforeSMTPTimeout);
    // With a timeout of 0 even the log-in just marked has expired, which shows that the setting is
    // read at each call.
    SetParamInt(PRM_Timing_POPBeforeSMTPTimeout, 0);
    EXPECT_TRUE(smtp.NeedsPopLogin());
    SetParamInt(PRM_Timing_POPBeforeSMTPTimeout, saved);
    // The timeout is back at its saved value, so the expiry seen next comes from forgetting the
    // log-in and not from the clock.
    smtp.ForgetPopLogin();
    EXPECT_TRUE(pop->PopLoginExpired());

    // Without the flag the SMTP server keeps its own credentials.
    lists.usePop = false;
    // The older smtp object was filled with the flag on, so a fresh one is made to see it off.
    SmtpServerProps own(1);
    EXPECT_FALSE(own.HasCredentials());
    EXPECT_EQ(own.GetPassword(), "");
}

TEST(NetServerProps, BackgroundServersNeedNoLoginAndTakeTheirLimits)
{
    int32_t saved = GetParamInt(PRM_Online_MaxBGThreads);
    struct Case {
        int number;
        int maxBGThreads;
        int channels;
        // Number 1 takes the setting held between 1 and 10: 0 gives 1, 50 gives 10 and 3 stays 3.
        // Number 3 has one channel and is throttled, and number 6 has 10 although the setting is
        // 3.
        bool throttled;
    } cases[] = {{1, 0, 1, false}, {1, 50, 10, false}, {1, 3, 3, false}, {3, 3, 1, true}, {6, 3, 10, false}};
    for (const Case& c : cases) {
        // Set before the props are made so that they can take their limit from it.
        SetParamInt(PRM_Online_MaxBGThreads, c.maxBGThreads);
        BGServerProps props(c.number);
        EXPECT_EQ(props.GetMaxChannels(), c.channels) << c.number << " " << c.maxBGThreads;
        EXPECT_EQ(props.IsThrottled(), c.throttled);
        EXPECT_TRUE(props.HasCredentials());
        EXPECT_EQ(props.Describe(), "-");
    }
    // Parameters are shared by the whole test program, so the old value must go back.
    SetParamInt(PRM_Online_MaxBGThreads, saved);
    EXPECT_FALSE(BGServerProps(7).IsUsable());
}

} // namespace
