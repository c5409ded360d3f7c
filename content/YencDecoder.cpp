// The yEnc decoder: data lines decoded in the vector registers where the processor
// has them, the =ybegin, =ypart and =yend lines checked against what was decoded,
// and the parts of a many-part file placed at the offsets their =ypart lines name.
#include "content/DecoderBytes.h"
#include "store/YencLine.h"

#include <algorithm>
#include <map>
#include <vector>

namespace mimedecoder {

#if defined(__x86_64__)
// Sixteen bytes a round with the escapes taken out in the registers: every byte less
// 42, a byte after '=' less 64 more, and the '=' bytes squeezed out by a shuffle, so
// a round costs the same with or without escapes. Stops (leaving i and o at the
// round's start) at the rounds it cannot take whole: '=' as the round's last byte,
// whose partner lies in the next round, and "==", where the second is data.
__attribute__((target("ssse3,popcnt"))) void DecodeYencRounds(const unsigned char* in, size_t n, unsigned char* out,
                                                              size_t& i, size_t& o)
{
    const __m128i escape = _mm_set1_epi8('='), offset = _mm_set1_epi8(42), escaped = _mm_set1_epi8(64);
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i marks = _mm_cmpeq_epi8(v, escape);
        unsigned m = unsigned(_mm_movemask_epi8(marks));
        if (m & (0x8000u | m << 1))
            return;
        __m128i bytes = _mm_sub_epi8(_mm_sub_epi8(v, offset), _mm_and_si128(_mm_slli_si128(marks, 1), escaped));
        if (!m) {
            // o <= i: the stores never pass the input bytes already read.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), bytes);
            i += 16;
            o += 16;
            continue;
        }
        o += StoreSqueezed(bytes, m, out + o);
        i += 16;
    }
}
#endif

// One yEnc data line without its line end: every byte is its value plus 42, an
// escaped one ('=' then the byte) its value plus 106. A lone '=' at the end gives
// nothing and sets dangling.
size_t DecodeYencData(const unsigned char* in, size_t n, unsigned char* out, bool& dangling)
{
    size_t o = 0, i = 0;
#if defined(__x86_64__)
    const bool shuffle = HasByteShuffle();
#endif
    for (;;) {
        bool atEscape = false;
#if defined(__x86_64__)
        if (shuffle)
            DecodeYencRounds(in, n, out, i, o);
        // Thirty-two bytes a round in the vector registers every x86-64 processor
        // has; a round that meets an escape keeps the bytes before it.
        const __m128i escape = _mm_set1_epi8('='), offset = _mm_set1_epi8(42);
        while (i + 32 <= n) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
            uint32_t escapes = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, escape))) |
                               uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, escape))) << 16;
            // o <= i: the stores never pass the input bytes already read.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_sub_epi8(a, offset));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), _mm_sub_epi8(b, offset));
            if (escapes) {
                size_t k = size_t(std::countr_zero(escapes));
                i += k;
                o += k;
                atEscape = true;
                break;
            }
            i += 32;
            o += 32;
        }
#endif
        if (!atEscape) {
            // Two words per round while neither holds an escape.
            while (i + 16 <= n) {
                uint64_t a = Load64(in + i), b = Load64(in + i + 8);
                uint64_t escapes = BytesEqual(a, '=') | BytesEqual(b, '=');
                // o <= i: the stores never pass the input bytes already read.
                Store64(out + o, SubtractFromBytes(a, 42));
                if (escapes)
                    break;
                Store64(out + o + 8, SubtractFromBytes(b, 42));
                i += 16;
                o += 16;
            }
            while (i + 8 <= n) {
                uint64_t w = Load64(in + i);
                uint64_t escapes = BytesEqual(w, '=');
                Store64(out + o, SubtractFromBytes(w, 42));
                if (escapes) {
                    size_t k = BytesBefore(escapes);
                    i += k;
                    o += k;
                    break;
                }
                i += 8;
                o += 8;
            }
            // Fewer than eight bytes left, or an escape at i.
            while (i < n && in[i] != '=')
                out[o++] = (unsigned char)(in[i++] - 42);
            if (i >= n)
                return o;
        }
        if (i + 1 >= n) {
            dangling = true;
            return o;
        }
        out[o++] = (unsigned char)(in[i + 1] - 106);
        i += 2;
    }
}

