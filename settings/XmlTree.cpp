/*
 * Reads, holds and writes the settings' XML dialect, in which an element has text or children and
 * a named value is a child element's text. XmlReader cuts the input into text, start tag, end tag
 * and declaration tokens, and ParseContent builds the tree from them by recursion. XmlWriter puts
 * the tree out again with indentation, entities and UTF-8, while texts in memory are ANSI. The
 * typed getters run a child's text through the converters at the top, which answer unreadable text
 * with the caller's default. The reader's tag and text belong to the latest token, because the
 * next ReadText clears them.
 */
#include "settings/XmlTree.h"

#include "base/CharStream.h"
#include "base/Format.h"
#include "base/Scrambler.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The body of the only declaration the dialect writes and recognises.
constexpr std::string_view kXmlDeclarationBody = "?xml version=\"1.0\" ?";
// Longer tags are cut but still read up to their ">". The writer cuts names a little shorter, so
// what it writes fits.
constexpr size_t kMaxTagLength = 99;
// Settings trees are a few levels deep; a file nesting deeper than this is damaged,
// and following it would exhaust the stack. Deeper elements are skipped whole.
constexpr size_t kMaxParseDepth = 256;

const char* EntityFor(char c)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return nullptr;
    }
}

void AppendEscaped(std::string& out, char c)
{
    if (const char* entity = EntityFor(c))
        out += entity;
    else
        out += c;
}

} // namespace

// ---- value converters ------------------------------------------------------------

uint32_t StrToU32(const char* text, char** end, int base)
{
    // strtoull accepts a minus sign and returns the negated value, so the sign is looked up here,
    // behind the same white space that strtoull skips.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    unsigned long long value = strtoull(text, end, base);
    // The flag is needed besides the range test: on overflow strtoull returns its largest value,
    // and negating that for a minus sign gives 1, which would look valid.
    bool overflow = errno == ERANGE;
    if (negative)
        value = 0 - value;
    if (overflow || value > UINT32_MAX)
        return UINT32_MAX;
    // "-5" has the magnitude 5 and comes back as 4294967291, the 32-bit wrap. The test above is on
    // the magnitude, so "-4294967296" gives UINT32_MAX.
    return negative ? uint32_t(0 - value) : uint32_t(value);
}

int32_t StrToI32(const char* text, char** end, int base)
{
    long long value = strtoll(text, end, base);
    // strtoll stops at its own limits on overflow, so clamping covers every length of number:
    // "3000000000" gives 2147483647.
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::vector<std::string> SplitNumberList(const char* text)
{
    std::vector<std::string> tokens;
    for (const char* p = text; p && *p;) {
        // Any run of commas, blanks and tabs counts as one separator, so "1, 2,,3" gives three
        // tokens and no empty ones. Null text gives none.
        size_t separators = strspn(p, ", \t");
        p += separators;
        size_t length = strcspn(p, ", \t");
        if (length > 0)
            tokens.emplace_back(p, length);
        p += length;
    }
    return tokens;
}

int32_t ParseLongInRange(const char* text, int32_t defaultValue, int32_t minimum, int32_t maximum)
{
    if (!text || !*text)
        return defaultValue;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x1F" is 31 and "010" is 8.
    int32_t value = StrToI32(text, &end, 0);
    // Anything behind the number, even a blank, makes the text unreadable, and so does text
    // without digits, where end stays at the start.
    if (*end)
        return defaultValue;
    // A number out of range is moved to the nearest limit, not replaced by the default: 500 within
    // 0 to 100 gives 100. The default itself is returned unchecked.
    return std::max(minimum, std::min(value, maximum));
}

uint32_t ParseULongMax(const char* text, uint32_t defaultValue, uint32_t maximum)
{
    if (!text || !*text)
        return defaultValue;
    char* end = nullptr;
    uint32_t value = StrToU32(text, &end, 0);
    if (*end)
        return defaultValue;
    // A negative number has wrapped to a large one by now, so "-1" ends up as the maximum.
    return std::min(value, maximum);
}

bool ParseBoolValue(const char* text, bool defaultValue)
{
    if (!text || !*text)
        return defaultValue;
    if (StrICmp(text, "true") == 0 || StrICmp(text, "yes") == 0)
        return true;
    if (StrICmp(text, "false") == 0 || StrICmp(text, "no") == 0)
        return false;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // The whole text must be a decimal number. "2" is true, while "0x1" stops at the "x" and gives
    // the default.
    if (end == text || *end)
        return defaultValue;
    return value != 0;
}

bool ParseBool(const char* text)
{
    if (!text)
        return false;
    if (StrICmp(text, "true") == 0 || StrICmp(text, "yes") == 0)
        return true;
    // Unlike ParseBoolValue this has no default and ignores what follows the number: "1abc" is
    // true, and text without digits is false.
    return StrToI32(text, nullptr, 10) != 0;
}

std::string LongToString(int32_t value) { return std::to_string(value); }

std::string ULongToString(uint32_t value) { return std::to_string(value); }

size_t ParseULongList(const char* text, uint32_t* array, size_t count)
{
    std::vector<std::string> tokens = SplitNumberList(text);
    // Returns how many entries were filled; the rest of the array keeps its contents.
    size_t read = std::min(count, tokens.size());
    // An unreadable token becomes 0 instead of being left out, so the others keep their places:
    // "5,x,7" gives 5, 0, 7.
    for (size_t i = 0; i < read; ++i)
        array[i] = StrToU32(tokens[i].c_str(), nullptr, 0);
    return read;
}

void ParseULongSequence(const char* text, std::vector<uint32_t>& list)
{
    // Appends to the list; what it already holds stays.
    for (const std::string& token : SplitNumberList(text))
        list.push_back(StrToU32(token.c_str(), nullptr, 0));
}

std::string ULongArrayToString(const uint32_t* array, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += std::to_string(array[i]);
    }
    return text;
}

