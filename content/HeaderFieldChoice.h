// The user's choice of which header fields of a message are shown, saved or printed,
// and in which order: built from a text such as "!To,!Subject,!From,!Date,Cc,Bcc"
// (names split at every run of blanks and commas; a leading '!' shows the field even
// when the message lacks it), filled with the values of one message at a time and read
// back in its own order.
//
// Callers: ClearValues, SetValue for every field of the message in the message's
// order, then, unless IsEmpty, Rewind and Next (or Write). Fields the list does not
// name are left out. A caller that finds its list empty shows every field instead.
#pragma once

#include "settings/Params.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class HeaderFieldChoice {
public:
    // One name of the list.
    struct Entry {
        // As the list's text gave it; the message's spelling once a value is set.
        std::string name;
        // A repeated field holds every occurrence: value CR LF name ": " value ...
        std::string value;
        bool hasValue = false;
        // Marked '!': shown with an empty value when the message lacks the field.
        bool always = false;

        bool IsShown() const { return hasValue || always; }
    };

    // A repeat is not appended when the value would reach this many bytes (1,000 below
    // the largest signed 32-bit number, what readers of a value can hold).
    static constexpr size_t kValueLimit = 2147482647;

    explicit HeaderFieldChoice(std::string_view text = {});
    // From the text of a program parameter (the article view's and printing's lists).
    explicit HeaderFieldChoice(ParamId param);

    // Appends one entry per name of the text; duplicates are kept.
    void Parse(std::string_view text);
    // Every entry loses its value; names keep their current spelling.
    void ClearValues();
    // Gives the value to the first entry of that name (compared without case in
    // Windows-1252); nothing when the list does not name it.
    void SetValue(std::string_view name, std::string_view value);
    // Every shown entry as "name: value" CR LF.
    void Write(std::ostream& out) const;

    void Rewind() { m_cursor = 0; }
    // The next shown entry as one header line (CR LF included); false at the end.
    bool NextLine(std::string& out);
    bool Next(std::string& name, std::string& value);

    // No entries at all, whatever their values.
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    const Entry* NextShown();

    std::vector<Entry> m_entries;
    size_t m_cursor = 0;
};
