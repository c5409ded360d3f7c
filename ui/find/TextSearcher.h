// Substring search over 8-bit ANSI text: a bad-character shift table built from the
// pattern's last occurrence of each byte. Used by the message list, the filters, the
// address book and the browser, over texts that can be long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TextSearcher {
public:
    // Without caseSensitive the pattern and every text byte are lower-cased through the
    // ANSI code page's case table; under UTF-8 a pattern beyond ASCII is matched against
    // the text lower-cased character by character (case keeps every length).
    TextSearcher(std::string_view pattern, bool caseSensitive);
    ~TextSearcher();
    TextSearcher(const TextSearcher&) = delete;
    TextSearcher& operator=(const TextSearcher&) = delete;

    // Find over a whole NUL-terminated (or viewed) text; see FindIn.
    bool Find(std::string_view text, size_t& position) const { return FindIn(text.data(), text.size(), position); }
    // The zero-based start of the first occurrence of the pattern within the first n
    // bytes of text. An empty pattern, or a text shorter than it, never matches.
    bool FindIn(const char* text, size_t n, size_t& position) const;

    const std::string& Pattern() const { return m_pattern; }
    bool IsCaseSensitive() const { return m_caseSensitive; }

private:
    std::string m_pattern;
    size_t m_length;
    // Indexed by unsigned bytes: a signed char from 0x80 up would index backwards.
    size_t m_shift[256];
    unsigned char m_fold[256];
    bool m_caseSensitive;
    bool m_foldText = false;  // lower-case the text whole before the search (UTF-8)
};
