#include "routing/log/XmlLogMgr.h"

#include "base/DirWalk.h"
#include "base/Format.h"
#include "junk/FilterFile.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "routing/log/XmlLogMgrHelpers.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlError.h"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmllogmgr {

bool SameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(platform::ToOsPath(path).c_str(), &info) == 0;
}

// -1 when the file cannot be looked at.
int64_t FileSize(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(platform::ToOsPath(path).c_str(), &info) != 0)
        return -1;
    return int64_t(info.st_size);
}

std::string DayText(const SystemTime& time)
{
    return Format("%u-%02u-%02u", unsigned(time.year), unsigned(time.month), unsigned(time.day));
}

time_t LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return mktime(&fields);
}

// Appends the bytes at the end of the file (created 0600 when missing).
bool AppendToFile(const std::string& path, const std::string& bytes)
{
    int fd = open(platform::ToOsPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ok = close(fd) == 0 && ok;
    return ok;
}

// The name of the file's root element, read without parsing the rest of the file;
// empty when the file does not start as XML.
std::string RootElementName(const std::string& path)
{
    XmlErrorHandler errors;
    SetXmlErrorFunc(&errors);
    std::string name;
    xmlTextReaderPtr reader = xmlReaderForFile(platform::ToOsPath(path).c_str(), nullptr, XML_PARSE_NONET);
    if (reader) {
        while (xmlTextReaderRead(reader) == 1) {
            if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
                const xmlChar* element = xmlTextReaderConstName(reader);
                if (element)
                    name = reinterpret_cast<const char*>(element);
                break;
            }
        }
        xmlFreeTextReader(reader);
    }
    SetXmlErrorFunc(nullptr);
    return errors.HasErrors() ? std::string() : name;
}

void CollectRecords(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& records)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (XmlNameIs(child->name, name.c_str()))
            records.push_back(child);
        CollectRecords(child, name, records);
    }
}

// Whether the text parses as XML whose root element has that name (no error is
// reported: the caller decides what a failure means). XML holds no NUL byte, but the
// XML library takes one after the root element for the end of the text: a record
// followed by a NUL and the damaged rest would pass, and spoil the day it is put in.
bool ParsesWithRoot(const std::string& text, const std::string& root)
{
    if (text.find('\0') != std::string::npos)
        return false;
    InitXmlLibrary();
    CritSectLock global(GetXmlGlobalLock());
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNodePtr top = doc ? xmlDocGetRootElement(doc) : nullptr;
    const bool ok = top && XmlNameIs(top->name, root.c_str());
    xmlFreeDoc(doc);
    return ok;
}

xmlNodePtr NewElement(const char* name)
{
    InitXmlLibrary();
    return xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name));
}

void FreeNode(xmlNodePtr node)
{
    if (!node)
        return;
    CritSectLock global(GetXmlGlobalLock());
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

} // namespace xmllogmgr

using namespace xmllogmgr;

void XmlLogMgr::PutU32(std::string& out, uint32_t value)
{
    char bytes[4] = {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24 & 0xFF)};
    out.append(bytes, 4);
}

void XmlLogMgr::PutString(std::string& out, const std::string& text)
{
    PutU32(out, uint32_t(text.size()));
    out += text;
}

XmlLogMgr::XmlLogMgr(const std::string& logName, const std::string& recordElement, int indexKind,
                     const std::string& rootName)
    : m_indexKind(indexKind == IdxBinary ? IdxBinary : IdxXml), m_rootName(rootName), m_logName(logName),
      m_recordElement(recordElement), m_clock(LocalSystemTimeNow)
{
    InitXmlLibrary();
    // Without LogFast every record rewrites the XML index whole: there is no
    // binary index to keep then.
    if (!GetParamBool(PRM_EMailFilters_LogFast))
        m_indexKind = IdxXml;
}

XmlLogMgr::~XmlLogMgr() = default;

void XmlLogMgr::SetClock(Clock clock)
{
    CritSectLock lock(*this);
    m_clock = clock ? std::move(clock) : Clock(LocalSystemTimeNow);
}