// The CRC-32 of decoded data, summed in blocks: zlib's crc32 runs several times
// faster over a few kilobytes than over one line, so lines are gathered while
// they are still in the cache and summed a block at a time.
class BlockCrc {
public:
    BlockCrc() : m_block(kBlock) {}
    void Add(const unsigned char* data, size_t n)
    {
        if (m_used + n > kBlock)
            Flush();
        if (n >= kBlock) {
            m_crc.Update(data, n);
            return;
        }
        memcpy(m_block.data() + m_used, data, n);
        m_used += n;
    }
    uint32_t Value()
    {
        Flush();
        return m_crc.Value();
    }
    void Reset()
    {
        m_used = 0;
        m_crc.Reset();
    }

private:
    static constexpr size_t kBlock = 16384;
    void Flush()
    {
        if (m_used)
            m_crc.Update(m_block.data(), m_used);
        m_used = 0;
    }
    std::vector<unsigned char> m_block;
    size_t m_used = 0;
    Crc32 m_crc;
};

// The largest file whose parts are placed: a size above it (=ybegin size= comes from
// outside, up to 64 bits) is decoded one part after the other, as nothing else would
// fit a file's offsets without wrapping.
constexpr uint64_t kMaxPlacedFile = uint64_t(1) << 40;

class YencDecoder : public MimeDecoderX {
public:
    explicit YencDecoder(MimeMap* map) : MimeDecoderX(map) {}
    void PlaceOutput(bool joined) override
    {
        m_placing = true;
        m_joined = joined;
    }
    PlacedLayout PlacedFile() const override
    {
        PlacedLayout layout;
        if (!m_placing || !m_multipart)
            return layout;
        layout.placed = true;
        if (LonePart()) {
            // One part given alone is that part, as it came: its bytes from the start.
            layout.from = m_parts.empty() ? 0 : m_parts.front().b - 1;
            layout.size = m_placedEnd > layout.from ? m_placedEnd - layout.from : 0;
        } else {
            layout.size = m_size;
        }
        return layout;
    }
    void Finish() override
    {
        JudgeParts();
        if (m_state == kDone)
            return;
        if (m_state == kData || m_state == kPartEnd || m_state == kSingleEnd || m_state == kPart)
            Fault(DecodeFault::NoEnd, m_multipart ? m_beginLines : 0);
        else if (m_parts.empty() && m_decoded < m_size)
            Fault(DecodeFault::FileShort, 0, m_size - m_decoded, m_size);
        else
            SetError();
    }
    // Data that held one part of a multi-part file and nothing else is judged as that
    // part: its data, size, place inside the file and CRC, not whether the file is
    // whole.
    bool IsDamaged() const override
    {
        if (!LonePart())
            return HadError();
        return !Faults().empty() || m_otherError;
    }
    std::vector<DecodeFault> Faults() const override
    {
        std::vector<DecodeFault> faults = MimeDecoderX::Faults();
        if (LonePart())
            faults.erase(std::remove_if(faults.begin(), faults.end(),
                                        [](const DecodeFault& f) {
                                            return f.kind == DecodeFault::Gap || f.kind == DecodeFault::FileShort;
                                        }),
                         faults.end());
        return faults;
    }
    size_t DecodeBytes(const unsigned char* in, size_t length, unsigned char* out) override
    {
        if (length <= 2)
            return 0;
        size_t body = BodyLength(in, length);
        const char* line = reinterpret_cast<const char*>(in);
        switch (m_state) {
        case kBegin: OnBegin(line, body); return 0;
        case kPart: OnPart(line, body); return 0;
        case kData: return OnData(in, body, out);
        case kSingleEnd: OnSingleEnd(line, body); return 0;
        case kPartEnd: OnPartEnd(line, body); return 0;
        default: return 0;
        }
    }

protected:
    uint64_t PlaceOfOutput(uint64_t given) const override { return Sequential() ? given : m_outputPlace; }

private:
    enum { kBegin = 0, kPart = 1, kData = 2, kSingleEnd = 3, kPartEnd = 4, kDone = 5 };

