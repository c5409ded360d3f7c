/*
 * Keeps the property schemes: each record lives in a file of its own in the data directory, while
 * the settings hold the uids and names, the news rules and the uids of the built-in rows. Load
 * brings the two together, with the files deciding which schemes exist, and saves what it had to
 * change. Edits are made on a copy from GetSchemeCopy and applied by ApplySchemeCopy, which checks
 * the names, rewrites the files and saves the settings. Display values are answered from a cache
 * with its own lock. InstallSchemeServices loads the manager before it registers Services.
 */
#include "store/SchemeMgr.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "platform/DirList.h"
#include "platform/FileApi.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlTree.h"
#include "store/FolderMgr.h"
#include "store/FolderServices.h"
#include "store/PropsServices.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>

GModuleStatics<SchemeMgrX> g_schemeMgr;

namespace schememgr {

constexpr uint32_t kMsgNone = 12410;
constexpr uint32_t kMsgSaveFailed = 11298;
constexpr XErrorCode kBadNameCode = MakeXErrorCode(2, 141, 1);
// Settings files written before this build know no NZB scheme.
constexpr uint32_t kNzbSchemeBuild = 1094;
constexpr size_t kMaxFileNameBytes = 255;
constexpr const char* kExtension = ".ffs";

// A row's index is its BUILTIN_ number, so the order of kBuiltins must match that enumeration.
// param stores the uid of the row's scheme; a null newsPattern adds no news rule.
struct BuiltinSchemeDef {
    uint32_t nameId;
    ParamId param;
    uint32_t icon;
    bool binary;
    const char* newsPattern;
};

constexpr BuiltinSchemeDef kBuiltins[BUILTIN_ROW_COUNT] = {
    {13462, PRM_Schemes_NewGeneral, 1, false, nullptr},
    {13463, PRM_Schemes_NewEmail, 3, false, nullptr},
    {13735, PRM_Schemes_NewNzb, 9, true, nullptr},
    {13464, PRM_Schemes_NewNews, 2, false, nullptr},
    {13465, PRM_Schemes_BaseBinary, 9, true, "alt.binaries"},
};

// Image offsets of the values the built-in schemes set.
constexpr size_t kIconFlag = 646;
constexpr size_t kSaveAttachFlag = 650;
constexpr size_t kSaveAttachOption = 594;
constexpr size_t kAttachErrMode = 597;

// Element names of the two blocks.
const char* const kTags[] = {"Schemes", "Scheme", "NewsSchemes", "NewsScheme", "UID", "Name"};
// These numbers index kTags and are compared with the result of LookupTag, so both lists must keep
// the same order.
enum { TAG_SCHEMES, TAG_SCHEME, TAG_NEWSSCHEMES, TAG_NEWSSCHEME, TAG_UID, TAG_NAME };

// 0 stands for no scheme, so it can never number one.
bool UsableUid(SchemeUid uid) { return uid != 0 && uid < SCHEME_NOT_FIXED; }

// The names of the regular ".ffs" files directly in the data directory. Links are
// left out: nothing reads, renames or deletes a scheme file through one.
SchemeFileSet ListSchemeFiles()
{
    SchemeFileSet names;
    std::vector<platform::FindRecord> entries;
    const size_t extLength = strlen(kExtension);
    if (!platform::ListDirectory(HomePath(), entries))
        return names;
    for (const platform::FindRecord& e : entries) {
        // The length test also drops a file called just ".ffs", which would give an empty scheme
        // name.
        if (e.directory || e.link || e.name.size() <= extLength)
            continue;
        if (e.name.compare(e.name.size() - extLength, extLength, kExtension) == 0)
            names.insert(e.name.substr(0, e.name.size() - extLength));
    }
    return names;
}

// The two children of a list element in any order; other children are skipped.
void ReadPair(XmlReader& reader, std::string_view element, std::string& name, SchemeUid& uid)
{
    for (;;) {
        const int token = reader.ReadText();
        // Child elements are consumed whole further down, so an end tag of this name closes the
        // element itself. Input that stops early ends the loop too, with whatever was read so far.
        if (token == XmlReader::EndOfInput || (token == XmlReader::EndTag && reader.CompareTag(element)))
            return;
        if (token != XmlReader::StartTag)
            continue;
        const int tag = reader.LookupTag(kTags, std::size(kTags));
        if (tag == TAG_UID)
            uid = StrToU32(reader.ReadElementText().c_str(), nullptr, 10);
        else if (tag == TAG_NAME)
            name = reader.ReadElementText();
        else
            reader.SkipElement();
    }
}

// Calls read for every top-level element of that name; skips the others.
template <typename F>
void ForEachElement(const std::string& text, int wanted, F read)
{
    std::istringstream in(text);
    XmlReader reader(in);
    for (;;) {
        const int token = reader.ReadText();
        if (token == XmlReader::EndOfInput)
            return;
        if (token != XmlReader::StartTag)
            continue;
        if (reader.LookupTag(kTags, std::size(kTags)) != wanted) {
            reader.SkipElement();
            continue;
        }
        // Fresh for each element: a missing child leaves an empty name or uid 0 for the callback
        // to judge, not the values of the element before.
        std::string name;
        SchemeUid uid = 0;
        ReadPair(reader, kTags[wanted], name, uid);
        read(name, uid);
    }
}

// Expects a record already completed from the defaults, because it reads the values as they stand
// and looks at no level above.
SchemeDisplayInfo DisplayOf(const GroupPropsBase& resolved)
{
    SchemeDisplayInfo info;
    info.icon = resolved.Get32(GP_ICON);
    info.trainingValue = resolved.Get16(GP_TRAINING_VALUE);
    info.displaySwitch = resolved.Get16(GP_DISPLAY_SWITCH) != 0;
    return info;
}

void ForgetFolderDisplays()
{
    // Checked first so that a change of schemes does not bring the folder manager into being just
    // to clear its display data.
    if (FolderMgrExists())
        GetFolderMgr()->InvalidateDisplayInfo();
}

} // namespace schememgr


