// The quoted-text filter of the plain message display. The message formatter writes
// the message through it line by line; quoted lines (those that start with one of the
// [Article] QuotedTextMarkers) are collected into blocks, and a block longer than what
// stays visible of it ([Article] ShowQuotedFirst leading and ShowQuotedLast trailing
// lines) is written as those lines around one hidden-quote directive line.
//
// Blank lines are held back: the ones before a block collapse into the single blank
// line written ahead of it (one is added after an attribution line), the ones between a
// block and the next text into one, and those that end the text after a block are
// dropped. A line longer than the line filter's put area arrives in pieces: its first
// piece decides, and the rest joins it (it stays with its block when the first piece
// opened or extended one, it is copied through otherwise).
//
// Positions: a producer that notes where things start in its output (tellp) gets
// offsets of what it wrote, not of the filtered text; OutputPosition translates one
// into the position of the first line written from there on.
#pragma once

#include "content/LineOutFilter.h"
#include "display/text/TextBufStream.h"

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

class TextBuf;

class HideQuotedBuf : public LineOutFilter {
public:
    // Empties the target. With hide false every line is copied unchanged.
    HideQuotedBuf(bool hide, TextBuf* target);

    // Writes the open block, or the blank lines still held back. Call once, after the
    // last line was handed over (HideQuotedStream::Finish does both).
    void Finish();

    // The filtered text's offset of the first line written from the producer's offset
    // `input` on (the end of the text when none follows). Valid after Finish.
    int64_t OutputPosition(int64_t input) const;

protected:
    void OnLine(char* piece, int32_t length, bool endsLine) override;

private:
    // A line of the open block: its bytes in m_blockText.
    struct Line {
        int64_t input;  // the producer's offset of the line's first byte
        size_t offset;
        size_t length;
    };
    // Where a line of the filtered text came from.
    struct Origin {
        int64_t input;
        int64_t output;
    };

    void FlushQuotedBlock();
    void WritePendingBlankLines();
    void WriteLine(int64_t input, const char* text, size_t length);
    void Write(const char* text, size_t length);
    bool IsMarker(char c) const;
    void WriteBlockLine(size_t index);

    bool m_hide;
    uint32_t m_showFirst;
    uint32_t m_showLast;
    std::string m_markers;
    int32_t m_pendingBlankLines = 0;
    bool m_inQuote = false;
    bool m_midLine = false;
    // The head and tail lines are indexes into the block's lines, so that the rest of
    // an over-long line joins whichever list holds its first piece.
    std::vector<size_t> m_headLines;
    std::deque<size_t> m_tailLines;
    std::vector<Line> m_blockLines;
    std::string m_blockText;
    int32_t m_trailingBlankLines = 0;
    int64_t m_written = 0;
    std::vector<Origin> m_origins;
    // Last: destroying it (before the members above) ends the text with a line break.
    OTextBufStream m_out;
};

class HideQuotedStream : public std::ostream {
public:
    HideQuotedStream(bool hide, TextBuf& target);
    ~HideQuotedStream() override;

    // Hands over what is pending and finishes the filter.
    void Finish();
    int64_t OutputPosition(int64_t input) const { return m_buf.OutputPosition(input); }

private:
    HideQuotedBuf m_buf;
};
