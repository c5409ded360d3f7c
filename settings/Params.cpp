#include "settings/Params.h"

#include "base/Broadcast.h"
#include "base/Format.h"
#include "base/XError.h"
#include "base/ModuleStatics.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/ParamsStatics.h"

wxDEFINE_EVENT(PELBO_EVT_PARAMS_CHANGED, ParamsChangedEvent);

namespace {

GModuleStatics<ParamsStatics> g_statics;

bool IsValid(ParamId id) { return (uint32_t)id < (uint32_t)PARAM_COUNT; }

// A keyed row that is used before the start-up bound it binds itself to the image,
// so that nothing reads a missing value.
IniValue* BoundValue(ParamRow& row, ParamId id)
{
    if (!row.value)
        row.Bind(GetParamsStatics().Ini(), id >= FIRST_TRANSIENT_PARAM);
    return row.value;
}

} // namespace

FCriticalSection& ParamsLock()
{
    // Never destroyed: threads may still read parameters while static destructors run.
    static FCriticalSection* lock = new FCriticalSection;
    return *lock;
}

ParamsStatics& GetParamsStatics() { return *g_statics.Get(); }

void BindParams()
{
    CritSectLock lock(ParamsLock());
    IniFile& ini = GetParamsStatics().Ini();
    for (int32_t id = 1; id < PARAM_COUNT; ++id) {
        ParamRow& row = ParamTable[id];
        if (row.IsKeyed())
            row.Bind(ini, id >= FIRST_TRANSIENT_PARAM);
    }
}

void ResetParams()
{
    CritSectLock lock(ParamsLock());
    for (ParamRow& row : ParamTable)
        row.Unbind();
    g_statics.Destroy();
}

int32_t GetParamInt(ParamId id)
{
    // One aligned word, stored only under the lock: a plain atomic read sees a committed
    // value without taking the lock.
    return IsValid(id) ? ParamTable[id].integer.load(std::memory_order_acquire) : 0;
}

bool GetParamBool(ParamId id) { return GetParamInt(id) != 0; }

int32_t GetParamNumber(ParamId id) { return GetParamInt(id); }

std::string GetParamString(ParamId id)
{
    if (!IsValid(id))
        return std::string();
    ParamRow& row = ParamTable[id];
    if (!row.IsKeyed())
        return row.GetDefaultText();
    CritSectLock lock(ParamsLock());
    return BoundValue(row, id)->GetText();
}

void SetParamInt(ParamId id, int32_t value)
{
    if (!IsValid(id) || !ParamTable[id].IsKeyed())
        return;
    ParamRow& row = ParamTable[id];
    CritSectLock lock(ParamsLock());
    IniValue* stored = BoundValue(row, id);
    if (row.integer.load(std::memory_order_relaxed) == value)
        return;
    row.integer.store(value, std::memory_order_release);
    stored->Set(std::to_string(value));
}

void SetParamBool(ParamId id, bool value) { SetParamInt(id, value ? 1 : 0); }

void SetParamNumber(ParamId id, int32_t value) { SetParamInt(id, value); }

void SetParamString(ParamId id, std::string_view text)
{
    if (!IsValid(id) || !ParamTable[id].IsKeyed())
        return;
    CritSectLock lock(ParamsLock());
    BoundValue(ParamTable[id], id)->Set(text);
}

void MarkParamModified(ParamId id)
{
    if (!IsValid(id))
        return;
    CritSectLock lock(ParamsLock());
    ParamTable[id].modified = true;
}

namespace params {
bool g_saveFailureShown = false;
} // namespace params

void CommitParams()
{
    constexpr uint32_t kSaveFailedMsg = 11111;
    ParamsChangedEvent event;
    std::string failure;
    bool saveFailed = false;
    {
        CritSectLock lock(ParamsLock());
        IniFile& ini = GetParamsStatics().Ini();
        bool changed = ini.IsModified();
        for (int32_t id = 1; id < PARAM_COUNT; ++id) {
            if (ParamTable[id].IsModified()) {
                event.SetChanged((ParamId)id);
                changed = true;
            }
        }
        if (!changed)
            return;
        try {
            ini.Save("pelboini.bak", "pelboini.tmp");
            for (ParamRow& row : ParamTable)
                row.modified = false;
            params::g_saveFailureShown = false;
        } catch (const std::exception& e) {
            saveFailed = true;
            // The settings stay modified, so the next commit tries again; the user
            // hears of a failing save once, not at every later attempt.
            if (!params::g_saveFailureShown) {
                params::g_saveFailureShown = true;
                failure = FormatMsg(kSaveFailedMsg, ini.GetPath().c_str(), e.what());
            }
        }
    }
    if (saveFailed) {
        // Nothing changed on disk: the receivers hear of the changes with the save
        // that succeeds.
        if (!failure.empty())
            MessageBoxFmt(nullptr, wxOK | wxICON_ERROR, nullptr, "%s", failure.c_str());
        return;
    }
    // Delivered outside the lock: receivers take their own locks, and a thread that
    // holds one of those while reading a parameter would otherwise deadlock with us.
    BroadcastEvent(event);
}

ParamsChangedEvent::ParamsChangedEvent() : wxEvent(0, PELBO_EVT_PARAMS_CHANGED), m_changed(PARAM_COUNT) {}
