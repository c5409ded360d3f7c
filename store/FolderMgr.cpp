/*
 * Keeps the folder records in memory and their list in "folders.dat" in step. At start-up the
 * loader inserts placeholders, ReadFolderList fills them from the file, and MarkLoaded then lets
 * counter updates through. Later changes of counters and sort order are patched into the file at
 * the offset each record remembers, while WriteFolderList replaces the whole file and renews those
 * offsets. One lock guards the records, the newsgroup index, the roles and the icon views; message
 * boxes, tree nodes and announcements are reached after it is released.
 */
#include "store/FolderMgr.h"

#include "base/Endian.h"
#include "base/Format.h"
#include "base/XError.h"
#include "platform/DamagedFile.h"
#include "platform/SystemError.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BinaryStream.h"
#include "store/FileTransaction.h"
#include "store/FolderMgrDoc.h"
#include "store/PartitionFile.h"
#include "store/StoreFileNames.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace foldermgr {

constexpr uint32_t kFolderListMagic = PartitionMagic("Fvek");
constexpr uint32_t kFolderListVersion = 2;
// Byte positions within an entry, shared by the encoder, the decoder and the in-place patches. The
// three counters of four bytes start at 8, which puts the sort order at 20.
constexpr uint32_t kSortOrderAt = 20;
constexpr uint32_t kCountersAt = 8;
constexpr size_t kFingerprintFolders = 20;
constexpr uint32_t kListSetAsideMsg = 11320;
constexpr uint32_t kListNotSetAsideMsg = 11322;
constexpr XErrorCode kListKeptCode = MakeXErrorCode(2, 96, 300);

// Atomic because GetPathSeparator reads it without taking the manager's lock.
std::atomic<char> g_pathSeparator{'\\'};
GModuleStatics<FolderMgrX> g_folderMgr;

// The range from tab to carriage return takes in line feed, vertical tab and form feed. Bytes
// above 127 do not match, whether char is signed or not, so UTF-8 names are left whole.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Store files spelled otherwise get their exact names before any is opened: opening
// creates a missing file.
std::unique_ptr<PartitionFile> OpenFolderList()
{
    NormalizeStoreFileNames(HomePath());
    return std::make_unique<PartitionFile>(HomePath("folders.dat"), kFolderListMagic, kFolderListVersion);
}

} // namespace foldermgr

using namespace foldermgr;

// The folder list's new file, left when a rewrite was killed.
static const StaleTransactionName g_folderListTemp("folders.tmp");

// Writes the fixed part of an entry, little-endian. A missing own value has a code of its own:
// 0xFFFFFFFF for the icon, 255 for the training value, 0 for the display switch, whose own values
// are 1 for off and 2 for on. An icon of -1 or a training value of 255 would thus read back as not
// set.
void EncodeFolderRecord(const FolderRec& rec, uint8_t out[kFolderRecordSize])
{
    memset(out, 0, kFolderRecordSize);
    PutLE32(out, rec.id);
    PutLE32(out + 4, rec.hasOwnIcon ? uint32_t(rec.icon) : 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i)
        PutLE32(out + kCountersAt + 4 * i, rec.counters[i]);
    PutLE16(out + kSortOrderAt, rec.sortOrder);
    out[22] = rec.isNewsgroup ? 1 : 0;
    out[23] = rec.ownTrainingSwitch ? 1 : 0;
    out[24] = rec.hasOwnTrainingValue ? rec.trainingValue : 255;
    PutLE32(out + 25, rec.scheme);
    out[29] = rec.hasOwnDisplaySwitch ? (rec.displaySwitch ? 2 : 1) : 0;
}

// Reverses EncodeFolderRecord and must change together with it. Name, newsgroup, state and file
// offset are not part of these bytes and stay as they are.
void DecodeFolderRecord(const uint8_t in[kFolderRecordSize], FolderRec& rec)
{
    rec.id = GetLE32(in);
    int32_t icon = int32_t(GetLE32(in + 4));
    rec.hasOwnIcon = icon != -1;
    rec.icon = rec.hasOwnIcon ? icon : 0;
    for (int i = 0; i < 3; ++i)
        rec.counters[i] = GetLE32(in + kCountersAt + 4 * i);
    rec.sortOrder = uint16_t(in[kSortOrderAt] | in[kSortOrderAt + 1] << 8);
    rec.isNewsgroup = in[22] != 0;
    rec.ownTrainingSwitch = in[23] != 0;
    rec.hasOwnTrainingValue = in[24] != 255;
    rec.trainingValue = rec.hasOwnTrainingValue ? in[24] : 0;
    rec.scheme = GetLE32(in + 25);
    rec.hasOwnDisplaySwitch = in[29] != 0;
    rec.displaySwitch = in[29] == 2;
}

