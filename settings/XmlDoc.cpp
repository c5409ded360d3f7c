#include "settings/XmlDoc.h"
#include "settings/XmlChar.h"

#include "base/ByteString.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/NamedMutex.h"
#include "platform/OsPath.h"
#include "settings/XmlError.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/defs.h>

namespace {

const uint32_t kSaveMutexTimeoutMs = 30000;
const char kDocFileNameAttr[] = "docfilename";

// Last-write time in milliseconds (only the order matters); 0 for a missing file.
int64_t FileWriteTimeMs(const std::string& path)
{
    return path.empty() ? 0 : int64_t(GetFileWriteTime(path.c_str()) / 10000);
}

bool IsReadable(const std::string& path)
{
    return !path.empty() && access(platform::ToOsPath(path).c_str(), R_OK) == 0;
}

// Replaces the file as a whole through platform/FileReplace.h: the target is always
// either the old or the new file, also when the process is killed.
bool ReplaceFile(const std::string& path, const char* data, size_t size)
{
    return platform::ReplaceWholeFile(path, std::string_view(data, size)) == 0;
}

void ErrorFunc(void* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStrV(format, args);
    va_end(args);
    if (context)
        static_cast<XmlErrorObjBase*>(context)->OnError(text.c_str());
    else
        fputs(text.c_str(), stderr);
}

std::string AbsolutePath(std::string_view path)
{
    if (!path.empty() && path.front() == '"')
        path.remove_prefix(1);
    if (!path.empty() && path.back() == '"')
        path.remove_suffix(1);
    return Path(std::string(path)).GetAbsolutePath();
}

} // namespace

// XML 1.0 cannot hold the C0 controls other than tab, line feed and carriage
// return, not even as character references: a single one (say from a mail header
// put into a contact) would make the whole file unreadable. They are written as
// '?'. In UTF-8 output these bytes only ever stand for those characters.
void ReplaceForbiddenControls(char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = (unsigned char)data[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            data[i] = '?';
    }
}

// ---- the error channel ---------------------------------------------------------

void SetXmlErrorFunc(XmlErrorObjBase* receiver)
{
    InitXmlLibrary();
    if (receiver)
        xmlSetGenericErrorFunc(receiver, ErrorFunc);
    else
        xmlSetGenericErrorFunc(nullptr, nullptr);
}

bool XmlErrorHandler::Report(const char* title, const char* prefix)
{
    if (m_text.empty())
        return false;
    MessageBoxRequest request;
    request.style = wxOK;
    request.title = title ? title : "XML Processing Error";
    request.text = prefix ? std::string(prefix) + m_text : m_text;
    RunMessageBox(request);
    Clear();
    return true;
}

// ---- saving --------------------------------------------------------------------

std::string MutexNameFromPath(const std::string& path)
{
    std::string name = path;
    for (char& c : name)
        if (c == '\\' || c == '/')
            c = '$';
    return name;
}

bool SaveDocument(xmlDocPtr doc, const char* path)
{
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root)
        return false;
    std::string target = path ? path : XmlGetAttrString(root, kDocFileNameAttr);
    if (target.empty())
        return false;

    // The file name attribute lives in memory only.
    xmlChar* bytes = nullptr;
    int size = 0;
    {
        CritSectLock lock(GetXmlGlobalLock());
        XmlRemoveAttrNamed(root, kDocFileNameAttr);
        xmlDocDumpFormatMemoryEnc(doc, &bytes, &size, "utf-8", 1);
        XmlSetAttrString(root, kDocFileNameAttr, target);
    }
    if (!bytes)
        return false;
    ReplaceForbiddenControls(reinterpret_cast<char*>(bytes), size_t(size));

    bool ok = false;
    {
        platform::NamedMutex mutex(MutexNameFromPath(target), kSaveMutexTimeoutMs);
        // Without a lock directory the save goes ahead alone; a wait that ran out
        // means another process is still writing this file.
        if (!mutex.TimedOut())
            ok = ReplaceFile(target, reinterpret_cast<const char*>(bytes), size_t(size));
    }
    xmlFree(bytes);
    return ok;
}

