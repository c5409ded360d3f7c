/*
 * Loads a small contact.xml into a real ZabMgr and checks what its completion suppliers offer for
 * typed text, comparing the result as one joined string. The fixture writes the file and sets the
 * two AutoCompleteShow settings; a test then builds its own manager, because the settings must be
 * in place before a supplier is built or refreshed. Folder and persona suppliers draw on the two
 * in-memory managers below instead of the file.
 */
#include "addressbook/store/ZabAutoComplete.h"
#include "addressbook/store/ZabMgr.h"

#include "settings/Params.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Hands out its zones unsorted, so an alphabetical result has to come from the supplier and not
// from the order given here.
class Zones : public NullZoneMgr {
public:
    struct Zone : IZoneInfo {
        explicit Zone(const char* n) : name(n) {}
        // Seven zeros and the first letter make an eight-character id, such as "0000000z" for
        // "zeta". Ids stay distinct only while the names start with different letters.
        std::string GetId() override { return "0000000" + name.substr(0, 1); }
        std::string GetName() override { return name; }
        std::string name;
    };
    ZoneInfoList GetZones() override
    {
        ZoneInfoList zones;
        for (const char* name : {"zeta", "Alpha", "beta"})
            zones.push_back(Ptr<IZoneInfo>(new Zone(name)));
        return zones;
    }
};

// Id, name and email are the same string, so the expected keys do not depend on which of them the
// supplier reads.
class Personas : public NullPersonaMgr {
public:
    struct Persona : IPersonaInfo {
        explicit Persona(const char* e) : email(e) {}
        std::string GetId() override { return email; }
        std::string GetName() override { return email; }
        std::string GetEmail() override { return email; }
        ZoneInfoList GetFolders() override { return ZoneInfoList(); }
        IZoneInfo* GetDefaultFolder() override { return nullptr; }
        std::string email;
    };
    PersonaInfoList GetAllPersonas() override
    {
        PersonaInfoList personas;
        for (const char* email : {"work@me.example", "Home@me.example"})
            personas.push_back(Ptr<IPersonaInfo>(new Persona(email)));
        return personas;
    }
};

// The separator goes in once text is non-empty: {"a", "b"} gives "a|b", and an empty deque gives
// "", which the cases use for "nothing offered".
std::string Joined(const std::deque<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "|") + item;
    return text;
}

class ZabAutoCompleteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings outlive a test, so their values are kept here for TearDown to put back.
        m_routes = GetParamBool(PRM_Message_AutoCompleteShowRoutes);
        m_excluded = GetParamBool(PRM_Message_AutoCompleteShowExcluded);
        SetParamBool(PRM_Message_AutoCompleteShowRoutes, false);
        SetParamBool(PRM_Message_AutoCompleteShowExcluded, false);
        m_dir = testsupport::MakeTempDir("zabac");
        // The mru fractions differ in length on purpose: .45 is later than .123 although 45 is the
        // smaller integer, so Ann must come before Roy. Roy matches "lee" through his nickname,
        // "lees" has no name and is offered as a bare address, and the comma in "Lee, Friends"
        // forces quotes. The inbound list, the unknown type and the persona appear in no expected
        // result.
        xmltest::WriteFile(
            m_dir + "/contact.xml",
            "<addressbook version=\"19\"><metadata><layout/></metadata>"
            "<contact id=\"ann\" mru=\"2026-12-01T10:00:00.45\"><fn>Ann Lee</fn>"
            "<email>ann@example.com</email><email>ann.lee@work.example</email></contact>"
            "<contact id=\"roy\" mru=\"2026-12-01T10:00:00.123\"><fn>Roy</fn><nickname>leeroy</nickname>"
            "<email>roy@example.com</email></contact>"
            "<contact id=\"lees\"><email>lee.s@example.com</email></contact>"
            "<contact id=\"hid\"><fn>Hidden Lee</fn><email excludefrompicker=\"true\">hid@example.com</email></contact>"
            "<contact id=\"rt\" type=\"route\" mru=\"2026-11-01T00:00:00.0\"><fn>Route Lee</fn>"
            "<email>route@example.com</email></contact>"
            "<contact id=\"dom\"><fn>Lee Domain</fn><email>lee.example</email></contact>"
            "<contact id=\"list\" type=\"outboundmailinglist\" mru=\"2026-10-01T00:00:00.0\"><fn>Lee, Friends</fn>"
            "<outboundaddresslist>a@x.example</outboundaddresslist></contact>"
            "<contact id=\"xlist\" type=\"outboundmailinglist\" excludefrompicker=\"true\"><fn>Lee Hidden</fn>"
            "<outboundaddresslist>b@x.example</outboundaddresslist></contact>"
            "<contact id=\"inb\" type=\"inboundmailinglist\"><fn>Lee Inbound</fn><email>inb@example.com</email></contact>"
            "<contact id=\"odd\" type=\"unknown\"><fn>Lee Odd</fn><email>odd@example.com</email></contact>"
            "<contact id=\"me\" persona=\"true\"><fn>Lee Me</fn><email>me@example.com</email></contact>"
            "</addressbook>");
    }
    void TearDown() override
    {
        SetParamBool(PRM_Message_AutoCompleteShowRoutes, m_routes);
        SetParamBool(PRM_Message_AutoCompleteShowExcluded, m_excluded);
    }

    std::string Complete(IAutoCompleteHelper& helper, const std::string& text,
                         std::deque<std::string> completions = {})
    {
        // Starts at a value the helper should not leave, so that -1 proves it was written. The
        // completions arrive by value, which keeps the caller's list unchanged.
        int selected = 7;
        helper.GetCompletions(text.c_str(), int(text.size()), completions, selected);
        EXPECT_EQ(selected, -1);
        return Joined(completions);
    }

    std::string m_dir;
    bool m_routes = false, m_excluded = false;
};

// What follows the last comma is matched, ignoring case. Dated contacts come newest first, which
// puts the route of November between Roy (December) and the list (October); undated ones follow in
// file order.
TEST_F(ZabAutoCompleteTest, SecondItemOffersEveryKeyMostRecentFirst)
{
    struct Case {
        bool routes, excluded;
        const char* offered;
    } cases[] = {
        {false, false,
         "Ann Lee <ann@example.com>|Ann Lee <ann.lee@work.example>|Roy <roy@example.com>|\"Lee, Friends\"|"
         "lee.s@example.com"},
        {true, false,
         "Ann Lee <ann@example.com>|Ann Lee <ann.lee@work.example>|Roy <roy@example.com>|"
         "Route Lee <route@example.com>|\"Lee, Friends\"|lee.s@example.com"},
        {false, true,
         "Ann Lee <ann@example.com>|Ann Lee <ann.lee@work.example>|Roy <roy@example.com>|\"Lee, Friends\"|"
         "lee.s@example.com|Hidden Lee <hid@example.com>|Lee Hidden"},
    };
    for (const Case& c : cases) {
        SetParamBool(PRM_Message_AutoCompleteShowRoutes, c.routes);
        SetParamBool(PRM_Message_AutoCompleteShowExcluded, c.excluded);
        // Built inside the loop, after the settings, so its supplier reflects this case's pair of
        // flags.
        ZabMgr book;
        book.Load(m_dir, nullptr, nullptr);
        EXPECT_EQ(Complete(*book.GetAutoCompleteHelper(), "someone@x.example, LEE"), c.offered)
            << c.routes << c.excluded;
    }
}