// Ignores case, so "News" and "news" are the same key in a container ordered by this.
bool SchemeNameLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

std::string SchemeFilePath(const std::string& name) { return HomePath(Format("%.300s.ffs", name.c_str())); }

// A name is valid when sanitizing it for the volume of the data directory changes nothing and its
// UTF-8 form fits a file name with the extension. That leaves 255 - 4 = 251 bytes: 130 characters
// of two UTF-8 bytes each need 260 and are refused, though they may be only 130 bytes in the ANSI
// code page.
bool IsValidSchemeName(const std::string& name)
{
    int kind = VOLUME_OTHER, maxName = 0, maxPath = 0;
    Path(HomePath()).GetVolumeInfo(kind, maxName, maxPath);
    return SanitizeFileName(name, kind) == name && platform::AnsiToUtf8(name).size() + strlen(schememgr::kExtension) <= schememgr::kMaxFileNameBytes;
}

// ---- SchemeSet ---------------------------------------------------------------------

const Scheme* SchemeSet::Find(SchemeUid uid) const
{
    // The result points into the set, so it must not be kept across a Load or ApplySchemeCopy,
    // which replace the entries.
    auto it = schemes.find(uid);
    return it != schemes.end() ? &it->second : nullptr;
}

SchemeUid SchemeSet::NewSchemeUid()
{
    // Numbers outside the usable range restart at 1. After 0x7FFFFFFE is handed out, nextUid is
    // 0x7FFFFFFF, so the next call starts at 1 and steps over the numbers in use. The caller still
    // has to insert the scheme.
    auto wrap = [](uint32_t n) { return schememgr::UsableUid(n) ? n : 1u; };
    uint32_t uid = wrap(nextUid);
    // Terminates: fewer than 0x7FFFFFFE schemes exist.
    while (schemes.count(uid))
        uid = wrap(uid + 1);
    nextUid = uid + 1;
    return uid;
}

SchemeUid SchemeSet::AddScheme(const Scheme& scheme)
{
    // The name is not checked here; a caller that needs it unique asks IsNameFree first.
    const SchemeUid uid = NewSchemeUid();
    schemes[uid] = scheme;
    return uid;
}

bool SchemeSet::IsNameFree(const std::string& name, SchemeUid except) const
{
    // The exception lets a scheme keep its own name while it is edited. Passing 0 compares with
    // all schemes, as none has that uid.
    for (const auto& [uid, scheme] : schemes)
        if (uid != except && StrICmp(scheme.name.c_str(), name.c_str()) == 0)
            return false;
    return true;
}

std::string SchemeSet::GetSchemeName(SchemeUid uid) const
{
    const Scheme* scheme = Find(uid);
    return scheme ? scheme->name : std::string();
}

