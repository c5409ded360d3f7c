// Search targets: one message's fields, already cut into words, as the filter
// language asks about them. A target answers whether a phrase or a regular
// expression matches a named field (or any field when none is named).
#pragma once

#include "base/Arena.h"
#include "filters/FilterLanguage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Message;
class MsgFields;
class Regexp;

// Called for every word of every field while a filter run builds its target; the
// word index (the filter engine's word table) answers which filters the word names.
class FilterWordLookup {
public:
    virtual ~FilterWordLookup() = default;
    virtual void Lookup(const FilterWord& word) = 0;
};

// A search with the filter's step budget; a search that used the budget up is no
// match and leaves one line in the start log.
bool FilterRegexSearch(Regexp& regexp, const char* text);

class MsgFilterSearchTarget {
public:
    MsgFilterSearchTarget() : m_arena(1000) {}
    virtual ~MsgFilterSearchTarget() = default;
    MsgFilterSearchTarget(const MsgFilterSearchTarget&) = delete;
    MsgFilterSearchTarget& operator=(const MsgFilterSearchTarget&) = delete;

    // The requests of the filter language. Without a field name every field of
    // FieldCount is tried with flags 0; true at the first field that matches.
    bool MatchPhrase(const char* fieldName, int fieldId, const FilterWord* phrase, uint32_t count, bool whole,
                     bool caseSensitive);
    bool MatchRegex(const char* fieldName, int fieldId, Regexp& regexp, bool whole, bool caseSensitive);

    virtual bool MatchFieldRegex(int field, uint32_t flags, Regexp& regexp, bool whole, bool caseSensitive);
    virtual bool MatchFieldPhrase(int field, uint32_t flags, const FilterWord* phrase, uint32_t count, bool whole,
                                  bool caseSensitive);
    virtual int FieldCount() = 0;
    // The fields [first, end) a field name stands for, with the flags they are tried
    // with; false when the name stands for none.
    virtual bool FieldRange(const char* name, int id, int& first, int& end, uint32_t& flags) = 0;
    // A field's words or text; false to skip the field.
    virtual bool FieldWords(int field, uint32_t flags, FilterWordRange& words, bool& isSubject) = 0;
    virtual bool FieldText(int field, uint32_t flags, std::string_view& text, bool& isSubject) = 0;

    const std::vector<FilterWord>& Words() const { return m_words; }

    // Cuts the text into words (runs of letters, digits and '$'), appends them to the
    // target's words and passes each to the lookup when one is given.
    FilterWordRange TokenizeField(std::string_view text, FilterWordLookup* lookup);

protected:
    void ClearWords();

    Arena m_arena;
    std::vector<FilterWord> m_words;
    std::string m_lowered;  // a lower-cased copy of the text being searched
};

// Whether a field's word is the expression's word: a prefix word matches longer
// words, and case counts when the word has a capital or caseSensitive is set.
bool SameFilterWord(const FilterWord& field, const FilterWord& word, bool caseSensitive);

// Whether the phrase's words match the words; whole: the phrase is all of them.
bool MatchPhraseWords(const FilterWord* words, uint32_t wordCount, const FilterWord* phrase, uint32_t count,
                      bool whole, bool caseSensitive);

// A Usenet header: subject, author, newsgroups and message id.
class UsenetSearchTarget : public MsgFilterSearchTarget {
public:
    void SetFields(FilterWordLookup* lookup, std::string_view subject, std::string_view author,
                   std::string_view newsgroups, std::string_view messageId);

    int FieldCount() override { return 4; }
    bool FieldRange(const char* name, int id, int& first, int& end, uint32_t& flags) override;
    bool FieldWords(int field, uint32_t flags, FilterWordRange& words, bool& isSubject) override;
    bool FieldText(int field, uint32_t flags, std::string_view& text, bool& isSubject) override;

private:
    std::string m_text[4];
    FilterWordRange m_range[4];
};

// The pseudo-field names of a mail filter: every recipient field, every sender field,
// every header field.
constexpr int kAnyRecipient = 38;
constexpr int kAnySender = 39;
constexpr int kAnyHeader = 40;

// A mail message's header fields.
class MailSearchTarget : public MsgFilterSearchTarget {
public:
    // received: the values as the message carries them (encoded words, raw 8-bit text),
    // decoded here into the ANSI page; else values in the ANSI page already (a row's).
    explicit MailSearchTarget(const MsgFields& fields, bool received = true);
    // Tokenizes every header field's value in field order.
    void TokenizeAll(FilterWordLookup* lookup);

    int FieldCount() override { return int(m_fields.size()); }
    bool FieldRange(const char* name, int id, int& first, int& end, uint32_t& flags) override;
    bool FieldWords(int field, uint32_t flags, FilterWordRange& words, bool& isSubject) override;
    bool FieldText(int field, uint32_t flags, std::string_view& text, bool& isSubject) override;

protected:
    int HeaderCount() const { return int(m_fields.size()); }

private:
    struct Field {
        std::string name;
        int id;
        std::string value;
        FilterWordRange words;
    };
    bool Takes(int field, uint32_t flags) const;

    std::vector<Field> m_fields;
};

// The pseudo-fields of the global search: the decoded body and the body as stored.
constexpr int kBodyField = 41;
constexpr int kRawBodyField = 42;

// What the global search needs of a stored article (the article lists' article
// object implements it).
class SearchArticle {
public:
    virtual ~SearchArticle() = default;
    // Whether the whole message is stored here, not only its header record.
    virtual bool IsBodyStored() = 0;
    // The stored message; asked only when the body is stored.
    virtual Message& GetMessage() = 0;
    // The header record's subject, author and line count.
    virtual std::string GetSubject() = 0;
    virtual std::string GetFrom() = 0;
    virtual uint32_t GetLineCount() = 0;
};

// A stored message: its header fields, then the body (decoded) as one more field, and
// by name the raw body. The body is decoded only when a term looks at it, and again
// only when the term before looked at the other body field.
class GlobalSearchTarget : public MailSearchTarget {
public:
    explicit GlobalSearchTarget(SearchArticle& article);

    int FieldCount() override { return HeaderCount() + 1; }
    bool FieldRange(const char* name, int id, int& first, int& end, uint32_t& flags) override;
    bool MatchFieldRegex(int field, uint32_t flags, Regexp& regexp, bool whole, bool caseSensitive) override;
    bool MatchFieldPhrase(int field, uint32_t flags, const FilterWord* phrase, uint32_t count, bool whole,
                          bool caseSensitive) override;

private:
    void LoadBody(int field);
    bool MatchBodyRegex(Regexp& regexp, bool whole, bool caseSensitive);

    SearchArticle& m_article;
    std::string m_body;    // in the ANSI page when decoded; as stored when raw
    int m_bodyField = -1;  // the field m_body holds
    Arena m_bodyArena;
    std::vector<FilterWord> m_bodyWords;
    bool m_bodyCut = false;  // m_bodyWords holds the words of m_body
};

// The global search's test of one article: the whole message when its body is stored,
// else the subject and author of its header record; numeric ranges compare the line
// count.
bool MatchStoredMessage(SearchArticle& article, const std::string& expression);

// The same test with the expression read once, for a search over many messages.
class StoredMessageMatcher {
public:
    explicit StoredMessageMatcher(const std::string& expression);
    ~StoredMessageMatcher();
    bool Matches(SearchArticle& article) const;

private:
    std::unique_ptr<FilterProgram> m_program;
};
