// The master server lists: their blocks in PELBO.INI, numbering, saving, the
// migrations from older settings and the fix-ups at load.
#include "tests/sessions/SessionsTest.h"

#include "base/Scrambler.h"
#include "sessions/ServerMgrs.h"
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"
#include "tasks/ServerKey.h"
#include "tasks/net/ServerProps.h"

#include <sys/stat.h>
#include <thread>

namespace {

using sessionstest::Fixture;
using sessionstest::ServerListTest;

// For each kind the live servers and the deleted ones, whose numbers stay reserved, are kept in
// separate blocks.
const char* const kAllBlocks[] = {"NewsServers", "DeletedNewsServers", "SmtpServers",
                                  "DeletedSmtpServers", "PopServers", "DeletedPopServers"};

// Stands in for the news plans of the folder properties.
class RecordingPlans : public NewsPlanServices {
public:
    // Notes the number instead of changing folder properties, so a test can see which servers were
    // offered to the default plan and how often.
    void AddServerToDefaultPlan(uint32_t server) override { added.push_back(server); }
    std::vector<uint32_t> added;
};

class ServerListsTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        // The previous services are kept for TearDown. The recorder is a member of this fixture
        // and must not stay registered once the test object is gone.
        m_previousPlans = SetNewsPlanServices(&m_plans);
    }
    void TearDown() override
    {
        SetNewsPlanServices(m_previousPlans);
        ServerListTest::TearDown();
    }

    // Converts LF to the file's CR LF.
    time_t ModifiedAt(const std::string& path)
    {
        // Zeroed first, so a file that cannot be read gives 0.
        struct stat st {};
        stat(path.c_str(), &st);
        // Seconds and nanoseconds in one number, so that two writes within the same second still
        // differ.
        return st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    }

    RecordingPlans m_plans;
    NewsPlanServices* m_previousPlans = nullptr;
};

TEST_F(ServerListsTest, TheBlocksRoundTripByteForByte)
{
    std::string fixture = Fixture("lists.ini");
    StartWith(fixture);
    testsupport::WriteFileText(PathOf("mailuids1.dat"), "deleted server's UIDs\n");
    testsupport::WriteFileText(PathOf("mailuids3.dat"), "live server's UIDs\n");

    EXPECT_TRUE(NewsServerMgrX::HasServers());
    EXPECT_EQ(NewsServerMgrX::GetHost(5), "ssl.example.org");
    EXPECT_EQ(SmtpServerMgrX::GetName(2), "Out");
    EXPECT_EQ(PopServerMgrX::GetFirstServer(), 3u);
    // Saves without a change to the lists, so a difference in the text would come from reading or
    // writing alone.
    for (int kind : {SK_NNTP, SK_SMTP, SK_POP})
        SaveServerListNow(kind);

    std::string saved = IniText();
    for (const char* tag : kAllBlocks) {
        // The fixture has LF line ends and the program writes CR LF, so the expected text is
        // converted before the comparison.
        std::string block = BlockOf(testsupport::Crlf(fixture), tag);
        // A tag that was not found would give two empty blocks, which compare as equal and prove
        // nothing.
        ASSERT_FALSE(block.empty()) << tag;
        EXPECT_EQ(BlockOf(saved, tag), block) << tag;
    }
    // One above the highest number in use, deleted servers included: news servers 1 and 5 with the
    // deleted 2 and 4 give 6, and POP3 server 3 with the deleted 1 gives 4.
    EXPECT_EQ(GetParamInt(PRM_Uids_NextNntpServerUid), 6);
    EXPECT_EQ(GetParamInt(PRM_Uids_NextPopServerUid), 4);
    // The UID file of a deleted POP3 server goes with the save; a live one's stays.
    EXPECT_FALSE(testsupport::FileExists(PathOf("mailuids1.dat")));
    EXPECT_TRUE(testsupport::FileExists(PathOf("mailuids3.dat")));

    // And the file reads back into the same lists.
    UnloadServerLists();
    // The lists were unloaded just before, so what is checked now comes from parsing the saved
    // text and not from memory.
    StartWithFile(saved);
    NewsServers copy;
    NewsServerMgrX::CopyServers(copy);
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetItemByUid(1).GetCertFingerprint().size(), 64u);
    EXPECT_EQ(copy.GetDeleted().GetCount(), 2u);
}

