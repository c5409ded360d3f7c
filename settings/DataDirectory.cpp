#include "settings/DataDirectory.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/SystemError.h"
#include "platform/UserFolders.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr uint32_t kSourceFile = 96;
constexpr XErrorCode kMissingDirectoryCode = MakeXErrorCode(2, kSourceFile, 1565);
constexpr XErrorCode kHomeTooLongCode = MakeXErrorCode(2, kSourceFile, 1571);
constexpr XErrorCode kNewFileCode = MakeXErrorCode(2, kSourceFile, 1870);
constexpr uint32_t kIniHeaderMsg = 10894;
constexpr uint32_t kCannotWriteIniMsg = 11295;
constexpr const char* kIniName = "PELBO.INI";

bool g_dataInProgramData = false;
// The application-data folder a first start could not make before it fell back to
// the current directory, with the cause; empty when there was no fallback.
std::string g_unmadeDataFolder;
ParamsInitializer* g_firstInitializer = nullptr;

bool IsFile(const std::string& path) { return Path::Exists(path.c_str()) == 1; }
bool IsDirectory(const std::string& path) { return Path::Exists(path.c_str()) == 2; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The settings file named by the command line or the registry: a file, or a
// directory (an existing one, or a text ending in a separator) that holds
// "PELBO.INI". A relative location is taken in the current directory.
std::string IniFileAt(const std::string& location, const std::string& currentDirectory)
{
    std::string path = IsSeparator(location[0]) ? location : currentDirectory + location;
    if (IsSeparator(path.back()) || IsDirectory(path))
        return NormalizeDirectory(path.c_str()) + kIniName;
    return path;
}

// "<folder> (<why it cannot be made>)": the first error met making it, part by part.
std::string UnmadeFolderText(const std::string& folder)
{
    uint32_t error = 0;
    for (size_t slash = folder.find('/', 1); !error; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!IsDirectory(part)) {
            error = platform::MakeDirectory(part, 0700);
            if (error == EEXIST)
                error = ENOTDIR;
        }
        if (slash == std::string::npos)
            break;
    }
    return error ? Format("%s (%s)", folder.c_str(), FormatSystemError(error).c_str()) : folder;
}

std::string FindIniFile(const char* location)
{
    std::string current = CurrentDirectory();
    if (location && *location)
        return IniFileAt(location, current);
    if (IsFile(current + kIniName))
        return current + kIniName;
    std::string programDirectory = ProgramDirPath();
    std::string currentData = current + "Data/" + kIniName;
    if (IsFile(currentData)) {
        g_dataInProgramData = StrICmp(programDirectory.c_str(), current.c_str()) == 0;
        return currentData;
    }
    std::string appData = AppDataPath(true);
    if (!appData.empty() && IsFile(appData + "/" + kIniName))
        return appData + "/" + kIniName;
    if (IsFile(programDirectory + kIniName))
        return programDirectory + kIniName;
    if (IsFile(programDirectory + "Data/" + kIniName)) {
        g_dataInProgramData = true;
        return programDirectory + "Data/" + kIniName;
    }
    // A first start: the data directory is the user's alone.
    if (appData.empty()) {
        g_unmadeDataFolder = UnmadeFolderText(
            platform::SpecialFolderPath(platform::kFolderAppData, false) + "/Quarn/Pelbo");
        return current + kIniName;
    }
    CreateDirectoryTree(appData, 0700);
    return appData + "/" + kIniName;
}

// The directory a Directories key names (with a separator), or the default when the
// key is empty or the file is new; it must exist.
std::string SettledDirectory(ParamId id, bool isNew, const std::string& defaultDirectory, const char* message)
{
    std::string raw = isNew ? std::string() : ParamEntry(id).GetRawText();
    std::string directory = raw.empty() ? defaultDirectory : NormalizeDirectory(raw.c_str());
    if (!IsDirectory(directory))
        throw XError(kMissingDirectoryCode, -1, Format(message, directory.c_str()));
    return directory;
}

// A value line as the settings file's writer writes it: quoted when it begins or ends
// with a blank or a tab, so that reading gives the text back.
void WriteValueLine(std::ostream& out, const char* key, const std::string& text)
{
    bool quote = !text.empty() && (strchr(" \t", text.front()) || strchr(" \t", text.back()));
    out << key << '=' << (quote ? "\"" : "") << text << (quote ? "\"" : "") << "\r\n";
}

