// The old address book "personal.pbd", its records built byte by byte in a real block
// file: the header-size rule, the name limit, damaged entries and texts, and the
// conversion of persons and distribution lists into contacts of the XML book.
#include "addressbook/store/OldAddressBook.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Endian.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <sys/stat.h>

namespace {

std::string U32(uint32_t value)
{
    uint8_t bytes[4];
    PutLE32(bytes, value);
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// A text as stored: its bytes and the terminator, the length counting both.
std::string Stored(const std::string& text) { return text + '\0'; }

struct OldEntry {
    std::string name;
    std::string addresses;
    std::string notes;
    std::string fieldText;
};

std::string PersonRecord(const OldEntry& entry)
{
    const std::string a = Stored(entry.addresses), n = Stored(entry.notes), f = Stored(entry.fieldText);
    return U32(20) + U32(1) + U32(uint32_t(a.size())) + U32(uint32_t(n.size())) + U32(uint32_t(f.size())) + a + n + f;
}

// Writes personal.pbd: the index record at block 2 (stored first, rewritten once the
// person records it names have their blocks).
class PbdFile {
public:
    explicit PbdFile(const std::string& path) : m_file(path, AdrsBook::kBlockSizeHint, false)
    {
        m_index = Store("placeholder");
        EXPECT_EQ(m_index, AdrsBook::kIndexBlock);
    }
    uint32_t Store(const std::string& bytes)
    {
        StoreWriter writer;
        writer.Open(&m_file);
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        return writer.GetFirstBlock();
    }
    void SetIndex(const std::string& bytes)
    {
        StoreWriter writer;
        writer.OpenReplace(&m_file, m_index);
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
    }
    // The usual index over the entries: header 12, version 1, the count, one entry each.
    void Write(const std::vector<OldEntry>& entries)
    {
        std::string index = U32(12) + U32(1) + U32(uint32_t(entries.size()));
        for (const OldEntry& entry : entries)
            index += Entry(Store(PersonRecord(entry)), Stored(entry.name));
        SetIndex(index);
    }
    static std::string Entry(uint32_t block, const std::string& storedName)
    {
        return U32(block) + U32(uint32_t(storedName.size())) + storedName;
    }
    BlkFile& File() { return m_file; }

private:
    BlkFile m_file;
    uint32_t m_index = 0;
};

class OldAddressBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("pbd");
        SetHomeDirectory(m_dir + "/");
        xmltest::WriteFile(m_dir + "/contact.xml", "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"/>\n");
        book.Load(m_dir, nullptr, nullptr);
    }
    std::string Path() const { return m_dir + "/personal.pbd"; }
    std::vector<std::string> Names()
    {
        AdrsBookView view;
        std::vector<std::string> names;
        for (int i = 0; i < view.GetBook()->GetCount(); ++i)
            names.push_back(view.GetBook()->GetName(i));
        return names;
    }
    // The converted contacts, each as its serialised element without the attributes
    // that differ from run to run (id and dates).
    std::vector<std::string> Contacts()
    {
        std::vector<std::string> contacts;
        ZabMgr::Lock lock(book);
        for (xmlNodePtr contact : SelectNodes(book.GetRoot(), "//*/contact")) {
            xmlNodePtr copy = xmlCopyNode(contact, 1);
            for (const char* name : {"id", "createdate", "moddate"})
                xmlUnsetProp(copy, BAD_CAST name);
            contacts.push_back(xmltest::Dump(copy));
            xmlFreeNode(copy);
        }
        return contacts;
    }

    testsupport::ScopedProgramPaths m_paths;
    std::string m_dir;
    ZabMgr book;
};

TEST_F(OldAddressBookTest, TheIndexHeaderReadsOnlyAsFarAsItWasWritten)
{
    struct Case {
        uint32_t headerSize;
        size_t entries;
    } cases[] = {
        {12, 2}, {8, 0},   // the version alone: the count stays 0
        {16, 0}, {4, 0},   // beyond or at the size field: nothing more is read
        {0, 0},  {0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        remove(Path().c_str());
        {
            PbdFile file(Path());
            const uint32_t person = file.Store(PersonRecord({"x", "x@example.org", "", ""}));
            file.SetIndex(U32(c.headerSize) + U32(1) + U32(2) + PbdFile::Entry(person, Stored("Bea")) +
                          PbdFile::Entry(person, Stored("al")));
        }
        const std::vector<std::string> names = Names();
        EXPECT_EQ(names.size(), c.entries) << c.headerSize;
        if (c.entries) {
            EXPECT_EQ(names, (std::vector<std::string>{"al", "Bea"}));  // sorted ignoring case
        }
    }
}

TEST_F(OldAddressBookTest, ANameOfMoreThanEightyBytesEndsTheIndex)
{
    const std::string eighty(79, 'n');  // 79 characters and the NUL
    {
        PbdFile file(Path());
        const uint32_t person = file.Store(PersonRecord({"x", "x@example.org", "", ""}));
        file.SetIndex(U32(12) + U32(1) + U32(4) + PbdFile::Entry(person, Stored("first")) +
                      PbdFile::Entry(person, Stored(eighty)) + PbdFile::Entry(person, Stored(eighty + "m")) +
                      PbdFile::Entry(person, Stored("after")));
    }
    AdrsBookView view;
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", eighty}));
    EXPECT_TRUE(view.GetBook()->IsIndexDamaged());
}

TEST_F(OldAddressBookTest, AnIndexCutShortKeepsTheEntriesBeforeTheCut)
{
    {
        PbdFile file(Path());
        const uint32_t person = file.Store(PersonRecord({"x", "x@example.org", "", ""}));
        // A count larger than the entries: the fourth's bytes are not there.
        file.SetIndex(U32(12) + U32(1) + U32(4) + PbdFile::Entry(person, Stored("a")) +
                      PbdFile::Entry(person, Stored("b")) + PbdFile::Entry(person, Stored("c")) + U32(person) +
                      U32(9) + "abc");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(OldAddressBookTest, AReadErrorInsideTheIndexKeepsTheEntriesBeforeIt)
{
    std::vector<OldEntry> entries;
    for (int i = 0; i < 30; ++i)
        entries.push_back({"name" + std::to_string(100 + i), "n@example.org", "", ""});
    {
        PbdFile file(Path());
        file.Write(entries);
        // The index spans several data blocks: its third one now names no block.
        uint8_t first[128];
        ASSERT_TRUE(file.File().ReadBlock(AdrsBook::kIndexBlock, first));
        ASSERT_GT(GetLE32(first), 3u * 128);
        PutLE32(first + 8 + 4 * 2, 0x00FFFFFF);
        file.File().WriteBlock(AdrsBook::kIndexBlock, first);
    }
    const std::vector<std::string> names = Names();
    // 12 header bytes and 16 per entry: the two blocks still read hold 15 whole entries.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "name100");
    EXPECT_EQ(names.back(), "name114");
}

TEST_F(OldAddressBookTest, TextLengthsNeverReachBeyondTheRecord)
{
    {
        PbdFile file(Path());
        const std::string addresses = Stored("a@example.org");
        // Text 2 claims 4 GiB; text 3 then has nothing left to read.
        const uint32_t huge = file.Store(U32(20) + U32(1) + U32(uint32_t(addresses.size())) + U32(0xFFFFFFFF) +
                                         U32(7) + addresses + "notes\r\nend");
        // A text without its terminator: the last byte is taken for it.
        const uint32_t unterminated =
            file.Store(U32(20) + U32(1) + U32(13) + U32(0) + U32(0) + "b@example.org");
        // A short person header: the version alone, three empty texts.
        const uint32_t short8 = file.Store(U32(8) + U32(1) + "c@example.org");
        file.SetIndex(U32(12) + U32(1) + U32(3) + PbdFile::Entry(huge, Stored("huge")) +
                      PbdFile::Entry(unterminated, Stored("nonul")) + PbdFile::Entry(short8, Stored("short")));
    }
    AdrsBookView view;
    AdrsBook* old = view.GetBook();
    ASSERT_EQ(old->GetCount(), 3);
    std::string addresses, notes, fieldText;
    ASSERT_TRUE(old->GetTexts(0, addresses, notes, fieldText));
    EXPECT_EQ(addresses, "a@example.org");
    EXPECT_EQ(notes, "notes\r\nend");
    EXPECT_EQ(fieldText, "");
    ASSERT_TRUE(old->GetTexts(1, addresses, notes, fieldText));
    EXPECT_EQ(addresses, "b@example.or");
    ASSERT_TRUE(old->GetTexts(2, addresses, notes, fieldText));
    EXPECT_EQ(addresses + notes + fieldText, "");
    EXPECT_FALSE(old->GetTexts(3, addresses, notes, fieldText));
}

TEST_F(OldAddressBookTest, ANewFileBecomesAValidEmptyBook)
{
    EXPECT_TRUE(Names().empty());
    struct stat info;
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_GT(info.st_size, 0);
    // The index record is there: opened again, it still reads as an empty book.
    BlkFile file(Path(), AdrsBook::kBlockSizeHint, false);
    StoreReader reader(&file, AdrsBook::kIndexBlock);
    EXPECT_EQ(reader.GetLength(), 0u);
    EXPECT_TRUE(file.IsBlockInState(AdrsBook::kIndexBlock, true, false));
}

TEST_F(OldAddressBookTest, PersonsAndListsBecomeContacts)
{
    PbdFile(Path()).Write({
        {"Pat Doe", "Pat Doe <pat@example.com>", "", ""},
        {"Patricia", "Pat Doe <pd@example.com>", "", ""},
        {"Bare", "  bare@example.com\r\n", "line 1\r\nline 2", ""},
        {"Quoted", "\"Doe, Pat\" <quoted@example.com>", "", ""},
        {"", "Nameless <nameless@example.com>", "", ""},
        {"Comma list", "a@example.org, b@example.org", "", ""},
        {"Line list", "c@example.org\r\nd@example.org", "", ""},
        {"Field list", "e@example.org", "", "Friends"},
        {"No address", "", "just notes", ""},
        {"Not an address", "nobody here", "", ""},
    });
    const unsigned saves = book.GetSaveCount();
    ConvertOldAddressBook(book);
    EXPECT_TRUE(XmlHasAttrNamed(book.GetRoot(), "pbdimport"));
    // In the old book's order: by name, ignoring case.
    const std::vector<std::string> expected = {
        "<contact source=\"pbdimport\"><email formattype=\"custom\" comment=\"Nameless\">nameless@example.com</email>"
        "<fn>Nameless</fn></contact>",
        "<contact source=\"pbdimport\"><fn>Bare</fn><notes>line 1\nline 2</notes><email formattype=\"blank\">"
        "bare@example.com</email></contact>",
        "<contact source=\"pbdimport\" type=\"outboundmailinglist\"><fn>Comma list</fn><outboundaddresslist>"
        "a@example.org, b@example.org</outboundaddresslist><fieldtext usefieldtext=\"false\"/></contact>",
        "<contact source=\"pbdimport\" type=\"outboundmailinglist\"><fn>Field list</fn><outboundaddresslist>"
        "e@example.org</outboundaddresslist><fieldtext usefieldtext=\"true\">Friends</fieldtext></contact>",
        "<contact source=\"pbdimport\" type=\"outboundmailinglist\"><fn>Line list</fn><outboundaddresslist>"
        "c@example.org\nd@example.org</outboundaddresslist><fieldtext usefieldtext=\"false\"/></contact>",
        "<contact source=\"pbdimport\"><fn>No address</fn><notes>just notes</notes></contact>",
        "<contact source=\"pbdimport\"><fn>Not an address</fn><email>nobody here</email></contact>",
        "<contact source=\"pbdimport\"><fn>Pat Doe</fn><email formattype=\"name\">pat@example.com</email></contact>",
        "<contact source=\"pbdimport\"><fn>Patricia</fn><email formattype=\"custom\" comment=\"Pat Doe\">"
        "pd@example.com</email></contact>",
        "<contact source=\"pbdimport\"><fn>Quoted</fn><email formattype=\"custom\" comment=\"Doe, Pat\">"
        "quoted@example.com</email></contact>",
    };
    EXPECT_EQ(Contacts(), expected);
    // Each person's address gives back the header form the old book held, the quotes
    // around a name with a comma included.
    {
        ZabMgr::Lock lock(book);
        const ZabNodeList emails = SelectNodes(book.GetRoot(), "//*/contact[not(@type)]/email[@formattype]");
        std::vector<std::string> forms;
        for (xmlNodePtr email : emails) {
            EmailAddressObj address(email);
            forms.push_back(address.FormatAddress());
            address.Detach();
        }
        EXPECT_EQ(forms, (std::vector<std::string>{"Nameless <nameless@example.com>", "bare@example.com",
                                                   "Pat Doe <pat@example.com>", "Pat Doe <pd@example.com>",
                                                   "\"Doe, Pat\" <quoted@example.com>"}));
    }
    // One save for the whole conversion; a second start converts nothing again.
    EXPECT_EQ(book.GetSaveCount(), saves + 1);
    ConvertOldAddressBook(book);
    EXPECT_EQ(Contacts().size(), expected.size());
    EXPECT_EQ(book.GetSaveCount(), saves + 1);
}

TEST_F(OldAddressBookTest, AnEntryWhoseRecordDoesNotReadEndsTheConversion)
{
    {
        PbdFile file(Path());
        const uint32_t good = file.Store(PersonRecord({"a", "a@example.org", "", ""}));
        // Block 1 is a map block of the file, never the start of a record.
        file.SetIndex(U32(12) + U32(1) + U32(3) + PbdFile::Entry(good, Stored("a")) +
                      PbdFile::Entry(1, Stored("b")) + PbdFile::Entry(good, Stored("c")));
    }
    ConvertOldAddressBook(book);
    ASSERT_EQ(Contacts().size(), 1u);
    EXPECT_NE(Contacts().front().find("<fn>a</fn>"), std::string::npos);
    EXPECT_TRUE(XmlHasAttrNamed(book.GetRoot(), "pbdimport"));
    EXPECT_NE(xmltest::ReadFile(m_dir + "/contact.xml").find("pbdimport="), std::string::npos);
}

TEST_F(OldAddressBookTest, AFileThatCannotBeOpenedStillEndsTheConversion)
{
    ASSERT_EQ(mkdir(Path().c_str(), 0700), 0);  // a folder where the file should be
    ConvertOldAddressBook(book);
    EXPECT_TRUE(Contacts().empty());
    EXPECT_TRUE(XmlHasAttrNamed(book.GetRoot(), "pbdimport"));
    rmdir(Path().c_str());
}

} // namespace
