// A routing engine over a real address book in a private directory: contacts with
// folders and defaults, two inbound lists (one with junk detection), a contact with
// junk detection, one disabled for routing and a domain entry; zones named Work,
// Family, Lists and Other with the Junk zone 00000099; personas the test adds; a junk
// filter whose probability the test sets; and a content classifier trained on two
// zones when the test turns content analysis on.
#pragma once

#include "addressbook/store/ZabMgr.h"
#include "base/AddressText.h"
#include "base/HeaderFieldList.h"
#include "base/StringUtil.h"
#include "junk/AnnoyFilter.h"
#include "junk/AnnoyFilterError.h"
#include "routing/FolderZoneMgr.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneRouteInfo.h"
#include "routing/ZoneRouter.h"
#include "settings/ParamsStatics.h"
#include "tests/browser/TreeFixture.h"
#include "tests/support/ServiceDoubles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace routingtest {

// Given to SetRouteClock by RouterFixture::SetUp, so whatever the router takes from that clock is
// 14:05:09 on 7 March 2009 in every run and can be compared exactly.
inline SystemTime SeventhOfMarch2009()
{
    SystemTime t;
    t.year = 2009;
    t.month = 3;
    t.day = 7;
    t.hour = 14;
    t.minute = 5;
    t.second = 9;
    return t;
}

// A zone id is the folder id as eight hex digits: "00000010" is folder 0x10. Book() and
// TestFolders repeat the same ids, so a new or changed zone has to be altered in all three.
class TestZones : public testsupport::FakeZoneMgr {
public:
    TestZones()
        : FakeZoneMgr({{"00000010", "Work"}, {"00000011", "Family"}, {"00000012", "Lists"}, {"00000013", "Other"}})
    {
    }
    // The junk zone comes back as a number and is not among the zones handed to the base. It
    // matches folder 0x99, which TestFolders marks as the junk folder.
    uint32_t GetJunkZone() override { return 0x99; }
};

// Answers its id as its name too, so a test that prints or compares the name sees the eight
// digits.
class TestZone : public IZoneInfo {
public:
    explicit TestZone(std::string id) : id(std::move(id)) {}
    std::string GetId() override { return id; }
    std::string GetName() override { return id; }
    std::string id;
};

class TestPersona : public IPersonaInfo {
public:
    TestPersona(std::string name, std::string email, std::vector<FolderId> folderIds, std::string defaultId = "")
        : name(std::move(name)), email(std::move(email)), defaultId(std::move(defaultId))
    {
        // The ids arrive as folder numbers and are stored as zones, converted by FolderToZone;
        // their order is kept.
        for (FolderId id : folderIds)
            folders.push_back(Ptr<IZoneInfo>(new TestZone(FolderToZone(id))));
    }
    // Each persona has the same id, so two of them can be told apart by email but not by id.
    std::string GetId() override { return "1"; }
    std::string GetName() override { return name; }
    std::string GetEmail() override { return email; }
    ZoneInfoList GetFolders() override { return folders; }
    // Makes a new zone on each call and keeps no pointer to it, so compare ids and not addresses.
    // Without a default the result is null.
    IZoneInfo* GetDefaultFolder() override { return defaultId.empty() ? nullptr : new TestZone(defaultId); }

    std::string name, email, defaultId;
    ZoneInfoList folders;
};

class TestPersonas : public NullPersonaMgr {
public:
    void Add(const std::string& email, std::vector<FolderId> folderIds, const std::string& defaultId = "")
    {
        list.push_back(Ptr<IPersonaInfo>(new TestPersona("", email, std::move(folderIds), defaultId)));
    }
    // Both sides pass through ExtractAddress and are compared without case, so A@x matches a@X.
    // Matches are appended in the order they were added, and whatever found already holds stays in
    // it.
    void FindPersonas(const std::string& address, PersonaInfoList& found) override
    {
        const std::string bare = ExtractAddress(address);
        for (const auto& persona : list)
            if (StrICmp(ExtractAddress(persona->GetEmail()).c_str(), bare.c_str()) == 0)
                found.push_back(persona);
    }
    PersonaInfoList GetMailPersonas() override { return list; }
    PersonaInfoList list;
};

