// The text model of message bodies, composed messages, display pages and printouts.
//
// The bytes (8-bit text in the message's code page, lines ended by CR LF) live in a
// list of spans of at most kSpanSize bytes, so an insertion or a deletion moves at
// most one span's bytes, and readers walk the spans with cursors instead of asking
// for one contiguous array. Invariants:
//   - the span list is never empty, and every span holds at least one byte, except
//     the single span of an empty text;
//   - a buffer always ends with CR LF: a new buffer is CR LF, a load gets CR LF
//     appended, and a deletion never removes the final line break or splits a CR LF.
// A lone LF or CR also ends a line wherever lines are scanned. Lines are reported in
// records of at most kMaxLine bytes: a longer line is a run of records, each starting
// where the previous one stopped.
//
// A buffer belongs to one thread at a time; it has no lock.
#pragma once

#include "base/Ptr.h"

#include <cstdint>
#include <istream>
#include <list>
#include <string>
#include <string_view>

class StoreReader;
class StoreWriter;
class FindMonitor;
class wxString;

// A byte offset in a TextBuf, with three reserved values.
struct TextPos {
    static constexpr int32_t Invalid = -1;             // no position; before the first line
    static constexpr int32_t EndOfText = 0x7FFFFFFE;   // the end of the text as a line position
    static constexpr int32_t PastEnd = 0x7FFFFFFF;     // the line after EndOfText

    constexpr TextPos(int32_t value = 0) : m_value(value) {}
    constexpr operator int32_t() const { return m_value; }
    // Valid for line operations.
    constexpr bool IsValid() const { return m_value >= 0 && m_value < EndOfText; }
    TextPos& operator+=(int32_t n)
    {
        m_value += n;
        return *this;
    }
    TextPos& operator-=(int32_t n)
    {
        m_value -= n;
        return *this;
    }
    TextPos& operator++()
    {
        ++m_value;
        return *this;
    }
    TextPos& operator--()
    {
        --m_value;
        return *this;
    }

private:
    int32_t m_value;
};

struct TextLine {
    TextPos start = TextPos::Invalid;
    int32_t length = 0;
    bool operator==(const TextLine& o) const { return start == o.start && length == o.length; }
};

struct TextRange {
    TextPos start = 0;
    int32_t length = 0;
    // Non-empty: start <= pos < start + length; empty: pos == start.
    bool Contains(TextPos pos) const
    {
        return length > 0 ? pos >= start && pos < start + length : pos == start;
    }
};

constexpr int32_t kSpanSize = 16384;
// Longest line record; a longer line is reported as several records.
constexpr int32_t kMaxLine = 16384;
// The longest quote prefix an insertion accepts: a prefix as long as a chunk would
// leave no room for text.
constexpr int32_t kMaxQuotePrefix = 100;

struct TextSpan {
    uint32_t count = 0;
    char bytes[kSpanSize];
};

class SpanList {
public:
    using List = std::list<TextSpan*>;
    SpanList();
    ~SpanList();
    SpanList(const SpanList&) = delete;
    SpanList& operator=(const SpanList&) = delete;

    // Back to one empty span.
    void Clear();

    List spans;
    int32_t total = 0;
};

// A place in the spans; valid until the next change of its buffer.
class TextCursor {
public:
    TextCursor() = default;

    char Current() const { return *m_byte; }
    char PeekPrev() const;
    char PeekNext() const;
    void Next();
    void Prev();
    // n bytes forward, at most to the end.
    void Advance(int32_t n);
    bool AtStart() const { return m_pos <= 0; }
    bool AtEnd() const { return m_pos >= m_list->total; }
    bool IsLast() const { return m_pos == m_list->total - 1; }
    TextPos Position() const { return m_pos; }

private:
    friend class TextBuf;
    TextCursor(SpanList* list, TextPos pos, SpanList::List::iterator span, int32_t offset);
    void Sync();  // sets count and byte from span and offset

    SpanList* m_list = nullptr;
    TextPos m_pos = 0;
    SpanList::List::iterator m_span;
    int32_t m_count = 0;
    int32_t m_offset = 0;
    const char* m_byte = nullptr;
};

class TextBuf {
public:
    TextBuf();
    TextBuf(StoreReader* reader, uint32_t length);
    ~TextBuf();
    TextBuf(const TextBuf&) = delete;
    TextBuf& operator=(const TextBuf&) = delete;

