#include "routing/log/XmlLogMgr.h"

#include "base/DirWalk.h"
#include "base/Format.h"
#include "junk/FilterFile.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XPathObj.h"
#include "settings/XmlError.h"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmllogmgr {

const char kEntryElement[] = "logx";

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

// The records of a document in document order: every element of the record name
// below the root, at any depth.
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

// Whether the tag is one a record of this log gets: its day, ".", and the day file's
// size in decimal digits.
bool IsWrittenLogTag(const std::string& tag)
{
    if (tag.size() < 12 || tag[10] != '.' || !XmlLogMgr::IsDayText(tag.substr(0, 10)))
        return false;
    for (size_t i = 11; i < tag.size(); ++i)
        if (tag[i] < '0' || tag[i] > '9')
            return false;
    return true;
}

// The start tags of the element in the file's bytes, counted without parsing: the
// log's records are written by the XML library, whose text never holds a bare '<'.
size_t CountStartTags(const std::string& path, const std::string& element)
{
    const ByteString bytes = ReadFileToByteString(path);
    const std::string_view text(bytes.Data() ? bytes.Data() : "", bytes.Length());
    const std::string open = "<" + element;
    size_t count = 0;
    for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
        const size_t next = at + open.size();
        if (next < text.size() && strchr(" \t\r\n/>", text[next]))
            ++count;
    }
    return count;
}

// Whether the text parses as XML whose root element has that name (no error is
// reported: the caller decides what a failure means).
bool ParsesWithRoot(const std::string& text, const std::string& root)
{
    InitXmlLibrary();
    CritSectLock global(GetXmlGlobalLock());
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNodePtr top = doc ? xmlDocGetRootElement(doc) : nullptr;
    const bool ok = top && XmlNameIs(top->name, root.c_str());
    xmlFreeDoc(doc);
    return ok;
}

