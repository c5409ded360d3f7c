/*
 * Checks the address list parser through what it reports to its handler, and the helpers that take
 * apart, join and search such lists. ParseList feeds a text to the parser with a Recorder as the
 * handler and returns the success flag beside the recorded entries, because entries met before an
 * error stay reported. Tables cover the syntax, generated texts cover length, and header fields
 * from data files check rules that must hold whatever the input is.
 */
#include "base/Address.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The arguments of one OnAddress call, kept as copies so that they outlive the parse.
struct Entry {
    std::string route, local, domain, name, text;
    // Offsets into the whole input, not into the entry's text, with the end exclusive. In "a@b,
    // Jane Doe <jane@x>" the name runs from 5 to 13. For an address with neither phrase nor
    // comment both are the entry's start.
    int nameStart, nameEnd;
    // Lets a test compare whole vectors of entries in one EXPECT_EQ; PrintTo below makes a
    // mismatch readable.
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "{route \"" << e.route << "\", local \"" << e.local << "\", domain \"" << e.domain << "\", name \""
        << e.name << "\", text \"" << e.text << "\", " << e.nameStart << "-" << e.nameEnd << "}";
}

class Recorder : public AddressHandler {
public:
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override
    {
        entries.push_back({route, localPart, domain, displayName, text, nameStart, nameEnd});
    }
    std::vector<Entry> entries;
};

struct Parsed {
    bool ok;
    std::vector<Entry> entries;
};

// The entries are returned even if the parse fails, so a caller must look at ok before it takes
// them for the full list.
Parsed ParseList(const char* text)
{
    Recorder recorder;
    bool ok = ADRSParser().Parse(text, &recorder);
    return {ok, recorder.entries};
}

} // namespace

TEST(AddressList, EntriesAndTheirParts)
{
    // A name is reported without its quotes, parentheses and escaping backslashes, while the range
    // and the text keep them: "(Bob)" names the entry Bob with range 30 to 35, and "\"Jane Doe\""
    // has range 0 to 10.
    struct Case {
        const char* text;
        bool ok;
        // A lone word counts as a display name, but the same word in angle brackets, or with "@"
        // after it, is a local part.
        std::vector<Entry> entries;
    } cases[] = {
        {"a@b, Jane Doe <jane@x>, bob@y (Bob)",
         true,
         {{"", "a", "b", "", "a@b", 0, 0},
          {"", "jane", "x", "Jane Doe", "Jane Doe <jane@x>", 5, 13},
          {"", "bob", "y", "Bob", "bob@y (Bob)", 30, 35}}},
        {"\"Jane Doe\" <jane@x>", true, {{"", "jane", "x", "Jane Doe", "\"Jane Doe\" <jane@x>", 0, 10}}},
        {"john", true, {{"", "", "", "john", "john", 0, 0}}},
        {"<john>", true, {{"", "john", "", "", "<john>", 0, 0}}},
        {"john@", true, {{"", "john", "", "", "john@", 0, 0}}},
        {"<@relay1,@relay2:user@host>",
         true,
         {{"@relay1,@relay2:", "user", "host", "", "<@relay1,@relay2:user@host>", 0, 0}}},
        {"@r1:u@h", true, {{"@r1:", "u", "h", "", "@r1:u@h", 0, 0}}},
        {"\"A \\\"B\\\"\" <x@y>", true, {{"", "x", "y", "A \"B\"", "\"A \\\"B\\\"\" <x@y>", 0, 9}}},
        {"a@[1.2.3.4]", true, {{"", "a", "[1.2.3.4]", "", "a@[1.2.3.4]", 0, 0}}},
        {"a@[1.2\\].3]", true, {{"", "a", "[1.2].3]", "", "a@[1.2\\].3]", 0, 0}}},
        // With a phrase and a comment, the comment names the entry; the range is the phrase's.
        {"John Smith <js@x> (work)", true, {{"", "js", "x", "work", "John Smith <js@x> (work)", 0, 10}}},
        {"<a@b> trailing words", true, {{"", "a", "b", "", "<a@b> trailing words", 0, 0}}},
        {"x@y (a (nested) \\) one)", true, {{"", "x", "y", "a (nested) ) one", "x@y (a (nested) \\) one)", 4, 23}}},
        {"first.last+tag@sub.example.org", true,
         {{"", "first.last+tag", "sub.example.org", "", "first.last+tag@sub.example.org", 0, 0}}},
        {"\"quoted local\"@x", true, {{"", "quoted local", "x", "", "\"quoted local\"@x", 0, 0}}},
        // Blanks around an entry are not part of its text.
        {"  a@b ,\t c@d  ", true, {{"", "a", "b", "", "a@b", 2, 2}, {"", "c", "d", "", "c@d", 9, 9}}},
        // A line feed counts like any other character.
        {"a@b\n, c@d", true, {{"", "a", "b", "", "a@b", 0, 0}, {"", "c", "d", "", "c@d", 6, 6}}},
        {"Jane\n Doe <j@x>", true, {{"", "j", "x", "Jane Doe", "Jane\n Doe <j@x>", 0, 9}}},
        // Failures: what came before the error stays reported.
        {"", false, {}},
        {"(Bob) bob@y", false, {}},
        {"john smith@x", false, {{"", "", "", "john smith", "john smith", 0, 0}}},
        {"a@b,", false, {{"", "a", "b", "", "a@b", 0, 0}}},
        {"a@b,,c@d", false, {{"", "a", "b", "", "a@b", 0, 0}}},
        {"a@b;", false, {{"", "a", "b", "", "a@b", 0, 0}}},
        {"a@b@c", false, {{"", "a", "b", "", "a@b", 0, 0}}},
        {"a@b, c)@d", false, {{"", "a", "b", "", "a@b", 0, 0}, {"", "", "", "c", "c", 5, 5}}},
        {"a@b\r\n", false, {{"", "a", "b", "", "a@b", 0, 0}}},
        {"Group: a@b;", false, {{"", "", "", "Group", "Group", 0, 0}}},
        {"x@y (open", false, {{"", "x", "y", "", "x@y", 0, 0}}},
        {"\"open <x@y>", false, {}},
        {"a@[1.2", false, {{"", "a", "", "", "a@", 0, 0}}},
        {"a@[1[2]", false, {{"", "a", "", "", "a@", 0, 0}}},
    };
    for (const Case& c : cases) {
        Parsed p = ParseList(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        // Compared for failing texts too, since the entries reported before the error are part of
        // the expected behaviour.
        EXPECT_EQ(p.entries, c.entries) << c.text;
    }
}

TEST(AddressList, LongTokensAreNotLimitedByTheScannerBuffer)
{
    std::string local(5000, 'l'), name(3000, 'n'), comment(2000, 'c');
    std::string text = "\"" + name + "\" <" + local + "@example.org> (" + comment + ")";
    Parsed p = ParseList(text.c_str());
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].local, local);
    // The comment wins over the quoted phrase as the name, yet the range stays with the phrase:
    // 3000 letters and two quotes end at 3002.
    EXPECT_EQ(p.entries[0].name, comment);
    EXPECT_EQ(p.entries[0].nameEnd, int(name.size()) + 2);
}

