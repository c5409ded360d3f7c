// Receives every data phase of a newsgroup's header retrieval (article numbers,
// overview lines, single-field XHDR lines and the date probes of the binary search)
// and hands each line to the task's new-headers buffer. The header mode says what the
// current phase holds. When the server agreed to compress, the received bytes are
// inflated before they are split into lines. It also shows the pass's progress.
#pragma once

#include "sessions/TaskStream.h"
#include "tasks/net/ByteBuffer.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>

class HeadersSink;
class TaskChannel;

// Where the stream shows its status line and progress; the channel's task in the
// program, a recorder in tests.
class HeadersStatus {
public:
    virtual ~HeadersStatus() = default;
    virtual void Log(uint32_t level, const std::string& text) = 0;
    virtual void SetProgress(int percentage) = 0;
};

class HeadersTaskStream : public TaskStream {
public:
    enum Mode : uint32_t {
        kNumbers = 0,     // LISTGROUP or XHDR LINES as numbers
        kOverview = 1,    // XOVER
        kSubject = 2,     // the six single-field XHDR passes
        kFrom = 3,
        kLines = 4,
        kDate = 5,
        kMessageId = 6,
        kReferences = 7,
        kProbe = 8,       // XHDR DATE of the binary search by date
    };
    static constexpr uint32_t kOutputSize = 65536;
    // The most bytes one read of a plain connection takes in.
    static constexpr size_t kRoomSize = 65536;
    // A longer line is dropped rather than collected: a hostile server or a
    // compressed bomb must not grow the accumulator without bound.
    static constexpr uint32_t kMaxLine = 1024 * 1024;
    // zlib results that raise an error, and the errors' message ids.
    static constexpr int32_t kMsgNeedDict = 13872;
    static constexpr int32_t kMsgDataError = 13873;
    static constexpr int32_t kMsgMemError = 13874;

    explicit HeadersTaskStream(HeadersSink* sink);
    ~HeadersTaskStream() override;

    // Prepares one data phase, right before the machine receives its data.
    void BeginData(uint32_t mode, bool compressed);
    void EndInflate();
    // Before the task moves on to its next server.
    void ClearPasses();
    // The channel whose task shows the status and progress (not owned).
    void SetChannel(TaskChannel* channel);
    // The same for a status target that is no channel (not owned).
    void SetStatus(HeadersStatus* status) { m_status = status; }
    // The texts are formats of one unsigned 64-bit number (the pass total).
    void SetProgressTexts(const std::string& textA, const std::string& textB, uint64_t toFetch, uint64_t groupCount,
                          bool alternate);
    void SetProgressText(const std::string& textA, uint64_t toFetch, bool alternate);
    void SetProgressTotal(bool alternate, uint64_t number);

    int32_t GetProbeDate() const { return m_probeDate; }
    uint64_t GetProbeNumber() const { return m_probeNumber; }
    bool HasMoreChunks();
    bool AdvanceChunk();
    // The overview chunk of the data phase: lines for other numbers are dropped. With
    // ahead set, another command was sent behind this one: a line above the chunk is
    // the sign of a reply taken for the wrong command (IsOutOfTurn).
    void SetChunkRange(uint64_t low, uint64_t high);
    void SetChunkAhead(bool ahead) { m_chunkAhead = ahead; }
    // The phase's lines are read and checked against the chunk, not handed on (a chunk
    // before this one went back to be asked again).
    void SetChunkDropped() { m_chunkDropped = true; }
    bool IsOutOfTurn() const { return m_outOfTurn; }
    // The overview lines handed to the sink since the stream was made.
    uint64_t GetOverviewTaken() const { return m_overviewTaken; }
    // The phase's lines count towards the progress of the next one (the chunks of
    // one range).
    void CountPhaseLines() { m_lineBase += GetLineCount(); }
    // The bytes of the data phase's lines so far (as inflated; CR LF counted as two).
    uint64_t GetPhaseBytes() const { return m_phaseBytes; }
    size_t UnusedTail() const override { return m_inflating ? 0 : TaskStream::UnusedTail(); }
    bool EndNumbers();
    // Hands on the lines of an overview chunk that a second connection held (each
    // ended by a NUL) as one data phase of the chunk's range.
    void FeedHeld(std::string& data, uint64_t low, uint64_t high);
    // The line that some servers end an overview reply with in place of ".".
    static bool IsOverviewEndLine(const char* text);
    // The article number that leads an overview line; 0 when none does.
    static uint64_t LeadingNumber(const char* text);
    HeadersSink* GetSink() const { return m_sink; }

    uint32_t GetMode() const { return m_mode; }
    uint64_t GetPassTotal() const { return m_passTotal; }
    const std::string& GetStatusText() const { return m_statusText; }
    // Bytes held for lines longer than one piece (bounded by kMaxLine).
    uint32_t GetAccumulatorCapacity() const { return m_accumulator.GetCapacity(); }

    bool NextChunk(const char*& data, size_t& length, const char*& chunk, size_t& chunkLength) override;
    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    bool IsEndLine(const char* text, bool complete, bool continued) override;

private:
    class ChannelStatus;

    void HandLine(char* text);
    static void BlankControls(char* text, uint32_t length);
    void OnProbeLine(char* text);
    void UpdateProgress(bool quiet);
    void ForgetLine();

    HeadersSink* m_sink;
    HeadersStatus* m_status = nullptr;
    uint64_t m_overviewTaken = 0;
    std::unique_ptr<ChannelStatus> m_channelStatus;
    uint32_t m_mode = 0;
    std::string m_textA;
    std::string m_textB;
    std::string m_statusText;
    uint64_t m_passTotal = 1;
    uint64_t m_groupCount = 0;
    int32_t m_lastPercentage = 200;
    uint32_t m_lineBase = 0;
    uint64_t m_phaseBytes = 0;
    ByteBuffer m_accumulator;
    bool m_accumulating = false;
    // The current line passed kMaxLine: its further pieces are counted, not kept.
    bool m_dropping = false;
    uint64_t m_droppedLength = 0;
    int32_t m_probeDate = 0;
    uint64_t m_probeNumber = 0;
    // The probe's first line has been seen (later lines do not count).
    bool m_probeSeen = false;
    z_stream m_zstream{};
    std::unique_ptr<char[]> m_output;
    bool m_inflating = false;
    bool m_chunkSet = false;
    bool m_chunkAhead = false;
    bool m_chunkDropped = false;
    bool m_outOfTurn = false;
    uint64_t m_chunkLow = 0;
    uint64_t m_chunkHigh = 0;
};
