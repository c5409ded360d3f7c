/*
 * Turns the stored lines of two settings sections into one lazily created manager that holds the
 * type table and the safe list, and answers how a file is shown, opened and asked about. Loading
 * parses the stored rows, merges the built-in ones and then fills the safe list; lookups go
 * through the type text or an extension, both compared case-blind. ResolveMimeProgram picks a way
 * to open a file and yields a query key, and QueryLaunch takes such a key to decide whether the
 * user must be asked. What the table leaves open comes from the current MimeRegistry, the
 * desktop's unless another is installed. The executable check stands in front of the safe list
 * both when entries are added and when a launch is decided, so being listed does not exempt a
 * program or script.
 */
#include "content/MimeTypes.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ModuleStatics.h"
#include "base/Path.h"
#include "base/StringPool.h"
#include "content/EncodingMgr.h"
#include "platform/OsPath.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/DataDirectory.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/dialogs/FileDialog.h"

#include <wx/icon.h>
#include <wx/log.h>
#include <wx/mimetype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

namespace mimetypes {

constexpr const char* kTypesSection = "MIMETypes";
constexpr const char* kSafeSection = "SafeTypes";
// A safe-types value is closed before an entry would make it longer than this.
constexpr size_t kSafeValueLength = 80;
// Settings files written before this build showed HTML text parts as attachments.
constexpr uint32_t kHtmlInlineBuild = 1060;

// The fields are those of ParseLine. For example "text|html||htm,html|1|0" names no program, has
// two extensions, and shows inline unless the part is marked as an attachment. The table order
// matters, since GetMimeTypeForFile takes the first row that matches.
const std::vector<const char*> kBuiltIn = {
    "text|plain||txt,text|1|0",
    "text|enriched|||1|0",
    "text|html||htm,html|1|0",
    "image|gif||gif|0|0",
    "image|jpeg||jpg,jpeg|0|0",
    "image|tiff||tif,tiff|0|0",
    "image|png||png|0|0",
    "image|x-portable-anymap||pnm|0|0",
    "image|x-pcx||pcx|0|0",
    "image|x-iff||iff|0|0",
    "image|bmp||bmp|0|0",
    "image|x-ico||ico|0|0",
    "image|x-cur||cur|0|0",
    "image|x-ani||ani|0|0",
    "image|x-xpixmap||xpm|0|0",
    "message|rfc822|||0|0",
    "application|octet-stream||",
};

// Kinds that run code when opened on this desktop, beside the executable extensions
// of the settings: they are always asked for and never become safe.
const char* const kExecutableExtensions[] = {
    "desktop", "jar", "appimage", "sh", "bash", "csh", "ksh", "zsh", "run", "bin", "py", "pl", "rb", "elf",
};
// Whole type texts, compared case-blind by IsExecutableKind when the key contains a slash.
// Extensions belong in the list above, because a key with a slash is never compared with that one.
const char* const kExecutableTypes[] = {
    "application/x-executable",      "application/x-shellscript", "application/x-desktop",
    "application/x-sharedlib",       "application/x-pie-executable", "application/java-archive",
    "application/x-java-archive",    "application/x-ms-dos-executable", "application/x-msdownload",
    "application/vnd.appimage",      "application/x-perl", "text/x-python", "application/x-python-code",
};

// Cuts by bytes, not characters. A text shorter than n comes back whole, as substr from position 0
// cannot fail.
std::string Cut(std::string_view text, size_t n) { return std::string(text.substr(0, n)); }

// StrICmp is given zero-terminated strings, which a view does not guarantee, hence the copies. The
// size test comes first and spares them for most mismatches.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StrICmp(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

// Tokens split at blanks and commas, empty ones skipped.
std::vector<std::string> Tokens(std::string_view text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        // For "a, b" the separators at 1 and 2 give "a", then an empty piece that is skipped, then
        // "b". When no separator is left, end becomes the text's size and i moves past it, which
        // ends the loop.
        size_t end = text.find_first_of(", ", i);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > i)
            tokens.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return tokens;
}

// Drops one leading dot at most. The result points into the argument, so a caller passing a
// temporary must copy it within the same statement.
std::string_view WithoutDot(std::string_view text) { return !text.empty() && text[0] == '.' ? text.substr(1) : text; }