std::string ULongListToString(const std::vector<uint32_t>& list)
{
    return ULongArrayToString(list.data(), list.size());
}

std::string ULongListToString(const std::set<uint32_t>& list)
{
    // A set runs in ascending order, so the text does too.
    return ULongListToString(std::vector<uint32_t>(list.begin(), list.end()));
}

std::string ScrambleToHex(std::string_view text) { return ScrambleText(text); }

std::string UnscrambleFromHex(std::string_view hex) { return UnscrambleText(hex); }

// ---- reader --------------------------------------------------------------------

XmlReader::XmlReader(std::istream& in) : m_buf(in.rdbuf())
{
    // The reader takes its bytes straight from the buffer, so the stream's own state flags do not
    // show the end of input. If the buffer cannot tell its position, counting starts at 0.
    std::streamoff start = m_buf ? std::streamoff(m_buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in)) : -1;
    m_base = start < 0 ? 0 : start;
}

int XmlReader::Get()
{
    // The count covers pushed-back characters too, since PutBack takes them off again. At the end
    // of input nothing was read and the step is undone.
    ++m_consumed;
    if (!m_pending.empty()) {
        // Unsigned, so that a byte from 0x80 up is not negative and cannot be mistaken for the end
        // of input.
        unsigned char c = m_pending.back();
        m_pending.pop_back();
        return c;
    }
    int c = m_buf ? m_buf->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
        --m_consumed;
        return -1;
    }
    return c;
}

void XmlReader::PutBack(char c)
{
    --m_consumed;
    // Last in, first out: several characters must be put back in reverse order.
    m_pending.push_back(c);
}

void XmlReader::AppendChar(char16_t c)
{
    // The UTF-16 text is always complete. The narrow copy is kept only while all characters are
    // ASCII, which spares GetText the conversion in that case; from the first other character on
    // it is out of date.
    m_wide.push_back(c);
    if (m_high)
        return;
    if (c < 128)
        m_narrow.push_back(char(c));
    else
        m_high = true;
}

int XmlReader::ReadTag(int64_t start)
{
    // Called with the "<" already read; start is its position.
    m_tokenStart = start;
    int c = Get();
    bool endTag = c == '/';
    // The character may be the ">" of "<>", which must be seen by the loop and gives an empty tag.
    if (c >= 0 && !endTag)
        PutBack(char(c));
    for (;;) {
        c = Get();
        if (c < 0)
            return EndOfInput;
        if (c == '>')
            break;
        // Everything up to the ">" is the tag, blanks included. Characters past the limit are read
        // and dropped, so the next token starts in the right place.
        if (m_tag.size() < kMaxTagLength)
            m_tag += char(c);
    }
    if (endTag)
        return EndTag;
    return m_tag == kXmlDeclarationBody ? Declaration : StartTag;
}

