/*
 * Brings contacts into a book from CSV text or an XML file and writes a whole book out as an XML
 * copy. A CSV import turns the header into a column map, stores the metadata the map may have
 * extended, then reads the records twice: once to count them for the progress range and, after
 * rewinding, once to import them. Both imports run inside one batch object, which ends the hold on
 * notices before it saves and announces.
 */
#include "addressbook/store/AddressImport.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "settings/XmlDoc.h"

#include <cerrno>
#include <libxml/tree.h>
#include <memory>

namespace addressimport {

bool Is(const std::string& text, const char* word) { return StrICmp(text.c_str(), word) == 0; }

bool HasWord(const DelimitedTextList& words, const char* word) { return words.FindNoCase(word) >= 0; }

// A record ended at the end of the stream (or where it could no longer be read).
bool AtEnd(const std::istream& in) { return !in.good(); }

// One import's batch: the book's notices are held while it runs; at its end, also
// when an error leaves the loop, they run again, the book is saved once and the
// import is told as one change.
class ImportBatch {
public:
    explicit ImportBatch(ZabMgr& book) : m_book(book), m_suspended(std::make_unique<ZabMgr::SuspendNotices>(book)) {}
    // Covers the paths that leave an import before Finish was called. An exception escaping a
    // destructor during unwinding would end the program, so errors are dropped here.
    ~ImportBatch()
    {
        if (m_finished)
            return;
        try {
            Finish();
        } catch (...) {
            // The error that left the loop is the one reported.
        }
    }
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    void Finish()
    {
        // Set before the work, so that when Save throws out of an explicit Finish the destructor
        // does not run it all a second time.
        m_finished = true;
        m_suspended.reset();
        m_book.Save();
        m_book.NotifyReplaced();
    }

private:
    ZabMgr& m_book;
    std::unique_ptr<ZabMgr::SuspendNotices> m_suspended;
    bool m_finished = false;
};

xmlNodePtr NewElement(const std::string& name) { return xmlNewNode(nullptr, BAD_CAST name.c_str()); }

} // namespace addressimport

void ImportCounts::Count(int importResult)
{
    if (importResult == ZabImportAdded)
        ++added;
    else if (importResult == ZabImportMerged)
        ++merged;
}

// A doubled quote flips the state twice and so changes nothing. A line feed leaves the stream good
// even when nothing follows it; the next call then returns an empty record at the stream's end,
// which is why callers test for both.
std::string ReadCsvRecord(std::istream& in)
{
    typedef std::char_traits<char> Traits;
    std::string record;
    bool quoted = false;
    for (;;) {
        const int c = in.get();
        if (c == Traits::eof())
            break;
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' && !quoted)
            break;
        else if (c == '\r' && !quoted)
            continue;
        record += char(c);
    }
    return record;
}

// ---- the column map --------------------------------------------------------------------

CsvColumnMap::~CsvColumnMap()
{
    for (xmlNodePtr element : m_templates)
        xmlFreeNode(element);
}

