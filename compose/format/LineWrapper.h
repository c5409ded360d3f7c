// Line writing for outgoing text: breaks long lines at the wrap column, converts each
// line into the message charset, and in quoted-printable mode encodes the bytes. The
// same wrapper writes quoted text into replies and editor text (WriteLines).
//
// The wrapper works in three fixed areas (the carried word, the line being built, the
// output) and allocates nothing per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

class MimeMapRef;

class LineWrapper {
public:
    // What NextLine produced.
    enum Result {
        End = 0,       // end of input, nothing produced
        Wrapped = 1,   // a line ended by a wrap
        LineEnd = 2,   // a line ended by a line end of the input (or the last line)
        Continued = 3, // a piece of a long line that goes on on the same output line
    };

    static constexpr int kAreaSize = 1098;

    // `wrap`: break at the wrap column (parameter LineLength). `plainBreak`: lines that
    // are not wrapped may still be cut at the longest column. `editorBreaks`: the bytes
    // 1, 2 and 3 end a line too. `map` converts each line (none: bytes pass as they are);
    // it is not used in quoted-printable mode.
    LineWrapper(std::istream* source, bool wrap, bool plainBreak, bool quotedPrintable, bool editorBreaks,
                MimeMapRef* map);
    LineWrapper(const LineWrapper&) = delete;
    LineWrapper& operator=(const LineWrapper&) = delete;

    int NextLine();
    // The next line's output, with CR LF appended unless it continues on the same
    // output line; null at the end of input.
    const char* GetLine(size_t& length);
    // The output of the last NextLine (without a line end).
    const char* Output() const { return m_output; }
    size_t OutputLength() const { return size_t(m_outputLength); }

    // Writes every line to `out`; the number of lines. `yieldOften` lets the program
    // handle its events now and then; `editorMarks` ends wrapped lines with the
    // editor's mark and the text with its end mark; `quote` puts the quote prefix
    // before each line; `skipDirectives` leaves out the editor's directive lines.
    int WriteLines(std::ostream& out, bool yieldOften, bool editorMarks, bool quote, bool skipDirectives);

    int WrapColumn() const { return m_wrapColumn; }
    int MaxColumn() const { return m_maxColumn; }

private:
    int NextLineFrom();
    // Runs of bytes that change nothing but the line being built, up to the wrap column.
    void TakeWordRun();
    void TakeQuotedPrintableRun();
    int Peek()
    {
        if (m_inPos == m_inEnd && !Refill())
            return EOF;
        return (unsigned char)m_in[m_inPos];
    }
    void Take() { ++m_inPos; }
    // Moves what the source has ready (at least a byte) into the input area; false at
    // its end. Only bytes the source has in hand are asked for, so a source that fails
    // on its next read loses nothing already read.
    bool Refill();
    void Emit(int count, bool soft);
    void Append(unsigned char c);
    void ResetLine();

    std::streambuf* m_source;
    char m_in[4096];
    size_t m_inPos = 0;
    size_t m_inEnd = 0;
    bool m_wrap;
    bool m_plainBreak;
    bool m_quotedPrintable;
    bool m_editorBreaks;
    int m_wrapColumn = 0;
    int m_maxColumn = 0;
    int m_tabWidth = 0;
    char m_buffer[3 * kAreaSize];
    char* const m_carry = m_buffer;
    char* const m_line = m_buffer + kAreaSize;
    char* m_output = m_buffer + 2 * kAreaSize;
    int m_carryLength = 0;
    std::string m_quoteMarkers;
    int m_outputLength = 0;
    MimeMapRef* m_map;
    std::string m_converted; // the converted line when the map changes bytes
    int m_pending = 0;
    int m_column = 0;
    int m_length = 0;
    bool m_inBlank = true;
    int m_blankStart = 0;
    int m_wordStart = 0;
    bool m_atLineStart = true;
    int m_lineWrapColumn = 0;
    bool m_lineCanBreak = false;
    // The line's text is UTF-8: a column is a character (its later bytes count none),
    // a line is never cut inside one, and the byte limit of a line holds on its own.
    bool m_utf8 = false;
    int m_lastResult = End;
};

// An input stream buffer whose get area is always one line: NextLine supplies the lines.
class LineIstreamBuf : public std::streambuf {
protected:
    // The next line; false at the end of input.
    virtual bool NextLine(const char*& data, size_t& length) = 0;
    void SetBuffer(const char* data, size_t length);

    int_type underflow() override;
    int_type pbackfail(int_type c) override;
};

// The lines of a LineWrapper, each with its line end.
class LineWrapperStreamBuf : public LineIstreamBuf {
public:
    LineWrapperStreamBuf(std::istream* source, bool wrap, bool plainBreak, bool quotedPrintable, bool editorBreaks,
                         MimeMapRef* map)
        : m_wrapper(source, wrap, plainBreak, quotedPrintable, editorBreaks, map)
    {
    }
    LineWrapper& Wrapper() { return m_wrapper; }

protected:
    bool NextLine(const char*& data, size_t& length) override;

private:
    LineWrapper m_wrapper;
};

class LineWrapperStream : public std::istream {
public:
    LineWrapperStream(std::istream* source, bool wrap, bool plainBreak, bool quotedPrintable, bool editorBreaks,
                      MimeMapRef* map)
        : std::istream(nullptr), m_buf(source, wrap, plainBreak, quotedPrintable, editorBreaks, map)
    {
        rdbuf(&m_buf);
    }
    LineWrapper& Wrapper() { return m_buf.Wrapper(); }

private:
    LineWrapperStreamBuf m_buf;
};
