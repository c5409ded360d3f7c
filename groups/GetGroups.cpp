// Group-list retrieval: the task and its news machine.
#include "groups/GetGroups.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/Params.h"
#include "tasks/ServerKey.h"
#include "tasks/TaskMgr.h"

#include <cstring>
#include <strings.h>

namespace ggmachine {

// Fetches a news server's group list, or just the groups added since a date, and merges it into
// the group directory. The machine loads the directory on another thread, sends a command, checks
// the status reply and then receives the data, which the stream passes line by line to ParseLine.
// m_listMode tells ParseLine which kind of list is coming in, so it is set before each transfer.
// Descriptions are a second round, asked for in one list or name by name, and Finish settles the
// server's counts and retrieval date.
constexpr uint32_t kMsgProgress = 10473;      // "%s: %lu groups received"
constexpr uint32_t kMsgAskingList = 11848;    // asking server %s for its groups
constexpr uint32_t kMsgAskingDesc = 11849;    // asking server %s for descriptions
constexpr uint32_t kMsgFinished = 11851;      // server, total, new, removed
constexpr uint32_t kMsgTaskAll = 11831;       // task text: the whole list
constexpr uint32_t kMsgTaskNew = 11832;       // task text: new groups only
constexpr size_t kMaxDescription = 511;

const char kSeparators[] = " \t";

} // namespace ggmachine

// ---- GetGroupsTaskStream -------------------------------------------------------------

void GetGroupsTaskStream::OnLine(const char* text, bool complete, bool continued, char)
{
    // A piece of an over-long line carries no usable name or description.
    if (!complete || continued)
        return;
    m_owner->ParseLine(text);
}

// ---- GetGroupsStateMachine -----------------------------------------------------------

GetGroupsStateMachine::GetGroupsStateMachine(GetGroupsTask* task)
    : m_task(task), m_directory(task->GetDirectory()), m_serverUid(task->GetServerUid())
{
}

const StateTableRow* GetGroupsStateMachine::GetStateTable() const
{
    using M = GetGroupsStateMachine;
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnReadingDir, "ReadingDir"),
        StateRow(&M::OnWaitingForNewGroups, "WaitingForNewGroups"),
        StateRow(&M::OnReceivingNewGroups, "ReceivingNewGroups"),
        StateRow(&M::OnWaitingForAllGroups, "WaitingForAllGroups"),
        StateRow(&M::OnReceivingAllGroups, "ReceivingAllGroups"),
        StateRow(&M::OnWaitingForOneDesc, "WaitingForOneDesc"),
        StateRow(&M::OnReceivingOneDesc, "ReceivingOneDesc"),
        StateRow(&M::OnWaitingForAllDesc, "WaitingForAllDesc"),
        StateRow(&M::OnReceivingAllDesc, "ReceivingAllDesc"),
        StateEndRow(),
    };
    return table;
}

// Accepts a non-empty name made of bytes 0x21 to 0x7E without wildmat characters or a comma:
// "alt.test" passes, while "alt.*" and a name holding any byte above 0x7E are refused.
// NextDescription relies on this before it puts a name into a command.
bool GetGroupsStateMachine::IsCommandSafeGroupName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p <= 0x20 || *p >= 0x7F)
            return false;
        if (std::strchr("*?[\\!,", *p))
            return false;
    }
    return true;
}

// Skips leading blanks and tabs, drops a leading "no description" in any letter case together with
// one space after it, and turns remaining tabs into spaces. A tab followed by "No Description yet"
// becomes "yet". The limit of 511 bytes is counted after the prefix is gone.
std::string GetGroupsStateMachine::CleanDescription(const char* rest)
{
    rest += std::strspn(rest, ggmachine::kSeparators);
    static const char kNone[] = "no description";
    constexpr size_t kNoneLength = sizeof(kNone) - 1;
    if (strncasecmp(rest, kNone, kNoneLength) == 0) {
        rest += kNoneLength;
        if (*rest == ' ')
            ++rest;
    }
    std::string text(rest, strnlen(rest, ggmachine::kMaxDescription));
    for (char& c : text)
        if (c == '\t')
            c = ' ';
    return text;
}

