/*
 * Imports NZB files: a request is queued, picked up by idle work, read into entries, matched to
 * folders and added to their article lists. NzbMgrX runs this, NzbFolderMap finds or makes the
 * folder of a newsgroup, and NzbImportOptions decides an entry's target, settings and retrieve
 * mode. m_busy and m_dialogOpen steer re-entry: while the options dialog is open a further request
 * joins the same data and map, at other times during a run it waits in the queue. Entries hold
 * plain pointers into the map, so they have to be resolved before the options are asked for a
 * target.
 */
#include "browser/nzb/NzbMgr.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/Regexp.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/framework/Navigation.h"
#include "browser/nzb/NzbDialogs.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "sessions/NewHeadersBuffer.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "shell/app/ProductTexts.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/SchemeMgr.h"
#include "ui/Idle.h"
#include "ui/ProgressDlg.h"
#include "ui/lists/ListSet.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <wx/app.h>
#include <wx/msgdlg.h>

namespace nzbmgr {

constexpr uint32_t kMsgNoEntries = 13689;
constexpr uint32_t kMsgSkipped = 13695;
constexpr int kProgressHelp = 20240;
constexpr uint32_t kProgressTitle = 13691;
constexpr uint64_t kShowProgressBytes = 65536;
// Wants a character other than space or tab, a dot, the extension, and then a space, tab, quote or
// the end. For rar, trip.rar matches while trip.rar.txt does not.
constexpr const char* kDefaultExtensionRegex = "[^ \\t]\\.(%.32s)([ \\t\\\"\\']|$)";
constexpr const char* kExtensionConversion = "%.32s";
// A subject comes from the file and a pattern from the user: bound the search.
constexpr size_t kMatchSteps = 200000;

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// At most n bytes of the text, never cutting a character of the code page apart.
std::string CharacterPrefix(const std::string& text, size_t n)
{
    if (text.size() <= n)
        return text;
    size_t end = 0;
    if (platform::AnsiCodePage() == 65001) {
        end = n;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    } else {
        // A trail byte of a double-byte code page cannot be told by itself, so characters are
        // stepped through from the start. With n = 32 and a two-byte character at byte 31, 31 + 2
        // passes 32 and the prefix keeps 31 bytes.
        for (size_t i = 0; i < n;) {
            const size_t length = platform::IsAnsiLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
            if (i + length > n)
                break;
            i += length;
            end = i;
        }
    }
    return text.substr(0, end);
}

NzbFolderMap::FolderMaker g_folderMaker;

// A newsgroup folder for the group, made as subscribing makes one: the scheme of new
// NZB folders, the news plan naming the group (its servers as a new folder's), a name unique
// among the top-level folders, on the desks of the active browse window.
FolderId SubscribeGroupFolder(const std::string& group)
{
    DeskMgrX* desks = GetDeskMgr();
    // 0 stands for no folder; TargetOf then sends the entries of the group to the default folder.
    if (!desks)
        return 0;
    GroupPropsBase record(true);
    record.Set32(GP_SCHEME, uint32_t(GetParamInt(PRM_Schemes_NewNzb)));
    record.newsPlan.newsgroupMark = 0;
    NewsPlan plan = record.newsPlan.GetPlan();
    plan.groupName = group;
    record.newsPlan.SetPlan(plan);
    // The servers: the inherited plan's when one of them carries the group, else, as
    // subscribing from the group list does, those that carry it (every enabled server
    // when the group lists do not know it). The entries' articles are asked for by
    // Message-ID of these servers.
    std::set<uint32_t> carriers;
    GetServersOfGroup(group, carriers);
    const GroupPropsBase effective(record, true);
    // One inherited server that is checked, enabled and among the carriers is enough to leave the
    // inheritance alone; with no carriers known, checked and enabled will do. Inherited servers 1
    // and 2 with carrier 3 fail the test.
    bool inheritedCarries = false;
    if (const NewsPlan* inherited = effective.newsPlan.FindPlan())
        for (const PlanServer& entry : inherited->headerServers)
            inheritedCarries = inheritedCarries || (entry.checked && NewsServerMgrX::IsEnabled(entry.uid) &&
                                                    (carriers.empty() || carriers.count(entry.uid)));
    if (!inheritedCarries) {
        NewsServers servers;
        NewsServerMgrX::CopyServers(servers);
        // The copied servers are all listed, each with its flag: of 1, 2 and 3 with carrier 3,
        // only 3 gets true.
        plan.headerServers.clear();
        for (auto it = servers.FirstItem(); it != servers.End(); ++it) {
            const NewsServer server = servers.GetItem(it);
            const bool carries = carriers.empty() ? server.IsEnabled() : carriers.count(server.GetUid()) != 0;
            plan.headerServers.push_back({server.GetUid(), carries});
        }
        plan.useGroupDir = false;
        plan.state = 0;
        record.newsPlan.SetPlan(plan);
    }
    // The folder's name can differ from the group's when that is taken; the plan still holds the
    // group itself.
    record.folderName = desks->MakeUniqueFolderName(group, false, 0, -1, 0);
    std::set<uint32_t> onDesks;
    GetBrowserSelectedDesks(onDesks);
    int row = -1;
    return desks->CreateFolder(record, uint16_t(GetParamInt(PRM_Sort_GroupDefault)), false, onDesks, 0, row, 0);
}

// The settings a folder of the group would have: its own when it exists, else those
// the scheme for a new folder of that newsgroup gives.
NzbRetrieveSettings SettingsForGroup(const std::string& group, FolderId folder)
{
    if (folder)
        return NzbRetrieveSettings::FromProps(GetFolderProps(ArticleList::MakeKey(folder), true));
    GroupPropsBase props;
    GetSchemeFolderProps(props, nullptr, g_schemeMgr.Get()->FindNewsScheme(group));
    return NzbRetrieveSettings::FromProps(GroupPropsBase(props, true));
}

// Clears a flag when the scope ends, also when an exception passes.
class FlagScope {
public:
    // The flag ends as false, not as its former value, so scopes must not be nested on one flag.
    // Import therefore sets m_busy in the outermost call alone.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace nzbmgr

// ---- settings -------------------------------------------------------------------------

NzbRetrieveSettings NzbRetrieveSettings::FromProps(const GroupPropsBase& props)
{
    NzbRetrieveSettings settings;
    const uint16_t mode = props.Get16(682);
    // The stored number is unsigned, so the upper bound is the one test needed; a value past
    // NZB_RETRIEVE_FIRST becomes NZB_ADD_ONLY.
    settings.mode = mode <= NZB_RETRIEVE_FIRST ? int(mode) : NZB_ADD_ONLY;
    settings.filterByExtension = props.Get16(684) != 0;
    settings.extensions = props.nzbTypes;
    return settings;
}

// ---- the folder map -----------------------------------------------------------------------

NzbFolderMap::FolderMaker NzbFolderMap::SetFolderMaker(FolderMaker maker)
{
    std::swap(maker, nzbmgr::g_folderMaker);
    return maker;
}

// Names that differ in the case of ASCII letters share one record, which keeps the spelling met
// first. existingOnly bears on groups not yet in the map: one without a folder gives null and
// leaves no record, so a later call can still make it. A group already in the map is returned even
// if it has no folder yet.
NzbFolderInfo* NzbFolderMap::Lookup(const std::string& group, bool existingOnly)
{
    const std::string key = nzbmgr::LowerAscii(group);
    if (auto found = m_map.find(key); found != m_map.end())
        return found->second.get();
    FolderMgrX* folders = GetFolderMgr();
    const FolderId folder = folders ? folders->FolderByName(group) : 0;
    if (existingOnly && !folder)
        return nullptr;
    auto info = std::make_unique<NzbFolderInfo>();
    info->group = group;
    info->folder = folder;
    info->settings = nzbmgr::SettingsForGroup(group, folder);
    NzbFolderInfo* added = info.get();
    m_map.emplace(key, std::move(info));
    m_order.push_back(added);
    return added;
}

// Takes the first of the entry's groups for which the map has a record or a folder exists. If
// there is none, the first group gets a record without a folder, which CreateMissingFolders may
// fill later. An entry without groups keeps a null folderInfo and goes to the default folder.
void NzbFolderMap::ResolveFolder(NzbFileEntry& entry)
{
    entry.folderInfo = nullptr;
    if (entry.groups.empty())
        return;
    for (const char* group : entry.groups)
        if (NzbFolderInfo* info = Lookup(group, true)) {
            entry.folderInfo = info;
            return;
        }
    entry.folderInfo = Lookup(entry.groups.front(), false);
}

void NzbFolderMap::CreateMissingFolders()
{
    // The map is ordered by the lower-cased names.
    for (auto& [key, info] : m_map) {
        if (info->folder)
            continue;
        // Filled in place, so the entries that point to this record see the new folder without
        // being resolved again.
        info->folder = nzbmgr::g_folderMaker ? nzbmgr::g_folderMaker(info->group)
                                             : nzbmgr::SubscribeGroupFolder(info->group);
    }
}

// Lists the folders in the order their groups were first met, with the default folder for groups
// that have none. Records with folders 12, 0 and 0 and a default of 5 give 12, 5. Duplicates must
// stay out, since Import goes through the entries once for each folder listed.
std::vector<FolderId> NzbFolderMap::CollectTargetFolders(FolderId defaultFolder) const
{
    std::vector<FolderId> folders;
    for (const NzbFolderInfo* info : m_order) {
        const FolderId folder = info->folder ? info->folder : defaultFolder;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

// ---- options ------------------------------------------------------------------------------

NzbImportOptions NzbImportOptions::Load(FolderId target, bool prompted)
{
    NzbImportOptions options;
    options.prompted = prompted;
    options.targetGiven = target != 0;
    options.useNewsgroup = !options.targetGiven && GetParamBool(PRM_NZB_UseNewsgroup);
    options.createFolder = GetParamBool(PRM_NZB_CreateFolder);
    options.SetDefaultFolder(target ? target : FolderId(uint32_t(GetParamInt(PRM_NZB_DefaultFolderUid))));
    options.override = GetParamBool(PRM_NZB_OverrideProperties);
    if (options.override) {
        const int32_t mode = GetParamInt(PRM_NZB_RetrieveMode);
        options.overrideSettings.mode = mode >= 0 && mode <= NZB_RETRIEVE_FIRST ? int(mode) : NZB_ADD_ONLY;
        options.overrideSettings.filterByExtension = GetParamBool(PRM_NZB_FilterByExtension);
        options.overrideSettings.extensions = GetParamString(PRM_NZB_Extensions);
    } else {
        GroupPropsBase defaults;
        g_defGroupProps.Get()->Get(defaults);
        options.overrideSettings = NzbRetrieveSettings::FromProps(GroupPropsBase(defaults, true));
    }
    return options;
}

// Sets the folder and its settings together; assigning defaultFolder alone would leave the
// settings of another folder behind. 0, or a folder that does not exist, becomes the Inbox.
// Without a folder manager the number is taken unchecked.
void NzbImportOptions::SetDefaultFolder(FolderId folder)
{
    FolderMgrX* folders = GetFolderMgr();
    if (folders && (folder == 0 || !folders->FolderExists(folder)))
        folder = folders->GetSpecialFolder(SFR_Inbox);
    defaultFolder = folder;
    defaultSettings = folder ? NzbRetrieveSettings::FromProps(GetFolderProps(ArticleList::MakeKey(folder), true))
                             : NzbRetrieveSettings();
}

void NzbImportOptions::Save() const
{
    // With a given target the folder choices belong to this one import and must not replace the
    // stored ones.
    if (!targetGiven) {
        SetParamBool(PRM_NZB_UseNewsgroup, useNewsgroup);
        SetParamBool(PRM_NZB_CreateFolder, createFolder);
        SetParamInt(PRM_NZB_DefaultFolderUid, int32_t(defaultFolder));
    }
    SetParamBool(PRM_NZB_OverrideProperties, override);
    if (override) {
        SetParamInt(PRM_NZB_RetrieveMode, overrideSettings.mode);
        SetParamBool(PRM_NZB_FilterByExtension, overrideSettings.filterByExtension);
        SetParamString(PRM_NZB_Extensions, overrideSettings.extensions);
    }
}

// True when newsgroup folders are not wanted, when the entry has no record, or when its group has
// no folder and none may be made. With createFolder set, a folder still to be made gives false.
bool NzbImportOptions::UsesDefaultFolder(const NzbFileEntry& entry) const
{
    return !useNewsgroup || !entry.folderInfo || (!createFolder && !entry.folderInfo->folder);
}

FolderId NzbImportOptions::TargetOf(const NzbFileEntry& entry) const
{
    // A folder that could not be made leaves its entries in the default folder.
    if (UsesDefaultFolder(entry) || !entry.folderInfo->folder)
        return defaultFolder;
    return entry.folderInfo->folder;
}

// Hands out a reference into these options or into the folder map, good for as long as they live.
// The override goes before the settings of the folder.
const NzbRetrieveSettings& NzbImportOptions::SettingsOf(const NzbFileEntry& entry) const
{
    if (UseOverride())
        return overrideSettings;
    if (UsesDefaultFolder(entry))
        return defaultSettings;
    return entry.folderInfo->settings;
}

int NzbImportOptions::GetRetrieveMode(const NzbFileEntry& entry) const
{
    const NzbRetrieveSettings& settings = SettingsOf(entry);
    // The extensions name what is not to be fetched. With the default pattern, extension nfo and
    // mode NZB_RETRIEVE, trip.nfo gives NZB_ADD_ONLY and trip.rar stays at NZB_RETRIEVE.
    if (settings.filterByExtension && NzbMatchesExtensions(entry.subject, settings.extensions))
        return NZB_ADD_ONLY;
    return settings.mode;
}

// ---- extensions ---------------------------------------------------------------------------

std::string NzbExtensionPattern(const std::string& piece)
{
    // A stored setting, never a printf format: its one "%.32s" is replaced here.
    std::string pattern = GetParamString(PRM_NZB_ExtensionRegex);
    // The pattern must hold the conversion and no other percent sign; one that lacks it or has a
    // second sign gives way to the default.
    const size_t at = pattern.find(nzbmgr::kExtensionConversion);
    if (at == std::string::npos || std::count(pattern.begin(), pattern.end(), '%') != 1)
        pattern = nzbmgr::kDefaultExtensionRegex;
    // Searched again because the pattern may have been exchanged. The piece goes in unescaped, so
    // expression characters in it keep their meaning, and at most 32 bytes of it are used: rar
    // turns the default's (%.32s) into (rar).
    const size_t conversion = pattern.find(nzbmgr::kExtensionConversion);
    return pattern.substr(0, conversion) + nzbmgr::CharacterPrefix(piece, 32) +
           pattern.substr(conversion + strlen(nzbmgr::kExtensionConversion));
}

bool NzbMatchesExtensions(const char* subject, const std::string& extensions)
{
    const std::string text = nzbmgr::LowerAscii(subject ? subject : "");
    const std::string list = nzbmgr::LowerAscii(extensions);
    size_t at = 0;
    while (at < list.size()) {
        // Two separators in a row leave an empty piece, which is skipped: "rar, zip" gives rar, an
        // empty piece at 4 and zip at 5. After the last piece, at jumps to the end and the loop
        // stops.
        const size_t end = list.find_first_of(" ,\t", at);
        const std::string piece = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        if (piece.empty())
            continue;
        Regexp pattern(false);
        pattern.SetStepLimit(nzbmgr::kMatchSteps);
        // A piece that does not compile as an expression matches nothing, and the next one is
        // tried.
        if (pattern.Compile(NzbExtensionPattern(piece).c_str()) && pattern.Match(text.c_str()))
            return true;
    }
    return false;
}

int AddNzbEntryToList(ArticleList& list, const NzbFileEntry& entry, const NzbImportOptions& options,
                      ListSet& retrieve, bool& first)
{
    const int mode = options.GetRetrieveMode(entry);
    const int32_t row = list.AddNzbMessage(entry.subject, entry.poster, entry.date, entry.totalBytes,
                                           uint32_t(std::max(entry.highestNumber, 1)), entry.segments,
                                           mode == NZB_MARK);
    // A negative row has nothing to retrieve, though the mode is still returned. Entries that are
    // not to be retrieved leave first as it was.
    if (row >= 0 && (mode == NZB_RETRIEVE || mode == NZB_RETRIEVE_FIRST)) {
        retrieve.Add(row);
        first = mode == NZB_RETRIEVE_FIRST;
    }
    return mode;
}

// ---- the manager --------------------------------------------------------------------------

NzbMgrX& NzbMgrX::Get()
{
    // Made on first use on the UI thread and never destroyed: its idle work stays
    // registered with the idle loop for the program's life.
    static NzbMgrX* manager = new NzbMgrX;
    return *manager;
}

NzbMgrX::NzbMgrX() : m_idle(std::make_unique<IdleFunctorPtr<NzbMgrX>>(this, &NzbMgrX::OnIdle)) {}

NzbMgrX::~NzbMgrX() = default;

void NzbMgrX::QueueImport(const std::vector<std::string>& paths, FolderId target)
{
    m_queue.push_back(Request{paths, target});
}

bool NzbMgrX::OnIdle()
{
    // Idle calls can also come in while the options dialog runs its own event loop; that is how a
    // nested import starts.
    if (!m_queue.empty())
        ProcessQueue();
    return false;
}

void NzbMgrX::ProcessQueue()
{
    // Stops while an import is running without its options dialog: Import would put the request
    // back in the queue and this loop would not end.
    while (!m_queue.empty() && !(m_busy && !m_dialogOpen)) {
        Request request = std::move(m_queue.front());
        // Taken off before it runs, so a request that throws is not tried again and the ones
        // behind it still get their turn.
        m_queue.pop_front();
        try {
            Import(request.paths, request.target);
        } catch (const std::exception& error) {
            ShowExceptionMessage(error);
        }
    }
}

void NzbMgrX::Import(const std::vector<std::string>& paths, FolderId target)
{
    using namespace nzbmgr;
    if (m_busy && !m_dialogOpen) {
        // Only the options dialog lets a second request in.
        QueueImport(paths, target);
        return;
    }
    // 1. The import that is not nested owns the data and the map for its length.
    const bool nested = m_busy;
    // Declared before owned and so destroyed after it: data and map are dropped while m_busy is
    // still set.
    std::optional<FlagScope> busy;
    struct Owned {
        NzbMgrX& mgr;
        bool owner;
        ~Owned()
        {
            if (owner) {
                mgr.m_data.reset();
                mgr.m_map.reset();
            }
        }
    } owned{*this, !nested};
    if (!nested) {
        busy.emplace(m_busy);
        m_data = std::make_shared<NzbImportData>();
    }
    std::shared_ptr<NzbImportData> data = m_data;
    // 2. The entries of this call begin here.
    const size_t firstNew = data->Entries().size();
    // Takes back what this call has added, from the end down to firstNew. In a nested import the
    // entries before that index are on show in the open dialog and have to stay.
    auto dropThisCall = [&] {
        while (data->Entries().size() > firstNew)
            data->Entries().pop_back();
    };

    // 3. Paths this import has taken in already are dropped.
    std::vector<std::string> todo;
    uint64_t total = 0;
    for (const std::string& path : paths)
        if (data->TakePath(path)) {
            todo.push_back(path);
            total += GetFileSize64(path.c_str());
        }

    // 4., 5. Reading the files.
    bool cancelled = false, anyRead = false;
    {
        ProgressDlg dialog(nested ? static_cast<wxWindow*>(m_dialog) : nullptr, "DLG_IMPORTINGMESSAGES",
                           kProgressHelp, kProgressTitle, true, std::string());
        NzbProgress progress(&dialog);
        const bool show = todo.size() > 1 || total > kShowProgressBytes;
        // Twice the bytes, as a file is gone through once to load it and once to read its entries.
        // Files of 300 and 100 bytes give 800, and the bar stands at 600 after the first.
        progress.SetRange(2 * total);
        if (show)
            progress.Show();
        uint64_t handled = 0;
        for (size_t i = 0; i < todo.size(); ++i) {
            if (progress.IsCancelled()) {
                cancelled = true;
                break;
            }
            const std::string& path = todo[i];
            if (show)
                progress.SetLines(FormatLayoutCounts(progress.LayoutString(7794), "File %d of %d", i + 1, todo.size()),
                                  path);
            NzbDocument document;
            uint64_t size = 0;
            const int result =
                LoadNzbDocument(path, i + 1 < todo.size(), document, show ? &progress : nullptr, size);
            if (result == kNzbLoadCancel) {
                // Cancel ends the whole import: nothing is added anywhere.
                dropThisCall();
                return;
            }
            if (result == kNzbLoadRead) {
                anyRead = true;
                if (document && !progress.IsCancelled()) {
                    const uint32_t children = CountNzbRootChildren(document.get());
                    NzbSkips skips;
                    data->ReadEntries(document.get(), show ? &progress : nullptr, children ? size / children : 0,
                                      &skips);
                    // What was left out is said, file by file: nothing is dropped in silence.
                    if (skips.any && !progress.IsCancelled())
                        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgSkipped, path.c_str(),
                                      NzbSkipsText(skips).c_str());
                }
            }
            // Setting the position outright after a file evens out the rounding of size / children
            // and steps that were not taken.
            handled += size;
            progress.SetPosition(2 * handled);
        }
        // Catches a cancel during the last file, which the test at the top of the loop cannot see.
        cancelled = cancelled || progress.IsCancelled();
    }
    // 6.
    if (cancelled) {
        dropThisCall();
        return;
    }
    // 7.
    if (data->Entries().empty()) {
        // Said when a file was read but held no entries. In a nested import the entries of the
        // open dialog keep the data from being empty.
        if (anyRead)
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgNoEntries);
        return;
    }
    // 8.
    if (!nested)
        m_map = std::make_shared<NzbFolderMap>();
    // A nested call uses the outer import's map, which exists by then because the dialog opens
    // after this step.
    std::shared_ptr<NzbFolderMap> map = m_map;
    for (size_t i = firstNew; i < data->Entries().size(); ++i)
        map->ResolveFolder(data->Entries()[i]);
    // 9. A nested import adds its entries to the open dialog.
    if (nested) {
        // The target given with a nested request is not used: its entries fall under the options
        // of the open dialog. firstNew tells the dialog where they begin.
        if (m_dialog)
            m_dialog->AddEntries(firstNew);
        return;
    }

    // 10.
    NzbImportOptions options = NzbImportOptions::Load(target, GetParamBool(PRM_NZB_PromptForOptions));
    if (options.prompted) {
        NzbOptionsDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, *data, options);
        int result = ID_RESULT_CANCEL;
        {
            // While this flag is set Import lets nested requests in, and they reach the dialog
            // through m_dialog. The dialog is a local object, so the pointer has to be cleared on
            // both ways out.
            FlagScope open(m_dialogOpen);
            m_dialog = &dialog;
            try {
                result = dialog.RunModal();
            } catch (...) {
                m_dialog = nullptr;
                throw;
            }
            m_dialog = nullptr;
        }
        if (result != ID_RESULT_OK)
            return;
    }

