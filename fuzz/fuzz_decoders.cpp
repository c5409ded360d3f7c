// Every transfer decoder reads a crafted part through DecodeToStream (lines and
// 4096-byte chunks, the map's pending bytes, both CRCs of yEnc) and line by line (its
// output placed in a file or not), and the quoted-printable loops against each other.
#include "content/MimeDecoder.h"
#include "content/MimeMap.h"
#include "fuzz/FuzzSetup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kTypes[] = {0, 2, 3, 4, 7, 8};
    int type = kTypes[data[0] % 6];
    bool withMap = data[0] & 0x80;
    size_t step = 1 + data[1] * 37u;
    std::string part(reinterpret_cast<const char*>(data + 2), size - 2);

    CharsetMgrX& r = FuzzRegistry();
    std::unique_ptr<MimeMap> map;
    if (withMap)
        map.reset(MimeMap::Create(*r.FindByName("cp932", true), *r.GetUtf8(), false));
    size_t position = 0;
    PartSource source = [&](void* buffer, uint32_t n) -> uint32_t {
        size_t take = std::min<size_t>({n, step, part.size() - position});
        memcpy(buffer, part.data() + position, take);
        position += take;
        return uint32_t(take);
    };
    std::ostringstream out;
    DecodeOptions options;
    options.quoteFrom = data[1] & 1;
    options.endWithLineBreak = data[1] & 2;
    DecodeToStream(type, map.get(), source, out, options);

    // Line by line, the output placed in its file when the input asks: every run then
    // lies inside the file the layout makes, never past the largest placed size.
    MimeDecoderRef decoder(type, nullptr, data[1] & 4, data[1] & 8);
    if (data[1] & 16)
        decoder.PlaceOutput(data[1] & 32);
    uint64_t low = UINT64_MAX, reach = 0;
    size_t start = 0;
    while (start < part.size()) {
        size_t end = part.find('\n', start);
        end = end == std::string::npos ? part.size() : end + 1;
        std::vector<unsigned char> buffer(decoder.MaxOutput(end - start));
        size_t n = decoder.Decode(reinterpret_cast<const unsigned char*>(part.data()) + start, end - start, buffer.data());
        if (n > buffer.size())
            __builtin_trap();
        if (n) {
            low = std::min(low, decoder.OutputOffset());
            reach = std::max(reach, decoder.OutputOffset() + n);
        }
        start = end;
    }
    decoder.Finish();
    const PlacedLayout layout = decoder.PlacedFile();
    if (layout.placed &&
        (layout.size > (uint64_t(1) << 40) || (reach && (low < layout.from || reach > layout.from + layout.size))))
        __builtin_trap();
    (void)DescribeDecodeFaults(decoder.Faults());

    // Every quoted-printable loop the processor runs gives the plain words loop's bytes
    // for each line of the part, and writes nothing past an output as long as the line.
    const bool keepSoft = data[1] & 4, underscore = data[1] & 8;
    for (start = 0; start < part.size();) {
        size_t end = part.find('\n', start);
        end = end == std::string::npos ? part.size() : end + 1;
        const unsigned char* line = reinterpret_cast<const unsigned char*>(part.data()) + start;
        const size_t n = end - start;
        std::vector<unsigned char> plain(n + 64, 0xA5), wide(n + 64, 0xA5);
        const size_t expected = DecodeQuotedPrintable(QpLoop::Words, line, n, plain.data(), keepSoft, underscore);
        for (QpLoop loop : {QpLoop::Shuffle32, QpLoop::Compress64}) {
            if (!QpLoopAvailable(loop))
                continue;
            std::fill(wide.begin(), wide.end(), 0xA5);
            const size_t got = DecodeQuotedPrintable(loop, line, n, wide.data(), keepSoft, underscore);
            if (got != expected || memcmp(wide.data(), plain.data(), got) != 0)
                __builtin_trap();
            for (size_t k = n; k < wide.size(); ++k)
                if (wide[k] != 0xA5)
                    __builtin_trap();
        }
        start = end;
    }
    return 0;
}