// Whether the text ends with the root's closing tag (and white space).
bool EndsWithClosingTag(std::string_view text, const std::string& root)
{
    const size_t last = text.find_last_not_of(" \t\r\n");
    const std::string closing = "</" + root + ">";
    return last != std::string_view::npos && last + 1 >= closing.size() &&
           text.compare(last + 1 - closing.size(), closing.size(), closing) == 0;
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

bool XmlLogMgr::RepairCutDay(const std::string& path)
{
    const ByteString bytes = ReadFileToByteString(path);
    const std::string text(bytes.Data() ? bytes.Data() : "", bytes.Length());
    if (text.empty() || ParsesWithRoot(text, m_rootName))
        return false;
    // An append writes its record and the root's closing tag over the old closing tag
    // in one write, which a kill (or a full disk, or a lost power) can cut short
    // anywhere, also between two pages of the file. Everything up to the end of the
    // last whole record was there before: that part with the closing tag put back is
    // the day as it stood, plus at most the record whose add never returned.
    // The last whole record ends at one of the last '>' of the file (the library
    // escapes '>' in text and attributes); the cut record's own start tag may end
    // after it, so a few are tried from the end.
    std::string repaired;
    size_t tried = 0;
    for (size_t end = text.rfind('>'); end != std::string::npos && end > 0 && tried < 64;
         end = text.rfind('>', end - 1), ++tried) {
        std::string candidate = text.substr(0, end + 1) + "\n</" + m_rootName + ">\n";
        if (ParsesWithRoot(candidate, m_rootName)) {
            repaired = std::move(candidate);
            break;
        }
    }
    if (repaired.empty())
        return false;
    // The file as it stood is kept before it is shrunk.
    std::string copy;
    if (platform::SetDamagedFileAside(path, &copy) != 0)
        return false;
    return ReplaceFilterFile(path, repaired);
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
    // A day cut by a killed append is mended; its records are checked against the
    // index before the next one joins them.
    if (RepairCutDay(path)) {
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
    if (!loaded || errors.HasErrors())
        return nullptr;
    CritSectLock global(GetXmlGlobalLock());
    return search(document.GetNode());
}

// ---- the index ---------------------------------------------------------------------

xmlNodePtr XmlLogMgr::MakeIndexNode(xmlNodePtr record, const std::string& logTag)
{
    xmlNodePtr entry = NewElement(kEntryElement);
    XmlSetAttrString(entry, "logid", XmlGetAttrString(record, "logid"));
    XmlSetAttrString(entry, "logtag", logTag);
    return entry;
}

void XmlLogMgr::WriteIndexFields(xmlNodePtr entry, const std::string& logTag, std::string& out)
{
    if (m_indexKind != IdxBinary)
        return;
    PutString(out, XmlGetAttrString(entry, "logid"));
    PutString(out, logTag);
}

void XmlLogMgr::ReadIndexFields(xmlNodePtr entry, ByteStringReader& reader)
{
    if (m_indexKind != IdxBinary)
        return;
    std::string id = reader.ReadString();
    std::string tag = reader.ReadString();
    XmlSetAttrString(entry, "logid", id);
    XmlSetAttrString(entry, "logtag", tag);
}

void XmlLogMgr::SkipIndexFields(ByteStringReader&) {}

void XmlLogMgr::RebuildIdx()
{
    const std::map<std::string, std::string> days = ListDayFiles();
    m_daysWithoutEntries.clear();
    std::string bytes;
    if (m_indexKind == IdxBinary) {
        PutU32(bytes, kIdxVersion);
    } else {
        platform::DeleteFile(XmlIdxPath());
        m_indexDoc.CreateNew(m_rootName.c_str());
        m_indexDoc.SetDocFileName(XmlIdxPath());
        XmlSetAttrString(m_indexDoc.GetNode(), "version", "3");
    }

    for (const auto& [day, path] : days) {
        const std::string tag = day + ".0";
        XmlDocNodeObj document;
        XmlErrorHandler errors;
        bool loaded = document.LoadFile(path, &errors);
        SetXmlErrorFunc(nullptr);
        if ((!loaded || errors.HasErrors()) && RepairCutDay(path)) {
            errors.Clear();
            loaded = document.LoadFile(path, &errors);
            SetXmlErrorFunc(nullptr);
        }
        // A file named like a day whose root is not this log's is no day of it.
        std::vector<xmlNodePtr> records;
        if (loaded && !errors.HasErrors() && XmlNameIs(document.GetNode()->name, m_rootName.c_str()))
            CollectRecords(document.GetNode(), m_recordElement, records);
        if (records.empty())
            m_daysWithoutEntries.insert(day);
        for (xmlNodePtr record : records) {
            xmlNodePtr entry = MakeIndexNode(record, tag);
            if (m_indexKind == IdxBinary) {
                WriteIndexFields(entry, tag, bytes);
                FreeNode(entry);
            } else {
                CritSectLock global(GetXmlGlobalLock());
                xmlAddChild(m_indexDoc.GetNode(), entry);
            }
        }
    }

    if (m_indexKind == IdxBinary) {
        CreateDirectoryTree(m_logDir, 0700);
        ReplaceFilterFile(IdxPath(), bytes);
    } else {
        CreateDirectoryTree(m_logDir, 0700);
        m_indexDoc.Save();
    }
}

void XmlLogMgr::LoadBinaryIdx(bool verify)
{
    const std::string path = IdxPath();
    const bool existed = FileExists(path);
    if (!existed)
        RebuildIdx();
    try {
        m_entryOffsets.clear();
        m_indexData = ReadFileToByteString(path);
        m_cursor.Init(m_indexData);
        m_cursor.ReadInt32(); // the version word: any version loads
        std::map<std::string, size_t> entriesPerDay;
        while (!m_cursor.AtEnd()) {
            m_entryOffsets.push_back(uint32_t(m_cursor.Position()));
            m_cursor.ReadString(); // the record id
            const std::string tag = m_cursor.ReadString();
            if (!IsWrittenLogTag(tag))
                throw SerializerError(m_logName + ".idx holds a damaged entry");
            ++entriesPerDay[DayOfLogTag(tag)];
            SkipIndexFields(m_cursor);
        }
        if (!IndexMatchesDays(entriesPerDay, verify))
            throw SerializerError(m_logName + ".idx is corrupt");
    } catch (const SerializerError&) {
        // Made afresh once; an index made by this very call keeps what it read.
        if (existed) {
            platform::DeleteFile(path);
            LoadBinaryIdx(false);
        }
    }
}

bool XmlLogMgr::IndexMatchesDays(const std::map<std::string, size_t>& entriesPerDay, bool verify)
{
    const std::map<std::string, std::string> files = ListDayFiles();
    // Entries of a day whose file is gone (set aside, deleted) name nothing that can
    // be opened. Pruning reads the index after it deleted the days it drops.
    if (!m_pruning)
        for (const auto& [day, count] : entriesPerDay)
            if (!files.count(day))
                return false;
    if (!verify) {
        for (const auto& entry : files)
            if (!entriesPerDay.count(entry.first) && !m_daysWithoutEntries.count(entry.first))
                return false;
        return true;
    }
    // Every day's records against its entries: a record written by an add that was
    // killed before its entry followed (or an entry without its record) makes the
    // index again. The records are counted in the file's bytes first; only a day whose
    // count differs is parsed.
    std::set<std::string> withoutEntries;
    for (const auto& [day, dayPath] : files) {
        const auto found = entriesPerDay.find(day);
        const size_t entries = found == entriesPerDay.end() ? 0 : found->second;
        // A day cut by a killed append is mended first; a cut before the record's
        // start tag leaves the count right and only the ending wrong.
        const bool repaired = !DayEndsWhole(dayPath) && RepairCutDay(dayPath);
        if (repaired && CountDayRecords(dayPath) != entries)
            return false;
        if (CountStartTags(dayPath, m_recordElement) != entries && CountDayRecords(dayPath) != entries)
            return false;
        if (entries == 0)
            withoutEntries.insert(day);
    }
    m_daysWithoutEntries = std::move(withoutEntries);
    return true;
}

bool XmlLogMgr::DayEndsWhole(const std::string& path)
{
    const ByteString bytes = ReadFileToByteString(path);
    return EndsWithClosingTag(std::string_view(bytes.Data() ? bytes.Data() : "", bytes.Length()), m_rootName);
}

size_t XmlLogMgr::CountDayRecords(const std::string& path)
{
    XmlDocNodeObj document;
    XmlErrorHandler errors;
    bool loaded = document.LoadFile(path, &errors);
    SetXmlErrorFunc(nullptr);
    // A file named like a day whose root is not this log's is no day of it.
    if (!loaded || errors.HasErrors() || !XmlNameIs(document.GetNode()->name, m_rootName.c_str()))
        return 0;
    std::vector<xmlNodePtr> records;
    CollectRecords(document.GetNode(), m_recordElement, records);
    return records.size();
}

bool XmlLogMgr::XmlIdxMatchesDays(bool verify)
{
    std::map<std::string, size_t> entriesPerDay;
    {
        CritSectLock global(GetXmlGlobalLock());
        xmlNodePtr root = m_indexDoc.GetNode();
        for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, kEntryElement))
                continue;
            const std::string tag = XmlGetAttrString(child, "logtag");
            if (!IsWrittenLogTag(tag))
                return false;
            ++entriesPerDay[DayOfLogTag(tag)];
        }
    }
    return IndexMatchesDays(entriesPerDay, verify);
}

