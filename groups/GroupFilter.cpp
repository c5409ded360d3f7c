/*
 * Turns a query into terms and a postfix program, then tests texts against them. ParseInto empties
 * the analyzer and starts the scanner; while the parser pulls tokens, NextToken adds a term for
 * each word or phrase and leaves its index in m_value, and the program items arrive through
 * AddItem. Match resets the terms' search state, runs the text through them and evaluates the
 * program over their matched flags. A compiled query can therefore be matched many times, but the
 * flags live inside the terms, so calls must not overlap.
 */
#include "groups/GroupFilter.h"
#include "groups/GroupFilter.y.h"

#include "base/LanguageWords.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"

#include <exception>

namespace groupfilter {

// Dots and hyphens keep a name such as "comp.lang" together as one token. Fits still lets '$'
// match them, so the single word "lang" is found inside "comp.lang.c".
bool IsWordChar(unsigned char c) { return IsLanguageAlnum(c) || c == '.' || c == '-'; }

// A pattern character against a text character: '$' is a boundary, one character
// that is neither a letter nor a digit.
bool Fits(char pattern, unsigned char c) { return pattern == '$' ? !IsLanguageAlnum(c) : (unsigned char)pattern == c; }

} // namespace groupfilter

void GroupExpnAnalyzer::Clear()
{
    m_terms.clear();
    m_program.clear();
}

int GroupExpnAnalyzer::AddTerm(const std::string& text, bool prefix)
{
    GroupTerm term;
    // A '.' at either end is a boundary already, and a '$' beside it would demand a second one. So
    // "comp" becomes "$comp$", the prefix "comp" becomes "$comp", and ".comp" becomes ".comp$".
    if (text.empty() || text.front() != '.')
        term.pattern += '$';
    term.pattern += text;
    if (!prefix && (text.empty() || text.back() != '.'))
        term.pattern += '$';
    if (term.pattern.size() <= kBitPattern) {
        // Built once per term, so that Feed needs one table read per character. For "$a$",
        // fits['a'] is 2 (position 1) and fits['.'] is 5 (positions 0 and 2).
        term.fits.assign(256, 0);
        for (size_t i = 0; i < term.pattern.size(); ++i)
            for (int c = 0; c < 256; ++c)
                if (groupfilter::Fits(term.pattern[i], (unsigned char)c))
                    term.fits[size_t(c)] |= uint64_t(1) << i;
    }
    m_terms.push_back(std::move(term));
    return int(m_terms.size()) - 1;
}

void GroupExpnAnalyzer::AddItem(int kind, int value) { m_program.push_back({kind, value}); }

bool GroupExpnAnalyzer::Feed(unsigned char c)
{
    bool all = true;
    for (GroupTerm& term : m_terms) {
        // A match is final for this text; later characters cannot take it back.
        if (term.matched)
            continue;
        const size_t m = term.pattern.size();
        if (m <= kBitPattern) {
            // The shift extends every partial match by one character and the 1 starts a new one.
            // With "$a$" and the text " a ", the state goes 1, 2, 5; bit 2 is then set, which
            // completes the pattern.
            term.state = ((term.state << 1) | 1) & term.fits[c];
            term.matched = (term.state >> (m - 1)) & 1;
        }
        all = all && term.matched;
    }
    return all;
}

bool GroupExpnAnalyzer::Match(const char* text)
{
    bool longTerms = false;
    for (GroupTerm& term : m_terms) {
        term.matched = false;
        term.state = 0;
        longTerms = longTerms || term.pattern.size() > kBitPattern;
    }
    // The text framed by blanks and lowered by ASCII rules only.
    m_framed.assign(1, ' ');
    for (const char* p = text; *p; ++p)
        m_framed += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    // The blanks give '$' a character to fit at both ends, so "$comp$" matches the text "comp".
    m_framed += ' ';
    bool done = false;
    for (size_t i = 0; i < m_framed.size() && !done; ++i)
        done = Feed((unsigned char)m_framed[i]);
    // Feed never marks a long term, so its result stays false and the whole text has been fed by
    // now.
    if (longTerms) {
        for (GroupTerm& term : m_terms) {
            const std::string& p = term.pattern;
            if (p.size() <= kBitPattern)
                continue;
            for (size_t at = 0; !term.matched && at + p.size() <= m_framed.size(); ++at) {
                size_t i = 0;
                while (i < p.size() && groupfilter::Fits(p[i], (unsigned char)m_framed[at + i]))
                    ++i;
                term.matched = i == p.size();
            }
        }
    }

    m_stack.clear();
    for (const GroupExpnItem& item : m_program) {
        if (item.kind == GroupExpnItem::TERM) {
            m_stack.push_back(m_terms[size_t(item.value)].matched);
        } else if (item.value == '!') {
            if (!m_stack.empty())
                m_stack.back() = !m_stack.back();
        } else if (m_stack.size() >= 2) {
            // In postfix order the right operand is on top. For "a & !b" the items are a, b, !, &;
            // with a true and b false the stack goes 1, 1 0, 1 1, 1. An empty program yields
            // false.
            const bool right = m_stack.back();
            m_stack.pop_back();
            m_stack.back() = item.value == '&' ? (m_stack.back() && right) : (m_stack.back() || right);
        }
    }
    return !m_stack.empty() && m_stack.front();
}

void GFLTScanner::SetText(const std::string& text)
{
    m_text = ToLower(text);
    m_at = 0;
}

int GFLTScanner::NextToken()
{
    const std::string& t = m_text;
    while (m_at < t.size() && !groupfilter::IsWordChar((unsigned char)t[m_at])) {
        const char c = t[m_at];
        if (c == '"') {
            std::string phrase;
            ++m_at;
            while (m_at < t.size() && t[m_at] != '"') {
                // A backslash takes the next character literally, so a phrase can contain a quote.
                if (t[m_at] == '\\' && m_at + 1 < t.size())
                    ++m_at;
                phrase += t[m_at++];
            }
            if (m_at < t.size())
                ++m_at;  // the closing quote
            if (!phrase.empty()) {
                m_value = m_analyzer.AddTerm(phrase, false);
                return WORD;
            }
            continue;
        }
        ++m_at;
        if (c == '&' || c == '|' || c == '!' || c == '(' || c == ')')
            return c;
    }
    if (m_at >= t.size())
        return 0;
    const size_t start = m_at;
    while (m_at < t.size() && groupfilter::IsWordChar((unsigned char)t[m_at]))
        ++m_at;
    const std::string word = t.substr(start, m_at - start);
    bool prefix = false;
    // A '*' right after the word skips the operator look-up, so even an operator word can be
    // searched for as a prefix.
    if (m_at < t.size() && t[m_at] == '*') {
        ++m_at;
        prefix = true;
    } else if (const int op = FindOperatorWord(word)) {
        return op;
    }
    m_value = m_analyzer.AddTerm(word, prefix);
    return WORD;
}

bool GFLTParser::OnError(int code) { Raise(code); }

bool GFLTParser::ParseInto(const std::string& text, std::string& errorText)
{
    m_analyzer.Clear();
    m_scanner.SetText(text);
    m_reset = true;
    try {
        return Parse(&m_scanner) == 0;
    } catch (const XError& e) {
        // Syntax and stack errors get the message meant for users; other errors keep their own
        // text.
        const int id = int(e.GetMsgId());
        errorText = id == kSyntaxError || id == kStackOverflow ? Resources::GetString(MSG_GROUP_QUERY_ERROR) : e.what();
    } catch (const std::exception& e) {
        errorText = e.what();
    } catch (...) {
    }
    return false;
}
