// Multi-byte text for the byte-oriented tokenizer: a decoder turns the bytes of one
// line into character codes, and an interpreter turns each code above 255 into an
// ASCII pseudo-word ("GB2312-D6D0" between blanks, "KR-B0A1" without), leaving codes
// below 256 single bytes. Ideographs become one token each; Korean words stay one
// token. Hexadecimal numbers are upper case without leading zeros.
#pragma once

#include <sstream>
#include <string>

class messageReader;

class MBCSdecoder {
public:
    virtual ~MBCSdecoder() = default;
    virtual std::string Name() const = 0;
    // The text must outlive the decoding.
    virtual void SetSource(const std::string& text)
    {
        m_source = &text;
        m_position = 0;
    }
    virtual void SetReporter(messageReader* reader) { m_reporter = reader; }
    virtual void Reset() {}
    // The next character code, or -1 at the end.
    virtual int NextChar() = 0;
    virtual int NextByte();
    // n (1 to 4) bytes as one big-endian number; -1 when the text ends first.
    virtual int NextBytes(int n);
    virtual int Next2Bytes() { return NextBytes(2); }
    virtual int Next3Bytes() { return NextBytes(3); }
    virtual int Next4Bytes() { return NextBytes(4); }
    virtual void SkipToEnd();
    virtual void ReportDiagnostic(const std::ostringstream& text) { ReportDiagnostic(text.str()); }
    virtual void ReportDiagnostic(const std::string& text);

protected:
    void ReportPrematureEnd();
    void ReportInvalidSecond(int b1, int b2);

    const std::string* m_source = nullptr;
    size_t m_position = 0;
    messageReader* m_reporter = nullptr;
};

class EUC_MBCSdecoder : public MBCSdecoder {
public:
    std::string Name() const override { return "EUC"; }
    int NextChar() override;
};

class Big5_MBCSdecoder : public MBCSdecoder {
public:
    std::string Name() const override { return "Big5"; }
    int NextChar() override;
};

class Shift_JIS_MBCSdecoder : public MBCSdecoder {
public:
    std::string Name() const override { return "Shift_JIS"; }
    int NextChar() override;

private:
    std::string m_pending;
};

class Unicode_MBCSdecoder : public MBCSdecoder {
public:
    std::string Name() const override { return "Unicode"; }
};

class UTF_8_Unicode_MBCSdecoder : public Unicode_MBCSdecoder {
public:
    std::string Name() const override { return "UTF_8_Unicode"; }
    int NextChar() override;
};

class UCS_2_Unicode_MBCSdecoder : public Unicode_MBCSdecoder {
public:
    explicit UCS_2_Unicode_MBCSdecoder(bool bigEndian = true) : m_bigEndian(bigEndian) {}
    std::string Name() const override { return "UCS_2_Unicode"; }
    int NextChar() override;

private:
    bool m_bigEndian;
};

class MBCSinterpreter {
public:
    virtual ~MBCSinterpreter() = default;
    virtual std::string Name() const = 0;
    virtual void SetDecoder(MBCSdecoder* decoder) { m_decoder = decoder; }
    virtual void SetSource(const std::string& text);
    virtual void SetDelimiters(const std::string& prefix, const std::string& suffix)
    {
        m_prefix = prefix;
        m_suffix = suffix;
    }
    // The rewriting of the next character; empty at the end.
    virtual std::string NextPiece();
    virtual std::string DecodeLine(const std::string& text);

protected:
    int NextCode();
    // Appends the next piece; false (nothing appended) at the end.
    virtual bool AppendPiece(std::string& out);

    MBCSdecoder* m_decoder = nullptr;
    std::string m_prefix;
    std::string m_suffix;
};

class GB2312_MBCSinterpreter : public MBCSinterpreter {
public:
    GB2312_MBCSinterpreter() { SetDelimiters(" ", " "); }
    std::string Name() const override { return "GB2312"; }
};

class Big5_MBCSinterpreter : public MBCSinterpreter {
public:
    Big5_MBCSinterpreter() { SetDelimiters(" ", " "); }
    std::string Name() const override { return "Big5"; }
};

class KR_MBCSinterpreter : public MBCSinterpreter {
public:
    KR_MBCSinterpreter() { SetDelimiters("", ""); }
    std::string Name() const override { return "KR"; }
};

class Unicode_MBCSinterpreter : public MBCSinterpreter {
public:
    Unicode_MBCSinterpreter() { SetDelimiters(" ", " "); }
    std::string Name() const override { return "Unicode"; }

protected:
    bool AppendPiece(std::string& out) override;
};

class Shift_JIS_MBCSinterpreter : public MBCSinterpreter {
public:
    Shift_JIS_MBCSinterpreter() { SetDelimiters(" ", " "); }
    std::string Name() const override { return "Shift_JIS"; }

protected:
    bool AppendPiece(std::string& out) override;
};