TEST_F(ServerListsTest, ADeletedNumberGoesBackOnlyToItsHost)
{
    StartWith(Fixture("lists.ini"));
    NewsServers edited;
    // The edits work on this copy. The master list and the file stay as they are until
    // ReplaceServers.
    NewsServerMgrX::CopyServers(edited);
    edited.GetItemByUid(5).Remove();
    EXPECT_TRUE(edited.GetDeleted().Contains(5));

    // A new host never gets a deleted number, not even the lowest free one.
    NewsServer other = edited.CreateServer("Other", "other.example.com", false, 0, "", false, "");
    // Server 1 is live and 2, 4 and 5 are deleted. The new number comes from the counter at 6; the
    // gap at 3 is not filled.
    EXPECT_EQ(other.GetUid(), 6u);
    // The host of deleted number 4, in another letter case, gets 4 back.
    NewsServer again = edited.CreateServer("Again", "news.example.net", false, 0, "", false, "");
    EXPECT_EQ(again.GetUid(), 4u);
    NewsServer third = edited.CreateServer("Third", "SSL.EXAMPLE.ORG", false, 0, "", false, "");
    EXPECT_EQ(third.GetUid(), 5u);
    // Number 5 has just gone back to "Third", so the same host has no deleted number left. The
    // counter stood at 7 after "Other" took 6.
    EXPECT_EQ(edited.CreateServer("Twice", "ssl.example.org", false, 0, "", false, "").GetUid(), 7u);

    NewsServerMgrX::ReplaceServers(edited);
    std::string deleted = BlockOf(IniText(), "DeletedNewsServers");
    // The host of number 2 was not created again, so its number stays reserved, while 4 and 5 have
    // left the deleted block.
    EXPECT_NE(deleted.find("<Uid>2</Uid>"), std::string::npos);
    EXPECT_EQ(deleted.find("<Uid>4</Uid>"), std::string::npos) << deleted;
    EXPECT_EQ(deleted.find("<Uid>5</Uid>"), std::string::npos) << deleted;
    // Number 7 was the last one given out.
    EXPECT_EQ(GetParamInt(PRM_Uids_NextNntpServerUid), 8);
}

TEST_F(ServerListsTest, AnUnchangedCopyIsNotWritten)
{
    StartWith(Fixture("lists.ini"));
    // A first save brings the file into the form the program writes, so a later difference cannot
    // come from the fixture's own layout.
    SaveServerListNow(SK_NNTP);
    std::string before = IniText();
    time_t written = ModifiedAt(PathOf("PELBO.INI"));

    NewsServers copy;
    NewsServerMgrX::CopyServers(copy);
    NewsServerMgrX::ReplaceServers(copy);
    EXPECT_EQ(IniText(), before);
    // Equal text alone would not reveal a rewrite with the same content; the time of the last
    // change does.
    EXPECT_EQ(ModifiedAt(PathOf("PELBO.INI")), written);

    // The counterpart: one real change in the same copy must reach both the master list and the
    // file.
    copy.GetItemByUid(1).SetEnabled(false);
    NewsServerMgrX::ReplaceServers(copy);
    EXPECT_FALSE(NewsServerMgrX::IsEnabled(1));
    EXPECT_NE(BlockOf(IniText(), "NewsServers").find("<Enabled>false</Enabled>"), std::string::npos);
}

TEST_F(ServerListsTest, AnEditedCopyKeepsRetrievalDatesSetMeanwhile)
{
    StartWith(Fixture("lists.ini"));
    NewsServers copy;
    NewsServerMgrX::CopyServers(copy);
    // Set in the master list after the copy was taken, so the copy still holds the older dates.
    NewsServerMgrX::SetLastRetrievalDate(1, DateTime(2024, 3, 1, 8, 0, 0));
    NewsServerMgrX::SetLastRetrievalDate(5, DateTime(2024, 3, 2, 9, 0, 0));
    copy.GetItemByUid(1).SetName("Renamed");
    // Has to merge: the name comes from the copy, the retrieval dates from the master list. Taking
    // the copy whole would lose dates recorded while a dialog was open.
    NewsServerMgrX::ReplaceServers(copy);

    NewsServers now;
    NewsServerMgrX::CopyServers(now);
    EXPECT_EQ(now.GetItemByUid(1).GetName(), "Renamed");
    EXPECT_EQ(now.GetItemByUid(1).GetLastRetrievalDate(), DateTime(2024, 3, 1, 8, 0, 0));
    // Server 5 was not edited in the copy, and its date must survive as well.
    EXPECT_EQ(now.GetItemByUid(5).GetLastRetrievalDate(), DateTime(2024, 3, 2, 9, 0, 0));
}

