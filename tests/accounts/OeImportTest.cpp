// Importing mail accounts from the other mail program's registry keys into working
// copies of the server and persona lists, over a private registry store.
#include "accounts/OeImport.h"
#include "compose/identity/Personas.h"
#include "sessions/ServerLists.h"
#include "tests/support/TestSupport.h"
#include "ui/RegKey.h"

#include <gtest/gtest.h>

namespace {

using Root = RegKey::Root;
using ValueType = RegKey::ValueType;

// Relative to the current user's root; each account is one subkey, so the helpers append a
// backslash and the key name.
const char* const kAccounts = "Software\\Microsoft\\Internet Account Manager\\Accounts";

// GoogleTest builds a new fixture object for each test, so each starts with its own configuration
// directory and empty server and persona lists. The tests write account keys, import what List()
// reads from them, then check the lists and, where the import may write back, the registry again.
class OeImportTest : public testing::Test {
protected:
    // An account key with the given values: numbers as 4-byte number values.
    void AddAccount(const std::string& key, std::initializer_list<std::pair<const char*, std::string>> strings,
                    std::initializer_list<std::pair<const char*, uint32_t>> numbers)
    {
        RegKey reg;
        // A failed ASSERT leaves only this helper: the test that called it is marked as failed but
        // runs on.
        ASSERT_TRUE(reg.CreateUnderRoot(Root::CurrentUser, std::string(kAccounts) + "\\" + key));
        for (auto& [name, text] : strings)
            ASSERT_TRUE(reg.SetString(name, text));
        for (auto& [name, value] : numbers)
            ASSERT_TRUE(reg.SetDword(name, value));
    }
    // Reads the number back from the registry itself, not from an imported item. The start value
    // 99 is used by no test account, so a failed read can't pass for a stored 0, 1 or 7. The
    // checks are EXPECT because ASSERT can't be used in a function that returns a value.
    uint32_t LeaveMailOf(const std::string& key)
    {
        RegKey reg;
        uint32_t value = 99;
        EXPECT_TRUE(reg.Open(Root::CurrentUser, false, std::string(kAccounts) + "\\" + key));
        EXPECT_TRUE(reg.GetDword("Leave Mail On Server", value));
        return value;
    }
    // The full account: both servers and an address.
    void AddFullAccount(const std::string& key = "00000001")
    {
        AddAccount(key,
                   {{"Account Name", "Work mail"},
                    {"POP3 Server", "pop.work.example"},
                    {"POP3 User Name", "jo"},
                    {"SMTP Server", "smtp.work.example"},
                    {"SMTP User Name", "jo.smtp"},
                    {"SMTP Email Address", "jo@work.example"}},
                   {{"POP3 Secure Connection", 1}, {"Leave Mail On Server", 0}, {"SMTP Use Sicily", 2}});
    }
    // Reads the registry anew on each call, so a test can change a key between two imports and the
    // next one sees it.
    OeAccountList List()
    {
        OeAccountList accounts;
        ListOeAccounts(accounts);
        return accounts;
    }

    // Declared before the lists, so the environment is switched before they are constructed and
    // restored only after they are destroyed.
    testsupport::ScopedEnvironment m_env{{"XDG_CONFIG_HOME", testsupport::MakeTempDir("oeimport") + "/config"}};
    PopServers pops;
    SmtpServers smtps;
    Personas personas;
};

TEST_F(OeImportTest, NoAccountsKeyGivesAnEmptyList)
{
    // No test key has been created here, so even the parent key is absent. A lookup that finds
    // nothing returns 0, the value that stands for no item.
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(FindOeAccountItem(pops, "00000001"), 0u);
}

TEST_F(OeImportTest, ValuesAreReadByTypeAndUnexpanded)
{
    AddAccount("00000001", {{"Account Name", "A"}, {"POP3 Server", "%HOST%.example"}}, {{"POP3 Port", 995}});
    // Wrong types read as empty and 0: a number of 8 bytes, a text stored as a number.
    const uint8_t eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    std::string path = std::string(kAccounts) + "\\00000001";
    // The first byte is 1, so a reader that took just the first four bytes on a little-endian
    // machine would give 1 instead of the expected 0.
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, path, "POP3 Timeout", ValueType::Binary, eight, 8));
    uint32_t four = 7;
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, path, "SMTP Server", ValueType::Dword, &four, 4));
    // The length 7 counts the six characters of %USER% and the terminating zero.
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, path, "SMTP User Name", ValueType::ExpandString,
                                             "%USER%", 7));
    // The size is right for a number and the content is 7, so the expected 0 shows that the type
    // is checked and not only the length.
    ASSERT_TRUE(
        platform::registry::SetValue(Root::CurrentUser, path, "Expire Days", ValueType::Binary, &four, sizeof four));

    OeAccountList accounts = List();
    ASSERT_EQ(accounts.size(), 1u);
    const OeAccount& account = *accounts[0];
    EXPECT_EQ(account.keyName, "00000001");
    EXPECT_EQ(account.accountName, "A");
    EXPECT_EQ(account.pop3Server, "%HOST%.example");
    EXPECT_EQ(account.pop3Port, 995u);
    EXPECT_EQ(account.pop3Timeout, 0u);
    EXPECT_EQ(account.expireDays, 0u);  // four bytes, but not a number value
    EXPECT_EQ(account.smtpServer, "");
    EXPECT_EQ(account.smtpUserName, "%USER%");
}