void GetGroupsStateMachine::ParseLine(const char* line)
{
    // The first word is the group name. For "alt.test 100 1 y" the length is 8, and outside
    // Descriptions mode the rest of the line is ignored. A blank line is dropped.
    const char* start = line + std::strspn(line, ggmachine::kSeparators);
    size_t length = std::strcspn(start, ggmachine::kSeparators);
    if (length == 0)
        return;
    // Names are copied on the stack: a heap string per line cost more than the
    // directory's own work on a list of hundreds of thousands of lines.
    char shortName[256];
    std::string longName;
    const char* name = shortName;
    // A name of 255 bytes still fits with its terminator; one of 256 goes to the heap string.
    if (length < sizeof shortName) {
        memcpy(shortName, start, length);
        shortName[length] = '\0';
    } else {
        longName.assign(start, length);
        name = longName.c_str();
    }
    const char* after = start + length;
    std::string description;
    const char* text = nullptr;
    // The check on *after keeps after + 1 from stepping past the terminator when the line ends
    // with the name. In this mode text is then an empty string, whereas the two group lists pass
    // null.
    if (m_listMode == Descriptions) {
        if (*after)
            description = CleanDescription(after + 1);
        text = description.c_str();
    }
    const char* stored =
        m_directory.MergeGroup(m_serverUid, name, text, m_retrievalTime, m_listMode == Descriptions);
    // The vector keeps the returned pointer and not a copy, so the directory's text must stay in
    // place until NextDescription has used it. Names are collected only when descriptions are
    // wanted, which OnReceivingNewGroups depends on.
    if (m_listMode == NewGroupsList && m_task->WantsDescriptions() && stored)
        m_newGroupNames.push_back(stored);
    // Counted here, not by the stream: the progress line is formatted once per 100
    // groups whoever hands the lines over.
    if (m_listMode != Descriptions && ++m_groupsReceived % 100 == 0)
        Log(9, FormatMsg(ggmachine::kMsgProgress, m_serverName.c_str(), (unsigned long)m_groupsReceived));
}

void GetGroupsStateMachine::StartReceiving(int mode, int next)
{
    // The mode has to be set before ReceiveData, because ParseLine reads it for each line that
    // arrives. The count restarts so that progress covers this list alone.
    m_listMode = mode;
    m_groupsReceived = 0;
    m_stream.Reset();
    ReceiveData(&m_stream, next);
}

void GetGroupsStateMachine::OnBegin(StateMachineInput*)
{
    m_serverName = GetServerName();
    Log(11, FormatMsg(ggmachine::kMsgAskingList, m_serverName.c_str()));
    ExecInThread(&GetTaskMgr()->GetGroupDirThread(), static_cast<Function>(&GetGroupsStateMachine::LoadDirectory),
                 ReadingDir);
}

void GetGroupsStateMachine::LoadDirectory()
{
    try {
        m_directory.GetData()->Load(false);
    } catch (...) {
        // The directory answers with what it holds; its own damage handling has
        // already told the user about an unreadable file.
    }
}

void GetGroupsStateMachine::OnReadingDir(StateMachineInput*)
{
    // Counted before the first merge, so the figure excludes the groups this retrieval adds;
    // OnReceivingNewGroups compares the two.
    m_existingCount = m_directory.CountAndMark(m_serverUid);
    int32_t now = AbsDate::NowUtc().ToTimeT();
    // The time is taken before the command goes out, so a group created during the transfer is
    // still newer than the date Finish saves. A negative value becomes 0, since the cast alone
    // would turn -1 into 4294967295.
    m_retrievalTime = now < 0 ? 0 : uint32_t(now);
    if (m_task->IsNewGroupsOnly())
        SendNewGroups();
    else
        SendCommand("LIST", WaitingForAllGroups);
}

void GetGroupsStateMachine::SendNewGroups()
{
    const DateTime& since = m_task->GetSince();
    // The text is labelled GMT with no conversion here, so the date must already be in UTC. 14:30
    // on 5 March 2024 gives "240305 143000", or "20240305 143000" with the long year.
    std::string when = since.FormatPattern(m_use4DigitYear ? "yyyyMMdd HHmmss" : "yyMMdd HHmmss");
    SendCommand(Format("NEWGROUPS %s GMT", when.c_str()), WaitingForNewGroups);
}

void GetGroupsStateMachine::OnWaitingForNewGroups(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input) && !m_use4DigitYear) {
        // Servers that follow the newer standard refuse a two-digit year.
        m_use4DigitYear = true;
        // The flag set above limits this to one retry: a second error goes on to
        // ExpectResponseRange.
        SendNewGroups();
        return;
    }
    if (ExpectResponseRange(input, 200, 299))
        StartReceiving(NewGroupsList, ReceivingNewGroups);
}

void GetGroupsStateMachine::OnReceivingNewGroups(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    size_t n = m_newGroupNames.size();
    // This also covers a task that wants no descriptions, because ParseLine then collects no
    // names.
    if (n == 0) {
        Finish();
        return;
    }
    Log(11, FormatMsg(ggmachine::kMsgAskingDesc, m_serverName.c_str()));
    // The percentage of new groups among all of them, rounded down: 50 new beside 950 existing is
    // 5000 / 1000 = 5. Below the threshold each name is asked for separately, otherwise the whole
    // description list is fetched. n is at least 1 here, so the divisor cannot be zero.
    size_t share = n * 100 / (n + size_t(m_existingCount < 0 ? 0 : m_existingCount));
    if (share < size_t(GetParamInt(PRM_Groups_ListSingleThreshold))) {
        m_nextName = 0;
        NextDescription();
    } else {
        SendCommand("LIST NEWSGROUPS", WaitingForAllDesc);
    }
}