// The key names and values of a section in file order, whole.
std::vector<std::pair<std::string, std::string>> SectionValues(const char* section)
{
    // The texts are copied out, so callers may clear or rewrite the section while they hold the
    // result. A section that does not exist gives an empty list.
    std::vector<std::pair<std::string, std::string>> values;
    IniFile::ParamMap* map = GetParamsStatics().Ini().FindSection(section);
    if (map)
        for (const IniFile::ParamMapBase::Entry& entry : map->Entries())
            values.emplace_back(*entry.key, entry.value->GetText());
    return values;
}

// The desktop's knowledge through wxWidgets' MIME database (shared-mime-info, the
// mimeapps lists and desktop files).
class DesktopRegistry : public MimeRegistry {
public:
    std::string GetOpenCommand(const std::string& extension) override
    {
        // The caller owns the wxFileType that the manager returns, so it is held in a unique_ptr;
        // null means the extension is unknown.
        std::unique_ptr<wxFileType> type(FileType(extension));
        if (!type)
            return {};
        wxString command;
        // wxWidgets expands the command with a file name. Passing the literal "%1" as that name
        // leaves the placeholder in the command, as the interface promises.
        if (!type->GetOpenCommand(&command, wxFileType::MessageParameters("%1")))
            return {};
        return ToAnsi(command);
    }
    std::string GetDescription(const std::string& extension) override
    {
        std::unique_ptr<wxFileType> type(FileType(extension));
        wxString text;
        if (!type || !type->GetDescription(&text))
            return {};
        return ToAnsi(text);
    }
    std::string GetIconFile(const std::string& extension) override
    {
        std::unique_ptr<wxFileType> type(FileType(extension));
        wxIconLocation location;
        if (!type || !type->GetIcon(&location) || !location.IsOk())
            return {};
        return ToAnsi(location.GetFileName());
    }

private:
    static wxFileType* FileType(const std::string& extension)
    {
        if (extension.empty())
            return nullptr;
        return wxTheMimeTypesManager->GetFileTypeFromExtension(AnsiToWx(extension));
    }
    static std::string ToAnsi(const wxString& text) { return WxToAnsi(text); }
};

DesktopRegistry g_desktop;
// Null stands for g_desktop, so the desktop's registry needs no installing.
MimeRegistry* g_registry = nullptr;
LaunchQueryRunner g_launchRunner = nullptr;
GModuleStatics<GlobalMimeMgrX> g_manager;

// The new settings file's default rows, numbered from 1, and the default safe types.
class MimeMgrParamsInitializer : public ParamsInitializer {
public:
    void Write(std::ostream& out) override
    {
        // The numbering here starts at 1 while SaveTypes starts at 0. Both load alike, because
        // loading walks over the section's entries and ignores the key names.
        out << "\r\n[" << kTypesSection << "]\r\n";
        for (size_t i = 0; i < kBuiltIn.size(); ++i)
            out << "Type" << i + 1 << "=" << kBuiltIn[i] << "\r\n";
        out << "\r\n[" << kSafeSection << "]\r\nType0=" << kDefaultSafeTypes << "\r\n";
    }
};
MimeMgrParamsInitializer g_initializer;

// The key of the file's own extension, without the dot.
std::string ExtensionKey(const std::string& fileName)
{
    // The string is built in the same statement because WithoutDot returns a view, which must not
    // outlive the temporary Path.
    return std::string(WithoutDot(Path(fileName).GetExtension()));
}

// The file starts as an ELF program or a "#!" script.
bool StartsAsProgram(const std::string& fileName)
{
    if (fileName.empty())
        return false;
    std::ifstream in(platform::ToOsPath(fileName), std::ios::binary);
    // A file that cannot be opened or is shorter than the mark leaves a small gcount, and the
    // tests below then answer false instead of judging bytes that were not read.
    char head[4] = {};
    in.read(head, 4);
    // The literal is split because "\x7fELF" would take the E as a further hex digit of the
    // escape.
    if (in.gcount() >= 4 && memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return in.gcount() >= 2 && head[0] == '#' && head[1] == '!';
}

bool IsExecutableExtension(std::string_view extension)
{
    extension = WithoutDot(extension);
    if (extension.empty())
        return false;
    // The comma keeps the last extension of the first parameter from running into the first one of
    // the second. An empty parameter only adds an empty token, which Tokens skips.
    std::string configured = GetParamString(PRM_Attachment_Executables) + "," +
                             GetParamString(PRM_Attachment_Executables2);
    for (const std::string& token : Tokens(configured))
        if (EqualNoCase(WithoutDot(token), extension))
            return true;
    for (const char* token : kExecutableExtensions)
        if (EqualNoCase(token, extension))
            return true;
    return false;
}

} // namespace mimetypes