TEST_F(OeImportTest, AFullAccountGivesLinkedServersAndAPersona)
{
    AddFullAccount();
    // The last two arguments are leaveOnServer and update, in that order.
    OeImportCounts counts = ImportOeAccounts(List(), pops, smtps, personas, false, false);
    EXPECT_EQ(counts.popServers, 1u);
    EXPECT_EQ(counts.smtpServers, 1u);
    EXPECT_EQ(counts.personas, 1u);

    PopServer pop = pops.First();
    ASSERT_TRUE(pop.IsValid());
    EXPECT_EQ(pop.GetName(), "Work mail");
    EXPECT_EQ(pop.GetHost(), "pop.work.example");
    EXPECT_TRUE(pop.GetUseSsl());
    EXPECT_EQ(pop.GetUsername(), "jo");
    EXPECT_FALSE(pop.GetSavePassword());
    // The default passed to GetBool is the opposite of the expected result, here and below, so a
    // value that was never stored fails the check.
    EXPECT_TRUE(pop.GetBool("Enabled", false));
    EXPECT_FALSE(pop.GetBool("LeaveOnServer", true));
    EXPECT_EQ(pop.GetString("OeAccountKey"), "00000001");
    // The account's own number is kept as text beside its key name, even when the import leaves
    // the registry alone.
    EXPECT_EQ(pop.GetString("OeLeaveMailOnServer"), "0");

    SmtpServer smtp = smtps.First();
    ASSERT_TRUE(smtp.IsValid());
    EXPECT_EQ(smtp.GetHost(), "smtp.work.example");
    // The link is the POP3 server's uid, not its position or name.
    EXPECT_EQ(smtp.GetPopServer(), pop.GetUid());
    EXPECT_EQ(smtp.GetLoginProtocol(), 1u);
    EXPECT_TRUE(smtp.GetUsePopLogin());
    EXPECT_EQ(smtp.GetUsername(), "jo.smtp");

    std::vector<Persona> list = personas.List();
    ASSERT_EQ(list.size(), 1u);
    // The persona is named after the address, not after the account name "Work mail".
    EXPECT_EQ(list[0].GetName(), "jo@work.example");
    EXPECT_EQ(list[0].GetAddress(), "jo@work.example");
    EXPECT_EQ(list[0].GetString("Types"), "1");
    EXPECT_NE(list[0].GetUid(), 0u);
    // Nothing was written back without leaveOnServer.
    EXPECT_EQ(LeaveMailOf("00000001"), 0u);
}

TEST_F(OeImportTest, LoginMappingsAndSkippedAccounts)
{
    // The first three fields go into the account, the rest are expected in the lists. In the
    // second row, SMTP 1 gives protocol 3, POP3 1 gives protocol 2, and skip 1 disables the
    // server. SMTP 2 and 3 both give protocol 1 and differ only in using the POP3 login; 4 falls
    // back to 0.
    struct Case {
        uint32_t smtpSicily, popSicily, skip;
        uint32_t smtpProtocol;
        bool usePopLogin;
        uint32_t popProtocol;
        bool enabled;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, 0, true}, {1, 1, 1, 3, false, 2, false}, {2, 0, 0, 1, true, 0, true},
        {3, 5, 0, 1, false, 2, true}, {4, 0, 0, 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smtpSicily);
        // Fresh lists for each row: all rows use the key name "none", so with shared lists the
        // second row would count as already imported and First() would still show the first.
        PopServers p;
        SmtpServers s;
        Personas n;
        OeAccountList one{Ptr<OeAccount>(new OeAccount("none"))};
        one[0]->pop3Server = "pop.example";
        one[0]->smtpServer = "smtp.example";
        one[0]->smtpUseSicily = c.smtpSicily;
        one[0]->pop3UseSicily = c.popSicily;
        one[0]->pop3SkipAccount = c.skip;
        ImportOeAccounts(one, p, s, n, false, false);
        EXPECT_EQ(s.First().GetLoginProtocol(), c.smtpProtocol);
        EXPECT_EQ(s.First().GetUsePopLogin(), c.usePopLogin);
        EXPECT_EQ(p.First().GetString("LoginProtocol"), std::to_string(c.popProtocol));
        EXPECT_EQ(p.First().GetBool("Enabled", !c.enabled), c.enabled);
    }
}