TEST(AddressList, LongListsAndRoutes)
{
    std::string text;
    // Built with the helper, so its separators are put to the parser 2000 times as well.
    for (int i = 0; i < 2000; ++i)
        AppendAddressToList(text, "Name " + std::to_string(i) + " <u" + std::to_string(i) + "@host>");
    Parsed p = ParseList(text.c_str());
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.entries.size(), 2000u);
    EXPECT_EQ(p.entries[1999].local, "u1999");
    EXPECT_EQ(p.entries[1999].name, "Name 1999");
    // The grammar's lists are left-recursive: a long route needs no deep stack.
    std::string route;
    // Only the first relay gets the opening bracket; the others are joined by commas.
    for (int i = 0; i < 500; ++i)
        route += (i ? ",@r" : "<@r") + std::to_string(i);
    route += ":u@h>";
    p = ParseList(route.c_str());
    ASSERT_TRUE(p.ok);
    // The route is reported with its colon. Skipping the bracket makes the colon's index the right
    // length: in "<@r0:u@h>" the colon is at 4, and four characters from 1 are "@r0:".
    EXPECT_EQ(p.entries[0].route, route.substr(1, route.find(':')));
}

TEST(AddressList, ParseStreamHasNoEntryText)
{
    // The same parts are reported as for a string; only the text argument comes empty.
    std::istringstream in("Jane <j@x>");
    Recorder recorder;
    EXPECT_TRUE(ADRSParser().ParseStream(in, &recorder));
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.entries[0].local, "j");
    EXPECT_EQ(recorder.entries[0].text, "");
}