    // 11. The folders the entries go to.
    std::vector<FolderId> targets;
    // Missing folders are made before the targets are collected; otherwise their groups would be
    // listed under the default folder.
    if (options.useNewsgroup) {
        if (options.createFolder)
            map->CreateMissingFolders();
        targets = map->CollectTargetFolders(options.defaultFolder);
    }
    // Every entry reaches a folder: the default folder too when an entry goes there.
    for (const NzbFileEntry& entry : data->Entries()) {
        const FolderId folder = options.TargetOf(entry);
        if (std::find(targets.begin(), targets.end(), folder) == targets.end())
            targets.push_back(folder);
    }

    // 12., 13. Adding the entries, folder by folder.
    ProgressDlg dialog(nullptr, "DLG_IMPORTINGMESSAGES", kProgressHelp, kProgressTitle, true, std::string());
    NzbProgress progress(&dialog);
    const size_t count = data->Entries().size();
    const bool show = count > 1;
    progress.SetRange(count);
    if (show)
        progress.Show();
    size_t running = 0;
    for (FolderId folder : targets) {
        if (progress.IsCancelled() || !folder)
            break;
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        ArticleList* list = view.GetArticleList();
        if (!list)
            continue;
        ListSet retrieve(list->GetDocKey());
        bool first = false;
        // The appends have to be ended on each way out, hence the catch that ends them before it
        // passes the exception on.
        list->BeginAppends();
        try {
            // The entries are gone through for each folder, and those of other folders are
            // skipped. running carries on across folders: with 5 entries, 2 of them in the first
            // folder, the second folder starts at message 3 of 5.
            for (const NzbFileEntry& entry : data->Entries()) {
                if (progress.IsCancelled())
                    break;
                if (!options.BelongsTo(entry, folder))
                    continue;
                ++running;
                if (show)
                    progress.SetLines(FormatLayoutCounts(progress.LayoutString(7796), "Message %d of %d", running,
                                                         count),
                                      platform::Utf8ToAnsi(entry.subject));
                AddNzbEntryToList(*list, entry, options, retrieve, first);
                progress.Advance(1);
            }
        } catch (...) {
            list->EndAppends();
            throw;
        }
        list->EndAppends();
        // What was collected is fetched, also after a cancel.
        if (!retrieve.IsEmpty())
            list->RetrieveBodies(retrieve.GetRows(), false, 0, first);
    }
}

void QueueNzbImport(const std::vector<std::string>& paths, FolderId target)
{
    NzbMgrX::Get().QueueImport(paths, target);
    // Without an event waiting, no idle call might come for a while and the request would lie in
    // the queue.
    wxWakeUpIdle();
}