void XmlLogMgr::LoadIdx(bool force)
{
    CritSectLock lock(*this);
    if (!m_needsLoad && !m_needsCheck && !force)
        return;
    // The log's open (the first load after construction, SetLogDir or InvalidateIdx)
    // checks every day's records against the index; a later load checks only what it
    // reads.
    const bool verify = m_needsCheck;
    m_needsCheck = false;
    if (verify) {
        // What a save or a prune killed before its rename left behind.
        RemoveStaleFilterTemp(IdxPath());
        platform::DeleteFile(TempIdxPath());
    }
    if (m_indexKind == IdxBinary) {
        LoadBinaryIdx(verify);
    } else if (!verify && m_indexDoc.HasDocFileName() && m_indexDoc.GetDocument() &&
               SameNoCase(m_indexDoc.GetDocFileName(), XmlIdxPath())) {
        m_indexDoc.ReloadIfChanged();
    } else {
        const std::string path = XmlIdxPath();
        if (!FileExists(path))
            RebuildIdx();
        XmlErrorHandler errors;
        bool loaded = m_indexDoc.LoadFile(path, &errors);
        SetXmlErrorFunc(nullptr);
        // An index of another version, or one that does not parse or does not match
        // the day files, is made again from the day files; it holds nothing they do not.
        if (!loaded || errors.HasErrors() || XmlGetAttrString(m_indexDoc.GetNode(), "version") != "3" ||
            !XmlIdxMatchesDays(verify)) {
            RebuildIdx();
            m_indexDoc.LoadFile(path, nullptr);
        }
    }
    m_needsLoad = false;
}

