#include "settings/IniText.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/Regexp.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"

#include <cerrno>
#include <unistd.h>
#include <unordered_map>

namespace {

// Groups: 3 the section of a header, 5 the key of a key line (4 with its '='), 7 the
// tag of an opening line, 9 the tag of a closing line.
const char kLineGrammar[] =
    "^[ \t]*((\\[([a-zA-Z0-9\\-_]+)\\])|(([a-zA-Z0-9\\-_]+)[ \t]*=)|(<([a-zA-Z0-9\\-_]+)>)|(</([a-zA-Z0-9\\-_]+)>))";

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A key line's value: after the '=' and any blanks; when it then starts with a
// double quote, the text up to the line's last double quote (or, without a second
// one, the rest of the line with the quote); otherwise the rest of the line as it is.
std::string_view KeyValue(std::string_view line, size_t afterEquals)
{
    size_t at = afterEquals;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    std::string_view value = line.substr(at);
    if (!value.empty() && value[0] == '"') {
        size_t last = value.rfind('"');
        if (last > 0)
            return value.substr(1, last - 1);
    }
    return value;
}

} // namespace

struct IniLineReader::Grammar {
    Regexp re{kLineGrammar, true};
    std::string buffer;
    // Where the last closing line of each tag starts.
    std::unordered_map<std::string_view, size_t> lastClose;
};

IniLineReader::IniLineReader(std::string_view text) : m_text(text), m_grammar(std::make_unique<Grammar>())
{
    // Whether an opening line is ever closed depends on what follows it: note the
    // last closing line of every tag first.
    IniLine line;
    for (m_at = 0; m_at < m_text.size();) {
        Split(line);
        std::string_view content = m_text.substr(line.start, line.length);
        size_t first = content.find_first_not_of(" \t");
        if (!line.overLong && first != std::string_view::npos && content.substr(first, 2) == "</") {
            Classify(line);
            if (line.kind == IniLine::kCloseTag)
                m_grammar->lastClose[line.name] = line.start;
        }
    }
    m_at = 0;
}

IniLineReader::~IniLineReader() = default;

bool IniLineReader::Next(IniLine& line)
{
    if (m_at >= m_text.size())
        return false;
    Split(line);
    if (!line.overLong)
        Classify(line);
    if (line.kind == IniLine::kOpenTag) {
        auto it = m_grammar->lastClose.find(line.name);
        line.closed = it != m_grammar->lastClose.end() && it->second > line.start;
    }
    return true;
}

// Takes the line at the read position and moves past it.
void IniLineReader::Split(IniLine& line)
{
    line = IniLine();
    line.start = m_at;
    size_t lf = m_text.find('\n', m_at);
    size_t end = lf == std::string_view::npos ? m_text.size() : lf;
    line.next = lf == std::string_view::npos ? m_text.size() : lf + 1;
    line.overLong = end - m_at >= kIniLineBuffer;
    if (end > m_at && m_text[end - 1] == '\r')
        --end;
    line.length = end - m_at;
    m_at = line.next;
}

void IniLineReader::Classify(IniLine& line)
{
    std::string_view content = m_text.substr(line.start, line.length);
    // Only a line that starts (after blanks) with a name character, '[' or '<' can
    // match; the rest need not be tried.
    size_t first = content.find_first_not_of(" \t");
    if (first == std::string_view::npos ||
        !(IsNameChar(content[first]) || content[first] == '[' || content[first] == '<'))
        return;
    // The grammar works on NUL-terminated text; a NUL byte inside the line ends it
    // for matching as it ends a C string.
    Regexp& re = m_grammar->re;
    m_grammar->buffer.assign(content);
    if (!re.Match(m_grammar->buffer.c_str()))
        return;
    auto group = [&](int n) { return content.substr(re.MatchStart(n), re.MatchLength(n)); };
    if (re.MatchStart(3) >= 0) {
        line.kind = IniLine::kSection;
        line.name = group(3);
    } else if (re.MatchStart(5) >= 0) {
        line.kind = IniLine::kKey;
        line.name = group(5);
        line.value = KeyValue(content, re.MatchEnd(4));
    } else if (re.MatchStart(7) >= 0) {
        line.kind = IniLine::kOpenTag;
        line.name = group(7);
    } else {
        line.kind = IniLine::kCloseTag;
        line.name = group(9);
    }
}

