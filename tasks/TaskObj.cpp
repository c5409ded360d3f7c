#include "tasks/TaskObj.h"

#include "tasks/TaskMgr.h"

#include <atomic>

namespace {
// Process-wide: the first object gets 1, and ids are never reused within a run.
std::atomic<uint32_t> g_lastObjId{0};
} // namespace

TaskObj::TaskObj() : m_taskMgr(TaskMgr::Get()), m_id(g_lastObjId.fetch_add(1) + 1) {}

TaskObj::~TaskObj() = default;

void TaskObj::CheckIdle() {}

void TaskObj::Register() { m_taskMgr->RegisterObj(this); }
void TaskObj::Unregister() { m_taskMgr->UnregisterObj(this); }
void TaskObj::StartIdleChecks() { m_taskMgr->StartIdleChecks(this); }
void TaskObj::StopIdleChecks() { m_taskMgr->StopIdleChecks(this); }