TEST_F(ServerListsTest, ABackgroundChangeIsSavedByTheUiThread)
{
    StartWith(Fixture("lists.ini"));
    SaveServerListNow(SK_NNTP);
    std::string before = IniText();

    // SetEnabled runs outside the UI thread. The join ends the worker before the checks, so they
    // do not race with it.
    std::thread worker([] { NewsServerMgrX::SetEnabled(1, false); });
    worker.join();
    EXPECT_FALSE(NewsServerMgrX::IsEnabled(1));  // the master list changed at once
    EXPECT_EQ(IniText(), before);                // the file did not

    // Delivers the save that the worker's change left for the UI thread. Until then the file lags
    // behind the master list.
    RunPostedMessages();
    EXPECT_NE(BlockOf(IniText(), "NewsServers").find("<Enabled>false</Enabled>"), std::string::npos);
}

TEST_F(ServerListsTest, OldNewsSettingsBecomeTheFirstNewsServer)
{
    struct Case {
        const char* port;
        uint32_t wantPort;
        bool wantCustom;
    };
    // Port 0 and no port at all both mean the standard 119. The custom flag is set only where the
    // number differs from it, as with 8119.
    const Case cases[] = {{"0", 119, false}, {"119", 119, false}, {"8119", 8119, true}, {nullptr, 119, false}};
    for (const Case& c : cases) {
        // The lists of the previous case would otherwise still be loaded, and the new settings
        // would not be looked at. The recorded plan numbers are cleared for the same reason.
        UnloadServerLists();
        m_plans.added.clear();
        std::string lines = "[Servers]\nNewsServer=news.example.com\n";
        if (c.port)
            lines += std::string("NNTPPort=") + c.port + "\n";
        // The old settings hold the password scrambled, so the migration has to undo that: "pw" is
        // expected back in clear. NextNntpServerUid=3 is the number that the migrated server must
        // get.
        lines += "[Profile]\nDoAuthorization=1\nUserName=reader\nSavePassword=1\nPassword=" + ScrambleText("pw") +
                 "\n[Groups]\nLastUpdate=5.January.2010 13:05:09 hrs\n[Uids]\nNextNntpServerUid=3\n";
        StartWith(lines);
        // Runs the migration, as there is no NewsServers block in the file yet.
        NewsServerMgrX::Init();

        NewsServers list;
        NewsServerMgrX::CopyServers(list);
        ASSERT_EQ(list.GetCount(), 1u) << c.wantPort;
        NewsServer server = list.First();
        EXPECT_EQ(server.GetUid(), 3u);
        EXPECT_EQ(server.GetName(), "news.example.com");
        EXPECT_EQ(server.GetPort(), c.wantPort);
        EXPECT_EQ(server.GetUseCustomPort(), c.wantCustom);
        // DoAuthorization=1 turns into log-in protocol 1.
        EXPECT_EQ(server.GetLoginProtocol(), 1u);
        EXPECT_EQ(server.GetUsername(), "reader");
        EXPECT_EQ(server.GetPassword(), "pw");
        EXPECT_FALSE(server.IsNew());
        EXPECT_TRUE(server.GetListgroupBusted());  // DemonDolt's default
        EXPECT_TRUE(server.GetAutoDisconnect());
        EXPECT_EQ(server.GetIdleTimeout(), 300u);
        EXPECT_EQ(server.GetKeepAlivePeriod(), 60u);
        // Taken over from the LastUpdate text in the Groups section.
        EXPECT_TRUE(server.HasLastRetrievalDate());
        EXPECT_EQ(GetParamInt(PRM_Servers_OldNNTPServerUid), 3);
        // Offered to the default plan exactly once, under its new number.
        EXPECT_EQ(m_plans.added, std::vector<uint32_t>{3});
        // The new block is in the file at once, without a separate save.
        EXPECT_NE(BlockOf(IniText(), "NewsServers").find("<Host>news.example.com</Host>"), std::string::npos);
    }
}