int XmlReader::ReadText()
{
    m_tag.clear();
    m_wide.clear();
    m_narrow.clear();
    m_high = false;
    m_tokenStart = Position();
    for (;;) {
        // Taken before the character is read, so that a tag's recorded start is the position of
        // its "<".
        int64_t at = Position();
        int c = Get();
        // Text at the end of input is delivered first; the following call reports the end.
        if (c < 0)
            return m_wide.empty() ? EndOfInput : Text;
        if (c == '&') {
            // Up to six more characters: one of the five entities ends with a
            // semicolon; anything else is read again as text after a literal "&".
            char entity[6];
            size_t n = 0;
            bool semicolon = false;
            while (n < sizeof entity) {
                int e = Get();
                if (e < 0)
                    break;
                // A line break ends the attempt and goes back, so that it is read as ordinary
                // text.
                if (e == '\r' || e == '\n') {
                    PutBack(char(e));
                    break;
                }
                entity[n++] = char(e);
                if (e == ';') {
                    semicolon = true;
                    break;
                }
            }
            static const struct {
                std::string_view name;
                char c;
            } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
            char found = 0;
            for (const auto& known : entities) {
                if (semicolon && known.name == std::string_view(entity, n))
                    found = known.c;
            }
            if (found) {
                AppendChar(char16_t(found));
            } else {
                // The last character goes back first, so they are read again in their old order.
                // In "&b;c" the "&" becomes text and "b;c" follows it.
                while (n > 0)
                    PutBack(entity[--n]);
                AppendChar(u'&');
            }
            continue;
        }
        if (c == '<') {
            if (!m_wide.empty()) {
                // The "<" ends the text but belongs to the next token, so the next call starts
                // with it and reads the tag.
                PutBack('<');
                return Text;
            }
            return ReadTag(at);
        }
        // UTF-8: a lead byte from 0xF0 starts four bytes, from 0xE0 three, any other
        // from 0x80 two.
        uint32_t ch = uint32_t(c);
        int more = 0;
        if (c >= 0xF0 && c < 0xF8) {
            ch = c & 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            ch = c & 0x0F;
            more = 2;
        } else if (c >= 0x80) {
            ch = c & 0x1F;
            more = 1;
        }
        for (; more > 0; --more) {
            int next = Get();
            if (next < 0)
                return EndOfInput;
            // Each further byte adds six bits: E2 82 AC starts with 2 and goes by 0x82 to 0x20AC.
            ch = ch << 6 | (next & 0x3F);
        }
        if (ch < 0x10000) {
            AppendChar(char16_t(ch));
        } else if (ch <= 0x10FFFF) {
            // Characters past 0xFFFF take two UTF-16 units. 0x1F600 leaves 0xF600, whose upper ten
            // bits give D83D and lower ten DE00.
            ch -= 0x10000;
            AppendChar(char16_t(0xD800 + (ch >> 10)));
            AppendChar(char16_t(0xDC00 + (ch & 0x3FF)));
        } else {
            AppendChar(u'\uFFFD');
        }
    }
}

const std::string& XmlReader::GetText()
{
    if (m_high) {
        m_narrow = platform::Utf16ToAnsi(m_wide);
        // The conversion is done once per token and later calls return the stored result. ReadText
        // empties both texts before it adds to them again.
        m_high = false;
    }
    return m_narrow;
}

int32_t XmlReader::GetTextLong(int32_t defaultValue, int32_t minimum, int32_t maximum)
{
    return ParseLongInRange(GetText().c_str(), defaultValue, minimum, maximum);
}

uint32_t XmlReader::GetTextULong(uint32_t defaultValue, uint32_t maximum)
{
    return ParseULongMax(GetText().c_str(), defaultValue, maximum);
}

bool XmlReader::GetTextBool(bool defaultValue) { return ParseBoolValue(GetText().c_str(), defaultValue); }

int XmlReader::LookupTag(const char* const* names, size_t count) const
{
    for (size_t i = 0; i < count; ++i) {
        // Names must match exactly, case included; -1 stands for an unknown tag.
        if (m_tag == names[i])
            return int(i);
    }
    return -1;
}

