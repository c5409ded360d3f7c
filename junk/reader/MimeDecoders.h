// The junk filter's own transfer decoders. While the message reader walks the body
// of one MIME part it activates one decoder, which reads the part's encoded lines
// straight from the reader's stream, stops at the part's boundary line or at the next
// message's "From " line, and delivers the decoded bytes one at a time or as lines.
// Decoding errors are counted and reported to the reader; none stops the decoding,
// and no decoder reports the end of a part (-1) before the part has ended.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class messageReader;

class MIMEdecoder {
public:
    MIMEdecoder(std::istream* source = nullptr, messageReader* reader = nullptr, const std::string& sentinel = "");
    virtual ~MIMEdecoder() = default;

    virtual std::string Name() const = 0;
    virtual void ResetErrorCount() { m_errorCount = 0; }
    virtual uint32_t ErrorCount() const { return m_errorCount; }
    virtual std::string EndLine() const { return m_endLine; }
    virtual bool HitEndOfFile() const { return m_hitEndOfFile; }
    virtual uint32_t LinesRead() const { return m_linesRead; }
    // The next decoded byte 0-255, or -1 once the part has ended.
    virtual int NextDecodedChar() = 0;
    // The next decoded line without its line end; false at the end of the part.
    virtual bool NextDecodedLine(std::string& out);
    // Writes the decoded part to a new file (mode 0600).
    virtual void DumpToFile(const std::string& path);
    virtual void WriteDecoded(std::ostream& out);
    // Reads the part's next encoded line; false at the end of the part.
    virtual bool NextEncodedLine();

    // Points the decoder at a new part; the error count and the end line stay.
    void Activate(std::istream* source, messageReader* reader, const std::string& sentinel);

protected:
    virtual void OnActivate() {}
    void Report(const std::string& text);

    std::istream* m_source;
    messageReader* m_reader;
    std::string m_sentinel;
    bool m_atEnd = false;
    bool m_hitEndOfFile = false;
    uint32_t m_errorCount = 0;
    std::string m_line;
    uint32_t m_position = 0;
    uint32_t m_linesRead = 0;
    bool m_pushedBack = false;
    int m_pushedChar = 0;
    std::string m_endLine;
};

class identityMIMEdecoder : public MIMEdecoder {
public:
    using MIMEdecoder::MIMEdecoder;
    std::string Name() const override { return "Identity"; }
    int NextDecodedChar() override;
    bool NextDecodedLine(std::string& out) override;
};

class base64MIMEdecoder : public MIMEdecoder {
public:
    base64MIMEdecoder(std::istream* source = nullptr, messageReader* reader = nullptr,
                      const std::string& sentinel = "");
    std::string Name() const override { return "Base64"; }
    int NextDecodedChar() override;

protected:
    void OnActivate() override { m_queued = m_next = 0; }

private:
    unsigned char m_table[256];
    unsigned char m_queue[3];
    int m_queued = 0;
    int m_next = 0;
};

class quotedPrintableMIMEdecoder : public MIMEdecoder {
public:
    using MIMEdecoder::MIMEdecoder;
    std::string Name() const override { return "Quoted-Printable"; }
    int NextDecodedChar() override;

protected:
    void OnActivate() override
    {
        m_lineEndPending = m_lineLoaded = false;
        m_pendingCount = 0;
    }

private:
    // The part's characters with the line feeds put back; -1 at the end.
    int NextInput();

    bool m_lineEndPending = false;
    bool m_lineLoaded = false;
    // The characters of an invalid escape after its '=', delivered as they were.
    char m_pending[2];
    int m_pendingCount = 0;
    int m_pendingNext = 0;
};

class sinkMIMEdecoder : public MIMEdecoder {
public:
    using MIMEdecoder::MIMEdecoder;
    std::string Name() const override { return "Sink"; }
    int NextDecodedChar() override;
};

// The payload of an encoded word: '=' and two hexadecimal digits to a byte (an
// underscore stays an underscore). The first bad escape, if any, is told to the
// reader (when given).
std::string decodeEscapedText(const std::string& text, messageReader* reader = nullptr);
// Base64 payload decoded as a base64 part would be; diagnostics to the reader.
std::string decodeBase64Text(const std::string& text, messageReader* reader);
