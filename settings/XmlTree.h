// The program's own small XML dialect, used for settings objects kept in XML blocks
// of PELBO.INI and for small XML files of other subsystems: a tree of named elements
// with text (XmlElement), a streaming tokenizer (XmlReader) and writing functions
// (XmlWriter). Only elements, text and the five predefined entities are understood;
// a named value of an element is a child element with that name and a text. Text
// in memory is ANSI text; on disk it is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <list>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// ---- value converters ------------------------------------------------------------

// strtoul and strtol as the 32-bit platform that wrote the stored texts reads them: an
// unsigned value beyond 32 bits gives 4294967295 and a negative one is negated modulo
// 2^32; a signed value is held to the 32-bit range. end may be null.
uint32_t StrToU32(const char* text, char** end, int base);
int32_t StrToI32(const char* text, char** end, int base);
// The tokens of a list separated by commas and blanks (empty tokens skipped).
std::vector<std::string> SplitNumberList(const char* text);

// Null or empty text gives the default; otherwise a C-notation number (decimal, "0x"
// hexadecimal, leading-zero octal) that must fill the whole text, else the default;
// the result is held in [minimum, maximum].
int32_t ParseLongInRange(const char* text, int32_t defaultValue, int32_t minimum, int32_t maximum);
// The same, unsigned, with an upper bound only.
uint32_t ParseULongMax(const char* text, uint32_t defaultValue, uint32_t maximum);
// Null or empty gives the default; "true"/"yes" and "false"/"no" in any case; a whole
// decimal number gives whether it is not 0; anything else the default.
bool ParseBoolValue(const char* text, bool defaultValue);
// "true" or "yes" in any case, else whether the leading number is not 0.
bool ParseBool(const char* text);
std::string LongToString(int32_t value);
std::string ULongToString(uint32_t value);
// Numbers (C notation) separated by commas and blanks; at most count are stored.
// Returns the number stored.
size_t ParseULongList(const char* text, uint32_t* array, size_t count);
// The same, every number appended to the list.
void ParseULongSequence(const char* text, std::vector<uint32_t>& list);
// Decimal numbers joined by ",".
std::string ULongArrayToString(const uint32_t* array, size_t count);
std::string ULongListToString(const std::vector<uint32_t>& list);
std::string ULongListToString(const std::set<uint32_t>& list);
// Stored passwords of server items: the program's scrambled hexadecimal form.
std::string ScrambleToHex(std::string_view text);
std::string UnscrambleFromHex(std::string_view hex);

// ---- reader --------------------------------------------------------------------

// Reads tokens from a stream: the declaration, start and end tags (their whole text
// between "<" and ">" is the tag's name, cut after 99 characters) and text. It never
// fails: malformed input gives odd tokens.
class XmlReader {
public:
    enum Token { Declaration = 0, StartTag = 1, EndTag = 2, Text = 3, EndOfInput = 4 };

    explicit XmlReader(std::istream& in);
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // The next token's kind.
    int ReadText();
    // The name of the last start or end tag (empty after other tokens).
    const std::string& GetTag() const { return m_tag; }
    // The last text token in the ANSI code page.
    const std::string& GetText();
    int32_t GetTextLong(int32_t defaultValue, int32_t minimum, int32_t maximum);
    uint32_t GetTextULong(uint32_t defaultValue, uint32_t maximum);
    bool GetTextBool(bool defaultValue);

    bool CompareTag(std::string_view name) const { return m_tag == name; }
    // The index of the current tag in the names, or -1.
    int LookupTag(const char* const* names, size_t count) const;

    // Reads tokens, skipping text, and tells whether the first other one is of that
    // kind (and, for the two below, has that name).
    bool Expect(int kind);
    bool ExpectStart(std::string_view name);
    bool ExpectEnd(std::string_view name);

    // After a start tag: discards everything up to the end of that element. Stops
    // early at the end of input.
    void SkipElement();
    // After a start tag: reads to the element's end, skipping nested elements, and
    // returns its text (empty when there was none).
    std::string ReadElementText();
    uint32_t ReadElementULong();
    // Reads on to the first token of that kind and tag name and returns the stream
    // position of its first byte; -1 when the input ends first.
    int64_t FindElement(int kind, std::string_view name);

private:
    int Get();
    void PutBack(char c);
    int64_t Position() const { return m_base + m_consumed; }
    void AppendChar(char16_t c);
    int ReadTag(int64_t start);

    std::streambuf* m_buf;
    int64_t m_base;
    int64_t m_consumed = 0;
    std::string m_pending;  // characters put back, last one first
    std::string m_tag;
    int64_t m_tokenStart = 0;
    std::u16string m_wide;
    std::string m_narrow;  // the text while it is plain ASCII, else after GetText
    bool m_high = false;   // m_narrow must be converted from m_wide
};