bool XmlReader::Expect(int kind)
{
    int token;
    // All text before the next tag is skipped. That tag is used up even when it is of the wrong
    // kind, so a failed call cannot be repeated for another kind.
    do
        token = ReadText();
    while (token == Text);
    return token == kind;
}

// The token has to be read first; only then does m_tag hold the name to compare.
bool XmlReader::ExpectStart(std::string_view name) { return Expect(StartTag) && m_tag == name; }

bool XmlReader::ExpectEnd(std::string_view name) { return Expect(EndTag) && m_tag == name; }

void XmlReader::SkipElement()
{
    // A nested element also ends at a declaration token; the end of input ends all.
    for (size_t depth = 1; depth > 0;) {
        switch (ReadText()) {
        case StartTag:
            ++depth;
            break;
        case Text:
            break;
        case EndOfInput:
            return;
        default:
            --depth;
            break;
        }
    }
}

std::string XmlReader::ReadElementText()
{
    std::string text;
    bool haveText = false;
    for (;;) {
        int token = ReadText();
        if (token == Text) {
            // Only the first piece of text counts: "a<b>x</b>c" gives "a". The flag also keeps
            // later text out when the first piece is empty after conversion.
            if (!haveText)
                text = GetText();
            haveText = true;
        } else if (token == StartTag) {
            SkipElement();
        } else {
            return text;
        }
    }
}

// Has no way to report an error: empty or unreadable text gives 0.
uint32_t XmlReader::ReadElementULong() { return StrToU32(ReadElementText().c_str(), nullptr, 10); }

int64_t XmlReader::FindElement(int kind, std::string_view name)
{
    for (;;) {
        int token = ReadText();
        // The search only goes forward. On success the reader stands right behind the tag, and the
        // result is the position of its "<".
        if (token == kind && m_tag == name)
            return m_tokenStart;
        if (token == EndOfInput)
            return -1;
    }
}

// ---- writer --------------------------------------------------------------------

void XmlWriter::WriteDeclaration() { m_out << '<' << kXmlDeclarationBody << ">\n"; }

void XmlWriter::WriteIndent(int depth)
{
    for (int i = 0; i < depth; ++i)
        m_out << '\t';
}

void XmlWriter::WriteStartTag(std::string_view name, int depth, bool closed)
{
    WriteIndent(depth);
    // With closed false the tag stays open for WriteAttribute calls, and CloseStartTag has to end
    // it.
    m_out << '<' << name.substr(0, 98);
    if (closed)
        m_out << '>';
}

void XmlWriter::WriteAttribute(std::string_view name, std::string_view text)
{
    m_out << ' ' << name << "=\"";
    WriteEscapedText(text);
    m_out << '"';
}

void XmlWriter::CloseStartTag() { m_out << '>'; }

void XmlWriter::WriteEndTag(std::string_view name, int depth)
{
    WriteIndent(depth);
    m_out << "</" << name.substr(0, 97) << '>';
}

void XmlWriter::BeginElement(std::string_view name, int depth, bool multiLine, bool newline)
{
    // The scope is stored even for an empty name, which writes no tags, so that each EndElement
    // still meets its own BeginElement.
    m_scopes.push_back(Scope{std::string(name), depth, multiLine, newline});
    if (name.empty())
        return;
    WriteStartTag(name, depth, true);
    if (multiLine)
        m_out << '\n';
}

void XmlWriter::EndElement()
{
    if (m_scopes.empty())
        return;
    Scope scope = std::move(m_scopes.back());
    m_scopes.pop_back();
    if (scope.name.empty())
        return;
    // Only an element with its children on lines of their own has its end tag indented. Behind
    // text the tabs would be read back as part of the value.
    WriteEndTag(scope.name, scope.multiLine ? scope.depth : 0);
    if (scope.newline)
        m_out << '\n';
}

void XmlWriter::WriteTextElement(std::string_view name, std::string_view value, int depth, bool newline)
{
    // Not multi-line, because a line break after the start tag would become part of the value.
    BeginElement(name, depth, false, newline);
    WriteEscapedText(value);
    EndElement();
}

void XmlWriter::WriteTextElement(std::string_view name, std::u16string_view value, int depth, bool newline)
{
    BeginElement(name, depth, false, newline);
    WriteUtf16Escaped(value);
    EndElement();
}