const char kDefaultSafeTypes[] = "jpg,jpeg,gif,image/jpeg,image/gif";

const std::vector<const char*>& BuiltInMimeLines() { return mimetypes::kBuiltIn; }

// ---- rows ---------------------------------------------------------------------------

MimeTypeRec MimeTypeRec::ParseLine(std::string_view line, bool builtIn)
{
    // The splitter wants a writable, zero-terminated buffer, which the view cannot offer. The copy
    // must live until the two flag fields have been read below.
    std::string text(line);
    InplaceSplitter splitter(text.data(), '|');
    MimeTypeRec row;
    row.builtIn = builtIn;
    row.type = splitter.Next();
    row.subtype = splitter.Next();
    row.program = splitter.Next();
    row.extensions = splitter.Next();
    const char* inlineField = splitter.Next();
    const char* attachedField = splitter.Next();
    row.isText = EncodingMgr::MimeMainTypeIndex(row.GetTypeText()) == 0;
    if (row.isText) {
        // The two flags differ when their field is empty: inline defaults to shown, attached to
        // not shown. Rows of other main types skip this block and keep both false, whatever their
        // line says.
        row.showInline = !*inlineField || atoi(inlineField) != 0;
        row.showInlineAttached = *attachedField && atoi(attachedField) != 0;
    }
    return row;
}

// Unlike ParseLine, this keeps the flags as given for every main type. Only isText is derived, so
// it cannot disagree with the type.
MimeTypeRec MimeTypeRec::Make(bool builtIn, std::string_view type, std::string_view subtype, std::string_view program,
                              std::string_view extensions, bool showInline, bool showInlineAttached)
{
    MimeTypeRec row;
    row.builtIn = builtIn;
    row.type = type;
    row.subtype = subtype;
    row.program = program;
    row.extensions = extensions;
    row.isText = EncodingMgr::MimeMainTypeIndex(row.GetTypeText()) == 0;
    row.showInline = showInline;
    row.showInlineAttached = showInlineAttached;
    return row;
}

// This text is the row's identity: FindType, HasType and SameType all compare it, so two types
// that differ only after the 60th byte of a half count as the same.
std::string MimeTypeRec::GetTypeText() const
{
    return mimetypes::Cut(type, 60) + "/" + mimetypes::Cut(subtype, 60);
}

std::string MimeTypeRec::FormatLine() const
{
    return mimetypes::Cut(type, 60) + "|" + mimetypes::Cut(subtype, 60) + "|" + mimetypes::Cut(program, 256) + "|" +
           mimetypes::Cut(extensions, 60) + "|" + (showInline ? "1" : "0") + "|" + (showInlineAttached ? "1" : "0");
}

std::string MimeTypeRec::GetPrimaryExtension() const
{
    std::vector<std::string> tokens = mimetypes::Tokens(extensions);
    // Extensions made up of blanks and commas only count as none, just like an empty field.
    if (tokens.empty())
        return {};
    if (tokens[0][0] == '.')
        return mimetypes::Cut(tokens[0], 400);
    return "." + mimetypes::Cut(tokens[0], 400);
}

// Tokens are compared whole: a row with "htm,html" matches ".HTML" and "htm", but not "ht".
bool MimeTypeRec::MatchesExtension(std::string_view extension) const
{
    extension = mimetypes::WithoutDot(extension);
    for (const std::string& token : mimetypes::Tokens(extensions))
        if (mimetypes::EqualNoCase(mimetypes::WithoutDot(token), extension))
            return true;
    return false;
}

