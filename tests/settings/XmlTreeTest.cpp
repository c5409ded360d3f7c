/*
 * These tests cover XML from raw characters up to trees. The reader splits a stream into tags and
 * text and turns UTF-8 into the program's ANSI text; the writer does the reverse and escapes
 * markup. XmlElement builds on both to parse, change and write a tree, and the converters turn its
 * text values into numbers, lists and booleans. Several tests write what they have read, or read
 * what they have written, so a change on one side has to be matched on the other.
 */
#include "base/CharStream.h"
#include "settings/XmlTree.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

struct Token {
    int kind;
    std::string value;  // the tag, or the text of a text token
    // Lets whole token vectors be compared in one expectation.
    bool operator==(const Token&) const = default;
};

// Used by the test framework when a comparison fails. PrintToString quotes the value and escapes
// unusual bytes, so line ends and ANSI characters stay visible in the message.
std::ostream& operator<<(std::ostream& out, const Token& token)
{
    return out << token.kind << ":" << testing::PrintToString(token.value);
}

// Reads until the end of input and keeps tags and text in one sequence. ReadText returns the kind
// of token found, and this decides whether the value comes from GetText or GetTag; the end itself
// is not recorded.
std::vector<Token> Tokens(const std::string& xml)
{
    std::istringstream in(xml);
    XmlReader reader(in);
    std::vector<Token> tokens;
    for (;;) {
        int kind = reader.ReadText();
        if (kind == XmlReader::EndOfInput)
            return tokens;
        tokens.push_back({kind, kind == XmlReader::Text ? reader.GetText() : reader.GetTag()});
    }
}

// The placeholder makes a case fail visibly when the input is split into several tokens or gives
// none. An entity that stays literal therefore also has to stay in the same text as its
// surroundings.
std::string ReadOneText(const std::string& xml)
{
    std::vector<Token> tokens = Tokens(xml);
    return tokens.size() == 1 && tokens[0].kind == XmlReader::Text ? tokens[0].value : "<not one text>";
}

std::string Escaped(const std::string& text)
{
    std::ostringstream out;
    XmlWriter(out).WriteEscapedText(text);
    return out.str();
}

// The depth sets the indentation of the element; 0 writes it as a root.
std::string Written(const XmlElement& element, int depth = 0)
{
    std::ostringstream out;
    element.Write(out, depth);
    return out.str();
}

TEST(XmlReaderTest, TokensOfADocument)
{
    // An empty element yields a start and an end tag with no text token between them. A
    // self-closing tag arrives as one start tag that keeps its attributes and its final slash, and
    // no end tag follows it.
    std::vector<Token> expected = {{XmlReader::Declaration, "?xml version=\"1.0\" ?"},
                                   {XmlReader::Text, "\n"},
                                   {XmlReader::StartTag, "Servers"},
                                   {XmlReader::StartTag, "Name"},
                                   {XmlReader::Text, "news"},
                                   {XmlReader::EndTag, "Name"},
                                   {XmlReader::StartTag, "Empty"},
                                   {XmlReader::EndTag, "Empty"},
                                   {XmlReader::StartTag, "Item kind=\"x\"/"},
                                   {XmlReader::EndTag, "Servers"}};
    EXPECT_EQ(Tokens("<?xml version=\"1.0\" ?>\n<Servers><Name>news</Name><Empty></Empty><Item kind=\"x\"/></Servers>"),
              expected);
    // Any other declaration is an ordinary start tag.
    EXPECT_EQ(Tokens("<?xml version=\"1.0\"?>"), std::vector<Token>({{XmlReader::StartTag, "?xml version=\"1.0\"?"}}));
    // An unfinished tag ends the input.
    EXPECT_EQ(Tokens("text<Unfinished"), std::vector<Token>({{XmlReader::Text, "text"}}));
}