void AppendIniValueLine(std::string& out, std::string_view key, std::string_view value)
{
    std::string text(value);
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    bool quoted = !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()) || text.front() == '"');
    out += key;
    out += quoted ? "=\"" : "=";
    out += text;
    out += quoted ? "\"\r\n" : "\r\n";
}

void AppendIniXmlBlock(std::string& out, std::string_view tag, std::string_view text)
{
    out += '<';
    out += tag;
    out += ">\r\n";
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n')
            out += "\r\n";
        else if (!(c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += c;
    }
    if (!text.empty() && text.back() != '\n')
        out += "\r\n";
    out += "</";
    out += tag;
    out += ">\r\n";
}

bool LoadIniText(const std::string& path, std::string& text, uint32_t* error)
{
    // Opening for reading and writing proves the file usable before anything is
    // parsed, and creates it (for the owner only) when it is missing.
    text.clear();
    platform::FileHandle file = platform::OpenFileAlways(path, error);
    if (file == platform::kInvalidFile)
        return false;
    char chunk[65536];
    uint64_t offset = 0;
    size_t done = 0;
    bool ok;
    while ((ok = platform::ReadFileAt(file, offset, chunk, sizeof chunk, &done, error)) && done > 0) {
        text.append(chunk, done);
        offset += done;
    }
    platform::CloseFile(file);
    return ok;
}

bool IniFile::Read(const std::string& path)
{
    std::string full = path;
    if (!Path(path).HasDirectory()) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            full = platform::FromOsPath(cwd) + "/" + path;
    }
    int found = Path::Exists(full.c_str());
    bool existed = found == 1;
    m_path = full;
    m_existed = existed;

    std::string text;
    uint32_t error = 0;
    // A missing file is only proved creatable here: the start writes the new file
    // whole, so a start that fails before leaves no empty file that the next start
    // would take for settings.
    if (!existed) {
        if (found != 0 || platform::ProbeCreateFile(full) != 0)
            throw XError(MakeXErrorCode(2, 104, 105), 0, FormatStr("Unable to open INI file %s.", full.c_str()));
        return false;
    }
    if (!LoadIniText(full, text, &error)) {
        // A file the user may read but not write says so, rather than that it
        // cannot be opened.
        bool readOnly = (error == EACCES || error == EPERM || error == EROFS) &&
                        access(platform::ToOsPath(full).c_str(), R_OK) == 0;
        if (readOnly)
            throw XError(MakeXErrorCode(2, 104, 105), 0,
                         FormatStr("Unable to write INI file %s: %s.", full.c_str(), FormatSystemError(error).c_str()));
        throw XError(MakeXErrorCode(2, 104, 105), 0, FormatStr("Unable to open INI file %s.", full.c_str()));
    }

    enum { kOutside, kInSection, kInBlock } state = kOutside;
    ParamMap* section = nullptr;
    std::string_view tag;
    size_t blockStart = 0;
    IniLineReader reader(text);
    for (IniLine line; reader.Next(line);) {
        if (line.overLong)
            continue;
        if (state == kInBlock) {
            if (line.kind != IniLine::kCloseTag || line.name != tag)
                continue;
            // The first block of a tag is kept; a later one is ignored.
            if (!m_xmlBlocks.Find(tag)) {
                std::string block;
                for (size_t i = blockStart; i < line.start; ++i) {
                    if (text[i] != '\r')
                        block += text[i];
                }
                m_xmlBlocks.Add(tag, block, false, false);
            }
            state = kOutside;
            continue;
        }
        switch (line.kind) {
        case IniLine::kSection:
            // The keys of a section repeated later in the file are ignored.
            if (FindSection(line.name)) {
                state = kOutside;
            } else {
                section = &GetSection(line.name);
                state = kInSection;
            }
            break;
        case IniLine::kKey:
            if (state != kInSection)
                break;
            // A repeated key: the later value wins and is rewritten on the earlier
            // line at the next save.
            if (IniValue* value = section->Find(line.name)) {
                value->Set(line.value);
                value->SetModified(true);
            } else {
                section->Add(line.name, line.value, false, false);
            }
            break;
        case IniLine::kOpenTag:
            if (line.closed) {
                state = kInBlock;
                tag = line.name;
                blockStart = line.next;
            }
            break;
        default:
            break;
        }
    }
    return true;
}
