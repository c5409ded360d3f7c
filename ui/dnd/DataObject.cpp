/*
 * Offers the program's data to other programs through wxDataObject. An FDataObject keeps a list of
 * format and source pairs; sources enter it through AddTo, and nothing is rendered until a
 * receiver asks. GetDataSize then calls RenderFormat, which walks the pairs in order, and
 * GetDataHere hands out that same rendering. Virtual files take a longer path: the first request
 * for the file list makes FileData write its items into a folder named after the process, and the
 * list of their URIs is kept for later requests. Sources are held by plain pointer, so they have
 * to live as long as the object is asked for data.
 */
#include "ui/dnd/DataObject.h"

#include "base/Path.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "platform/UserFolders.h"
#include "ui/WxText.h"
#include "ui/dnd/DragParams.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace dataobject {

constexpr char kFolderPrefix[] = "drag-";

void LogFailure(const std::string& what)
{
    std::fprintf(stderr, "pelbo: data for another program: %s\n", what.c_str());
}

// Signal 0 only tests whether the process exists. EPERM means it exists under another user, so
// only ESRCH counts as gone. Zero and negative numbers are settled first, because kill would take
// them as process groups.
bool ProcessIsGone(long pid)
{
    return pid <= 0 || (kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

// Removes the folders that earlier runs left ("drag-<pid>-…" of processes that ended;
// another running instance keeps its own).
void RemoveStaleFolders(const std::string& parent)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0)
            continue;
        char* end = nullptr;
        // Parsing starts behind the five characters of the prefix, so "drag-812-Ab3xYz" gives 812
        // and leaves end on the second dash. A name without a dash right after the number is left
        // alone.
        const long pid = std::strtol(name.c_str() + sizeof(kFolderPrefix) - 1, &end, 10);
        if (end && *end == '-' && pid != long(getpid()) && ProcessIsGone(pid))
            std::filesystem::remove_all(entry.path(), error);
    }
}

// A new private folder (OS path); empty when none can be made.
std::string MakeDragFolder()
{
    const std::string temp = platform::UserTempDirectory();
    if (temp.empty())
        return {};
    const std::string parent = platform::ToOsPath(temp);
    // mkdtemp replaces the six X characters in the string itself and creates the folder for this
    // user only. The process number in the name is what RemoveStaleFolders later goes by.
    std::string pattern = parent + "/" + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~' || c == '/';
}

// All or nothing: a short write counts as failure, and the partial file is deleted after it has
// been closed. Empty content skips the write and leaves an empty file.
bool WriteWholeFile(const std::string& ansiPath, const std::string& bytes)
{
    uint32_t error = 0;
    const platform::FileHandle file = platform::OpenOutputFile(ansiPath, false, &error);
    if (file == platform::kInvalidFile)
        return false;
    size_t done = 0;
    const bool written = bytes.empty() || (platform::WriteFileNext(file, bytes.data(), bytes.size(), &done, &error) &&
                                           done == bytes.size());
    platform::CloseFile(file);
    if (!written)
        platform::DeleteFile(ansiPath);
    return written;
}

} // namespace dataobject

using namespace dataobject;

void RemoveStaleDragFolders()
{
    const std::string temp = platform::UserTempDirectory();
    if (!temp.empty())
        RemoveStaleFolders(platform::ToOsPath(temp));
}