TEST(XmlReaderTest, LongTagsAreCut)
{
    // Only the stored tag is cut, to 99 characters. The reader must still consume the name up to
    // ">", otherwise the remaining 51 characters would show up as text and there would be more
    // than three tokens.
    std::string name(150, 'n');
    std::vector<Token> tokens = Tokens("<" + name + ">x</" + name + ">");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].value, std::string(99, 'n'));
    EXPECT_EQ(tokens[2].value, std::string(99, 'n'));
}

TEST(XmlReaderTest, EntitiesAndLiteralAmpersands)
{
    struct Case {
        const char* xml;
        const char* text;
    } cases[] = {
        {"a &amp; b &lt;c&gt;", "a & b <c>"},
        {"&quot;&apos;", "\"'"},
        {"&nbsp;x", "&nbsp;x"},             // other named entities stay literal
        {"caf&#233;", "caf&#233;"},         // so do character references
        {"&toolong;", "&toolong;"},         // more than five characters after "&"
        {"&amp", "&amp"},                   // no semicolon before the end
        {"&lt\n;", "&lt\n;"},               // a line end stops the entity
        {"R&D", "R&D"},
        {"&", "&"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOneText(c.xml), c.text) << c.xml;
    // An unfinished entity before a tag leaves the tag alone.
    EXPECT_EQ(Tokens("a&<b>"),
              std::vector<Token>({{XmlReader::Text, "a&"}, {XmlReader::StartTag, "b"}}));
}

// The number of bytes changes on the way: the two bytes C3 A9 become the single byte E9. A
// character that the page lacks gives exactly one "?", however many bytes it had.
TEST(XmlReaderTest, Utf8IsReadAsAnsiText)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    EXPECT_EQ(ReadOneText("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");  // é and the euro sign in 1252
    EXPECT_EQ(ReadOneText("\xE4\xB8\xAD"), "?");                         // not in the code page
    EXPECT_EQ(ReadOneText("a\xF0\x9F\x98\x80z"), "a?z");                 // outside the BMP: one character
    EXPECT_TRUE(Tokens("ab\xC3").empty());                               // input ends inside a sequence
}

TEST(XmlReaderTest, NavigationHelpers)
{
    const std::string xml = "<?xml version=\"1.0\" ?>\n<Log>\n\t<Count>42</Count>\n"
                            "\t<Skip><Deep>1</Deep><Deeper><x>2</x></Deeper></Skip>\n"
                            "\t<Item>first<Nested>n</Nested></Item>\n\t<Item>second</Item>\n</Log>\n";
    // One reader walks forward through the whole text, so each step depends on where the one
    // before it stopped.
    std::istringstream in(xml);
    XmlReader reader(in);
    EXPECT_TRUE(reader.Expect(XmlReader::Declaration));
    // The line end after the declaration is a text token of its own, and ExpectStart has to pass
    // over such blanks.
    EXPECT_TRUE(reader.ExpectStart("Log"));
    EXPECT_TRUE(reader.ExpectStart("Count"));
    // Reading the value also consumes the end tag, which is why the next call can expect the
    // following start tag at once.
    EXPECT_EQ(reader.ReadElementULong(), 42u);
    EXPECT_TRUE(reader.ExpectStart("Skip"));
    // Skips to the end tag that matches the current element, past the nested Deep, Deeper and x
    // elements.
    reader.SkipElement();
    EXPECT_TRUE(reader.ExpectStart("Item"));
    static const char* const names[] = {"Log", "Item"};
    // Looks up the current tag in the array and returns its index: "Item" is entry 1.
    EXPECT_EQ(reader.LookupTag(names, 2), 1);
    // Returns only the text before the nested element.
    EXPECT_EQ(reader.ReadElementText(), "first");
    // The result is the offset of the tag's "<" in the stream, so that a caller can return to it.
    int64_t second = reader.FindElement(XmlReader::StartTag, "Item");
    EXPECT_EQ(second, int64_t(xml.find("<Item>second")));
    EXPECT_EQ(reader.ReadElementText(), "second");
    EXPECT_TRUE(reader.ExpectEnd("Log"));
    // A failed search gives -1, as 0 is a valid offset.
    EXPECT_EQ(reader.FindElement(XmlReader::StartTag, "Item"), -1);
}

TEST(XmlReaderTest, PositionsCountFromWhereTheStreamStood)
{
    std::istringstream in("junk<a>&amp;<b>");
    in.seekg(4);
    XmlReader reader(in);
    // Offsets are absolute and count the raw input: the 4 skipped characters, 3 for "<a>" and 5
    // for "&amp;" give 12, although the entity is a single character once decoded.
    EXPECT_EQ(reader.FindElement(XmlReader::StartTag, "b"), 12);
}

TEST(XmlWriterTest, EscapedText)
{
    // Both kinds of quote are escaped too, so the same text can be used inside an attribute. The
    // high bytes are Windows-1252 characters and come out as UTF-8: 80, the euro sign, becomes E2
    // 82 AC.
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain text", "plain text"},
        {"<a & \"b\" 'c'>", "&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 & \xE9", "\xE2\x82\xAC &amp; \xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Escaped(c.text), c.written) << c.text;
}

TEST(XmlWriterTest, ElementsAndTags)
{
    std::ostringstream out;
    XmlWriter writer(out);
    writer.WriteDeclaration();
    writer.BeginElement("List", 0, true, true);
    writer.WriteTextElement("Name", "a<b", 1, true);
    writer.WriteTextElement("Count", int32_t(-3), 1, true);
    // Larger than a signed 32-bit number can hold, so it would come out negative if it were
    // written through the signed overload.
    writer.WriteTextElement("Size", uint32_t(4000000000u), 1, true);
    writer.WriteTextElement("On", true, 1, true);
    // UTF-16 text goes straight to UTF-8, so a character outside the ANSI page survives. The final
    // false leaves out the line end, which is why the Item tag follows on the same line in the
    // expected text.
    writer.WriteTextElement("Wide", std::u16string_view(u"\u00e9\u4e2d"), 1, false);
    // An element without a name still has to be closed: the next EndElement belongs to it, and the
    // one after that closes List.
    writer.BeginElement("", 1, true, true);  // writes nothing
    writer.EndElement();
    // The start tag stays open so that attributes can be added, and no content may be written
    // until CloseStartTag has ended it.
    writer.WriteStartTag("Item", 1, false);
    writer.WriteAttribute("path", "C:\\x & y");
    writer.CloseStartTag();
    writer.WriteEndTag("Item", 0);
    writer.EndElement();
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" ?>\n"
                         "<List>\n"
                         "\t<Name>a&lt;b</Name>\n"
                         "\t<Count>-3</Count>\n"
                         "\t<Size>4000000000</Size>\n"
                         "\t<On>true</On>\n"
                         "\t<Wide>\xC3\xA9\xE4\xB8\xAD</Wide>"
                         "\t<Item path=\"C:\\x &amp; y\"></Item>"
                         "</List>\n");
}

TEST(XmlElementTest, WritesItsTreeAndReadsItBack)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    XmlElement root("Personas");
    XmlElement::Position persona = root.AddChild("Persona");
    // The Attr methods do not write XML attributes. Each value is a child element that holds the
    // text, as the expected output below shows.
    persona->SetAttrULong("Uid", 7);
    persona->SetAttr("Name", "Caf\xE9 & <Co>");
    // Line breaks and tabs inside a value have to be written as they are, without indentation, or
    // they would grow with each save.
    persona->SetAttr("Signature", "line one\nline two\n\tindented");
    persona->SetAttr("Empty", "");
    root.AddChild("Persona")->SetAttrBool("Default", true);

    const std::string expected = "<Personas>\n"
                                 "\t<Persona>\n"
                                 "\t\t<Uid>7</Uid>\n"
                                 "\t\t<Name>Caf\xC3\xA9 &amp; &lt;Co&gt;</Name>\n"
                                 "\t\t<Signature>line one\nline two\n\tindented</Signature>\n"
                                 "\t\t<Empty></Empty>\n"
                                 "\t</Persona>\n"
                                 "\t<Persona>\n"
                                 "\t\t<Default>true</Default>\n"
                                 "\t</Persona>\n"
                                 "</Personas>\n";
    // Stops the test on failure, because the rest reads this text back.
    ASSERT_EQ(Written(root), expected);

    std::istringstream in("<?xml version=\"1.0\" ?>\n" + expected);
    XmlElement read;
    read.ParseDocument(in);
    EXPECT_EQ(read.GetName(), "Personas");
    ASSERT_EQ(read.GetChildCount(), 2u);
    XmlElement& first = read.GetChildren().front();
    EXPECT_EQ(first.GetAttr("Name"), "Caf\xE9 & <Co>");
    EXPECT_EQ(first.GetAttr("Signature"), "line one\nline two\n\tindented");
    // An empty value differs from a missing one: the child must survive the round trip although it
    // has no text.
    EXPECT_TRUE(first.HasAttr("Empty"));
    EXPECT_EQ(first.FindChild("Empty")->GetChildCount(), 0u);
    // The blanks before the first child become a parent's text and are not written.
    EXPECT_EQ(first.GetText(), "\n\t\t");
    // Writing the tree that was read must give the same text again, so blanks used for layout do
    // not pile up.
    EXPECT_EQ(Written(read), expected);
}