// ---- writer --------------------------------------------------------------------

// Writes the dialect to a stream. BeginElement and EndElement nest.
class XmlWriter {
public:
    explicit XmlWriter(std::ostream& out) : m_out(out) {}
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // "<?xml version="1.0" ?>" and a line feed.
    void WriteDeclaration();
    // depth tabs.
    void WriteIndent(int depth);
    // Indentation, "<" and the name (cut after 98 characters), and ">" when closed.
    void WriteStartTag(std::string_view name, int depth, bool closed);
    // A blank, name="escaped text".
    void WriteAttribute(std::string_view name, std::string_view text);
    void CloseStartTag();
    // Indentation, "</", the name (cut after 97 characters) and ">".
    void WriteEndTag(std::string_view name, int depth);

    // An element scope. An empty name writes no tags at all. A multi-line element has
    // its start tag on a line of its own and its end tag indented at its depth;
    // newline ends the element with a line feed.
    void BeginElement(std::string_view name, int depth, bool multiLine, bool newline);
    void EndElement();

    // One-line elements.
    void WriteTextElement(std::string_view name, std::string_view value, int depth, bool newline);
    void WriteTextElement(std::string_view name, const char* value, int depth, bool newline)
    {
        WriteTextElement(name, std::string_view(value ? value : ""), depth, newline);
    }
    void WriteTextElement(std::string_view name, std::u16string_view value, int depth, bool newline);
    void WriteTextElement(std::string_view name, int32_t value, int depth, bool newline);
    void WriteTextElement(std::string_view name, uint32_t value, int depth, bool newline);
    void WriteTextElement(std::string_view name, bool value, int depth, bool newline);

    // ANSI text as UTF-8 with "<", ">", "&", '"' and "'" as entities.
    void WriteEscapedText(std::string_view text);

private:
    void WriteUtf16Escaped(std::u16string_view text);

    struct Scope {
        std::string name;
        int depth;
        bool multiLine;
        bool newline;
    };

    std::ostream& m_out;
    std::vector<Scope> m_scopes;
};

// ---- tree ----------------------------------------------------------------------

// An element with a name, a text and owned children in document order. Positions of
// children stay valid until that child is erased.
class XmlElement {
public:
    using Children = std::list<XmlElement>;
    using Position = Children::iterator;
    using ConstPosition = Children::const_iterator;

    XmlElement() = default;
    explicit XmlElement(std::string_view name) : m_name(name) {}

    const std::string& GetName() const { return m_name; }
    void SetName(std::string_view name) { m_name = name; }
    const std::string& GetText() const { return m_text; }
    void SetText(std::string_view text) { m_text = text; }
    Children& GetChildren() { return m_children; }
    const Children& GetChildren() const { return m_children; }
    Position End() { return m_children.end(); }

    // With a text: the element becomes rootName with the content parsed from the text,
    // which holds the content only, not the root's own tags (an INI XML block). A null
    // text changes nothing.
    void Parse(std::string_view rootName, const char* text);
    // A whole stream: each top-level element read becomes this element.
    void ParseDocument(std::istream& in);
    // A leaf is one line at its depth; a parent has its start and end tags on lines of
    // their own and its children one level deeper. An element without a name writes
    // only its content.
    void Write(std::ostream& out, int depth = 0) const;
    void Write(XmlWriter& writer, int depth) const;

    // Named values: the text of the first child of that name (exact comparison).
    std::string GetAttr(std::string_view name) const;
    bool HasAttr(std::string_view name) const;
    int32_t GetAttrLong(std::string_view name, int32_t defaultValue, int32_t minimum, int32_t maximum) const;
    uint32_t GetAttrULong(std::string_view name, uint32_t defaultValue, uint32_t maximum) const;
    bool GetAttrBool(std::string_view name, bool defaultValue) const;
    // Sets the first child of that name, appending one when there is none.
    void SetAttr(std::string_view name, std::string_view text);
    void SetAttrLong(std::string_view name, int32_t value);
    void SetAttrULong(std::string_view name, uint32_t value);
    void SetAttrBool(std::string_view name, bool value);
    bool RemoveAttr(std::string_view name);

    Position AddChild(std::string_view name);
    void EraseChild(Position position) { m_children.erase(position); }
    Position FindChild(std::string_view name);
    ConstPosition FindChild(std::string_view name) const;
    Position FindOrAddChild(std::string_view name);
    size_t GetChildCount() const { return m_children.size(); }
    // Empties the text and removes every child.
    void Clear();
    // The children of that name ordered by their Name values (case-insensitive).
    std::vector<Position> FindChildren(std::string_view name);
    Position FirstChildByName(std::string_view name);

    bool operator==(const XmlElement& other) const = default;

private:
    void ParseContent(XmlReader& reader, size_t depth = 0);

    std::string m_name;
    std::string m_text;
    Children m_children;
};
