#include "articles/data/CompactRefs.h"

#include "base/Format.h"
#include "base/Hash.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

int BuildRefHashes(const std::string& references, std::string& text, std::vector<uint32_t>* hashes,
                   bool withParent)
{
    std::vector<uint32_t> own;
    std::vector<uint32_t>& found = hashes ? *hashes : own;
    found.clear();
    size_t end = references.size();
    while (found.size() < size_t(kMaxRefHashes)) {
        size_t close = end == 0 ? std::string::npos : references.rfind('>', end - 1);
        if (close == std::string::npos || close == 0)
            break;
        size_t open = references.rfind('<', close - 1);
        if (open == std::string::npos)
            break;
        const size_t length = close - open + 1;
        char id[256];
        if (length < sizeof id) {
            // Most identifiers fit here: no heap copy per reference.
            std::memcpy(id, references.data() + open, length);
            id[length] = '\0';
            found.push_back(uint32_t(HashStringPrime(id)));
        } else {
            found.push_back(uint32_t(HashStringPrime(references.substr(open, length).c_str())));
        }
        end = open;
    }
    size_t skip = withParent ? 0 : 1;
    int written = found.size() > skip ? int(found.size() - skip) : 0;
    text = FormatRefCount(written);
    char item[16];
    for (size_t i = skip; i < found.size(); ++i)
        text.append(item, size_t(std::snprintf(item, sizeof item, " %" PRIx32, found[i])));
    return int(found.size());
}

std::string FormatRefCount(int count)
{
    return count <= 0 ? std::string() : Format("# %2d", count);
}