    // An error with what it was; without a kind it is an error the verdict does not
    // name (and that a lone part is not excused).
    void Fault(DecodeFault::Kind kind, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0)
    {
        SetError(DecodeFault{kind, a, b, c, d});
    }
    void OtherError()
    {
        m_otherError = true;
        SetError();
    }
    void Fail()
    {
        OtherError();
        m_state = kDone;
    }
    // One =ybegin of a multi-part file seen, and it was not the whole file.
    bool LonePart() const { return m_multipart && m_beginLines == 1 && m_lonePartPossible && !m_joined; }
    // Placed parts stand where they say whatever came before them: which bytes are
    // missing, and which parts repeat others, is known once every part is in.
    bool Sequential() const { return !m_placing || !m_multipart; }

    void OnBegin(const char* line, size_t body)
    {
        if (!m_parser.Parse(YencLine::BeginLine, line, body))
            return;
        ++m_beginLines;
        uint64_t lineValue = m_parser.GetValue(YencLine::Line);
        if (lineValue == 0 || lineValue > 0x7FFFFFFF) {
            Fail();
            return;
        }
        m_lineLength = lineValue;
        m_size = m_parser.GetValue(YencLine::Size);
        // Placed, the file is the size its first part names: a part that names
        // another is damaged, and the file does not change its size for it.
        if (m_beginLines > 1 && !Sequential() && m_size != m_firstSize) {
            OtherError();
            m_size = m_firstSize;
        }
        bool hasPart = m_parser.Has(YencLine::Part);
        uint64_t part = m_parser.GetValue(YencLine::Part);
        int64_t total = m_parser.Has(YencLine::Total)
                            ? int64_t(std::min<uint64_t>(m_parser.GetValue(YencLine::Total), INT64_MAX))
                            : -1;
        m_part = part;
        if (m_beginLines == 1) {
            m_multipart = hasPart;
            if (m_size > kMaxPlacedFile)
                m_placing = false;
            if (m_multipart) {
                // A part other than the first: the parts before it are missing, unless
                // the data is that one part alone.
                if (part != 1 && Sequential())
                    SetError();
                m_total = total;
            } else {
                m_end = m_size;
            }
        } else if (!m_multipart || (m_total >= 0 && part > uint64_t(m_total)) || total != m_total) {
            Fail();
        } else if (part != m_beginLines && Sequential()) {
            SetError();
        }
        if (m_beginLines == 1)
            m_firstSize = m_size;
        if (m_state != kDone)
            m_state = m_multipart ? kPart : m_size == 0 ? kSingleEnd : kData;
    }

