// Message ids and task-log kinds shared by the files of the header retrieval
// (HeadersTask.cpp, HeadersTaskRange.cpp, HeadersStateMachine.cpp).
#pragma once

#include "tasks/TaskChannel.h"
#include "tasks/TaskServices.h"
#include "tasks/net/ServerProps.h"

#include <cstdint>

namespace headerstask {

// Message boxes of the queueing.
constexpr uint32_t kMsgNoFolders = 11970;
constexpr uint32_t kMsgNoNewsgroups = 11983;
constexpr uint32_t kMsgAllQueued = 11971;
constexpr long kBoxStyle = 260;  // OK with a warning icon
// Task names by retrieval kind.
constexpr uint32_t kMsgNameNew = 11984;
constexpr uint32_t kMsgNameCatchUp = 11985;
constexpr uint32_t kMsgNameSample = 11986;
constexpr uint32_t kMsgNameAll = 11987;
// Failures of the queued task.
constexpr uint32_t kMsgPlanDisabled = 11989;
constexpr uint32_t kMsgNoGroupName = 11990;
constexpr uint32_t kMsgNoServer = 11988;
constexpr uint32_t kMsgNoSuchGroup = 10499;
constexpr uint32_t kMsgServerError = 10504;
// Status lines.
constexpr uint32_t kMsgSelecting = 10488;
constexpr uint32_t kMsgCatchingUp = 11991;
constexpr uint32_t kMsgNothingNew = 10512;
constexpr uint32_t kMsgSince = 13880;
constexpr uint32_t kMsgNewOne = 10516;
constexpr uint32_t kMsgNewMany = 10517;
constexpr uint32_t kMsgSample = 10513;
constexpr uint32_t kMsgAllOne = 10514;
constexpr uint32_t kMsgAllMany = 10515;
constexpr uint32_t kMsgNumbers = 11628;
constexpr uint32_t kMsgFoundOne = 12208;
constexpr uint32_t kMsgFoundMany = 12209;
constexpr uint32_t kMsgMerging = 10501;
// The summary.
constexpr uint32_t kMsgCaughtUp = 11992;
constexpr uint32_t kMsgCounts = 11995;
constexpr uint32_t kMsgNoNewHeaders = 11996;
constexpr uint32_t kMsgSummary = 10489;
// Channel errors the task decides itself.
constexpr int kMsgWriteError = 11303;
constexpr int kMsgNoRoom = 11307;
constexpr int kMsgCorruptData = 13873;
// A reply that belongs to a later command sent ahead.
constexpr uint32_t kMsgOutOfTurn = 13884;
// The overview walk ended before the announced range did: every header the server
// said the group holds has come, or a long run of numbers brought none.
constexpr uint32_t kMsgWalkAllTaken = 13885;
constexpr uint32_t kMsgWalkEmptyRun = 13886;

// Task-log kinds.
constexpr uint32_t kLogDetail = TLF_TRACE;                                      // 4
constexpr uint32_t kLogStatus = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;          // 11
constexpr uint32_t kLogError = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_COMMIT | TLF_ERRORLOG;  // 59
constexpr uint32_t kLogCounts = TLF_FINAL;                                      // 128
constexpr uint32_t kLogCaughtUp = TLF_FINAL | kLogStatus;                       // 139
constexpr uint32_t kLogSummary = TLF_ENDED | kLogStatus;                        // 267

// The server's switches for header retrieval (defaults without news properties).
inline NntpServerProps* NewsPropsOf(TaskChannel* channel)
{
    return channel ? dynamic_cast<NntpServerProps*>(channel->GetServerProps()) : nullptr;
}

} // namespace headerstask
