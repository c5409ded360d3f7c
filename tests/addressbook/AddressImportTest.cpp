// The address import without windows: CSV records against Python's csv module, the
// column map over small files, the replace switch, an XML import cancelled half way,
// one change notice per import, an error inside the loop, and the export's copy read
// back.
#include "addressbook/store/AddressImport.h"

#include "addressbook/store/ZabMgr.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <streambuf>

namespace {

// Stands in for the progress window: it keeps the range and each reported position, and can ask
// for a cancel after a chosen number of positions.
class CountingProgress : public ImportProgress {
public:
    void Start(uint32_t r) override { range = r; }
    void SetPosition(uint32_t p) override { positions.push_back(p); }
    // With cancelAfter at -1 the import is never cancelled; at 2 the answer turns true as soon as
    // two positions have been reported and stays true. The size is cast to int so that the
    // comparison is signed.
    bool IsCancelled() override { return cancelAfter >= 0 && int(positions.size()) >= cancelAfter; }

    uint32_t range = 0;
    std::vector<uint32_t> positions;
    int cancelAfter = -1;
};

// Keeps the codes in the order they arrive, so a test can check how many notices an import caused
// and not only which.
struct Notices : Subscriber<ZabMgr> {
    void Notify(ZabMgr*, int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// Gives each test an empty book in a folder of its own. ImportCsv fills counts and progress, and
// the tests read them afterwards.
class AddressImportTest : public ::testing::Test {
protected:
    void SetUp() override { Load(""); }
    // The notices member is declared after the book and so is destroyed before it; without this
    // call the book would still hold a pointer to a dead subscriber.
    void TearDown() override { book.Unsubscribe(&notices); }
    // Every call makes a new folder and moves m_dir to it, so a test can call it again for a fresh
    // book. A path built from the old m_dir keeps pointing into the old folder.
    void Load(const std::string& contacts)
    {
        m_dir = testsupport::MakeTempDir("import");
        xmltest::WriteFile(m_dir + "/contact.xml",
                           "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">" + contacts + "</addressbook>\n");
        book.Load(m_dir, nullptr, nullptr);
        // Subscribing after the load keeps the first load itself out of the recorded codes. A
        // second Load in the same test runs with the subscription already made, so clear the codes
        // after it if they matter.
        book.Subscribe(&notices);
    }
    // Counts and progress start anew on each call, so the numbers belong to one import. That also
    // sets cancelAfter back to -1; a test that wants a cancel cannot set it before calling this
    // helper.
    CsvImportResult ImportCsv(const std::string& text, bool replace = false)
    {
        std::istringstream in(text);
        counts = ImportCounts();
        progress = CountingProgress();
        return ImportCsvStream(book, in, replace, progress, counts);
    }
    // The book's contacts serialised, without the attributes that differ from run to
    // run (id and dates) and without the source every import gives them.
    std::vector<std::string> Contacts()
    {
        std::vector<std::string> contacts;
        // The nodes found below belong to the book's live tree, so the lock is held until the last
        // one has been serialised.
        ZabMgr::Lock lock(book);
        for (xmlNodePtr contact : SelectNodes(book.GetRoot(), "//*/contact")) {
            // Attributes are removed from a deep copy; removing them from the node itself would
            // change the book under test.
            xmlNodePtr copy = xmlCopyNode(contact, 1);
            for (const char* name : {"id", "createdate", "moddate", "source"})
                xmlUnsetProp(copy, BAD_CAST name);
            contacts.push_back(xmltest::Dump(copy));
            xmlFreeNode(copy);
        }
        return contacts;
    }
    std::string BookFile() { return xmltest::ReadFile(m_dir + "/contact.xml"); }

    std::string m_dir;
    ZabMgr book;
    Notices notices;
    ImportCounts counts;
    CountingProgress progress;
};

// ---- records -----------------------------------------------------------------------

TEST(ReadCsvRecord, SplitsAsPythonsCsvModuleDoes)
{
    // The rows cover a comma and a line feed inside quotes, doubled quotes, a CRLF inside quotes,
    // empty cells, both kinds of line end, and a last row without one.
    const std::string text = "Name,Notes,Email\r\n"
                             "\"Doe, Pat\",\"two\nlines, one comma\",pat@example.com\r\n"
                             "plain,\"say \"\"hi\"\"\",x@example.org\n"
                             "\"cr\r\ninside\",,\"\"\r\n"
                             "last,row,\"quoted, too\"";
    const std::string path = testsupport::MakeTempDir("csv") + "/py.csv";
    testsupport::WriteFileText(path, text);
    // Python joins cells with byte 1F and ends rows with 1E, since commas, quotes and line ends
    // also occur inside cells. The empty newline argument stops Python from translating line ends,
    // and latin-1 maps each byte to one character and back, so the outputs can be compared byte
    // for byte.
    const testsupport::ProgramResult python = testsupport::RunProgram(
        {"python3", "-c",
         "import csv, sys\n"
         "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
         "    for row in csv.reader(f):\n"
         "        sys.stdout.buffer.write('\\x1f'.join(row).encode('latin-1') + b'\\x1e')\n",
         path});
    ASSERT_EQ(python.status, 0) << "python3 (package python3) could not read the file";

    std::istringstream in(text);
    std::string ours;
    for (;;) {
        const std::string record = ReadCsvRecord(in);
        // The end of the stream alone does not mean there is no record: the last row has no line
        // end, so it arrives together with the end and must still be added. Only an empty record
        // at the end means that nothing is left.
        const bool ended = !in.good();
        if (ended && record.empty())
            break;
        const CsvList cells(record, true, false);
        // The separator goes before each cell but the first, which gives the same text as Python's
        // join.
        for (size_t i = 0; i < cells.size(); ++i)
            ours += (i ? "\x1f" : "") + cells[i];
        // Python names a last empty cell; the list ends without it.
        if (!record.empty() && record.back() == ',')
            ours += "\x1f";
        ours += "\x1e";
        if (ended)
            break;
    }
    EXPECT_EQ(ours, python.output);
}

TEST(ReadCsvRecord, KeepsQuotesAndDropsCarriageReturnsOutsideThem)
{
    // In the second record both carriage returns before the line feed lie outside quotes and
    // disappear, leaving d, while the CRLF between b and c is quoted and stays. The quotes stay as
    // well, because splitting into cells is a later step, done by CsvList.
    std::istringstream in("a,\"b\r\nc\"\r\nd\r\r\n\"open");
    EXPECT_EQ(ReadCsvRecord(in), "a,\"b\r\nc\"");
    EXPECT_TRUE(in.good());
    EXPECT_EQ(ReadCsvRecord(in), "d");
    // A quote that is still open when the stream ends closes the record there, and the text read
    // so far is returned.
    EXPECT_EQ(ReadCsvRecord(in), "\"open");
    EXPECT_FALSE(in.good());
}

// ---- the CSV import ------------------------------------------------------------------

TEST_F(AddressImportTest, ColumnsFindTheirDataAndRecordsBecomeContacts)
{
    // Each case pairs a small file with the contacts expected from it, in file order and in the
    // serialised form that Contacts returns.
    struct Case {
        const char* name;
        const char* csv;
        std::vector<std::string> contacts;
    } cases[] = {
        {"first and last name joined", "First Name,Last Name,E-Mail Address\r\nPat,Doe,pat@example.com\r\n",
         {"<contact><email>pat@example.com</email><fn>Pat Doe</fn></contact>"}},
        {"a middle name between them", "First,Middle,Last\nPat,Q,Doe\nPat,,Doe\n",
         {"<contact><fn>Pat Q Doe</fn></contact>", "<contact><fn>Pat Doe</fn></contact>"}},
        {"a last name alone is no name", "First Name,Last Name,Email\n,Doe,doe@example.com\n",
         {"<contact><email>doe@example.com</email></contact>"}},
        {"a name column", "Name,Phone\nPat Doe,555-0100\n",
         {"<contact><fn>Pat Doe</fn><tel>555-0100</tel></contact>"}},
        {"Home and Work: an address moves to email",
         "Name,Home,Work\nA,a@home.example,555-1\nB,555-2,b@work.example\n",
         {"<contact><fn>A</fn><email context=\"Home\">a@home.example</email><tel context=\"Work\">555-1</tel>"
          "</contact>",
          "<contact><fn>B</fn><tel context=\"Home\">555-2</tel><email context=\"Work\">b@work.example</email>"
          "</contact>"}},
        {"a fax of the business: tel in Work without its type", "Name,Business Fax,Mobile Phone\nA,555-3,555-4\n",
         {"<contact><fn>A</fn><tel context=\"Work\">555-3</tel><tel>555-4</tel></contact>"}},
        {"an unknown column gets a definition of its own", "Name,Pager 2\nA,77\n",
         {"<contact><fn>A</fn><pager_2>77</pager_2></contact>"}},
        {"more cells than columns, and fewer", "Name,Email\nA,a@example.org,extra\nB\n",
         {"<contact><fn>A</fn><email>a@example.org</email></contact>", "<contact><fn>B</fn></contact>"}},
        {"a blank line imports a contact without data", "Name\nA\n\nB\n",
         {"<contact><fn>A</fn></contact>", "<contact/>", "<contact><fn>B</fn></contact>"}},
        {"a last record without its line end", "Name\nA\nB",
         {"<contact><fn>A</fn></contact>", "<contact><fn>B</fn></contact>"}},
        {"quoted cells with commas and lines", "Name,Notes\n\"Doe, Pat\",\"one\ntwo\"\n",
         {"<contact><fn>Doe, Pat</fn><notes>one\ntwo</notes></contact>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh book for each case keeps earlier contacts from being matched and earlier column
        // definitions from being reused.
        Load("");
        EXPECT_EQ(ImportCsv(c.csv), CsvImportResult::Imported);
        EXPECT_EQ(Contacts(), c.contacts);
        EXPECT_EQ(counts.added, int(c.contacts.size()));
        // The range counts records, not lines: the last case has a line feed inside a quoted cell
        // and still gives 1, while the blank line between A and B counts as a record and gives 3.
        EXPECT_EQ(progress.range, uint32_t(c.contacts.size()));
        EXPECT_EQ(progress.positions.size(), c.contacts.size());
    }
    Ptr<ContactMetaData> metadata = book.GetMetaData();
    EXPECT_EQ(metadata->FindProperty("pager_2"), nullptr);  // the book of the last case
    Load("");
    ImportCsv("Name,Pager 2\nA,77\n");
    metadata = book.GetMetaData();
    // The tag is made from the column's name: Pager 2 becomes pager_2, and the name as written is
    // kept in displayname.
    xmlNodePtr pager = metadata->FindProperty("pager_2");
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(XmlGetAttrString(pager, "displayname"), "Pager 2");
    EXPECT_EQ(XmlGetAttrString(pager, "userdefined"), "true");
    EXPECT_FALSE(XmlHasAttrNamed(pager, "type"));
}

TEST_F(AddressImportTest, AHeaderWithoutAColumnNameChangesNothing)
{
    const std::string before = BookFile();
    const unsigned saves = book.GetSaveCount();
    // The unnamed second column refuses the whole file, although the record below the header has a
    // name and an address that could be imported.
    EXPECT_EQ(ImportCsv("Name,,Email\nA,,a@example.org\n"), CsvImportResult::EmptyColumnName);
    EXPECT_EQ(ImportCsv(""), CsvImportResult::NoHeader);
    // A header needs its line end to count. This differs from a data record, which is imported
    // even when the file stops right after it.
    EXPECT_EQ(ImportCsv("Name,Email"), CsvImportResult::NoHeader);
    EXPECT_EQ(BookFile(), before);
    EXPECT_EQ(book.GetSaveCount(), saves);
    // Besides the unchanged file and save count, no subscriber may hear of an import that was
    // refused.
    EXPECT_TRUE(notices.codes.empty());
}

TEST_F(AddressImportTest, ReplaceOffSkipsKnownContactsReplaceOnMergesThem)
{
    const std::string csv = "Name,Email,Phone\nPat Doe,pat@example.com,555-1\nSam Roe,sam@example.com,\n";
    ImportCsv(csv);
    EXPECT_EQ(counts.added, 2);
    // The same two records again, with replace off: both contacts are known, so they are neither
    // added nor merged. The counts hold this import alone because ImportCsv resets them.
    ImportCsv(csv, false);
    EXPECT_EQ(counts.added + counts.merged, 0);
    EXPECT_EQ(Contacts().size(), 2u);
    // Name and address match the stored Pat Doe and only the phone differs, so the record is
    // merged: the book stays at two contacts and his entry now shows 555-9.
    ImportCsv("Name,Email,Phone\nPat Doe,pat@example.com,555-9\n", true);
    EXPECT_EQ(counts.merged, 1);
    EXPECT_EQ(counts.added, 0);
    ASSERT_EQ(Contacts().size(), 2u);
    EXPECT_NE(Contacts().front().find("<tel>555-9</tel>"), std::string::npos) << Contacts().front();
}

// A record matches, by its name, the contacts that earlier records of the same file
// added, as it would match them in a later import.
TEST_F(AddressImportTest, ALaterRecordFindsWhatAnEarlierOneAdded)
{
    // The third record meets the Pat Doe that the first one added. Replace is off, so it is
    // skipped: three records, two added.
    ImportCsv("Name,Email,Phone\nPat Doe,pat@example.com,555-1\nSam Roe,sam@example.com,555-3\n"
              "Pat Doe,pat@example.com,555-2\n");
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(Contacts().size(), 2u);
    // With replace on, the second Lee Poe is merged into the first, giving one added and one
    // merged. With the two contacts from before, the book holds three.
    ImportCsv("Name,Email,Phone\nLee Poe,lee@example.com,555-5\nLee Poe,lee@example.com,555-6\n", true);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.merged, 1);
    ASSERT_EQ(Contacts().size(), 3u);
    EXPECT_NE(Contacts().back().find("<tel>555-6</tel>"), std::string::npos) << Contacts().back();
}

TEST_F(AddressImportTest, EachImportSavesOnceAndIsToldOnce)
{
    const unsigned saves = book.GetSaveCount();
    ImportCsv("Name,Email\nA,a@example.org\nB,b@example.org\nC,c@example.org\n");
    // Three contacts came in, yet subscribers get a single ZabReplaced and not one notice for each
    // contact.
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabReplaced}));
    // The metadata with the column definitions, then the contacts.
    EXPECT_EQ(book.GetSaveCount(), saves + 2);
    // Notices must not stay suspended after the import, or later changes would go untold.
    EXPECT_FALSE(book.IsSuspended());
    EXPECT_NE(BookFile().find("c@example.org"), std::string::npos);
}

TEST_F(AddressImportTest, AnXmlImportCancelledKeepsWhatCameIn)
{
    const std::string path = m_dir + "/in.xml";
    std::string contacts;
    for (const char* name : {"a", "b", "c", "d"})
        contacts += std::string("<contact id=\"x-") + name + "\"><fn>" + name + "</fn><email>" + name +
                    "@example.org</email></contact>";
    xmltest::WriteFile(path, "<?xml version=\"1.0\"?>\n<addressbook><metadata/>" + contacts + "</addressbook>\n");
    // Two positions are reported, after a and b, and then the import is told to stop, so c and d
    // stay out.
    progress.cancelAfter = 2;
    // A cancelled import still returns true; false is for a file that could not be read as XML, as
    // the end of this test shows.
    EXPECT_TRUE(ImportXmlFile(book, path, false, progress, counts));
    // The range is what the file holds, four contacts, and not the two that were taken.
    EXPECT_EQ(progress.range, 4u);
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabReplaced}));
    const std::string saved = BookFile();
    EXPECT_NE(saved.find("b@example.org"), std::string::npos);
    EXPECT_EQ(saved.find("c@example.org"), std::string::npos);
    // A file that is no XML imports nothing and changes nothing.
    xmltest::WriteFile(path, "Name,Email\n");
    counts = ImportCounts();
    EXPECT_FALSE(ImportXmlFile(book, path, false, progress, counts));
    EXPECT_EQ(counts.added, 0);
    // The one code is still that of the first import; the failed one added none.
    EXPECT_EQ(notices.codes.size(), 1u);
}