    void OnPart(const char* line, size_t body)
    {
        if (!m_parser.Parse(YencLine::PartLine, line, body)) {
            OtherError();
            m_state = kBegin;
            return;
        }
        uint64_t b = m_parser.GetValue(YencLine::Begin), e = m_parser.GetValue(YencLine::End);
        if (e > m_size)
            Fault(DecodeFault::PastSize, m_part, m_size);
        else if (b > e + 1)
            OtherError();
        if (Sequential()) {
            // A part that does not begin where the data so far ends: which bytes are
            // missing, and which parts stand in the wrong place, is known only once
            // every part is in (JudgeParts).
            if (b != m_decoded + 1)
                SetError();
        } else if (b == 0) {
            OtherError(); // a part with no place in the file
        }
        m_current = -1;
        if (b >= 1 && b <= e && b <= m_size) {
            m_current = ptrdiff_t(m_parts.size());
            m_parts.push_back({m_part, b, std::min(e, m_size), m_decoded + 1});
            ReceivedPart& added = m_parts.back();
            FirstBrought(added.b, added.e, added.repeatFrom, added.repeatTo);
            Cover(added.b, added.e);
        }
        // Placed, a part's data goes where it says, and never past the file's size; a
        // part that has no place there gives nothing.
        m_place = b >= 1 && b <= m_size && b <= e + 1 ? b - 1 : m_size;
        // A lone part is one whose place in the file is its own: the first part seen
        // begins where its =ypart line says, anywhere inside the file.
        if (m_beginLines == 1)
            m_lonePartPossible = e <= m_size;
        m_partSize = e + 1 >= b ? e + 1 - b : 0;
        m_partStart = m_decoded;
        m_end = m_decoded + m_partSize;
        FoldPart();
        m_state = m_partSize == 0 ? kPartEnd : kData;
    }

    size_t OnData(const unsigned char* in, size_t body, unsigned char* out)
    {
        if (body > 12 && in[0] == '=' && in[1] == 'y' &&
            m_parser.Parse(m_multipart ? YencLine::PartEndLine : YencLine::EndLine, reinterpret_cast<const char*>(in),
                           body)) {
            // The data ended early: the part holds fewer bytes than its =ypart says.
            Fault(DecodeFault::PartSize, m_multipart ? m_part : 1, m_decoded - m_partStart,
                  m_multipart ? m_partSize : m_size);
            m_state = m_multipart && (m_total < 0 || m_beginLines != uint64_t(m_total)) ? kBegin : kDone;
            return 0;
        }
        const uint64_t partNo = m_multipart ? m_part : 1;
        // A line longer than the =ybegin line's length is no damage: posters let an
        // escape pair run past it, and escape a TAB or SPACE at both ends of a line
        // after the line was cut, so that good lines run one or two longer; what a
        // line brings is judged by the part's size and CRC.
        bool dangling = false;
        size_t o = DecodeYencData(in, body, out, dangling);
        if (dangling)
            Fault(DecodeFault::Data, partNo); // '=' at the very end gives nothing
        // The file CRC takes each part's CRC when the part ends.
        m_partCrc.Add(out, o);
        m_partBytes += o;
        const uint64_t inPart = m_decoded - m_partStart;
        m_decoded += o;
        if (m_decoded > m_end)
            Fault(DecodeFault::PartSize, partNo, m_decoded - m_partStart, m_multipart ? m_partSize : m_size);
        if (m_decoded == m_end)
            m_state = m_multipart ? kPartEnd : kSingleEnd;
        else if (m_decoded < m_end && body + 1 < m_lineLength)
            Fault(DecodeFault::Data, partNo);
        // Nothing is given out past the size the =ybegin line names, whatever the
        // parts claim: a file never grows past it. A placed part stops at its own end
        // too, so that a part longer than its =ypart line says never writes over the
        // next part's bytes.
        if (!Sequential()) {
            m_outputPlace = m_place + inPart;
            const uint64_t end = std::min(m_size, m_place + m_partSize);
            const uint64_t room = m_outputPlace < end ? end - m_outputPlace : 0;
            if (o > room)
                o = size_t(room);
            m_placedEnd = std::max(m_placedEnd, m_outputPlace + o);
            return o;
        }
        const uint64_t room = m_written < m_size ? m_size - m_written : 0;
        if (o > room)
            o = size_t(room);
        m_written += o;
        return o;
    }