bool MimeTypeRec::SameType(const MimeTypeRec& other) const
{
    return StrICmp(GetTypeText().c_str(), other.GetTypeText().c_str()) == 0;
}

// Exact and case-sensitive over all the fields, unlike SameType. Apply relies on this to notice a
// change of case or of a single flag; a new field must be added here or its edits would not be
// saved.
bool MimeTypeRec::Equals(const MimeTypeRec& other) const
{
    return builtIn == other.builtIn && type == other.type && subtype == other.subtype && program == other.program &&
           extensions == other.extensions && isText == other.isText && showInline == other.showInline &&
           showInlineAttached == other.showInlineAttached;
}

std::string MimeTypeRec::GetProgramDescription() const
{
    if (!program.empty())
        return Path(GetCommandProgram(program)).GetName();
    // Copied at once, since the view points into the temporary that GetPrimaryExtension returns.
    // The registry expects extensions without the dot.
    std::string extension(mimetypes::WithoutDot(GetPrimaryExtension()));
    if (extension.empty())
        return {};
    std::string description = GetMimeRegistry().GetDescription(extension);
    if (!description.empty())
        return description;
    std::string command = GetMimeRegistry().GetOpenCommand(extension);
    return command.empty() ? std::string() : Path(GetCommandProgram(command)).GetName();
}

wxIcon MimeTypeRec::GetIcon(const std::string& fileName) const
{
    // A program file holds no icon on this desktop: the icon theme's icon of the file's
    // kind, or of the row's primary extension, stands for the row's program too.
    MimeRegistry& registry = GetMimeRegistry();
    std::string path;
    // The file's own extension goes first, so two files of the same row can show different icons;
    // the row's primary extension is asked only when that gives no path.
    if (!fileName.empty())
        path = registry.GetIconFile(mimetypes::ExtensionKey(fileName));
    std::string primary(mimetypes::WithoutDot(GetPrimaryExtension()));
    if (path.empty() && !primary.empty())
        path = registry.GetIconFile(primary);
    wxIcon icon;
    if (!path.empty() && Path::Exists(path.c_str()) == 1) {
        // Keeps wxWidgets from reporting an icon file it cannot read. The icon then stays invalid
        // and the fallback below takes over.
        wxLogNull quiet;
        icon.LoadFile(AnsiToWx(path), wxBITMAP_TYPE_ANY);
    }
    // Covers no path, a missing file and a failed load alike. With an empty bundle the icon stays
    // invalid, so callers should test IsOk.
    if (!icon.IsOk()) {
        // Every main type falls back to the program's own icon.
        wxIconBundle bundle = LoadResourceIconBundle("ICON_PELBO");
        if (!bundle.IsEmpty())
            icon = bundle.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NEAREST_LARGER);
    }
    return icon;
}

// ---- the registry -----------------------------------------------------------------------

MimeRegistry* SetMimeRegistry(MimeRegistry* registry)
{
    // The previous pointer may be null, meaning the desktop's registry. Passing it back to this
    // function restores that state.
    MimeRegistry* previous = mimetypes::g_registry;
    mimetypes::g_registry = registry;
    return previous;
}

MimeRegistry& GetMimeRegistry()
{
    return mimetypes::g_registry ? *mimetypes::g_registry : mimetypes::g_desktop;
}

// ---- the manager --------------------------------------------------------------------

GlobalMimeMgrX::GlobalMimeMgrX() { Load(); }

void GlobalMimeMgrX::Load()
{
    // The order matters: stored rows come first so that their programs and flags win, then the
    // built-in rows are merged, then the html change is applied to the finished table. Loading
    // again starts from nothing and drops unsaved edits.
    m_types.clear();
    for (const auto& [key, value] : mimetypes::SectionValues(mimetypes::kTypesSection))
        AddType(MimeTypeRec::ParseLine(value, false));
    // Used only when the section gave no row at all. The rows go in unmarked, and the loop below
    // finds each of them and sets builtIn.
    if (m_types.empty())
        for (const char* line : mimetypes::kBuiltIn)
            m_types.push_back(MimeTypeRec::ParseLine(line, false));
    for (const char* line : mimetypes::kBuiltIn) {
        MimeTypeRec row = MimeTypeRec::ParseLine(line, true);
        // A stored row of the same type keeps all its settings and is only marked. A built-in type
        // missing from the settings is appended in memory and reaches the file with the next
        // SaveTypes.
        if (MimeTypeRec* present = FindType(row.GetTypeText()))
            present->builtIn = true;
        else
            m_types.push_back(row);
    }
    if (GetIniBuildNumber() < mimetypes::kHtmlInlineBuild) {
        MimeTypeRec* html = FindType("text/html");
        // Saves only when the flag really changes, so that loading an old settings file does not
        // rewrite the section without need.
        if (html && !html->showInline) {
            html->showInline = true;
            SaveTypes();
        }
    }
    LoadSafeTypes();
}