void XmlWriter::WriteTextElement(std::string_view name, int32_t value, int depth, bool newline)
{
    // The view points into a temporary string, which lives until this statement ends and so
    // outlasts the call.
    WriteTextElement(name, std::string_view(LongToString(value)), depth, newline);
}

void XmlWriter::WriteTextElement(std::string_view name, uint32_t value, int depth, bool newline)
{
    WriteTextElement(name, std::string_view(ULongToString(value)), depth, newline);
}

void XmlWriter::WriteTextElement(std::string_view name, bool value, int depth, bool newline)
{
    WriteTextElement(name, std::string_view(BoolToString(value)), depth, newline);
}

void XmlWriter::WriteEscapedText(std::string_view text)
{
    bool high = false, special = false;
    for (char c : text) {
        if ((unsigned char)c >= 128)
            high = true;
        else if (EntityFor(c))
            special = true;
    }
    // One character outside ASCII sends the whole text through UTF-16, where the entities are
    // handled as well. Otherwise the text is already valid UTF-8 and needs at most escaping.
    if (high) {
        WriteUtf16Escaped(platform::AnsiToUtf16(text));
    } else if (special) {
        std::string out;
        for (char c : text)
            AppendEscaped(out, c);
        m_out << out;
    } else {
        m_out << text;
    }
}

void XmlWriter::WriteUtf16Escaped(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // The check for a following unit comes first, so the look ahead stays within the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins the two halves and steps over the second: D83D and DE00 give 0x1F600, written
            // as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x80) {
            // The five characters with entities are all ASCII, so the other branches need no
            // escaping.
            AppendEscaped(out, char(c));
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    m_out << out;
}

// ---- tree ----------------------------------------------------------------------

void XmlElement::ParseContent(XmlReader& reader, size_t depth)
{
    // Reads the content behind this element's start tag and uses up its end tag, whose name is not
    // compared. If the input ends early, every open level returns and the tree keeps what was
    // read.
    bool haveText = false;
    for (;;) {
        switch (reader.ReadText()) {
        case XmlReader::EndOfInput:
        case XmlReader::EndTag:
            return;
        case XmlReader::StartTag:
            // An element without a name ("<>") is damage: written out it would have no
            // tags, and its children would move up into this element.
            if (depth < kMaxParseDepth && !reader.GetTag().empty())
                AddChild(reader.GetTag())->ParseContent(reader, depth + 1);
            else
                reader.SkipElement();
            break;
        default:
            // Of an element with children, usually the blanks before the first one.
            if (!haveText)
                m_text = reader.GetText();
            // Later text, such as the line breaks between children, must not replace the first
            // piece.
            haveText = true;
            break;
        }
    }
}

void XmlElement::Parse(std::string_view rootName, const char* text)
{
    if (!text)
        return;
    // The name may be a view of this element's own name, as in LoadIniBlock, so it is assigned
    // before anything else changes. The text holds the element's content, without a tag for the
    // element itself.
    m_name = rootName;
    // The old content goes before the text is read, so the text must not point into this element.
    // Empty text leaves the element empty.
    Clear();
    ConstCharIStream in(text);
    XmlReader reader(in);
    ParseContent(reader);
}

void XmlElement::ParseDocument(std::istream& in)
{
    // Unlike Parse, this takes name and content from an element in the input. Declarations, text
    // and stray end tags at the top level are passed over; without a named element nothing
    // changes, and of several the last one stays.
    XmlReader reader(in);
    for (;;) {
        int token = reader.ReadText();
        if (token == XmlReader::EndOfInput)
            return;
        if (token == XmlReader::StartTag && reader.GetTag().empty()) {
            reader.SkipElement();
        } else if (token == XmlReader::StartTag) {
            // Built apart and then moved in, so that this element's old content is replaced in one
            // step.
            XmlElement element(reader.GetTag());
            element.ParseContent(reader);
            *this = std::move(element);
        }
    }
}

void XmlElement::Write(std::ostream& out, int depth) const
{
    XmlWriter writer(out);
    Write(writer, depth);
}

void XmlElement::Write(XmlWriter& writer, int depth) const
{
    // Text of an element with children is not written: after reading it is usually the old
    // indentation, and the writer makes its own. A value "Name" with the text "Bob" at depth 2
    // becomes two tabs, "<Name>Bob</Name>" and a line break.
    bool parent = !m_children.empty();
    writer.BeginElement(m_name, depth, parent, true);
    if (parent) {
        for (const XmlElement& child : m_children)
            child.Write(writer, depth + 1);
    } else {
        writer.WriteEscapedText(m_text);
    }
    writer.EndElement();
}

