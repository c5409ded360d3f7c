/*
 * Keeps one record of default group properties in memory, loaded from a file and shared by the
 * whole program. Readers take a copy under the lock and pick fields from it; writers change a
 * copy, set it back and save it. Some getters prefer a program parameter and turn to the record
 * only when that parameter holds its "not set" value.
 */
#include "store/DefGroupProps.h"

#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"

#include <algorithm>
#include <cstring>

GModuleStatics<DefGroupProps> g_defGroupProps;

namespace defgroupprops {

constexpr const char* kFileName = "grpprops.dat";
constexpr int32_t kViewEmptyNotSet = 32767;
constexpr int32_t kSampleNewNotSet = 2147483647;
constexpr int32_t kSampleNewMax = 1000000000;

class DefaultPlanServices : public NewsPlanServices {
public:
    void AddServerToDefaultPlan(uint32_t server) override
    {
        // Starts from a copy of the current defaults, so everything but the plan is kept when the
        // record is set again.
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        NewsPlan plan = defaults.newsPlan.GetPlan();
        plan.AddServer(server, NewsPlan::PRIORITY_FRONT, true, NewsPlan::PRIORITY_FRONT, true);
        defaults.newsPlan.SetPlan(plan);
        SetDefaultGroupProps(defaults);
    }
};

} // namespace defgroupprops

NewsPlanServices& GetDefaultNewsPlanServices()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static defgroupprops::DefaultPlanServices services;
    return services;
}

DefGroupProps::DefGroupProps() : m_record(true) { m_record.LoadFromFile(HomePath(defgroupprops::kFileName), true); }

void DefGroupProps::Get(GroupPropsBase& out)
{
    CritSectLock lock(m_lock);
    out = m_record;
}

void DefGroupProps::Set(const GroupPropsBase& record)
{
    CritSectLock lock(m_lock);
    m_record = record;
}

void DefGroupProps::Save()
{
    // Holding the lock through the write keeps another thread's Set from changing the record
    // halfway.
    CritSectLock lock(m_lock);
    m_record.SaveToFile(HomePath(defgroupprops::kFileName));
}

void GroupPropsBase::AssignDefaults() { g_defGroupProps->Get(*this); }

void SetDefaultGroupProps(const GroupPropsBase& record)
{
    // The record is stored and saved before anyone is told, so a listener that reads the defaults
    // again gets the new ones.
    g_defGroupProps->Set(record);
    g_defGroupProps->Save();
    if (SchemeServices* schemes = GetSchemeServices())
        schemes->OnDefaultsChanged();
    GetFolderMgr()->InvalidateDisplayInfo();
    MarkParamModified(PRM_Notify_FolderProperties);
    CommitParams();
}

void SaveDefaultGroupProps() { g_defGroupProps->Save(); }

void GetDefaultIdentityRefs(uint32_t refs[GROUPPROPS_IDENTITY_COUNT])
{
    GroupPropsBase d;
    d.AssignDefaults();
    // The references lie side by side, 4 bytes each, so index 2 is read at offset 8 from the
    // first.
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        refs[i] = d.Get32(GP_IDENTITY_REFS + 4 * i);
}

void SetDefaultIdentityRefs(const uint32_t refs[GROUPPROPS_IDENTITY_COUNT])
{
    GroupPropsBase d;
    d.AssignDefaults();
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        d.Set32(GP_IDENTITY_REFS + 4 * i, refs[i]);
    // Stores and saves only; unlike SetDefaultGroupProps, it sends no notices and leaves the
    // folder display alone.
    g_defGroupProps->Set(d);
    g_defGroupProps->Save();
}

uint32_t GetDefaultLocaleId()
{
    GroupPropsBase d;
    d.AssignDefaults();
    return d.Get32(GP_LOCALE);
}

uint32_t GetDefaultPersona()
{
    GroupPropsBase d;
    d.AssignDefaults();
    PersonaServices* personas = GetPersonaServices();
    // Gives 0 when no persona services are present.
    return personas ? personas->FindPersonaByName(d.GetText(GP_IDENTITY_NAME, 76)) : 0;
}

uint16_t GetViewEmptyGroupAction()
{
    int32_t value = GetParamInt(PRM_Groups_ViewEmptyAction);
    if (value != defgroupprops::kViewEmptyNotSet)
        return uint16_t(value);
    GroupPropsBase d;
    d.AssignDefaults();
    return d.Get16(GP_VIEW_EMPTY_ACTION);
}

uint32_t GetSampleNewCount()
{
    int32_t value = GetParamInt(PRM_Groups_SampleNewCount);
    // The marker must be replaced before the clamp, which would otherwise turn it into 1000000000.
    // A stored count of 0 comes out as 1.
    if (value == defgroupprops::kSampleNewNotSet) {
        GroupPropsBase d;
        d.AssignDefaults();
        value = d.Get16(GP_SAMPLE_NEW_COUNT);
    }
    return uint32_t(std::clamp(value, int32_t(1), defgroupprops::kSampleNewMax));
}

bool IsPurgeOnNewHeaders() { return GetParamBool(PRM_Purging_PurgeOnNewHeaders); }

bool IsAnyAutoPurge() { return GetParamBool(PRM_Purging_PurgeOnNewHeaders) || GetParamBool(PRM_Purging_PurgeOnExit); }
