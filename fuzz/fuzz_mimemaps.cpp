// Every MIME map decodes crafted message text in pieces (the unused tail goes again
// with the next piece, as a stream reader feeds it) into a destination sized by the
// map's own worst case, and encodes crafted local text into both writers.
#include "content/MimeMap.h"
#include "fuzz/FuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

MimeMap* MakeMap(uint8_t kind)
{
    CharsetMgrX& r = FuzzRegistry();
    Charset* cp1252 = r.FindByName("cp1252", true);
    Charset* cp1251 = r.FindByName("cp1251", true);
    Charset* cp932 = r.FindByName("cp932", true);
    switch (kind % 12) {
    case 0: return MimeMap::Create(*cp1252, *r.GetUtf7(), true);
    case 1: return MimeMap::Create(*cp1252, *r.GetUtf8(), true);
    case 2: return MimeMap::Create(*cp1252, *r.GetCharset(3), true);  // generic ISO-2022
    case 3: return new Iso2022jpMimeMap(*cp932, false);
    case 4: return new Iso2022gbMimeMap(*cp1252, true);
    case 5: return new Iso2022big5MimeMap(*cp1252, true);
    case 6: return MimeMap::Create(*cp1251, *r.FindByName("koi8", false), true);
    case 7: return MimeMap::Create(*cp1252, *r.FindByName("iso-8859-1", false), false);  // through UTF-16
    case 8: return MimeMap::Create(*cp932, *r.GetUtf8(), false);
    case 9: return MimeMap::Create(*cp1252, *r.GetAscii(), true);
    case 10: return MimeMap::Create(*cp932, *r.GetUtf7(), false);
    default: return MimeMap::Create(*cp1252, *cp1252, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t kind = data[0];
    std::unique_ptr<MimeMap> map(MakeMap(kind));
    size_t piece = 1 + data[1] % 64;
    data += 2;
    size = size - 2;

    std::vector<unsigned char> pending;
    for (size_t at = 0; at < size || !pending.empty();) {
        size_t take = std::min(piece, size - at);
        pending.insert(pending.end(), data + at, data + at + take);
        at += take;
        // Exactly the worst case: any write beyond it is an overflow ASan reports.
        std::vector<unsigned char> out(map->MaxDecodedBytes(pending.size()));
        size_t consumed = 0;
        size_t n = map->Decode(pending.data(), pending.size(), out.data(), consumed);
        if (n > out.size() || consumed > pending.size())
            __builtin_trap();
        pending.erase(pending.begin(), pending.begin() + ptrdiff_t(consumed));
        if (take == 0)
            break;  // the tail that never completes stays unread
    }

    std::unique_ptr<MimeMap> encoder(MakeMap(uint8_t(kind / 12u + kind)));
    SimpleMimeWriter simple;
    encoder->Encode(data, size, simple);
    FieldMimeWriter field(size & 1, "utf-8");
    encoder->Encode(data, size, field);
    return 0;
}