time_t XmlLogMgr::NowSeconds()
{
    SystemTime now = m_clock();
    return LocalSeconds(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

// ---- paths -------------------------------------------------------------------------

void XmlLogMgr::SetLogDir(const std::string& path)
{
    CritSectLock lock(*this);
    m_needsLoad = true;
    m_needsCheck = true;
    std::string dir = path;
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    if (dir.empty() || dir.front() != '/')
        dir = HomePath(dir);
    // What is held in memory belongs to the old folder: the next use reads the new one.
    if (dir != m_logDir && !m_logDir.empty())
        InvalidateIdx();
    m_logDir = dir;
}

std::string XmlLogMgr::GetLogDir()
{
    CritSectLock lock(*this);
    return m_logDir;
}

std::string XmlLogMgr::DayFilePath(const std::string& day)
{
    CritSectLock lock(*this);
    return m_logDir + m_logName + "-" + day + ".xml";
}

std::string XmlLogMgr::IdxPath()
{
    CritSectLock lock(*this);
    return m_logDir + m_logName + ".idx";
}

std::string XmlLogMgr::XmlIdxPath()
{
    CritSectLock lock(*this);
    return m_logDir + m_logName + "Idx.xml";
}

std::string XmlLogMgr::TempIdxPath()
{
    CritSectLock lock(*this);
    return m_logDir + m_logName + "-temp.idx";
}

bool XmlLogMgr::IsDayText(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

std::string XmlLogMgr::DayOfLogTag(const std::string& logTag)
{
    std::string day = logTag.substr(0, logTag.find('.'));
    return IsDayText(day) ? day : std::string();
}

std::map<std::string, std::string> XmlLogMgr::ListDayFiles()
{
    std::map<std::string, std::string> days;
    if (m_logDir.empty())
        return days;
    const std::string prefix = m_logName + "-";
    for (const std::string& path : ListFiles((m_logDir + "*").c_str())) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        // Only "<log name>-yyyy-mm-dd.xml": a name like "RouterLog-old.xml" or a
        // copy set aside is never taken for a day.
        if (name.size() != prefix.size() + 14 || strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0 ||
            name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        std::string day = name.substr(prefix.size(), 10);
        if (IsDayText(day))
            days.emplace(day, path);
    }
    return days;
}

bool XmlLogMgr::IdxFileExists()
{
    return FileExists(m_indexKind == IdxBinary ? IdxPath() : XmlIdxPath());
}

// ---- records -----------------------------------------------------------------------

bool XmlLogMgr::RepairCutDay(const std::string& text, std::string& repaired)
{
    // Only a file that does not end with the root's closing tag was cut: damage
    // anywhere else is SalvageDay's.
    if (EndsWithClosingTag(text, m_rootName))
        return false;
    // An append writes its record and the root's closing tag over the old closing tag
    // in one write, which a kill (or a full disk, or a lost power) can cut short
    // anywhere, also between two pages of the file. Everything up to the end of the
    // last whole record was there before: that part with the closing tag put back is
    // the day as it stood, plus at most the record whose add never returned.
    // The last whole record ends at one of the last '>' of the file (the library
    // escapes '>' in text and attributes); the cut record's own start tag may end
    // after it, so a few are tried from the end. A mend that would drop more than
    // the last record is no mend of a cut: the damage lies elsewhere.
    const size_t records = CountStartTagsIn(text, m_recordElement);
    size_t tried = 0;
    for (size_t end = text.rfind('>'); end != std::string::npos && end > 0 && tried < 64;
         end = text.rfind('>', end - 1), ++tried) {
        std::string candidate = text.substr(0, end + 1) + "\n</" + m_rootName + ">\n";
        if (CountStartTagsIn(candidate, m_recordElement) + 1 < records)
            return false;
        if (ParsesWithRoot(candidate, m_rootName)) {
            repaired = std::move(candidate);
            return true;
        }
    }
    return false;
}

bool XmlLogMgr::SalvageDay(const std::string& text, std::string& salvaged)
{
    // Each record is the text from its start tag to the next record's (or the root's
    // closing tag): damaged bytes spoil the record they fall in, and the records
    // after it read as they were written. A record that does not parse alone is
    // tried again up to each of its end tags (the next record's start tag may be the
    // damaged part) and without what follows its last few '>' (the root's closing
    // tag, a cut), then left out.
    std::vector<size_t> starts = StartTagOffsets(text, m_recordElement);
    if (starts.empty())
        return false;
    std::string prefix = text.substr(0, starts.front());
    if (!ParsesWithRoot(prefix + "</" + m_rootName + ">", m_rootName))
        prefix = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + m_rootName + ">\n";
    std::string body;
    size_t kept = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const std::string record = text.substr(starts[i], end - starts[i]);
        std::vector<size_t> ends;
        const std::string endTag = "</" + m_recordElement + ">";
        for (size_t at = record.find(endTag); at != std::string::npos; at = record.find(endTag, at + 1))
            ends.push_back(at + endTag.size());
        size_t tried = 0;
        for (size_t last = record.rfind('>'); last != std::string::npos && tried < 4;
             last = last > 0 ? record.rfind('>', last - 1) : std::string::npos, ++tried)
            ends.push_back(last + 1);
        for (size_t length : ends) {
            const std::string candidate = record.substr(0, length);
            if (ParsesWithRoot(candidate, m_recordElement)) {
                body += candidate + "\n";
                ++kept;
                break;
            }
        }
    }
    if (kept == 0)
        return false;
    salvaged = prefix + body + "</" + m_rootName + ">\n";
    return ParsesWithRoot(salvaged, m_rootName);
}

bool XmlLogMgr::MendDay(const std::string& path)
{
    const ByteString bytes = ReadFileToByteString(path);
    const std::string text(bytes.Data() ? bytes.Data() : "", bytes.Length());
    if (text.empty() || ParsesWithRoot(text, m_rootName))
        return false;
    std::string mended;
    if (!RepairCutDay(text, mended) && !SalvageDay(text, mended))
        return false;
    // The file as it stood is kept before it is shrunk.
    std::string copy;
    if (platform::SetDamagedFileAside(path, &copy) != 0)
        return false;
    return platform::ReplaceWholeFile(path, mended) == 0;
}

bool XmlLogMgr::OpenCurrentDocument()
{
    const std::string day = DayText(m_clock());
    const std::string path = DayFilePath(day);
    if (m_current.GetNode() && SameNoCase(m_current.GetDocFileName(), path))
        return true;

    CreateDirectoryTree(m_logDir, 0700);
    m_current.day = day;
    XmlErrorHandler errors;
    bool loaded = m_current.LoadOrCreate(path, m_rootName.c_str(), &errors);
    SetXmlErrorFunc(nullptr);
    if (loaded && !errors.HasErrors() && m_current.GetNode())
        return true;
    // A day cut by a killed append, or damaged inside, is mended; its records are
    // checked against the index before the next one joins them.
    if (MendDay(path)) {
        XmlErrorHandler again;
        loaded = m_current.LoadFile(path, &again);
        SetXmlErrorFunc(nullptr);
        if (loaded && !again.HasErrors() && m_current.GetNode()) {
            m_needsLoad = true;
            m_needsCheck = true;
            return true;
        }
    }

    // The day's file exists but does not load. Its records must not be lost when
    // the new day document is saved over it: a copy is kept beside it first (the
    // copy's note reaches the start log), and without a copy nothing is written.
    const bool setAside = FileExists(path);
    if (setAside) {
        std::string copy;
        if (platform::SetDamagedFileAside(path, &copy) != 0) {
            m_current.ReleaseNode();
            m_current.SetDocFileName(std::string());
            return false;
        }
    }
    m_current.CreateNew(m_rootName.c_str());
    m_current.SetDocFileName(path);
    // The entries of the records that stood in the file set aside name records the
    // day no longer holds: the index is made again (the damaged file gives none).
    if (setAside) {
        RebuildIdx();
        m_needsLoad = true;
    }
    return true;
}

std::string XmlLogMgr::AddRecord(xmlNodePtr record, uint32_t* sizeOut)
{
    if (!record)
        return std::string();
    std::string day;
    {
        CritSectLock lock(*this);
        if (!OpenCurrentDocument()) {
            FreeNode(record);
            return std::string();
        }
        const bool fast = GetParamBool(PRM_EMailFilters_LogFast);
        const std::string path = m_current.GetDocFileName();
        int64_t fileSize = FileSize(path);
        uint32_t size = fileSize < 0 ? 0 : uint32_t(fileSize);
        if (sizeOut)
            *sizeOut = size;

        // An index that is not there is made from the day files before this record
        // joins them: the record then gets one entry, carrying its real tag. So is the
        // open's check of the index against the days: a record whose entry is still
        // to come must not be counted as one the index lacks.
        if (!IdxFileExists()) {
            RebuildIdx();
            m_needsLoad = true;
        }
        if (m_needsCheck) {
            // Only the check is wanted here: what a list reads is loaded when it asks.
            const bool due = m_needsLoad;
            LoadIdx(false);
            m_needsLoad = due;
        }

        if (fast) {
            m_current.AddAndStore(record);
        } else {
            {
                CritSectLock global(GetXmlGlobalLock());
                xmlAddChild(m_current.GetNode(), record);
            }
            m_current.Save();
        }

        const std::string logTag = m_current.day + "." + Format("%lu", (unsigned long)size);
        xmlNodePtr entry = MakeIndexNode(record, logTag);
        if (m_indexKind == IdxBinary) {
            // Also while LogFast is off: the binary index is the one this manager
            // keeps, and it must hold one entry per record.
            AppendBinaryEntry(entry, logTag);
            FreeNode(entry);
        } else if (fast) {
            if (m_indexDoc.GetDocument()) {
                m_indexDoc.AddAndStore(entry);
            } else {
                m_indexDoc.SetDocFileName(XmlIdxPath());
                m_indexDoc.AppendToFile(entry, m_rootName.c_str());
                FreeNode(entry);
            }
        } else {
            XmlDocNodeObj* index = GetIdxDoc();
            {
                CritSectLock global(GetXmlGlobalLock());
                xmlAddChild(index->GetNode(), entry);
            }
            index->Save();
        }
        day = m_current.day;
    }
    Notify(0, record);
    return day;
}

void XmlLogMgr::AppendBinaryEntry(xmlNodePtr entry, const std::string& logTag)
{
    std::string bytes;
    WriteIndexFields(entry, logTag, bytes);
    AppendToFile(IdxPath(), bytes);
}

xmlNodePtr XmlLogMgr::FindRecord(const std::string& recordId, const std::string& logTag, bool skipOutgoing)
{
    const std::string day = DayOfLogTag(logTag);
    if (day.empty())
        return nullptr;
    std::string path, currentPath;
    {
        CritSectLock lock(*this);
        path = DayFilePath(day);
        currentPath = m_current.GetNode() ? m_current.GetDocFileName() : std::string();
    }

    // The record id is compared here, never put into an expression: a Message-ID
    // may hold any quote or bracket.
    auto search = [&](xmlNodePtr root) -> xmlNodePtr {
        std::vector<xmlNodePtr> records;
        CollectRecords(root, m_recordElement, records);
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            std::string id;
            if (!XmlGetAttrRaw(*it, "logid", id) || id != recordId)
                continue;
            if (skipOutgoing) {
                std::string rule;
                if (XmlGetAttrRaw(*it, "rule", rule) && rule == "Outgoing")
                    continue;
            }
            return XmlCloneNode(*it);
        }
        return nullptr;
    };

    if (!currentPath.empty() && SameNoCase(currentPath, path)) {
        CritSectLock documentLock(m_current);
        CritSectLock global(GetXmlGlobalLock());
        return search(m_current.GetNode());
    }
    if (!FileExists(path))
        return nullptr;
    XmlDocNodeObj document;
    XmlErrorHandler errors;
    bool loaded = document.LoadFile(path, &errors);
    SetXmlErrorFunc(nullptr);
    if (!loaded || errors.HasErrors()) {
        // A day damaged inside is mended when it is first read: its records that
        // still parse open again, and the index is checked against them once more.
        {
            CritSectLock lock(*this);
            if (!MendDay(path))
                return nullptr;
            m_needsLoad = true;
            m_needsCheck = true;
        }
        XmlErrorHandler again;
        loaded = document.LoadFile(path, &again);
        SetXmlErrorFunc(nullptr);
        if (!loaded || again.HasErrors())
            return nullptr;
    }
    CritSectLock global(GetXmlGlobalLock());
    return search(document.GetNode());
}

// ---- pruning -----------------------------------------------------------------------

void XmlLogMgr::Prune(int days)
{
    if (days == -1)
        return;
    CritSectLock lock(*this);
    const time_t cutoff = NowSeconds() - time_t(days) * 86400;
    std::vector<std::string> purge;
    std::set<std::string> kept;
    for (const auto& [day, path] : ListDayFiles()) {
        int year = std::stoi(day.substr(0, 4)), month = std::stoi(day.substr(5, 2)), mday = std::stoi(day.substr(8, 2));
        if (LocalSeconds(year, month, mday, 23, 59, 59) < cutoff)
            purge.push_back(path);
        else
            kept.insert(day);
    }
    // Only a file that is one of this log's days is deleted; its index entries go
    // with its day either way.
    for (const std::string& path : purge)
        if (SameNoCase(RootElementName(path), m_rootName))
            platform::DeleteFile(path);
    if (!purge.empty())
        PruneIdx(kept);
}

// ---- notices -----------------------------------------------------------------------

void XmlLogMgr::Subscribe(Subscriber<XmlLogMgr>* subscriber)
{
    CritSectLock lock(*this);
    Publisher<XmlLogMgr>::Subscribe(subscriber);
}

void XmlLogMgr::Unsubscribe(Subscriber<XmlLogMgr>* subscriber)
{
    CritSectLock lock(*this);
    Publisher<XmlLogMgr>::Unsubscribe(subscriber);
}

void XmlLogMgr::Notify(int code, void* data)
{
    std::vector<Subscriber<XmlLogMgr>*> subscribers;
    {
        CritSectLock lock(*this);
        if (IsSuspended())
            return;
        subscribers = GetSubscribers();
    }
    for (Subscriber<XmlLogMgr>* subscriber : subscribers)
        subscriber->NotifyWithData(this, code, data);
}
