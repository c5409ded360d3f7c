// Address import and export without windows: the CSV records and their column map,
// the import of a CSV stream or an XML file into a book, and the copy of a whole book
// written to a file. The dialogs, the progress window and the messages around them
// are addressbook/windows/AddressTransfer.h.
//
// An import merges each contact by the book's import rule (ZabMgr::ImportContactNode:
// added when no stored contact or several match, merged into the one that matches
// when replacing is allowed, skipped otherwise). The book's notices are held while it
// runs and the whole import is announced once (ZabReplaced) after one save; an error
// inside the loop still saves what came in and lets the notices run again.
#pragma once

#include "base/DelimitedList.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ContactMetaData;
class ZabMgr;
namespace platform {
class CodePage;
}

// What an import counted: contacts added and merged, and a third count that nothing
// increments (the summary shows it).
struct ImportCounts {
    int added = 0;
    int merged = 0;
    int other = 0;
    void Count(int importResult);
};

// How an import shows its progress: the windows' progress window, or a test's.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // Shows the progress with that many steps.
    virtual void Start(uint32_t range) = 0;
    virtual void SetPosition(uint32_t position) = 0;
    // The user asked to stop.
    virtual bool IsCancelled() = 0;
};

// One CSV record: characters up to a line feed outside double quotes or the end of
// the stream. Quotes toggle the quoted state and are kept; a carriage return is
// dropped outside quotes and kept inside; the ending line feed is taken and not kept.
// The stream's eof() tells afterwards whether the record ended at the stream's end.
std::string ReadCsvRecord(std::istream& in);

// Where each CSV column's cells go: per column a template element (the contact data
// element's name, perhaps a "context") or none, and the special columns (-1: none).
class CsvColumnMap {
public:
    CsvColumnMap() = default;
    ~CsvColumnMap();
    CsvColumnMap(const CsvColumnMap&) = delete;
    CsvColumnMap& operator=(const CsvColumnMap&) = delete;

    // Maps the header's column names over the definitions; a column that none
    // describes (and that is no name column) gets a new user-defined definition.
    void Build(ContactMetaData& metadata, const TextItemList& columns);
    // A new contact of one record's cells; the caller owns it.
    xmlNodePtr MakeContact(const TextItemList& cells) const;

    const std::vector<xmlNodePtr>& GetTemplates() const { return m_templates; }
    int home = -1;
    int work = -1;
    int first = -1;
    int middle = -1;
    int last = -1;

private:
    std::vector<xmlNodePtr> m_templates;
};

enum class CsvImportResult {
    NoHeader,         // the stream ended inside the header: nothing imported, no message
    EmptyColumnName,  // a column without a name: nothing changed
    Imported,
};

// The CSV import of a stream opened on the file: header, column map (the book's
// metadata stored with any new definitions), then every record. A last record that
// ends at the end of the stream without a line end is imported unless it is empty.
// Cannot be cancelled.
CsvImportResult ImportCsvStream(ZabMgr& book, std::istream& in, bool replace, ImportProgress& progress,
                                ImportCounts& counts);
// The contacts ("//*/contact") of an XML file in document order, until the user
// cancels. False when the file does not load as XML (nothing imported).
bool ImportXmlFile(ZabMgr& book, const std::string& path, bool replace, ImportProgress& progress,
                   ImportCounts& counts);

// A copy of the whole book (root "addressbook" with its attributes, metadata and
// contacts) written to the path as a whole (platform/FileReplace.h). 0, or the error
// number of the call that failed.
uint32_t WriteAddressBookCopy(ZabMgr& book, const std::string& path);

// The text cut to at most that many characters, never inside one, in the code page
// given (null: the ANSI code page).
std::string CutToCharacters(const std::string& text, size_t characters, const platform::CodePage* page = nullptr);