    // The parts as they came: the bytes of the file each says it holds (b to e), and
    // where its data went when it was written in the order it came (from `at`); the
    // first run of those bytes an earlier part brought already (repeatFrom to
    // repeatTo, 0 when none); its CRC and length once it ended.
    struct ReceivedPart {
        uint64_t part, b, e, at;
        uint64_t repeatFrom = 0, repeatTo = 0;
        bool ended = false;
        uint32_t crc = 0;
        uint64_t bytes = 0;
    };

    // Names what the parts left wrong. Written in the order they came, the parts that
    // stand where they belong are the longest run, in arrival order, of parts that
    // each begin past the end of the one before; every other part came out of order.
    // One whose bytes an earlier part brought already repeats them, any other stands
    // in the place of other bytes. Placed, every part stands where it says: one that
    // covers bytes an earlier part brought repeats them. Bytes that no part brought
    // are missing, named with the parts that should have brought them. A reply to one
    // part that brings another is so told as that part out of order and the bytes
    // really missing, not as every byte between them.
    void JudgeParts()
    {
        if (m_partsJudged)
            return;
        m_partsJudged = true;
        if (m_parts.empty())
            return;
        const size_t n = m_parts.size();
        size_t told = 0; // only the first few faults are kept: the search stops there
        if (Sequential()) {
            std::vector<size_t> tails; // of each length, the chain ending soonest
            std::vector<ptrdiff_t> before(n, -1);
            for (size_t i = 0; i < n; ++i) {
                // The longest chain whose end lies before this part's first byte.
                size_t lo = 0, hi = tails.size();
                while (lo < hi) {
                    size_t mid = (lo + hi) / 2;
                    if (m_parts[tails[mid]].e < m_parts[i].b)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                before[i] = lo == 0 ? -1 : ptrdiff_t(tails[lo - 1]);
                if (lo == tails.size())
                    tails.push_back(i);
                else if (m_parts[i].e < m_parts[tails[lo]].e)
                    tails[lo] = i;
            }
            std::vector<bool> inPlace(n, false);
            for (ptrdiff_t i = tails.empty() ? -1 : ptrdiff_t(tails.back()); i >= 0; i = before[size_t(i)])
                inPlace[size_t(i)] = true;
            for (size_t i = 0; i < n && told < kMaxFaults; ++i) {
                if (inPlace[i])
                    continue;
                ++told;
                const ReceivedPart& p = m_parts[i];
                uint64_t repeatFrom = 0, repeatTo = 0;
                if (FirstRepeat(i, repeatFrom, repeatTo))
                    Fault(DecodeFault::Overlap, p.part, repeatFrom, repeatTo);
                else
                    Fault(DecodeFault::OutOfOrder, p.part, p.at, p.at + (p.e - p.b));
            }
        } else {
            // Each part was checked against the bytes brought before it as it came.
            for (size_t i = 0; i < n && told < kMaxFaults; ++i) {
                const ReceivedPart& p = m_parts[i];
                if (p.repeatFrom != 0) {
                    ++told;
                    Fault(DecodeFault::Overlap, p.part, p.repeatFrom, p.repeatTo);
                }
            }
        }
        // The bytes no part brought, from the file's start to its end.
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [this](size_t x, size_t y) { return m_parts[x].b < m_parts[y].b; });
        uint64_t covered = 0;   // every byte up to here was brought
        uint64_t coveredBy = 0; // the part that brought the last of them (0: none yet)
        for (size_t i : order) {
            const ReceivedPart& p = m_parts[i];
            if (p.b > covered + 1 && told++ < kMaxFaults) {
                // The parts between the one before and this one, when their numbers
                // say which: part numbers come from outside and may not.
                const uint64_t first = coveredBy + 1;
                if (p.part > first)
                    Fault(DecodeFault::Gap, first, covered + 1, p.b - 1, p.part - 1);
                else
                    Fault(DecodeFault::Gap, 0, covered + 1, p.b - 1);
            }
            if (p.e > covered) {
                covered = p.e;
                coveredBy = p.part;
            }
        }
        // Past the last byte a part brought: the parts after it, when the file is
        // known to have more; else the file ends short.
        if (covered < m_size && told < kMaxFaults) {
            if (m_total >= 0 && uint64_t(m_total) > coveredBy)
                Fault(DecodeFault::Gap, coveredBy + 1, covered + 1, m_size, uint64_t(m_total));
            else if (m_total < 0)
                Fault(DecodeFault::Gap, coveredBy + 1, covered + 1, m_size, 0);
            else
                Fault(DecodeFault::FileShort, 0, m_size - covered, m_size);
        }
    }