TEST_F(ZabAutoCompleteTest, EachCompletionOnceAndNothingForAnEmptyItem)
{
    ZabMgr book;
    book.Load(m_dir, nullptr, nullptr);
    ZabAutoCompleteHelper& helper = *book.GetAutoCompleteHelper();

    // Two addresses and a two-word name: each address by itself, the whole name and
    // its second word.
    size_t annKeys = 0;
    for (const AcCandidate& candidate : helper.GetCandidates())
        annKeys += candidate.completion.find("Ann Lee <") == 0;
    EXPECT_EQ(annKeys, 6u);

    // A completion already given keeps its place and is not added again. An item with nothing but
    // blanks after its comma offers nothing, while a line break and tab before "ro" are skipped.
    struct Case {
        const char* text;
        std::deque<std::string> given;
        const char* offered;
    } cases[] = {
        {"an", {}, "Ann Lee <ann@example.com>|Ann Lee <ann.lee@work.example>"},
        {"an", {"Ann Lee <ann@example.com>"}, "Ann Lee <ann@example.com>|Ann Lee <ann.lee@work.example>"},
        {"a@b.example,  ", {}, ""},
        {"", {}, ""},
        {"lee.example", {}, ""}, // a domain entry is never offered
        {"x,\r\n\tro", {}, "Roy <roy@example.com>|Route Lee <route@example.com>"},
    };
    // The helper was built with routes off. The refresh makes the reference already held offer
    // "Route Lee" in the last case.
    SetParamBool(PRM_Message_AutoCompleteShowRoutes, true);
    book.RefreshAutoComplete();
    for (const Case& c : cases)
        EXPECT_EQ(Complete(helper, c.text, c.given), c.offered) << c.text;
}

TEST_F(ZabAutoCompleteTest, UsingAContactMovesItFirst)
{
    ZabMgr book;
    book.Load(m_dir, nullptr, nullptr);
    IAutoCompleteHelper* helper = book.GetAutoCompleteHelper();
    RecipientInfoList recipients;
    // Resolving fills the recipients that RecordRecipientsUse then marks as used. This contact had
    // no mru and would otherwise come last.
    book.ResolveRecipients("lee.s@example.com", false, "", true, false, "", true, recipients);
    book.RecordRecipientsUse(recipients, false, "reply", false);
    // The book changed: asking for the supplier again rebuilds the same object.
    EXPECT_EQ(book.GetAutoCompleteHelper(), helper);
    EXPECT_EQ(Complete(*helper, "lee"), "lee.s@example.com|Ann Lee <ann@example.com>|Ann Lee <ann.lee@work.example>|"
                                        "Roy <roy@example.com>|\"Lee, Friends\"");
}

TEST_F(ZabAutoCompleteTest, FolderAndPersonaSuppliersAreAlphabetical)
{
    // Declared before the manager that receives their addresses, so they are destroyed after it.
    Zones zones;
    Personas personas;
    ZabMgr book;
    book.Load(m_dir, &zones, &personas);
    auto keys = [](ZabAutoCompleteHelper& helper) {
        std::deque<std::string> keys;
        for (const AcCandidate& candidate : helper.GetCandidates())
            keys.push_back(candidate.completion);
        return Joined(keys);
    };
    EXPECT_EQ(keys(*book.GetZoneAutoCompleteHelper()), "Alpha|beta|zeta");
    EXPECT_EQ(Complete(*book.GetZoneAutoCompleteHelper(), "B"), "beta");
    // Owned by the test and not by the manager, so it has no data until Attach connects it to a
    // book.
    ZabPersonaAutoCompleteHelper own;
    own.Attach(&book);
    EXPECT_EQ(keys(own), "Home@me.example|work@me.example");

    ZabMgr bare;
    bare.Load(m_dir, nullptr, nullptr);
    // With no zone manager the supplier still exists and simply has no keys.
    EXPECT_EQ(keys(*bare.GetZoneAutoCompleteHelper()), "");
    // Detached from its manager, a supplier keeps what it had.
    own.Attach(nullptr);
    EXPECT_EQ(keys(own), "Home@me.example|work@me.example");
}

} // namespace