// A stream whose device fails at a byte, as a disk that stops answering; it has no
// buffer, so that every character passes through it.
class FailingBuf : public std::streambuf {
public:
    // The bytes before index failAt can be read, and the first read at failAt throws. An index
    // past the end of the text is not reached, because the end of file comes first.
    FailingBuf(std::string text, size_t failAt) : m_text(std::move(text)), m_failAt(failAt) {}

protected:
    // Looks at the current byte without moving. No get area is ever set, so the stream has to come
    // here for each peek.
    int_type underflow() override
    {
        if (m_at >= m_failAt)
            throw std::runtime_error("the device stopped");
        return m_at < m_text.size() ? traits_type::to_int_type(m_text[m_at]) : traits_type::eof();
    }
    // The inherited version would advance a buffer pointer that does not exist here, so this one
    // moves m_at itself, and leaves it alone at the end of the text.
    int_type uflow() override
    {
        const int_type c = underflow();
        if (c != traits_type::eof())
            ++m_at;
        return c;
    }
    // Lets a reader ask for its position and go back. At index 10, an offset of 5 from the current
    // place gives 15, and an offset of 0 just reports 10. Seeking from the end is answered with
    // -1, the stream library's sign of failure.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        if (dir == std::ios_base::end)
            return pos_type(off_type(-1));
        m_at = size_t((dir == std::ios_base::cur ? off_type(m_at) : 0) + off);
        return pos_type(off_type(m_at));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }

private:
    std::string m_text;
    size_t m_failAt;
    size_t m_at = 0;
};

// Throws from within the import's own loop. Position 2 is reported once the second contact is in
// the book, which is why the test finds b but not c.
class ThrowingProgress : public ImportProgress {
public:
    void Start(uint32_t) override {}
    void SetPosition(uint32_t position) override
    {
        if (position == 2)
            throw std::runtime_error("the window went away");
    }
    bool IsCancelled() override { return false; }
};

TEST_F(AddressImportTest, AnErrorInsideTheLoopSavesWhatCameInAndLetsTheNoticesRun)
{
    const std::string csv = "Name,Email\nA,a@example.org\nB,b@example.org\nC,c@example.org\n";
    std::istringstream in(csv);
    ThrowingProgress throwing;
    EXPECT_THROW(ImportCsvStream(book, in, false, throwing, counts), std::runtime_error);
    // The exception leaves through the import, which must lift the suspension on the way out; a
    // book left suspended would tell no further change.
    EXPECT_FALSE(book.IsSuspended());
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabReplaced}));
    const std::string saved = BookFile();
    EXPECT_NE(saved.find("b@example.org"), std::string::npos);
    EXPECT_EQ(saved.find("c@example.org"), std::string::npos);
    // The next change is told again.
    notices.codes.clear();
    // Deleting an empty list changes no contact but still sends ZabRemoved, which makes it a
    // simple probe for notices that run again.
    book.DeleteContacts({});
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabRemoved}));

    // The file itself fails on the way through the records.
    Load("");
    notices.codes.clear();
    // The header takes bytes 0 to 10 and the first record 11 to 26, so byte 30 is the @ in the
    // second record.
    FailingBuf buffer(csv, 30);
    std::istream broken(&buffer);
    // An input stream catches what its buffer throws and only sets badbit. With badbit in the
    // exception mask it throws the original error on, so the runtime_error reaches the import.
    broken.exceptions(std::ios::badbit);
    EXPECT_THROW(ImportCsvStream(book, broken, false, progress, counts), std::runtime_error);
    EXPECT_FALSE(book.IsSuspended());
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabReplaced}));
}

