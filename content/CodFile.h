// Code files: every charset beyond the built-in ones is described by a ".cod" file
// in the shared directory.
//
// Format (8-bit text, read as header fields; lines cut at 1997 characters, counted
// from 1). A header of "Field: value" lines (continuation lines start with a blank
// or tab) ends at the first empty line:
//   Version             must be 1
//   Name                the charset's name in lists and settings (required)
//   Description         text shown to the user, "text#key" (required)
//   Codepage            the Windows code page number
//   Charset             MIME names; the first is the one written
//                       (at least one of Codepage and Charset)
//   Outbound-Charsets   "list-name description, charset names" (repeatable)
//   Inbound-Charsets    charset names the charset can display
// Fields starting with '#' are silently ignored; other unknown fields are warned
// about. After the empty line, one "byte unicode" pair per line ('#' or ';' starts a
// comment; numbers in C notation). A Unicode value of 0x10000 or more assigns the
// character value-0x10000 for reading only. Unassigned bytes 0x00-0x7F are ASCII,
// unassigned bytes 0x80-0xFF have no character.
//
// Problems go to CODERROR.TXT in the home directory, one line each, ended by CR LF:
//   "<path> (line <n>) : <message>" for a file's own errors and warnings,
//   "<path>: <message>" for file-level errors.
#pragma once

#include "content/Charset.h"
#include "content/LineCopier.h"

#include <fstream>
#include <map>
#include <memory>

// The name of the log file.
constexpr const char* kCodErrorFile = "CODERROR.TXT";

// Appends "<shared path of file>: <message>" to the log.
void LogCodFileError(const std::string& fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The translation table of descriptions (archive entry "RESID_CODSTRINGS"): lines of
// "key value" ended by CR; lives only while the registry is built.
class CodeStrings {
public:
    void Parse(const char* text, size_t length);
    // Reads the archive entry; empty when it is missing.
    void Load();
    const std::string* Find(const std::string& key) const;
    size_t BucketCount() const { return kBuckets; }
    size_t Size() const { return m_size; }

private:
    static constexpr size_t kBuckets = 389;  // NextHashSize(199)
    std::vector<std::pair<std::string, std::string>> m_buckets[kBuckets];
    size_t m_size = 0;
};

// The "text#key" rule: the table's text for the key when found, else the text.
std::string ResolveCodeString(const std::string& value, const CodeStrings* table);

class CodFile {
public:
    explicit CodFile(const std::string& fileName);
    bool IsValid() const { return m_valid; }
    uint32_t LineNumber() const { return m_reader ? m_reader->GetLineNumber() : 0; }
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The next header field's name and trimmed value; false at the end of the header.
    bool NextField(std::string& name, std::string& value);
    // Reads the code lines into the arrays; true when at least one line was applied.
    bool ReadCodeLines(uint16_t values[256], bool encodable[256]);
    const std::string& FileName() const { return m_fileName; }

private:
    void Log(const char* format, va_list args);

    std::string m_fileName;
    std::ifstream m_stream;
    std::unique_ptr<LineCopier> m_reader;
    bool m_valid = true;
};

class FileCharset : public TableCharset {
public:
    // Reads the header and checks it; `nameTaken` answers whether a charset of the
    // name is registered already. A file whose name is taken enters no character
    // into the table (IsDuplicate()).
    FileCharset(CharsetMgrX& registry, const std::string& fileName, int32_t number,
                bool (*nameTaken)(CharsetMgrX&, const std::string&) = nullptr);
    ~FileCharset() override;

    bool IsValid() const { return m_valid; }
    bool IsDuplicate() const { return m_duplicate; }
    const std::string& FileName() const { return m_fileName; }
    const std::vector<std::unique_ptr<CharsetList>>& OutboundLists() const { return m_outbound; }
    const std::vector<Charset*>& InboundCharsets() const { return m_inbound; }
    const CharEntry* OwnUnmapped() const { return &m_ownUnmapped; }

    void Init(CharsetMgrX& registry) override;
    const CharsetList* FindOutboundList(std::string_view name) const override;
    bool FindInboundCharset(std::string_view mimeName, Charset*& out) const override;
    void FillListControls(ChoiceItems& newsLists, ChoiceItems& mailLists, ChoiceItems& messageCharsets) const override;
    void FillCharsetChoice(ChoiceItems& choice, const Charset* current, bool keep) const override;
    void FillEncodableList(ChoiceItems& list, const UsedBytes used) const override;

protected:
    FileCharset(CharsetMgrX& registry, int32_t number);  // for SystemCharset
    void SetOwnUnmapped(CharsetMgrX& registry);
    bool ResolveList(CharsetMgrX& registry, CharsetList& list);

    std::vector<std::unique_ptr<CharsetList>> m_outbound;
    bool m_valid = false;
    bool m_duplicate = false;
    CharEntry m_ownUnmapped;
    std::string m_inboundNames;
    std::vector<Charset*> m_inbound;
    std::string m_fileName;
};

class SystemCharset : public FileCharset {
public:
    SystemCharset(CharsetMgrX& registry, int32_t number, unsigned codePage);
    void Init(CharsetMgrX&) override {}
};

// Fills the list from charset names (Name, case-insensitive, with a MIME name): an
// unknown name is logged, an incompatible charset skipped. An empty result gets
// ASCII and is a failure.
bool ParseCharsetNames(std::vector<Charset*>& list, const std::string& text, CharsetMgrX& registry,
                       const char* fieldName, const Charset& owner, const std::string& fileName);