TEST_F(OeImportTest, OnlyAnSmtpServerLinksNoPop3Server)
{
    // Without a POP3 server or an address, neither a POP3 server nor a persona is made.
    AddAccount("Acct", {{"Account Name", "Out"}, {"SMTP Server", "smtp.example"}}, {});
    OeImportCounts counts = ImportOeAccounts(List(), pops, smtps, personas, false, false);
    EXPECT_EQ(counts.popServers, 0u);
    EXPECT_EQ(counts.smtpServers, 1u);
    EXPECT_EQ(counts.personas, 0u);
    EXPECT_EQ(smtps.First().GetPopServer(), 0u);
}

TEST_F(OeImportTest, ASecondImportAddsNothingAndUpdateKeepsTheNumbers)
{
    AddFullAccount("Acct01");
    ImportOeAccounts(List(), pops, smtps, personas, false, false);
    // Other items refer to these uids, so an update must change the items in place; they are
    // compared again below.
    uint32_t popUid = pops.First().GetUid(), smtpUid = smtps.First().GetUid(),
             personaUid = personas.List().at(0).GetUid();

    OeImportCounts again = ImportOeAccounts(List(), pops, smtps, personas, false, false);
    EXPECT_EQ(again.popServers + again.smtpServers + again.personas, 0u);
    EXPECT_EQ(pops.GetCount(), 1u);

    // The account changed in the other program; key names match without case.
    RegKey reg;
    ASSERT_TRUE(reg.Open(Root::CurrentUser, true, std::string(kAccounts) + "\\Acct01"));
    reg.SetString("POP3 Server", "pop2.work.example");
    reg.SetString("SMTP Email Address", "jo2@work.example");
    reg.SetDword("POP3 Skip Account", 1);
    // The stored key now differs from the registry's "Acct01" in case only. If the match minded
    // case, the next import would add a second server.
    pops.First().SetString("OeAccountKey", "ACCT01");
    // Without update the items stay as they are.
    ImportOeAccounts(List(), pops, smtps, personas, false, false);
    EXPECT_EQ(pops.First().GetHost(), "pop.work.example");

    OeImportCounts updated = ImportOeAccounts(List(), pops, smtps, personas, false, true);
    // The counts cover added items only, so an update that changes all three still reports 0.
    EXPECT_EQ(updated.popServers + updated.smtpServers + updated.personas, 0u);
    EXPECT_EQ(pops.GetCount(), 1u);
    EXPECT_EQ(pops.First().GetUid(), popUid);
    EXPECT_EQ(pops.First().GetHost(), "pop2.work.example");
    EXPECT_FALSE(pops.First().GetBool("Enabled", true));
    EXPECT_EQ(smtps.First().GetUid(), smtpUid);
    // The SMTP server still points to the same POP3 server after both were refreshed.
    EXPECT_EQ(smtps.First().GetPopServer(), popUid);
    ASSERT_EQ(personas.List().size(), 1u);
    EXPECT_EQ(personas.List()[0].GetUid(), personaUid);
    EXPECT_EQ(personas.List()[0].GetAddress(), "jo2@work.example");
    // The persona keeps its name: only the address is refreshed.
    EXPECT_EQ(personas.List()[0].GetName(), "jo@work.example");
}

TEST_F(OeImportTest, LeavingMailOnTheServerIsWrittenAndRestored)
{
    AddFullAccount("A1");
    // 7 is neither 0 nor 1, so the check after the restore can tell the original number from a
    // mere on/off flag.
    AddAccount("A2", {{"Account Name", "Home"}, {"POP3 Server", "pop.home.example"}}, {{"Leave Mail On Server", 7}});
    OeImportCounts counts = ImportOeAccounts(List(), pops, smtps, personas, true, false);
    EXPECT_EQ(counts.popServers, 2u);
    for (auto it = pops.FirstItem(); it != pops.End(); ++it)
        EXPECT_TRUE(PopServer(&pops, it).GetBool("LeaveOnServer", false));
    // With leaveOnServer the import also writes 1 to each account's registry key, whatever stood
    // there before.
    EXPECT_EQ(LeaveMailOf("A1"), 1u);
    EXPECT_EQ(LeaveMailOf("A2"), 1u);

    // Takes just the server list, so this must run while the imported servers are still in it:
    // their stored key names and old numbers lead back to A1 with 0 and A2 with 7.
    RestoreOeLeaveMailSettings(pops);
    EXPECT_EQ(LeaveMailOf("A1"), 0u);
    EXPECT_EQ(LeaveMailOf("A2"), 7u);
}

} // namespace
