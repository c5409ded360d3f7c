// One article of a body task: its scheduling over the sections, the channels it
// asks for (the parse and finish steps on background servers of their own), and
// its progress.
#include "articles/bodies/BodyTask.h"

#include "articles/bodies/ArticleBodyTaskStream.h"
#include "articles/bodies/BodyMachines.h"
#include "tasks/TaskChannel.h"

#include <algorithm>
#include <climits>

namespace bodysubtask {

// The background servers of the parse and finish steps.
constexpr int kParseServer = 2;
constexpr int kFinishServer = 3;

} // namespace bodysubtask

using namespace bodysubtask;

BodySubTask::BodySubTask(BodyTask* owner, const RetrieveBodiesList::ItemRef& item, int32_t type, uint32_t bodyNumber,
                         uint32_t expectedLines, bool inFlagRows)
    : m_owner(owner),
      m_item(item),
      m_viewWhenStored(owner->GetTaskType() == 2),
      m_inFlagRows(inFlagRows),
      m_type(type),
      m_bodyNumber(bodyNumber)
{
    m_sectionCount = int32_t(m_item.GetSectionCount());
    m_unavailableSections = int32_t(m_item.CountUnavailableSections());
    m_settledSections = m_unavailableSections;
    m_lost.assign(size_t(std::max(m_sectionCount, 0)), false);
    m_stream = std::make_unique<ArticleBodyTaskStream>(this, m_sectionCount > 1, m_type == 1, m_inFlagRows,
                                                       owner->GetGroupName());
    uint64_t total = m_sectionCount > 1 ? uint64_t(expectedLines) * 11 : expectedLines;
    m_progress.SetTotal(uint32_t(std::min<uint64_t>(total, UINT32_MAX)));
    m_nextPercentAt = NextPercentAt();
}

BodySubTask::~BodySubTask()
{
    StopParseThread();
    std::string text;
    RunCatching([this] { m_item.ReleaseSections(); }, text);
    // The thread object, then the stream (the members' own order would do the same,
    // but only after the join above may the stream go).
    m_stream.reset();
}

void BodySubTask::StopParseThread()
{
    m_parseThread.SetJoinTimeout(TaskThread::kNoJoinTimeout);
    m_parseThread.Stop();
}

void BodySubTask::Schedule()
{
    // A live section that became unavailable gives the parse position back once the
    // parse thread is through with the text it handed on.
    if (m_liveSection >= 0 && !m_liveEnding &&
        (m_lost[size_t(m_liveSection)] ||
         m_item.GetSectionState(uint32_t(m_liveSection)) == RetrieveBodiesList::SS_Unavailable) &&
        !DropLiveSection())
        return;
    if (m_state == kSettled) {
        // No finish while the parse thread still feeds the stream.
        if (!m_parseBusy)
            RequestChannel(SK_BG, kFinishServer, m_sectionCount);
        return;
    }
    if (m_state != kNew && m_state != kFetching)
        return;
    // A live section received whole ends behind its text on the parse thread, in a
    // parse step of its own while the connections fetch on.
    if (m_liveSection >= 0 && m_liveEnding && !m_liveEndAsked &&
        RequestChannel(SK_BG, kParseServer, m_liveSection) == kAssigned)
        m_liveEndAsked = true;
    if (m_unavailableSections < m_sectionCount) {
        if (m_sectionCount > 1 && !m_parseBusy && m_parsePosition < m_sectionCount) {
            int state = m_lost[size_t(m_parsePosition)] ? int(RetrieveBodiesList::SS_Unavailable)
                                                        : m_item.GetSectionState(uint32_t(m_parsePosition));
            if (state == RetrieveBodiesList::SS_Stored)
                RequestChannel(SK_BG, kParseServer, m_parsePosition);
            else if (state == RetrieveBodiesList::SS_Unavailable) {
                // One section is passed over per pass: the next pass looks at the next.
                ++m_parsePosition;
                m_owner->Notify();
            }
        }
        for (int32_t section = m_parsePosition; section < m_sectionCount; ++section) {
            if (m_lost[size_t(section)] ||
                m_item.GetSectionState(uint32_t(section)) != RetrieveBodiesList::SS_NotFetched)
                continue;
            std::vector<uint32_t> servers = m_item.GetSectionServers(uint32_t(section));
            if (servers.empty()) {
                // A failed channel took the last server of the section while other
                // articles went on: nothing can fetch it any more, and waiting for it
                // would keep the task for ever. It counts as unavailable.
                m_lost[size_t(section)] = true;
                ++m_unavailableSections;
                Settle();
                continue;
            }
            for (uint32_t server : servers) {
                int answer = RequestChannel(SK_NNTP, int(server), section);
                if (answer != kServerRetrying)
                    break;
            }
            if (m_state == kDone)
                return;
        }
    }
    if (AllSectionsUnavailable() && m_state == kNew) {
        m_state = kSettled;
        RequestChannel(SK_BG, kFinishServer, m_sectionCount);
    }
}