// Replaces white space at both ends instead of cutting it, so the length stays the same and a name
// of blanks does not become empty: "  Mail " gives "__Mail_". Spaces inside the name stay.
std::string SanitizeFolderName(const std::string& name)
{
    std::string out = name;
    size_t begin = 0;
    while (begin < out.size() && IsWhiteSpace(out[begin]))
        out[begin++] = '_';
    for (size_t end = out.size(); end > begin && IsWhiteSpace(out[end - 1]);)
        out[--end] = '_';
    return out;
}

// ---- FolderMgrX ---------------------------------------------------------------------

FolderMgrX::FolderMgrX()
    : m_file(OpenFolderList())
{
    LoadIconViews();
    ParamsChangedEvent event;
    // Called directly so that the separator follows the setting from the start, not just after the
    // first change.
    OnParamsChanged(event);
}

FolderMgrX::~FolderMgrX() = default;

void FolderMgrX::OnParamsChanged(ParamsChangedEvent&)
{
    g_pathSeparator = GetParamBool(PRM_Folders_UseForwardSlash) ? '/' : '\\';
}

char FolderMgrX::GetPathSeparator() { return g_pathSeparator.load(); }

FolderRec* FolderMgrX::FindRec(FolderId id)
{
    // Most callers already hold this lock, so it must allow the same thread to enter it again.
    CritSectLock lock(m_lock);
    if (id == 0)
        return nullptr;
    // Remembers the last record found, as calls often ask for the same folder in a row. Whatever
    // erases a record must also clear m_cacheRec, or this would return a dangling pointer.
    if (m_cacheRec && id == m_cacheId)
        return m_cacheRec;
    auto it = m_folders.find(id);
    if (it == m_folders.end())
        return nullptr;
    m_cacheId = id;
    m_cacheRec = &it->second;
    return m_cacheRec;
}

bool FolderMgrX::FolderExists(FolderId id)
{
    CritSectLock lock(m_lock);
    return FindRec(id) != nullptr;
}

size_t FolderMgrX::GetFolderCount()
{
    CritSectLock lock(m_lock);
    return m_folders.size();
}

// Tries the number above the largest id, then the one below the smallest, and searches for a gap
// last. Ids 3 and 7 give 8; 5 and 4294967295 give 4; 1, 2 and 4294967295 give 3. The id is not
// reserved: until a record is inserted, the next call returns the same one.
FolderId FolderMgrX::NewFolderId()
{
    CritSectLock lock(m_lock);
    if (m_folders.empty())
        return 1;
    FolderId smallest = UINT32_MAX, largest = 0;
    for (const auto& [id, rec] : m_folders) {
        smallest = std::min(smallest, id);
        largest = std::max(largest, id);
    }
    if (largest < UINT32_MAX)
        return largest + 1;
    if (smallest > 1)
        return smallest - 1;
    for (FolderId id = smallest; id < largest; ++id)
        if (!m_folders.contains(id))
            return id;
    return 0;  // every id is taken
}

FolderRec& FolderMgrX::InsertRecord(FolderRec rec)
{
    CritSectLock lock(m_lock);
    auto it = m_folders.find(rec.id);
    if (it != m_folders.end()) {
        // Must come before the assignment. The index is sorted by the newsgroup text, and once
        // that has changed, the search would look in the wrong place and leave the old entry
        // behind.
        RemoveFromNewsgroupIndex(&it->second);
        // Assigning into the existing record keeps its address, which FindRec's cache and the
        // newsgroup index rely on.
        it->second = std::move(rec);
    } else {
        it = m_folders.emplace(rec.id, std::move(rec)).first;
    }
    // Folders without a newsgroup stay out of the index.
    if (!it->second.newsgroup.empty())
        m_newsgroups.insert(&it->second);
    return it->second;
}

bool FolderMgrX::NewsgroupLess::operator()(const FolderRec* a, const FolderRec* b) const
{
    return StrICmp(a->newsgroup.c_str(), b->newsgroup.c_str()) < 0;
}