std::string NewIniText()
{
    std::ostringstream out;
    out << FormatMsg(kIniHeaderMsg, kIniName, kIniName) << "\r\n";
    const char* previous = ParamTable[0].section;
    for (int32_t id = 1; id < PRM_Notify_FolderProperties; ++id) {
        const ParamRow& row = ParamTable[id];
        if (!row.section)
            continue;
        if (strcmp(row.section, previous) != 0)
            out << "\r\n[" << row.section << "]\r\n";
        previous = row.section;
        WriteValueLine(out, row.key, row.GetDefaultText());
    }
    for (ParamsInitializer* initializer = ParamsInitializer::First(); initializer;
         initializer = initializer->Next())
        initializer->Write(out);
    CharBuf extra;
    if (Resources::ReadFile(true, "RESID_PELBOINI", extra) && extra.Data() && strlen(extra.Data()) > 3)
        out << "\r\n" << extra.Data() << "\r\n";
    return out.str();
}

// Written whole and renamed into place (platform/FileReplace.h): the file either does
// not exist or holds all of its lines, also after a kill or a full disk.
void WriteNewIniFile(const std::string& path)
{
    if (platform::ReplaceWholeFile(path, NewIniText()) != 0)
        throw XError(kNewFileCode, kCannotWriteIniMsg, FormatMsg(kCannotWriteIniMsg, path.c_str()));
}

// A Temp text that names a directory of its own rather than one below the data
// directory.
bool IsAbsolutePath(const std::string& text)
{
    return !text.empty() && (IsSeparator(text[0]) ||
                             (text.size() > 1 && isalpha((unsigned char)text[0]) && text[1] == ':'));
}

void SetFromDefault(ParamId id) { SetParamString(id, ParamEntry(id).GetDefaultText()); }

struct Migration {
    uint32_t belowBuild;
    void (*apply)();
};

// Settings of older builds, converted in this order.
const Migration kMigrations[] = {
    {575,
     [] {
         if (GetParamInt(PRM_Groups_SampleNewCount) == 32767)
             SetParamInt(PRM_Groups_SampleNewCount, 2147483647);
     }},
    {726, [] { SetParamBool(PRM_EMail_AutoCheckRasOnly, GetParamInt(PRM_EMail_AutoCheckMode) == 0); }},
    {743,
     [] {
         if (GetParamBool(PRM_URL_SearchFolders))
             SetParamInt(PRM_URL_SearchGroup, 2);
     }},
    {773,
     [] {
         SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
         SetParamInt(PRM_Online_MaxBGThreads, 1);
     }},
    {781, [] { SetParamInt(PRM_Online_MaxBodyTaskLookaheads, 1); }},
    {815,
     [] {
         SetParamInt(PRM_Profile_CompWindow32IntroShown, 0);
         SetParamInt(PRM_Message_ShowButtonsNews, GetParamInt(PRM_Message_ShowButtons));
         SetParamInt(PRM_Message_ShowButtonsMail, GetParamInt(PRM_Message_ShowButtons));
     }},
    {817, [] { SetParamBool(PRM_Message_TabToText, !GetParamBool(PRM_Message_TabToCc)); }},
    {818, [] { SetParamInt(PRM_Alerts_UpgradeConfigAlertsDone, 0); }},
    {1031, [] { SetParamInt(PRM_Browser_SmartView, 0); }},
    {1032, [] { SetParamString(PRM_ContentFilter_PruneSize, "3000000"); }},
    {1041, [] { SetParamInt(PRM_Online_MaxHttpImageSize, 2097152); }},
    {1042, [] { SetParamInt(PRM_Rbi_AnalyzeContent, 0); }},
    {1046,
     [] {
         SetParamInt(PRM_Directories_TempRoot, IsAbsolutePath(GetParamString(PRM_Directories_Temp)) ? 2 : 1);
     }},
    {1053, [] { SetFromDefault(PRM_Attachment_OpenFoldersCmd); }},
    {1000, [] { SetParamInt(PRM_Article_ShowHTML, 0); }},
    {1082, [] { SetParamInt(PRM_Debugging_BadHandlesMode, 2); }},
    {1096,
     [] {
         SetFromDefault(PRM_NZB_Extensions);
         SetFromDefault(PRM_NZB_ParExtensions);
     }},
    {1100,
     [] {
         SetParamInt(PRM_Defaults_MailtoURL, GetParamInt(PRM_URL_WebEmailClient));
         SetParamInt(PRM_Defaults_MailStartMenu, GetParamInt(PRM_URL_WebEmailClient));
         SetParamInt(PRM_Defaults_NewsURL, GetParamInt(PRM_URL_WebNewsClient));
         SetParamInt(PRM_Defaults_NntpURL, GetParamInt(PRM_URL_WebNewsClient));
         SetParamInt(PRM_Defaults_ForceDefault, GetParamInt(PRM_URL_ForcePelboClient));
         SetParamBool(PRM_Defaults_NZBFile, GetParamInt(PRM_NZB_DefFileHandler) != 0);
         SetParamInt(PRM_Defaults_NZBFilePreferred, GetParamInt(PRM_NZB_FileHandler));
     }},
    {1107,
     [] {
         SetParamInt(PRM_Trash_ManualKeepMsgs, GetParamInt(PRM_Trash_KeepMsgs));
         SetParamInt(PRM_Trash_ManualDaysToKeepMsgs, GetParamInt(PRM_Trash_DaysToKeepMsgs));
     }},
};

