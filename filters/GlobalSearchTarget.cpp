#include "filters/SearchTarget.h"

#include "base/Regexp.h"
#include "content/Message.h"
#include "content/MessageText.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"

#include <cstring>
#include <sstream>

namespace globalsearch {

// The header fields as the message carries them, as the filters read them on arrival
// (the message's own fields are decoded for its locale).
MsgFields ReceivedFields(Message& message)
{
    MsgFields fields;
    message.LoadFields(fields, false);
    return fields;
}

} // namespace globalsearch

GlobalSearchTarget::GlobalSearchTarget(SearchArticle& article)
    : MailSearchTarget(globalsearch::ReceivedFields(article.GetMessage())), m_article(article), m_bodyArena(4000)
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
    const bool raw = field != HeaderCount();
    Message& message = m_article.GetMessage();
    std::ostringstream out;
    RenderOptions options;
    options.raw = raw;
    uint32_t locale = LocaleForAnsiText(message.GetLocaleId());
    message.DecodePart(options, out, locale);
    // The decoded text is in the charset of the locale its part chose; the user's words
    // are in the ANSI page. The raw body is the stored bytes as they are.
    m_body = raw ? out.str() : LocaleTextToAnsi(out.str(), locale);
    m_bodyField = field;
    m_bodyWords.clear();
    m_bodyArena.Reset();
    m_bodyCut = false;
}

bool GlobalSearchTarget::MatchFieldPhrase(int field, uint32_t flags, const FilterWord* phrase, uint32_t count,
                                          bool whole, bool caseSensitive)
{
    if (field < HeaderCount())
        return MailSearchTarget::MatchFieldPhrase(field, flags, phrase, count, whole, caseSensitive);
    LoadBody(field);
    if (!m_bodyCut) {
        // The body is cut into words as the header fields are, once per body.
        FILTScanner scanner(m_bodyArena, m_bodyWords, m_body, false);
        while (scanner.NextToken() != 0) {
        }
        m_bodyCut = true;
    }
    // With whole the phrase is the body's every word: from the first, nothing after it.
    return MatchPhraseWords(m_bodyWords.data(), uint32_t(m_bodyWords.size()), phrase, count, whole, caseSensitive);
}

bool GlobalSearchTarget::MatchFieldRegex(int field, uint32_t flags, Regexp& regexp, bool whole, bool caseSensitive)
{
    if (field < HeaderCount())
        return MailSearchTarget::MatchFieldRegex(field, flags, regexp, whole, caseSensitive);
    LoadBody(field);
    return MatchBodyRegex(regexp, whole, caseSensitive);
}

bool GlobalSearchTarget::MatchBodyRegex(Regexp& regexp, bool whole, bool caseSensitive)
{
    const platform::CodePage& page = platform::CodePage::Active();
    const std::string_view body = m_body;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view line = body.substr(at, end - at);
        at = end;
        if (at < body.size())
            at += body.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        m_lowered = caseSensitive ? std::string(line) : page.Lower(line);
        if (whole) {
            // Only a body of one line, matched from its start to its end.
            return at >= body.size() && FilterRegexSearch(regexp, m_lowered.c_str()) && regexp.MatchStart(0) == 0 &&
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
    MailSearchTarget target(fields, false);
    target.TokenizeAll(nullptr);
    return m_program->Evaluate(target, article.GetLineCount());
}
