#include "filters/SearchTarget.h"

#include "base/Regexp.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "display/text/TextBufStream.h"
#include "platform/CodePage.h"

#include <cstring>

namespace globalsearch {

// The next run of word characters from the cursor into `word`; false at the end.
bool NextBodyWord(TextCursor& at, std::string& word)
{
    word.clear();
    while (!at.AtEnd() && !IsFilterWordChar((unsigned char)at.Current()))
        at.Next();
    while (!at.AtEnd() && IsFilterWordChar((unsigned char)at.Current())) {
        word += at.Current();
        at.Next();
    }
    return !word.empty();
}

bool IsWord(const std::string& text, const FilterWord& word, bool caseSensitive)
{
    const FilterWord field{text.c_str(), uint32_t(text.size()), false, false};
    return SameFilterWord(field, word, caseSensitive);
}

} // namespace globalsearch

using namespace globalsearch;

GlobalSearchTarget::GlobalSearchTarget(SearchArticle& article)
    : MailSearchTarget(article.GetMessage().GetFields()), m_article(article)
{
    TokenizeAll(nullptr);
}

bool GlobalSearchTarget::FieldRange(const char* name, int id, int& first, int& end, uint32_t& flags)
{
    if (id == kBodyField || id == kRawBodyField) {
        flags = 0;
        first = HeaderCount() + (id == kRawBodyField);
        end = first + 1;
        return true;
    }
    return MailSearchTarget::FieldRange(name, id, first, end, flags);
}

void GlobalSearchTarget::LoadBody(int field)
{
    if (m_bodyField == field)
        return;
    {
        OTextBufStream out(m_body);
        m_article.GetMessage().DecodePart(field != HeaderCount(), out);
    }
    m_bodyField = field;
}

bool GlobalSearchTarget::MatchFieldPhrase(int field, uint32_t flags, const FilterWord* phrase, uint32_t count,
                                          bool whole, bool caseSensitive)
{
    if (field < HeaderCount())
        return MailSearchTarget::MatchFieldPhrase(field, flags, phrase, count, whole, caseSensitive);
    LoadBody(field);
    return MatchBodyPhrase(phrase, count, whole, caseSensitive);
}

bool GlobalSearchTarget::MatchFieldRegex(int field, uint32_t flags, Regexp& regexp, bool whole, bool caseSensitive)
{
    if (field < HeaderCount())
        return MailSearchTarget::MatchFieldRegex(field, flags, regexp, whole, caseSensitive);
    LoadBody(field);
    return MatchBodyRegex(regexp, whole, caseSensitive);
}

bool GlobalSearchTarget::MatchBodyPhrase(const FilterWord* phrase, uint32_t count, bool whole, bool caseSensitive)
{
    if (count == 0)
        return false;
    TextCursor at = m_body.CursorAt(0);
    if (whole) {
        // The phrase is the whole body: from its first word, with nothing after it.
        for (uint32_t i = 0; i < count; ++i) {
            if (!NextBodyWord(at, m_word) || !IsWord(m_word, phrase[i], caseSensitive))
                return false;
        }
        return !NextBodyWord(at, m_word);
    }
    while (NextBodyWord(at, m_word)) {
        if (!IsWord(m_word, phrase[0], caseSensitive))
            continue;
        TextCursor ahead = at;
        uint32_t i = 1;
        while (i < count && NextBodyWord(ahead, m_nextWord) && IsWord(m_nextWord, phrase[i], caseSensitive))
            ++i;
        if (i == count)
            return true;
    }
    return false;
}

bool GlobalSearchTarget::MatchBodyRegex(Regexp& regexp, bool whole, bool caseSensitive)
{
    const platform::CodePage& page = platform::CodePage::Active();
    TextCursor at = m_body.CursorAt(0);
    m_lowered.reserve(4096);
    while (!at.AtEnd()) {
        m_lowered.clear();
        while (!at.AtEnd() && at.Current() != '\r' && at.Current() != '\n') {
            m_lowered += at.Current();
            at.Next();
        }
        if (!at.AtEnd()) {
            const char brk = at.Current();
            at.Next();
            if (brk == '\r' && !at.AtEnd() && at.Current() == '\n')
                at.Next();
        }
        if (!caseSensitive) {
            for (char& c : m_lowered)
                c = char(page.ToLower((unsigned char)c));
        }
        if (whole) {
            // Only a body of one line, matched from its start to its end.
            return at.AtEnd() && FilterRegexSearch(regexp, m_lowered.c_str()) && regexp.MatchStart(0) == 0 &&
                   size_t(regexp.MatchEnd(0)) == std::strlen(m_lowered.c_str());
        }
        if (FilterRegexSearch(regexp, m_lowered.c_str()))
            return true;
    }
    return false;
}

bool MatchStoredMessage(SearchArticle& article, const std::string& expression)
{
    return StoredMessageMatcher(expression).Matches(article);
}

StoredMessageMatcher::StoredMessageMatcher(const std::string& expression)
    : m_program(FilterProgram::Compile(FILTER_SET_USENET, expression))
{
}

StoredMessageMatcher::~StoredMessageMatcher() = default;

bool StoredMessageMatcher::Matches(SearchArticle& article) const
{
    if (!m_program || !m_program->IsValid())
        return false;
    if (article.IsBodyStored()) {
        GlobalSearchTarget target(article);
        return m_program->Evaluate(target, article.GetLineCount());
    }
    MsgFields fields;
    fields.Set(MsgField::Subject, article.GetSubject());
    fields.Set(MsgField::From, article.GetFrom());
    MailSearchTarget target(fields);
    target.TokenizeAll(nullptr);
    return m_program->Evaluate(target, article.GetLineCount());
}
