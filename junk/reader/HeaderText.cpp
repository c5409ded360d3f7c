/*
 * Picks values out of single header lines and recognises executable file names by their ending.
 * Comparisons run on a lower-cased copy of the text, which is why names must be passed in lower
 * case, and out is written only when the function returns true.
 */
#include "junk/reader/HeaderText.h"

#include <cstring>

namespace headertext {

inline bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace headertext

void LowercaseLatin1(std::string& s)
{
    for (char& ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        // 0xD7 is the multiplication sign, not a letter. One byte replaces one byte, so offsets in
        // a lowered copy fit the original.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
    }
}

bool HeaderFieldValue(const std::string& line, const std::string& name, std::string& out)
{
    if (line.size() <= name.size())
        return false;
    std::string lc = line;
    LowercaseLatin1(lc);
    // The size test above guarantees a byte at name.size(). With the name "content-type", the line
    // "Content-Type: Text/HTML; x" gives "text/html".
    if (lc.compare(0, name.size(), name) != 0 || lc[name.size()] != ':')
        return false;
    size_t i = name.size() + 1;
    while (i < lc.size() && headertext::IsWhite(lc[i]))
        ++i;
    size_t end = i;
    while (end < lc.size() && !headertext::IsWhite(lc[end]) && lc[end] != ';')
        ++end;
    out = lc.substr(i, end - i);
    return true;
}

bool HeaderParameterValue(const std::string& line, const std::string& name, std::string& out)
{
    if (line.size() <= name.size())
        return false;
    std::string lc = line;
    LowercaseLatin1(lc);
    size_t at = lc.find(name);
    if (at == std::string::npos)
        return false;
    size_t i = at + name.size();
    if (i >= lc.size() || lc[i] != '=')
        return false;
    ++i;
    if (i >= line.size())
        return false;
    // The value is cut from the original line, not from lc, to keep its case. A quoted value may
    // hold spaces and semicolons, but without a closing quote the call fails.
    if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string::npos)
            return false;
        out = line.substr(i + 1, close - i - 1);
        return true;
    }
    while (i < line.size() && headertext::IsWhite(line[i]))
        ++i;
    size_t end = i;
    while (end < line.size() && !headertext::IsWhite(line[end]) && line[end] != ';')
        ++end;
    out = line.substr(i, end - i);
    return true;
}

bool IsExecutableFileName(const std::string& name)
{
    std::string lc = name;
    LowercaseLatin1(lc);
    size_t n = lc.size();
    // ".exe" alone is refused, "a.exe" is accepted.
    if (n <= 4 || lc[n - 4] != '.')
        return false;
    static const char* const kExtensions[] = {"exe", "bat", "scr", "lnk", "pif", "com"};
    for (const char* ext : kExtensions)
        if (lc.compare(n - 3, 3, ext) == 0)
            return true;
    return false;
}