SchemeUid SchemeSet::FindNewsScheme(const std::string& group, SchemeUid defaultUid) const
{
    const platform::CodePage& cp = platform::CodePage::Active();
    const std::string name = cp.Lower(group);
    // The first matching rule wins, so the order of the list is its priority. The pattern may
    // stand anywhere in the group name and case is ignored: "alt.binaries" matches
    // "Alt.Binaries.Sounds". A matching rule with uid 0 returns 0, not the default.
    for (const NewsScheme& rule : newsSchemes)
        if (name.find(cp.Lower(rule.pattern)) != std::string::npos)
            return rule.uid;
    return defaultUid;
}

void SchemeSet::GetSchemeFolderProps(GroupPropsBase& out, SchemeUid uid) const
{
    const Scheme* scheme = Find(uid);
    // Uid 0 and numbers of deleted schemes end here, so callers need not check the uid first.
    if (!scheme) {
        out.AssignDefaults();
        return;
    }
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    out = scheme->props;
    out.baseScheme = nullptr;
    // The level above a scheme is always the default record, whatever number the
    // scheme's own record holds.
    out.ApplyInherited(defaults);
}

// A null set means the manager's own schemes. The cast to SchemeSet selects the method that takes
// only a record and a uid.
void GetSchemeFolderProps(GroupPropsBase& out, const SchemeSet* set, SchemeUid uid)
{
    (set ? *set : static_cast<const SchemeSet&>(*g_schemeMgr.Get())).GetSchemeFolderProps(out, uid);
}

// ---- SchemeMgrX --------------------------------------------------------------------

SchemeMgrX::SchemeMgrX() { Load(); }

void SchemeMgrX::Load()
{
    schemes.clear();
    newsSchemes.clear();
    // Must be set before anything is read, because entries and files without a usable number draw
    // theirs from it.
    nextUid = uint32_t(GetParamInt(PRM_Uids_NextSchemeUid));
    m_changed = false;

    SchemeFileSet files = schememgr::ListSchemeFiles();
    const std::optional<std::string> block = GetIniXmlBlock(schememgr::kTags[schememgr::TAG_SCHEMES]);
    // ReadSchemes removes each file it claims from the set, so what remains afterwards are the
    // files without an entry.
    if (block)
        ReadSchemes(*block, files);

    // Files without an entry become schemes of their own.
    for (const std::string& name : files) {
        Scheme scheme{name, GroupPropsBase(true)};
        scheme.props.LoadFromFile(SchemeFilePath(name), false);
        AddScheme(scheme);
        m_changed = true;
    }

    if (block) {
        // Rules are read only after all files have become schemes, since a rule whose uid is not
        // found is dropped.
        if (std::optional<std::string> rules = GetIniXmlBlock(schememgr::kTags[schememgr::TAG_NEWSSCHEMES]))
            ReadNewsSchemes(*rules);
        if (GetIniBuildNumber() < schememgr::kNzbSchemeBuild)
            AddBuiltinScheme(BUILTIN_NZB);
        for (int row = 0; row < BUILTIN_ROW_COUNT; ++row) {
            // A built-in row whose scheme is gone is reset to 0, so its number cannot later point
            // at an unrelated scheme that is given the same uid.
            const SchemeUid uid = GetBuiltinSchemeUid(row);
            if (uid != 0 && !Find(uid)) {
                SetBuiltinSchemeUid(row, 0);
                m_changed = true;
            }
        }
    } else {
        // Without a stored scheme list all built-in rows are set up. A scheme just made from a
        // file is adopted when it already has the built-in name.
        m_changed = true;
        for (int row = 0; row < BUILTIN_ROW_COUNT; ++row)
            AddBuiltinScheme(row);
    }

    // Save rebuilds the display cache itself, so the cache is filled on either path.
    if (m_changed)
        Save();
    else
        RebuildDisplayCache();
}

void SchemeMgrX::ReadSchemes(const std::string& text, SchemeFileSet& files)
{
    schememgr::ForEachElement(text, schememgr::TAG_SCHEME, [&](const std::string& name, SchemeUid uid) {
        auto file = files.find(name);
        // An entry without a file is dropped, and so is a second entry for the same file, because
        // the first one took the file out of the set.
        if (name.empty() || file == files.end())
            return;
        // 0x7FFFFFFF and above mean "different schemes" in a record: never a scheme.
        if (!schememgr::UsableUid(uid) || schemes.count(uid)) {
            // Of two entries with uid 5 the first keeps it and the second gets a new number, so
            // rules and records that hold 5 go on meaning the first.
            uid = NewSchemeUid();
            m_changed = true;
        }
        // Takes the spelling of the file on disk, not that of the entry. The name is copied before
        // the erase below ends the life of *file.
        Scheme scheme{*file, GroupPropsBase(true)};
        scheme.props.LoadFromFile(SchemeFilePath(*file), false);
        schemes[uid] = scheme;
        files.erase(file);
    });
}

