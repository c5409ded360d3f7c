/*
 * Splits the configured prefix list into lower-cased words and matches the start of a subject
 * against them. The constructor fills the word list and the longest length, which the const
 * lookups then only read. PrefixLength isolates the text before the first colon and asks IsPrefix;
 * SkipReplyPrefixes repeats that until no prefix is left.
 */
#include "content/ReplyPrefixes.h"

#include "base/StringUtil.h"
#include "platform/CodePage.h"
#include "settings/Params.h"

#include <cstring>

GModuleStatics<ReplyPrefixes> g_replyPrefixes;

namespace replyprefixes {
constexpr size_t kStackWord = 64;
}
using replyprefixes::kStackWord;

ReplyPrefixes::ReplyPrefixes()
{
    std::string text = GetParamString(PRM_Article_ReplyPrefixes);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(" ,", pos);
        if (end == std::string::npos)
            end = text.size();
        // Adjacent separators give an empty piece, which is dropped: "Re, AW" yields "re" and
        // "aw".
        if (end > pos) {
            m_words.push_back(ToLower(std::string_view(text).substr(pos, end - pos)));
            m_longest = std::max(m_longest, end - pos);
        }
        pos = end + 1;
    }
}

size_t ReplyPrefixes::PrefixLength(const char* text) const
{
    const char* colon = strchr(text, ':');
    if (!colon || colon == text)
        return 0;
    // A blank before the colon counts towards the word, so "Re : x" gives n = 3 and matches
    // nothing.
    const size_t n = size_t(colon - text);
    return n <= m_longest && IsPrefix(std::string_view(text, n)) ? n : 0;
}

bool ReplyPrefixes::IsPrefix(std::string_view word) const
{
    if (word.empty() || word.size() > m_longest)
        return false;
    // The words are few and short: a piece of the subject is lowered into a buffer on
    // the stack (a shared scratch buffer would race between threads).
    char lowered[kStackWord];
    // Reached only when some configured word is itself longer than the buffer, since m_longest has
    // already turned away longer input.
    if (word.size() > sizeof lowered) {
        const std::string lower = ToLower(word);
        for (const std::string& prefix : m_words)
            if (prefix == lower)
                return true;
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i)
        lowered[i] = char(platform::AnsiToLower(uint8_t(word[i])));
    const std::string_view lower(lowered, word.size());
    for (const std::string& prefix : m_words)
        if (prefix == lower)
            return true;
    return false;
}

bool HasReplyPrefix(const char* subject) { return g_replyPrefixes->PrefixLength(subject) != 0; }

const char* SkipReplyPrefixes(const char* subject)
{
    const char* p = subject;
    // "Re: re: Hi" advances to "re: Hi", then to "Hi", where length 0 ends the loop.
    while (size_t n = g_replyPrefixes->PrefixLength(p)) {
        p += n + 1;
        while (*p == ' ')
            ++p;
    }
    return p;
}

bool IsReplyPrefix(const char* word) { return g_replyPrefixes->IsPrefix(word); }

std::string MakeReplySubject(const char* subject) { return std::string("Re: ") + SkipReplyPrefixes(subject); }
