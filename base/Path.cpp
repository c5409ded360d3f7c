#include "base/Path.h"

#include "base/Format.h"
#include "platform/CodePage.h"
#include "platform/FileInfo.h"
#include "platform/OsPath.h"
#include "platform/Volume.h"

#include <unistd.h>
#include <wx/filename.h>

namespace {

// ANSI text to the toolkit's Unicode form and back, through the system's form of a
// path (UTF-8 with '/'), which is also what the toolkit's Unix rules expect.
wxString ToWx(std::string_view ansi) { return wxString::FromUTF8(platform::ToOsPath(ansi)); }

std::string FromWx(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return platform::FromOsPath(std::string_view(utf8.data(), utf8.length()));
}

// Whether a path in the system's form carries an extension: its last separator or
// dot is a dot, and that dot either follows a character other than a separator or
// is not the last character (so "a.", ".profile" and ".." have one; "dir/." and
// "." do not). Looked for after the conversion, where no byte of a double-byte
// character can pass for a separator.
bool TextHasExtension(std::string_view osText)
{
    const size_t at = osText.find_last_of("/.");
    if (at == std::string_view::npos || osText[at] != '.')
        return false;
    const bool afterName = at > 0 && osText[at - 1] != '/';
    return afterName || at + 1 < osText.size();
}

std::string OsCurrentDirectory()
{
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return std::string(buf.c_str());
        if (errno != ERANGE)
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

// The absolute form of a system path: relative to the current directory, with
// "." and ".." resolved by their text; a trailing separator stays.
std::string OsAbsolutePath(const std::string& path)
{
    std::string full = (!path.empty() && path[0] == '/') ? path : OsCurrentDirectory() + "/" + path;
    const bool trailing = full.back() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts)
        out.append("/").append(part);
    if (out.empty() || trailing)
        out.push_back('/');
    return out;
}

} // namespace

struct Path::Rep {
    wxFileName name;
    bool hasExtension = false;

    // The toolkit never takes a leading dot for an extension; this path's rule
    // does (".profile" is an empty name with the extension ".profile").
    void MatchExtension()
    {
        if (hasExtension && !name.HasExt() && name.GetName().StartsWith(".")) {
            const wxString ext = name.GetName().Mid(1);
            name.SetName(wxString());
            name.SetExt(ext);
        }
    }
};

Path::Path() : m_rep(std::make_unique<Rep>()) {}

Path::Path(const char* text) : Path() { Assign(text ? std::string_view(text) : std::string_view()); }

Path::Path(const std::string& text) : Path() { Assign(text); }

Path::Path(const Path& other) : m_rep(std::make_unique<Rep>(*other.m_rep)) {}

Path& Path::operator=(const Path& other)
{
    if (this != &other)
        *m_rep = *other.m_rep;
    return *this;
}

Path::~Path() = default;

void Path::Assign(std::string_view text)
{
    const std::string os = platform::ToOsPath(text);
    m_rep->hasExtension = TextHasExtension(os);
    m_rep->name.Assign(wxString::FromUTF8(os), wxPATH_UNIX);
    m_rep->MatchExtension();
}

std::string Path::GetFullPath() const { return FromWx(m_rep->name.GetFullPath(wxPATH_UNIX)); }

std::string Path::GetDirectory() const
{
    return FromWx(m_rep->name.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR, wxPATH_UNIX));
}

void Path::SetDirectory(std::string_view dir) { m_rep->name.SetPath(ToWx(dir), wxPATH_UNIX); }

std::string Path::GetName() const { return FromWx(m_rep->name.GetName()); }

void Path::SetName(std::string_view name) { m_rep->name.SetName(ToWx(name)); }

std::string Path::GetExtension() const
{
    return m_rep->hasExtension ? "." + FromWx(m_rep->name.GetExt()) : std::string();
}

void Path::SetExtension(std::string_view extension)
{
    m_rep->hasExtension = !extension.empty();
    if (extension.empty())
        m_rep->name.ClearExt();
    else if (extension.size() == 1)
        m_rep->name.SetEmptyExt();
    else
        m_rep->name.SetExt(ToWx(extension.substr(1)));
}

std::string Path::GetFullName() const { return GetName() + GetExtension(); }

void Path::SetFullName(std::string_view fullName)
{
    const std::string os = platform::ToOsPath(fullName);
    m_rep->hasExtension = TextHasExtension(os);
    m_rep->name.SetFullName(wxString::FromUTF8(os));
    m_rep->MatchExtension();
}

bool Path::HasDirectory() const { return !GetDirectory().empty(); }

bool Path::HasName() const { return !m_rep->name.GetName().empty(); }

bool Path::HasExtension() const { return m_rep->hasExtension; }

int Path::Exists() const { return Exists(GetFullPath().c_str()); }

int Path::Exists(const char* path)
{
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, info))
        return 0;
    return info.directory ? 2 : 1;
}

std::string Path::GetAbsolutePath() const
{
    wxFileName absolute(m_rep->name);
    // Every normalisation but resolving shortcuts; the current directory is read
    // here so that it is decoded as the system's UTF-8.
    absolute.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_CASE |
                           wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG,
                       wxString::FromUTF8(OsCurrentDirectory()),
                       wxPATH_UNIX);
    return FromWx(absolute.GetFullPath(wxPATH_UNIX));
}