// Looks for a definition by XML name, then by display name, then by known words in the column
// name, and only then creates one. Entries are appended without clearing, so a map is built once.
void CsvColumnMap::Build(ContactMetaData& metadata, const TextItemList& columns)
{
    using addressimport::HasWord;
    using addressimport::Is;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& n = columns[i];
        const int column = int(i);
        const std::string x = MakeXmlName(n);
        xmlNodePtr definition = metadata.FindProperty(x);
        if (!definition)
            definition = metadata.FindPropertyByDisplayName(n);
        if (!definition) {
            if (Is(n, "E-Mail address") || Is(n, "E-Mailaddress")) {
                definition = metadata.FindProperty("email");
            } else if (Is(n, "Home")) {
                // A bare "Home" or "Work" column counts as a phone number, but its index is kept
                // because MakeContact renames a cell holding an @ sign to "email".
                definition = metadata.FindProperty("tel");
                home = column;
            } else if (Is(n, "Work")) {
                definition = metadata.FindProperty("tel");
                work = column;
            } else {
                const DelimitedTextList words(n, ' ', false);
                const std::string fax = "fax", mobile = "mobile";
                // The order decides mixed names: "Fax Phone" is a fax and "Cell Phone" a mobile,
                // because the plain phone test comes after both.
                if (HasWord(words, "fax"))
                    definition = metadata.FindProperty("tel", &fax);
                else if (HasWord(words, "mobile") || HasWord(words, "cell"))
                    definition = metadata.FindProperty("tel", &mobile);
                else if (HasWord(words, "phone"))
                    definition = metadata.FindProperty("tel");
                else if (HasWord(words, "E-Mail") && HasWord(words, "address"))
                    definition = metadata.FindProperty("email");
            }
        }
        xmlNodePtr element = nullptr;
        if (!definition && (Is(n, "name") || Is(n, "fn")))
            element = addressimport::NewElement("fn");
        // A name-part column with no definition gets neither a template nor a new definition: only
        // its index is kept, for building the full name in MakeContact.
        if (Is(n, "First Name") || Is(n, "First"))
            first = column;
        else if (Is(n, "Middle Name") || Is(n, "Middle"))
            middle = column;
        else if (Is(n, "Last Name") || Is(n, "Last"))
            last = column;
        else if (!element && !definition)
            definition = metadata.AddProperty(x, n);
        // The definition's type stays with the definition: the cells are plain data.
        if (!element && definition)
            element = addressimport::NewElement(XmlGetAttrString(definition, "name"));
        if (element) {
            // With the default definitions "Home Phone" becomes a "tel" with context "Home"; a
            // name with both "home" and "work" takes "Home".
            const DelimitedTextList words(n, ' ', false);
            if (HasWord(words, "home"))
                XmlSetAttrString(element, "context", "Home");
            else if (HasWord(words, "work") || HasWord(words, "business"))
                XmlSetAttrString(element, "context", "Work");
        }
        // Null is pushed too, so that a template's index stays equal to its column number.
        m_templates.push_back(element);
    }
}

xmlNodePtr CsvColumnMap::MakeContact(const TextItemList& cells) const
{
    ZContact made;
    xmlNodePtr contact = made.Detach();
    // Cells beyond the header's columns are ignored, and a short record leaves the later columns
    // out.
    const size_t columns = std::min(cells.size(), m_templates.size());
    for (size_t c = 0; c < columns; ++c) {
        if (cells[c].empty() || !m_templates[c])
            continue;
        xmlNodePtr data = XmlCloneNode(m_templates[c]);
        XmlSetNodeText(data, cells[c]);
        if ((int(c) == home || int(c) == work) && cells[c].find('@') != std::string::npos)
            xmlNodeSetName(data, BAD_CAST "email");
        xmlAddChild(contact, data);
    }
    xmlNodePtr fn = XmlFindChild(contact, "fn");
    if (!fn || XmlGetNodeValue(fn).empty()) {
        // Gives an empty text for a column the header lacks (-1) or a short record does not reach.
        // First "Ann", no middle cell and last "Lee" thus give "Ann Lee".
        auto cell = [&cells](int column) {
            return column >= 0 && size_t(column) < cells.size() ? cells[size_t(column)] : std::string();
        };
        // Only a first name starts the full name: a middle or last name alone is no name.
        std::string name = cell(first);
        for (int part : {middle, last})
            if (!name.empty() && !cell(part).empty())
                name += " " + cell(part);
        if (!name.empty())
            XmlSetNodeText(fn ? fn : xmlNewChild(contact, nullptr, BAD_CAST "fn", nullptr), name);
    }
    return contact;
}

// ---- imports ----------------------------------------------------------------------------