TEST_F(ServerListsTest, WithoutOldNewsSettingsAnEmptyBlockIsWritten)
{
    StartWith("[Servers]\nNewsServer=\n");
    // An empty NewsServer entry counts as no server. The block is written all the same, as a start
    // and an end line with nothing between them.
    NewsServerMgrX::Init();
    EXPECT_FALSE(NewsServerMgrX::HasServers());
    EXPECT_EQ(BlockOf(IniText(), "NewsServers"), "<NewsServers>\r\n</NewsServers>\r\n");
    EXPECT_TRUE(m_plans.added.empty());
}

TEST_F(ServerListsTest, OldMailSettingsBecomeTheFirstPopAndSmtpServers)
{
    struct Case {
        const char* account;
        const char* wantUser;
    };
    const Case cases[] = {
        {"me@POP.Example.com", "me"},            // the host in another case is cut off
        {"me@other.example.com", "me@other.example.com"},  // another host stays
        {"me", "me"},
    };
    for (const Case& c : cases) {
        UnloadServerLists();
        StartWith(std::string("[Servers]\nPOPServer=pop.example.com\nPOPPort=995\nMailServer=smtp.example.com\n"
                              "SMTPPort=0\n[EMail]\nPOPAccount=") +
                  c.account + "\nSavePOPPassword=1\nPOPPassword=" + ScrambleText("mailpw") +
                  "\nLeaveOnServer=1\n[Profile]\nSMTPLoginProtocol=2\n");
        // No Init is called here: asking for a copy is enough to load the lists and migrate the
        // old settings. The SMTP list below relies on the same.
        PopServers pops;
        PopServerMgrX::CopyServers(pops);
        ASSERT_EQ(pops.GetCount(), 1u);
        PopServer pop = pops.First();
        EXPECT_EQ(pop.GetUsername(), c.wantUser);
        EXPECT_EQ(pop.GetPort(), 995u);
        // 995 is not the plain POP3 port, so it is kept as a custom one. For SMTP the stored 0
        // becomes the standard 25 and is not custom.
        EXPECT_TRUE(pop.GetUseCustomPort());
        EXPECT_EQ(pop.GetPassword(), "mailpw");
        EXPECT_TRUE(pop.GetLeaveOnServer());

        SmtpServers smtps;
        SmtpServerMgrX::CopyServers(smtps);
        ASSERT_EQ(smtps.GetCount(), 1u);
        SmtpServer smtp = smtps.First();
        EXPECT_EQ(smtp.GetHost(), "smtp.example.com");
        EXPECT_EQ(smtp.GetPort(), 25u);
        EXPECT_FALSE(smtp.GetUseCustomPort());
        EXPECT_EQ(smtp.GetSslMode(), 2u);
        EXPECT_EQ(smtp.GetLoginProtocol(), 2u);
        // Log-in protocol 2 makes SMTP use a POP3 account, so the new SMTP server must point to
        // the POP3 server migrated from the same settings.
        EXPECT_EQ(smtp.GetPopServer(), pop.GetUid());
        EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), smtp.GetUid());
        std::string text = IniText();
        EXPECT_FALSE(BlockOf(text, "PopServers").empty());
        EXPECT_FALSE(BlockOf(text, "SmtpServers").empty());
        // The password went in scrambled and must not come out in clear in any part of the file.
        EXPECT_EQ(text.find("mailpw"), std::string::npos);
    }
}

