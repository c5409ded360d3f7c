/*
 * Maps random tokens to page entries and converts a token with a section number to marker text and
 * back. Register issues the token that FormatSource writes out; Resolve goes the other way,
 * parsing the text, looking up the token and checking the section against the page's part count.
 * Once an entry is erased, its markers resolve to nothing.
 */
#include "display/article/PageRegistry.h"

#include <sys/random.h>

#include <cinttypes>
#include <cstdio>
#include <random>

PageRegistry& PageRegistry::Get()
{
    static PageRegistry registry;
    return registry;
}

namespace pageregistry {

uint64_t RandomToken()
{
    uint64_t token = 0;
    // A failed or short read falls through to the generator below, which is seeded once and then
    // kept.
    if (getrandom(&token, sizeof token, 0) == ssize_t(sizeof token))
        return token;
    static std::mt19937_64 fallback{std::random_device{}()};
    return fallback();
}

} // namespace pageregistry

uint64_t PageRegistry::Register(ArticlePictures* pictures, HtmlSectionIndeces* sections, int32_t partCount)
{
    // Random rather than counted: a marker in a message's own HTML cannot name the
    // page of another message by guessing the next number.
    uint64_t token = 0;
    // Zero is the start value, so the loop draws at least once, and draws again on zero or a token
    // in use.
    while (token == 0 || m_pages.count(token) != 0)
        token = pageregistry::RandomToken();
    m_pages[token] = PageEntry{pictures, sections, partCount};
    return token;
}

void PageRegistry::Unregister(uint64_t token) { m_pages.erase(token); }

void PageRegistry::ForgetPictures(const ArticlePictures* pictures)
{
    // erase returns the following iterator, so the loop never steps from an erased entry.
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = it->second.pictures == pictures ? m_pages.erase(it) : std::next(it);
}

const PageEntry* PageRegistry::Find(uint64_t token) const
{
    auto it = m_pages.find(token);
    return it == m_pages.end() ? nullptr : &it->second;
}

std::string PageRegistry::FormatSource(uint64_t token, uint32_t section)
{
    // The longest text is 16 + 1 + 10 characters and the terminator, 28 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%016" PRIx64 ".%" PRIu32, token, section);
    return text;
}

bool PageRegistry::ParseSource(const std::string& source, uint64_t& token, uint32_t& section)
{
    constexpr size_t kTokenDigits = 16;
    const size_t dot = source.find('.');
    if (dot != kTokenDigits || dot + 1 == source.size())
        return false;
    uint64_t t = 0;
    for (size_t i = 0; i < dot; ++i) {
        const char c = source[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        t = t * 16 + uint64_t(digit);
    }
    uint64_t s = 0;
    for (size_t i = dot + 1; i < source.size(); ++i) {
        const char c = source[i];
        if (c < '0' || c > '9')
            return false;
        s = s * 10 + uint64_t(c - '0');
        // Testing after each digit keeps s within 32 bits, so the next multiplication cannot
        // overflow 64 bits however long the text is.
        if (s > UINT32_MAX)
            return false;
    }
    // The outputs are written only after the whole text has parsed.
    token = t;
    section = uint32_t(s);
    return true;
}

const PageEntry* PageRegistry::Resolve(const std::string& source, int32_t& section) const
{
    section = -1;
    uint64_t token = 0;
    uint32_t index = 0;
    if (!ParseSource(source, token, index))
        return nullptr;
    const PageEntry* page = Find(token);
    // Both sides are widened, so a section above INT32_MAX stays large instead of turning negative
    // and passing.
    if (!page || !page->pictures || int64_t(index) >= int64_t(page->partCount))
        return nullptr;
    section = int32_t(index);
    return page;
}