void SchemeMgrX::ReadNewsSchemes(const std::string& text)
{
    schememgr::ForEachElement(text, schememgr::TAG_NEWSSCHEME, [&](const std::string& pattern, SchemeUid uid) {
        // Uid 0 is a valid target: such a rule gives its groups no scheme. Only a nonzero uid
        // without a scheme drops the rule.
        if (pattern.empty() || (uid != 0 && !Find(uid))) {
            m_changed = true;
            return;
        }
        newsSchemes.push_back({pattern, uid});
    });
}

void SchemeMgrX::AddBuiltinScheme(int row)
{
    const schememgr::BuiltinSchemeDef& def = schememgr::kBuiltins[row];
    std::string name = Resources::GetString(def.nameId);
    SchemeUid uid = 0;
    // A scheme that already has the name, in whatever case, is adopted with its values untouched;
    // only the row's parameter and the news rule are set for it.
    for (const auto& [number, scheme] : schemes)
        if (StrICmp(scheme.name.c_str(), name.c_str()) == 0) {
            uid = number;
            break;
        }
    if (uid == 0) {
        GroupPropsBase props(true);
        props.Set16(schememgr::kIconFlag, 0);
        props.Set32(GP_ICON, def.icon);
        if (def.binary) {
            props.Set16(schememgr::kSaveAttachFlag, 0);
            props.Set16(GP_AUTOSAVE_MODE, GroupPropsBase::AUTOSAVE_LISTED_TYPES);
            props.Set8(schememgr::kSaveAttachOption, 1);
            props.Set8(schememgr::kAttachErrMode, 1);
        }
        // Drawn before the name is settled, because the fallback name contains it: uid 7 gives
        // "Scheme 7".
        uid = NewSchemeUid();
        // A translated name the file system refuses (or too long) cannot name a file.
        if (!IsValidSchemeName(name) || !IsNameFree(name, 0))
            name = Format("Scheme %u", unsigned(uid));
        props.SaveToFile(SchemeFilePath(name));
        schemes[uid] = Scheme{name, props};
        m_changed = true;
    }
    if (def.newsPattern) {
        // Appended at the end, so rules already in the list are matched before the built-in one.
        newsSchemes.push_back({def.newsPattern, uid});
        m_changed = true;
    }
    SetBuiltinSchemeUid(row, uid);
}

// Writes numbers and names only; the records themselves are in the scheme files and must be saved
// separately. News rules are left to Save, which is also what clears m_changed.
void SchemeMgrX::SaveSchemes()
{
    // The highest value NewSchemeUid leaves in nextUid is 0x7FFFFFFF, which still fits the signed
    // parameter.
    SetParamInt(PRM_Uids_NextSchemeUid, int32_t(nextUid));
    std::ostringstream out;
    XmlWriter writer(out);
    for (const auto& [uid, scheme] : schemes) {
        writer.BeginElement(schememgr::kTags[schememgr::TAG_SCHEME], 1, true, true);
        writer.WriteTextElement(schememgr::kTags[schememgr::TAG_UID], uid, 2, true);
        writer.WriteTextElement(schememgr::kTags[schememgr::TAG_NAME], std::string_view(scheme.name), 2, true);
        writer.EndElement();
    }
    SetIniXmlBlock(schememgr::kTags[schememgr::TAG_SCHEMES], out.str());
    RebuildDisplayCache();
}

void SchemeMgrX::Save()
{
    SaveSchemes();
    std::ostringstream out;
    XmlWriter writer(out);
    for (const NewsScheme& rule : newsSchemes) {
        // The order of the elements is kept on reading and decides which rule matches first.
        writer.BeginElement(schememgr::kTags[schememgr::TAG_NEWSSCHEME], 1, true, true);
        writer.WriteTextElement(schememgr::kTags[schememgr::TAG_NAME], std::string_view(rule.pattern), 2, true);
        writer.WriteTextElement(schememgr::kTags[schememgr::TAG_UID], rule.uid, 2, true);
        writer.EndElement();
    }
    SetIniXmlBlock(schememgr::kTags[schememgr::TAG_NEWSSCHEMES], out.str());
    m_changed = false;
}

