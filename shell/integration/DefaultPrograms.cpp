/*
 * Keeps the program's desktop entries, the desktop's default handlers and the Paths key in step
 * with the [Defaults] parameters. A check first records each item's state, then may ask the user,
 * and finally applies every item using the recorded state and the parameter as the answer left it.
 * Parameter changes and client commands skip the question and apply an item with a freshly queried
 * state. All desktop access goes through GetDefPgmAssociations, so an installed double sees every
 * query, default and entry. InstallDefaultPrograms connects these paths to the rest of the
 * program.
 */
#include "shell/integration/DefaultPrograms.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "options/OptionPages.h"
#include "platform/CodePage.h"
#include "platform/DesktopEntries.h"
#include "platform/OsPath.h"
#include "settings/IniFile.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/SingleInstance.h"
#include "shell/integration/DefPgmQueryDlg.h"
#include "ui/RegKey.h"

#include <sys/stat.h>

const char* const kDefPgmPathsKey = "Software\\Quarn\\Pelbo\\Paths";

namespace defaultprograms {

constexpr const char* kAppName = "Quarn Pelbo";
// The store's per-client settings: IconsVisible, as the desktop's menus show it.
constexpr const char* kClientKeyFormat = "Software\\Clients\\%s\\Quarn Pelbo\\InstallInfo";
// The older names of the link and file values: one INI value per client before.
const std::pair<const char*, const char*> kOlderIniValues[] = {
    {"MailtoUrlIniFile", "MailIniFile"},
    {"NntpUrlIniFile", "NewsIniFile"},
    {"NewsUrlIniFile", "NewsIniFile"},
    {"NzbIniFile", "NewsIniFile"},
};
constexpr uint32_t kClientName = 11567;
// The query kinds the debug texts name.
constexpr int kKindFile = 0;
constexpr int kKindUrl = 1;

DefPgmItemClient g_mail(PRM_Defaults_MailStartMenu, "MailIniFile", "MailExeFile", 9200, "Mail", "pelbo-mail.desktop",
                        "Network;Email;");
DefPgmItemClient g_news(PRM_Defaults_NewsStartMenu, "NewsIniFile", "NewsExeFile", 0, "News",
                        "pelbo-newsclient.desktop", "Network;News;");
// The last argument ties a link to a client index for RunClientCommand: mailto belongs to 0
// (Mail), news and nntp to 1 (News), and the file item's -1 matches neither.
DefPgmItemMime g_mailto(PRM_Defaults_MailtoURL, "MailtoUrlIniFile", "MailtoUrlExeFile", 9196, 10910,
                        "x-scheme-handler/mailto", "pelbo-mailto.desktop", "-url:%u", kKindUrl, 0);
DefPgmItemMime g_newsUrl(PRM_Defaults_NewsURL, "NewsUrlIniFile", "NewsUrlExeFile", 9197, 10911,
                         "x-scheme-handler/news", "pelbo-news.desktop", "-url:%u", kKindUrl, 1);
DefPgmItemMime g_nntp(PRM_Defaults_NntpURL, "NntpUrlIniFile", "NntpUrlExeFile", 9198, 10913,
                      "x-scheme-handler/nntp", "pelbo-nntp.desktop", "-url:%u", kKindUrl, 1);
DefPgmItemMime g_nzb(PRM_Defaults_NZBFile, "NzbIniFile", "NzbExeFile", 9199, 13707, "application/x-nzb",
                     "pelbo-nzb.desktop", "-url:nzbfile:%f", kKindFile, -1);
// States and box arrays use the same index as this table, so a new item needs kDefPgmItemCount
// raised with it.
DefPgmItem* const kItems[kDefPgmItemCount] = {&g_mail, &g_news, &g_mailto, &g_newsUrl, &g_nntp, &g_nzb};

bool g_installed = false;

// The freedesktop defaults: desktop entries in the user's folder, the desktop's
// defaults asked and set in-process (platform/DesktopEntries.h).
class DesktopAssociations : public DefPgmAssociations {
public:
    std::string QueryDefault(const std::string& mimeType, int& status) override
    {
        return platform::QueryDesktopDefault(mimeType, &status);
    }
    int SetDefault(const std::string& desktopId, const std::string& mimeType) override
    {
        return platform::SetDesktopDefault(desktopId, mimeType);
    }
    void WriteEntry(const std::string& desktopId, const std::string& bytes) override
    {
        platform::InstallDesktopEntry(desktopId, bytes);
    }
};
DesktopAssociations g_desktop;
DefPgmAssociations* g_associations = nullptr;
DefPgmQueryRunner g_queryRunner;

bool Debugging() { return GetIniInt("Debugging", "DebugDefPgm", 0) != 0; }

// A key-file string value: its own escapes for the backslash and line breaks.
std::string KeyFileString(const std::string& ansi)
{
    std::string value;
    // The conversion comes first because in UTF-8 a backslash or line-break byte is never part of
    // a longer character, so testing single bytes is enough. For example a\b becomes a\\b.
    for (char c : platform::AnsiToUtf8(ansi)) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

std::string ExecLine(const std::string& programPath, const char* iniValue, const char* argument)
{
    // The entry names a value of the Paths key, not the settings file itself;
    // ReadIniPathFromRegistry resolves it when the program starts. The mailto item gives
    // "Exec=<program> -home:MailtoUrlIniFile -url:%u", while client items pass a null argument and
    // end after the -home word.
    std::string line = "Exec=" + platform::DesktopExecArgument(programPath) + " -home:" + iniValue;
    if (argument)
        line += std::string(" ") + argument;
    return line + "\n";
}

std::string ClientKey(const char* typeName) { return Format(kClientKeyFormat, typeName); }

// An empty path or a failed stat gives false and leaves *isFolder untouched, so callers initialise
// it.
bool PathExists(const std::string& ansiPath, bool* isFolder = nullptr)
{
    struct stat info;
    if (ansiPath.empty() || stat(platform::ToOsPath(ansiPath).c_str(), &info) != 0)
        return false;
    if (isFolder)
        *isFolder = S_ISDIR(info.st_mode);
    return true;
}

// Writes the value when its text differs exactly: "Set if changed" ignores case,
// and two data directories may differ only by case here.
void SetPathValue(RegKey& key, const char* name, const std::string& text)
{
    std::string old;
    if (!key.GetStringValue(name, old) || old != text)
        key.SetString(name, text);
}

// Maps a settings value to its program value, for example "NewsIniFile" to "NewsExeFile". A name
// that no item uses, such as "IniFile", gives the general "ExeFile".
std::string GetExeValueName(const std::string& iniValue)
{
    for (DefPgmItem* item : kItems) {
        if (iniValue == item->GetIniValueName())
            return item->GetExeValueName();
    }
    return "ExeFile";
}

int RunQueryDialog(const DefPgmStates& states)
{
    DefPgmQueryDlg dialog(nullptr, states);
    return dialog.RunModal();
}

} // namespace defaultprograms

DefPgmAssociations* SetDefPgmAssociations(DefPgmAssociations* associations)
{
    // The pointer is only stored and never deleted here, so the caller keeps the object alive for
    // as long as it is installed.
    DefPgmAssociations* previous = defaultprograms::g_associations;
    defaultprograms::g_associations = associations;
    return previous;
}

DefPgmAssociations& GetDefPgmAssociations()
{
    return defaultprograms::g_associations ? *defaultprograms::g_associations : defaultprograms::g_desktop;
}

// The index is not checked; it must be below kDefPgmItemCount.
DefPgmItem& GetDefPgmItem(size_t index) { return *defaultprograms::kItems[index]; }

// Any index other than 0 yields the News client, so RunClientCommand checks the range before
// calling.
DefPgmItemClient& GetDefPgmClient(int index) { return index == 0 ? defaultprograms::g_mail : defaultprograms::g_news; }

// ---- the items

int DefPgmItem::GetState()
{
    int state = QueryState();
    // The desktop id is the same for every data directory, so QueryState cannot tell them apart;
    // only the registered settings path can. A missing value leaves the state at
    // DefPgmOursElsewhere.
    if (state == DefPgmOursElsewhere) {
        RegKey paths;
        paths.Open(RegKey::Root::CurrentUser, false, kDefPgmPathsKey);
        std::string registered;
        if (paths.GetStringValue(m_iniValue, registered) && registered == GetIniFilePath())
            state = DefPgmOurs;
    }
    return state;
}

bool DefPgmItem::Check(int& state)
{
    state = GetState();
    // An association already held counts as wanted, and a free one is claimed only while the
    // parameter is undecided: with nobody holding it, -1 becomes true but 0 stays 0.
    if (state == DefPgmOurs || (state == DefPgmNone && GetParamInt(m_param) < 0))
        SetParamBool(m_param, true);
    // Without a box the user cannot answer: the item follows what the desktop says.
    if (m_boxId == 0)
        SetParamBool(m_param, state == DefPgmOurs);
    // Only a parameter that is positive by now leads to a question. An undecided item held by
    // another program stays undecided and does not ask.
    return GetParamInt(m_param) > 0 && (state == DefPgmOther || state == DefPgmOursElsewhere);
}

// The state must be the one found before anything is changed, because it tells what has to be
// done. A wanted item in state DefPgmOther gets its paths, entry and default; a wanted one in
// DefPgmOurs only has its paths and entry refreshed; an unwanted one in DefPgmNone only has its
// paths updated.
void DefPgmItem::Apply(int state)
{
    const bool wanted = IsWanted();
    std::string programPath;
    if (wanted || state != DefPgmOursElsewhere) {
        programPath = ProgramFilePath();
        RegKey paths;
        if (paths.CreateUnderRoot(RegKey::Root::CurrentUser, kDefPgmPathsKey)) {
            defaultprograms::SetPathValue(paths, m_iniValue, GetIniFilePath());
            defaultprograms::SetPathValue(paths, m_exeValue, programPath);
        }
    } else {
        // Another data directory holds it and this one does not want it: its paths
        // stay, and its entry keeps naming the program it registered.
        RegKey paths;
        paths.Open(RegKey::Root::CurrentUser, false, kDefPgmPathsKey);
        programPath = paths.GetStringValue(m_exeValue);
        // If the registered program file is gone, or none was registered, the entry names the
        // running program so that it still starts something.
        if (!defaultprograms::PathExists(programPath))
            programPath = ProgramFilePath();
    }
    // A desktop entry that names a type is itself a claim on it (desktops fall back to
    // any entry listing the type), so an entry is written only where the program
    // holds or takes the association.
    if (wanted || state == DefPgmOursElsewhere || state == DefPgmOurs)
        WriteRegistration(programPath);
    // The default is set after the entry is written because it refers to that entry by its desktop
    // id.
    if (wanted && state != DefPgmOurs)
        SetDefault(programPath);
    else if (!wanted && state == DefPgmOurs)
        ClearDefault();
}

// The parameter is set first because Apply reads it through IsWanted. Nothing is committed here;
// RunClientCommand does that once after all its items.
void DefPgmItem::ApplyWanted(bool wanted)
{
    SetWanted(wanted);
    Apply(GetState());
}

// ---- client items: menu entries

std::string DefPgmItemClient::DesktopEntry(const std::string& programPath) const
{
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + defaultprograms::KeyFileString(Resources::GetString(defaultprograms::kClientName)) + "\n";
    entry += std::string("NoDisplay=") + (GetIconsVisible() ? "false" : "true") + "\n";
    entry += std::string("Categories=") + m_categories + "\n";
    entry += defaultprograms::ExecLine(programPath, GetIniValueName(), nullptr);
    return entry;
}

void DefPgmItemClient::WriteRegistration(const std::string& programPath)
{
    RegKey info;
    if (info.CreateUnderRoot(RegKey::Root::CurrentUser, defaultprograms::ClientKey(m_typeName))) {
        uint32_t visible = 0;
        // An existing value is kept, so icons the user has hidden stay hidden when the entry is
        // rewritten.
        if (!info.GetDword("IconsVisible", visible))
            info.SetDword("IconsVisible", 1);
    }
    GetDefPgmAssociations().WriteEntry(m_desktopId, DesktopEntry(programPath));
}

bool DefPgmItemClient::GetIconsVisible() const
{
    RegKey info;
    info.Open(RegKey::Root::CurrentUser, false, defaultprograms::ClientKey(m_typeName));
    uint32_t visible = 1;
    // A missing key or value counts as visible; only a stored 0 hides the entry.
    return !info.GetDword("IconsVisible", visible) || visible != 0;
}

// The store is written before the entry because DesktopEntry reads NoDisplay back through
// GetIconsVisible. The whole entry is rewritten to change that one line, so the registered program
// path is looked up to keep its Exec line, with the running program as the fallback when that file
// is gone.
void DefPgmItemClient::SetIconsVisible(bool visible)
{
    RegKey info;
    if (info.CreateUnderRoot(RegKey::Root::CurrentUser, defaultprograms::ClientKey(m_typeName)))
        info.SetDword("IconsVisible", visible ? 1 : 0);
    RegKey paths;
    paths.Open(RegKey::Root::CurrentUser, false, kDefPgmPathsKey);
    std::string programPath = paths.GetStringValue(GetExeValueName());
    if (!defaultprograms::PathExists(programPath))
        programPath = ProgramFilePath();
    GetDefPgmAssociations().WriteEntry(m_desktopId, DesktopEntry(programPath));
}

// ---- link and file items

std::string DefPgmItemMime::DesktopEntry(const std::string& programPath) const
{
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + defaultprograms::KeyFileString(Resources::GetString(m_typeNameId)) + "\n";
    // The entry exists to handle its type and would only clutter the menus; the visible menu
    // entries are those of the client items.
    entry += "NoDisplay=true\n";
    entry += std::string("MimeType=") + m_mimeType + ";\n";
    entry += defaultprograms::ExecLine(programPath, GetIniValueName(), m_urlArgument);
    return entry;
}

void DefPgmItemMime::WriteRegistration(const std::string& programPath)
{
    GetDefPgmAssociations().WriteEntry(m_desktopId, DesktopEntry(programPath));
}

int DefPgmItemMime::QueryState()
{
    int status = 0;
    const std::string holder = GetDefPgmAssociations().QueryDefault(m_mimeType, status);
    // A failed query is treated like a free association. An undecided item therefore becomes
    // wanted in Check, and Apply then tries to set the default. The error is shown only with
    // DebugDefPgm on.
    if (status != 0) {
        if (defaultprograms::Debugging())
            ShowErrorMessage(Format("DefPgm QueryCurrentDefault( %s, %d) failed error=%lx", m_mimeType, m_kind,
                                    (unsigned long)(unsigned)status));
        return DefPgmNone;
    }
    if (holder.empty())
        return DefPgmNone;
    return holder == m_desktopId ? DefPgmOursElsewhere : DefPgmOther;
}

// The program path is not needed: the default names the desktop entry, whose Exec line already
// holds the path.
void DefPgmItemMime::SetDefault(const std::string&)
{
    const int status = GetDefPgmAssociations().SetDefault(m_desktopId, m_mimeType);
    if (status != 0 && defaultprograms::Debugging())
        ShowErrorMessage(Format("DefPgm SetAppAsDefault( %s, %s, %d) failed error=%lx", defaultprograms::kAppName,
                                m_mimeType, m_kind, (unsigned long)(unsigned)status));
}

// ---- the check

DefPgmQueryRunner SetDefPgmQueryRunner(DefPgmQueryRunner runner)
{
    // The old runner is moved out and returned so that the caller can put it back. An empty runner
    // makes the check use the dialog.
    DefPgmQueryRunner previous = std::move(defaultprograms::g_queryRunner);
    defaultprograms::g_queryRunner = std::move(runner);
    return previous;
}

void ApplyDefPgmQueryAnswer(const DefPgmStates& states, int result, const std::array<bool, kDefPgmItemCount>& boxes,
                            bool forceDefault)
{
    // The boxes count only with OK. Any result other than OK or Cancel changes nothing but
    // ForceDefault.
    if (result == ID_RESULT_OK) {
        for (size_t i = 0; i < kDefPgmItemCount; ++i) {
            if (GetDefPgmItem(i).GetBoxId() != 0)
                GetDefPgmItem(i).SetWanted(boxes[i]);
        }
    }
    SetParamBool(PRM_Defaults_ForceDefault, forceDefault);
    // Setting these items to 0 also ends the question for them: Check asks only for positive
    // parameters, so a mailto link held by another program is left alone at the next start too.
    if (result == ID_RESULT_CANCEL) {
        for (size_t i = 0; i < kDefPgmItemCount; ++i) {
            if (states[i] == DefPgmOther || states[i] == DefPgmOursElsewhere)
                GetDefPgmItem(i).SetWanted(false);
        }
    }
}

void CheckDefaultPrograms(bool registerPaths)
{
    if (registerPaths) {
        RegKey paths;
        if (paths.CreateUnderRoot(RegKey::Root::CurrentUser, kDefPgmPathsKey)) {
            // Fills an empty newer value from its older name, for example MailtoUrlIniFile from
            // MailIniFile. This has to precede the checks below, since GetState compares the newer
            // value and would otherwise report another data directory. A newer value that is
            // already set is kept.
            for (const auto& [value, older] : defaultprograms::kOlderIniValues) {
                const std::string text = paths.GetStringValue(older);
                if (paths.GetStringValue(value).empty() && !text.empty())
                    paths.SetString(value, text);
            }
            // The general pair is overwritten at each start-up check, so it names the data
            // directory checked last; ReadIniPathFromRegistry falls back on it.
            defaultprograms::SetPathValue(paths, "IniFile", GetIniFilePath());
            defaultprograms::SetPathValue(paths, "ExeFile", ProgramFilePath());
        }
    }
    DefPgmStates states{};
    bool ask = false;
    // The |= operator does not short-circuit, which matters because every Check must run to fill
    // its state and settle its parameter, even once a question is already certain.
    for (size_t i = 0; i < kDefPgmItemCount; ++i)
        ask |= GetDefPgmItem(i).Check(states[i]);
    // With ForceDefault set the question is skipped and wanted associations are taken back without
    // asking.
    if (ask && !GetParamBool(PRM_Defaults_ForceDefault)) {
        if (defaultprograms::g_queryRunner)
            defaultprograms::g_queryRunner(states);
        else
            defaultprograms::RunQueryDialog(states);
    }
    // The states date from before the question while IsWanted reflects the answer. An item in
    // state DefPgmOther whose box stayed ticked is thus taken back, and one unticked with OK is
    // left with its holder.
    for (size_t i = 0; i < kDefPgmItemCount; ++i)
        GetDefPgmItem(i).Apply(states[i]);
    // The options page shows what the check found and commits with its own OK; at
    // start-up nothing else would.
    if (registerPaths)
        CommitParams();
}

void RunClientCommand(int command, int clientIndex)
{
    if (clientIndex < 0 || clientIndex > 1)
        return;
    DefPgmItemClient& client = GetDefPgmClient(clientIndex);
    switch (command) {
    case 0:
        client.ApplyWanted(true);
        // Reinstalling a client also claims its links: client 1 takes news and nntp, client 0
        // takes mailto. The file item is not in this list and stays as it is.
        for (DefPgmItemMime* link : {&defaultprograms::g_mailto, &defaultprograms::g_newsUrl, &defaultprograms::g_nntp}) {
            if (link->GetClientItem() == clientIndex)
                link->ApplyWanted(true);
        }
        break;
    case 1:
        client.ApplyWanted(false);
        // A client's state is DefPgmNone, so the unwanted Apply above writes no entry; this call
        // is what puts NoDisplay=true into the menu entry. The client's links keep their
        // parameters.
        client.SetIconsVisible(false);
        break;
    case 2:
        client.SetIconsVisible(true);
        break;
    default:
        // An unknown command leaves before the commit below.
        return;
    }
    CommitParams();
}

int FindClientItem(const char* name)
{
    if (!name)
        return -1;
    if (platform::AnsiCompareNoCase(name, "Mail") == 0)
        return 0;
    if (platform::AnsiCompareNoCase(name, "News") == 0)
        return 1;
    return -1;
}

// A folder is accepted when it holds the settings file: /data/mail is tested as
// /data/mail/PELBO.INI, with the separator added only when missing. A folder that is itself called
// PELBO.INI does not count.
bool IsUsableIniPath(const std::string& path)
{
    bool isFolder = false;
    if (!defaultprograms::PathExists(path, &isFolder))
        return false;
    if (!isFolder)
        return true;
    std::string file = path;
    // Calling back() needs a non-empty string, which holds because PathExists has already rejected
    // an empty path.
    if (file.back() != '/' && file.back() != '\\')
        file += '/';
    bool fileIsFolder = false;
    return defaultprograms::PathExists(file + "PELBO.INI", &fileIsFolder) && !fileIsFolder;
}

void ReadIniPathFromRegistry(const char* valueName, std::string& exePath, std::string& iniPath)
{
    // A null or empty name asks for the general installation.
    std::string name = valueName && *valueName ? valueName : "IniFile";
    RegKey paths;
    paths.Open(RegKey::Root::CurrentUser, false, kDefPgmPathsKey);
    iniPath = paths.GetStringValue(name.c_str());
    // An empty value is looked up again under its older name, or under "IniFile" when it has none.
    // The name changes along with it, so the program is read from the matching value: an empty
    // MailtoUrlIniFile leads to MailIniFile and then to MailExeFile.
    if (iniPath.empty()) {
        std::string older = "IniFile";
        for (const auto& [value, old] : defaultprograms::kOlderIniValues) {
            if (name == value)
                older = old;
        }
        name = older;
        iniPath = paths.GetStringValue(name.c_str());
    }
    // A specific value whose file or folder is not usable gives way to the general one, and the
    // result is cleared if that is not usable either.
    if (!IsUsableIniPath(iniPath) && name != "IniFile") {
        iniPath = paths.GetStringValue("IniFile");
        if (!IsUsableIniPath(iniPath))
            iniPath.clear();
    }
    // The program path is written only when a settings path was found, so the caller passes
    // exePath in empty.
    if (!iniPath.empty())
        exePath = paths.GetStringValue(defaultprograms::GetExeValueName(name).c_str());
}

void DefaultProgramsParamsChanged(const ParamsChangedEvent& event)
{
    if (!defaultprograms::g_installed)
        return;
    // Each changed item is applied with a newly queried state and without a question. Apply writes
    // no parameters, so handling a change here does not cause another one.
    for (DefPgmItem* item : defaultprograms::kItems) {
        if (event.IsChanged(item->GetParam()))
            item->Apply(item->GetState());
    }
}

void InstallDefaultPrograms()
{
    defaultprograms::g_installed = true;
    // The home text is the word the entry's -home: switch carries, a value name such as
    // MailtoUrlIniFile.
    SetInstallationLookup([](const std::string& home) {
        InstallationPaths found;
        ReadIniPathFromRegistry(home.c_str(), found.programFile, found.iniFile);
        return found;
    });
    SetClientItemLookup([](const std::string& name) { return FindClientItem(name.c_str()); });
    // The operation receives the item first, while RunClientCommand takes the command first, hence
    // the swapped arguments.
    SetDefaultProgramOperation([](int item, int op) { RunClientCommand(op, item); });
    // This check passes false, so it neither updates the general paths nor commits the parameters;
    // the start-up step below passes true and does both.
    SetDefaultProgramCheck([] { CheckDefaultPrograms(false); });
    SetStartupHook(StartupStep::DefaultPrograms, [] {
        CheckDefaultPrograms(true);
        return 0;
    });
}

// Resets the flag and the five registrations made by InstallDefaultPrograms. An installed
// associations double or query runner stays in place and is put back through its own setter.
void UninstallDefaultPrograms()
{
    defaultprograms::g_installed = false;
    SetInstallationLookup(nullptr);
    SetClientItemLookup(nullptr);
    SetDefaultProgramOperation(nullptr);
    SetDefaultProgramCheck(nullptr);
    SetStartupHook(StartupStep::DefaultPrograms, nullptr);
}