int BodySubTask::RequestChannel(int serverKind, int serverNumber, int32_t section)
{
    ServerRequest request{ServerKey(serverKind, serverNumber), IdPair{int32_t(m_bodyNumber), section}};
    TaskChannel* channel = nullptr;
    int result = m_owner->TaskBase::RequestChannel(request, &channel);
    if (result == 3)
        return kServerRetrying;
    if (result != 0)
        return kNotNow;
    if (m_state == kNew) {
        m_state = kFetching;
        m_countedActive = true;
        m_owner->CountActive();
        m_owner->ReportProgress(true, m_bodyNumber, false, false);
    } else if (m_state == kSettled) {
        m_state = kFinishing;
    }
    // Marked before the channel starts: its machine may report on the section at once.
    if (serverKind == SK_NNTP)
        m_item.MarkSectionPending(uint32_t(section));
    else if (serverNumber == kParseServer)
        m_parseBusy = true;
    channel->StartTask(request.pair, m_owner);
    return kAssigned;
}

std::shared_ptr<StateMachine> BodySubTask::CreateStateMachine(int32_t section, bool onBackgroundServer)
{
    // The article's start went to the log once, when its first connection was given;
    // a later machine (another section, the parse, the finish, a retry after a failed
    // connection) only brings the status line up to date.
    m_owner->ReportProgress(true, -1, false, false);
    if (m_state == kFinishing)
        return std::make_shared<FinishBodyMachine>(this, m_bodyNumber, 0, m_sectionCount);
    if (onBackgroundServer)
        return std::make_shared<ParseBodyMachine>(this, m_bodyNumber, section, m_sectionCount);
    if (m_sectionCount > 1)
        return std::make_shared<MultiSectionMachine>(this, m_bodyNumber, section, m_sectionCount,
                                                     TakeLiveSection(section));
    return std::make_shared<SingleSectionMachine>(this, m_bodyNumber, 0, 1, m_stream.get());
}

bool BodySubTask::OnChannelEnded(int32_t section, bool fatal, int serverNumber)
{
    // A retry of a one-section article receives it from its start again.
    if (m_sectionCount <= 1 && m_stream)
        m_stream->Restart(false);
    // A live section whose fetch failed (also while its end waited for the parse
    // thread) is fetched again or given up like any other.
    if (IsLiveSection(section))
        m_liveEnding = false;
    return m_item.OnChannelEnded(section, fatal, uint32_t(serverNumber));
}

void BodySubTask::OnStepEnded()
{
    if (m_state == kFinishing)
        m_state = kSettled;
    else if (m_liveSection >= 0 && m_liveEnding)
        m_liveEndAsked = false;  // the live section's end is asked for again
    else
        m_parseBusy = false;
}

void BodySubTask::ResetChannels()
{
    // The fetches under way: only a pending section has a channel of its own. A parse
    // step runs to its end (its channel waits for the call; the sub-task stays until
    // then).
    // A live section received whole has no fetch left: its end runs as a parse step.
    for (int32_t section = 0; section < m_sectionCount; ++section)
        if (m_item.GetSectionState(uint32_t(section)) == RetrieveBodiesList::SS_Pending &&
            !(IsLiveSection(section) && m_liveEnding))
            m_owner->ReleaseChannels(IdPair{int32_t(m_bodyNumber), section});
    // Text a live section handed on dies with the article, unless the step that ends
    // it runs already.
    if (m_liveSection >= 0 && !m_liveEndAsked) {
        m_liveSection = -1;
        m_liveFed = LiveFed();
        m_liveEnding = false;
        m_parseBusy = false;
    }
}

void BodySubTask::Settle()
{
    ++m_settledSections;
    if (m_settledSections >= m_sectionCount && (m_state == kNew || m_state == kFetching)) {
        m_state = kSettled;
        m_owner->Notify();
    }
}

void BodySubTask::OnFinished()
{
    int remainder = GetRemainder();
    m_owner->OnSubTaskFinished(*this, AllSectionsUnavailable());
    m_owner->AddProgress(remainder);
    m_owner->FlushProgress();
    m_state = kDone;
    m_owner->Notify();
}

void BodySubTask::AdvanceProgress(uint32_t lines)
{
    // Every line of the article comes here, from the socket's thread and the parse
    // thread at once: only a line that reaches the next whole percent takes the
    // locks. The count under the lock is the latest sum, so it never goes back.
    const uint64_t reached = m_progressLines.fetch_add(lines, std::memory_order_relaxed) + lines;
    if (reached < m_nextPercentAt.load(std::memory_order_relaxed))
        return;
    int change;
    {
        std::lock_guard<std::mutex> guard(m_progressLock);
        const uint64_t sum = m_progressLines.load(std::memory_order_relaxed);
        change = m_progress.SetDone(uint32_t(std::min<uint64_t>(sum, UINT32_MAX)));
        m_nextPercentAt.store(NextPercentAt(), std::memory_order_relaxed);
    }
    m_owner->AddProgress(change);
}

uint64_t BodySubTask::NextPercentAt() const
{
    // The least count whose whole percent is above the one reached.
    if (m_progress.percentage >= 100)
        return UINT64_MAX;
    return (uint64_t(m_progress.percentage + 1) * m_progress.total + 99) / 100;
}

int BodySubTask::GetRemainder()
{
    std::lock_guard<std::mutex> guard(m_progressLock);
    return 100 - m_progress.percentage;
}