void RemoveStaleSaveFile(const std::string& path)
{
    if (path.empty())
        return;
    platform::RemoveStaleReplacements(path);
    // The one fixed name earlier runs wrote under the file's mutex.
    platform::NamedMutex mutex(MutexNameFromPath(path), 0);
    if (mutex.IsHeld())
        unlink((platform::ToOsPath(path) + ".tmp").c_str());
}

std::string CopyAsideBrokenFile(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string absolute = AbsolutePath(path);
    Path parts(absolute);

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::string stamp = Format("%u-%02u-%02u_%02u-%02u-%02u", unsigned(local.tm_year + 1900), unsigned(local.tm_mon + 1),
                               unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                               unsigned(local.tm_sec));
    std::string copy = parts.GetDirectory() + parts.GetName() + "_" + stamp + ".xml";
    ByteString bytes = ReadFileToByteString(absolute);
    ReplaceFile(copy, bytes.Data() ? bytes.Data() : "", bytes.Length());
    return copy;
}

void ReportBrokenFile(const std::string& path, const std::string& message)
{
    std::string copy = CopyAsideBrokenFile(path);
    if (copy.empty())
        return;
    MessageBoxRequest request;
    request.style = wxOK | wxICON_WARNING;
    request.title = "Load Error";
    request.text = message + FormatStr("\n\nThe file:\n\t%s\n\nwill now be copied to\n\n\t%s\n\nto allow you to "
                                       "correct the errors.\n\n.",
                                       AbsolutePath(path).c_str(), copy.c_str());
    RunMessageBox(request);
}

// ---- XmlDocNodeObj -------------------------------------------------------------

XmlDocNodeObj::XmlDocNodeObj(const char* rootName)
{
    CreateNew(rootName);
}

XmlDocNodeObj::XmlDocNodeObj(xmlNodePtr node) : XmlNodeObj(node)
{
    m_doc = node ? node->doc : nullptr;
}

XmlDocNodeObj::XmlDocNodeObj(xmlDocPtr doc)
{
    InitXmlLibrary();
    m_doc = doc;
    HoldNode(doc ? xmlDocGetRootElement(doc) : nullptr);
}

XmlDocNodeObj::~XmlDocNodeObj()
{
    XmlDocNodeObj::ReleaseNode();
    m_fileName.clear();
}

bool XmlDocNodeObj::SetNode(xmlNodePtr node)
{
    CritSectLock lock(this);
    if (node && m_doc && node->doc == m_doc) {
        if (node != xmlDocGetRootElement(m_doc)) {
            xmlNodePtr old = xmlDocSetRootElement(m_doc, node);
            if (old && old != node)
                xmlFreeNode(old);
        }
        HoldNode(node);
        return true;
    }
    bool result = XmlNodeObj::SetNode(node);
    m_doc = node ? node->doc : nullptr;
    return result;
}

xmlNodePtr XmlDocNodeObj::Detach()
{
    xmlNodePtr root = XmlNodeObj::Detach();
    m_doc = nullptr;
    return root;
}

void XmlDocNodeObj::ReleaseNode()
{
    CritSectLock lock(this);
    if (GetNode())
        XmlNodeObj::ReleaseNode();
    if (m_doc) {
        CritSectLock global(GetXmlGlobalLock());
        xmlFreeDoc(m_doc);
        m_doc = nullptr;
    }
}

void XmlDocNodeObj::CreateNew(const char* rootName)
{
    InitXmlLibrary();
    ReleaseNode();
    m_doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = xmlNewDocNode(m_doc, nullptr, X(rootName ? rootName : ""), nullptr);
    xmlDocSetRootElement(m_doc, root);
    HoldNode(root);
}

