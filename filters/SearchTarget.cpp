/*
 * Tests filter terms, either word phrases or regular expressions, against the fields of one
 * message. The base class walks a range of field indexes and stops at the first hit; the Usenet
 * and mail targets say which fields a term covers and deliver their words or text. The words of
 * all fields lie in one shared list, in which each field keeps its range. Phrase matching
 * therefore needs the fields tokenized first, while regular expressions read the text directly.
 */
#include "filters/SearchTarget.h"

#include "base/Regexp.h"
#include "base/StartLog.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "content/ReplyPrefixes.h"
#include "platform/CodePage.h"

#include <cstring>

bool SameFilterWord(const FilterWord& field, const FilterWord& word, bool caseSensitive)
{
    // Tested first so that the comparison stays within the field's word. A prefix word "mail"
    // takes "mailing"; otherwise the lengths must agree.
    if (word.prefix ? field.length < word.length : field.length != word.length)
        return false;
    // A word with hasUpper set is compared exactly even when the term ignores case.
    if (caseSensitive || word.hasUpper)
        return std::memcmp(field.text, word.text, word.length) == 0;
    return platform::CodePage::Active().EqualNoCase(field.text, word.text, word.length);
}

bool FilterRegexSearch(Regexp& regexp, const char* text)
{
    if (regexp.Match(text))
        return true;
    // The caller sees the same false as for a plain miss, so only the log tells the two apart.
    if (regexp.StepLimitReached())
        StartLog::Write("Filter: a regular expression search was stopped at its step limit and counts as no match");
    return false;
}

// Looks for the phrase as consecutive words: with 5 words and a phrase of 2, the start runs from 0
// to 3. A whole match needs equal counts, which leaves start 0 alone. An empty phrase matches
// nothing.
bool MatchPhraseWords(const FilterWord* words, uint32_t wordCount, const FilterWord* phrase, uint32_t count,
                      bool whole, bool caseSensitive)
{
    if (count == 0 || wordCount < count)
        return false;
    if (whole && wordCount != count)
        return false;
    for (uint32_t at = 0; at + count <= wordCount; ++at) {
        uint32_t i = 0;
        while (i < count && SameFilterWord(words[at + i], phrase[i], caseSensitive))
            ++i;
        if (i == count)
            return true;
        if (whole)
            break;
    }
    return false;
}

// The range is an index and a count, not a pointer, because m_words may move as later fields add
// to it. With 10 words before and 13 after, first is 10 and count is 3.
FilterWordRange MsgFilterSearchTarget::TokenizeField(std::string_view text, FilterWordLookup* lookup)
{
    FilterWordRange range;
    range.first = uint32_t(m_words.size());
    FILTScanner scanner(m_arena, m_words, text, false);
    while (scanner.NextToken() != 0) {
        if (lookup)
            lookup->Lookup(m_words.back());
    }
    range.count = uint32_t(m_words.size()) - range.first;
    return range;
}

// Ranges given out earlier are void afterwards, so the fields must be tokenized again before the
// next phrase match.
void MsgFilterSearchTarget::ClearWords()
{
    m_words.clear();
    m_arena.Reset();
}

bool MsgFilterSearchTarget::MatchPhrase(const char* fieldName, int fieldId, const FilterWord* phrase, uint32_t count,
                                        bool whole, bool caseSensitive)
{
    // Without a field name all fields are tried and no flags narrow them; a name the target does
    // not know is no match.
    int first = 0;
    int end = FieldCount();
    uint32_t flags = 0;
    if (fieldName && !FieldRange(fieldName, fieldId, first, end, flags))
        return false;
    for (int field = first; field < end; ++field) {
        if (MatchFieldPhrase(field, flags, phrase, count, whole, caseSensitive))
            return true;
    }
    return false;
}

bool MsgFilterSearchTarget::MatchRegex(const char* fieldName, int fieldId, Regexp& regexp, bool whole,
                                       bool caseSensitive)
{
    int first = 0;
    int end = FieldCount();
    uint32_t flags = 0;
    if (fieldName && !FieldRange(fieldName, fieldId, first, end, flags))
        return false;
    for (int field = first; field < end; ++field) {
        if (MatchFieldRegex(field, flags, regexp, whole, caseSensitive))
            return true;
    }
    return false;
}

bool MsgFilterSearchTarget::MatchFieldPhrase(int field, uint32_t flags, const FilterWord* phrase, uint32_t count,
                                             bool whole, bool caseSensitive)
{
    FilterWordRange range;
    bool isSubject = false;
    if (!FieldWords(field, flags, range, isSubject))
        return false;
    const FilterWord* words = m_words.data() + range.first;
    uint32_t wordCount = range.count;
    // Lets a whole-subject phrase match replies too. Other phrases need no such step, as they may
    // start at any word.
    if (whole && isSubject) {
        while (wordCount > 0 && IsReplyPrefix(words->text)) {
            ++words;
            --wordCount;
        }
    }
    return MatchPhraseWords(words, wordCount, phrase, count, whole, caseSensitive);
}

