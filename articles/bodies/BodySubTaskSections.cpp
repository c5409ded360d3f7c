// The operations of one article of a body task that its machines call: where a
// section is asked for, what becomes of a section that arrived, was parsed or is not
// on a server, and the two steps that run off the task manager's thread: the parse of
// a stored section on the article's parse thread and the finish on the UI thread.
#include "articles/bodies/ArticleBodyTaskStream.h"
#include "articles/ArticleList.h"
#include "articles/bodies/BodyTask.h"
#include "sessions/MsgTask.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tasks/TaskMsg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace bodysections {

// Text of a live section waiting for the parse thread beyond this makes the fetch
// wait: a network faster than the decoder would otherwise pile the section up in
// memory. The wait is bounded, so that a parse thread that cannot go on never holds
// every connection of the program.
constexpr size_t kLiveQueueLimit = 32u << 20;
constexpr auto kLiveWaitLimit = std::chrono::seconds(10);
// A stored section is read back in pieces of this size.
constexpr size_t kParseReadSize = 256u << 10;
// Text of sections held in memory beyond this goes to the temporary file instead (a
// section that starts below it is held whole).
std::atomic<size_t> g_heldLimit{64u << 20};
std::atomic<LiveTextHook> g_liveTextHook{nullptr};

// Received text of the live section, fed into the article's stream on its parse
// thread in posting order. One dropped unexecuted (the thread stopped) still counts
// as gone.
class LiveTextMsg : public TaskMsg {
public:
    LiveTextMsg(BodySubTask* sub, TextPiece text) : m_sub(sub), m_text(std::move(text)), m_bytes(m_text.size) {}
    ~LiveTextMsg() override { m_sub->OnLiveTextGone(m_bytes); }
    void Execute(TaskMgr*) override
    {
        m_sub->ConsumeLiveText(m_text);
        m_sub->GiveBackPiece(std::move(m_text));
    }
    std::string Describe() const override { return std::string(); }

private:
    BodySubTask* m_sub;
    TextPiece m_text;
    size_t m_bytes;
};

// Behind the text of a section given up: the next section's header is skipped, as
// behind a section parsed whole. It counts as one byte of queued text.
class LiveSkipMsg : public TaskMsg {
public:
    explicit LiveSkipMsg(BodySubTask* sub) : m_sub(sub) {}
    ~LiveSkipMsg() override { m_sub->OnLiveTextGone(1); }
    void Execute(TaskMgr*) override { m_sub->SkipAfterDroppedSection(); }
    std::string Describe() const override { return std::string(); }

private:
    BodySubTask* m_sub;
};

} // namespace bodysections

SectionStream* BodySubTask::OpenSectionStream() { return new SectionStream(this, m_owner->GetTempFile()); }

int BodySubTask::LocateSection(int32_t section, int serverNumber, std::string& msgId, std::string& group,
                               uint64_t& articleNumber)
{
    int answer = m_item.LocateSection(uint32_t(section), uint32_t(serverNumber), msgId, group, articleNumber);
    // A Message-ID that is not one (an NZB row's may hold CR LF) is never sent, not
    // even as the check of an article fetched by number.
    if (!IsValidMessageIdForRetrieval(msgId))
        return RetrieveBodiesList::LA_Unavailable;
    return answer;
}

int32_t BodySubTask::TakeSectionAhead(int serverNumber, bool byMessageId, const std::string& selectedGroup,
                                      std::string& msgId, uint64_t& articleNumber, int& located)
{
    if (m_state != kFetching)
        return -1;
    for (int32_t section = m_parsePosition; section < m_sectionCount; ++section) {
        if (m_lost[size_t(section)] ||
            m_item.GetSectionState(uint32_t(section)) != RetrieveBodiesList::SS_NotFetched)
            continue;
        const std::vector<uint32_t> servers = m_item.GetSectionServers(uint32_t(section));
        if (std::find(servers.begin(), servers.end(), uint32_t(serverNumber)) == servers.end())
            return -1;  // the next section is another server's: in order, or not at all
        std::string group;
        located = LocateSection(section, serverNumber, msgId, group, articleNumber);
        if (located == RetrieveBodiesList::LA_Unavailable)
            return -1;
        if (located == RetrieveBodiesList::LA_ByNumber && (byMessageId || group != selectedGroup))
            located = RetrieveBodiesList::LA_ByMessageId;
        m_item.MarkSectionPending(uint32_t(section));
        return section;
    }
    return -1;
}

void BodySubTask::ReturnSectionAhead(int32_t section, int serverNumber)
{
    if (m_item.GetSectionState(uint32_t(section)) == RetrieveBodiesList::SS_Pending)
        m_item.OnChannelEnded(section, false, uint32_t(serverNumber));
}

void BodySubTask::OnSectionReceived(int32_t section, uint32_t block)
{
    // A single section went through the line processor while it arrived.
    if (m_sectionCount <= 1) {
        OnSectionParsed();
        return;
    }
    m_item.SetSectionStored(uint32_t(section), block);
}