XmlElement::Position XmlElement::FindChild(std::string_view name)
{
    // Finds the first match, case included. Of several children with one name the getters and
    // setters therefore use the first.
    return std::find_if(m_children.begin(), m_children.end(),
                        [&](const XmlElement& child) { return child.m_name == name; });
}

XmlElement::ConstPosition XmlElement::FindChild(std::string_view name) const
{
    return std::find_if(m_children.begin(), m_children.end(),
                        [&](const XmlElement& child) { return child.m_name == name; });
}

std::string XmlElement::GetAttr(std::string_view name) const
{
    ConstPosition child = FindChild(name);
    // A missing value and an empty one look the same here; HasAttr tells them apart.
    return child == m_children.end() ? std::string() : child->m_text;
}

bool XmlElement::HasAttr(std::string_view name) const { return FindChild(name) != m_children.end(); }

int32_t XmlElement::GetAttrLong(std::string_view name, int32_t defaultValue, int32_t minimum, int32_t maximum) const
{
    ConstPosition child = FindChild(name);
    if (child == m_children.end())
        return defaultValue;
    // A value that is present but empty or unreadable gives the default as well.
    return ParseLongInRange(child->m_text.c_str(), defaultValue, minimum, maximum);
}

uint32_t XmlElement::GetAttrULong(std::string_view name, uint32_t defaultValue, uint32_t maximum) const
{
    ConstPosition child = FindChild(name);
    if (child == m_children.end())
        return defaultValue;
    return ParseULongMax(child->m_text.c_str(), defaultValue, maximum);
}

bool XmlElement::GetAttrBool(std::string_view name, bool defaultValue) const
{
    ConstPosition child = FindChild(name);
    if (child == m_children.end())
        return defaultValue;
    return ParseBoolValue(child->m_text.c_str(), defaultValue);
}

void XmlElement::SetAttr(std::string_view name, std::string_view text) { FindOrAddChild(name)->m_text = text; }

void XmlElement::SetAttrLong(std::string_view name, int32_t value) { SetAttr(name, LongToString(value)); }

void XmlElement::SetAttrULong(std::string_view name, uint32_t value) { SetAttr(name, ULongToString(value)); }

void XmlElement::SetAttrBool(std::string_view name, bool value) { SetAttr(name, BoolToString(value)); }

bool XmlElement::RemoveAttr(std::string_view name)
{
    Position child = FindChild(name);
    if (child == m_children.end())
        return false;
    // Removes one child only; a second one of the same name then becomes the value.
    m_children.erase(child);
    return true;
}

XmlElement::Position XmlElement::AddChild(std::string_view name)
{
    // Adding at the end keeps the children in document order when ParseContent builds the tree.
    return m_children.emplace(m_children.end(), name);
}

XmlElement::Position XmlElement::FindOrAddChild(std::string_view name)
{
    Position child = FindChild(name);
    return child != m_children.end() ? child : AddChild(name);
}

void XmlElement::Clear()
{
    // The element's name stays.
    m_text.clear();
    m_children.clear();
}

std::vector<XmlElement::Position> XmlElement::FindChildren(std::string_view name)
{
    // The sort keys are fetched once up front, so that comparing does not search the children
    // again and again.
    std::vector<std::pair<std::string, Position>> named;
    for (Position child = m_children.begin(); child != m_children.end(); ++child) {
        if (child->m_name == name)
            named.emplace_back(child->GetAttr("Name"), child);
    }
    // The order is by the "Name" value, ignoring case. Children without one have an empty key and
    // come first, and equal names keep their document order.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return StrICmp(a.first.c_str(), b.first.c_str()) < 0; });
    std::vector<Position> positions;
    positions.reserve(named.size());
    for (auto& entry : named)
        positions.push_back(entry.second);
    return positions;
}

XmlElement::Position XmlElement::FirstChildByName(std::string_view name)
{
    // This is the first by "Name", which need not be the first in the document. Without a match
    // the end position is returned, as from FindChild.
    std::vector<Position> children = FindChildren(name);
    return children.empty() ? m_children.end() : children.front();
}
