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

std::string ReplaceInCsvText(const std::string& text, const std::string& oldItem, const std::string& newItem,
                             bool* found = nullptr);
std::string RemoveFromCsvText(const std::string& text, const std::string& item, bool* found = nullptr);
void AddCsvItemsToSet(const std::string& text, std::set<std::string>& items);

std::string ReplaceInDelimitedText(const std::string& text, char delimiter, const std::string& oldItem,
                                   const std::string& newItem, bool* found = nullptr);
std::string RemoveFromDelimitedText(const std::string& text, char delimiter, const std::string& item,
                                    bool* found = nullptr);
void AddDelimitedItemsToSet(const std::string& text, char delimiter, std::set<std::string>& items);