// The build recorded in a stored Build text ("32.<build>"); 0 when it does not parse.
uint32_t RecordedBuild(const std::string& text)
{
    unsigned build = 0;
    return sscanf(text.c_str(), "%*u.%u", &build) == 1 ? build : 0;
}

} // namespace

ParamsInitializer::ParamsInitializer() : m_next(g_firstInitializer) { g_firstInitializer = this; }

ParamsInitializer::~ParamsInitializer()
{
    for (ParamsInitializer** link = &g_firstInitializer; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

ParamsInitializer* ParamsInitializer::First() { return g_firstInitializer; }

bool IsDataInProgramData() { return g_dataInProgramData; }

bool InitProgramPaths(const std::string& programFile, const char* location)
{
    SetProgramFilePath(programFile);
    g_dataInProgramData = false;
    g_unmadeDataFolder.clear();
    std::string iniPath = FindIniFile(location);

    IniFile& ini = GetParamsStatics().Ini();
    bool isNew = false;
    try {
        isNew = !ini.Read(iniPath);
    } catch (const XError& error) {
        if (g_unmadeDataFolder.empty())
            throw;
        // The user looks for the data where it should have been made.
        throw XError(error.GetCode(), -1,
                     error.GetText() + Format(" The data directory %s could not be created, so the current "
                                              "directory was tried instead.",
                                              g_unmadeDataFolder.c_str()));
    }
    iniPath = ini.GetPath();
    Path iniFile(iniPath);

    std::string home = SettledDirectory(PRM_Directories_Home, isNew, iniFile.GetDirectory(),
                                        "The home directory %.400s does not exist.");
    // Paths built from the home directory must fit the program's path buffers: a
    // longer one is refused rather than cut.
    if (home.size() > kMaxHomePathLength)
        throw XError(kHomeTooLongCode, -1,
                     Format("The home directory %.400s is too long: at most %u characters are possible.",
                            home.c_str(), unsigned(kMaxHomePathLength)));
    SetHomeDirectory(home);
    SetSharedDirectory(SettledDirectory(PRM_Directories_Shared, isNew, ProgramDirPath(),
                                        "The shared directory %.400s does not exist."));

    // The default texts of a new file include UI texts.
    Resources::Init(isNew ? std::string() : ParamEntry(PRM_View_UILanguage).GetRawText());

    uint32_t recordedBuild = PROGRAM_BUILD;
    if (isNew) {
        WriteNewIniFile(iniPath);
        ini.Read(iniPath);
    }
    BindParams();

    bool buildChanged = false;
    if (!isNew) {
        const char* running = ParamEntry(PRM_Profile_Build).stringDefault;
        std::string stored = GetParamString(PRM_Profile_Build);
        if (stored != running) {
            buildChanged = true;
            recordedBuild = RecordedBuild(stored);
            for (const Migration& migration : kMigrations) {
                if (recordedBuild < migration.belowBuild)
                    migration.apply();
            }
            SetParamString(PRM_Profile_Build, running);
        }
    }
    SetIniBuildNumber(recordedBuild);
    // Writes the keys that binding added and the migrated values.
    ini.Save("pelboini.bak", "pelboini.tmp");
    return isNew || buildChanged;
}