    // Storage.
    void Load(StoreReader* reader, uint32_t length);
    // The same from bytes in memory (files, tests).
    void Load(std::string_view bytes);
    void Store(StoreWriter& writer) const;
    void Clear();
    int32_t GetLength() const { return m_spans.total; }
    bool IsEmpty() const { return m_spans.total < 3; }
    TextPos StartPos() const { return 0; }
    TextPos EndPos() const;
    TextCursor CursorAt(TextPos pos) const;
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Changes.
    TextPos InsertText(TextPos pos, const char* bytes, int32_t n);
    TextPos InsertString(TextPos pos, const char* text);
    TextPos InsertBuf(TextPos pos, const TextBuf& other);
    TextPos InsertChar(TextPos pos, char ch, bool overwrite, Ptr<TextBuf>* undo);
    TextPos InsertNewline(TextPos pos);
    void Append(const char* bytes, int32_t n);
    void AppendText(const char* bytes, int32_t n);
    void EnsureFinalNewline();
    void Delete(TextPos pos, int32_t count, Ptr<TextBuf>* undo);
    void CaptureForUndo(const TextCursor& at, int32_t n, Ptr<TextBuf>* undo) const;

    // Reading and lines.
    int32_t Read(char* destination, int32_t n, TextPos& pos) const;
    // The whole text (tests, small buffers).
    std::string Text() const;
    TextLine LineAt(TextPos pos) const;
    TextLine LineFrom(TextPos pos) const;
    TextLine EndLine() const { return {TextPos::EndOfText, 0}; }
    TextLine NextLine(const TextLine& line) const;
    TextLine PrevLine(const TextLine& line) const;
    const char* LineText(const TextLine& line) const;
    int CompareToLine(const TextLine& line, TextPos pos) const;
    int32_t PercentAt(TextPos pos) const;
    TextPos PosAtPercent(int32_t percent) const;

    // Plain text out: every directive line becomes an empty line, bytes 1 to 3 LF,
    // and any other 0x04 or 0x05 a blank.
    std::string CopyToGlobal(TextPos pos, int32_t n) const;
    wxString CopyToString(TextPos pos, int32_t n) const;
    void CopyToClipboard(TextPos pos, int32_t n) const;

    // Text in, every line break as CR LF and the prefix (at most kMaxQuotePrefix bytes,
    // else XError) in front of each line; returns the position after the text.
    TextPos InsertFromGlobal(TextPos pos, std::string_view block, const char* prefix, bool breakFirst);
    TextPos InsertFromStream(TextPos pos, std::istream& in, const char* prefix, bool breakFirst);

    // Scanning (TextScan.cpp).
    TextPos MoveChar(TextPos pos, int direction) const;
    TextPos MoveWord(TextPos pos, int direction) const;
    bool FindText(TextPos from, const char* pattern, FindMonitor* monitor, TextPos& found, int32_t& length) const;
    bool FindUrl(TextPos pos, TextPos& start, int32_t& length, bool thisLineOnly) const;
    int WordAt(TextPos& first, TextPos& second) const;
    void Rot13(TextPos pos, int32_t n);
    TextPos FindSpellStart(TextPos pos, bool skipQuoted, bool skipUrls, const char* quoteChars) const;
    bool GetWord(TextPos pos, char* buffer, unsigned size, bool innerPunctuation) const;
    bool NextWord(TextPos& pos, bool skipQuoted, const char* quoteChars, bool& passedBreak, bool innerPunctuation,
                  bool skipUrls, bool atWordStart) const;
    int32_t DeleteWord(TextPos pos, TextPos& newPos, Ptr<TextBuf>* undo, bool& blankAdded);
    bool SkipUrlAt(TextPos& pos) const;
    bool NextAlnumWord(TextPos& pos, std::string& out) const;

private:
    TextCursor EndCursor() const;
    TextCursor StartCursor() const;
    // Inserts at the cursor; raises XError when a span cannot be allocated.
    void InsertAt(TextCursor at, const char* bytes, int32_t n);
    void EraseAt(TextCursor at, int32_t n);
    static int32_t LengthFrom(TextCursor c);
    // FindText for a pattern of several-byte characters under UTF-8.
    bool FindFolded(TextPos from, const char* pattern, FindMonitor* monitor, TextPos& found, int32_t& length) const;
    // The start of the physical line that holds pos (the LF of a CR LF belongs to the
    // line the CR ends).
    TextPos PhysicalLineStart(TextPos pos) const;
    std::string PlainText(TextPos pos, int32_t n) const;

    mutable SpanList m_spans;
    // The span CursorAt found last and the position of its first byte: readers walk
    // the text in order, so the next look-up starts there. Any change forgets it.
    mutable SpanList::List::iterator m_hintSpan;
    mutable int32_t m_hintStart = -1;
    bool m_modified = false;
    mutable std::string m_scratch;
};