void XmlDocNodeObj::AttachDocument(xmlDocPtr doc)
{
    ReleaseNode();
    m_doc = doc;
    SetNode(doc ? xmlDocGetRootElement(doc) : nullptr);
}

void XmlDocNodeObj::SetFileNameAttr(const std::string& path)
{
    if (!GetNode())
        return;
    if (path.empty())
        XmlRemoveAttrNamed(GetNode(), kDocFileNameAttr);
    else
        XmlSetAttrString(GetNode(), kDocFileNameAttr, path);
}

std::string XmlDocNodeObj::GetDocFileName()
{
    if (GetNode()) {
        std::string name;
        if (XmlGetAttrStringOpt(GetNode(), kDocFileNameAttr, name))
            m_fileName = name;
        else
            SetAttr(kDocFileNameAttr, m_fileName);
    }
    return m_fileName;
}

void XmlDocNodeObj::SetDocFileName(const std::string& name)
{
    m_fileName = name;
    SetFileNameAttr(name);
}

bool XmlDocNodeObj::LoadFile(const std::string& path, XmlErrorHandler* handler)
{
    CritSectLock lock(this);
    CritSectLock global(GetXmlGlobalLock());
    m_fileName = path;
    SetFileNameAttr(path);
    if (!IsReadable(path)) {
        XmlReportError("Unable to open %s\n", path.c_str());
        return false;
    }

    XmlErrorHandler local;
    XmlErrorHandler* collector = handler ? handler : &local;
    SetXmlErrorFunc(collector);
    // No network, no DTD loading, no entity expansion; whitespace between elements
    // is dropped so that saving indents the tree afresh.
    ByteString bytes = ReadFileToByteString(path);
    xmlDocPtr doc = xmlReadMemory(bytes.Data() ? bytes.Data() : "", int(bytes.Length()), path.c_str(), nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!handler)
        SetXmlErrorFunc(nullptr);

    if (!collector->GetText().empty()) {
        xmlFreeDoc(doc);
        return false;
    }
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root) {
        xmlFreeDoc(doc);
        return false;
    }
    bool result = SetNode(root);
    SetDocFileName(path);
    ClearModified();
    RecordFileTime();
    return result;
}

bool XmlDocNodeObj::LoadOrCreate(const std::string& path, const char* rootName, XmlErrorHandler* handler)
{
    CritSectLock lock(this);
    ReleaseNode();
    // Only a file that is not there makes a new document: one that exists but cannot
    // be read (no permission, a read error) fails the load and is left as it is.
    struct stat info;
    if (!path.empty() && stat(platform::ToOsPath(path).c_str(), &info) != 0 && errno == ENOENT) {
        CreateNew(rootName);
        return SaveAs(path);
    }
    return LoadFile(path, handler);
}

bool XmlDocNodeObj::SaveAs(const std::string& path)
{
    if (!m_doc)
        return false;
    CritSectLock lock(this);
    {
        CritSectLock global(GetXmlGlobalLock());
        m_fileName = path;
        SetFileNameAttr(path);
    }
    // SaveDocument takes the global lock only to serialise, never while it waits
    // for the file's mutex: a process-wide lock held across that wait would stall
    // every XML operation, and could meet an append that holds the mutex.
    bool ok = SaveDocument(m_doc, path.c_str());
    if (ok) {
        ClearModified();
        RecordFileTime();
    }
    return ok;
}

void XmlDocNodeObj::RecordFileTime()
{
    CritSectLock lock(this);
    if (!m_fileName.empty())
        m_fileTime = FileWriteTimeMs(m_fileName);
}

bool XmlDocNodeObj::IsFileChanged()
{
    if (m_fileName.empty())
        return false;
    if (!m_doc)
        return true;
    return FileWriteTimeMs(m_fileName) > m_fileTime;
}