void FolderMgrX::RemoveFromNewsgroupIndex(const FolderRec* rec)
{
    // Several folders may hold the same newsgroup, and the comparison ignores case, so the entry
    // to remove is picked by address among the equal ones.
    auto [first, last] = m_newsgroups.equal_range(rec);
    for (auto it = first; it != last; ++it) {
        if (*it == rec) {
            m_newsgroups.erase(it);
            return;
        }
    }
}

// Fills the placeholders that the loader made from the folder files, so those must be inserted
// first. Returns true when the file no longer matches the records and should be rewritten.
bool FolderMgrX::ReadFolderList()
{
    CritSectLock lock(m_lock);
    bool dirty = false;
    IPartitionFileStream in(*m_file, 0);
    BinaryStreamReader reader(in);
    char name[kFolderNameMaxChars + 1];
    char newsgroup[kFolderNameMaxChars + 1];
    uint8_t raw[kFolderRecordSize];
    int32_t position = 0;
    // A list whose header cannot be read reads as empty: the loader then rebuilds
    // every folder from its files, and the old list's names would be lost.
    bool damaged = m_file->HasUnreadableHeader();
    for (;;) {
        in.read(reinterpret_cast<char*>(raw), kFolderRecordSize);
        if (in.gcount() < std::streamsize(kFolderRecordSize)) {
            // An entry cut short does not by itself call for a rewrite, but the next
            // one would drop it.
            damaged = damaged || in.gcount() > 0;
            break;
        }
        if (!reader.ReadStreamString(name, sizeof name, kFolderNameMaxBytes) ||
            !reader.ReadStreamString(newsgroup, sizeof newsgroup, kFolderNameMaxBytes)) {
            // The strings have no fixed length, so after a failed one the start of the next entry
            // is unknown and reading has to stop.
            damaged = true;
            dirty = true;
            break;
        }
        FolderRec* rec = FindRec(GetLE32(raw));
        if (!rec) {
            dirty = true;  // the folder's files are gone
        } else {
            // Set for records of any state, since in-place patches need it. A record that is
            // already filled, such as a converted one, keeps its own values.
            rec->recordOffset = position;
            if (rec->state == FOLDER_PLACEHOLDER) {
                DecodeFolderRecord(raw, *rec);
                rec->state = FOLDER_LOADED;
                rec->name = SanitizeFolderName(name);
                RemoveFromNewsgroupIndex(rec);
                rec->newsgroup = newsgroup;
                if (!rec->newsgroup.empty())
                    m_newsgroups.insert(rec);
                rec->displayCached = false;
            }
        }
        // The reader now stands at the start of the next entry; this becomes that record's offset.
        position = int32_t(in.tellg());
    }
    if (damaged) {
        // The entries after the damage are lost to the next rewrite: the list as it
        // is goes aside first.
        m_listDamaged = true;
        SetDamagedListAside();
    }
    return dirty;
}

bool FolderMgrX::SetDamagedListAside()
{
    // A list already set aside is not copied twice. After a failure m_listCopy is empty, so the
    // next call tries again.
    if (!m_listCopy.empty())
        return true;
    m_listCopyError = platform::SetDamagedFileAside(m_file->GetPath(), &m_listCopy);
    if (m_listCopyError)
        m_listCopy.clear();
    return m_listCopyError == 0;
}

void FolderMgrX::ReportDamagedFolderList()
{
    std::string path, copy;
    uint32_t error;
    {
        CritSectLock lock(m_lock);
        if (!m_listDamaged || m_listDamageTold)
            return;
        // Set before the message box opens, so that a call made while it is showing does not open
        // a second one.
        m_listDamageTold = true;
        path = m_file->GetPath();
        copy = m_listCopy;
        error = m_listCopyError;
    }
    if (error)
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kListNotSetAsideMsg, path.c_str(),
                      FormatSystemError(error).c_str());
    else
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kListSetAsideMsg, path.c_str(), copy.c_str());
}

// Takes the folder ids as the parameters have them; whether they fit their roles is settled by
// CheckCachedRoles once the list has been read.
void FolderMgrX::ReadCachedRoles()
{
    CritSectLock lock(m_lock);
    m_roles[SFR_Trash] = uint32_t(GetParamInt(PRM_Folders_TrashUid));
    m_roles[SFR_Outbox] = uint32_t(GetParamInt(PRM_Folders_OutboxUid));
    m_roles[SFR_Inbox] = uint32_t(GetParamInt(PRM_Folders_InboxUid));
    m_roles[SFR_Junk] = uint32_t(GetParamInt(PRM_Folders_JunkUid));
}

