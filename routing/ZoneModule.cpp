#include "routing/ZoneModule.h"

#include "addressbook/store/ZabMgr.h"
#include "articles/folder/Refilter.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/OsPath.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <wx/defs.h>

namespace {

const ParamId kJunkFilterParams[] = {
    PRM_JunkFilter_ProbCalcType,     PRM_JunkFilter_SigWords,          PRM_JunkFilter_UseUnknownWords,
    PRM_JunkFilter_UnknownWordProb,  PRM_JunkFilter_MailBias,          PRM_JunkFilter_CountMultiple,
    PRM_JunkFilter_MinOccurrences,   PRM_JunkFilter_MinJunkProb,       PRM_JunkFilter_PruneSize,
    PRM_JunkFilter_TrainOnError,     PRM_JunkFilter_TrainAlways,       PRM_JunkFilter_TrainSpeedLimitMs,
    PRM_JunkFilter_SaveSpeedLimitMs, PRM_JunkFilter_PruneSpeedLimitMs, PRM_JunkFilter_Verbose,
};

// The content classifier's group, the same keys as the junk filter's without Verbose.
const ParamId kContentFilterParams[] = {
    PRM_ContentFilter_ProbCalcType,     PRM_ContentFilter_SigWords,          PRM_ContentFilter_UseUnknownWords,
    PRM_ContentFilter_UnknownWordProb,  PRM_ContentFilter_MailBias,          PRM_ContentFilter_CountMultiple,
    PRM_ContentFilter_MinOccurrences,   PRM_ContentFilter_MinJunkProb,       PRM_ContentFilter_PruneSize,
    PRM_ContentFilter_TrainOnError,     PRM_ContentFilter_TrainAlways,       PRM_ContentFilter_TrainSpeedLimitMs,
    PRM_ContentFilter_SaveSpeedLimitMs, PRM_ContentFilter_PruneSpeedLimitMs,
};

const ParamId kRouterParams[] = {
    PRM_Rbi_FilterJunk,     PRM_Rbi_EnableRbi,      PRM_Rbi_AnalyzeSender,         PRM_Rbi_AnalyzeRecipient,
    PRM_Rbi_AnalyzePersona, PRM_Rbi_AnalyzeContent, PRM_Rbi_IsContentTieBreakOnly,
};

template <size_t N>
void PushParams(const ParamId (&ids)[N], xmlNodePtr node)
{
    if (node)
        WriteParamsToXml(ids, int(N), node);
}

bool CanRead(const std::string& path) { return ::access(platform::ToOsPath(path).c_str(), R_OK) == 0; }

// The older classifier file carried over once: never over a file that exists.
void CopyOldContentFile(const std::string& from, const std::string& to)
{
    if (CanRead(to) || !CanRead(from))
        return;
    const int in = ::open(platform::ToOsPath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = ::open(platform::ToOsPath(to).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            ok = w > 0;
            done += ok ? w : 0;
        }
    }
    if (out >= 0) {
        ok = ::fsync(out) == 0 && ok;
        ::close(out);
        // A half copy would read as a damaged classifier: none is better.
        if (!ok)
            ::unlink(platform::ToOsPath(to).c_str());
    }
    ::close(in);
    if (!ok)
        StartLog::Write("The older content classifier " + from + " could not be copied to " + to);
}

void ReportDamaged(uint32_t msgId, const std::string& path, const std::string& copy)
{
    StartLog::Write("Damaged classifier file " + path + " set aside as " + copy);
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, msgId, path.c_str(), copy.c_str());
}

} // namespace

ZonePelboStatics& GetZonePelboStatics()
{
    static ZonePelboStatics* module = new ZonePelboStatics;
    return *module;
}

AnnoyFilter& GetAnnoyFilter()
{
    AnnoyFilter& filter = GetZonePelboStatics().junkFilter;
    filter.ReloadIfChanged();
    return filter;
}

ZoneFilter& GetContentClassifier()
{
    ZoneFilter& filter = GetZonePelboStatics().contentFilter;
    filter.ReloadIfChanged();
    return filter;
}

RouterCfg& GetRouterCfg() { return GetZonePelboStatics().routerCfg; }

void PushJunkFilterParams() { PushParams(kJunkFilterParams, GetZonePelboStatics().junkFilter.cfg.GetNode()); }

void PushRouterParams() { PushParams(kRouterParams, GetZonePelboStatics().routerCfg.GetNode()); }

bool InitZoneModule(const std::string& dataDir)
{
    ZonePelboStatics& module = GetZonePelboStatics();
    const std::string dir = dataDir.empty() || dataDir.back() == '/' ? dataDir : dataDir + "/";

    PushJunkFilterParams();
    const std::string junkPath = dir + "junk.zf";
    module.junkFilter.LoadDictionary(junkPath);
    std::string copy;
    if (module.junkFilter.MoveDamagedFileAside(copy))
        ReportDamaged(13841, junkPath, copy);

    PushParams(kContentFilterParams, module.contentFilter.GetConfig().GetNode());
    const std::string contentPath = dir + "content.zf";
    CopyOldContentFile(dir + "zone.zf", contentPath);
    module.contentFilter.Load(contentPath, GetZoneMgr());
    if (module.contentFilter.MoveDamagedFileAside(copy))
        ReportDamaged(13842, contentPath, copy);
    module.contentFilter.SetRecomputeInterval(
        uint32_t(std::max(1, GetParamInt(PRM_ContentFilter_AddMsgCountToUpdate))));

    module.router.Init(&ZabMgr::Program(), &module.junkFilter, &module.contentFilter, &module.score);
    PushRouterParams();
    SetZoneFilter(&module.contentView);
    SetJunkAnalysis(&module.junkAnalysis);
    SetZoneRouter(&module.router, &module.routerCfg);
    return true;
}

void ShutdownZoneModule()
{
    ZonePelboStatics& module = GetZonePelboStatics();
    // A retrieval that starts from now on files mail where the filters say; one under
    // way keeps the engine it holds, which is never destroyed.
    SetZoneRouter(nullptr, nullptr);
    if (!module.junkFilter.Save())
        StartLog::Write("The junk filter's words could not be saved to " + module.junkFilter.DictionaryPath());
    if (!module.contentFilter.Save())
        StartLog::Write("The content classifier could not be saved to " + module.contentFilter.GetFilePath());
}

namespace {
const bool g_registered =
    (SetStartupHook(StartupStep::ZoneModule,
                    [] {
                        LoadProgramAddressBook();
                        InitZoneModule(HomePath(""));
                        return 0;
                    }),
     SetShutdownHook(ShutdownStep::ZoneModule, [](const ExitOptions&) { ShutdownZoneModule(); }), true);
} // namespace