TEST(XmlElementTest, AnUnnamedRootWritesOnlyItsContent)
{
    // The children have one tab although the root is written at depth 0: the unnamed root leaves
    // out its own tags but still counts as a level.
    const char* block = "\t<Server>\n\t\t<Uid>1</Uid>\n\t</Server>\n\t<Server>\n\t\t<Uid>2</Uid>\n\t</Server>\n";
    XmlElement root;
    root.Parse("", block);
    EXPECT_EQ(root.GetChildCount(), 2u);
    EXPECT_EQ(Written(root), block);

    XmlElement untouched("Keep");
    untouched.SetAttr("a", "1");
    // With null text the call does nothing at all, so even the new name is not taken over.
    untouched.Parse("Other", nullptr);
    EXPECT_EQ(untouched.GetName(), "Keep");
    EXPECT_EQ(untouched.GetAttr("a"), "1");
}

TEST(XmlElementTest, NamedValues)
{
    XmlElement e("Item");
    e.SetAttr("Port", "0x20");
    e.SetAttr("Bad", "12abc");
    e.SetAttr("Big", "99999999999");
    e.SetAttr("Yes", "YES");
    e.SetAttr("Zero", "0");
    e.SetAttr("Word", "maybe");
    EXPECT_EQ(e.GetAttrLong("Port", -1, 0, 100), 32);
    // A number out of range is moved to the nearest limit, here from 32 to 10, while text that is
    // not wholly a number, such as "12abc", gives the default.
    EXPECT_EQ(e.GetAttrLong("Port", -1, 0, 10), 10);
    EXPECT_EQ(e.GetAttrLong("Bad", -1, 0, 100), -1);
    EXPECT_EQ(e.GetAttrLong("Missing", 5, 0, 100), 5);
    EXPECT_EQ(e.GetAttrULong("Big", 0, UINT32_MAX), UINT32_MAX);
    EXPECT_TRUE(e.GetAttrBool("Yes", false));
    EXPECT_FALSE(e.GetAttrBool("Zero", true));
    // A word that is neither a yes nor a no yields whichever default the caller passed, so both
    // are tried.
    EXPECT_TRUE(e.GetAttrBool("Word", true));
    EXPECT_FALSE(e.GetAttrBool("Word", false));

    // The first child of a name holds the value; names compare exactly.
    e.AddChild("Port")->SetText("second");
    // Replaces the first Port and leaves the second alone. Removing the first then uncovers
    // "second" instead of making the value disappear.
    e.SetAttr("Port", "80");
    EXPECT_EQ(e.GetAttr("Port"), "80");
    EXPECT_EQ(e.GetAttr("port"), "");
    EXPECT_TRUE(e.RemoveAttr("Port"));
    EXPECT_EQ(e.GetAttr("Port"), "second");
    EXPECT_FALSE(e.RemoveAttr("Nothing"));

    // The copy is deep: changing a child of it must make the two trees unequal.
    XmlElement copy = e;
    EXPECT_EQ(copy, e);
    copy.FindChild("Zero")->SetText("1");
    EXPECT_FALSE(copy == e);
    copy.Clear();
    EXPECT_EQ(copy.GetChildCount(), 0u);
}

