#include "platform/CodePage.h"

#include <cstdlib>

namespace platform {

namespace {

struct CaseTables {
    unsigned char lower[256];
    unsigned char upper[256];
};

// Windows-1252: ASCII letters, the Latin-1 letters of A0–FF and the five letter
// pairs of the 80–9F block.
CaseTables Make1252()
{
    CaseTables t;
    for (int i = 0; i < 256; ++i)
        t.lower[i] = t.upper[i] = (unsigned char)i;
    auto pair = [&](int up, int lo) {
        t.lower[up] = (unsigned char)lo;
        t.upper[lo] = (unsigned char)up;
    };
    for (int c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            pair(c, c + 32);
    pair(0x8A, 0x9A);
    pair(0x8C, 0x9C);
    pair(0x8E, 0x9E);
    pair(0x9F, 0xFF);
    return t;
}

const CaseTables& Tables()
{
    static const CaseTables tables = Make1252();
    return tables;
}

} // namespace

unsigned AnsiCodePage()
{
    static const unsigned cp = [] {
        const char* env = getenv("PELBO_ACP");
        unsigned v = env ? unsigned(strtoul(env, nullptr, 10)) : 0;
        return v ? v : 1252u;
    }();
    return cp;
}

unsigned char AnsiToLower(unsigned char c) { return Tables().lower[c]; }
unsigned char AnsiToUpper(unsigned char c) { return Tables().upper[c]; }

int AnsiCompareNoCase(const char* a, const char* b)
{
    const unsigned char* pa = (const unsigned char*)a;
    const unsigned char* pb = (const unsigned char*)b;
    for (;; ++pa, ++pb) {
        unsigned char ca = AnsiToLower(*pa), cb = AnsiToLower(*pb);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

} // namespace platform