bool MsgFilterSearchTarget::MatchFieldRegex(int field, uint32_t flags, Regexp& regexp, bool whole, bool caseSensitive)
{
    std::string_view text;
    bool isSubject = false;
    if (!FieldText(field, flags, text, isSubject))
        return false;
    // The copy gives the search a zero-terminated string, which a string_view does not promise.
    m_lowered.assign(text);
    const char* start = m_lowered.c_str();
    if (whole && isSubject)
        start = SkipReplyPrefixes(start);
    if (!caseSensitive) {
        // The pattern was lower-cased the same way, whole characters in any script.
        m_lowered = platform::CodePage::Active().Lower(start);
        // The assignment replaced the text that start pointed into; the new one already begins
        // after the reply prefixes.
        start = m_lowered.c_str();
    }
    if (!FilterRegexSearch(regexp, start))
        return false;
    // Offsets count from start. In "abc" a match from 0 to 3 is whole, one from 0 to 2 is not.
    return !whole || (regexp.MatchStart(0) == 0 && size_t(regexp.MatchEnd(0)) == std::strlen(start));
}

void UsenetSearchTarget::SetFields(FilterWordLookup* lookup, std::string_view subject, std::string_view author,
                                   std::string_view newsgroups, std::string_view messageId)
{
    ClearWords();
    // This order fixes the indexes that FieldRange returns, and FieldWords and FieldText rely on
    // the subject being 0.
    const std::string_view texts[4] = {subject, author, newsgroups, messageId};
    for (int i = 0; i < 4; ++i) {
        m_text[i].assign(texts[i]);
        m_range[i] = TokenizeField(m_text[i], lookup);
    }
}

bool UsenetSearchTarget::FieldRange(const char*, int id, int& first, int& end, uint32_t& flags)
{
    flags = 0;
    switch (id) {
    case MsgField::Subject: first = 0; break;
    case MsgField::From: first = 1; break;
    case MsgField::Newsgroups: first = 2; break;
    case MsgField::MessageId: first = 3; break;
    // A term on a header other than these four never matches here.
    default: return false;
    }
    end = first + 1;
    return true;
}

bool UsenetSearchTarget::FieldWords(int field, uint32_t, FilterWordRange& words, bool& isSubject)
{
    if (field < 0 || field >= 4)
        return false;
    words = m_range[field];
    isSubject = field == 0;
    return true;
}

bool UsenetSearchTarget::FieldText(int field, uint32_t, std::string_view& text, bool& isSubject)
{
    if (field < 0 || field >= 4)
        return false;
    text = m_text[field];
    isSubject = field == 0;
    return true;
}

MailSearchTarget::MailSearchTarget(const MsgFields& fields, bool received)
{
    for (uint32_t sequence = 0; sequence < fields.Count(); ++sequence) {
        std::string name = fields.NameAt(sequence);
        if (name.empty() && fields.ValueAt(sequence).empty())
            continue;  // a removed field
        Field field;
        field.id = MsgField::FindId(name);
        // As the user reads it and types words: encoded words decoded, in the ANSI page.
        field.value = received ? DecodeHeaderToAnsi(fields.ValueAt(sequence)) : fields.ValueAt(sequence);
        field.name = std::move(name);
        m_fields.push_back(std::move(field));
    }
}

// Must run before MatchPhrase, as the constructor stores the texts without their words.
void MailSearchTarget::TokenizeAll(FilterWordLookup* lookup)
{
    ClearWords();
    for (Field& field : m_fields)
        field.words = TokenizeField(field.value, lookup);
}

// Terms on any sender or any recipient span all fields, and this check passes over those whose id
// lacks the flags. Flags of 0 take every field.
bool MailSearchTarget::Takes(int field, uint32_t flags) const
{
    if (field < 0 || field >= int(m_fields.size()))
        return false;
    return flags == 0 || MsgField::HasFlags(m_fields[size_t(field)].id, flags);
}

bool MailSearchTarget::FieldRange(const char* name, int id, int& first, int& end, uint32_t& flags)
{
    flags = 0;
    first = 0;
    end = int(m_fields.size());
    if (id == kAnyRecipient) {
        flags = 32;
        return true;
    }
    if (id == kAnySender) {
        flags = 16;
        return true;
    }
    if (id == kAnyHeader)
        return true;
    // A plain name covers one field: when a header is repeated, only the first is searched.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (platform::AnsiCompareNoCase(m_fields[i].name.c_str(), name) == 0) {
            first = int(i);
            end = first + 1;
            return true;
        }
    }
    return false;
}

bool MailSearchTarget::FieldWords(int field, uint32_t flags, FilterWordRange& words, bool& isSubject)
{
    if (!Takes(field, flags))
        return false;
    words = m_fields[size_t(field)].words;
    // Known by its id, since a mail subject can stand at any index.
    isSubject = m_fields[size_t(field)].id == MsgField::Subject;
    return true;
}

bool MailSearchTarget::FieldText(int field, uint32_t flags, std::string_view& text, bool& isSubject)
{
    if (!Takes(field, flags))
        return false;
    text = m_fields[size_t(field)].value;
    isSubject = m_fields[size_t(field)].id == MsgField::Subject;
    return true;
}