TEST(XmlElementTest, ChildrenByNameOrder)
{
    XmlElement set;
    for (const char* name : {"beta", "Alpha", "gamma", "alpha"}) {
        XmlElement::Position item = set.AddChild("Item");
        item->SetAttr("Name", name);
    }
    // Would sort first by its name, but must not appear because its tag is not Item.
    set.AddChild("Other")->SetAttr("Name", "aaa");
    std::vector<std::string> names;
    for (XmlElement::Position p : set.FindChildren("Item"))
        names.push_back(p->GetAttr("Name"));
    EXPECT_EQ(names, std::vector<std::string>({"Alpha", "alpha", "beta", "gamma"}));
    EXPECT_EQ(set.FirstChildByName("Item")->GetAttr("Name"), "Alpha");
    // Having no match is reported as End, which must not be dereferenced.
    EXPECT_EQ(set.FirstChildByName("None"), set.End());
}

TEST(XmlConvertersTest, Numbers)
{
    EXPECT_EQ(ParseLongInRange(nullptr, 7, 0, 10), 7);
    EXPECT_EQ(ParseLongInRange("", 7, 0, 10), 7);
    EXPECT_EQ(ParseLongInRange("-012", 7, -100, 100), -10);  // octal
    // A trailing blank makes the whole text invalid, so the default 7 comes back and not 5.
    EXPECT_EQ(ParseLongInRange("5 ", 7, 0, 10), 7);
    EXPECT_EQ(ParseLongInRange("-5000000000", 7, INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_EQ(ParseULongMax("4294967295", 1, UINT32_MAX), UINT32_MAX);
    EXPECT_EQ(ParseULongMax("-1", 1, UINT32_MAX), UINT32_MAX);
    EXPECT_EQ(ParseULongMax("-2", 1, UINT32_MAX), 4294967294u);  // negated modulo 2^32
    EXPECT_EQ(ParseULongMax("300", 1, 255), 255u);
    EXPECT_EQ(ParseULongMax("x", 1, 255), 1u);

    uint32_t numbers[3] = {};
    // Commas and blanks both separate, and the empty entry between two commas is skipped. The
    // array holds three numbers, so reading stops after 3, 16 and 12, and the 9 is dropped.
    EXPECT_EQ(ParseULongList("3, 0x10,,12 9", numbers, 3), 3u);
    EXPECT_EQ(std::vector<uint32_t>(numbers, numbers + 3), std::vector<uint32_t>({3, 16, 12}));
    std::vector<uint32_t> list = {1};
    // Appends to what the list already holds and keeps duplicates: the 1 stays in front and both
    // fives are added.
    ParseULongSequence(" 5,5 ,2", list);
    EXPECT_EQ(list, std::vector<uint32_t>({1, 5, 5, 2}));
    EXPECT_EQ(ULongListToString(list), "1,5,5,2");
    // A set brings its own order and has no duplicates, so 9, 2, 2 is written as "2,9".
    EXPECT_EQ(ULongListToString(std::set<uint32_t>{9, 2, 2}), "2,9");
    EXPECT_EQ(ULongArrayToString(numbers, 0), "");
}

TEST(XmlConvertersTest, Booleans)
{
    struct Case {
        const char* text;
        bool value;      // ParseBoolValue with default false
        bool fallback;   // whether that was the default
        bool loose;      // ParseBool
    } cases[] = {
        {"true", true, false, true},  {"Yes", true, false, true},    {"FALSE", false, false, false},
        {"no", false, false, false},  {"12", true, false, true},     {"0", false, false, false},
        {"2x", false, true, true},    {"maybe", false, true, false}, {"", false, true, false},
    };
    // Running each text with both defaults shows whether the default was used. "0" gives false
    // both times, while "maybe" follows the default. "2x" is where the two functions part:
    // ParseBoolValue falls back to the default, but ParseBool returns true.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseBoolValue(c.text, false), c.value) << c.text;
        EXPECT_EQ(ParseBoolValue(c.text, true), c.fallback ? true : c.value) << c.text;
        EXPECT_EQ(ParseBool(c.text), c.loose) << c.text;
    }
}

TEST(XmlConvertersTest, ScrambledPasswordsRoundTrip)
{
    std::string hex = ScrambleToHex("s3cr\xE9t");
    // Two hex digits for each of the six bytes.
    EXPECT_EQ(hex.size(), 12u);
    EXPECT_EQ(UnscrambleFromHex(hex), "s3cr\xE9t");
}

} // namespace