TEST_F(ServerListsTest, ChannelCountsOfOldBuildsAreRaised)
{
    const char* lines = "[Online]\nDefaultMaxConnections=30\n<NewsServers>\n"
                        "<Server><Uid>1</Uid><Host>news.example.com</Host><MaxChannels>10</MaxChannels></Server>\n"
                        "<Server><Uid>2</Uid><Host>news12.quarn.example</Host><MaxChannels>25</MaxChannels></Server>\n"
                        "<Server><Uid>3</Uid><Host>news.example.com</Host><MaxChannels>25</MaxChannels></Server>\n"
                        "<Server><Uid>4</Uid><Host>news.quarn.example</Host><MaxChannels>25</MaxChannels></Server>\n"
                        "</NewsServers>\n";
    struct Case {
        uint32_t build;
        uint32_t want[4];
    };
    // Up to build 1214 server 1 goes from 10 to the default of 30, and server 2, a numbered quarn
    // host, from 25 to 30. The same 25 stays for servers 3 and 4, whose hosts do not match. From
    // build 1215 on the stored counts are left alone.
    const Case cases[] = {{1214, {30, 30, 25, 25}}, {1215, {10, 25, 25, 25}}};
    for (const Case& c : cases) {
        UnloadServerLists();
        StartWith(lines);
        // Must come before the lists are first used: CopyServers loads them, and the raising
        // depends on the build number at that moment.
        SetIniBuildNumber(c.build);
        NewsServers list;
        NewsServerMgrX::CopyServers(list);
        // The numbers run from 1 and the array from 0, hence the minus one.
        for (uint32_t uid = 1; uid <= 4; ++uid)
            EXPECT_EQ(list.GetItemByUid(uid).GetMaxChannels(), c.want[uid - 1]) << c.build << " " << uid;
    }
}

TEST_F(ServerListsTest, PopServersThatCannotLogInAreFixedUpAtLoad)
{
    StartWith("<PopServers>\n"
              "<Server><Uid>1</Uid><Host></Host><Username>a</Username></Server>\n"
              "<Server><Uid>2</Uid><Host>pop.example.com</Host><Username></Username></Server>\n"
              "<Server><Uid>3</Uid><Host>pop.example.com</Host><Username>c</Username>"
              "<SavePassword>true</SavePassword><Password></Password></Server>\n"
              "<Server><Uid>4</Uid><Host>pop.example.org</Host><Username>d</Username></Server>\n"
              "</PopServers>\n");
    // Servers 1 to 3 have UID files, so the test can see that the files go with the two removed
    // accounts and stay with the kept one.
    for (const char* name : {"mailuids1.dat", "mailuids2.dat", "mailuids3.dat"})
        testsupport::WriteFileText(PathOf(name), "uids\n");

    PopServers list;
    // The first use of the list loads it and applies the corrections. Servers 3 and 4 remain,
    // which gives the count of 2.
    PopServerMgrX::CopyServers(list);
    EXPECT_EQ(list.GetCount(), 2u);
    // Asking for a number that is not in the list yields an item that is not valid, which a caller
    // can test.
    EXPECT_FALSE(list.GetItemByUid(1).IsValid());  // no host
    EXPECT_FALSE(list.GetItemByUid(2).IsValid());  // no user
    // A saved password that went missing: the account stays and asks for it.
    PopServer kept = list.GetItemByUid(3);
    ASSERT_TRUE(kept.IsValid());
    // With saving still on, the account would go on using an empty password. Switched off, it can
    // ask the user.
    EXPECT_FALSE(kept.GetSavePassword());
    EXPECT_TRUE(testsupport::FileExists(PathOf("mailuids3.dat")));
    EXPECT_FALSE(testsupport::FileExists(PathOf("mailuids1.dat")));
    EXPECT_FALSE(testsupport::FileExists(PathOf("mailuids2.dat")));
    // The removed accounts are recorded as deleted, so their numbers are not given to another
    // host.
    std::string deleted = BlockOf(IniText(), "DeletedPopServers");
    EXPECT_NE(deleted.find("<Uid>1</Uid>"), std::string::npos);
    EXPECT_NE(deleted.find("<Uid>2</Uid>"), std::string::npos);
}

TEST_F(ServerListsTest, TheOldUidFileGoesToTheOnlyPopServer)
{
    StartWith("<PopServers>\n<Server><Uid>7</Uid><Host>pop.example.com</Host><Username>a</Username></Server>\n"
              "</PopServers>\n");
    testsupport::WriteFileText(PathOf("mailuids.dat"), "old uids\n");
    // This question loads the list, and the load moves the old file to the name with the server's
    // number, here mailuids7.dat. With a single server there is no doubt whose UIDs they are.
    EXPECT_TRUE(PopServerMgrX::HasServers());
    EXPECT_FALSE(testsupport::FileExists(PathOf("mailuids.dat")));
    EXPECT_EQ(testsupport::ReadFileText(PathOf("mailuids7.dat")), "old uids\n");
}

