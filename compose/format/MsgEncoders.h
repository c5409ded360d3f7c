// The encoders an outgoing article is assembled from. Each produces one piece of the
// article (a fixed text, a header block, a copy of a stream, text through the line
// wrapper, a file in base64, uuencode or yEnc) and hands it out a line or a block at a
// time, so that no attachment is ever held whole in memory.
#pragma once

#include "base/Ptr.h"
#include "compose/format/LineWrapper.h"
#include "content/MimeDecoder.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class MimeMapRef;
class MsgFields;

class MsgEncoder {
public:
    virtual ~MsgEncoder() = default;
    // The next piece of output and its length; null with length 0 when there is no more.
    virtual const char* Next(size_t& length)
    {
        length = 0;
        return nullptr;
    }
    // Whether the article must end here, after `written` bytes of at most `limit`.
    virtual bool IsPartFull(uint32_t written, uint32_t limit) { return written >= limit; }
    // Whether the piece Next gave last is whole lines, each of which the article may
    // end after as if it had come alone.
    virtual bool IsLineBatch() const { return false; }
};

// A fixed text, once.
class StrEncoder : public MsgEncoder {
public:
    explicit StrEncoder(std::string text) : m_text(std::move(text)) {}
    const char* Next(size_t& length) override;

protected:
    std::string m_text;
    bool m_delivered = false;
};

// A header block, then the blank line that ends it.
class FieldsEncoder : public StrEncoder {
public:
    // The values are encoded through the map; a map that converts nothing is not used.
    FieldsEncoder(MsgFields& fields, MimeMapRef* map);
    const char* Next(size_t& length) override;

private:
    std::string m_block;
    bool m_blockDelivered = false;
};

// A stream copied as it is, 1,024 bytes at a time.
class RawEncoder : public MsgEncoder {
public:
    static constexpr size_t kBlock = 1024;
    explicit RawEncoder(Ptr<std::istream> source) : m_source(std::move(source)) {}
    const char* Next(size_t& length) override;

private:
    Ptr<std::istream> m_source;
    char m_buffer[kBlock];
};

// The lines of a line-wrapper stream (not owned), each with its line end.
class RawLineEncoder : public MsgEncoder {
public:
    explicit RawLineEncoder(LineWrapperStream* source) : m_source(source) {}
    const char* Next(size_t& length) override;

private:
    LineWrapperStream* m_source;
};

// Binary data in lines: a chunk of input in, one encoded line out, and the lines of
// several chunks handed out together.
class BinEncoder : public MsgEncoder {
public:
    // Input is read ahead this much (whole chunks) at a time, so that a file is read
    // in large blocks; lines are handed out up to this much at a time.
    static constexpr size_t kAheadBytes = 60 * 1024;
    static constexpr size_t kBatchBytes = 8 * 1024;
    // Lines of input chunks handed out together (their output stays within kBatchBytes).
    static constexpr size_t kBatchLines = 100;
    // The source is owned, or (the plain pointer) read but left to its owner.
    BinEncoder(Ptr<std::istream> source, size_t chunk);
    BinEncoder(std::istream* source, size_t chunk);
    const char* Next(size_t& length) override;
    bool IsLineBatch() const override { return m_lineBatch; }
    // Encodes `count` bytes into one line with its CR LF; the line's length.
    virtual size_t EncodeLine(const unsigned char* data, size_t count, char* out) = 0;
    // Encodes `count` bytes (whole chunks but for the input's last) into their lines;
    // the bytes written.
    virtual size_t EncodeLines(const unsigned char* data, size_t count, char* out);

protected:
    // Up to `count` bytes; fewer only at the end of the source.
    size_t Read(unsigned char* data, size_t count);

    Ptr<std::istream> m_owned;
    std::istream* m_source;
    size_t m_chunk;
    bool m_lineBatch = false;
    std::unique_ptr<unsigned char[]> m_ahead;
    size_t m_aheadPos = 0;
    size_t m_aheadCount = 0;
    std::unique_ptr<char[]> m_output; // kBatchBytes and room for a line of 132
};

// Base64 lines of 76 characters (57 input bytes) and CR LF.
class Base64Encoder : public BinEncoder {
public:
    explicit Base64Encoder(Ptr<std::istream> source) : BinEncoder(std::move(source), 57) {}
    explicit Base64Encoder(std::istream* source) : BinEncoder(source, 57) {}
    size_t EncodeLine(const unsigned char* data, size_t count, char* out) override;
    size_t EncodeLines(const unsigned char* data, size_t count, char* out) override;
};