    // The bytes brought: first to last, merged.
    using Spans = std::map<uint64_t, uint64_t>;

    // Counts bytes b to e as brought (placed, the file is whole once every byte is).
    void Cover(uint64_t b, uint64_t e)
    {
        auto next = m_spans.upper_bound(b);
        if (next != m_spans.begin()) {
            auto before = std::prev(next);
            if (before->second + 1 >= b) {
                if (before->second >= e)
                    return;
                b = before->first;
                m_coveredBytes -= before->second - before->first + 1;
                e = std::max(e, before->second);
                m_spans.erase(before);
            }
        }
        while (next != m_spans.end() && next->first <= e + 1) {
            e = std::max(e, next->second);
            m_coveredBytes -= next->second - next->first + 1;
            next = m_spans.erase(next);
        }
        m_spans.emplace(b, e);
        m_coveredBytes += e - b + 1;
    }

    // The first run of bytes b to e that earlier parts brought already.
    bool FirstBrought(uint64_t b, uint64_t e, uint64_t& from, uint64_t& to) const
    {
        auto next = m_spans.upper_bound(b);
        if (next != m_spans.begin() && std::prev(next)->second >= b) {
            from = b;
            to = std::min(e, std::prev(next)->second);
            return true;
        }
        if (next != m_spans.end() && next->first <= e) {
            from = next->first;
            to = std::min(e, next->second);
            return true;
        }
        return false;
    }

    // The first of part i's bytes that an earlier part brought.
    bool FirstRepeat(size_t i, uint64_t& from, uint64_t& to) const
    {
        const ReceivedPart& p = m_parts[i];
        for (size_t j = 0; j < i; ++j) {
            const uint64_t lo = std::max(p.b, m_parts[j].b), hi = std::min(p.e, m_parts[j].e);
            if (lo <= hi) {
                from = lo;
                to = hi;
                return true;
            }
        }
        return false;
    }

    // Adds the bytes decoded since the last fold to the file CRC.
    void FoldPart()
    {
        if (m_partBytes)
            m_fileCrc.Append(m_partCrc.Value(), m_partBytes);
        m_partCrc.Reset();
        m_partBytes = 0;
    }

    // The CRC of the placed file: the parts' CRCs in the order of their places, when
    // they cover the file byte for byte (else the gaps and repeats tell what is wrong).
    bool PlacedFileCrc(uint32_t& crc) const
    {
        std::vector<const ReceivedPart*> order;
        for (const ReceivedPart& p : m_parts)
            order.push_back(&p);
        std::sort(order.begin(), order.end(), [](const ReceivedPart* x, const ReceivedPart* y) { return x->b < y->b; });
        Crc32 file;
        uint64_t next = 1;
        for (const ReceivedPart* p : order) {
            if (!p->ended || p->b != next || p->bytes != p->e - p->b + 1)
                return false;
            file.Append(p->crc, p->bytes);
            next = p->e + 1;
        }
        if (next != m_size + 1)
            return false;
        crc = file.Value();
        return true;
    }

