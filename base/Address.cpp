#include "base/Address.h"

#include "base/Address.y.h"
#include "base/CharStream.h"


namespace {
// The token texts of one parse live in an arena; when the scanner is done, its
// arena is emptied and kept for the thread's next scanner, so that parsing many
// short lists allocates nothing per parse.
thread_local std::unique_ptr<Arena> t_spareArena;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

// ---- scanner ---------------------------------------------------------------------

ADRSScanner::ADRSScanner(std::istream* input)
    : GScanner<ADRSSTYPE>(input, 128),
      m_arena(t_spareArena ? std::move(t_spareArena) : std::make_unique<Arena>(30000))
{
}

ADRSScanner::~ADRSScanner()
{
    if (!t_spareArena) {
        m_arena->Reset();
        t_spareArena = std::move(m_arena);
    }
}

int ADRSScanner::Token(int code, int start, const char* text)
{
    m_value = {start, m_pos, text};
    return code;
}

int ADRSScanner::ReadQuoted(int code, int start, char close)
{
    // A domain literal keeps its brackets; a comment counts nested parentheses.
    // Backslashes quote the next character; every character read counts.
    m_work.clear();
    if (code == DOMAIN_LITERAL)
        m_work += '[';
    int depth = 0;
    for (;;) {
        int c = Input();
        if (c == kEndOfInput)
            return Token(kEndOfInput, start, nullptr);
        ++m_pos;
        if (c == '\\') {
            c = Input();
            if (c == kEndOfInput)
                return Token(kEndOfInput, start, nullptr);
            ++m_pos;
        } else if (c == close && depth == 0) {
            break;
        } else if (code == COMMENT) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (code == DOMAIN_LITERAL && c == '[') {
            return Token(kEndOfInput, start, nullptr);
        }
        m_work += char(c);
    }
    if (code == DOMAIN_LITERAL)
        m_work += ']';
    return Token(code, start, m_arena->StrDup(m_work.c_str(), m_work.size()));
}

// ---- parser ----------------------------------------------------------------------

ADRSParser::ADRSParser() : Parser<ADRSSTYPE>(150) {}

bool ADRSParser::Parse(const char* text, AddressHandler* handler)
{
    m_text = text ? text : "";
    ConstCharIStream input(m_text);
    bool ok = ParseStream(input, handler);
    m_text = nullptr;
    return ok;
}

bool ADRSParser::ParseStream(std::istream& input, AddressHandler* handler)
{
    m_handler = handler;
    ADRSScanner scanner(&input);
    try {
        return BaseParser::Parse(&scanner) == 0;
    } catch (const std::exception&) {
        // Every syntax error ends in an XError; what was reported stays reported.
        return false;
    }
}

void ADRSParser::Report(int start, int end)
{
    std::string text;
    if (m_text) {
        while (start < end && IsBlank(m_text[start]))
            ++start;
        while (end > start && IsBlank(m_text[end - 1]))
            --end;
        text.assign(m_text + start, size_t(end - start));
    }
    if (m_handler)
        m_handler->OnAddress(m_route, m_localPart, m_domain, m_displayName, text, m_nameStart, m_nameEnd);
    m_route.clear();
    m_localPart.clear();
    m_domain.clear();
    m_displayName.clear();
}

void CopyAddressHandler::OnAddress(const std::string& route, const std::string& localPart,
                                   const std::string& domain, const std::string& displayName,
                                   const std::string& text, int, int)
{
    m_route = route;
    m_localPart = localPart;
    m_domain = domain;
    m_displayName = displayName;
    m_text = text;
}

// ---- helpers ---------------------------------------------------------------------

bool IsValidAddressList(const char* text)
{
    CopyAddressHandler handler;
    return ADRSParser().Parse(text, &handler);
}

std::string GetAddressLocalPart(const char* text)
{
    CopyAddressHandler handler;
    ADRSParser().Parse(text, &handler);
    return handler.GetLocalPart();
}

std::string GetAddressSpec(const char* text)
{
    CopyAddressHandler handler;
    ADRSParser().Parse(text, &handler);
    return MakeAddress(handler.GetLocalPart(), handler.GetDomain());
}

std::string MakeAddress(const std::string& localPart, const std::string& domain)
{
    return localPart + "@" + domain;
}

void AppendAddressToList(std::string& list, const std::string& address)
{
    if (list.empty()) {
        list = address;
        return;
    }
    while (!list.empty() && (list.back() == ' ' || list.back() == '\t'))
        list.pop_back();
    if (!list.empty() && list.back() == ',')
        list.pop_back();
    size_t from = address.find_first_not_of(" \t");
    if (from == std::string::npos)
        from = address.size();
    if (from < address.size() && address[from] == ',')
        ++from;
    list += ", ";
    list.append(address, from, std::string::npos);
}

std::string FindListItemAt(const std::string& text, size_t caret, size_t& start, size_t& end)
{
    // Separators outside double quotes, by position.
    std::vector<size_t> separators;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == '\r' || c == '\n'))
            separators.push_back(i);
    }
    end = text.size();
    for (size_t at : separators) {
        if (at >= caret) {
            end = at;
            break;
        }
    }
    start = 0;
    for (size_t at : separators) {
        if (at >= end)
            break;
        start = at + 1;
    }
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start, end - start);
}