void FolderMgrX::MarkLoaded()
{
    CritSectLock lock(m_lock);
    m_loaded = true;
}

bool FolderMgrX::IsLoaded()
{
    CritSectLock lock(m_lock);
    return m_loaded;
}

void FolderMgrX::WriteFolderList()
{
    CritSectLock lock(m_lock);
    // The records take their new offsets only once the new file is in place: until
    // then in-place patches must still go to the old one.
    std::vector<std::pair<FolderRec*, int32_t>> placed;
    placed.reserve(m_folders.size());
    // A damaged list is not replaced before a copy of it exists. If setting it aside failed while
    // loading, it is tried again here; a second failure throws before the file or any offset is
    // touched.
    if (m_listDamaged && !SetDamagedListAside()) {
        std::string text = FormatMsg(kWriteErrorMsg, m_file->GetPath().c_str(), FormatSystemError(m_listCopyError).c_str());
        throw XError(kListKeptCode, kWriteErrorMsg, text);
    }
    PartitionFileCopyWriter writer(*m_file, nullptr, "folders.tmp");
    {
        // The inner block ends the stream before Commit, so that whatever it still buffers reaches
        // the new file first.
        OPartitionFileStream out(writer, 0);
        BinaryStreamWriter strings(out);
        uint8_t raw[kFolderRecordSize];
        for (auto& [id, rec] : m_folders) {
            // The position is taken before the entry is written, as it has to point at the entry's
            // first byte.
            placed.emplace_back(&rec, int32_t(out.tellp()));
            EncodeFolderRecord(rec, raw);
            out.write(reinterpret_cast<const char*>(raw), kFolderRecordSize);
            strings.WriteStreamString(rec.name);
            strings.WriteStreamString(rec.newsgroup);
        }
    }
    // If this or a step before it throws, the loop below is not reached and the records keep their
    // offsets into the old file.
    writer.Commit();
    for (auto& [rec, offset] : placed)
        rec->recordOffset = offset;
}

void FolderMgrX::SaveFolders()
{
    MarkParamModified(PRM_Notify_MenusAndToolbars);
    CommitParams();
    // The parameters are committed by now, so an exception from here does not undo them.
    WriteFolderList();
}

// Patches part of an entry's fixed bytes; at counts from the start of the entry, so the sort order
// of an entry at 1200 goes to 1220. A record with a negative offset has no entry yet, and its
// value reaches the file with the next full write. The caller holds the lock, as a rewrite would
// move the offsets.
void FolderMgrX::WriteInPlace(const FolderRec& rec, uint32_t at, const void* data, uint32_t n)
{
    if (rec.recordOffset >= 0)
        m_file->WritePartition(0, uint32_t(rec.recordOffset) + at, data, n);
}

void FolderMgrX::SetSortOrder(FolderId id, uint16_t order)
{
    {
        CritSectLock lock(m_lock);
        FolderRec* rec = FindRec(id);
        if (rec && rec->sortOrder != order) {
            uint8_t bytes[2];
            PutLE16(bytes, order);
            // The file is written before the record: if the write throws, the record still has the
            // old order and a repeated call does not take it for done.
            WriteInPlace(*rec, kSortOrderAt, bytes, 2);
            rec->sortOrder = order;
        }
    }
    // Sent even when the order was already set or the folder is unknown, and after the lock is
    // released.
    FolderMgrDoc::AnnounceSortOrder(order, id);
}

void FolderMgrX::SetAllSortOrders(uint16_t order)
{
    // SetSortOrder announces each change, which must not happen under the lock, so the loop runs
    // over a copy of the ids.
    std::vector<FolderId> ids;
    {
        CritSectLock lock(m_lock);
        ids.reserve(m_folders.size());
        for (const auto& [id, rec] : m_folders)
            ids.push_back(id);
    }
    for (FolderId id : ids)
        SetSortOrder(id, order);
}

