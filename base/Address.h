// E-mail address lists: ADRSParser reads a comma-separated list of mailboxes and
// hands each entry's parts to an AddressHandler; small helpers answer the common
// questions about addresses and lists.
#pragma once

#include "base/Arena.h"
#include "base/Parser.h"

#include <istream>
#include <memory>
#include <string>

// The value of every token and symbol of the address grammar: the range of
// characters it covers (end exclusive) and its text, if it carries one.
struct ADRSSTYPE {
    int start;
    int end;
    const char* text;
};

class AddressHandler {
public:
    virtual ~AddressHandler() = default;
    // One entry of the list: its source route ("@a,@b:"), local part, domain and
    // display name, the entry's own text, and the range of its display name (or
    // comment) in the parsed text.
    virtual void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                           const std::string& displayName, const std::string& text, int nameStart,
                           int nameEnd) = 0;
};

// Keeps the parts of the last entry reported.
class CopyAddressHandler : public AddressHandler {
public:
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override;

    const std::string& GetRoute() const { return m_route; }
    const std::string& GetLocalPart() const { return m_localPart; }
    const std::string& GetDomain() const { return m_domain; }
    const std::string& GetDisplayName() const { return m_displayName; }
    const std::string& GetText() const { return m_text; }

private:
    std::string m_route, m_localPart, m_domain, m_displayName, m_text;
};

// The tokens of address lists. Token texts live in an arena until the scanner is
// destroyed; the arena is handed on to the next scanner of the thread.
class ADRSScanner : public GScanner<ADRSSTYPE> {
public:
    explicit ADRSScanner(std::istream* input);
    ~ADRSScanner() override;
    int NextToken() override;

private:
    // Sets the token's value: from `start` to the current position.
    int Token(int code, int start, const char* text);
    // Reads a quoted string, comment or domain literal after its opening character.
    int ReadQuoted(int code, int start, char close);

    std::unique_ptr<Arena> m_arena;
    int m_pos = 0;
    std::string m_work;
};

class ADRSParser : public Parser<ADRSSTYPE> {
public:
    ADRSParser();
    using BaseParser::Parse;

    // Parses `text`, reporting each entry to the handler as it is recognised. False
    // on a syntax error; the entries before the error stay reported.
    bool Parse(const char* text, AddressHandler* handler);
    // The same over a stream; entries have no text unless Parse gave it.
    bool ParseStream(std::istream& input, AddressHandler* handler);

    int DoParse(Scanner* scanner) override;

private:
    static ADRSSTYPE Span(const ADRSSTYPE& first, const ADRSSTYPE& last) { return {first.start, last.end, nullptr}; }
    void SetNameRange(int start, int end)
    {
        m_nameStart = start;
        m_nameEnd = end;
    }
    void Report(int start, int end);

    AddressHandler* m_handler = nullptr;
    const char* m_text = nullptr;
    std::string m_route, m_localPart, m_domain, m_displayName;
    int m_nameStart = 0, m_nameEnd = 0;
};

// True when the text is an address list.
bool IsValidAddressList(const char* text);
// The local part of the text's last entry (empty if none was reported).
std::string GetAddressLocalPart(const char* text);
// local-part@domain of the text's last entry.
std::string GetAddressSpec(const char* text);
// localPart "@" domain, also when the domain is empty.
std::string MakeAddress(const std::string& localPart, const std::string& domain);
// Appends an address to a list, with ", " between them.
void AppendAddressToList(std::string& list, const std::string& address);
// The list item under the caret for auto-completion: items are separated by commas,
// carriage returns and line feeds outside double quotes. Returns the item (leading
// blanks skipped) and its start and end offsets in the text.
std::string FindListItemAt(const std::string& text, size_t caret, size_t& start, size_t& end);
