/*
 * Reads a line of delimited text into a list of items, writes such a list back, and cuts text into
 * words. Both delimited lists read through ParseInto, which gathers each item in an ItemBuilder,
 * and write through JoinItems, which asks the list's own QuoteItem for the form of an item.
 * Parsing stores the quote settings in the list and a later Join uses them, so the two directions
 * agree. StrTokenizer has its own loop and knows nothing of quotes. The functions at the end parse
 * a whole text and edit or copy its items; the editing ones then join them again.
 */
#include "base/DelimitedList.h"

#include "base/Format.h"

#include <cstring>
#include <sstream>

namespace {

bool IsBlank(char c)
{
    // The carriage return counts as a blank, so outside quotes a line ending in CR LF leaves no CR
    // on its last item.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Collects one item. Characters read inside quotes are protected: trimming
// removes blanks only from the unquoted ends.
class ItemBuilder {
public:
    void Add(char c, bool quoted)
    {
        if (quoted) {
            if (m_protectedBegin == std::string::npos)
                m_protectedBegin = m_text.size();
            // The character is appended only below, so the protected range has to end one past the
            // current size. Unquoted text between two quoted parts falls inside the range as well.
            m_protectedEnd = m_text.size() + 1;
        }
        m_text += c;
    }
    void MarkQuoted()
    {
        // The flag makes "" count as an item although it adds no text.
        m_quoted = true;
        if (m_protectedBegin == std::string::npos)
            m_protectedBegin = m_protectedEnd = m_text.size();
    }
    bool Started() const { return !m_text.empty() || m_quoted; }

    std::string TakeTrimmed()
    {
        size_t begin = 0, end = m_text.size();
        size_t leftLimit = m_protectedBegin == std::string::npos ? end : m_protectedBegin;
        // For a blank, x, the quoted part " y " and another blank, positions 2 to 4 of the six
        // characters are protected: begin stops at 1, end at 5, and the item is "x y " with its
        // last blank kept.
        while (begin < leftLimit && IsBlank(m_text[begin]))
            ++begin;
        size_t rightLimit = m_protectedBegin == std::string::npos ? begin : m_protectedEnd;
        while (end > rightLimit && end > begin && IsBlank(m_text[end - 1]))
            --end;
        std::string item = m_text.substr(begin, end - begin);
        *this = ItemBuilder();
        return item;
    }

private:
    std::string m_text;
    size_t m_protectedBegin = std::string::npos;
    size_t m_protectedEnd = 0;
    bool m_quoted = false;
};

// Reads up to and including the first line feed outside quotes and leaves the stream there, so
// repeated calls read line after line. The quote is tested before the delimiter, and the delimiter
// before the line feed.
void ParseInto(TextItemList& items, std::istream& in, char delimiter, bool quoteHandling, bool keepQuotes)
{
    items.clear();
    ItemBuilder item;
    typedef std::char_traits<char> Traits;
    for (;;) {
        int c = in.get();
        if (c == Traits::eof())
            break;
        if (quoteHandling && c == '"') {
            item.MarkQuoted();
            if (keepQuotes)
                item.Add('"', true);
            // Inside quotes the delimiter and the line feed are plain text. Without a closing
            // quote the item runs to the end of the input and is still stored below.
            for (;;) {
                int q = in.get();
                if (q == Traits::eof())
                    break;
                if (q != '"') {
                    item.Add(char(q), true);
                    continue;
                }
                // Two quotes in a row stand for one: "a""b" gives a"b. Peeking leaves any other
                // character to the outer loop, which has to see a delimiter there.
                int next = in.peek();
                if (next != '"') {
                    if (keepQuotes)
                        item.Add('"', true);
                    break;
                }
                if (keepQuotes) {
                    // Ends the part; the second quote opens the next one, so the
                    // text is kept exactly as written.
                    item.Add('"', true);
                    break;
                }
                in.get();
                item.Add('"', true);
            }
        } else if (c == delimiter) {
            items.push_back(item.TakeTrimmed());
        } else if (c == '\n') {
            // The item is stored even when nothing was read, so an empty line gives one empty
            // item, whereas an empty input gives none.
            items.push_back(item.TakeTrimmed());
            return;
        } else {
            item.Add(char(c), false);
        }
    }
    // At the end of the input a bare empty item is dropped: "a," gives one item, but two when a
    // blank or a pair of quotes follows the comma.
    if (item.Started())
        items.push_back(item.TakeTrimmed());
}

// Quotes in the item are doubled and force the enclosing pair, so a"b becomes "a""b". Blanks need
// the pair only at the ends, where reading would trim them.
std::string QuoteFor(const std::string& item, char delimiter)
{
    bool enclose = !item.empty() && (IsBlank(item.front()) || IsBlank(item.back()));
    std::string doubled;
    doubled.reserve(item.size() + 2);
    for (char c : item) {
        if (c == '"') {
            doubled += '"';
            enclose = true;
        } else if (c == delimiter || c == '\n') {
            enclose = true;
        }
        doubled += c;
    }
    return enclose ? '"' + doubled + '"' : doubled;
}

// A template because QuoteItem is not virtual and the common base has none. Only the last item
// needs the special form: a, empty, empty becomes a,,"" and reads back as three items.
template <class List>
std::string JoinItems(const List& list, const std::string& separator, bool quoteEmptyLast)
{
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            text += separator;
        // An empty last item would be lost on reading: write it as "".
        if (quoteEmptyLast && i + 1 == list.size() && list[i].empty())
            text += "\"\"";
        else
            text += list.QuoteItem(list[i]);
    }
    return text;
}

} // namespace