CsvImportResult ImportCsvStream(ZabMgr& book, std::istream& in, bool replace, ImportProgress& progress,
                                ImportCounts& counts)
{
    using addressimport::AtEnd;
    const std::string header = ReadCsvRecord(in);
    if (AtEnd(in))
        return CsvImportResult::NoHeader;
    const CsvList columns(header, true, false);
    for (const std::string& name : columns)
        if (name.empty())
            return CsvImportResult::EmptyColumnName;

    Ptr<ContactMetaData> metadata = book.GetMetaData();
    CsvColumnMap map;
    map.Build(*metadata, columns);

    // Opened before SetMetaData, so that the metadata change also falls under the hold.
    addressimport::ImportBatch batch(book);
    book.SetMetaData(*metadata);

    // Counting uses the same reader as the import, so a line feed inside quotes does not inflate
    // the range. The stream must be seekable.
    const std::istream::pos_type start = in.tellg();
    uint32_t records = 0;
    for (;;) {
        const std::string record = ReadCsvRecord(in);
        if (AtEnd(in)) {
            records += record.empty() ? 0 : 1;
            break;
        }
        ++records;
    }
    // Reaching the end set failbit, and seekg does not move a failed stream, so the state is
    // cleared first.
    in.clear();
    in.seekg(start);
    progress.Start(records);

    uint32_t imported = 0;
    for (;;) {
        const std::string record = ReadCsvRecord(in);
        // A last record without its line end is still a record, unless it is empty.
        const bool last = AtEnd(in);
        if (last && record.empty())
            break;
        xmlNodePtr contact = map.MakeContact(CsvList(record, true, false));
        int result = ZabImportSkipped;
        // The contact is a raw pointer that stays ours after the call, so it is freed on both ways
        // out.
        try {
            result = book.ImportContactNode(contact, replace);
        } catch (...) {
            xmlFreeNode(contact);
            throw;
        }
        xmlFreeNode(contact);
        counts.Count(result);
        progress.SetPosition(++imported);
        if (last)
            break;
    }
    // Called explicitly so that an error in saving reaches the caller; the destructor would drop
    // it.
    batch.Finish();
    return CsvImportResult::Imported;
}

bool ImportXmlFile(ZabMgr& book, const std::string& path, bool replace, ImportProgress& progress,
                   ImportCounts& counts)
{
    XmlDocNodeObj file;
    if (!file.LoadFile(path, nullptr))
        return false;
    const ZabNodeList contacts = SelectNodes(file.GetNode(), "//*/contact");
    // A file without contacts succeeds without opening a batch, so nothing is saved or announced.
    if (contacts.empty())
        return true;
    progress.Start(uint32_t(contacts.size()));
    addressimport::ImportBatch batch(book);
    // The nodes belong to the loaded file and are not freed here, unlike the CSV contacts.
    // Cancelling takes effect before the next contact; those already imported stay and are saved.
    for (size_t i = 0; i < contacts.size() && !progress.IsCancelled(); ++i) {
        counts.Count(book.ImportContactNode(contacts[i], replace));
        progress.SetPosition(uint32_t(i + 1));
    }
    batch.Finish();
    return true;
}

// ---- export -----------------------------------------------------------------------------

uint32_t WriteAddressBookCopy(ZabMgr& book, const std::string& path)
{
    xmlChar* bytes = nullptr;
    int size = 0;
    {
        // The lock covers copying and serialising only; the file is written after it is released.
        ZabMgr::Lock lock(book);
        xmlNodePtr root = book.GetRoot();
        xmlDocPtr copy = xmlNewDoc(BAD_CAST "1.0");
        if (copy && root) {
            CritSectLock global(GetXmlGlobalLock());
            xmlNodePtr copied = xmlDocCopyNode(root, copy, 1);
            if (copied) {
                xmlNodeSetName(copied, BAD_CAST "addressbook");
                xmlDocSetRootElement(copy, copied);
                // Where the book lives is the program's business, not the copy's.
                xmlUnsetProp(copied, BAD_CAST "docfilename");
                xmlDocDumpFormatMemoryEnc(copy, &bytes, &size, "utf-8", 1);
            }
        }
        xmlFreeDoc(copy);
    }
    // Still null when the book has no root or when copying or serialising failed; all of these
    // give the same error number.
    if (!bytes)
        return ENOMEM;
    ReplaceForbiddenControls(reinterpret_cast<char*>(bytes), size_t(size));
    const std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
    xmlFree(bytes);

    // A file the user chose: what lies beside it is never written over, a link to it
    // stays, and an old file keeps its mode.
    return platform::ReplaceWholeFile(path, text, platform::kReplaceKeepMode | platform::kReplaceFollowLink);
}

// For characters of 1, 2 and 1 bytes and a limit of 2, the position goes 0, 1, 3 and the first 3
// bytes are returned.
std::string CutToCharacters(const std::string& text, size_t characters, const platform::CodePage* codePage)
{
    const platform::CodePage& page = codePage ? *codePage : platform::CodePage::Active();
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < characters; ++count)
        at += page.CharSize(text.data() + at, text.size() - at);
    return text.substr(0, at);
}