void GlobalMimeMgrX::SaveTypes()
{
    // Cleared first, so that keys left from a longer table do not come back as rows on the next
    // load.
    ClearIniSection(mimetypes::kTypesSection);
    for (size_t i = 0; i < m_types.size(); ++i)
        SetIniString(mimetypes::kTypesSection, Format("Type%u", unsigned(i)), m_types[i].FormatLine());
    MarkParamModified(PRM_Notify_MimeTypes);
}

void GlobalMimeMgrX::Apply(const GlobalMimeMgrX& copy)
{
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // copy as m_types has. Order counts too: moving a row is a change.
    if (m_types.size() == copy.m_types.size() &&
        std::equal(m_types.begin(), m_types.end(), copy.m_types.begin(),
                   [](const MimeTypeRec& a, const MimeTypeRec& b) { return a.Equals(b); }))
        return;
    // Only the table: the safe types have their own page, and the copy's may be
    // older than changes made since it was taken.
    m_types = copy.m_types;
    SaveTypes();
}

// The returned pointer is good only until the table next grows or is replaced. During loading the
// refusal means that the first of several stored rows of one type wins.
MimeTypeRec* GlobalMimeMgrX::AddType(const MimeTypeRec& row)
{
    if (HasType(row))
        return nullptr;
    m_types.push_back(row);
    return &m_types.back();
}

const MimeTypeRec* GlobalMimeMgrX::FindType(std::string_view typeText) const
{
    std::string wanted = mimetypes::EqualNoCase(typeText, "text") ? std::string("text/plain") : std::string(typeText);
    for (const MimeTypeRec& row : m_types)
        if (StrICmp(row.GetTypeText().c_str(), wanted.c_str()) == 0)
            return &row;
    return nullptr;
}

MimeTypeRec* GlobalMimeMgrX::FindType(std::string_view typeText)
{
    // The cast is sound because this overload runs only on a manager that is not const, whose rows
    // may be changed.
    return const_cast<MimeTypeRec*>(static_cast<const GlobalMimeMgrX*>(this)->FindType(typeText));
}

void GlobalMimeMgrX::LoadSafeTypes()
{
    m_safeTypes.clear();
    // The defaults apply only when the section has no entries. Each token passes through
    // AddSafeType, so duplicates and executable kinds written into the settings by hand are
    // dropped on load.
    auto values = mimetypes::SectionValues(mimetypes::kSafeSection);
    if (values.empty())
        ParseSafeTypes(kDefaultSafeTypes);
    for (const auto& [key, value] : values)
        ParseSafeTypes(value);
}

void GlobalMimeMgrX::ParseSafeTypes(const std::string& text)
{
    for (const std::string& token : mimetypes::Tokens(text))
        AddSafeType(token);
}

bool GlobalMimeMgrX::IsSafeType(std::string_view key) const
{
    for (const std::string& entry : m_safeTypes)
        if (mimetypes::EqualNoCase(entry, key))
            return true;
    return false;
}

// The result tells whether the key may be safe, not whether it was new: a key already listed also
// gives true. Only the key is judged, as no file is at hand.
bool GlobalMimeMgrX::AddSafeType(std::string_view key)
{
    if (key.empty() || IsExecutableKind(key))
        return false;
    if (!IsSafeType(key))
        m_safeTypes.emplace_back(key);
    return true;
}

void GlobalMimeMgrX::AddSafeTypeAndSave(std::string_view key)
{
    if (AddSafeType(key))
        SaveSafeTypes();
}

