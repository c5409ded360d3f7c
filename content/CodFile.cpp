/*
 * Reads the shared directory's code files into charsets and builds the charset for a code page
 * that has no file. The FileCharset constructor drives a CodFile over one stream: header fields
 * first, then the checks, then the byte lines, which end as 256 entry pointers, mostly into the
 * registry's shared CharTable. Names of other charsets stay raw text until Init, which looks them
 * up among the charsets registered by then. After that the outbound and inbound lists answer
 * lookups and fill the user's choices. Problems go to a log file, and some of them also make the
 * code file invalid.
 */
#include "content/CodFile.h"

#include "base/Format.h"
#include "base/Hash.h"
#include "base/UiStrings.h"
#include "content/CharsetMgr.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"
#include "settings/ProgramPaths.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace codfile {

// The limit excludes the terminator: a message of 1500 characters is cut to its first 1023 before
// it is logged.
constexpr size_t kMaxMessage = 1023;

// The log is opened and closed again for each line, so no handle is held between messages. If it
// cannot be opened the line is dropped silently, and the reading of the code file goes on.
void AppendLogLine(const std::string& line)
{
    std::string path = platform::ToOsPath(HomePath(kCodErrorFile));
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::string text = line + "\r\n";
    const char* p = text.data();
    size_t left = text.size();
    // write may take fewer bytes than asked, so the loop continues after the part that was taken.
    // An error or a count of 0 gives up the rest of the line.
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    close(fd);
}

