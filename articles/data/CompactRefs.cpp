#include "articles/data/CompactRefs.h"

#include "base/Format.h"
#include "base/Hash.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

int BuildRefHashes(std::string_view references, std::string& text, std::vector<uint32_t>* hashes, bool withParent)
{
    // The identifiers first, newest first, then their hashes side by side.
    std::string_view ids[kMaxRefHashes];
    size_t count = 0;
    size_t end = references.size();
    while (count < size_t(kMaxRefHashes)) {
        // memrchr: the identifiers are found from the end, a few hundred bytes a header.
        const void* closeAt = end == 0 ? nullptr : memrchr(references.data(), '>', end);
        if (!closeAt || closeAt == references.data())
            break;
        const size_t close = size_t(static_cast<const char*>(closeAt) - references.data());
        const void* openAt = memrchr(references.data(), '<', close);
        if (!openAt)
            break;
        const size_t open = size_t(static_cast<const char*>(openAt) - references.data());
        std::string_view id = references.substr(open, close - open + 1);
        // The hash has always ended at a NUL inside an identifier.
        if (const void* nul = std::memchr(id.data(), '\0', id.size()))
            id = id.substr(0, size_t(static_cast<const char*>(nul) - id.data()));
        ids[count++] = id;
        end = open;
    }
    int32_t values[kMaxRefHashes];
    HashStringPrimes(ids, count, values);
    std::vector<uint32_t> own;
    std::vector<uint32_t>& found = hashes ? *hashes : own;
    found.assign(values, values + count);

    const size_t skip = withParent ? 0 : 1;
    const int written = count > skip ? int(count - skip) : 0;
    text.clear();
    if (written <= 0)
        return int(count);
    // "# %2d" and " %x" each, written by hand: this runs for every header received.
    text += "# ";
    if (written < 10)
        text += ' ';
    else
        text += char('0' + written / 10);
    text += char('0' + written % 10);
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = skip; i < count; ++i) {
        char item[10];
        char* at = item + sizeof item;
        uint32_t value = uint32_t(values[i]);
        do {
            *--at = kDigits[value & 0xF];
            value >>= 4;
        } while (value != 0);
        *--at = ' ';
        text.append(at, size_t(item + sizeof item - at));
    }
    return int(count);
}

std::string FormatRefCount(int count)
{
    return count <= 0 ? std::string() : Format("# %2d", count);
}