void FolderMgrX::UpdateCounters(FolderId id, uint32_t count, uint32_t second, uint32_t third, bool force)
{
    FolderTreeNode* node = nullptr;
    {
        CritSectLock lock(m_lock);
        // Counters reported while the list is still loading are dropped.
        if (!m_loaded)
            return;
        FolderRec* rec = FindRec(id);
        if (!rec)
            return;
        const uint32_t counters[3] = {count, second, third};
        // Equal counters cost no write to the file.
        bool changed = memcmp(counters, rec->counters, sizeof counters) != 0;
        if (changed) {
            uint8_t bytes[12];
            for (int i = 0; i < 3; ++i)
                PutLE32(bytes + 4 * i, counters[i]);
            WriteInPlace(*rec, kCountersAt, bytes, sizeof bytes);
            memcpy(rec->counters, counters, sizeof counters);
        }
        // The tree node hears of a change, of a forced update, and of every update of the Outbox,
        // even one with the same numbers.
        if (changed || force || id == m_roles[SFR_Outbox])
            node = rec->treeNode;
    }
    if (node)
        node->SetCounters(count, second, third);
}

// Handing over the counters under the same lock that sets the node leaves no gap: an update is
// either in these numbers already or finds the new node. For an unknown folder the counters stay
// untouched.
bool FolderMgrX::AttachTreeNode(FolderId id, FolderTreeNode* node, uint32_t counters[3])
{
    CritSectLock lock(m_lock);
    FolderRec* rec = FindRec(id);
    if (!rec)
        return false;
    rec->treeNode = node;
    // The size comes from the record's array, because the parameter is really a pointer and its
    // sizeof would be that of a pointer.
    memcpy(counters, rec->counters, sizeof rec->counters);
    return true;
}

// Works out what the folder shows: the scheme's values first, then the folder's own ones over
// them. The scheme is not asked when the folder has all three of its own. The caller holds the
// lock.
void FolderMgrX::FillDisplayCache(FolderRec& rec)
{
    SchemeDisplay shown;
    if (!rec.hasOwnIcon || !rec.hasOwnTrainingValue || !rec.hasOwnDisplaySwitch) {
        if (SchemeMgrInterface* schemes = GetSchemeMgr())
            shown = schemes->GetSchemeDisplay(rec.scheme);
    }
    if (rec.hasOwnIcon)
        shown.icon = rec.icon;
    if (rec.hasOwnTrainingValue)
        shown.trainingValue = rec.trainingValue;
    if (rec.hasOwnDisplaySwitch)
        shown.displaySwitch = rec.displaySwitch;
    // Numbers outside 1 to 9 (negative ones too) show the generic folder.
    rec.displayIcon = &FolderIconPool::Get(uint32_t(shown.icon));
    rec.displayTrainingValue = shown.trainingValue;
    rec.displaySwitchOn = shown.displaySwitch;
    rec.displayCached = true;
}

FolderDisplayInfo FolderMgrX::GetFolderDisplayInfo(FolderId id)
{
    CritSectLock lock(m_lock);
    FolderDisplayInfo info;
    FolderRec* rec = FindRec(id);
    if (!rec) {
        // An unknown folder still gets an icon, so the caller can use the pointer without a test.
        info.icon = &FolderIconPool::Get(FOLDER_ICON_GENERIC);
        return info;
    }
    if (!rec->displayCached)
        FillDisplayCache(*rec);
    info.id = rec->id;
    info.name = rec->name;
    info.icon = rec->displayIcon;
    memcpy(info.counters, rec->counters, sizeof info.counters);
    info.ownTrainingSwitch = rec->ownTrainingSwitch;
    info.trainingValue = rec->displayTrainingValue;
    info.displaySwitch = rec->displaySwitchOn;
    return info;
}

// The cached values include copies from the scheme, so this is needed after a scheme changes. Each
// record is worked out again when it is next asked for.
void FolderMgrX::InvalidateDisplayInfo()
{
    CritSectLock lock(m_lock);
    for (auto& [id, rec] : m_folders)
        rec.displayCached = false;
}

void FolderMgrX::FindFoldersByNewsgroup(const std::string& newsgroup, std::vector<FolderId>& ids)
{
    // Folders without a newsgroup are not in the index, so an empty name could find nothing.
    if (newsgroup.empty())
        return;
    CritSectLock lock(m_lock);
    // The index compares records, so the search needs one that carries just the newsgroup. Matches
    // are appended to ids, which is not cleared.
    FolderRec probe;
    probe.newsgroup = newsgroup;
    auto [first, last] = m_newsgroups.equal_range(&probe);
    for (auto it = first; it != last; ++it)
        ids.push_back((*it)->id);
}