// ---- TextItemList --------------------------------------------------------------

int TextItemList::FindNoCase(const std::string& text) const
{
    for (size_t i = 0; i < size(); ++i)
        if (StrICmp((*this)[i].c_str(), text.c_str()) == 0)
            return int(i);
    return -1;
}

// An index outside the list makes at throw std::out_of_range; -1 converts to such an index.
void TextItemList::SetItem(int index, const std::string& text) { at(size_t(index)) = text; }

void TextItemList::ReplaceItem(const std::string& oldText, const std::string& newText, bool* found)
{
    // Only the first match is replaced; later duplicates stay.
    int i = FindNoCase(oldText);
    if (i >= 0)
        SetItem(i, newText);
    if (found)
        *found = i >= 0;
}

void TextItemList::RemoveItem(const std::string& text, bool* found)
{
    int i = FindNoCase(text);
    RemoveAt(i);
    if (found)
        *found = i >= 0;
}

void TextItemList::RemoveAt(int index)
{
    if (index >= 0 && size_t(index) < size())
        erase(begin() + index);
}

// ---- CsvList -------------------------------------------------------------------

CsvList::CsvList(const char* text, bool quoteHandling, bool keepQuotes)
{
    Parse(text, quoteHandling, keepQuotes);
}

CsvList::CsvList(const std::string& text, bool quoteHandling, bool keepQuotes)
{
    Parse(text.c_str(), quoteHandling, keepQuotes);
}

void CsvList::Parse(const char* text, bool quoteHandling, bool keepQuotes)
{
    std::istringstream in(text ? text : "");
    ParseStream(in, quoteHandling, keepQuotes);
}

void CsvList::ParseStream(std::istream& in, bool quoteHandling, bool keepQuotes)
{
    m_quoteHandling = quoteHandling;
    m_keepQuotes = keepQuotes;
    ParseInto(*this, in, ',', quoteHandling, keepQuotes);
}

std::string CsvList::QuoteItem(const std::string& item) const
{
    // Items read with their quotes kept still carry them, and without quote handling a quote is an
    // ordinary character. In both cases quoting again would change what is read back.
    if (!m_quoteHandling || m_keepQuotes)
        return item;
    return QuoteFor(item, ',');
}

std::string CsvList::Join(const std::string& separator) const
{
    // Items are quoted against the comma whatever the separator, so Parse does not cut the text
    // again at a separator such as ";".
    return JoinItems(*this, separator, m_quoteHandling && !m_keepQuotes);
}

// ---- DelimitedTextList ---------------------------------------------------------

