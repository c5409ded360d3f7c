// The folder zone manager over a real folder tree in a private data directory (the
// folders made as the desks make them), the persona manager over the program's
// persona list, and the address book working with both.
#include "tests/browser/DeskFixture.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "browser/desks/NewFolderDlg.h"
#include "compose/identity/Personas.h"
#include "routing/FolderZoneMgr.h"
#include "routing/ZoneFilter.h"
#include "settings/ParamsStatics.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <libxml/tree.h>

#include <memory>
#include <sstream>

namespace zonemgrtest {

using browsertest::DeskTest;

// Joins a real folder tree with a scripted user. The message box hook answers the New Folder
// dialog from the name field, and the shown fields record what the dialog offered, so a test sets
// name first, calls the manager and then looks at the result.
class FolderZoneMgrTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        ResetParams();
        // Put back at the end, as later tests start their program paths without it.
        m_access = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");  // the built layouts
        // One desk without folders, so each test starts from an empty tree and makes what it
        // needs.
        Load("", browsertest::DeskXml(1, "All", 1, {}));
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun())
                if (auto* dialog = dynamic_cast<NewFolderDlg*>(request.parent)) {
                    // The hook answers instead of running the dialog, so it has to fill the
                    // controls itself before it can read the proposed name from them.
                    dialog->TransferDataToWindow();
                    shownName = dialog->GetControlText(NewFolderDlgBase::ID_NAME);
                    shownType = dialog->GetType();
                    if (!name.empty()) {
                        dialog->SetControlText(NewFolderDlgBase::ID_NAME, name);
                        // A name the dialog refuses counts as Cancel, so a test cannot mistake it
                        // for a folder that was made.
                        return dialog->TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
                    }
                    return int(ID_RESULT_CANCEL);
                }
            // Other message boxes are answered with OK, so none of them waits for a user.
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // The hook captured this fixture by pointer, so it is taken out before anything else is
        // torn down.
        SetMessageBoxHook(m_previousHook);
        DeskTest::TearDown();
        Resources::SetArchiveAccess(m_access);
        ResetParams();
    }
    // What was in force before the test, handed back by SetArchiveAccess.
    Resources::ArchiveAccess* m_access = nullptr;
    // Makes a folder under the given parent, 0 meaning the top level, and returns its id. The desk
    // set and the row are required by CreateFolder and are not used afterwards.
    FolderId MakeFolder(const std::string& folderName, FolderId parent)
    {
        GroupPropsBase props(true);
        props.folderName = folderName;
        std::set<uint32_t> desks;
        int row = -1;
        return GetDeskMgr()->CreateFolder(props, 60, false, desks, parent, row, 0);
    }
    // Expected paths are built with the program's own separator, so the tests do not depend on
    // which character it is.
    static std::string Sep() { return std::string(1, FolderMgrX::GetPathSeparator()); }

    FolderZoneMgr zones;
    std::string name;       // the new folder's name typed into the dialog; empty: Cancel
    std::string shownName;  // the name the dialog offered
    int shownType = -1;
    MessageBoxHook m_previousHook;
};