// ---- the export's copy ---------------------------------------------------------------

TEST_F(AddressImportTest, AnExportReadsBackAsTheSameContacts)
{
    ImportCsv("Name,Email,Home Phone\nPat,pat@example.com,555-1\nSam,sam@example.com,\n");
    // Taken through Contacts, so ids, dates and source, which the import sets anew, do not count
    // in the comparison with the book read back.
    const std::vector<std::string> exported = Contacts();
    const std::string path = m_dir + "/export.xml";
    // A file of the user's named as the export's temporary once was stays as it is.
    testsupport::WriteFileText(path + ".tmp", "the user's own");
    // The result is 0 on success and otherwise an errno value, as the last check with ENOENT
    // shows.
    ASSERT_EQ(WriteAddressBookCopy(book, path), 0u);
    const std::string text = xmltest::ReadFile(path);
    // The copy must carry neither the docfilename mark nor the path of the folder in which the
    // book lives.
    EXPECT_EQ(text.find("docfilename"), std::string::npos);
    EXPECT_EQ(text.find(m_dir), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileText(path + ".tmp"), "the user's own");
    // The export's own temporary file has to be gone as well, beside the user's .tmp file that
    // stays.
    EXPECT_TRUE(testsupport::ReplacementTemporaries(m_dir).empty());
    EXPECT_NE(text.find("<addressbook version=\"19\""), std::string::npos);

    // Moves to an empty book in another folder; path was built before and still names the export
    // in the first one.
    Load("");
    CountingProgress reading;
    ASSERT_TRUE(ImportXmlFile(book, path, false, reading, counts));
    EXPECT_EQ(Contacts(), exported);

    EXPECT_EQ(WriteAddressBookCopy(book, m_dir + "/no-such-folder/export.xml"), uint32_t(ENOENT));
}

} // namespace
