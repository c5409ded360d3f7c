// Transfer decoders: quoted-printable, base64, uuencode, yEnc, the program's own
// "sent" form of composed text, and raw text. A decoder is fed one line at a time
// (its line end included), keeps its state between lines, and sets an error flag
// instead of failing, so a damaged part still yields what can be read. The decoded
// bytes pass through the part's MIME map into the local charset.
//
// Deliberate rules that differ from the RFCs, kept because stored parts and peers
// rely on them: "=" before a bare LF is no soft line break; the base64 and uuencode
// error rules are those written below at each decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class MimeMap;
class StoreReader;

// The standard reflected CRC-32 (polynomial 0xEDB88320, the CRC of zlib and yEnc).
class Crc32 {
public:
    Crc32() { Reset(); }
    void Reset() { m_value = 0xFFFFFFFFu; }
    void Update(unsigned char b);
    void Update(const unsigned char* data, size_t length);
    uint32_t Value() const { return ~m_value; }
    // The CRC of this data followed by `length` bytes whose own CRC is `next`.
    void Append(uint32_t next, uint64_t length);

private:
    uint32_t m_value;
};

// Line-end marks of stored composed text (1, 2 and 3 end a line; 4 and 5 are blanks).
inline bool IsLineEndMark(unsigned char b) { return b >= 1 && b <= 3; }
inline bool IsLineEnd(unsigned char b, bool marks) { return b == '\n' || (marks && IsLineEndMark(b)); }
inline unsigned char SentCharMap(unsigned char b)
{
    return IsLineEndMark(b) ? '\n' : (b == 4 || b == 5) ? ' ' : b;
}
// The line is longer than 7 bytes, begins with "From " and holds a ':' after it.
bool IsFromLine(const unsigned char* line, size_t length);

// The quoted-printable loops: plain words, 32-byte rounds packed by byte shuffles
// (AVX2) and 64-byte blocks packed by a byte compress (AVX-512 VBMI2). They give the
// same bytes; the decoder runs the widest the processor has, and the tests and
// benchmarks hold each against the others.
enum class QpLoop { Words, Shuffle32, Compress64 };
bool QpLoopAvailable(QpLoop loop);
QpLoop BestQpLoop();
// Decodes n bytes (one line, its line end included) into out, which holds n bytes;
// returns the bytes written.
size_t DecodeQuotedPrintable(QpLoop loop, const unsigned char* in, size_t n, unsigned char* out, bool keepSoftBreaks,
                             bool underscoreBlank);

// One thing a decoder found wrong with its data. Parts are numbered from 1; the
// numbers' meaning depends on the kind.
struct DecodeFault {
    enum Kind : uint8_t {
        Data,       // a damaged line (of part a, when the data has parts)
        PartCrc,    // part a's pcrc32 does not match its data
        FileCrc,    // the crc32 does not match the file's data
        PartSize,   // part a holds b bytes, not the c its =ypart line gives
        Gap,        // bytes b to c are missing: parts a to d (a 0: which is not known)
        Overlap,    // part a repeats bytes b to c
        PastSize,   // part a reaches past the file's size of b bytes
        NoEnd,      // the data ends without its end line (part a, 0: the file)
        FileShort,  // the file ends b bytes short of its size of c
        OutOfOrder, // part a came out of order: it stands at bytes b to c of the file
    };
    Kind kind = Data;
    uint64_t a = 0, b = 0, c = 0, d = 0;
};

// How the bytes a decoder gave at their places (MimeDecoderX::PlaceOutput) make the
// file, after Finish: bytes from `from` to `from + size` of what was written. A
// multi-part yEnc file is the size its =ybegin line names, whatever parts are
// missing (they stay holes); data that held one part alone is that part's bytes.
// Not placed: the bytes were given one after the other and are the file as they are.
struct PlacedLayout {
    bool placed = false;
    uint64_t from = 0;
    uint64_t size = 0;
};

class MimeDecoderX {
public:
    // Types as EncodingMgr::CTE numbers: 2 quoted-printable (option 1: keep soft line
    // breaks; option 2: '_' is a blank), 3 base64, 4 and 5 uuencode, 7 sent form, 8
    // yEnc; any other number is raw. The map may be null (bytes pass unchanged).
    static MimeDecoderX* Create(int type, MimeMap* map, bool option1 = false, bool option2 = false);
    virtual ~MimeDecoderX() = default;

    // Decodes one line into `output`, which must hold MaxOutput(length) bytes;
    // returns the bytes written.
    size_t Decode(const unsigned char* input, size_t length, unsigned char* output);
    size_t MaxOutput(size_t length) const;
    virtual void Finish() {}
    bool HadError() const { return m_error; }
    void SetError() { m_error = true; }
    // Sets the error flag and keeps what was wrong (the first kMaxFaults).
    void SetError(const DecodeFault& fault);
    bool MarksEndLines() const { return m_marksEndLines; }