DelimitedTextList::DelimitedTextList(const std::string& text, char delimiter, bool quoteHandling)
{
    Parse(text.c_str(), delimiter, quoteHandling);
}

void DelimitedTextList::Parse(const char* text, char delimiter, bool quoteHandling)
{
    m_source = text ? text : "";
    std::istringstream in(m_source);
    ParseStream(in, delimiter, quoteHandling);
}

void DelimitedTextList::ParseStream(std::istream& in, char delimiter, bool quoteHandling)
{
    // Kept because QuoteItem and Join must use the delimiter the text was read with.
    m_delimiter = delimiter;
    m_quoteHandling = quoteHandling;
    ParseInto(*this, in, delimiter, quoteHandling, false);
}

std::string DelimitedTextList::QuoteItem(const std::string& item) const
{
    return m_quoteHandling ? QuoteFor(item, m_delimiter) : item;
}

std::string DelimitedTextList::Join() const
{
    return JoinItems(*this, std::string(1, m_delimiter), m_quoteHandling);
}

// ---- words ---------------------------------------------------------------------

bool PszSeps::IsSep(unsigned char c) const { return c != 0 && std::strchr(m_set, c) != nullptr; }

bool NonAlnumSeps::IsSep(unsigned char c) const
{
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return !alnum;
}

namespace {
// The C library's white space in the C locale, whatever locale the process runs in.
bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

StrTokenizer::StrTokenizer(const std::string& text, const char* separators, bool skipBlanks)
{
    // The temporary PszSeps holds only the pointer, which is enough as it is used during this call
    // alone. A null set separates nothing.
    Tokenize(text, PszSeps(separators), skipBlanks);
}

void StrTokenizer::Tokenize(const std::string& text, const Seps& separators, bool skipBlanks)
{
    size_t i = 0, n = text.size();
    for (;;) {
        while (i < n && separators.IsSep((unsigned char)text[i]))
            ++i;
        if (i >= n)
            return;
        // Goes back to the separator test, since a separator may follow the blank. With "," as the
        // set, "a, ,b" gives a and b; without skipBlanks the blank would be a word of its own.
        if (skipBlanks && IsAsciiSpace((unsigned char)text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < n && !separators.IsSep((unsigned char)text[i]))
            ++i;
        push_back(text.substr(start, i - start));
    }
}

// ---- whole-text edits ----------------------------------------------------------

std::string ReplaceInCsvText(const std::string& text, const std::string& oldItem, const std::string& newItem,
                             bool* found)
{
    // The text is rewritten in the list's own form even when nothing is found: blanks around items
    // and needless quotes go. Text after an unquoted line feed is not read and so is not in the
    // result.
    CsvList list(text, true, false);
    list.ReplaceItem(oldItem, newItem, found);
    return list.ToString();
}

std::string RemoveFromCsvText(const std::string& text, const std::string& item, bool* found)
{
    CsvList list(text, true, false);
    list.RemoveItem(item, found);
    return list.ToString();
}

void AddCsvItemsToSet(const std::string& text, std::set<std::string>& items)
{
    CsvList list(text, true, false);
    // The set compares exactly, so items differing only in case both stay, unlike in FindNoCase.
    items.insert(list.begin(), list.end());
}

std::string ReplaceInDelimitedText(const std::string& text, char delimiter, const std::string& oldItem,
                                   const std::string& newItem, bool* found)
{
    DelimitedTextList list(text, delimiter, true);
    list.ReplaceItem(oldItem, newItem, found);
    return list.Join();
}

std::string RemoveFromDelimitedText(const std::string& text, char delimiter, const std::string& item,
                                    bool* found)
{
    DelimitedTextList list(text, delimiter, true);
    list.RemoveItem(item, found);
    // Join uses the delimiter given to the constructor. Removing the only item gives an empty
    // text.
    return list.Join();
}

void AddDelimitedItemsToSet(const std::string& text, char delimiter, std::set<std::string>& items)
{
    DelimitedTextList list(text, delimiter, true);
    items.insert(list.begin(), list.end());
}