// A uuencoded block: "begin <mode> <name>", lines of 45 bytes, then the empty line and "end".
class UUEncoder : public BinEncoder {
public:
    UUEncoder(Ptr<std::istream> source, const std::string& name);
    const char* Next(size_t& length) override;
    size_t EncodeLine(const unsigned char* data, size_t count, char* out) override;

private:
    int m_phase = 0;
    std::string m_text;
};

// yEnc: a single part, or one part per article of `bytesPerPart` bytes of the file.
class YencEncoder : public BinEncoder {
public:
    static constexpr uint32_t kLineLength = 128;
    YencEncoder(Ptr<std::istream> source, const std::string& name, uint32_t size, bool multiPart,
                uint32_t bytesPerPart);
    const char* Next(size_t& length) override;
    // True, once, where a part has ended and another follows: the article ends and
    // this encoder goes on with the next part's header in the next article.
    bool IsPartFull(uint32_t written, uint32_t limit) override;
    size_t EncodeLine(const unsigned char*, size_t, char*) override { return 0; }

private:
    void StartPart();
    void MakeTrailer();
    // The part CRC takes the input consumed since it was last brought up to date.
    void CrcConsumed();

    std::string m_name;
    uint32_t m_size;
    bool m_multiPart;
    uint32_t m_bytesPerPart;
    uint32_t m_partCount = 1;
    uint32_t m_partIndex = 0;
    int m_phase = 0;
    // Input is read ahead in blocks larger than a line; the CRC runs over whole blocks.
    // (The lines are written into the output area of BinEncoder.)
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_inputPos = 0;
    size_t m_inputCount = 0;
    size_t m_crcPos = 0;
    uint32_t m_partSize = 0;
    uint32_t m_partDone = 0;
    Crc32 m_partCrc;
    Crc32 m_fileCrc;
    std::string m_text;
};

// Quoted-printable lines from a line wrapper in quoted-printable mode.
class QPEncoder : public MsgEncoder {
public:
    explicit QPEncoder(std::istream* source);
    const char* Next(size_t& length) override;

private:
    LineWrapper m_wrapper;
};

// Text with wrapping, charset conversion and a transfer encoding (2 quoted-printable,
// 3 base64, anything else the text's own bytes).
class TextEncoder : public MsgEncoder {
public:
    // The body (and the signature): wrapped when allowed, the editor's line marks honoured.
    TextEncoder(std::istream* source, int transferEncoding, MimeMapRef* map, bool wrapAllowed);
    // An attached text part: never wrapped, owned by the encoder.
    TextEncoder(Ptr<std::istream> source, int transferEncoding, MimeMapRef* map);
    const char* Next(size_t& length) override;

private:
    void Init(std::istream* source, int transferEncoding, MimeMapRef* map, bool wrapAllowed, bool editorBreaks);

    Ptr<std::istream> m_owned;
    std::unique_ptr<LineWrapperStream> m_lines;
    std::unique_ptr<MsgEncoder> m_inner;
};

// The signature, as text that is never wrapped.
class SignatureEncoder : public MsgEncoder {
public:
    SignatureEncoder(const std::string& text, int transferEncoding, MimeMapRef* map);
    const char* Next(size_t& length) override;

private:
    std::string m_signature;
    std::istringstream m_stream;
    TextEncoder m_text;
};

// One yEnc line of at most 128 characters (129 when the last is an escape pair) from the
// first `n` input bytes, the part's last byte being the n-th when `partEnds`; `used`
// receives the bytes taken, the result is the characters written. `out` holds
// kYencLineRoom bytes. The portable form is what processors without AVX2 run.
constexpr size_t kYencLineRoom = YencEncoder::kLineLength + 40;
size_t EncodeYencLine(const unsigned char* in, size_t n, bool partEnds, char* out, size_t& used);
size_t EncodeYencLinePortable(const unsigned char* in, size_t n, bool partEnds, char* out, size_t& used);
// Every line kernel this processor runs, the fastest first (EncodeYencLine's choice).
struct YencLineKernel {
    const char* name;
    size_t (*encode)(const unsigned char* in, size_t n, bool partEnds, char* out, size_t& used);
};
std::vector<YencLineKernel> YencLineKernels();

// The file name with CR, LF and NUL made blanks: what "name=", "filename=", a begin line
// or a yEnc header may carry.
std::string OneLineFileName(const std::string& name);

// Base64 of a short value into `out` through the transfer decoder; the decoded bytes.
int DecodeBase64(const char* text, size_t length, std::string& out);
