/*
 * Decides whether a data directory can be renamed to a new place, renames it, and makes the
 * settings in memory follow. ShouldOfferDataMove only tests conditions. MoveDataDirectory renames
 * first and touches settings only once that has succeeded. RebasePath does the text work for the
 * path parameters, and a registered callback does the same for paths kept elsewhere.
 */
#include "settings/DataMove.h"

#include "base/Path.h"
#include "platform/FileApi.h"
#include "platform/Volume.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"

#include <cerrno>

namespace datamove {

// Made on first use: a subsystem registers its rebaser from a static object, which
// may be made before this file's own statics.
DataMoveRebaser& Rebaser()
{
    static DataMoveRebaser rebaser;
    return rebaser;
}

// The parameters that name files or directories, rewritten after a move.
const ParamId kPathParams[] = {
    PRM_Directories_Home,      PRM_Directories_Shared,        PRM_Directories_Attachments,
    PRM_Directories_InsertText, PRM_Directories_SaveAttachments, PRM_Directories_SaveAllAttachments,
    PRM_Directories_AddressBook, PRM_Directories_Newsrc,       PRM_Directories_Files,
    PRM_Directories_Signatures, PRM_Directories_WAVFiles,      PRM_Directories_Exe,
    PRM_Directories_ImportNZB, PRM_Directories_ExportNZB,     PRM_Directories_Temp,
    PRM_Directories_Favorites, PRM_EMail_AlertSoundFile,
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithoutSeparator(std::string path)
{
    // Stops at one character, so the root "/" survives, while "/a/b//" becomes "/a/b".
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

ParamId QueryParam(bool onVista) { return onVista ? PRM_Misc_DoMoveDataQueryVista : PRM_Misc_DoMoveDataQuery; }

} // namespace datamove

std::string DataMoveSource() { return datamove::WithoutSeparator(HomePath()); }

std::string DataMoveTarget() { return AppDataPath(true); }

bool ShouldOfferDataMove(bool onVista)
{
    if (!IsDataInProgramData() || !GetParamBool(datamove::QueryParam(onVista)))
        return false;
    std::string target = DataMoveTarget();
    // Only a result of 0 counts as free; every other result refuses the offer.
    if (target.empty() || Path::Exists(target.c_str()) != 0)
        return false;
    std::string root = platform::VolumeRoot(target.c_str());
    // Two empty roots would compare equal, so an unknown root is refused before the comparison.
    if (root.empty() || root != platform::VolumeRoot(HomePath().c_str()))
        return false;
    return GetParamString(PRM_Directories_Home).empty() ||
           datamove::WithoutSeparator(Path(GetIniFilePath()).GetDirectory()) == DataMoveSource();
}

void StopDataMoveQuery(bool onVista) { SetParamInt(datamove::QueryParam(onVista), 0); }

bool RebasePath(std::string& text, const std::string& from, const std::string& to)
{
    // An empty prefix would match every text. The prefix must also come without a trailing
    // separator: with "/a/Data/", the character tested next in "/a/Data/x" is 'x', and the path
    // would be refused.
    if (from.empty() || text.compare(0, from.size(), from) != 0)
        return false;
    if (text.size() > from.size() && !datamove::IsSeparator(text[from.size()]))
        return false;
    text.replace(0, from.size(), to);
    return true;
}

void SetDataMoveRebaser(DataMoveRebaser rebaser) { datamove::Rebaser() = std::move(rebaser); }

uint32_t MoveDataDirectory(const std::string& source, const std::string& target)
{
    std::string maker = Path(target).GetDirectory();
    // A failure that left errno at 0 becomes EIO, because 0 would tell the caller that the move
    // succeeded.
    if (!CreateDirectoryTree(maker, 0700))
        return errno ? uint32_t(errno) : uint32_t(EIO);
    if (uint32_t error = platform::MoveFile(source, target))
        return error;

    // The home directory changes first, since HomePath builds the settings file's new path from it
    // on the next line. Both must precede CommitParams, which would otherwise save to the old
    // place.
    SetHomeDirectory(target);
    GetParamsStatics().Ini().SetPath(HomePath("PELBO.INI"));
    bool changed = datamove::Rebaser() && datamove::Rebaser()(source, target);
    for (ParamId id : datamove::kPathParams) {
        std::string text = GetParamString(id);
        if (!RebasePath(text, source, target))
            continue;
        SetParamString(id, text);
        // The shared directory is also held outside its parameter, so both are updated together.
        if (id == PRM_Directories_Shared)
            SetSharedDirectory(text);
        changed = true;
    }
    if (changed)
        CommitParams();
    return 0;
}
