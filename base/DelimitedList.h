// One line of delimited text as a list of trimmed items, optionally honouring
// double quotes, and back. With quote handling on, every list written by Join
// reads back as the same items: an item is enclosed in quotes whenever it holds
// the delimiter, a quote, a line feed or blanks at either end, and blanks inside
// quotes are kept.
#pragma once

#include <deque>
#include <istream>
#include <set>
#include <string>

// The items and the edits both lists share.
class TextItemList : public std::deque<std::string> {
public:
    // Index of the first item equal to the text ignoring case; -1 when none.
    int FindNoCase(const std::string& text) const;
    void SetItem(int index, const std::string& text);
    void ReplaceItem(const std::string& oldText, const std::string& newText, bool* found = nullptr);
    void RemoveItem(const std::string& text, bool* found = nullptr);
    // -1 does nothing.
    void RemoveAt(int index);
};

class CsvList : public TextItemList {
public:
    CsvList() = default;
    CsvList(const char* text, bool quoteHandling, bool keepQuotes);
    CsvList(const std::string& text, bool quoteHandling, bool keepQuotes);

    // Replaces the items by those of the text (one line).
    virtual void Parse(const char* text, bool quoteHandling, bool keepQuotes);
    virtual void ParseStream(std::istream& in, bool quoteHandling, bool keepQuotes);

    // The form in which the item is written back.
    std::string QuoteItem(const std::string& item) const;
    std::string Join(const std::string& separator) const;
    std::string ToString() const { return Join(","); }
    // The items joined with "," and no blank: the compact form of address lists.
    std::string JoinWithCommas() const { return Join(","); }

private:
    bool m_quoteHandling = true;
    bool m_keepQuotes = false;
};

class DelimitedTextList : public TextItemList {
public:
    DelimitedTextList() = default;
    DelimitedTextList(const std::string& text, char delimiter, bool quoteHandling);

    virtual void Parse(const char* text, char delimiter, bool quoteHandling);
    virtual void ParseStream(std::istream& in, char delimiter, bool quoteHandling);

    std::string QuoteItem(const std::string& item) const;
    // The items joined by the list's own delimiter, so that the text reads back.
    std::string Join() const;

private:
    std::string m_source;
    char m_delimiter = ',';
    bool m_quoteHandling = true;
};

// Which bytes cut a text into words.
class Seps {
public:
    virtual ~Seps() = default;
    virtual bool IsSep(unsigned char c) const = 0;
};

// The bytes of a NUL-terminated set, which must outlive the test (it is not copied).
class PszSeps : public Seps {
public:
    explicit PszSeps(const char* set) : m_set(set ? set : "") {}
    bool IsSep(unsigned char c) const override;

private:
    const char* m_set;
};

// Everything but the ASCII letters and digits: 8-bit bytes always separate, so
// words come out the same whatever the process locale.
class NonAlnumSeps : public Seps {
public:
    bool IsSep(unsigned char c) const override;
};

// The words of a text: the runs of bytes between separators, empty runs dropped.
class StrTokenizer : public TextItemList {
public:
    StrTokenizer() = default;
    // Cuts at the bytes of the set.
    StrTokenizer(const std::string& text, const char* separators, bool skipBlanks);
    virtual ~StrTokenizer() = default;

    // Appends the words of the text. With skipBlanks, white space (ASCII blank, tab,
    // LF, VT, FF, CR) before a word is dropped; inside and after a word it stays
    // unless the test separates it.
    void Tokenize(const std::string& text, const Seps& separators, bool skipBlanks);
};

std::string ReplaceInCsvText(const std::string& text, const std::string& oldItem, const std::string& newItem,
                             bool* found = nullptr);
std::string RemoveFromCsvText(const std::string& text, const std::string& item, bool* found = nullptr);
void AddCsvItemsToSet(const std::string& text, std::set<std::string>& items);

std::string ReplaceInDelimitedText(const std::string& text, char delimiter, const std::string& oldItem,
                                   const std::string& newItem, bool* found = nullptr);
std::string RemoveFromDelimitedText(const std::string& text, char delimiter, const std::string& item,
                                    bool* found = nullptr);
void AddDelimitedItemsToSet(const std::string& text, char delimiter, std::set<std::string>& items);