FolderId FolderMgrX::FolderByNewsgroup(const std::string& newsgroup)
{
    std::vector<FolderId> ids;
    FindFoldersByNewsgroup(newsgroup, ids);
    // Several folders may hold the newsgroup; the first in the index is taken, and 0 means none.
    return ids.empty() ? 0 : ids.front();
}

// ---- Icon views ---------------------------------------------------------------------

void FolderMgrX::LoadIconViews()
{
    // The parameter lists view ids by icon number: "3,5" gives icon 1 view 3 and icon 2 view 5.
    // Reading stops at the first thing that is neither separator nor digit.
    std::string text = GetParamString(PRM_Browser_MessageViews);
    const char* p = text.c_str();
    size_t read = 0;
    while (read < FolderIconPool::kCount) {
        while (*p == ',' || *p == ' ' || *p == '\t')
            ++p;
        if (*p < '0' || *p > '9')
            break;
        char* end;
        unsigned long long value = strtoull(p, &end, 10);
        // A number too large for 32 bits becomes UINT32_MAX rather than being cut to its low bits.
        m_iconViews[read++] = uint32_t(std::min<unsigned long long>(value, UINT32_MAX));
        p = end;
    }
    // A single number is enough for the stored list to count; the defaults below are for a
    // parameter that yields none.
    if (read > 0)
        return;

    // The first start: newsgroups and mail folders open with the default views.
    MsgViewMgrInterface* views = GetMsgViewMgr();
    auto viewNamedBy = [views](ParamId id) -> uint32_t {
        std::string name = GetParamString(id);
        return views && !name.empty() ? views->FindViewId(name) : 0;
    };
    m_iconViews[FOLDER_ICON_NEWSGROUP - 1] = viewNamedBy(PRM_Browser_DefaultGroupView);
    uint32_t folderView = viewNamedBy(PRM_Browser_DefaultFolderView);
    m_iconViews[FOLDER_ICON_GENERIC - 1] = folderView;
    m_iconViews[FOLDER_ICON_MAIL - 1] = folderView;
    StoreIconViews();
}

// Zeros are written too, because a number's position in the text tells which icon it belongs to.
void FolderMgrX::StoreIconViews()
{
    std::string text;
    for (uint32_t view : m_iconViews) {
        if (!text.empty())
            text += ',';
        text += std::to_string(view);
    }
    SetParamString(PRM_Browser_MessageViews, text);
}

uint32_t FolderMgrX::GetIconView(uint32_t icon)
{
    CritSectLock lock(m_lock);
    // Icon 0 counts as the generic folder, as it does in FolderIconPool::Get, but a number above
    // kCount gives view 0 here instead.
    if (icon == 0)
        icon = 1;
    return icon <= FolderIconPool::kCount ? m_iconViews[icon - 1] : 0;
}

void FolderMgrX::SetIconView(uint32_t icon, uint32_t viewId)
{
    CritSectLock lock(m_lock);
    if (icon == 0)
        icon = 1;
    // An unchanged view leaves the parameter alone.
    if (icon > FolderIconPool::kCount || m_iconViews[icon - 1] == viewId)
        return;
    m_iconViews[icon - 1] = viewId;
    StoreIconViews();
}

// ---- Other --------------------------------------------------------------------------

void FolderMgrX::AppendFingerprint(std::string& text)
{
    CritSectLock lock(m_lock);
    size_t n = 0;
    for (const auto& [id, rec] : m_folders) {
        // Stops after the first 20 folders in the map's own order, which keeps the text short
        // however many folders there are.
        if (n++ == kFingerprintFolders)
            break;
        // The offset is printed as unsigned, so -1 appears as 4294967295. Names are cut at 200
        // bytes.
        text += Format("%.200s%" PRIu32 "%" PRIu32 "%" PRIu32 "%" PRIu32, rec.name.c_str(), uint32_t(rec.recordOffset),
                       rec.counters[0], rec.counters[1], rec.counters[2]);
    }
}

bool FolderMgrX::WasConverted()
{
    CritSectLock lock(m_lock);
    return m_converted;
}

FolderMgrX* GetFolderMgr() { return g_folderMgr.Get(); }
bool FolderMgrExists() { return g_folderMgr.Exists(); }