// The probability the test sets; with the process-wide diagnostics on it writes a
// line to the engine's diagnostic stream, as the real classification does.
class ScriptedJunkFilter : public AnnoyFilter {
public:
    // The threshold is fixed at 0.5, so a test picks the verdict by setting the probability on
    // either side of it. The initial -1 lies below.
    ScriptedJunkFilter()
    {
        cfg.SetMinJunkProb(0.5);
        cfg.SetTrainAlways(false);
        cfg.SetVerbose(false);
    }
    double Classify(std::istream& message) override
    {
        // Counted before the throw, so a failing call shows up in classified too, while lastText
        // keeps the text of the call before.
        ++classified;
        if (throws)
            throw AnnoyFilterError("scripted failure");
        if (IsJunkFilterVerbose() && GetDiagnosticStream())
            *GetDiagnosticStream() << "scripted diagnostics";
        // Reads from the stream's current position to its end, so lastText is exactly what the
        // caller passed and the stream is used up afterwards.
        std::string text((std::istreambuf_iterator<char>(message)), std::istreambuf_iterator<char>());
        lastText = text;
        return probability;
    }
    double probability = -1;
    bool throws = false;
    int classified = 0;
    std::string lastText;
};

// The contacts differ in one point each where it matters: bob and bob2 both have folders 10 and
// 11, but only bob marks 11 as the default. For dave, routing is disabled on the email element,
// not on the contact. The corp entry holds a bare domain instead of an address.
inline std::string Book()
{
    return "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/></metadata>"
           "<contact id=\"alice\"><fn>Alice</fn><email>alice@work.example</email><folder>00000010</folder></contact>"
           "<contact id=\"bob\"><fn>Bob</fn><email>bob@example.com</email><folder>00000010</folder>"
           "<folder default=\"true\">00000011</folder></contact>"
           "<contact id=\"bob2\"><fn>Bob Two</fn><email>bob2@example.com</email><folder>00000010</folder>"
           "<folder>00000011</folder></contact>"
           "<contact id=\"carol\" junkdetect=\"true\"><fn>Carol</fn><email>carol@example.com</email>"
           "<folder>00000011</folder></contact>"
           "<contact id=\"erin\"><fn>Erin</fn><email>erin@example.com</email><folder>00000010</folder></contact>"
           "<contact id=\"list\" type=\"inboundmailinglist\"><fn>List</fn><email>list@lists.example</email>"
           "<folder>00000012</folder></contact>"
           "<contact id=\"jlist\" type=\"inboundmailinglist\" junkdetect=\"true\"><fn>JList</fn>"
           "<email>jlist@lists.example</email><folder>00000012</folder></contact>"
           "<contact id=\"dave\"><fn>Dave</fn><email disablerouting=\"true\">dave@example.com</email>"
           "<folder>00000013</folder></contact>"
           "<contact id=\"corp\" type=\"route\"><email>corp.example</email><folder>00000013</folder></contact>"
           "</addressbook>\n";
}

// A message with a Message-ID, From, To, Cc when given, and a body.
inline std::string MailText(const std::string& from, const std::string& to, const std::string& cc = "",
                           const std::string& body = "Hello there.")
{
    std::string text = "Message-ID: <1@example.com>\r\nFrom: " + from + "\r\nTo: " + to + "\r\n";
    // Without a Cc the whole line is left out, so the message has no such field rather than an
    // empty one.
    if (!cc.empty())
        text += "Cc: " + cc + "\r\n";
    return text + "Subject: note\r\n\r\n" + body + "\r\n";
}

