#include "routing/log/XmlLogMgr.h"

#include "base/ByteString.h"
#include "junk/FilterFile.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "routing/log/XmlLogMgrHelpers.h"
#include "settings/ProgramPaths.h"
#include "settings/XPathObj.h"
#include "settings/XmlError.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>

#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

// The log's index: made from the day files, loaded and checked against them, read
// entry by entry, and pruned with the days.

namespace xmllogmgr {

const char kEntryElement[] = "logx";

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

// Whether the text ends with the root's closing tag (and white space).
bool EndsWithClosingTag(std::string_view text, const std::string& root)
{
    const size_t last = text.find_last_not_of(" \t\r\n");
    const std::string closing = "</" + root + ">";
    return last != std::string_view::npos && last + 1 >= closing.size() &&
           text.compare(last + 1 - closing.size(), closing.size(), closing) == 0;
}

} // namespace xmllogmgr

using namespace xmllogmgr;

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

// ---- pruning the index -------------------------------------------------------------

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