void XmlLogMgr::InvalidateIdx()
{
    CritSectLock lock(*this);
    if (m_indexKind == IdxBinary) {
        m_entryOffsets.clear();
        m_indexData = ByteString();
        m_cursor.Init(m_indexData);
    } else if (m_indexDoc.GetDocument()) {
        m_indexDoc.ReleaseNode();
    }
    m_needsLoad = true;
    m_needsCheck = true;
}

XmlDocNodeObj* XmlLogMgr::GetIdxDoc()
{
    CritSectLock lock(*this);
    LoadIdx(false);
    return &m_indexDoc;
}

std::unique_ptr<XPathObj> XmlLogMgr::GetFiltered(const std::string& xpath)
{
    CritSectLock lock(*this);
    if (m_indexKind == IdxBinary)
        return nullptr;
    XmlDocNodeObj* index = GetIdxDoc();
    return std::make_unique<XPathObj>(index->GetNode(), xpath);
}

xmlNodePtr XmlLogMgr::ReadIdxEntry(size_t i)
{
    CritSectLock lock(*this);
    if (i >= m_entryOffsets.size())
        return nullptr;
    m_cursor.Seek(m_entryOffsets[i]);
    xmlNodePtr entry = NewElement(kEntryElement);
    try {
        ReadIndexFields(entry, m_cursor);
    } catch (const SerializerError&) {
        FreeNode(entry);
        return nullptr;
    }
    return entry;
}

size_t XmlLogMgr::GetEntryCount()
{
    CritSectLock lock(*this);
    return m_entryOffsets.size();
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

void XmlLogMgr::PruneIdx(const std::set<std::string>& keptDays)
{
    CritSectLock lock(*this);
    if (m_indexKind == IdxXml) {
        m_pruning = true;
        XmlDocNodeObj* index = GetIdxDoc();
        m_pruning = false;
        {
            CritSectLock global(GetXmlGlobalLock());
            xmlNodePtr root = index->GetNode();
            xmlNodePtr next = nullptr;
            for (xmlNodePtr child = root ? root->children : nullptr; child; child = next) {
                next = child->next;
                if (child->type == XML_ELEMENT_NODE && XmlNameIs(child->name, kEntryElement) &&
                    !keptDays.count(DayOfLogTag(XmlGetAttrString(child, "logtag")))) {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                }
            }
        }
        index->Save();
        return;
    }

    // Entries appended since the last load are in the file only: read it afresh. The
    // days being dropped may be gone already.
    m_pruning = true;
    LoadIdx(true);
    m_pruning = false;
    std::string bytes;
    PutU32(bytes, kIdxVersion);
    const size_t count = m_entryOffsets.size();
    for (size_t i = 0; i < count; ++i) {
        size_t start = m_entryOffsets[i];
        size_t end = i + 1 < count ? m_entryOffsets[i + 1] : m_indexData.Length();
        m_cursor.Seek(start);
        m_cursor.ReadString();
        if (keptDays.count(DayOfLogTag(m_cursor.ReadString())))
            bytes.append(m_indexData.Data() + start, end - start);
    }
    const std::string temp = TempIdxPath();
    int fd = open(platform::ToOsPath(temp).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = false;
    if (fd >= 0) {
        written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
        written = close(fd) == 0 && written;
    }
    if (written && platform::ReplaceFile(temp, IdxPath()) == 0)
        LoadIdx(true);
    else
        platform::DeleteFile(temp);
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