void BodySubTask::OnSectionParsed()
{
    if (IsLiveSection(m_parsePosition)) {
        m_liveSection = -1;
        m_liveFed = LiveFed();
        m_liveEnding = false;
        m_liveEndAsked = false;
    }
    SetParseBusy(false);
    AdvanceParsePosition();
    Settle();
}

bool BodySubTask::OnSectionMissing(int32_t section, int serverNumber)
{
    switch (m_item.MarkSectionMissing(uint32_t(section), uint32_t(serverNumber))) {
    case RetrieveBodiesList::MA_TryAnother:
        return false;
    case RetrieveBodiesList::MA_Unavailable:
        AddUnavailableSection();
        Settle();
        return false;
    default:
        return true;
    }
}

bool BodySubTask::MayHoldSection() const
{
    std::lock_guard<std::mutex> guard(m_heldLock);
    return m_heldBytes < bodysections::g_heldLimit.load();
}

size_t SetHeldSectionLimit(size_t bytes) { return bodysections::g_heldLimit.exchange(bytes); }

LiveTextHook SetLiveTextHook(LiveTextHook hook) { return bodysections::g_liveTextHook.exchange(hook); }

namespace bodysections {

size_t Bytes(const std::vector<TextPiece>& pieces)
{
    size_t n = 0;
    for (const TextPiece& piece : pieces)
        n += piece.size;
    return n;
}

} // namespace bodysections

uint32_t BodySubTask::HoldSection(int32_t section, std::vector<TextPiece> text)
{
    std::lock_guard<std::mutex> guard(m_heldLock);
    std::vector<TextPiece>& held = m_held[section];
    m_heldBytes -= bodysections::Bytes(held);
    held = std::move(text);
    m_heldBytes += bodysections::Bytes(held);
    return kHeldSection;
}

void BodySubTask::RunParse()
{
    const std::vector<TextPiece>* held = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_heldLock);
        if (auto it = m_held.find(m_parsePosition); it != m_held.end())
            held = &it->second;
    }
    if (held) {
        // Dropped only once parsed, as a block of the temporary file is freed. The
        // text is as the server sent it: the stream applies the dot rules.
        m_stream->AtDataStart();
        for (const TextPiece& piece : *held) {
            if (m_parseThread.IsStopRequested())
                return;
            m_stream->ConsumeInRuns(piece.data.get(), piece.size, true);
            m_stream->FlushProgress();
        }
        if (m_parseThread.IsStopRequested())
            return;
        m_stream->AtDataStart();
        const size_t bytes = bodysections::Bytes(*held);
        if (bytes != 0)
            m_stream->SkipSectionHeader();
        std::vector<TextPiece> pieces;
        {
            std::lock_guard<std::mutex> guard(m_heldLock);
            m_heldBytes -= bytes;
            pieces = std::move(m_held[m_parsePosition]);
            m_held.erase(m_parsePosition);
        }
        for (TextPiece& piece : pieces)
            GiveBackPiece(std::move(piece));
        return;
    }
    BlkFile* temp = m_owner->HasTempFile() ? m_owner->GetTempFile() : nullptr;
    uint32_t block = 0;
    std::unique_ptr<IStreamStore> in = m_item.OpenSectionReader(uint32_t(m_parsePosition), temp, block);
    // A held section's mark names no block of the file.
    if (block == kHeldSection) {
        in.reset();
        block = 0;
    }
    if (in && in->GetReader().GetLength() != 0) {
        std::vector<char> buffer(bodysections::kParseReadSize);
        while (!m_parseThread.IsStopRequested()) {
            in->read(buffer.data(), std::streamsize(buffer.size()));
            std::streamsize n = in->gcount();
            if (n <= 0)
                break;
            m_stream->ConsumeInRuns(buffer.data(), size_t(n));
            m_stream->FlushProgress();
        }
        if (m_parseThread.IsStopRequested())
            return;
        // The header of the next section (up to its empty line) is not part of the
        // body; the first section's stays, as the article's header.
        m_stream->SkipSectionHeader();
    }
    if (m_parseThread.IsStopRequested())
        return;
    in.reset();
    // The temporary file only ever lives as long as the task: its blocks are freed
    // without a sync.
    if (block != 0 && temp)
        FreeStoredMessage(temp, block);
}

void BodySubTask::RunFinish()
{
    if (AllSectionsUnavailable()) {
        m_item.StoreNoBody();
        return;
    }
    // Ends the body: the writer is committed and the stream's OnStored records it.
    m_stream->Finish();
}

bool BodySubTask::IsUpdateRunning()
{
    RetrieveBodiesList* list = m_item.GetList();
    ArticleList* articles = list ? list->GetArticleList() : nullptr;
    return articles && articles->IsUpdating();
}

// ---- the live section