    // Asks for the decoded bytes at their places in the file rather than one after the
    // other: a yEnc part names the offset its data begins at (=ypart begin), so that a
    // part missing leaves a hole of its size, the parts after it keep their places, and
    // a part that came out of order still lands where it belongs. The writer puts the
    // bytes of each Decode at OutputOffset() and makes the file PlacedFile() says.
    // joined: the data is the parts of one file put together (sections of one
    // article, joined rows), never one part given alone. Call before the first line.
    virtual void PlaceOutput(bool joined) { (void)joined; }
    // Where the bytes the last Decode gave begin in the file: after them the bytes
    // given before, unless the output is placed.
    uint64_t OutputOffset() const { return m_lastOffset; }
    virtual PlacedLayout PlacedFile() const { return PlacedLayout(); }

    // The verdict of a file the data holds, after Finish: whether it is damaged, and
    // what was wrong. It is the error flag, except that data holding one part of a
    // multi-part yEnc file is judged as that part alone: that the other parts are
    // not there is no damage of it.
    virtual bool IsDamaged() const { return m_error; }
    virtual std::vector<DecodeFault> Faults() const { return m_faults; }
    static constexpr size_t kMaxFaults = 8;

protected:
    explicit MimeDecoderX(MimeMap* map) : m_buffer(4096), m_map(map) {}
    // Writes at most DecodedLimit(length) bytes.
    virtual size_t DecodeBytes(const unsigned char* input, size_t length, unsigned char* output) = 0;
    // The most DecodeBytes writes for `length` input bytes: the input length, except
    // where the decoder holds bytes of an earlier line (base64 keeps up to three
    // characters of a group and finishes it with the next line).
    virtual size_t DecodedLimit(size_t length) const { return length; }

    bool m_marksEndLines = false;
    // Where the output of the line being decoded goes, when the decoder places it (no
    // map: the bytes come out as DecodeBytes writes them); given: the bytes given before.
    virtual uint64_t PlaceOfOutput(uint64_t given) const { return given; }

private:
    std::vector<unsigned char> m_buffer;
    MimeMap* m_map;
    bool m_error = false;
    size_t m_pending = 0;
    uint64_t m_given = 0;
    uint64_t m_lastOffset = 0;
    std::vector<DecodeFault> m_faults;
};

class MimeDecoderRef {
public:
    MimeDecoderRef(int type, MimeMap* map, bool option1 = false, bool option2 = false)
        : m_decoder(MimeDecoderX::Create(type, map, option1, option2))
    {
    }
    size_t Decode(const unsigned char* input, size_t length, unsigned char* output)
    {
        return m_decoder->Decode(input, length, output);
    }
    size_t MaxOutput(size_t length) const { return m_decoder->MaxOutput(length); }
    void Finish() { m_decoder->Finish(); }
    bool HadError() const { return m_decoder->HadError(); }
    bool IsDamaged() const { return m_decoder->IsDamaged(); }
    std::vector<DecodeFault> Faults() const { return m_decoder->Faults(); }
    void PlaceOutput(bool joined) { m_decoder->PlaceOutput(joined); }
    uint64_t OutputOffset() const { return m_decoder->OutputOffset(); }
    PlacedLayout PlacedFile() const { return m_decoder->PlacedFile(); }
    bool MarksEndLines() const { return m_decoder->MarksEndLines(); }
    MimeDecoderX& Get() { return *m_decoder; }

private:
    std::unique_ptr<MimeDecoderX> m_decoder;
};

// The faults as the user reads them, joined by "; " ("the encoded data holds errors"
// when none was kept).
std::string DescribeDecodeFaults(const std::vector<DecodeFault>& faults);

// Where DecodeToStream reads a part: returns the bytes read into the buffer, 0 at
// the end. A StoreReader is one such source.
using PartSource = std::function<uint32_t(void* buffer, uint32_t n)>;
PartSource StoreReaderSource(StoreReader& reader);

// What DecodeToStream found of the file its data held, after Finish.
struct DecodeVerdict {
    bool damaged = false; // MimeDecoderX::IsDamaged
    std::vector<DecodeFault> faults;
    PlacedLayout layout;
};

struct DecodeOptions {
    uint64_t limit = UINT64_MAX;  // bytes of the part read at most
    bool quoteFrom = false;       // '>' before a decoded "From " line
    bool keepAlive = false;       // let the interface run every 250 ms
    bool endWithLineBreak = false;
    const bool* cancel = nullptr;
    // The stream is a file that seeks: the decoded bytes go to their places in it
    // (MimeDecoderX::PlaceOutput); the verdict's layout says what the file is then.
    bool placeOutput = false;
    DecodeVerdict* verdict = nullptr; // filled when given
};

// Decodes a part line by line (long lines in 4096-byte chunks) into the stream.
// True when the decoder reported no error.
bool DecodeToStream(int type, MimeMap* map, const PartSource& source, std::ostream& out,
                    const DecodeOptions& options = DecodeOptions());

// What keeps the interface alive during long decodes (the application installs it).
using DecodeYieldHook = void (*)();
DecodeYieldHook SetDecodeYieldHook(DecodeYieldHook hook);
// Runs the installed hook, if any (for other long copies of message text).
void RunDecodeYield();
