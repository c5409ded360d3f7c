// Reply prefixes ("Re:" and the words of [Article] ReplyPrefixes): stripped when
// subjects are compared, sorted, threaded and filtered. The setting is read once, on
// first use.
#pragma once

#include "base/ModuleStatics.h"

#include <string>
#include <string_view>
#include <vector>

class ReplyPrefixes {
public:
    ReplyPrefixes();

    // The length of the prefix word that the text begins with, when a ':' follows it
    // at once; 0 otherwise. Allocates nothing: it runs for every subject compared,
    // sorted or threaded, from several threads at once.
    size_t PrefixLength(const char* text) const;
    bool IsPrefix(std::string_view word) const;

private:
    std::vector<std::string> m_words;  // lower-cased
    size_t m_longest = 0;
};

extern GModuleStatics<ReplyPrefixes> g_replyPrefixes;

// The subject begins with a prefix word immediately followed by ':'.
bool HasReplyPrefix(const char* subject);
// Just after all leading prefixes, each with its ':' and the blanks after it (tabs
// stay).
const char* SkipReplyPrefixes(const char* subject);
// The word is one of the prefix words, without regard to case.
bool IsReplyPrefix(const char* word);
// "Re: " and the subject without its leading prefixes.
std::string MakeReplySubject(const char* subject);