TEST(AddressList, Helpers)
{
    EXPECT_TRUE(IsValidAddressList("a@b, c@d"));
    EXPECT_FALSE(IsValidAddressList("a@b,"));
    EXPECT_FALSE(IsValidAddressList(""));
    EXPECT_EQ(GetAddressLocalPart("Jane <jane@x>"), "jane");
    // With several entries the last one reported decides.
    EXPECT_EQ(GetAddressLocalPart("a@b, c@d"), "c");
    EXPECT_EQ(GetAddressLocalPart("a@b,,"), "a"); // the last entry reported before the error
    EXPECT_EQ(GetAddressLocalPart(";"), "");
    // The "@" stays even without a domain, just as MakeAddress writes it.
    EXPECT_EQ(GetAddressSpec("john@"), "john@");
    EXPECT_EQ(GetAddressSpec("Jane <jane@x>"), "jane@x");
    EXPECT_EQ(MakeAddress("a", ""), "a@");

    // Commas and blanks at the joint shrink to a single ", ". With an empty list there is no
    // joint, and the address is taken unchanged, leading blanks included.
    struct Append {
        std::string list, address, result;
    } appends[] = {
        {"a@b,", "c@d", "a@b, c@d"},
        {"a@b  \t", "  c@d", "a@b, c@d"},
        {"a@b, ", ",c@d", "a@b, c@d"},
        {"", "c@d", "c@d"},
        {"", "  c@d", "  c@d"},
    };
    for (const Append& a : appends) {
        std::string list = a.list;
        AppendAddressToList(list, a.address);
        EXPECT_EQ(list, a.result) << a.list << " + " << a.address;
    }

    // The caret may stand at an item's end and still select it, as at 3 in "a@b, c@d". A comma
    // inside quotes does not split, a line break does, and a caret after the last separator gives
    // an empty item at that place.
    struct Item {
        std::string text;
        size_t caret;
        std::string item;
        size_t start, end;
    } items[] = {
        {"a@b, c@d", 6, "c@d", 5, 8},
        {"a@b, c@d", 2, "a@b", 0, 3},
        {"a@b, c@d", 3, "a@b", 0, 3},
        {"\"Doe, J\" <j@x>, k@y", 4, "\"Doe, J\" <j@x>", 0, 14},
        {"a@b\r\nc@d", 7, "c@d", 5, 8},
        {"a@b, ", 5, "", 5, 5},
    };
    for (const Item& i : items) {
        // 99 is expected by no row, so an output that was never set shows up.
        size_t start = 99, end = 99;
        EXPECT_EQ(FindListItemAt(i.text, i.caret, start, end), i.item) << i.text << " @" << i.caret;
        EXPECT_EQ(start, i.start) << i.text;
        EXPECT_EQ(end, i.end) << i.text;
    }
}

namespace {

struct Field {
    std::string origin, name, value;
};

// Records of "origin Field: value", continued on indented lines (line feeds kept).
std::vector<Field> ReadFields(const std::string& file)
{
    std::ifstream in(testsupport::SourceDir() + "/tests/base/data/" + file);
    // A function that returns a value cannot use ASSERT. A missing file yields no fields, and the
    // count in the test below then fails too.
    EXPECT_TRUE(in) << file;
    std::vector<Field> fields;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The line is kept with its indentation, so the parser meets folded fields as they stand.
        // A record must have come before it, as back() needs an element.
        if (line[0] == ' ' || line[0] == '\t') {
            fields.back().value += "\n" + line;
            continue;
        }
        // For "x From: a@b" the blank is at 1 and the colon at 6, which gives origin "x", name
        // "From" and value " a@b" with its leading blank. The origin can therefore hold neither a
        // blank nor a colon.
        size_t blank = line.find(' '), colon = line.find(':');
        fields.push_back({line.substr(0, blank), line.substr(blank + 1, colon - blank - 1), line.substr(colon + 1)});
    }
    return fields;
}

} // namespace

TEST(AddressList, RealHeaderFieldsParseSafely)
{
    size_t parsed = 0, total = 0;
    for (const char* file : {"rfc5322-addresses.txt", "email-corpus-addresses.txt"}) {
        for (const Field& f : ReadFields(file)) {
            ++total;
            Parsed p = ParseList(f.value.c_str());
            // A failed parse is allowed here and merely counted; the checks on the entries apply
            // either way.
            parsed += p.ok;
            for (const Entry& e : p.entries) {
                // Every range lies in the text, and every entry's text is a piece of it.
                EXPECT_LE(0, e.nameStart) << f.origin << " " << f.value;
                EXPECT_LE(e.nameStart, e.nameEnd) << f.origin << " " << f.value;
                EXPECT_LE(size_t(e.nameEnd), f.value.size()) << f.origin << " " << f.value;
                EXPECT_NE(f.value.find(e.text), std::string::npos) << f.origin << " " << f.value;
            }
        }
    }
    // An exact count shows when a data file is cut short or read wrongly, which the loop alone
    // would pass over.
    EXPECT_EQ(total, 141u);
    // In whole numbers 141 * 8 / 10 is 112, so at least 113 fields must parse.
    EXPECT_GT(parsed, total * 8 / 10) << parsed;

    // A few fields in full.
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> addresses; // local@domain of each entry reported
    } cases[] = {
        {" Mary Smith <mary@x.test>, jdoe@example.org, Who? <one@y.test>",
         true,
         {"mary@x.test", "jdoe@example.org", "one@y.test"}},
        {" <boss@nil.test>, \"Giant; \\\"Big\\\" Box\" <sysservices@example.net>",
         true,
         {"boss@nil.test", "sysservices@example.net"}},
        {" Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>", false, {}},
        {" Mary Smith <@node.test:mary@example.net>, , jdoe@test  . example", false, {"mary@example.net"}},
        {" A Group:Ed Jones <c@a.test>,joe@where.test,John <jdoe@one.test>;", false, {}},
    };
    for (const Case& c : cases) {
        Parsed p = ParseList(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        std::vector<std::string> addresses;
        // Entries without a local part are left out. They hold only words read before an error,
        // such as a group's name in front of its colon.
        for (const Entry& e : p.entries)
            if (!e.local.empty())
                addresses.push_back(MakeAddress(e.local, e.domain));
        EXPECT_EQ(addresses, c.addresses) << c.text;
    }
}
