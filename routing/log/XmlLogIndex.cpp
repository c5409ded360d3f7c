#include "routing/log/XmlLogMgr.h"

#include "base/ByteString.h"
#include "junk/FilterFile.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "routing/log/XmlLogMgrHelpers.h"
#include "settings/ProgramPaths.h"
#include "settings/XPathObj.h"
#include "settings/XmlError.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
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

std::vector<size_t> StartTagOffsets(std::string_view text, const std::string& element)
{
    const std::string open = "<" + element;
    std::vector<size_t> offsets;
    for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
        const size_t next = at + open.size();
        if (next < text.size() && strchr(" \t\r\n/>", text[next]))
            offsets.push_back(at);
    }
    return offsets;
}

// The entity and character references the XML library writes in attribute values.
std::string UnescapeAttribute(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        const size_t end = value.find(';', i);
        if (end == std::string_view::npos) {
            out += value.substr(i);
            break;
        }
        const std::string_view name = value.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const unsigned long code = strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            if (code < 0x80) {
                out += char(code);
            } else if (code <= 0x10FFFF) {
                // As UTF-8, the library's own text.
                std::u16string units;
                if (code >= 0x10000) {
                    units += char16_t(0xD800 + ((code - 0x10000) >> 10));
                    units += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
                } else {
                    units += char16_t(code);
                }
                out += platform::Utf16ToUtf8(units);
            }
        } else {
            out.append(value.substr(i, end - i + 1));
        }
        i = end;
    }
    return out;
}

std::vector<std::string> ScanRecordIds(std::string_view text, const std::string& element)
{
    std::vector<std::string> ids;
    for (size_t start : StartTagOffsets(text, element)) {
        // The start tag ends at its first '>': the library escapes it in values.
        const size_t close = text.find('>', start);
        const std::string_view tag = text.substr(start, close == std::string_view::npos ? text.npos : close - start);
        const size_t at = tag.find(" logid=\"");
        if (at == std::string_view::npos) {
            ids.emplace_back();
            continue;
        }
        const size_t from = at + 8;
        const size_t quote = tag.find('"', from);
        ids.push_back(UnescapeAttribute(tag.substr(from, quote == std::string_view::npos ? tag.npos : quote - from)));
    }
    return ids;
}

size_t CountStartTagsIn(std::string_view text, const std::string& element)
{
    return StartTagOffsets(text, element).size();
}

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
        std::vector<xmlNodePtr> records;
        LoadDay(path, document, records);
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
        DayEntries entriesPerDay;
        while (!m_cursor.AtEnd()) {
            m_entryOffsets.push_back(uint32_t(m_cursor.Position()));
            std::string id = m_cursor.ReadString();
            const std::string tag = m_cursor.ReadString();
            if (!IsWrittenLogTag(tag))
                throw SerializerError(m_logName + ".idx holds a damaged entry");
            entriesPerDay[DayOfLogTag(tag)].push_back(std::move(id));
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

bool XmlLogMgr::IndexMatchesDays(DayEntries& entriesPerDay, bool verify)
{
    const std::map<std::string, std::string> files = ListDayFiles();
    // Entries of a day whose file is gone (set aside, deleted) name nothing that can
    // be opened. Pruning reads the index after it deleted the days it drops.
    if (!m_pruning)
        for (const auto& [day, ids] : entriesPerDay)
            if (!files.count(day))
                return false;
    if (!verify) {
        for (const auto& entry : files)
            if (!entriesPerDay.count(entry.first) && !m_daysWithoutEntries.count(entry.first))
                return false;
        return true;
    }
    // Every day's records against its entries, id by id: a record written by an add
    // that was killed before its entry followed, an entry without its record, or an
    // entry whose id was damaged (it would open nothing) makes the index again. The
    // ids are read from the file's bytes, without parsing it: the open reads every
    // day. A day cut by a killed append is mended first (its end shows it); damage
    // inside a day is found when the day is loaded, and mended then.
    std::set<std::string> withoutEntries;
    for (const auto& [day, dayPath] : files) {
        std::vector<std::string>& entries = entriesPerDay[day];
        ByteString bytes = ReadFileToByteString(dayPath);
        if (!EndsWithClosingTag(std::string_view(bytes.Data() ? bytes.Data() : "", bytes.Length()), m_rootName) &&
            MendDay(dayPath))
            bytes = ReadFileToByteString(dayPath);
        std::vector<std::string> held =
            ScanRecordIds(std::string_view(bytes.Data() ? bytes.Data() : "", bytes.Length()), m_recordElement);
        std::sort(held.begin(), held.end());
        std::sort(entries.begin(), entries.end());
        if (held != entries)
            return false;
        if (entries.empty())
            withoutEntries.insert(day);
    }
    m_daysWithoutEntries = std::move(withoutEntries);
    return true;
}

bool XmlLogMgr::LoadDay(const std::string& path, XmlDocNodeObj& document, std::vector<xmlNodePtr>& records)
{
    records.clear();
    XmlErrorHandler errors;
    bool loaded = document.LoadFile(path, &errors);
    SetXmlErrorFunc(nullptr);
    if ((!loaded || errors.HasErrors()) && MendDay(path)) {
        errors.Clear();
        loaded = document.LoadFile(path, &errors);
        SetXmlErrorFunc(nullptr);
    }
    // A file named like a day whose root is not this log's is no day of it.
    if (!loaded || errors.HasErrors() || !document.GetNode() ||
        !XmlNameIs(document.GetNode()->name, m_rootName.c_str()))
        return false;
    CollectRecords(document.GetNode(), m_recordElement, records);
    return true;
}

bool XmlLogMgr::XmlIdxMatchesDays(bool verify)
{
    DayEntries entriesPerDay;
    {
        CritSectLock global(GetXmlGlobalLock());
        xmlNodePtr root = m_indexDoc.GetNode();
        for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, kEntryElement))
                continue;
            const std::string tag = XmlGetAttrString(child, "logtag");
            if (!IsWrittenLogTag(tag))
                return false;
            entriesPerDay[DayOfLogTag(tag)].push_back(XmlGetAttrString(child, "logid"));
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
        // What a save or a prune killed before its rename left behind: the index's
        // and the days' temporaries (a day's first record writes its file whole),
        // and those of the fixed names earlier runs used.
        platform::RemoveStaleReplacementsIn(m_logDir);
        RemoveStaleFilterTemp(IdxPath());
        platform::DeleteFile(TempIdxPath());
        for (const auto& [day, path] : ListDayFiles())
            RemoveStaleSaveFile(path);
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
    if (platform::ReplaceWholeFile(IdxPath(), bytes) == 0)
        LoadIdx(true);
}