void GetGroupsStateMachine::OnWaitingForAllGroups(StateMachineInput* input)
{
    if (ExpectResponseRange(input, 200, 299))
        StartReceiving(AllGroupsList, ReceivingAllGroups);
}

void GetGroupsStateMachine::OnReceivingAllGroups(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    if (m_task->WantsDescriptions()) {
        Log(11, FormatMsg(ggmachine::kMsgAskingDesc, m_serverName.c_str()));
        SendCommand("LIST NEWSGROUPS", WaitingForAllDesc);
    } else {
        Finish();
    }
}

void GetGroupsStateMachine::NextDescription()
{
    // The names come from the server: one that could change what the command asks
    // (a wildmat, a blank, a control character) is not asked for.
    while (m_nextName < m_newGroupNames.size() && !IsCommandSafeGroupName(m_newGroupNames[m_nextName]))
        ++m_nextName;
    if (m_nextName >= m_newGroupNames.size()) {
        Finish();
        return;
    }
    // The index moves on before the command is sent, so whatever the server answers, the next call
    // takes another name and the round comes to an end.
    const char* name = m_newGroupNames[m_nextName++];
    SendCommand(Format("LIST NEWSGROUPS %s", name), WaitingForOneDesc);
}

void GetGroupsStateMachine::OnWaitingForOneDesc(StateMachineInput* input)
{
    // An error costs just this group's description; the remaining names are still asked for.
    if (StateMachineInput::IsServerError(*input)) {
        NextDescription();
        return;
    }
    if (!IsResponse(input))
        return;
    // Only a positive reply is followed by a list; anything else has no data phase.
    if (input->code >= 200 && input->code <= 299)
        StartReceiving(Descriptions, ReceivingOneDesc);
    else
        NextDescription();
}

void GetGroupsStateMachine::OnReceivingOneDesc(StateMachineInput* input)
{
    if (IsOpDone(input))
        NextDescription();
}

void GetGroupsStateMachine::OnWaitingForAllDesc(StateMachineInput* input)
{
    // The groups themselves are already merged by now, so a server that refuses descriptions still
    // gets a normal finish.
    if (StateMachineInput::IsServerError(*input)) {
        Finish();
        return;
    }
    if (!IsResponse(input))
        return;
    if (input->code >= 200 && input->code <= 299)
        StartReceiving(Descriptions, ReceivingAllDesc);
    else
        Finish();
}

void GetGroupsStateMachine::OnReceivingAllDesc(StateMachineInput* input)
{
    if (IsOpDone(input))
        Finish();
}

void GetGroupsStateMachine::Finish()
{
    int total = 0, added = 0, removed = 0;
    // FinishServer fills the three counts that the closing log line prints. The second argument is
    // true only after a full LIST, as a NEWGROUPS answer does not name the groups that were there
    // before.
    m_directory.FinishServer(m_serverUid, !m_task->IsNewGroupsOnly(), total, added, removed, false);
    // The date is saved only here, so a retrieval that stops earlier leaves the previous one
    // standing.
    NewsServerMgrX::SetLastRetrievalDate(m_serverUid, AbsDate(time_t(m_retrievalTime), 0));
    SetState(End);
    Log(139, FormatMsg(ggmachine::kMsgFinished, m_serverName.c_str(), total, added, removed));
}

// ---- GetGroupsTask -------------------------------------------------------------------

GetGroupsTask::GetGroupsTask(const ServerKey& server, const std::string& serverName, bool newGroupsOnly,
                             bool wantDescriptions, const DateTime& since)
    : SingleServerTask(OrderOf(uint32_t(server.number)),
                       FormatMsg(newGroupsOnly ? ggmachine::kMsgTaskNew : ggmachine::kMsgTaskAll, serverName.c_str()), 0,
                       0, server),
      m_serverUid(uint32_t(server.number)), m_newGroupsOnly(newGroupsOnly), m_wantDescriptions(wantDescriptions),
      m_since(since), m_directory(std::make_unique<BaseGroupDir>())
{
    // Paired with ReleaseUser in the destructor, so the task counts as a user from its creation,
    // even while it waits in the queue.
    m_directory->AddUser();
}

GetGroupsTask::~GetGroupsTask()
{
    // The last running retrieval posts the directory's write.
    m_directory->ReleaseUser();
}

std::shared_ptr<StateMachine> GetGroupsTask::CreateStateMachine(TaskChannel*)
{
    // The machine keeps a plain pointer to the task and uses it up to Finish, so the task must
    // outlive it.
    return std::make_shared<GetGroupsStateMachine>(this);
}

void StartGetGroups(const NewsServer& server)
{
    // Asks for the whole list with descriptions; the date is handed over, but OnReadingDir sends
    // LIST in this case and does not use it.
    QueueTask(new GetGroupsTask(ServerKey(SK_NNTP, server.GetUid()), server.GetName(), false, true,
                                server.GetLastRetrievalDate()));
}
