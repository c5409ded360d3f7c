// Server records read and written through their elements.
#include "tests/sessions/SessionsTest.h"

#include "base/Scrambler.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"

#include <initializer_list>
#include <sstream>

namespace {

using sessionstest::ServerListTest;

// One "Server" element with the given children (name, text; a null text leaves the
// child out).
template <class L>
void LoadOne(L& list, std::initializer_list<std::pair<const char*, const char*>> children)
{
    // Uid is fixed at 1, so the loaded list holds one server, which the tests fetch with First().
    // Values are inserted without escaping and must not contain markup characters such as "<" or
    // "&".
    std::string text = "<Server>\n<Uid>1</Uid>\n";
    for (const auto& [name, value] : children) {
        // A null leaves the element out, while "" writes an empty one. The tests need both,
        // because some values treat absent and empty differently, SslMode among them.
        if (value)
            text += std::string("<") + name + ">" + value + "</" + name + ">\n";
    }
    text += "</Server>\n";
    list.Load(text.c_str());
}

// Gives the text that a list would be saved as, for comparison with an exact string.
std::string Written(const XmlElement& root)
{
    std::ostringstream out;
    root.Write(out, 0);
    return out.str();
}

class ServerRecordsTest : public ServerListTest {};

TEST_F(ServerRecordsTest, NewsNumbersAreReadWholeAndClamped)
{
    struct Case {
        const char* maxChannels;
        const char* priority;
        uint32_t wantMax;
        uint32_t wantPriority;
    };
    // MaxChannels is bounded first, then the priority channels are held to one below it: with 3
    // and 5 the result is 3 - 1 = 2. A value such as "12abc" gives the default 1 and not the
    // leading 12.
    const Case cases[] = {
        {nullptr, nullptr, 1, 0},  // absent: the defaults
        {"", "", 1, 0},            // empty: the defaults
        {"250", nullptr, 100, 0},  // held at the maximum
        {"0x10", nullptr, 16, 0},  // C notation
        {"010", nullptr, 8, 0},    // a leading zero is octal
        {"12abc", nullptr, 1, 0},  // text that does not parse whole
        {"3", "5", 3, 2},          // priority channels below the maximum
        {"0", "4000000000", 0, 4000000000u},  // MaxChannels 0 leaves no bound
    };
    for (const Case& c : cases) {
        NewsServers list;
        LoadOne(list, {{"MaxChannels", c.maxChannels}, {"PriorityChannels", c.priority}});
        NewsServer server = list.First();
        // Streaming a null char pointer is undefined, so an absent value gets a label of its own.
        EXPECT_EQ(server.GetMaxChannels(), c.wantMax) << (c.maxChannels ? c.maxChannels : "(absent)");
        EXPECT_EQ(server.GetPriorityChannels(), c.wantPriority) << (c.priority ? c.priority : "(absent)");
    }
}

TEST_F(ServerRecordsTest, DefaultsOfAnEmptyNewsElement)
{
    NewsServers list;
    // Only the Uid is written, so the values below are the ones an element gets when it says
    // nothing. Several of them are true, so a missing child must not be read as false.
    LoadOne(list, {});
    NewsServer server = list.First();
    EXPECT_TRUE(server.IsEnabled());
    EXPECT_TRUE(server.IsNew());
    EXPECT_TRUE(server.GetBinSearch());
    EXPECT_TRUE(server.GetAutoAdjustMaxChannels());
    EXPECT_FALSE(server.GetUseSsl());
    // Follows from UseSsl being false; the same record with TLS would give 563.
    EXPECT_EQ(server.GetPort(), 119u);
    EXPECT_FALSE(server.HasLastRetrievalDate());

    // An unbound record reads defaults and ignores writes.
    NewsServer none = list.GetItemByUid(9);
    none.SetMaxChannels(7);
    // The default 1 and not the 7 just set. The count below shows that the write did not create a
    // server either.
    EXPECT_EQ(none.GetMaxChannels(), 1u);
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(ServerRecordsTest, SmtpSslModeAndDefaultPorts)
{
    struct Case {
        const char* useSsl;
        const char* sslMode;
        uint32_t wantMode;
        uint32_t wantPort;
    };
    // A stored SslMode wins over UseSsl: "false" with "1" gives mode 1 and port 465, and "true"
    // with "3" stays at mode 3. UseSsl decides when the mode is absent. The port then follows the
    // mode: 465 for 1, 587 for 4 and 25 for the others here.
    const Case cases[] = {
        {"true", nullptr, 1, 465},  // no mode stored: TLS from the start
        {"false", nullptr, 2, 25},
        {nullptr, nullptr, 2, 25},
        {"true", "", 0, 25},    // present but empty: no TLS
        {"false", "4", 4, 587},  // the submission port
        {"false", "7", 2, 25},   // out of range
        {"false", "1", 1, 465},
        {"true", "3", 3, 25},
    };
    for (const Case& c : cases) {
        SmtpServers list;
        LoadOne(list, {{"UseSsl", c.useSsl}, {"SslMode", c.sslMode}});
        SmtpServer server = list.First();
        std::string label = std::string(c.useSsl ? c.useSsl : "-") + "/" + (c.sslMode ? c.sslMode : "-");
        EXPECT_EQ(server.GetSslMode(), c.wantMode) << label;
        EXPECT_EQ(server.GetPort(), c.wantPort) << label;
        // True for mode 1 alone, so modes 3 and 4 must not be told apart from plain connections by
        // this call.
        EXPECT_EQ(server.UsesSsl(), c.wantMode == 1) << label;
    }
}

TEST_F(ServerRecordsTest, APortWithoutTheCustomFlagIsTheDefaultPort)
{
    NewsServers list;
    NewsServer server = list.CreateServer("News", "news.example.com", true, 0, "", false, "");
    // Without the flag the given 8119 is discarded. The default for a TLS news server, 563, is
    // stored in its place, so the Port element never holds a number that is not in use.
    server.SetPort(false, 8119);
    EXPECT_EQ(server.GetString("UseCustomPort"), "false");
    EXPECT_EQ(server.GetString("Port"), "563");
    server.SetPort(true, 8119);
    EXPECT_EQ(server.GetPort(), 8119u);
    EXPECT_EQ(server.GetString("UseCustomPort"), "true");
}

TEST_F(ServerRecordsTest, PasswordsAreStoredScrambled)
{
    // Covers empty, short, spaced and long text. The third last step up is raw bytes above 0x7F,
    // with the length 6 given explicitly, which must survive without being taken for any text
    // encoding.
    const std::string passwords[] = {"", "a", "s3cret pass", std::string("\xE9t\xE9 \x80\xFF", 6),
                                     std::string(300, 'x')};
    for (const std::string& password : passwords) {
        PopServers list;
        PopServer server = list.CreateServer("Mail", "pop.example.com", false, 0, "me", true, password, true, 0);
        std::string stored = server.GetString("Password");
        // Two characters are stored per byte, so "a" takes 2 and the 300 character password takes
        // 600.
        EXPECT_EQ(stored.size(), 2 * password.size());
        EXPECT_EQ(stored, ScrambleText(password));
        // An empty string is found at position 0 of any text, so the search would fail for the
        // empty password.
        if (!password.empty()) {
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        EXPECT_EQ(server.GetPassword(), password);
    }
}

TEST_F(ServerRecordsTest, RetrievalDates)
{
    NewsServers list;
    // Text that does not parse counts as no date and raises no error.
    LoadOne(list, {{"LastRetrievalDate", "not a date"}});
    NewsServer server = list.First();
    EXPECT_FALSE(server.HasLastRetrievalDate());

    server.SetLastRetrievalDate(DateTime(2010, 1, 5, 13, 5, 9));
    // The stored form has the day without a leading zero and the month as an English word. It has
    // to be readable again, which the comparison with the same DateTime checks.
    EXPECT_EQ(server.GetString("LastRetrievalDate"), "5.January.2010 13:05:09 hrs");
    EXPECT_TRUE(server.HasLastRetrievalDate());
    EXPECT_EQ(server.GetLastRetrievalDate(), DateTime(2010, 1, 5, 13, 5, 9));

    // The start of 1970 serves as the value for "never", so setting it leaves the server without a
    // date.
    server.SetLastRetrievalDate(DateTime(1970, 1, 1, 0, 0, 0));
    EXPECT_FALSE(server.HasLastRetrievalDate());
}

TEST_F(ServerRecordsTest, NewServersAreWrittenAsChildElements)
{
    SmtpServers list;
    // The 1 is the login protocol. No TLS mode is passed, so the record is written with mode 2 and
    // its port 25.
    list.CreateServer("Out", "smtp.example.com", 1, "me", false, "", false, 0);
    // The comparison is exact, so it fixes the order of the children and the tabs as well. The
    // list's root adds no tag of its own, and an empty password is still written as an element.
    EXPECT_EQ(Written(list.GetRoot()), "\t<Server>\n\t\t<Uid>1</Uid>\n\t\t<Name>Out</Name>\n"
                                       "\t\t<Host>smtp.example.com</Host>\n\t\t<UseCustomPort>false</UseCustomPort>\n"
                                       "\t\t<Port>25</Port>\n\t\t<SslMode>2</SslMode>\n"
                                       "\t\t<LoginProtocol>1</LoginProtocol>\n\t\t<Username>me</Username>\n"
                                       "\t\t<SavePassword>false</SavePassword>\n\t\t<Password></Password>\n"
                                       "\t\t<UsePopLogin>false</UsePopLogin>\n\t\t<PopServer>0</PopServer>\n"
                                       "\t</Server>\n");
}

TEST_F(ServerRecordsTest, CertificateFingerprintIsWrittenOnlyWhenSet)
{
    NewsServers list;
    LoadOne(list, {{"Host", "news.example.com"}, {"CertFingerprint", "AB12"}, {"Unknown", "kept"}});
    NewsServer server = list.First();
    EXPECT_EQ(server.GetCertFingerprint(), "AB12");
    // An empty fingerprint removes the element instead of leaving an empty one behind.
    server.SetCertFingerprint("");
    EXPECT_FALSE(server.HasAttr("CertFingerprint"));
    EXPECT_EQ(server.GetString("Unknown"), "kept");  // values this build does not know stay
    server.SetCertFingerprint("CD34");
    EXPECT_EQ(server.GetCertFingerprint(), "CD34");
}

TEST_F(ServerRecordsTest, SuggestedSmtpHosts)
{
    // Only a leading "pop." in any letter case is replaced, and only if something follows it.
    // "pop3.x" has no dot after "pop" and "pop." has no rest, so both come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"pop.example.com", "smtp.example.com"}, {"POP.x", "smtp.x"},  {"Pop.mail.example", "smtp.mail.example"},
        {"pop3.x", "pop3.x"},                    {"pop.", "pop."},      {"pop", "pop"},
        {"mail.example.com", "mail.example.com"}, {"", ""},
    };
    for (const auto& [pop, smtp] : cases)
        EXPECT_EQ(SuggestSmtpHost(pop), smtp) << pop;
}

TEST_F(ServerRecordsTest, SuggestedServerNames)
{
    StartWith("");
    // A known first label and the ending are cut off: "pop3.mail.example.co.uk" loses "pop3" and
    // "co.uk". If the first label is not recognised, the whole host is returned, ending included.
    const std::pair<const char*, const char*> cases[] = {
        {"news.example.com", "example"},
        {"pop3.mail.example.co.uk", "mail.example"},
        {"NEWS.example.com", "NEWS.example.com"},  // matching is case-sensitive
        {"reader.example.com", "reader.example.com"},
    };
    for (const auto& [host, name] : cases)
        EXPECT_EQ(SuggestServerName(host), name) << host;

    NewsServers list;
    // Takes the name "example", so the next two calls run into a duplicate.
    list.CreateServer("example", "news.example.com", false, 0, "", false, "");
    // The third argument is used only to tell duplicates apart; when it is empty a number in
    // brackets does so. "other" is still free and is returned without the "x".
    EXPECT_EQ(MakeServerName(list, "nntp.example.com", "backup"), "example (backup)");
    EXPECT_EQ(MakeServerName(list, "nntp.example.com", ""), "example [2]");
    EXPECT_EQ(MakeServerName(list, "news.other.org", "x"), "other");
}

TEST_F(ServerRecordsTest, PopValuesFollowTheParametersUntilStored)
{
    StartWith("[EMail]\nSkipLongKBytes=128\nLeaveOnServer=1\n");
    PopServers list;
    // The element has no child for these two values, so they come from the parameters.
    LoadOne(list, {{"Host", "pop.example.com"}});
    PopServer server = list.First();
    EXPECT_EQ(server.GetSkipLongKBytes(), 128u);
    EXPECT_TRUE(server.GetLeaveOnServer());
    // The parameter is looked up on reading and not copied at loading, so the same record follows
    // the change from 128 to 256.
    SetParamInt(PRM_EMail_SkipLongKBytes, 256);
    EXPECT_EQ(server.GetSkipLongKBytes(), 256u);
    // Once stored, the record's own 64 wins and later parameter changes no longer reach it.
    server.SetSkipLongKBytes(64);
    SetParamInt(PRM_EMail_SkipLongKBytes, 512);
    EXPECT_EQ(server.GetSkipLongKBytes(), 64u);
}

TEST_F(ServerRecordsTest, SmtpLoginProtocolNeedsItsPopServer)
{
    StartWith("");
    PopServers pops;
    pops.CreateServer("Mail", "pop.example.com", false, 0, "me", false, "", true, 0);
    // Makes this list the current one, which is where GetEffectiveLoginProtocol looks up the POP3
    // server. GetLoginProtocolFor looks in the list it is given.
    PopServerMgrX::ReplaceServers(pops);
    uint32_t pop = PopServerMgrX::GetFirstServer();
    ASSERT_NE(pop, 0u);

    SmtpServers list;
    SmtpServer server = list.CreateServer("Out", "smtp.example.com", 2, "me", false, "", false, pop);
    EXPECT_EQ(server.GetEffectiveLoginProtocol(), 2u);
    EXPECT_EQ(server.GetLoginProtocolFor(&pops), 2u);

    // The POP3 server is deleted: the session is told to log in no more, and the
    // page shows no login against the edited POP3 list either.
    PopServers edited;
    PopServerMgrX::CopyServers(edited);
    edited.First().Remove();
    // The removal exists only in the edited copy so far, so only the answer for that copy changes.
    // The effective protocol turns 0 after ReplaceServers makes the copy current.
    EXPECT_EQ(server.GetLoginProtocolFor(&edited), 0u);
    PopServerMgrX::ReplaceServers(edited);
    EXPECT_EQ(server.GetEffectiveLoginProtocol(), 0u);
    EXPECT_EQ(server.GetUsablePopServer(), 0u);

    // AUTH LOGIN with the POP3 credentials is kept for the session, not for the page.
    server.SetLoginProtocol(1);
    // The POP3 server is still missing here. Protocol 1 stays effective, unlike protocol 2 above,
    // yet UsesPopLogin is false because there is no server to take the credentials from.
    server.SetUsePopLogin(true);
    EXPECT_EQ(server.GetEffectiveLoginProtocol(), 1u);
    EXPECT_FALSE(server.UsesPopLogin());
    EXPECT_EQ(server.GetLoginProtocolFor(&edited), 0u);
}

} // namespace