bool BodySubTask::TakeLiveSection(int32_t section)
{
    if (m_sectionCount <= 1 || section != m_parsePosition)
        return false;
    if (IsLiveSection(section)) {
        // Fetched again after a failed fetch: it goes on where the text handed on ends.
        m_liveEnding = false;
        return true;
    }
    if (m_parseBusy || m_liveSection >= 0)
        return false;
    // The text goes to the parse thread as it arrives: it must take messages now.
    std::string text;
    if (RunCatching([this] { m_parseThread.Start(); }, text))
        return false;
    m_liveSection = section;
    m_liveFed = LiveFed();
    m_liveEnding = false;
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        m_liveFailed = false;
        m_liveError.clear();
    }
    m_parseBusy = true;
    return true;
}

void BodySubTask::PostLiveText(TextPiece text, const LiveFed& fed)
{
    // A fetch that ended early hands on nothing new: what went before still counts.
    if (fed.headerDone > m_liveFed.headerDone ||
        (fed.headerDone == m_liveFed.headerDone && fed.lines > m_liveFed.lines))
        m_liveFed = fed;
    if (text.size == 0)
        return;
    const size_t bytes = text.size;
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        m_liveQueued += bytes;
    }
    // A thread that takes no more messages (the article is going) drops the text.
    m_parseThread.PostMsg(new bodysections::LiveTextMsg(this, std::move(text)));
    std::unique_lock<std::mutex> guard(m_liveLock);
    m_liveDrained.wait_for(guard, bodysections::kLiveWaitLimit,
                           [this] { return m_liveQueued <= bodysections::kLiveQueueLimit; });
}

TextPiece BodySubTask::TakeSparePiece(size_t capacity)
{
    TextPiece piece;
    {
        std::lock_guard<std::mutex> guard(m_spareLock);
        for (size_t i = m_spare.size(); i-- > 0;)
            if (m_spare[i].capacity >= capacity) {
                piece = std::move(m_spare[i]);
                m_spare.erase(m_spare.begin() + std::ptrdiff_t(i));
                m_spareBytes -= piece.capacity;
                break;
            }
    }
    if (!piece.data) {
        piece.data.reset(new char[capacity]);
        piece.capacity = capacity;
    }
    piece.size = 0;
    return piece;
}

void BodySubTask::GiveBackPiece(TextPiece piece)
{
    if (!piece.data)
        return;
    // Never more than the article may hold in memory: the pieces of the sections
    // waiting at once are what the next ones need again.
    std::lock_guard<std::mutex> guard(m_spareLock);
    if (m_spareBytes + piece.capacity <= bodysections::g_heldLimit.load()) {
        m_spareBytes += piece.capacity;
        m_spare.push_back(std::move(piece));
    }
}

void BodySubTask::ConsumeLiveText(const TextPiece& text)
{
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        if (m_liveFailed)
            return;
    }
    if (LiveTextHook hook = bodysections::g_liveTextHook.load())
        hook();
    if (m_parseThread.IsStopRequested())
        return;
    std::string error;
    // Each text is whole lines as the server sent them, without the end line.
    const bool failed = RunCatching(
        [&] {
            m_stream->AtDataStart();
            m_stream->ConsumeInRuns(text.data.get(), text.size, true);
        },
        error);
    m_stream->FlushProgress();
    if (failed) {
        // The stream holds part of the text: the rest of the section is not fed,
        // and the section's end fails with the error.
        std::lock_guard<std::mutex> guard(m_liveLock);
        m_liveFailed = true;
        m_liveError = error;
    }
}

void BodySubTask::OnLiveTextGone(size_t bytes)
{
    bool drained;
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        m_liveQueued -= std::min(bytes, m_liveQueued);
        drained = m_liveQueued == 0 && m_liveDropPosted;
        m_liveDrained.notify_all();
    }
    // A section given up waits for its text to be gone: the scheduler looks again.
    if (drained)
        m_owner->Notify();
}

void BodySubTask::SkipAfterDroppedSection()
{
    if (!m_parseThread.IsStopRequested())
        m_stream->SkipSectionHeader();
}

void BodySubTask::RunLiveEnd()
{
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        if (m_liveFailed)
            throw std::runtime_error(m_liveError);
    }
    if (m_parseThread.IsStopRequested())
        return;
    m_stream->SkipSectionHeader();
}

bool BodySubTask::DropLiveSection()
{
    if (m_liveSection < 0)
        return true;
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        if (!m_liveDropPosted) {
            m_liveDropPosted = true;
            post = m_liveFed.headerDone || m_liveFed.lines != 0;
            if (post)
                ++m_liveQueued;
        }
    }
    if (post)
        m_parseThread.PostMsg(new bodysections::LiveSkipMsg(this));
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        if (m_liveQueued != 0)
            return false;
        m_liveDropPosted = false;
    }
    m_liveSection = -1;
    m_liveFed = LiveFed();
    m_liveEnding = false;
    m_liveEndAsked = false;
    m_parseBusy = false;
    return true;
}