std::string SchemeMgrX::GetSchemeNameOrNone(SchemeUid uid) const
{
    const Scheme* scheme = Find(uid);
    return scheme ? scheme->name : Resources::GetString(schememgr::kMsgNone);
}

SchemeDisplayInfo SchemeMgrX::GetSchemeDisplayInfo(SchemeUid uid) const
{
    // Guards only the cached values, not the schemes. The entry is returned by value, so the
    // caller holds nothing that a rebuild could replace.
    CritSectLock lock(m_displayLock);
    auto it = m_display.find(uid);
    return it != m_display.end() ? it->second : m_noSchemeDisplay;
}

void SchemeMgrX::RebuildDisplayCache()
{
    // Composed outside the lock: the folder manager may be waiting for it.
    std::unordered_map<SchemeUid, SchemeDisplayInfo> table;
    table.reserve(2 * schemes.size());
    GroupPropsBase resolved;
    for (const auto& [uid, scheme] : schemes) {
        GetSchemeFolderProps(resolved, uid);
        table[uid] = schememgr::DisplayOf(resolved);
    }
    resolved.AssignDefaults();
    const SchemeDisplayInfo none = schememgr::DisplayOf(resolved);
    CritSectLock lock(m_displayLock);
    // The old table leaves through the swap and is destroyed after the lock is released, since
    // locals are destroyed in reverse order. Readers wait only for the swap and one small copy.
    m_display.swap(table);
    m_noSchemeDisplay = none;
}

void SchemeMgrX::RefreshSchemeDisplay()
{
    // The cache comes first: folders whose display data is cleared before it is rebuilt could pick
    // up the old values again.
    RebuildDisplayCache();
    schememgr::ForgetFolderDisplays();
}

void SchemeMgrX::GetSchemeCopy(SchemeSet& copy) const
{
    copy.schemes = schemes;
    copy.nextUid = nextUid;
    copy.newsSchemes = newsSchemes;
}

void SchemeMgrX::ApplySchemeCopy(const SchemeSet& copy)
{
    // Every name must be a file name of its own before any file changes.
    SchemeFileSet names;
    for (const auto& [uid, scheme] : copy.schemes) {
        // The set ignores case, so "News" and "news" in one copy are refused as duplicates.
        // Throwing here leaves both the manager and the files as they were.
        const int err = !IsValidSchemeName(scheme.name) ? EINVAL : !names.insert(scheme.name).second ? EEXIST : 0;
        if (err)
            throw XError(schememgr::kBadNameCode, int32_t(schememgr::kMsgSaveFailed),
                         FormatMsg(schememgr::kMsgSaveFailed, SchemeFilePath(scheme.name).c_str(),
                                   FormatSystemError(static_cast<unsigned long>(err)).c_str()));
    }

    // Starts as all scheme files on disk. Each scheme takes its own file out, and those left over
    // belong to schemes that were deleted or renamed.
    SchemeFileSet files = schememgr::ListSchemeFiles();
    schemes = copy.schemes;
    nextUid = copy.nextUid;
    newsSchemes = copy.newsSchemes;
    std::vector<std::string> stale;
    for (auto& [uid, scheme] : schemes) {
        scheme.props.baseScheme = nullptr;
        auto file = files.find(scheme.name);
        if (file != files.end()) {
            // Only the case changed: the file keeps its contents under the new spelling.
            if (*file != scheme.name &&
                platform::ReplaceFile(SchemeFilePath(*file), SchemeFilePath(scheme.name)) != 0)
                stale.push_back(*file);
            files.erase(file);
        }
        scheme.props.SaveToFile(SchemeFilePath(scheme.name));
    }
    // Old files go last, after every scheme of the copy has been written under its present name.
    stale.insert(stale.end(), files.begin(), files.end());
    for (const std::string& name : stale)
        platform::DeleteFile(SchemeFilePath(name));

    // Saved only after the files are in place, so the stored list does not name schemes whose
    // files have yet to be written.
    Save();
    MarkParamModified(PRM_Notify_FolderProperties);
    CommitParams();
    schememgr::ForgetFolderDisplays();
}

SchemeUid SchemeMgrX::GetBuiltinSchemeUid(int row)
{
    // A row outside the table reads as 0, the same answer as a row without a scheme.
    if (row < 0 || row >= BUILTIN_ROW_COUNT)
        return 0;
    return uint32_t(GetParamInt(schememgr::kBuiltins[row].param));
}