void GlobalMimeMgrX::SaveSafeTypes() const
{
    ClearIniSection(mimetypes::kSafeSection);
    std::vector<std::string> values;
    std::string value;
    for (const std::string& entry : m_safeTypes) {
        // The 1 counts the joining comma. With 75 characters collected, an entry of 4 makes
        // exactly 80 and still fits; one of 5 would make 81, so the value is closed and the entry
        // starts the next one. An entry is never split: one longer than the limit gets a value of
        // its own.
        if (!value.empty() && value.size() + entry.size() + 1 > mimetypes::kSafeValueLength) {
            values.push_back(value);
            value.clear();
        }
        if (!value.empty())
            value += ',';
        value += entry;
    }
    // The loop stores a value only when the next entry overflows it, so the last one is still
    // pending here.
    if (!value.empty())
        values.push_back(value);
    for (size_t i = 0; i < values.size(); ++i)
        SetIniString(mimetypes::kSafeSection, Format("Type%u", unsigned(i)), values[i]);
}

void GlobalMimeMgrX::SetSafeTypes(const std::vector<std::string>& given)
{
    // Filtering comes before the comparison, so a list that differs only by refused entries counts
    // as unchanged and nothing is written. The comparison itself is exact, including order and
    // case.
    std::vector<std::string> list;
    for (const std::string& entry : given)
        if (!IsExecutableKind(entry))
            list.push_back(entry);
    if (list == m_safeTypes)
        return;
    m_safeTypes = list;
    SaveSafeTypes();
}

GlobalMimeMgrX& GetGlobalMimeMgr() { return *mimetypes::g_manager.Get(); }

// References and row pointers obtained from the manager before this call must not be used
// afterwards.
void ResetGlobalMimeMgrForTest() { mimetypes::g_manager.Destroy(); }

// ---- free functions -------------------------------------------------------------------

std::string GetMimeTypeForFile(const std::string& fileName)
{
    // A file name without an extension gives an empty text, which ordinary extension lists do not
    // match.
    std::string extension = Path(fileName).GetExtension();
    for (const MimeTypeRec& row : GetGlobalMimeMgr().GetTypes())
        if (row.MatchesExtension(extension))
            return row.GetTypeText();
    return {};
}

namespace mimetypes {

// The table's row, or a stand-in for an unknown type that only the desktop's
// registration can open.
MimeTypeRec RowFor(const std::string& typeText)
{
    if (const MimeTypeRec* row = GetGlobalMimeMgr().FindType(typeText))
        return *row;
    MimeTypeRec row;
    row.type = typeText;
    return row;
}

} // namespace mimetypes

bool ResolveMimeProgram(const std::string& typeText, const std::string& fileName, MimeProgram& out)
{
    MimeTypeRec row = mimetypes::RowFor(typeText);
    MimeRegistry& registry = GetMimeRegistry();
    std::string primary = row.GetPrimaryExtension();
    std::string fileExtension = Path(fileName).GetExtension();
    std::string queryKey;
    bool found = false;
    // The way chosen also decides the key. A row with its own program is asked about by type text,
    // such as "image/jpeg", while a file found through its extension is asked about by that
    // extension, such as "jpg". This is why the safe list holds both forms.
    if (!row.program.empty()) {
        out.program = row.program;
        out.extension = primary;
        queryKey = row.GetTypeText();
        found = true;
    } else if (!fileExtension.empty()) {
        // The extension carries its dot here, and substr(1) removes it for the registry; the
        // emptiness test above keeps that call within range.
        std::string command = registry.GetOpenCommand(fileExtension.substr(1));
        if (!command.empty()) {
            // Such a file opens itself.
            if (command == "\"%1\" %*")
                out.program = fileName;
            out.extension = fileExtension;
            queryKey = fileExtension.substr(1);
            found = true;
        }
    }
    // Reached also when the file has an extension the desktop has no command for. The key is then
    // the row's type text, not the file's extension.
    if (!found && !primary.empty()) {
        std::string command = registry.GetOpenCommand(primary.substr(1));
        out.program = command;
        if (!command.empty()) {
            out.extension = primary;
            queryKey = row.GetTypeText();
            found = true;
        }
    }
    if (found) {
        out.queryKey = queryKey;
        // A safe key is not enough: if "txt" is on the list but the file itself starts with "#!",
        // the question is still needed.
        out.needsQuery = !GetGlobalMimeMgr().IsSafeType(queryKey) || IsExecutableKind(queryKey, fileName);
    }
    return found;
}