std::string FormatMessage(const char* format, va_list args)
{
    char buffer[kMaxMessage + 1];
    vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

std::string TrimValue(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

bool IsBlank(const std::string& text) { return TrimValue(text).empty(); }

// An unsigned number in C notation that must be a number to its last character.
bool ParseWholeNumber(const std::string& token, unsigned long& value)
{
    // strtoul accepts a sign and would turn "-1" into a huge value, so signed tokens are refused
    // first. Base 0 reads "0x41" as 65 and "010" as 8, while "12a" fails because the end pointer
    // stops at the "a". errno is cleared beforehand because strtoul sets it on overflow but never
    // resets it.
    if (token.empty() || token[0] == '-' || token[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    value = strtoul(token.c_str(), &end, 0);
    return end && *end == 0 && errno == 0;
}

// The check used when the FileCharset constructor gets no callback, so that the constructor can
// call it without a null test.
bool NameTakenNever(CharsetMgrX&, const std::string&) { return false; }

} // namespace codfile

// Needs just the file name, so Init can still report problems after the CodFile is gone. Unlike
// CodFile::Error it leaves the validity of the file as it is.
void LogCodFileError(const std::string& fileName, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = codfile::FormatMessage(format, args);
    va_end(args);
    codfile::AppendLogLine(SharedPath(fileName) + ": " + message);
}

// ---- the code-strings table ----------------------------------------------------------

void CodeStrings::Parse(const char* text, size_t length)
{
    // Splits at CR and skips one LF after it. The key ends at the first blank and the rest is the
    // value, so "west Western Europe" stores "Western Europe" under "west". A line without a
    // blank, or with nothing after it, is passed over.
    size_t i = 0;
    while (i < length) {
        size_t start = i;
        while (i < length && text[i] != '\r')
            ++i;
        if (i >= length)
            break;  // a last line without CR is not taken
        std::string line(text + start, i - start);
        ++i;
        if (i < length && text[i] == '\n')
            ++i;
        size_t blank = line.find(' ');
        if (blank == std::string::npos || blank + 1 >= line.size())
            continue;
        std::string key = line.substr(0, blank);
        std::string value = line.substr(blank + 1);
        auto& bucket = m_buckets[HashString(key.c_str()) % kBuckets];
        // A repeated key takes the text of its last line, and m_size counts distinct keys.
        bool replaced = false;
        for (auto& kv : bucket)
            if (kv.first == key) {
                kv.second = value;
                replaced = true;
            }
        if (!replaced) {
            bucket.emplace_back(std::move(key), std::move(value));
            ++m_size;
        }
    }
}

void CodeStrings::Load()
{
    CharBuf buffer;
    if (Resources::ReadFile(false, "RESID_CODSTRINGS", buffer) && buffer.Data())
        Parse(buffer.Data(), strlen(buffer.Data()));
}

const std::string* CodeStrings::Find(const std::string& key) const
{
    for (const auto& kv : m_buckets[HashString(key.c_str()) % kBuckets])
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

// With "Western#west" the table is asked for "west". When the key is unknown or the table is null,
// the result is "Western", so the key never reaches the user. A value without "#" comes back
// unchanged.
std::string ResolveCodeString(const std::string& value, const CodeStrings* table)
{
    size_t hash = value.find('#');
    if (hash == std::string::npos)
        return value;
    if (table)
        if (const std::string* text = table->Find(value.substr(hash + 1)))
            return *text;
    return value.substr(0, hash);
}

// ---- CodFile ------------------------------------------------------------------------------

CodFile::CodFile(const std::string& fileName) : m_fileName(fileName)
{
    m_stream.open(platform::ToOsPath(SharedPath(fileName)), std::ios::binary);
    if (!m_stream.is_open()) {
        Error("Unable to open file");
        return;
    }
    m_reader = std::make_unique<LineCopier>(m_stream);
}

void CodFile::Log(const char* format, va_list args)
{
    std::string message = codfile::FormatMessage(format, args);
    codfile::AppendLogLine(SharedPath(m_fileName) + " (line " + std::to_string(LineNumber()) + ") : " + message);
}

void CodFile::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Log(format, args);
    va_end(args);
    // Nothing sets the flag back to true, so one error anywhere in the file is still seen by a
    // later IsValid. Warning differs from Error just by leaving the flag alone.
    m_valid = false;
}

void CodFile::Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Log(format, args);
    va_end(args);
}

// Both the empty line that starts the body and the end of the text finish the header, so a file
// without code lines is read too. The reader is then left where ReadCodeLines goes on.
bool CodFile::NextField(std::string& name, std::string& value)
{
    if (!m_reader)
        return false;
    int id = m_reader->NextLine(&name);
    if (id == MsgField::BodyStart || id == MsgField::TextEnd)
        return false;
    value = codfile::TrimValue(m_reader->ReadHeaderField(0));
    return true;
}

// Must follow the last NextField, since both move the same reader. The caller fills the arrays
// with defaults beforehand, because bytes without a code line are not touched here. Reading stops
// at the first bad line, and the pairs before it stay applied.
bool CodFile::ReadCodeLines(uint16_t values[256], bool encodable[256])
{
    if (!m_reader)
        return false;
    bool applied = false;
    while (m_reader->ReadLine()) {
        std::string line = m_reader->GetLine();
        m_reader->Consume();
        size_t comment = line.find_first_of("#;");
        if (comment != std::string::npos)
            line.resize(comment);
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::vector<std::string> tokens = SplitCharsetTokens(line);
        if (tokens.size() < 2) {
            Error("The code line is not in the correct format");
            return applied;
        }
        unsigned long byte = 0, unicode = 0;
        if (!codfile::ParseWholeNumber(tokens[0], byte) || byte > 255) {
            // A bad number ends the reading without making the file invalid, whereas a line with
            // fewer than two tokens does so through Error.
            LogCodFileError(m_fileName, "The code value \"%.200s\" is an invalid number", tokens[0].c_str());
            return applied;
        }
        if (!codfile::ParseWholeNumber(tokens[1], unicode) || unicode > 0x1FFFF) {
            LogCodFileError(m_fileName, "The Unicode value \"%.200s\" is an invalid number", tokens[1].c_str());
            return applied;
        }
        // The range up to 0x1FFFF carries a flag above the 16-bit character: 0x20AC stores 0x20AC
        // as encodable, and 0x120AC stores the same character for reading only.
        values[byte] = uint16_t(unicode & 0xFFFF);
        encodable[byte] = unicode < 0x10000;
        applied = true;
    }
    return applied;
}

// ---- FileCharset --------------------------------------------------------------------------

FileCharset::FileCharset(CharsetMgrX& registry, int32_t number) : TableCharset(registry.Table(), number) {}

FileCharset::~FileCharset() = default;

FileCharset::FileCharset(CharsetMgrX& registry, const std::string& fileName, int32_t number,
                         bool (*nameTaken)(CharsetMgrX&, const std::string&))
    : TableCharset(registry.Table(), number), m_fileName(fileName)
{
    if (!nameTaken)
        nameTaken = codfile::NameTakenNever;
    CodFile file(fileName);
    m_valid = file.IsValid();
    if (!m_valid)
        return;

    unsigned long version = 0;
    std::string name, value;
    // A repeated Name or Description replaces the earlier one, but each Outbound-Charsets line
    // adds a list. The charset names in these fields are stored unparsed, for Init to resolve.
    while (file.NextField(name, value)) {
        if (SameCharsetName(name, "Version")) {
            version = strtoul(value.c_str(), nullptr, 0);
        } else if (SameCharsetName(name, "Name")) {
            m_name = value;
        } else if (SameCharsetName(name, "Description")) {
            m_description = value;
        } else if (SameCharsetName(name, "Codepage")) {
            SetCodePageText(value);
        } else if (SameCharsetName(name, "Charset")) {
            SetAliasList(value);
        } else if (SameCharsetName(name, "Outbound-Charsets")) {
            auto list = std::make_unique<CharsetList>();
            list->raw = value;
            m_outbound.push_back(std::move(list));
        } else if (SameCharsetName(name, "Inbound-Charsets")) {
            m_inboundNames = value;
        } else if (name.empty() || name[0] != '#') {
            file.Warning("(Warning) Unknown field \"%.200s\" ignored", name.c_str());
        }
    }

    // The checks form one chain, so a file with several faults logs just the first. A missing
    // Version leaves 0 and fails here.
    if (version != 1) {
        file.Error("The Version number %u is not equal to %u", unsigned(version), 1u);
    } else if (codfile::IsBlank(m_name)) {
        file.Error("The Name declaration is missing or blank");
    } else if (codfile::IsBlank(m_description)) {
        file.Error("The Description declaration is missing or blank");
    } else if (codfile::IsBlank(m_codePageText) && codfile::IsBlank(m_mimeName)) {
        file.Error("Both the Codepage and Charset declarations are missing or blank");
    }
    m_valid = file.IsValid();
    if (!m_valid)
        return;
    m_description = ResolveCodeString(m_description, registry.GetCodeStrings());

    // A second file of a registered name is rejected before it marks any character
    // under a number that the next file will take.
    if (nameTaken(registry, m_name)) {
        // m_valid stays true for a duplicate, so a caller has to ask IsDuplicate as well as
        // IsValid. The 256 entries have not been filled at this point.
        m_duplicate = true;
        return;
    }

    uint16_t values[256];
    bool encodable[256];
    for (int b = 0; b < 256; ++b) {
        // 0xFFFF marks a byte without a character. The defaults are in place before the code lines
        // are read, so a code line can also override an ASCII byte.
        values[b] = b < 0x80 ? uint16_t(b) : 0xFFFF;
        encodable[b] = true;
    }
    bool hasCodes = file.ReadCodeLines(values, encodable);
    m_valid = file.IsValid();
    if (!m_valid)
        return;

    if (m_codePage == -1) {
        m_codePageValid = false;
        m_multiByte = false;
    } else {
        // A maximum character size of 0 marks the code page as not valid, and a size above 1 makes
        // the charset multi-byte.
        unsigned size = platform::CodePageMaxCharSize(unsigned(m_codePage));
        m_codePageValid = size != 0;
        m_multiByte = size > 1;
    }
    m_hasTable = hasCodes;
    SetOwnUnmapped(registry);
    // Byte 0x80 without an assignment shows the two cases: if the file had code lines it gets the
    // shared table's entry for 0xFFFF, and if it had none it points to this charset's own unmapped
    // entry. That pointer goes into the object itself, so a FileCharset has to stay at its
    // address.
    for (int b = 0; b < 256; ++b) {
        if (values[b] != 0xFFFF || hasCodes)
            m_entries[b] = m_table.GetOrAdd(values[b], m_number, encodable[b]);
        else
            m_entries[b] = &m_ownUnmapped;
    }
}

// Builds the entry for bytes without a known character. Its bits are charset numbers, as in the
// shared table: 1 and 2 are UTF-7 and UTF-8, 3 and 4 the remaining built-in charsets, and the last
// one is this charset itself.
void FileCharset::SetOwnUnmapped(CharsetMgrX& registry)
{
    m_ownUnmapped = CharEntry{};
    m_ownUnmapped.code = 0xFFFF;
    m_ownUnmapped.index = '?';
    if (IsUnicodeCapable(false)) {
        m_ownUnmapped.Set(1);
        m_ownUnmapped.Set(2);
    }
    for (int k = 3; k <= 4; ++k)
        if (Charset* iso = registry.GetCharset(k); iso && iso->IsCompatible(*this))
            m_ownUnmapped.Set(k);
    if (HasMimeName())
        m_ownUnmapped.Set(m_number);
}

bool ParseCharsetNames(std::vector<Charset*>& list, const std::string& text, CharsetMgrX& registry,
                       const char* fieldName, const Charset& owner, const std::string& fileName)
{
    std::vector<std::string> tokens = SplitCharsetTokens(text);
    for (const std::string& token : tokens) {
        // FindByName answers with the none charset instead of null for an unknown name, hence the
        // IsNone test. One unknown name does not spoil the rest of the list.
        Charset* charset = registry.FindByName(token, false);
        if (charset->IsNone()) {
            LogCodFileError(fileName, "The %.200s name \"%.200s\" is unknown", fieldName, token.c_str());
            continue;
        }
        if (charset->IsCompatible(owner))
            list.push_back(charset);
    }
    if (tokens.empty())
        LogCodFileError(fileName, "The %.200s Charset list is blank", fieldName);
    // The list is never left empty. Init ignores the failure for the inbound list, which then
    // works with ASCII alone, while ResolveList passes it on and the outbound list is dropped.
    if (list.empty()) {
        list.push_back(registry.GetAscii());
        return false;
    }
    return true;
}

// Takes "west Western Europe#we, latin1, utf8" apart: the name is "west", the description runs to
// the first comma and is resolved through the code strings, and "latin1" and "utf8" go to
// ParseCharsetNames. Without a comma there are no charset names and the list fails.
bool FileCharset::ResolveList(CharsetMgrX& registry, CharsetList& list)
{
    const std::string& raw = list.raw;
    size_t i = raw.find_first_not_of(" ,");
    if (i == std::string::npos) {
        LogCodFileError(m_fileName, "The Outbound-Charsets field is blank");
        return false;
    }
    size_t end = raw.find_first_of(" ,", i);
    list.name = raw.substr(i, end == std::string::npos ? std::string::npos : end - i);
    std::string rest = end == std::string::npos ? std::string() : raw.substr(end);
    size_t comma = rest.find(',');
    std::string description = codfile::TrimValue(rest.substr(0, comma));
    if (description.empty()) {
        LogCodFileError(m_fileName, "The Outbound-Charsets Description is blank");
        return false;
    }
    list.description = ResolveCodeString(description, registry.GetCodeStrings());
    std::string names = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    return ParseCharsetNames(list.charsets, names, registry, "Outbound-Charsets", *this, m_fileName);
}

// The code strings exist just while the registry is built, so a later call would show the plain
// text of the descriptions. A charset without a code page resolves nothing and keeps an empty
// inbound list.
void FileCharset::Init(CharsetMgrX& registry)
{
    if (!HasCodePage())
        return;
    ParseCharsetNames(m_inbound, m_inboundNames, registry, "Inbound-Charsets", *this, m_fileName);
    // The index stays put after an erase because the next list has moved into its place.
    for (size_t i = 0; i < m_outbound.size();) {
        if (ResolveList(registry, *m_outbound[i]))
            ++i;
        else
            m_outbound.erase(m_outbound.begin() + ptrdiff_t(i));
    }
    // From here on a charset with a code page has at least one outbound list, which
    // FindOutboundList relies on for its fallback.
    if (m_outbound.empty()) {
        auto list = std::make_unique<CharsetList>();
        list->name = "ascii";
        list->description = Resources::GetString(10732);
        list->charsets.push_back(registry.GetAscii());
        m_outbound.push_back(std::move(list));
    }
}

// An unknown name, such as one from an old setting, gives the first list. Null comes back just
// when there is no list at all.
const CharsetList* FileCharset::FindOutboundList(std::string_view name) const
{
    for (const auto& list : m_outbound)
        if (SameCharsetName(list->name, name))
            return list.get();
    return m_outbound.empty() ? nullptr : m_outbound.front().get();
}

// The first match in the order of the Inbound-Charsets field wins. When nothing matches, out keeps
// the caller's value.
bool FileCharset::FindInboundCharset(std::string_view mimeName, Charset*& out) const
{
    for (Charset* charset : m_inbound)
        if (charset->MatchesAlias(mimeName)) {
            out = charset;
            return true;
        }
    return false;
}

namespace codfile {

std::string CharsetItemText(const Charset& c)
{
    return Format("%.200s (%.200s)", c.GetDescription().c_str(), c.GetMimeName().c_str());
}

} // namespace codfile

void FileCharset::FillListControls(ChoiceItems& newsLists, ChoiceItems& mailLists, ChoiceItems& messageCharsets) const
{
    for (ChoiceItems* items : {&newsLists, &mailLists}) {
        items->items.clear();
        for (const auto& list : m_outbound) {
            std::string text = list->description + " (";
            for (size_t i = 0; i < list->charsets.size(); ++i) {
                if (i)
                    text += ", ";
                text += list->charsets[i]->GetMimeName();
            }
            text += ")";
            // The item data is the address of a list this charset owns, so the items must not
            // outlive the charset.
            items->items.push_back({text, ItemData(list.get())});
        }
    }
    messageCharsets.items.clear();
    for (Charset* charset : m_inbound)
        messageCharsets.items.push_back({codfile::CharsetItemText(*charset), ItemData(charset)});
}

// The first item has data 0 and is selected by default. With keep, a second item stands for the
// current charset and is selected; without keep, the selection moves to the current charset if an
// outbound list holds it.
void FileCharset::FillCharsetChoice(ChoiceItems& choice, const Charset* current, bool keep) const
{
    choice.items.clear();
    choice.items.push_back({Resources::GetString(10641), 0});
    int selection = 0;
    if (current && keep) {
        choice.items.push_back({FormatMsg(10642, current->GetDescription().c_str(), current->GetMimeName().c_str()),
                                kKeepCurrentItem});
        selection = 1;
    }
    for (const auto& list : m_outbound)
        for (Charset* charset : list->charsets) {
            std::string text = codfile::CharsetItemText(*charset);
            // A charset may be on several outbound lists, and the comparison of the shown texts
            // lets it appear once.
            if (choice.Find(text) >= 0)
                continue;
            choice.items.push_back({text, ItemData(charset)});
            if (!keep && charset == current)
                selection = int(choice.items.size()) - 1;
        }
    choice.selection = std::min(selection, int(choice.items.size()) - 1);
}

// Offers the outbound charsets that can hold the whole text. n counts the distinct byte values in
// use: with 40 of them, a charset that maps 39 is left out. The list can end up empty, with
// selection still 0.
void FileCharset::FillEncodableList(ChoiceItems& list, const UsedBytes used) const
{
    list.items.clear();
    int n = 0;
    for (int b = 0; b < 256; ++b)
        if (used[b])
            ++n;
    for (const auto& outbound : m_outbound)
        for (Charset* charset : outbound->charsets) {
            std::string text = codfile::CharsetItemText(*charset);
            if (list.Find(text) >= 0 || CountMappable(*charset, used) < n)
                continue;
            list.items.push_back({text, ItemData(charset)});
        }
    list.selection = 0;
}

// ---- SystemCharset --------------------------------------------------------------------------

SystemCharset::SystemCharset(CharsetMgrX& registry, int32_t number, unsigned codePage) : FileCharset(registry, number)
{
    m_name = "system";
    m_description = Resources::GetString(10736);
    SetCodePageText(std::to_string(codePage));
    m_multiByte = platform::CodePageMaxCharSize(codePage) > 1;
    m_hasTable = false;
    m_codePageValid = true;
    m_valid = true;
    SetOwnUnmapped(registry);
    for (int b = 0; b < 256; ++b) {
        char byte = char(b);
        char16_t unit[2];
        size_t n = platform::CodePageToWide(codePage, true, &byte, 1, unit, 2);
        // A byte has a character of its own when it converts to exactly one UTF-16 unit and does
        // not begin a longer sequence. On code page 932 byte 0x81 is a lead byte and gets the
        // unmapped entry, while 0x41 becomes "A".
        bool none = n != 1 || (m_multiByte && platform::IsCodePageLeadByte(codePage, (unsigned char)b));
        m_entries[b] = none ? &m_ownUnmapped : m_table.GetOrAdd(unit[0], number, true);
    }

    std::vector<Charset*> all;
    // GetDefaultList takes in the code-file charsets, so they must be registered before this
    // object is built. UTF-7 is accepted for reading but left out of the "all" list for writing.
    registry.GetDefaultList(m_inbound, false);
    registry.GetDefaultList(all, true);
    struct ListDef {
        const char* name;
        uint32_t description;
        std::vector<Charset*> charsets;
    };
    // The order matters: "all" comes first and is therefore what FindOutboundList returns for an
    // unknown name. The lists are complete here, which is why Init does nothing for this class.
    ListDef defs[] = {
        {"all", 10735, all},
        {"utf8", 10734, {registry.GetAscii(), registry.GetUtf8()}},
        {"utf7", 10733, {registry.GetAscii(), registry.GetUtf7()}},
        {"ascii", 10732, {registry.GetAscii()}},
    };
    for (ListDef& def : defs) {
        auto list = std::make_unique<CharsetList>();
        list->name = def.name;
        list->description = Resources::GetString(def.description);
        list->charsets = def.charsets;
        m_outbound.push_back(std::move(list));
    }
}