std::string FileUriOfPath(const std::string& ansiPath)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes have to be unsigned, or those above 127 would give a negative index into the
    // digits. A space (0x20) becomes "%20" and the byte 0xE9 becomes "%E9"; slashes stay, as they
    // separate the path's parts.
    for (unsigned char c : platform::ToOsPath(ansiPath)) {
        if (IsUnreserved(c)) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string SafeDragFileName(std::string_view name)
{
    // Both kinds of slash end a directory part, so "a\b/c.txt" becomes "c.txt" before the rest is
    // sanitised.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return SanitizeFileName(name, VOLUME_VFAT);
}

// ---- sources ----

int DataSource::GetCount(const wxDataFormat&)
{
    return 1;
}

void BinSource::SetBytes(const void* data, size_t length)
{
    m_bytes.assign(static_cast<const char*>(data), length);
    // Kept apart from the bytes, so that an empty block that was set still renders as data while
    // one never set does not.
    m_set = true;
}

void BinSource::SetString(std::string_view text)
{
    SetBytes(text.data(), text.size());
}

bool BinSource::Render(const wxDataFormat&, int, std::string& out)
{
    if (!m_set)
        return false;
    out = m_bytes;
    return true;
}

void BinSource::AddTo(FDataObject& object)
{
    object.Add(m_format, this);
}

void TextSource::SetText(std::string_view ansiText)
{
    m_utf8 = AnsiToWx(ansiText).utf8_string();
    m_set = true;
}

bool TextSource::Render(const wxDataFormat&, int, std::string& out)
{
    if (!m_set)
        return false;
    out = m_utf8;
    return true;
}

void TextSource::AddTo(FDataObject& object)
{
    const DragParams& params = DragParams::Get();
    object.Add(params.text, this);
    object.Add(params.utf8Text, this);
}

bool DropFiles::Render(const wxDataFormat&, int, std::string& out)
{
    // The list is built once, at the first request, and reused; paths therefore have to be added
    // before a receiver asks.
    if (!m_built) {
        m_built = true;
        for (const std::string& path : m_paths)
            m_list += FileUriOfPath(path) + "\r\n";
    }
    out = m_list;
    return !m_paths.empty();
}

void DropFiles::AddTo(FDataObject& object)
{
    object.Add(DragParams::Get().fileList, this);
}

void FileData::AddItem(const std::string& name, std::string content)
{
    m_items.push_back({name, std::move(content), true});
}

void FileData::AddItem(const std::string& name)
{
    m_items.push_back({name, {}, false});
}

bool FileData::WriteItem(size_t index, std::ostream& out)
{
    // An index out of range throws here, which WriteFiles treats like any other failed item.
    const Item& item = m_items.at(index);
    if (!item.hasContent)
        return false;
    out.write(item.content.data(), std::streamsize(item.content.size()));
    return bool(out);
}

bool FileData::WriteFiles()
{
    // The folder is kept when a later step fails, so a retry writes into the same one.
    if (m_directory.empty()) {
        const std::string folder = MakeDragFolder();
        if (folder.empty()) {
            LogFailure("no private folder for the files");
            return false;
        }
        m_directory = platform::FromOsPath(folder);
    }
    std::set<std::string> used;
    std::vector<std::string> written;
    std::string list;
    bool failed = false;
    for (size_t i = 0; i < m_items.size() && !failed; ++i) {
        std::ostringstream bytes;
        bool have = false;
        try {
            have = WriteItem(i, bytes) && bytes;
        } catch (const std::exception& error) {
            LogFailure(m_items[i].name + ": " + error.what());
            failed = true;
            break;
        }
        // An item without bytes is left out and the others still go out. Only an exception or a
        // failed write gives up the whole set.
        if (!have)
            continue;
        // A clash gets a number before the extension.
        std::string name = SafeDragFileName(m_items[i].name);
        // A leading dot does not start an extension: a second "a.txt" becomes "a-2.txt", a second
        // ".profile" becomes ".profile-2". Counting goes on until the name is unused in this set.
        const size_t dot = name.find_last_of('.');
        const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
        for (int n = 2; used.count(name); ++n)
            name = stem + "-" + std::to_string(n) + ext;
        used.insert(name);
        const std::string path = m_directory + "/" + name;
        if (!WriteWholeFile(path, bytes.str())) {
            LogFailure("cannot write " + path);
            failed = true;
            break;
        }
        written.push_back(path);
        list += FileUriOfPath(path) + "\r\n";
    }
    if (failed) {
        // A cut-short set is never offered as whole: the next request tries again.
        for (const std::string& path : written)
            platform::DeleteFile(path);
        return false;
    }
    // List and flag are set only after every item has been dealt with, so Render never hands out
    // part of a failed attempt.
    m_list = std::move(list);
    m_written = true;
    return true;
}

bool FileData::Render(const wxDataFormat& format, int, std::string& out)
{
    if (format != DragParams::Get().fileList)
        return false;
    if (!m_written && !WriteFiles())
        return false;
    // When no item had bytes the list is empty; the receiver is told there is no data, and the
    // items are not tried again.
    out = m_list;
    return !m_list.empty();
}

void FileData::AddTo(FDataObject& object)
{
    object.Add(DragParams::Get().fileList, this);
}

// ---- the data object ----

FDataObject::FDataObject() : m_privateSource(DragParams::Get().privateBlock) {}

// The entries may point at members of a derived class, which are destroyed before this runs; the
// pointers are not followed here.
FDataObject::~FDataObject() = default;

void FDataObject::Add(const wxDataFormat& format, DataSource* source)
{
    m_sources.push_back({format, source});
}

void FDataObject::SetPrivateData(const void* data, size_t length)
{
    m_privateSource.SetBytes(data, length);
    m_privateSource.AddTo(*this);
}

std::vector<wxDataFormat> FDataObject::GetFormats() const
{
    std::vector<wxDataFormat> formats;
    for (const Entry& entry : m_sources) {
        bool seen = false;
        for (const wxDataFormat& format : formats)
            seen = seen || format == entry.format;
        if (!seen)
            formats.push_back(entry.format);
    }
    return formats;
}

// For the file list, a source that fails to render is skipped and the rest are joined; for any
// other format the first matching source decides alone, and its failure is the answer. An
// exception from a source stops here, so it cannot pass into the toolkit.
bool FDataObject::RenderFormat(const wxDataFormat& format, std::string& out) const
{
    out.clear();
    const bool joined = format == DragParams::Get().fileList;
    bool any = false;
    try {
        for (const Entry& entry : m_sources) {
            if (entry.format != format)
                continue;
            if (entry.source->GetCount(format) < 1)
                return false;
            std::string part;
            if (!entry.source->Render(format, 0, part)) {
                if (!joined)
                    return false;
                continue;
            }
            out += part;
            any = true;
            if (!joined)
                break;
        }
    } catch (const std::exception& error) {
        LogFailure(error.what());
        out.clear();
        return false;
    }
    return any;
}

wxDataFormat FDataObject::GetPreferredFormat(Direction) const
{
    return m_sources.empty() ? wxDataFormat() : m_sources.front().format;
}

size_t FDataObject::GetFormatCount(Direction dir) const
{
    return dir == Get ? GetFormats().size() : 0;
}

void FDataObject::GetAllFormats(wxDataFormat* formats, Direction dir) const
{
    if (dir != Get)
        return;
    // The caller's array needs room for GetFormatCount entries; both calls use the same list
    // without duplicates, so they agree.
    for (const wxDataFormat& format : GetFormats())
        *formats++ = format;
}

size_t FDataObject::GetDataSize(const wxDataFormat& format) const
{
    // The result is kept for the GetDataHere call that follows. Size 0 stands both for a failure
    // and for empty data.
    m_hasRendered = RenderFormat(format, m_rendered);
    m_renderedFormat = format;
    return m_hasRendered ? m_rendered.size() : 0;
}

bool FDataObject::GetDataHere(const wxDataFormat& format, void* buffer) const
{
    // Renders only when the kept result is missing or of another format. The buffer must hold the
    // number of bytes GetDataSize reported, which fits because the same rendering is copied.
    if (!m_hasRendered || m_renderedFormat != format)
        m_hasRendered = RenderFormat(format, m_rendered), m_renderedFormat = format;
    const bool ok = m_hasRendered;
    if (ok)
        std::copy(m_rendered.begin(), m_rendered.end(), static_cast<char*>(buffer));
    // The kept bytes are used up by one request, so a later one renders afresh.
    m_hasRendered = false;
    m_rendered.clear();
    return ok;
}

wxDataFormat GetPrivateDragFormat()
{
    return DragParams::Get().privateBlock;
}

// ---- the derived objects ----

DropFilesDataObject::DropFilesDataObject(const std::string& ansiPath)
{
    m_files.AddPath(ansiPath);
    m_files.AddTo(*this);
}

UrlDataObject::UrlDataObject(std::string_view text, std::string_view, std::string_view url)
    : m_url(DragParams::Get().fileList)
{
    m_url.SetString(platform::AnsiToUtf8(url).append("\r\n"));
    m_text.SetText(text);
    // The order matters: the file list is added first and so becomes the preferred format, with
    // the text after it.
    m_url.AddTo(*this);
    m_text.AddTo(*this);
}

TextDataObject::TextDataObject(std::string_view ansiText)
{
    m_text.SetText(ansiText);
    m_text.AddTo(*this);
}
