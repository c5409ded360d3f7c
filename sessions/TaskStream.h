// The base of every receiver of a protocol data phase that arrives as text lines.
// Received blocks are turned into lines: carriage returns are dropped, dot-stuffed
// lines lose their leading dot, the line "." ends the data, and lines longer than
// the buffer are handed on in pieces. Text that does not come from a server goes
// through the same machinery without the dot rules (ConsumePlain, FeedLine).
#pragma once

#include "tasks/net/WinSocket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Follows received text of a data phase without splitting it: where each line ends
// and where the end-of-data line ends the phase, by the rules Consume applies
// (carriage returns do not count, a line-start dot is stuffing, the line "." ends
// the data). For receivers that keep or hand on the text as it came and have it
// split later, elsewhere.
class DataEndFinder {
public:
    // Looks through data up to the end of the next line, or to the end of data; the
    // bytes taken. lineEnded: a line's LF was the last byte taken; blank: that line
    // was empty; ended: it was the end-of-data line (the data phase is over).
    size_t NextLine(const char* data, size_t length, bool& lineEnded, bool& blank, bool& ended);
    // The bytes of data that still belong to the phase (all of them, or up to and
    // including the end-of-data line), counting the lines they end (the end line is
    // not counted); ended: the end line was among them. lastLineEnd: the offset just
    // behind the last line they end (SIZE_MAX: none).
    size_t Take(const char* data, size_t length, uint64_t& lines, bool& ended, size_t* lastLineEnd = nullptr);
    bool AtLineStart() const { return m_state == 1; }

private:
    // 1 at a line start, 2 after a line-start dot, 0 inside a line.
    int m_state = 1;
};

class TaskStream : public WinSockReceiver {
public:
    // The most characters of one line (or piece) in the buffer: a NUL goes behind
    // them, and receivers that copy lines out write CR and the terminator there too.
    static constexpr uint32_t kMaxLineChars = 8189;
    static constexpr size_t kBufferSize = 8192;

    // controlLineEnds: the bytes 0x01, 0x02 and 0x03 end a line exactly as LF does.
    explicit TaskStream(bool controlLineEnds = false);
    ~TaskStream() override;

    // One received block; false when the data phase is over.
    bool OnReceive(const char* data, size_t length) override;

    // Takes the next chunk of the block to split into lines: advances data, lowers
    // length, sets the chunk (chunkLength 0 when nothing is left). False: the data
    // phase ends after this chunk. The base takes the whole block at once.
    virtual bool NextChunk(const char*& data, size_t& length, const char*& chunk, size_t& chunkLength);
    // One line or a piece of an overlong line, NUL-terminated. complete is false for
    // a piece the line's end has not reached; continued is true when an incomplete
    // piece came before; terminator is the byte that ended the line (LF for a piece).
    virtual void OnLine(const char* text, bool complete, bool continued, char terminator);
    // Asked before each line or piece is handed on; true ends the data phase and the
    // line is not handed on.
    virtual bool IsEndLine(const char* text, bool complete, bool continued);

    // Starts a data phase: no lines, at a line start, nothing continued.
    void Reset();
    // Text with the dot rules begins here, at a line start (the lines counted so far
    // and the line pieces stay); also ends such text that stopped at its end line,
    // so that plain text may follow.
    void AtDataStart() { m_matcher = 1; }
    // Splits bytes into lines; true when all were taken, false when the data phase
    // ended inside them. plain: no dot removal, no end-of-data line.
    bool Consume(const char* data, size_t length, bool plain);
    bool ConsumePlain(const char* data, size_t length) { return Consume(data, length, true); }
    // Hands on a line the caller has already split (no dot rules, no IsEndLine).
    void FeedLine(const char* text, uint32_t length);
    // Hands on the buffer's content; true means stop.
    bool EmitLine(bool complete, char terminator);
    // Asked at each line start while lines are taken in runs (TakeLineRuns): the bytes
    // of whole lines at the start of data that the receiver takes at once, with the
    // count of lines among them (the dot rules applied when dotted), or 0 to have the
    // next line handed on by itself. Lines taken here pass neither IsEndLine nor OnLine.
    virtual size_t TakeLines(const char* data, size_t length, bool dotted, uint32_t& lines);

    // A stream that receives in a room of its own (ReceiveInOwnRoom) offers it to a
    // socket whose bytes need no decoding; the bytes received there are taken as one
    // received block.
    char* ReceiveRoom(size_t& size) override;
    bool ReceivedInRoom(size_t length) override;
    // A stream that keeps its tail (KeepTail) leaves the bytes behind its end-of-data
    // line to the socket: the next reply of commands sent ahead.
    size_t UnusedTail() const override { return m_keepsTail ? m_unusedTail : 0; }

    uint32_t GetLineCount() const { return m_lineCount; }
    uint32_t GetLineLength() const { return m_lineLength; }

protected:
    // Offers the receiver whole runs of lines (TakeLines) instead of one line at a time.
    void TakeLineRuns(bool on) { m_takesLines = on; }
    // Receives up to size bytes a read into a buffer of its own, instead of through the
    // socket's small buffer: fewer reads for a long data phase.
    void ReceiveInOwnRoom(size_t size);
    void KeepTail(bool on) { m_keepsTail = on; }

private:
    uint32_t m_lineCount = 0;
    // Characters of LF "." LF matched: 1 at a line start, 2 after a line-start dot,
    // 0 inside a line.
    int32_t m_matcher = 1;
    bool m_continued = false;
    uint32_t m_lineLength = 0;
    char m_line[kBufferSize];
    bool m_controlLineEnds;
    bool m_takesLines = false;
    std::vector<char> m_room;
    bool m_keepsTail = false;
    // Bytes of the last block behind the end of the data (OnReceive declined).
    size_t m_unusedTail = 0;
    // Bytes of its data the last Consume took (all of them unless it answered false).
    size_t m_consumed = 0;
};