wxIcon GetMimeTypeIcon(const std::string& typeText, const std::string& fileName)
{
    return mimetypes::RowFor(typeText).GetIcon(fileName);
}

bool IsMimeTypeShownInline(const std::string& typeText, bool notMarkedAsAttachment)
{
    const MimeTypeRec* row = GetGlobalMimeMgr().FindType(typeText);
    return row && row->IsShownInline(notMarkedAsAttachment);
}

LaunchQueryRunner SetLaunchQueryRunner(LaunchQueryRunner runner)
{
    LaunchQueryRunner previous = mimetypes::g_launchRunner;
    mimetypes::g_launchRunner = runner;
    return previous;
}

int QueryLaunch(const std::string& displayName, const std::string& queryKey, bool allowCancel,
                const std::string& fileName)
{
    // Worked out before the setting and the safe list are looked at, since neither may skip the
    // question for a program or script.
    bool executable = IsExecutableKind(queryKey, fileName);
    if (!executable && (GetParamInt(PRM_Confirm_LaunchEXE) == 0 || GetGlobalMimeMgr().IsSafeType(queryKey)))
        return ID_RESULT_YES;
    bool askAgain = true;
    // The answer that stands when no runner is installed, so a missing dialog never counts as
    // consent.
    int result = allowCancel ? ID_RESULT_CANCEL : ID_RESULT_NO;
    if (mimetypes::g_launchRunner)
        result = mimetypes::g_launchRunner(displayName, queryKey, allowCancel, askAgain);
    // Goes through AddSafeType, which refuses executable keys. A harmless key on a script file can
    // be stored, yet that file is asked about again because its content is checked on each call.
    if (!askAgain)
        GetGlobalMimeMgr().AddSafeTypeAndSave(queryKey);
    return result;
}

// Looks only at the two configured lists and the name. The fixed desktop kinds and the file's
// content are left to IsExecutableKind, so the two can answer differently for the same file.
bool IsExecutableFile(const std::string& fileName)
{
    std::string extension = Path(fileName).GetExtension();
    std::string configured = GetParamString(PRM_Attachment_Executables) + "," +
                             GetParamString(PRM_Attachment_Executables2);
    for (const std::string& token : mimetypes::Tokens(configured))
        if (!extension.empty() && mimetypes::EqualNoCase(mimetypes::WithoutDot(token), extension.substr(1)))
            return true;
    return false;
}

bool IsExecutableKind(std::string_view queryKey, const std::string& fileName)
{
    // A slash tells a type text from an extension. "text/x-python" is looked up among the types,
    // "py" among the extensions.
    if (queryKey.find('/') != std::string_view::npos) {
        for (const char* type : mimetypes::kExecutableTypes)
            if (mimetypes::EqualNoCase(type, queryKey))
                return true;
    } else if (mimetypes::IsExecutableExtension(queryKey)) {
        return true;
    }
    // Without a file name only the key is judged, which is how the safe list uses this function.
    if (fileName.empty())
        return false;
    // The extension is tested first, so the file is opened only when its name does not settle the
    // matter.
    return mimetypes::IsExecutableExtension(Path(fileName).GetExtension()) || mimetypes::StartsAsProgram(fileName);
}

// ---- the confirmation page's copy -------------------------------------------------------

std::unique_ptr<SafeTypesEdit> SafeTypesEdit::Create()
{
    // The list is a copy: ReadListBox changes only that copy, and the manager sees nothing until
    // Apply. Dropping the object without Apply cancels the edit.
    auto edit = std::make_unique<SafeTypesEdit>();
    edit->m_list = GetGlobalMimeMgr().GetSafeTypes();
    return edit;
}

// SetSafeTypes filters the list again, so an executable kind typed into the list box is left out,
// and an unchanged list is not saved.
void SafeTypesEdit::Apply() const { GetGlobalMimeMgr().SetSafeTypes(m_list); }