TEST_F(ServerListsTest, TheOnlySmtpServerIsFixedUp)
{
    struct Case {
        const char* smtp;
        size_t wantCount;
        uint32_t wantPop;
        uint32_t wantDefault;
    };
    // No host: the server is dropped and the default becomes 0. Protocol 2, or protocol 1 with
    // UsePopLogin, links the only POP3 server, number 5. Plain protocol 1 links none. In the last
    // three cases the default moves from 9, which does not exist, to the remaining server 2.
    const Case cases[] = {
        {"<Server><Uid>2</Uid><Host></Host></Server>", 0, 0, 0},
        {"<Server><Uid>2</Uid><Host>smtp.x</Host><LoginProtocol>2</LoginProtocol></Server>", 1, 5, 2},
        {"<Server><Uid>2</Uid><Host>smtp.x</Host><LoginProtocol>1</LoginProtocol>"
         "<UsePopLogin>true</UsePopLogin></Server>",
         1, 5, 2},
        {"<Server><Uid>2</Uid><Host>smtp.x</Host><LoginProtocol>1</LoginProtocol></Server>", 1, 0, 2},
    };
    for (const Case& c : cases) {
        UnloadServerLists();
        StartWith(std::string("[EMail]\nDefaultSMTPServer=9\n<SmtpServers>\n") + c.smtp +
                  "\n</SmtpServers>\n<PopServers>\n"
                  "<Server><Uid>5</Uid><Host>pop.x</Host><Username>u</Username></Server>\n</PopServers>\n");
        SmtpServers list;
        SmtpServerMgrX::CopyServers(list);
        ASSERT_EQ(list.GetCount(), c.wantCount) << c.smtp;
        // First() needs an element, and the first case leaves the list empty.
        if (c.wantCount) {
            EXPECT_EQ(list.First().GetPopServer(), c.wantPop) << c.smtp;
        }
        EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), c.wantDefault) << c.smtp;
        // A message with server number 0 names no server of its own and goes to the default one.
        EXPECT_EQ(SmtpServers::ServerForMessage(0), c.wantDefault);
    }
}

TEST_F(ServerListsTest, QueryOrders)
{
    StartWith("[EMail]\nQueryOrder=3,9,1\nAdhocQueryOrder=\n<PopServers>\n"
              "<Server><Uid>1</Uid><Host>a</Host><Username>u</Username></Server>\n"
              "<Server><Uid>2</Uid><Host>b</Host><Username>u</Username><Enabled>false</Enabled></Server>\n"
              "<Server><Uid>3</Uid><Host>c</Host><Username>u</Username><Enabled>false</Enabled></Server>\n"
              "</PopServers>\n");
    PopChecklist regular;
    PopServerMgrX::FillChecklist(regular, false);
    // From the stored order 3,9,1 the unknown 9 is dropped, and server 2, which is not in it, goes
    // to the end. The marks are the servers' Enabled settings.
    EXPECT_EQ(regular, (PopChecklist{{3, false}, {1, true}, {2, false}}));
    PopChecklist byHand;
    PopServerMgrX::FillChecklist(byHand, true);
    // With no stored order the servers come by number. The marks do not follow Enabled here:
    // server 1 is enabled and yet unmarked.
    EXPECT_EQ(byHand, (PopChecklist{{1, false}, {2, false}, {3, false}}));

    // Server 8 does not exist, so the stored order becomes 2,1,3. In the regular list the marks
    // are written back as Enabled, which the next FillChecklist shows.
    PopServerMgrX::StoreChecklist({{2, true}, {8, true}, {1, false}, {3, true}}, false);
    EXPECT_EQ(GetParamString(PRM_EMail_QueryOrder), "2,1,3");
    PopServerMgrX::FillChecklist(regular, false);
    EXPECT_EQ(regular, (PopChecklist{{2, true}, {1, false}, {3, true}}));

    // The checklist for retrieval by hand keeps an order and marks of its own.
    PopServerMgrX::StoreChecklist({{3, true}, {1, false}, {2, true}}, true);
    PopServerMgrX::FillChecklist(byHand, true);
    EXPECT_EQ(byHand, (PopChecklist{{3, true}, {1, false}, {2, true}}));
    EXPECT_TRUE(PopServerMgrX::HasServer(2));
    PopServerMgrX::FillChecklist(regular, false);
    EXPECT_EQ(regular, (PopChecklist{{2, true}, {1, false}, {3, true}}));  // marks by hand leave Enabled
}