TEST_F(FolderZoneMgrTest, TheZonesAreTheTreeInOrderWithoutTheJunkFolder)
{
    // Made in an order unlike the expected one, so the result shows the tree's sorting and not the
    // order of creation: names ascend, and a child follows its parent.
    const FolderId trash = MakeFolder("Trash", 0);
    const FolderId junk = MakeFolder("Junk", 0);
    const FolderId lists = MakeFolder("Lists", 0);
    const FolderId work = MakeFolder("Work", lists);
    const FolderId inbox = MakeFolder("Inbox", 0);
    // Both folders get a special role, which shows that only the junk role keeps a folder out of
    // the zones; Trash stays in.
    m_mgr->SetSpecialFolder(SFR_Trash, trash);
    m_mgr->SetSpecialFolder(SFR_Junk, junk);

    ZoneInfoList list = zones.GetZones();
    std::vector<std::string> seen;
    for (const Ptr<IZoneInfo>& zone : list)
        seen.push_back(zone->GetId() + " " + zone->GetName());
    const std::vector<std::string> expected = {FormatHex8(inbox) + " Inbox", FormatHex8(lists) + " Lists",
                                               FormatHex8(work) + " Lists" + Sep() + "Work",
                                               FormatHex8(trash) + " Trash"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(zones.GetJunkZone(), junk);

    // A folder whose id is above 0x7FFFFFFF still prints as eight upper-case digits.
    EXPECT_EQ(FolderZoneInfo(0xABCDEF12u, "x").GetId(), "ABCDEF12");
}

TEST_F(FolderZoneMgrTest, NamesAndIdsAreLookedUpByPathAndReference)
{
    const FolderId inbox = MakeFolder("Inbox", 0);
    const FolderId lists = MakeFolder("Lists", 0);
    const FolderId work = MakeFolder("Work", lists);
    // A folder named like an id: eight hex digits naming no folder are taken as a name.
    const FolderId hexNamed = MakeFolder("0000BEEF", 0);
    // The case of "0000BEEF" needs this: if a folder had that number as its id, the text would be
    // taken as the id and give that folder's name.
    ASSERT_FALSE(m_mgr->FolderExists(0xBEEF));

    struct Case {
        std::string name;
        std::string id;  // what GetZoneId gives
    } byName[] = {
        {" Inbox ", FormatHex8(inbox)},
        {"\tLists" + Sep() + "Work\r\n", FormatHex8(work)},
        {"inbox", FormatHex8(inbox)},
        {"Work", ""},  // a name, not a path
        {"Nowhere", ""},
        {"", ""},
    };
    // Blanks, tabs and line ends around the name are dropped and case is ignored, but a folder
    // below another is found only by its full path.
    for (const Case& c : byName)
        EXPECT_EQ(zones.GetZoneId(c.name), c.id) << "[" << c.name << "]";

    struct {
        std::string id;
        std::string name;  // what GetZoneName gives
    } byId[] = {
        {FormatHex8(work), "Lists" + Sep() + "Work"},
        {"0000BEEF", "0000BEEF"},
        {"Inbox", "Inbox"},
        {"nonsense", ""},
        {" " + FormatHex8(inbox), ""},
        {"", ""},
    };
    // An id is tried first and then a name, which is why "Inbox" gives itself back. Unlike
    // GetZoneId, this lookup does not trim: the same id with a blank in front finds nothing.
    for (const auto& c : byId)
        EXPECT_EQ(zones.GetZoneName(c.id), c.name) << "[" << c.id << "]";
    EXPECT_NE(hexNamed, 0u);
}

// Mode 0 turns paths into ids and mode 1 turns ids into paths. A star after an entry is kept,
// entries that name no folder vanish together with their comma, and a star alone gives an empty
// text.
TEST_F(FolderZoneMgrTest, AZoneListConvertsBetweenPathsAndIds)
{
    const FolderId inbox = MakeFolder("Inbox", 0);
    const FolderId lists = MakeFolder("Lists", 0);
    const FolderId work = MakeFolder("Work", lists);
    const std::string workPath = "Lists" + Sep() + "Work";
    struct Case {
        std::string text;
        int mode;
        std::string result;
    } cases[] = {
        {"Inbox*, Unknown", 0, FormatHex8(inbox) + "*"},
        {"Unknown, Inbox*", 0, FormatHex8(inbox) + "*"},
        {workPath + ", inbox", 0, FormatHex8(work) + ", " + FormatHex8(inbox)},
        {FormatHex8(inbox) + ", " + FormatHex8(work) + "*", 1, "Inbox, " + workPath + "*"},
        {"*", 0, ""},
        {"*", 1, ""},
        {",,,", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertZoneText(&zones, c.text, c.mode), c.result) << c.text << " mode " << c.mode;
    // A set of ids runs in the order of the id text, which depends on the numbers the folders were
    // given, so the expected text is chosen by comparing them. The unknown FFFFFFF0 is left out.
    EXPECT_EQ(ZoneIdSetToNames(&zones, {FormatHex8(work), FormatHex8(inbox), "FFFFFFF0"}),
              FormatHex8(inbox) < FormatHex8(work) ? "Inbox, " + workPath : workPath + ", Inbox");
    // Here the order is that of the tree, whatever the ids are.
    EXPECT_EQ(zones.GetZones().JoinNames(), "Inbox, Lists, " + workPath);
}

TEST_F(FolderZoneMgrTest, TheNewZoneDialogMakesAMailFolderOrNothing)
{
    const FolderId lists = MakeFolder("Lists", 0);

    // Cancelled: eight zeros, which name no folder.
    const size_t before = m_mgr->GetFolderCount();
    const std::string cancelled = zones.NewZone(nullptr);
    EXPECT_EQ(cancelled, "00000000");
    EXPECT_EQ(shownType, NEWFOLDER_EMAIL);
    EXPECT_EQ(m_mgr->FindFolder(cancelled), 0u);
    EXPECT_EQ(m_mgr->GetFolderCount(), before);

    // A proposed path offers its last component under the folder the rest names.
    name = "Fresh";
    // The proposal is only a default: the typed "Fresh" replaces "Proposed", while the parent
    // taken from the first part of the path stays.
    const std::string made = zones.NewNamedZone(nullptr, "Lists/Proposed");
    EXPECT_EQ(shownName, "Proposed");
    const FolderId id = m_mgr->FindFolder(made);
    ASSERT_NE(id, 0u) << made;
    EXPECT_EQ(made, FormatHex8(id));
    EXPECT_EQ(GetFolderNode(id)->GetParent(), GetFolderNode(lists));
    EXPECT_EQ(zones.GetZoneName(made), "Lists" + Sep() + "Fresh");

    // The address book's folder fields reach the same dialog through its picker.
    ASSERT_EQ(GetZoneMgr(), &GetFolderZoneMgr());
    ASSERT_EQ(GetPersonaMgr(), &GetFolderPersonaMgr());
    ZabMgr book;
    book.Load(m_dir, GetZoneMgr(), GetPersonaMgr());
    // An empty name makes the hook cancel from here on.
    name.clear();
    EXPECT_EQ(book.SelectZone(nullptr, "Elsewhere"), "00000000");
    EXPECT_EQ(shownName, "Elsewhere");
    // The blank in front is ignored, and the folder made through the dialog a moment ago is
    // already found.
    EXPECT_TRUE(book.IsZoneName(" Lists" + Sep() + "Fresh"));
    EXPECT_FALSE(book.IsZoneName("Elsewhere"));
}

TEST_F(FolderZoneMgrTest, AContactsFoldersAreStoredAsIdsAndShownAsPaths)
{
    const FolderId inbox = MakeFolder("Inbox", 0);
    const FolderId lists = MakeFolder("Lists", 0);
    const FolderId work = MakeFolder("Work", lists);
    const std::string workPath = "Lists" + Sep() + "Work";
    XmlNodeObj contact("contact");
    // "Gone" names no folder and is not stored. "inbox" finds its folder in spite of the case, and
    // the star stays with the id. The entries come back in another order than they were typed.
    SetContactFolders(&zones, contact.GetNode(), workPath + ", Gone, inbox*");
    EXPECT_EQ(FormatFolderValues(contact.GetNode(), true), FormatHex8(inbox) + "*, " + FormatHex8(work));
    EXPECT_EQ(FormatContactFolders(&zones, contact.GetNode(), true), "Inbox*, " + workPath);
}

TEST_F(FolderZoneMgrTest, ADeletedFolderLeavesTheContentClassifier)
{
    const FolderId inbox = MakeFolder("Inbox", 0);
    const FolderId lists = MakeFolder("Lists", 0);
    ZoneFilter classifier;
    const std::string path = m_dir + "/content.zf";
    // Nothing exists at this path yet, so loading fails, but the classifier keeps the path and the
    // later Save writes there.
    ASSERT_FALSE(classifier.Load(path, nullptr));
    for (FolderId id : {inbox, lists}) {
        std::istringstream message("Subject: x\n\nwords of " + FormatHex8(id) + "\n");
        // The category must be the folder's id, since that is what deletion looks for; going
        // through name and id also checks that the two lookups undo each other.
        classifier.Train(message, zones.GetZoneId(zones.GetZoneName(FormatHex8(id))), false);
    }
    // Saved first, so that the clean state checked after the deletion means the removal itself was
    // written.
    ASSERT_TRUE(classifier.Save());
    ZoneFilterAdapter adapter(classifier);
    ZoneFilterInterface* previous = SetZoneFilter(&adapter);
    std::vector<FolderTreeNode*> nodes;
    m_mgr->DeleteFolders({inbox}, nodes);
    // The adapter is a local object, so the previous filter goes back as soon as the deletion is
    // done.
    SetZoneFilter(previous);
    EXPECT_FALSE(m_mgr->FolderExists(inbox));
    EXPECT_EQ(classifier.FindCategory(FormatHex8(inbox)), -1);
    EXPECT_FALSE(classifier.IsDirty());
    // A second classifier reads the file again, which proves that the category is gone on disk and
    // not only in memory.
    ZoneFilter reread;
    ASSERT_TRUE(reread.Load(path, nullptr));
    EXPECT_EQ(reread.GetCategoryCount(), 1u);
    EXPECT_EQ(reread.GetCategoryName(0), FormatHex8(lists));
}

// ---- personas -----------------------------------------------------------------------

class FolderPersonaMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept before the list is replaced, so that TearDown can put the program's own personas
        // back.
        m_block = GetIniXmlBlock("Personas");
        ResetParams();
        // In list order 12, 2, 5, 1: the lists keep it, FindPersonas goes by uid.
        SetIniXmlBlock("Personas", Item(12, "Home", "h@example.org", "", 3) + Item(2, "News", "n@example.com", "", 2) +
                                       Item(5, "Shared", "A@EXAMPLE.COM", "", 1) +
                                       Item(1, "Work", "a@example.com", "Ann Person", 1));
        // Drops the personas already read, so the next lookup takes the list set here.
        PersonaMgrX::Unload();
    }
    void TearDown() override
    {
        PersonaMgrX::Unload();
        SetIniXmlBlock("Personas", m_block ? *m_block : std::string());
        ResetParams();
    }
    // The last argument is a set of bits: 1 for mail and 2 for news, so 3 serves both.
    static std::string Item(uint32_t uid, const char* name, const char* address, const char* fullName,
                            uint32_t types)
    {
        return Format("<Persona><Uid>%u</Uid><Name>%s</Name><Address>%s</Address><FullName>%s</FullName>"
                      "<Types>%u</Types></Persona>",
                      uid, name, address, fullName, types);
    }
    // The element's text without the line breaks and indentation of the dump.
    static std::string Xml(xmlNodePtr element)
    {
        std::string text = XmlNodeObj(element).GetXml(), compact;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                // Only blanks right after a line break are skipped; those between attributes have
                // to stay.
                while (i + 1 < text.size() && text[i + 1] == ' ')
                    ++i;
                continue;
            }
            compact += text[i];
        }
        return compact;
    }
    static std::string Ids(const PersonaInfoList& list)
    {
        std::string text;
        for (const Ptr<IPersonaInfo>& persona : list)
            text += (text.empty() ? "" : " ") + persona->GetId();
        return text;
    }

    FolderPersonaMgr personas;
    std::optional<std::string> m_block;
};