    void OnSingleEnd(const char* line, size_t body)
    {
        FoldPart();
        m_state = kDone;
        if (!m_parser.Parse(YencLine::EndLine, line, body)) {
            Fault(DecodeFault::NoEnd, 0);
            return;
        }
        if (m_parser.GetValue(YencLine::Size) != m_size || m_decoded != m_size) {
            Fault(DecodeFault::PartSize, 1, m_decoded, m_size);
            return;
        }
        if (m_parser.Has(YencLine::Crc32) && m_parser.GetValue(YencLine::Crc32) != m_fileCrc.Value())
            Fault(DecodeFault::FileCrc);
    }

    void OnPartEnd(const char* line, size_t body)
    {
        bool parsed = m_parser.Parse(YencLine::PartEndLine, line, body);
        if (!parsed)
            Fault(DecodeFault::NoEnd, m_part);
        else if (m_parser.GetValue(YencLine::Size) != m_partSize)
            Fault(DecodeFault::PartSize, m_part, m_decoded - m_partStart, m_parser.GetValue(YencLine::Size));
        else if (m_parser.GetValue(YencLine::Part) != (Sequential() ? m_beginLines : m_part))
            SetError();
        if (parsed && m_parser.Has(YencLine::Pcrc32) && m_parser.GetValue(YencLine::Pcrc32) != m_partCrc.Value())
            Fault(DecodeFault::PartCrc, m_part);
        if (m_current >= 0) {
            ReceivedPart& p = m_parts[size_t(m_current)];
            p.ended = true;
            p.crc = m_partCrc.Value();
            p.bytes = m_partBytes;
        }
        FoldPart();
        // Placed, the file is whole when its parts have brought every byte, in
        // whatever order and with whatever repeats; else when the parts are counted.
        const bool whole =
            Sequential() ? (m_total < 0 && m_size == m_decoded) || (m_total >= 0 && m_beginLines == uint64_t(m_total))
                         : m_coveredBytes >= m_size;
        if (whole) {
            m_state = kDone;
            m_lonePartPossible = false;
            // The file's CRC is the whole file's: a part given alone is not judged by it.
            // Placed, the parts' CRCs are taken in the order of their places.
            uint32_t crc = m_fileCrc.Value();
            const bool known = Sequential() || PlacedFileCrc(crc);
            if (parsed && known && m_parser.Has(YencLine::Crc32) && m_parser.GetValue(YencLine::Crc32) != crc)
                Fault(DecodeFault::FileCrc);
        } else {
            m_state = kBegin;
        }
    }

    YencLine m_parser;
    int m_state = kBegin;
    uint64_t m_lineLength = 0;
    bool m_multipart = false;
    uint64_t m_size = 0;
    uint64_t m_firstSize = 0; // the first =ybegin's size: every part names the same file
    int64_t m_total = -1;
    uint64_t m_beginLines = 0;
    uint64_t m_part = 0; // the latest =ybegin's part number
    uint64_t m_decoded = 0;
    uint64_t m_written = 0; // bytes given out: never more than the size
    uint64_t m_end = 0;
    uint64_t m_partSize = 0;
    uint64_t m_partStart = 0; // m_decoded when the current part began
    uint64_t m_partBytes = 0; // decoded since the part CRC was last folded into the file CRC
    bool m_lonePartPossible = false;
    bool m_otherError = false;
    std::vector<ReceivedPart> m_parts;
    Spans m_spans; // the bytes the parts brought
    uint64_t m_coveredBytes = 0;
    ptrdiff_t m_current = -1; // the current part's entry in m_parts (-1: none)
    bool m_partsJudged = false;
    bool m_placing = false;
    bool m_joined = false;
    uint64_t m_place = 0;       // placed: where the current part's data begins in the file
    uint64_t m_outputPlace = 0; // placed: where the last data line's bytes went
    uint64_t m_placedEnd = 0;   // placed: the end of the bytes given
    Crc32 m_fileCrc;
    BlockCrc m_partCrc;
};

MimeDecoderX* NewYencDecoder(MimeMap* map) { return new YencDecoder(map); }

} // namespace mimedecoder
