// What a news server sends: status lines (GROUP's with its numbers among them) and the
// data of LIST and NEWGROUPS, framed as on the wire (CR LF, dot-stuffing, the "." line,
// lines longer than the buffer). The first input byte picks where the status lines
// end and how the data is cut into received blocks; the group names go into the
// group directory as a list retrieval merges them.
#include "fuzz/FuzzInput.h"
#include "groups/GetGroups.h"
#include "groups/GroupDir.h"
#include "sessions/HeadersTask.h"
#include "sessions/NntpSession.h"
#include "tasks/ServerKey.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

void StatusLine(NntpStateMachine& machine, const std::string& line)
{
    StateMachineInput input;
    ParseResponseLine(line, &input);
    // A 1xx line makes the machine read on from its socket, which a bare machine has not.
    if (input.code >= 100 && input.code <= 199)
        return;
    machine.ParseResponse(line, &input);
    uint64_t count = 0, first = 0, last = 0;
    HeadersTask::ReadGroupReply(line, count, first, last);
}

// Building the directory's tables costs many times what reading an input does, and a
// retrieval builds it when nobody holds it: the target holds it over a run of inputs
// and then lets it go, so that what those inputs merged into it stays small.
void HoldDirectory()
{
    static uint32_t inputs = 0;
    static bool held = false;
    if (held && ++inputs % 256 == 0) {
        GroupDirHolder::Instance().Release();
        held = false;
    }
    if (!held) {
        GroupDirHolder::Instance().Acquire();
        held = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzReply reply;
    if (!reply.Split(data, size))
        return 0;
    HoldDirectory();
    NntpStateMachine machine;
    reply.ForEachStatusLine([&](const std::string& line) { StatusLine(machine, line); });

    auto task = std::make_unique<GetGroupsTask>(ServerKey(SK_NNTP, 1), "fuzz", false, true, DateTime());
    {
        GetGroupsStateMachine groups(task.get());
        GetGroupsTaskStream stream(&groups);
        stream.Reset();
        reply.Feed(stream);
        GetGroupsStateMachine::CleanDescription(reply.Status().c_str());
        GetGroupsStateMachine::IsCommandSafeGroupName(reply.Status().c_str());
    }
    return 0;
}
