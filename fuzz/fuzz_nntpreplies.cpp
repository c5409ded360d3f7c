// What a news server sends: status lines (GROUP's with its numbers among them) and the
// data of LIST and NEWGROUPS, framed as on the wire (CR LF, dot-stuffing, the "." line,
// lines longer than the buffer). The first input byte picks where the status lines
// end and how the data is cut into received blocks; the group names go into the
// group directory as a list retrieval merges them.
#include "groups/GetGroups.h"
#include "groups/GroupDir.h"
#include "sessions/HeadersTask.h"
#include "sessions/NntpSession.h"
#include "tasks/ServerKey.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t split = 2 + size_t(data[0]) * (size - 2) / 256;
    const size_t block = size_t(data[1]) + 1;
    const std::string status(reinterpret_cast<const char*>(data) + 2, split - 2);

    NntpStateMachine machine;
    size_t at = 0;
    while (at < status.size()) {
        size_t end = status.find('\n', at);
        if (end == std::string::npos)
            end = status.size();
        // Reply lines reach the machine as C strings: a NUL ends them.
        std::string line = status.substr(at, end - at);
        StatusLine(machine, line.substr(0, line.find('\0')));
        at = end + 1;
    }

    auto task = std::make_unique<GetGroupsTask>(ServerKey(SK_NNTP, 1), "fuzz", false, true, DateTime());
    {
        GetGroupsStateMachine groups(task.get());
        GetGroupsTaskStream stream(&groups);
        stream.Reset();
        const char* wire = reinterpret_cast<const char*>(data) + split;
        size_t left = size - split;
        while (left > 0) {
            size_t n = std::min(block, left);
            if (!stream.OnReceive(wire, n))
                break;
            wire += n;
            left -= n;
        }
        GetGroupsStateMachine::CleanDescription(status.c_str());
        GetGroupsStateMachine::IsCommandSafeGroupName(status.c_str());
    }
    return 0;
}
