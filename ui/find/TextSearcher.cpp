#include "ui/find/TextSearcher.h"

#include "platform/CodePage.h"

#include <algorithm>

TextSearcher::TextSearcher(std::string_view pattern, bool caseSensitive)
    : m_pattern(pattern), m_length(pattern.size()), m_caseSensitive(caseSensitive)
{
    const platform::CodePage& page = platform::CodePage::Active();
    // A character of several bytes changes case as a whole, which no byte table can
    // do: such a pattern is looked for in the text lower-cased first.
    m_foldText = !caseSensitive && page.IsUtf8() &&
                 std::any_of(m_pattern.begin(), m_pattern.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    for (int i = 0; i < 256; ++i)
        m_fold[i] = caseSensitive || m_foldText ? static_cast<unsigned char>(i) : page.ToLower(static_cast<unsigned char>(i));
    if (m_foldText)
        m_pattern = page.Lower(m_pattern);
    for (char& c : m_pattern)
        c = static_cast<char>(m_fold[static_cast<unsigned char>(c)]);
    std::fill(m_shift, m_shift + 256, m_length);
    for (size_t j = 0; j < m_length; ++j)
        m_shift[static_cast<unsigned char>(m_pattern[j])] = m_length - j - 1;
}

TextSearcher::~TextSearcher() = default;

bool TextSearcher::FindIn(const char* text, size_t n, size_t& position) const
{
    const size_t len = m_length;
    if (len == 0 || text == nullptr || n < len)
        return false;
    std::string folded;
    if (m_foldText) {
        folded = platform::CodePage::Active().Lower(std::string_view(text, n));
        text = folded.data();
    }
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const auto* p = reinterpret_cast<const unsigned char*>(m_pattern.data());
    const unsigned char last = p[len - 1];
    // The shifts are taken at the last pattern byte only while it mismatches; that is
    // the common case and keeps the loop to one table look-up per step. A mismatch
    // further left uses the same rule as the full comparison: max(shift, len - j).
    size_t i = len - 1;
    for (;;) {
        unsigned char c = m_fold[t[i]];
        if (c != last) {
            i += m_shift[c];
            if (i >= n)
                return false;
            continue;
        }
        size_t j = len - 1;
        size_t k = i;
        for (;;) {
            if (j == 0) {
                position = k;
                return true;
            }
            --j;
            --k;
            c = m_fold[t[k]];
            if (c != p[j])
                break;
        }
        k += std::max(m_shift[c], len - j);
        if (k >= n)
            return false;
        i = k;
    }
}
