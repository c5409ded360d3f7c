/*
 * Reads the old block-file address book and turns its entries into contacts of the XML book.
 * ConvertOldAddressBook drives it: a view attaches to the AdrsBook document, whose constructor
 * loads and sorts the index, then each entry's texts are fetched by index, shaped by MakeContact
 * and added to the new book. Reading problems are logged rather than passed on, and the root is
 * stamped afterwards so that a later call returns at once. The helpers for headers and texts
 * advance a shared reader, so they must be called in the order in which the record is laid out.
 */
#include "addressbook/store/OldAddressBook.h"

#include "addressbook/store/AddressImport.h"
#include "addressbook/store/ZabDateTime.h"
#include "addressbook/store/ZabMgr.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Endian.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"

#include <algorithm>
#include <exception>
#include <libxml/tree.h>
#include <wx/utils.h>

const char kOldAddressBookFileName[] = "personal.pbd";

namespace oldaddressbook {

// These sizes also bound the callers' arrays: 12 bytes fill 3 words and 20 fill 5, so a header
// that grows needs a larger array in its reader.
constexpr uint32_t kIndexHeaderSize = 12;
constexpr uint32_t kPersonHeaderSize = 20;
// The longest display name kept in a quoted comment.
constexpr size_t kMaxQuotedComment = 400;

// The key is ignored when the document is made, since the old book has one fixed file.
class AdrsBookIndexEntry : public DocIndexEntry {
public:
    AdrsBookIndexEntry() : DocIndexEntry(DK_AdrsBook) {}
    Document* CreateDocument(const DocKey&) override { return new AdrsBook(); }
};

AdrsBookIndexEntry g_indexEntry;

// Reads a header of `written` bytes into words (the first is its size): the rest only
// when the stored size is above 4 and at most what was written. Words not read keep
// what the caller put in. False when not even the size could be read.
bool ReadHeader(StoreReader& reader, uint32_t written, uint32_t* words)
{
    // Large enough for the 20-byte person header; a caller must not pass more than 32 as
    // `written`.
    uint8_t bytes[32] = {};
    if (reader.Read(bytes, 4) != 4)
        return false;
    const uint32_t size = GetLE32(bytes);
    // Only the four size bytes have been consumed in this case, so whatever the caller reads next
    // starts right after them.
    if (size <= 4 || size > written)
        return true;
    const uint32_t rest = reader.Read(bytes + 4, size - 4);
    // A word counts only when all four of its bytes were read. With a stored size of 10, six more
    // bytes arrive: word 1 ends at byte 8 and is set, word 2 would end at 12 and keeps its
    // default.
    for (uint32_t i = 1; 4 * i + 4 <= 4 + rest && 4 * i < size; ++i)
        words[i] = GetLE32(bytes + 4 * i);
    return true;
}

// A stored text of `length` bytes with its terminator: never more than the record
// still holds. A whole text's last byte is its terminator; text after an inner NUL is
// not part of it.
std::string ReadText(StoreReader& reader, uint32_t length)
{
    const uint32_t available = reader.GetLength() - reader.GetPosition();
    const uint32_t n = std::min(length, available);
    std::string text(n, '\0');
    const uint32_t got = reader.Read(text.data(), n);
    text.resize(got);
    // Only a text read in full loses its last byte. "Hello" with its NUL and length 6 gives
    // "Hello" here; with length 10 and only those 6 bytes left, nothing is dropped and the NUL
    // search below does the cutting.
    if (got == length && !text.empty())
        text.pop_back();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

void LogConversionError(const std::string& text)
{
    const std::string line = "The old address book " + HomePath(kOldAddressBookFileName) + ": " + text;
    TaskMgr::Get()->Log(TLF_LOGWIN | TLF_ERRORLOG | TLF_NONFATAL | TLF_QUIET, 0, 0, ChannelKey(), "[ADDRESS BOOK]",
                        "Address book", std::string(), line, 0);
}

bool SameNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

xmlNodePtr AddChild(xmlNodePtr parent, const char* name, const std::string& text)
{
    // xmlNewChild would interpret entity references in a content argument, so a plain "&" in old
    // data could go wrong. The text is therefore set in a separate step.
    xmlNodePtr child = xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
    XmlSetNodeText(child, text);
    return child;
}

// The "email" of one person's address: its header form, as the entry wrote it, is
// kept through the format type and the comment where they can give it back.
void AddPersonAddress(xmlNodePtr contact, const std::string& name, const std::string& addresses)
{
    std::string displayName;
    const std::string bare = ExtractAddress(addresses, &displayName);
    xmlNodePtr email = AddChild(contact, "email", bare);
    EmailAddressObj address(email);
    if (displayName.empty()) {
        address.SetFormatType(EMAIL_FORMAT_BLANK);
    } else {
        // A display name equal to the entry's name needs no comment of its own; a different one is
        // stored as a custom comment.
        if (!SameNoCase(displayName, name)) {
            address.SetFormatType(EMAIL_FORMAT_CUSTOM);
            address.SetComment(displayName);
        } else {
            address.SetFormatType(EMAIL_FORMAT_NAME);
        }
        // The form just chosen is checked against the original text. If they differ, the display
        // name is tried in quotes; if that fails too, the first format returns, unless the name
        // has a comma, which unquoted would read as a separator between addresses.
        if (!SameNoCase(address.FormatAddress(), addresses)) {
            const EmailFormatType remembered = address.GetFormatType();
            address.SetFormatType(EMAIL_FORMAT_CUSTOM);
            address.SetComment("\"" + CutToCharacters(displayName, kMaxQuotedComment) + "\"");
            if (!SameNoCase(address.FormatAddress(), addresses) && displayName.find(',') == std::string::npos) {
                address.SetFormatType(remembered);
                address.SetComment(displayName);
            }
        }
    }
    address.Detach();
    // An entry without a name of its own takes the display name found in its address.
    if (name.empty() && !displayName.empty())
        AddChild(contact, "fn", displayName);
}

// A new contact of one entry, not yet in any book.
xmlNodePtr MakeContact(const std::string& name, std::string addresses, std::string notes,
                       const std::string& fieldText)
{
    addresses = Trim(addresses);
    // Detach passes the new node from the wrapper to this function, which returns it to the
    // caller.
    ZContact made;
    xmlNodePtr contact = made.Detach();
    XmlSetAttrString(contact, "source", "pbdimport");
    XmlSetDateTime(contact, "createdate", UtcSystemTimeNow());
    if (!name.empty())
        AddChild(contact, "fn", name);
    notes = ReplaceAll(notes, "\r\n", "\n", false);
    if (!notes.empty())
        AddChild(contact, "notes", notes);
    // Such an entry becomes a contact with at most a name and notes.
    if (addresses.empty())
        return contact;
    // One line, at most one item and no field text make a person. "Ann, Bob" has two items and
    // becomes a list, and so does a single address that comes with field text.
    const bool person = addresses.find('\n') == std::string::npos && CsvList(addresses, true, true).size() <= 1 &&
                        fieldText.empty();
    if (person) {
        addresses = ReplaceAll(ReplaceAll(addresses, "\r\n", "", false), "\n", "", false);
        // Text that does not pass as an address is still kept, unchanged, as the "email" value.
        if (IsAddressList(addresses))
            AddPersonAddress(contact, name, addresses);
        else
            AddChild(contact, "email", addresses);
    } else {
        SetContactTypeAttr(contact, "type", CONTACT_TYPE_OUTBOUND_MAILING_LIST);
        AddChild(contact, "outboundaddresslist", ReplaceAll(addresses, "\r\n", "\n", false));
        xmlNodePtr field = AddChild(contact, "fieldtext", fieldText);
        // The "fieldtext" element is written even when empty; this flag tells whether its text
        // applies.
        XmlSetAttrBool(field, "usefieldtext", !fieldText.empty());
    }
    return contact;
}

} // namespace oldaddressbook

// ---- the old book ------------------------------------------------------------------

AdrsBook::AdrsBook()
    : m_file(std::make_unique<BlkFile>(HomePath(kOldAddressBookFileName), kBlockSizeHint, false))
{
    LoadIndex();
    // Both conditions are needed: a file that has content but yields no entries must not be
    // written to. The committed record holds no bytes, so a later load stops at the header and
    // finds an empty, undamaged index.
    if (m_entries.empty() && m_file->GetLength() == 0) {
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.CommitAndSync();
    }
}

// Defined here because BlkFile is only declared in the header, and unique_ptr needs the complete
// type to destroy it.
AdrsBook::~AdrsBook() = default;

void AdrsBook::LoadIndex()
{
    using namespace oldaddressbook;
    StoreReader reader(m_file.get(), kIndexBlock);
    uint32_t header[3] = {kIndexHeaderSize, 1, 0};
    if (!ReadHeader(reader, kIndexHeaderSize, header))
        return;
    const uint32_t count = header[2];
    // A count above the limit marks the index as damaged, yet the entries up to the limit are
    // still loaded.
    m_indexDamaged = count > kMaxEntries;
    for (uint32_t i = 0; i < std::min(count, kMaxEntries); ++i) {
        uint8_t head[8];
        // The length is checked before the name is read, because the buffer below holds exactly
        // kMaxNameLength bytes.
        if (reader.Read(head, 8) != 8 || GetLE32(head + 4) > kMaxNameLength) {
            m_indexDamaged = true;
            break;
        }
        const uint32_t length = GetLE32(head + 4);
        char name[kMaxNameLength];
        if (reader.Read(name, length) != length) {
            m_indexDamaged = true;
            break;
        }
        // The stored length includes the terminator, so 5 gives 4 characters; a length of 0 is
        // handled apart because subtracting from it would wrap around.
        std::string text(name, length ? length - 1 : 0);
        if (const size_t nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        m_entries.push_back(Entry{GetLE32(head), std::move(text)});
    }
    // Runs after a damaged entry too. Entries with equal names keep their file order, and the
    // indexes given to GetName and GetTexts refer to this sorted order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return StrICmp(a.name.c_str(), b.name.c_str()) < 0; });
}

std::string AdrsBook::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[size_t(index)].name : std::string();
}

bool AdrsBook::GetTexts(int index, std::string& addresses, std::string& notes, std::string& fieldText)
{
    using namespace oldaddressbook;
    addresses.clear();
    notes.clear();
    fieldText.clear();
    if (index < 0 || index >= GetCount())
        return false;
    const uint32_t block = m_entries[size_t(index)].block;
    // A chain that cannot be followed is a read error, not a short text.
    std::vector<chain::ChainBlock> blocks;
    if (!chain::ReadChainBlocks(*m_file, block, nullptr, blocks))
        return false;
    StoreReader reader(m_file.get(), block);
    uint32_t header[5] = {kPersonHeaderSize, 1, 0, 0, 0};
    if (!ReadHeader(reader, kPersonHeaderSize, header))
        return false;
    // The texts lie one after another behind the header, and each read moves the reader on, so
    // this order is fixed. With a stored header size of 16, the texts start at byte 16 and the
    // third length stays 0.
    addresses = ReadText(reader, header[2]);
    notes = ReadText(reader, header[3]);
    fieldText = ReadText(reader, header[4]);
    return true;
}

AdrsBookView::AdrsBookView() : View(DocKey(DK_AdrsBook, 0)) {}

// ---- the conversion --------------------------------------------------------------------

void ConvertOldAddressBook() { ConvertOldAddressBook(ZabMgr::Program()); }

void ConvertOldAddressBook(ZabMgr& book)
{
    using namespace oldaddressbook;
    if (!book.GetDocument() || XmlHasAttrNamed(book.GetRoot(), "pbdimport"))
        return;
    try {
        // The view keeps the old book alive, so the pointer taken from it is valid only inside
        // this block. Opening the file may throw, which is why it happens within the try.
        AdrsBookView view;
        wxBusyCursor busy;
        AdrsBook* old = view.GetBook();
        for (int i = 0; i < old->GetCount(); ++i) {
            const std::string name = old->GetName(i);
            std::string addresses, notes, fieldText;
            if (!old->GetTexts(i, addresses, notes, fieldText)) {
                // If the entry at index 3 of 10 fails, 3 contacts have been added and the message
                // counts 10 - 3 - 1 = 6 entries after it.
                LogConversionError(Format("the entry \"%s\" could not be read; it and the %d after it were not "
                                          "converted.",
                                          name.c_str(), old->GetCount() - i - 1));
                break;
            }
            book.AddContact(MakeContact(name, addresses, notes, fieldText));
        }
        if (old->IsIndexDamaged())
            LogConversionError(Format("the index is damaged after its entry %d; the entries after it were not "
                                      "converted.",
                                      old->GetCount()));
    } catch (const std::exception& e) {
        LogConversionError(e.what());
    }
    {
        // The stamp lies outside the try, so it is set after a failure as well; otherwise the next
        // run would add the contacts already converted a second time. The inner block ends the
        // lock before Save is called.
        ZabMgr::Lock lock(book);
        XmlSetAttrString(book.GetRoot(), "pbdimport", FormatZabDateTime(UtcSystemTimeNow()));
    }
    book.Save();
}