void SchemeMgrX::SetBuiltinSchemeUid(int row, SchemeUid uid)
{
    if (row >= 0 && row < BUILTIN_ROW_COUNT)
        SetParamInt(schememgr::kBuiltins[row].param, int32_t(uid));
}

bool SchemeMgrX::IsBinaryScheme(SchemeUid uid)
{
    // No scheme is never a binary one, even while a binary row has none.
    return uid != 0 && (uid == GetBuiltinSchemeUid(BUILTIN_BINARY) || uid == GetBuiltinSchemeUid(BUILTIN_NZB));
}

SchemeUid SchemeMgrX::FindNewsScheme(const std::string& group) const
{
    // When no rule matches, the group gets the built-in news scheme, or 0 if that row has none.
    return SchemeSet::FindNewsScheme(group, GetBuiltinSchemeUid(BUILTIN_NEWS));
}

std::vector<SchemeChoiceItem> SchemeChoiceItems(const SchemeSet& set, SchemeUid uid, size_t& selected)
{
    std::vector<SchemeChoiceItem> items;
    // Preset to the index of the final "none" item, which is kept for uid 0 and for a uid not in
    // the set. With three schemes that index is 3.
    selected = set.schemes.size();
    for (const auto& [number, scheme] : set.schemes) {
        if (number == uid)
            selected = items.size();
        items.push_back({scheme.name, number, false});
    }
    items.push_back({Resources::GetString(schememgr::kMsgNone), 0, true});
    return items;
}

// ---- services ----------------------------------------------------------------------

namespace schememgr {

// One object serves both interfaces, so the folder manager and the property records get their
// answers from the same manager.
class Services : public SchemeMgrInterface, public SchemeServices {
public:
    // Under the folder manager's lock, maybe on another thread: the cache only, and
    // never the first load.
    SchemeDisplay GetSchemeDisplay(uint32_t schemeRef) override
    {
        SchemeDisplay shown;
        // Before the manager exists the default display values are returned.
        if (!g_schemeMgr.Exists())
            return shown;
        const SchemeDisplayInfo info = g_schemeMgr->GetSchemeDisplayInfo(schemeRef);
        shown.icon = int32_t(info.icon);
        shown.trainingValue = uint8_t(info.trainingValue);
        shown.displaySwitch = info.displaySwitch;
        return shown;
    }
    uint32_t GetDefaultScheme(int kind) override
    {
        // Kind 1 gets the e-mail scheme and any other value the general one.
        return SchemeMgrX::GetBuiltinSchemeUid(kind == 1 ? BUILTIN_EMAIL : BUILTIN_GENERAL);
    }
    void GetSchemeFolderProps(GroupPropsBase& out, const SchemeSet* set, uint32_t schemeUid) override
    {
        ::GetSchemeFolderProps(out, set, schemeUid);
    }
    void GetFolderSchemeProps(GroupPropsBase& out, uint32_t folder) override
    {
        uint32_t scheme = 0;
        {
            // The folder lock is held just long enough to copy the scheme number and is released
            // before the record is composed. An unknown folder leaves 0, which gives the default
            // record.
            FolderMgrX* folders = GetFolderMgr();
            CritSectLock lock(folders->GetLock());
            if (const FolderRec* rec = folders->FindRec(folder))
                scheme = rec->scheme;
        }
        g_schemeMgr->GetSchemeFolderProps(out, scheme);
    }
    void OnDefaultsChanged() override { g_schemeMgr->RefreshSchemeDisplay(); }

    SchemeMgrInterface* previousMgr = nullptr;
    SchemeServices* previousServices = nullptr;
    bool installed = false;
};

Services g_services;

} // namespace schememgr

void InstallSchemeServices()
{
    // A second installation would record this object as its own predecessor, and removing it would
    // then not bring back the earlier services.
    if (schememgr::g_services.installed)
        return;
    // Loads the manager before it is registered, because GetSchemeDisplay never triggers the load
    // and would answer with default values.
    g_schemeMgr.Get();
    schememgr::g_services.previousMgr = SetSchemeMgr(&schememgr::g_services);
    schememgr::g_services.previousServices = SetSchemeServices(&schememgr::g_services);
    schememgr::g_services.installed = true;
}

void UninstallSchemeServices()
{
    if (!schememgr::g_services.installed)
        return;
    // Puts back what was registered before the installation, so services installed later must be
    // removed first. The manager itself stays loaded.
    SetSchemeMgr(schememgr::g_services.previousMgr);
    SetSchemeServices(schememgr::g_services.previousServices);
    schememgr::g_services.installed = false;
}