bool XmlDocNodeObj::ReloadIfChanged()
{
    if (!IsFileChanged())
        return false;
    Reload();
    return true;
}

xmlNodePtr XmlDocNodeObj::ReloadKeepingOnError(std::string& errorText)
{
    CritSectLock lock(this);
    if (m_fileName.empty())
        return nullptr;
    std::string fileName = m_fileName;
    xmlNodePtr oldRoot = Detach();

    XmlErrorHandler handler;
    bool loaded = LoadFile(fileName, &handler);
    errorText = handler.GetText();
    SetXmlErrorFunc(nullptr);
    if (!loaded && errorText.empty())
        errorText = FormatStr("Unable to load %s", fileName.c_str());

    xmlNodePtr result = oldRoot;
    if (!errorText.empty() || !GetNode()) {
        XmlDocNodeObj::ReleaseNode();
        HoldNode(oldRoot);
        m_doc = oldRoot ? oldRoot->doc : nullptr;
        m_fileName = fileName;
        result = nullptr;
    }
    RecordFileTime();
    return result;
}

void XmlDocNodeObj::AppendToFile(xmlNodePtr node, const char* rootName)
{
    CritSectLock lock(this);
    std::string fileName = GetDocFileName();
    xmlNodePtr root = GetNode();
    const char* closingName = root ? reinterpret_cast<const char*>(root->name) : rootName;
    bool written = false, fallBack = true;
    {
        platform::NamedMutex mutex(MutexNameFromPath(fileName), kSaveMutexTimeoutMs);
        if (mutex.TimedOut())
            return; // another process is writing: the node stays unsaved (modified)
        int fd = fileName.empty() ? -1 : open(platform::ToOsPath(fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The root's closing tag, as the last thing in the file.
            struct stat st;
            off_t size = fstat(fd, &st) == 0 ? st.st_size : 0;
            off_t start = size > 4096 ? size - 4096 : 0;
            std::string tail(size_t(size - start), '\0');
            if (!tail.empty() && pread(fd, tail.data(), tail.size(), start) == ssize_t(tail.size())) {
                size_t lt = tail.rfind('<');
                std::string expected = closingName && *closingName ? "</" + std::string(closingName) + ">" : "";
                if (lt != std::string::npos && !expected.empty() &&
                    tail.compare(lt, expected.size(), expected) == 0 &&
                    tail.find_first_not_of(" \t\r\n", lt + expected.size()) == std::string::npos) {
                    fallBack = false;
                    XmlNodeObj element(node);
                    std::string text = element.GetXml() + "\n" + expected + "\n";
                    element.Detach();
                    ReplaceForbiddenControls(text.data(), text.size());
                    off_t at = start + off_t(lt);
                    written = pwrite(fd, text.data(), text.size(), at) == ssize_t(text.size()) &&
                              ftruncate(fd, at + off_t(text.size())) == 0 && fsync(fd) == 0;
                    // A write that stopped short (a full disk) would leave the file
                    // cut off inside the new element: put the old ending back, which
                    // needs no more room than the file had.
                    if (!written && pwrite(fd, tail.data() + lt, tail.size() - lt, at) == ssize_t(tail.size() - lt) &&
                        ftruncate(fd, size) == 0)
                        fsync(fd);
                }
            }
            close(fd);
        }
        // A file that does not end with the root's closing tag (new, empty, a
        // self-closing root, or damaged) is written whole instead.
        if (fallBack && !fileName.empty() && root)
            written = SaveAs(fileName);
    }
    if (written || fileName.empty())
        ClearModified();
    RecordFileTime();
}

void XmlDocNodeObj::AddAndStore(xmlNodePtr node)
{
    CritSectLock lock(this);
    xmlNodePtr root = GetNode();
    if (!root || !node)
        return;
    bool hadChildren = root->children != nullptr;
    xmlAddChild(root, node);
    if (hadChildren)
        AppendToFile(node);
    else
        Save();
}
