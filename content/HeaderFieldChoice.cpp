/*
 * Parses a list of header field names into entries, fills them from one message and hands back
 * those that have a value or carry the '!' mark. List order fixes output order, whatever order the
 * values arrive in. Write walks the whole list, while NextLine and Next share one cursor, so mixed
 * calls continue a single pass. Clearing the values does not move that cursor; a caller that
 * reuses the object must also rewind it before reading the next message.
 */
#include "content/HeaderFieldChoice.h"

#include "platform/CodePage.h"

namespace headerfieldchoice {

// Field names compare as the message header's own rules do, in Windows-1252 whatever
// the program's code page.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    static const platform::CodePage* const page = platform::CodePage::ForNumber(1252);
    for (size_t i = 0; i < a.size(); ++i)
        if (page->ToLower(static_cast<unsigned char>(a[i])) != page->ToLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

constexpr std::string_view kDelimiters = " ,";

} // namespace headerfieldchoice

HeaderFieldChoice::HeaderFieldChoice(std::string_view text) { Parse(text); }

HeaderFieldChoice::HeaderFieldChoice(ParamId param) { Parse(GetParamString(param)); }

void HeaderFieldChoice::Parse(std::string_view text)
{
    using headerfieldchoice::kDelimiters;
    size_t at = text.find_first_not_of(kDelimiters);
    while (at != std::string_view::npos) {
        const size_t end = text.find_first_of(kDelimiters, at);
        std::string_view token = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        Entry entry;
        // The token starts at a non-delimiter, so it has at least one character and front() is
        // defined. "!To,Cc" gives To with the mark and Cc without it.
        if (token.front() == '!') {
            entry.always = true;
            token.remove_prefix(1);
        }
        entry.name = token;
        m_entries.push_back(std::move(entry));
        at = end == std::string_view::npos ? end : text.find_first_not_of(kDelimiters, end);
    }
}

void HeaderFieldChoice::ClearValues()
{
    for (Entry& entry : m_entries) {
        // Left set, this flag would make SetValue append the next message's field to the previous
        // message's value.
        entry.hasValue = false;
        entry.value.clear();
    }
}

void HeaderFieldChoice::SetValue(std::string_view name, std::string_view value)
{
    for (Entry& entry : m_entries) {
        if (!headerfieldchoice::SameName(entry.name, name))
            continue;
        // The first occurrence sets name and value, later ones append. "Received" with the values
        // a and b ends as "a CR LF Received: b", which Write prints as two header lines.
        if (!entry.hasValue) {
            entry.hasValue = true;
            entry.name = name;
            entry.value = value;
        } else if (entry.value.size() + 2 + name.size() + 2 + value.size() < kValueLimit) {
            // A repeated field: one more header line in the message's order. The value
            // grows in place, so a message with thousands of repeats stays linear.
            entry.value.append("\r\n").append(name).append(": ").append(value);
        }
        return;
    }
}

void HeaderFieldChoice::Write(std::ostream& out) const
{
    for (const Entry& entry : m_entries)
        if (entry.IsShown())
            out << entry.name << ": " << entry.value << "\r\n";
}

const HeaderFieldChoice::Entry* HeaderFieldChoice::NextShown()
{
    while (m_cursor < m_entries.size()) {
        // The cursor moves on before the test, so the next call starts behind the returned entry.
        const Entry& entry = m_entries[m_cursor++];
        if (entry.IsShown())
            return &entry;
    }
    return nullptr;
}

bool HeaderFieldChoice::NextLine(std::string& out)
{
    const Entry* entry = NextShown();
    if (!entry)
        return false;
    out.clear();
    out.append(entry->name).append(": ").append(entry->value).append("\r\n");
    return true;
}

bool HeaderFieldChoice::Next(std::string& name, std::string& value)
{
    const Entry* entry = NextShown();
    if (!entry)
        return false;
    name = entry->name;
    value = entry->value;
    return true;
}