// The news plans of the default folder properties, as the program registers them.
class DefaultPlanTest : public ServerListTest {
protected:
    // Connects the real server lists with the real default plan. What was registered before is
    // kept, so that TearDown can put it back and the other tests are not affected.
    void SetUp() override
    {
        ServerListTest::SetUp();
        DropDefaultsAndFolders();
        // The lists answer the plans' usability question as at start-up.
        m_previousServers = GetNewsServerServices();
        // Passing null returns the source registered so far. It has to be fetched before
        // InstallServerLists puts in its own.
        m_previousSource = SetServerListSource(nullptr);
        InstallServerLists();
        m_previousPlans = SetNewsPlanServices(&GetDefaultNewsPlanServices());
    }
    void TearDown() override
    {
        // The services are put back before the default record and the folders are dropped, and the
        // base fixture goes last, as the others work on its directory.
        SetNewsPlanServices(m_previousPlans);
        SetServerListSource(m_previousSource);
        SetServerPropsLookup(nullptr);
        SetNewsServerServices(m_previousServers);
        DropDefaultsAndFolders();
        ServerListTest::TearDown();
    }
    // The default record and the folder manager are made again in each test's
    // directory.
    static void DropDefaultsAndFolders()
    {
        g_defGroupProps.Destroy();
        // The folder manager is reached through the chain of module statics. The cast gives null
        // for the entries of other types, which are passed over.
        for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
            if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
                folders->Destroy();
    }

    NewsPlanServices* m_previousPlans = nullptr;
    NewsServerServices* m_previousServers = nullptr;
    ServerListSource* m_previousSource = nullptr;
};

TEST_F(DefaultPlanTest, AMigratedServerEntersTheDefaultPlanAndIsChosenWhileEnabled)
{
    StartWith("[Servers]\nNewsServer=news.example.com\n[Uids]\nNextNntpServerUid=3\n");
    NewsServerMgrX::Init();
    ASSERT_TRUE(NewsServerMgrX::HasServers());

    // Reads the record back from disk, to show that the migration saved the plan and did not just
    // change it in memory.
    GroupPropsBase stored;
    stored.LoadFromFile(PathOf("grpprops.dat"), true);
    // Two passes: the record from the file, then null, which stands for the defaults in memory.
    // The cast gives the null the pointer type that the list needs.
    for (GroupPropsBase* record : {&stored, static_cast<GroupPropsBase*>(nullptr)}) {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        const NewsPlan& plan = record ? record->newsPlan.GetPlan() : defaults.newsPlan.GetPlan();
        EXPECT_EQ(plan.headerServers, (std::vector<PlanServer>{{3, true}})) << (record ? "file" : "memory");
        // Posting follows the header servers, so the plan needs no post servers of its own.
        EXPECT_TRUE(plan.postLikeHeaders);
        EXPECT_TRUE(plan.postServers.empty());
    }

    // The servers of the lists are usable while enabled; unknown ones never.
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    NewsPlan plan = defaults.newsPlan.GetPlan();
    plan.groupName = "alt.test";
    // Number 9 is in no list. Placed first, it would be chosen before 3 if unknown servers counted
    // as usable.
    plan.headerServers.insert(plan.headerServers.begin(), {9, true});
    std::vector<uint32_t> chosen;
    plan.SelectHeaderServers({}, chosen);
    EXPECT_EQ(chosen, std::vector<uint32_t>{3});
    NewsServerMgrX::SetEnabled(3, false);
    // Emptied, so that the result below comes from this call alone and not from the 3 chosen
    // before.
    chosen.clear();
    plan.SelectHeaderServers({}, chosen);
    EXPECT_TRUE(chosen.empty());
}

} // namespace