// A damaged or hostile settings block can nest without end; reading it must not run
// out of stack, and what lies beside the deep part must still be read.
TEST(XmlElementTest, DeepNestingIsCutAndTheRestIsKept)
{
    // Keep and After stand on both sides of the deep part. After is only found at the top level if
    // the end tags of the levels that were cut are still counted off correctly.
    std::string block = "<Keep>1</Keep>";
    for (int i = 0; i < 1000000; ++i)
        block += "<a>";
    for (int i = 0; i < 1000000; ++i)
        block += "</a>";
    block += "<After>2</After>";
    XmlElement root;
    root.Parse("", block.c_str());
    EXPECT_EQ(root.GetAttr("Keep"), "1");
    EXPECT_EQ(root.GetAttr("After"), "2");
    size_t depth = 0;
    // Follows the chain of "a" elements with a loop, as a recursive walk would itself use stack
    // for each level.
    for (const XmlElement* e = &root; e->HasAttr("a"); ++depth)
        e = &*e->FindChild("a");
    // The exact limit is left open; the test only asks that the depth is far below the million
    // levels in the text.
    EXPECT_LT(depth, 10000u);

    // The same block is read again through a stream and below a named root, since ParseDocument is
    // a separate entry point.
    std::istringstream in("<Root>" + block + "</Root>");
    XmlElement doc;
    doc.ParseDocument(in);
    EXPECT_EQ(doc.GetName(), "Root");
    EXPECT_EQ(doc.GetAttr("After"), "2");
}
// An element without a name ("<>") is damage and is skipped with its content: kept, it
// would be written without tags and its children would move up a level, so that what
// was written read back as another tree.
TEST(XmlElementTest, AnElementWithoutANameIsSkippedWhole)
{
    // The first case hides a complete root element inside the unnamed one, which must go with it
    // while the y after it stays in desk. In the second, a loses its only content and is written
    // as an empty element. In the third, the unnamed element comes before the document's root and
    // must not be taken for it.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"<root><desk><>\n<root><x>1</x></root></><y>2</y></desk></root>",
         "<root>\n\t<desk>\n\t\t<y>2</y>\n\t</desk>\n</root>\n"},
        {"<root><a><>text</></a><b>3</b></root>", "<root>\n\t<a></a>\n\t<b>3</b>\n</root>\n"},
        {"<>\n<c>1</c></><root><d>4</d></root>", "<root>\n\t<d>4</d>\n</root>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XmlElement first;
        std::istringstream in(c.text);
        first.ParseDocument(in);
        EXPECT_EQ(Written(first), c.written);
        // The second pass reads the written text again: it must give the same text, which shows
        // that the tree has settled after one round.
        XmlElement again;
        std::istringstream written(Written(first));
        again.ParseDocument(written);
        EXPECT_EQ(Written(again), c.written);
    }
}