// The program's folders for the test's zones: Work, Family, Lists and Other at the
// top of a private folder tree, and Junk as the Junk folder. Everything goes back at
// the end.
class TestFolders {
public:
    TestFolders() : m_home(HomePath())
    {
        // The home directory is switched first and the old folder manager dropped next, so the
        // manager fetched below starts with the private directory in place.
        SetHomeDirectory(testsupport::MakeTempDir("routingfolders") + "/");
        browsertest::DestroyFolderMgr();
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        m_previousRoot = SetFolderTreeRoot(m_root.get());
        const struct {
            FolderId id;
            const char* name;
        } tree[] = {{0x10, "Work"}, {0x11, "Family"}, {0x12, "Lists"}, {0x13, "Other"}, {0x99, "Junk"}};
        // Each folder needs both a record in the manager and a place in the tree; the junk role is
        // set once its record exists.
        for (const auto& f : tree) {
            browsertest::AddFolderRecord(folders, f.id, f.name);
            m_root->AddFolder(f.id);
        }
        folders->SetSpecialFolder(SFR_Junk, 0x99);
    }
    ~TestFolders()
    {
        // The previous root goes back before m_root is freed, so the global root never points at a
        // destroyed tree. The home directory is restored last, after the test's folder manager is
        // gone.
        SetFolderTreeRoot(m_previousRoot);
        m_root.reset();
        browsertest::DestroyFolderMgr();
        SetHomeDirectory(m_home);
    }

private:
    std::string m_home;
    std::unique_ptr<FolderTree> m_root;
    FolderTree* m_previousRoot = nullptr;
};

// Holds both outputs of one ZoneRouter::Decide call, so a test can check the route and the header
// fields together.
struct Decision {
    ZoneRouteInfo info;
    HeaderFieldList headers;
};

class RouterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        m_clock = SetRouteClock(&SeventhOfMarch2009);
        m_dir = testsupport::MakeTempDir("routing");
        // The book file has to be on disk before Load reads the directory.
        testsupport::WriteFileText(m_dir + "/contact.xml", Book());
        book.Load(m_dir, &zones, &personas);
        junk = std::make_unique<ScriptedJunkFilter>();
        // The router starts without a content classifier, and content analysis is off in cfg as
        // well; EnableContent changes both.
        router.Init(&book, junk.get(), nullptr, nullptr);
        cfg.SetZoneContentAnalysis(false);
    }
    void TearDown() override
    {
        SetRouteClock(m_clock);
        ResetParams();
    }

    // Each call starts with an empty result, but cfg, the junk filter and the book are the
    // fixture's, so a test adjusts those before calling.
    Decision Decide(const std::string& message, bool train = true)
    {
        Decision d;
        std::istringstream in(message);
        router.Decide(in, true, cfg, train, d.info, d.headers);
        return d;
    }
    static std::string Field(const Decision& d, const std::string& name)
    {
        // The name must match exactly, case included, and the first match wins. A missing field
        // and an empty one both give an empty string.
        for (const auto& [field, value] : d.headers)
            if (field == name)
                return value;
        return std::string();
    }
    static void TrainContent(ZoneFilter& filter, const std::string& body, const std::string& zone)
    {
        std::istringstream in("Subject: x\r\n\r\n" + body + "\r\n");
        filter.Train(in, zone, false);
    }
    // Work learns fruit, Family hardware; content analysis on.
    void EnableContent()
    {
        content.SetRecomputeInterval(1);
        content.GetConfig().SetMinOccurrences(1);
        content.GetConfig().SetMinJunkProb(0.6);
        content.GetConfig().SetTrainAlways(false);
        content.GetConfig().SetTrainOnError(false);
        // The two word lists share nothing and are trained equally often, so a body with "apples
        // pears" speaks for Work alone. The subject is the same in all six messages and favours
        // neither zone.
        for (int i = 0; i < 3; ++i) {
            TrainContent(content, "apples pears plums", "00000010");
            TrainContent(content, "bolts nuts screws", "00000011");
        }
        content.RecomputeProbabilities();
        // A second Init hands the router the classifier, by now trained and with its probabilities
        // computed.
        router.Init(&book, junk.get(), &content, nullptr);
        cfg.SetZoneContentAnalysis(true);
    }

    std::string m_dir;
    RouteClock m_clock = nullptr;
    // The order of these members matters: the router comes last and is destroyed first, before the
    // filters and the book it was given, and the book goes before the zones and personas passed to
    // its Load.
    TestZones zones;
    TestPersonas personas;
    ZabMgr book;
    std::unique_ptr<ScriptedJunkFilter> junk;
    ZoneFilter content;
    RouterCfg cfg;
    ZoneRouter router;
};

} // namespace routingtest