// The id is read as a leading number: "12abc" finds 12, and a blank in front is allowed.
// 4294967297 is 2^32 + 1 and must not wrap round to persona 1. Number 2 exists but is for news
// only.
TEST_F(FolderPersonaMgrTest, OnlyMailPersonasAreFoundByIdOrAddress)
{
    struct Case {
        const char* id;
        const char* found;  // the name, or null
    } cases[] = {
        {"0", nullptr},  {"", nullptr},   {"x", nullptr},      {"12abc", "Home"}, {" 1", "Work"},
        {"2", nullptr},  {"99", nullptr}, {"-1", nullptr},     {"4294967297", nullptr},
    };
    for (const Case& c : cases) {
        // GetPersona returns a new object that belongs to the caller.
        std::unique_ptr<IPersonaInfo> persona(personas.GetPersona(c.id));
        EXPECT_EQ(persona ? persona->GetName() : std::string("(none)"), c.found ? c.found : "(none)") << c.id;
    }
    std::unique_ptr<IPersonaInfo> work(personas.GetPersona("1"));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetEmail(), "Ann Person <a@example.com>");
    EXPECT_TRUE(work->GetFolders().empty());
    EXPECT_EQ(work->GetDefaultFolder(), nullptr);

    EXPECT_EQ(Ids(personas.GetMailPersonas()), "12 5 1");
    EXPECT_EQ(Ids(personas.GetAllPersonas()), "12 2 5 1");

    // Appended after what the list held, by ascending uid; a news-only persona and
    // an empty text find nothing.
    PersonaInfoList list = personas.GetMailPersonas();
    list.resize(1);
    // The display name is ignored and the address is compared without case, so both 1 and 5 match.
    personas.FindPersonas("Someone <a@Example.com>", list);
    EXPECT_EQ(Ids(list), "12 1 5");
    // Two addresses are looked up and only the mail persona is added. 12 is in the list already
    // and is added again: the search does not look for duplicates.
    personas.FindPersonas("n@example.com, h@example.org", list);
    EXPECT_EQ(Ids(list), "12 1 5 12");
    personas.FindPersonas("", list);
    personas.FindPersonas("n@example.com", list);
    personas.GetPersonasForZone("00000001", list);
    EXPECT_EQ(Ids(list), "12 1 5 12");
}

TEST_F(FolderPersonaMgrTest, IdentitiesAndZoneListsAsXml)
{
    std::unique_ptr<IPersonaInfo> home(personas.GetPersona("12"));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(Xml(home->ToXml()),
              "<persona id=\"12\" name=\"Home\" email=\"h@example.org\"><folders/></persona>");
    // The element is called "folders" unless the caller gives another name, as done below with
    // "zones".
    EXPECT_EQ(Xml(ZoneInfoList().ToXml()), "<folders/>");
    ZoneInfoList list;
    list.push_back(Ptr<IZoneInfo>(new FolderZoneInfo(0x2A, "A & B")));
    EXPECT_EQ(Xml(list.ToXml("zones")),
              "<zones><folder id=\"0000002A\" name=\"A &amp; B\"/></zones>");
}

} // namespace zonemgrtest