std::string Path::GetVolumeRoot() const { return platform::VolumeRoot(GetAbsolutePath().c_str()); }

void Path::GetVolumeInfo(int& kind, int& maxNameLength, int& maxPath) const
{
    const std::string root = GetVolumeRoot();
    std::string fileSystem;
    uint32_t maxComponent = 0;
    const bool known = !root.empty() && platform::GetVolumeInformation(root.c_str(), fileSystem, maxComponent);
    VolumeInfoFor(known ? fileSystem.c_str() : nullptr, maxComponent, kind, maxNameLength, maxPath);
}

void VolumeInfoFor(const char* fileSystem, uint32_t maxComponentLength, int& kind, int& maxNameLength,
                   int& maxPath)
{
    struct Row {
        const char* name;
        int kind;
        int maxPath;
    };
    static const Row rows[] = {
        {"FAT", VOLUME_FAT, 80},    {"VFAT", VOLUME_VFAT, 260},   {"NTFS", VOLUME_NTFS, 260},
        {"HPFS", VOLUME_HPFS, 260}, {"FAT32", VOLUME_FAT32, 260}, {nullptr, VOLUME_OTHER, 260},
    };
    constexpr uint32_t shortName = 12;
    const Row* row = &rows[0];
    if (!fileSystem) {
        maxComponentLength = shortName;
    } else if (maxComponentLength > shortName) {
        row = &rows[std::size(rows) - 1];
        for (const Row& r : rows)
            if (r.name && StrICmp(r.name, fileSystem) == 0) {
                row = &r;
                break;
            }
        if (row == &rows[0])
            row = &rows[1];
    }
    kind = row->kind;
    maxNameLength = int(std::min<uint32_t>(maxComponentLength, INT32_MAX - 1)) + 1;
    maxPath = row->maxPath;
}

std::string NormalizeDirectory(const char* text)
{
    std::string dir = (text && *text) ? text : ".";
    if (dir.back() != '/' && dir.back() != '\\')
        dir.push_back('/');
    return dir;
}

std::string StripTrailingSeparator(const char* text)
{
    std::string s = text ? text : "";
    // The root keeps its separator: without it, it would name the current directory.
    if (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return s;
}

std::string CurrentDirectory()
{
    return NormalizeDirectory(platform::FromOsPath(OsCurrentDirectory()).c_str());
}

namespace {

// One bit per volume kind (kind 0 bit 0 … kind 3 bit 3, any other kind bit 4)
// for each byte that a file name on such a volume may hold.
struct FileNameChars {
    uint8_t allowed[256];

    FileNameChars()
    {
        constexpr uint8_t all = 0x1F, longNames = 0x1E;
        for (int c = 0; c < 256; ++c)
            allowed[c] = c >= 0x80 ? all : 0;
        for (const char* p = "!#$%'()-@_{}~`"; *p; ++p)
            allowed[(unsigned char)*p] = all;
        for (int c = '0'; c <= '9'; ++c)
            allowed[c] = all;
        for (int c = 'A'; c <= 'Z'; ++c)
            allowed[c] = allowed[c + 32] = all;
        for (const char* p = " &+,.;=[]^"; *p; ++p)
            allowed[(unsigned char)*p] = longNames;
    }
};

} // namespace

std::string SanitizeFileName(std::string_view text, int kind)
{
    static const FileNameChars table;
    const uint8_t bit = uint8_t(1u << (kind >= 0 && kind <= 3 ? kind : 4));
    std::string name(text);
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = (unsigned char)name[i];
        // The second byte of a double-byte character is part of that character,
        // whatever it looks like on its own.
        if (platform::IsAnsiLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (!(table.allowed[c] & bit))
            name[i] = '_';
    }
    // Names that end in dots or blanks are not kept as given, and an empty name or
    // "." and ".." would name the folder itself or its parent.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        name = "_";
    return name;
}

uint64_t GetFileSize64(const char* path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path, info) ? info.size : 0;
}

uint64_t GetFileWriteTime(const char* path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path, info) ? info.writeTime : 0;
}

std::string SplitSearchPath(const char* spec, std::string* directory, std::string* name, std::string* extension)
{
    // The quotes go first, so that a quoted search path is made absolute as the
    // path it quotes.
    std::string_view text = spec ? spec : "";
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    const std::string absolute = OsAbsolutePath(platform::ToOsPath(text));

    const size_t slash = absolute.rfind('/');
    std::string dirPart = absolute.substr(0, slash + 1);
    std::string filePart = absolute.substr(slash + 1);
    const size_t dot = filePart.rfind('.');
    std::string namePart = filePart.substr(0, dot);
    std::string extPart = dot == std::string::npos ? std::string() : filePart.substr(dot);

    if (!filePart.empty() && !(namePart == "*" && extPart == ".*")) {
        platform::FileInfo info;
        if (platform::GetFileInfo(platform::FromOsPath(absolute).c_str(), info) && info.directory) {
            dirPart = absolute + "/";
            namePart.clear();
            extPart.clear();
        }
    }
    if (directory)
        *directory = platform::FromOsPath(dirPart);
    if (name)
        *name = platform::FromOsPath(namePart);
    if (extension)
        *extension = platform::FromOsPath(extPart);
    return platform::FromOsPath(absolute);
}
