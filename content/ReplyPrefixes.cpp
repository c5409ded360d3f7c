#include "content/ReplyPrefixes.h"

#include "base/StringUtil.h"
#include "settings/Params.h"

#include <cstring>

GModuleStatics<ReplyPrefixes> g_replyPrefixes;

ReplyPrefixes::ReplyPrefixes()
{
    std::string text = GetParamString(PRM_Article_ReplyPrefixes);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(" ,", pos);
        if (end == std::string::npos)
            end = text.size();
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
    size_t n = size_t(colon - text);
    return n <= m_longest && IsPrefix(std::string(text, n)) ? n : 0;
}

bool ReplyPrefixes::IsPrefix(const std::string& word) const
{
    std::string lower = ToLower(word);
    for (const std::string& prefix : m_words)
        if (prefix == lower)
            return true;
    return false;
}

bool HasReplyPrefix(const char* subject) { return g_replyPrefixes->PrefixLength(subject) != 0; }

const char* SkipReplyPrefixes(const char* subject)
{
    const char* p = subject;
    while (size_t n = g_replyPrefixes->PrefixLength(p)) {
        p += n + 1;
        while (*p == ' ')
            ++p;
    }
    return p;
}

bool IsReplyPrefix(const char* word) { return g_replyPrefixes->IsPrefix(word); }

std::string MakeReplySubject(const char* subject) { return std::string("Re: ") + SkipReplyPrefixes(subject); }
