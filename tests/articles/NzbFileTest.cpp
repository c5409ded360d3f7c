// NZB files: recognising and parsing them, the walk over their `file` elements with
// the checks on what a file may hold, the writer's bytes, and a folder's rows written
// as `file` elements.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/nzb/NzbFile.h"
#include "base/ModalHook.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <wx/defs.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace nzbfiletest {

// The head of a well-formed file and its end.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
const std::string kTail = "</nzb>\n";

std::string File(const std::string& body) { return kHead + body + kTail; }

std::string Element(const std::string& attributes, const std::string& groups, const std::string& segments)
{
    return "<file " + attributes + ">\n<groups>" + groups + "</groups>\n<segments>" + segments + "</segments>\n</file>\n";
}

// Bytes and number are text, not integers, so that cases can pass values such as "-5" or "7trail".
// The closing line break gives each segment a line of its own.
std::string Segment(const char* bytes, const char* number, const std::string& id)
{
    return std::string("<segment bytes=\"") + bytes + "\" number=\"" + number + "\">" + id + "</segment>\n";
}

// What the walk hands out, as text: one line per call.
class Recorder : public NzbWalkSink {
public:
    // Skipped is not overridden here, so the lines show just what the walk kept. A test that also
    // wants the omissions derives from this class and adds them to the same vector.
    void BeginFile(const std::string& subject, const std::string& poster, int32_t date) override
    {
        lines.push_back("file " + subject + "|" + poster + "|" + std::to_string(date));
    }
    void Group(const std::string& name) override { lines.push_back("group " + name); }
    // Number comes before bytes here, the reverse of the Segment helper: Segment("1000", "1",
    // "s1@x") is recorded as "segment 1 1000 s1@x".
    void Segment(int32_t number, uint32_t bytes, const std::string& msgId) override
    {
        lines.push_back("segment " + std::to_string(number) + " " + std::to_string(bytes) + " " + msgId);
    }
    void EndFile() override { lines.push_back("end"); }
    std::vector<std::string> lines;
};

// The result is empty when the text is not well-formed, as no problem object is passed that could
// take the recovered tree. Tests of the recovery call ParseNzbStream themselves.
NzbDocument Parse(const std::string& text)
{
    std::istringstream in(text);
    return ParseNzbStream(in, nullptr);
}

// The document is handed on unchecked, so an empty result does not tell a refused parse from a
// document with nothing to report. A test that needs the difference calls Parse and checks the
// document first.
std::vector<std::string> Walk(const std::string& text)
{
    NzbDocument document = Parse(text);
    Recorder recorder;
    WalkNzbDocument(document.get(), recorder);
    return recorder.lines;
}

// Answers message boxes by a fixed answer and keeps their ids.
class Boxes {
public:
    // The hook captures this, so the object has to stay where it was built for as long as boxes
    // can be asked. The answer is captured by value and is the same for each box.
    explicit Boxes(int answer)
        : m_previous(SetMessageBoxHook([this, answer](const MessageBoxRequest& request) {
              ids.push_back(request.MessageId());
              styles.push_back(request.style);
              return answer;
          }))
    {
    }
    // The earlier hook goes back before the vectors are destroyed, so no late box can write into a
    // dead object. Objects of this class must end in the reverse order of their creation, or a
    // stale hook would be put back.
    ~Boxes() { SetMessageBoxHook(m_previous); }
    std::vector<long> ids;
    std::vector<long> styles;

private:
    // Declared after the vectors on purpose: members are initialised in declaration order, and
    // this initialiser installs the hook that writes to them.
    MessageBoxHook m_previous;
};

} // namespace nzbfiletest

using namespace nzbfiletest;

TEST(NzbRecognition, TheFirstTenLinesOfAtMost1023Characters)
{
    const std::string longLine(1100, 'x');
    const struct {
        const char* what;
        std::string text;
        bool isNzb;
        bool afterFirstLine;
    } cases[] = {
        {"declaration and root", File(""), true, false},
        {"a byte-order mark before the declaration", "\xEF\xBB\xBF" + File(""), true, true},
        {"the root in capitals", "<?xml version=\"1.0\"?>\n<NZB>\n</NZB>\n", true, false},
        {"one line without a line break", "<nzb></nzb>", false, false},
        {"a line past 1023 characters before the tag", longLine + "\n<nzb>\n</nzb>\n", false, false},
        {"the tag on line 11", std::string(10, '\n') + "<nzb>\n</nzb>\n", false, true},
        {"the tag on line 10", std::string(9, '\n') + "<nzb>\n</nzb>\n", true, true},
        {"mixed case is no tag here", "<?xml version=\"1.0\"?>\n<Nzb>\n</Nzb>\n", false, false},
        {"text before a tag", "garbage\n<nzb attr=\"1\">\n", true, true},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        const NzbRecognition result = RecogniseNzb(in);
        EXPECT_EQ(result.isNzb, c.isNzb) << c.what;
        EXPECT_EQ(result.parseStart != 0, c.afterFirstLine) << c.what;
        if (c.afterFirstLine) {
            EXPECT_EQ(result.parseStart, c.text.find('\n') + 1) << c.what;
        }
    }
}

TEST(NzbWalk, FileElementsAndWhatEachKeeps)
{
    // An absent attribute and an unreadable one differ: without a date the whole element goes,
    // while date="x12" keeps it with date 0, as atol finds no leading digits. Numbers are clamped,
    // not wrapped: 99999999999 becomes 2147483647 and a size of -5 becomes 0. Entities such as
    // &lt; arrive decoded, and unknown children like <other/> are passed over.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {"one element",
         Element("poster=\"P &lt;p@x&gt;\" date=\"1700000000\" subject=\"a.bin (1/2)\"",
                 "<group>alt.binaries.x</group><group>alt.test</group>",
                 Segment("1000", "1", "s1@x") + Segment("2000", "2", "s2@x")),
         {"file a.bin (1/2)|P <p@x>|1700000000", "group alt.binaries.x", "group alt.test", "segment 1 1000 s1@x",
          "segment 2 2000 s2@x", "end"}},
        {"without date the element is left out",
         Element("poster=\"p\" subject=\"s\"", "<group>g</group>", Segment("1", "1", "s@x")), {}},
        {"names and attributes in any case", "<FILE Poster=\"p\" SUBJECT=\"s\" date=\"x12\"><Groups><GROUP>g</GROUP></Groups>"
                                             "<SEGMENTS><Segment BYTES=\"5\" Number=\"1\">i@x</Segment></SEGMENTS></FILE>",
         {"file s|p|0", "group g", "segment 1 5 i@x", "end"}},
        {"a segment without text or number is skipped",
         Element("poster=\"p\" subject=\"s\" date=\"1\"", "",
                 "<segment bytes=\"1\" number=\"1\"></segment><segment bytes=\"1\">n@x</segment>" +
                     Segment("3", "2", "ok@x")),
         {"file s|p|1", "segment 2 3 ok@x", "end"}},
        {"a subject outside Latin-1 keeps every character",
         Element("poster=\"\xC3\xA9\" subject=\"\xE6\x97\xA5\xE6\x9C\xAC.bin\" date=\"1\"", "", Segment("1", "1", "j@x")),
         {"file \xE6\x97\xA5\xE6\x9C\xAC.bin|\xC3\xA9|1", "segment 1 1 j@x", "end"}},
        {"numbers as atol reads them, held to 32 bits",
         Element("poster=\"p\" subject=\"s\" date=\"99999999999\"", "", Segment("-5", "7trail", "n@x")),
         {"file s|p|2147483647", "segment 7 0 n@x", "end"}},
        {"several groups and segments elements are all read",
         Element("poster=\"p\" subject=\"s\" date=\"1\"", "<group>a</group>", Segment("1", "1", "a@x")) +
             "<file poster=\"p\" subject=\"t\" date=\"2\"><groups><group>b</group></groups><groups><group>c</group>"
             "</groups><segments>" + Segment("1", "1", "b@x") + "</segments><segments>" + Segment("2", "2", "c@x") +
             "</segments><other/></file>",
         {"file s|p|1", "group a", "segment 1 1 a@x", "end", "file t|p|2", "group b", "group c", "segment 1 1 b@x",
          "segment 2 2 c@x", "end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Walk(File(c.body)), c.lines) << c.what;
    // The root's name in any case.
    EXPECT_EQ(Walk("<NzB><file poster=\"p\" subject=\"s\" date=\"3\">" + std::string("<segments>") +
                   Segment("1", "1", "r@x") + "</segments></file></NzB>"),
              (std::vector<std::string>{"file s|p|3", "segment 1 1 r@x", "end"}));
    // A root of another name ends the walk before its children are looked at: the file element
    // inside has all three attributes and still gives no "file" line.
    EXPECT_TRUE(Walk("<other><file poster=\"p\" subject=\"s\" date=\"3\"/></other>").empty());
}

// What a file may name is checked before it reaches a row or an ARTICLE command.
TEST(NzbWalk, HostileTextsAreLeftOut)
{
    // The character references become real CR, LF and DEL characters in the parse, so the checks
    // have to run on the decoded text; the raw file shows no line break in those places. Each bad
    // item is dropped alone and its element stays.
    const std::string body = Element(
        "poster=\"p\" subject=\"s\" date=\"1\"",
        "<group>alt.x&#13;&#10;QUIT</group><group>alt ok</group><group>a,b</group><group> alt.good </group>",
        Segment("1", "1", "x@y>&#13;&#10;POST") + Segment("1", "2", "a b") + Segment("1", "3", "a&lt;b") +
            Segment("1", "4", "c&#127;d") + Segment("1", "2000000000", "big@x") + Segment("1", "0", "zero@x") +
            Segment("1", "8001", "past@x") + Segment("1", "8000", "last@x") + Segment("1", "5", "  trimmed@x\t"));
    // Segments come in document order, not by number, which is why 8000 stands before 5. The
    // surrounding blanks and the tab are trimmed before the check, so " alt.good " and "
    // trimmed@x\t" pass while a blank inside a name or id does not.
    EXPECT_EQ(Walk(File(body)), (std::vector<std::string>{"file s|p|1", "group alt.good", "segment 8000 1 last@x",
                                                          "segment 5 1 trimmed@x", "end"}));
    EXPECT_FALSE(IsValidNzbGroup(""));
    // Group names are held to a narrower set than Message-IDs: a byte above ASCII is refused here,
    // while well-formed UTF-8 in an id is kept.
    EXPECT_FALSE(IsValidNzbGroup("al\xE9"));
    EXPECT_TRUE(IsValidNzbGroup("alt.binaries.x"));
    EXPECT_EQ(CleanNzbMessageId(" id@x "), "id@x");
    // An empty string is how a refusal is reported, so a caller has to test for it before using
    // the id.
    EXPECT_EQ(CleanNzbMessageId("id\x7F@x"), "");
    // Bytes that are not UTF-8 reach the walk only through a parser's recovery.
    EXPECT_EQ(CleanNzbMessageId("\xD3\xD3@x"), "");
    EXPECT_EQ(CleanNzbMessageId("\xE6\x97\xA5\xE6\x9C\xAC@x"), "\xE6\x97\xA5\xE6\x9C\xAC@x");
}

// Whatever the walk leaves out is told with its kind and its element's line, so that
// an import can say what it dropped and an append can refuse to drop it. A
// Message-ID of 250 octets with its brackets is kept, one more is refused.
TEST(NzbWalk, WhatIsLeftOutIsToldWithItsLine)
{
    class Skips : public Recorder {
    public:
        // Skips go into the same vector as the kept items, so the comparison also checks at which
        // point of the walk each one is told. The kind is written as its integer value, so
        // reordering NzbSkip changes the expected lines.
        void Skipped(NzbSkip kind, long line) override
        {
            lines.push_back("skip " + std::to_string(int(kind)) + " line " + std::to_string(line));
        }
    };
    // The limit counts the angle brackets that the file leaves out: 246 + 2 characters plus 2
    // brackets make 250, the longest id kept. The next string makes 251.
    const std::string id248 = std::string(246, 'i') + "@x";
    const std::string id249 = std::string(247, 'i') + "@x";
    // Line 1 is the declaration, line 2 the root; each case's elements follow.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {"a file element without its date", "<file poster=\"p\" subject=\"s\">\n</file>\n", {"skip 0 line 3"}},
        {"a segment without bytes, one without text",
         "<file poster=\"p\" subject=\"s\" date=\"1\"><segments>\n<segment number=\"1\">a@x</segment>\n"
         "<segment bytes=\"1\" number=\"2\"> </segment></segments></file>\n",
         {"file s|p|1", "skip 1 line 4", "skip 1 line 5", "end"}},
        {"numbers outside 1 to 8000",
         "<file poster=\"p\" subject=\"s\" date=\"1\"><segments>\n" + Segment("1", "0", "z@x") +
             Segment("1", "8001", "p@x") + Segment("1", "8000", "l@x") + "</segments></file>\n",
         {"file s|p|1", "skip 2 line 4", "skip 2 line 5", "segment 8000 1 l@x", "end"}},
        {"Message-IDs of 250 and 251 octets and a blank",
         "<file poster=\"p\" subject=\"s\" date=\"1\"><segments>\n" + Segment("1", "1", id248) +
             Segment("1", "2", id249) + Segment("1", "3", "a b") + "</segments></file>\n",
         {"file s|p|1", "segment 1 1 " + id248, "skip 3 line 5", "skip 4 line 6", "end"}},
        {"a group name with a comma", "<file poster=\"p\" subject=\"s\" date=\"1\"><groups>\n<group>a,b</group>"
                                      "</groups></file>\n",
         {"file s|p|1", "skip 5 line 4", "end"}},
    };
    for (const auto& c : cases) {
        NzbDocument document = Parse(File(c.body));
        ASSERT_TRUE(document) << c.what;
        Skips skips;
        WalkNzbDocument(document.get(), skips);
        EXPECT_EQ(skips.lines, c.lines) << c.what;
        // The same document is read a second time by the counting function, whose total has to
        // agree with the skips told one by one. For the numbers 0, 8001 and 8000 both give two.
        NzbSkips counted;
        FindNzbSkips(document.get(), counted);
        EXPECT_EQ(counted.Total(), size_t(std::count_if(c.lines.begin(), c.lines.end(), [](const std::string& l) {
                                      return l.rfind("skip", 0) == 0;
                                  })))
            << c.what;
    }
    EXPECT_EQ(CleanNzbMessageId(id248), id248);
    EXPECT_EQ(CleanNzbMessageId(id249), "");
}

// A file that is not well-formed is placed by its first fault's line and column (in
// the file, also when the parse starts after a byte-order mark's line), and what the
// recovery read is kept for the caller to use or drop. A Message-ID of a segment the
// recovery had to change is left out and counted with what could not be read; the
// ids that came through intact are kept as they are.
TEST(NzbParse, AFaultIsPlacedAndTheRecoveryKept)
{
    const std::string good = Element("poster=\"p\" subject=\"s\" date=\"1\"", "", Segment("1", "1", "a@x"));
    // A file element whose first segment holds the text given, its second "b@x".
    auto damagedId = [](const std::string& id) {
        return Element("poster=\"p\" subject=\"s\" date=\"1\"", "", Segment("1", "1", id) + Segment("1", "2", "b@x"));
    };
    // Each entity refers to the other, so expanding either would never end. This head is three
    // lines long, where kHead has two.
    const std::string loop =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE nzb [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<nzb>\n";
    const struct {
        const char* what;
        std::string text;
        int firstLine;
        int line, column;
        // Counts entries, not file elements: an element with no usable segment makes none. In the
        // first case the element with the bad reference has no segments, so just the good one
        // after it counts.
        size_t recoveredEntries;
        std::vector<std::string> kept; // the Message-IDs of the entries
        uint64_t damagedIds;           // left out as the recovery changed them
    } cases[] = {
        // The parser places a reference's fault just after it.
        {"a NUL character reference",
         kHead + "<file poster=\"p\" subject=\"a&#0;b\" date=\"1\"/>\n" + good + kTail,
         1,
         3,
         32,
         1,
         {"<a@x>"},
         0},
        // The recovery does not find its way back into the element after the byte.
        {"an ESC byte",
         kHead + good + "<file poster=\"\x1B\" subject=\"s\" date=\"2\"></file>\n" + good + kTail,
         1,
         8,
         15,
         1,
         {"<a@x>"},
         0},
        {"an element left open at the end", kHead + good + "<file poster=\"p\"", 1, 8, 17, 1, {"<a@x>"}, 0},
        // The recovery keeps the bytes that are not UTF-8: the Message-ID they are in
        // is left out, the element's other segment kept.
        {"bytes that are not UTF-8", kHead + damagedId("\xD3\xD3@x") + kTail, 1, 5, 41, 1, {"<b@x>"}, 1},
        {"after a byte-order mark's line",
         kHead.substr(kHead.find('\n') + 1) + "<file a=\"&#0;\"/>\n" + kTail,
         2,
         3,
         14,
         0,
         {},
         0},
        // The recovery drops a reference to NUL, an ESC byte and a reference that
        // loops from the id, and keeps the rest of its text: "nul@x", "[2J@x", "@x".
        // (libxml2 places the loop where it checks the entity, in the first line.)
        {"a NUL reference in a Message-ID", kHead + damagedId("nul&#0;@x") + kTail, 1, 5, 48, 1, {"<b@x>"}, 1},
        {"an ESC byte in a Message-ID", kHead + damagedId("esc\x1B[2J@x") + kTail, 1, 5, 44, 1, {"<b@x>"}, 1},
        {"an entity loop in a Message-ID",
         loop +
             Element("poster=\"p\" subject=\"s\" date=\"1\"", "",
                     Segment("1", "2", "b@x") + Segment("1", "1", "&a;@x")) +
             kTail,
         1,
         1,
         4,
         1,
         {"<b@x>"},
         1},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        NzbParseProblem problem;
        // The call returns nothing even though the recovery built a tree. That tree is reachable
        // through the problem object alone, so a caller can't take a damaged document for a whole
        // one by accident.
        EXPECT_FALSE(ParseNzbStream(in, nullptr, &problem, c.firstLine)) << c.what;
        EXPECT_TRUE(problem.found) << c.what;
        EXPECT_EQ(problem.line, c.line) << c.what << ": " << problem.text;
        EXPECT_EQ(problem.column, c.column) << c.what << ": " << problem.text;
        EXPECT_FALSE(problem.text.empty()) << c.what;
        NzbImportData data;
        NzbSkips skips;
        // The entries are read from the recovered tree just as from a sound one. Passing skips is
        // what makes a changed Message-ID visible as a count; the segment itself is simply absent
        // from the entries.
        EXPECT_EQ(data.ReadEntries(problem.recovered.get(), nullptr, 0, &skips), c.recoveredEntries) << c.what;
        std::vector<std::string> kept;
        for (const NzbFileEntry& entry : data.Entries())
            for (const NzbSegment& segment : entry.segments)
                kept.push_back(segment.msgId);
        // Compares the ids in the order read, with the angle brackets that ReadEntries adds to the
        // file's bare text.
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(skips.counts[size_t(NzbSkip::MessageIdDamaged)], c.damagedIds) << c.what;
        if (c.damagedIds) {
            EXPECT_NE(
                NzbSkipsText(skips).find(NzbSkipText(NzbSkip::MessageIdDamaged) + ": " + std::to_string(c.damagedIds)),
                std::string::npos)
                << c.what;
        }
    }
    // The opposite case: a well-formed text returns its document and leaves the problem unset, so
    // found can be relied on to tell the two apart.
    std::istringstream whole(File(good));
    NzbParseProblem none;
    EXPECT_TRUE(ParseNzbStream(whole, nullptr, &none));
    EXPECT_FALSE(none.found);
}

// Entities: an external one is neither fetched nor expanded, an internal one not
// expanded either (no billion laughs).
TEST(NzbWalk, EntitiesAreNeitherFetchedNorExpanded)
{
    const std::string dir = testsupport::MakeTempDir("nzb-entity");
    testsupport::WriteFileText(dir + "/secret", "SECRET-MARKER");
    // Builds ten levels, each naming the one below ten times. Fully expanded, l10 would hold 10 to
    // the power of 10 copies of "lol", 30,000,000,000 characters, so a parser that expanded it
    // would run out of time or memory and the test could not pass quietly.
    std::string laughs = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += "&l" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + refs + "\">";
    }
    // Whatever libxml2 would load goes through the entity loader: none may be asked.
    static std::vector<std::string> loads;
    // The vector is static and so outlives the test body; clearing it keeps a repeated run in the
    // same process from seeing older entries.
    loads.clear();
    static xmlExternalEntityLoader previous = nullptr;
    previous = xmlGetExternalEntityLoader();
    // libxml2 takes a plain function pointer here, so the lambda can't capture anything. That is
    // why loads and previous are static.
    xmlSetExternalEntityLoader([](const char* url, const char* id, xmlParserCtxtPtr context) {
        loads.push_back(url ? url : "(none)");
        // The request is passed on after it is noted, so an attempted load behaves as it would
        // without the test and the secret's text could really show up in the result.
        return previous(url, id, context);
    });
    const std::string external = "<!ENTITY xxe SYSTEM \"file://" + dir + "/secret\">" +
                                 "<!ENTITY far SYSTEM \"http://127.0.0.1:9/x\">";
    const std::string body = "<nzb><file poster=\"p\" subject=\"s\" date=\"1\"><groups><group>&xxe;</group>"
                             "<group>g&far;</group></groups><segments>" +
                             Segment("1", "1", "&xxe;") + Segment("1", "2", "a&l3;@x") + Segment("1", "3", "ok@x") +
                             "</segments></file></nzb>\n";
    // A reference that is not expanded adds no text. So the group "&xxe;" is empty and left out,
    // "g&far;" is read as "g", segment 1 has no id and is dropped, and "a&l3;@x" comes out as
    // "a@x" instead of holding the eight copies of "lol" that l3 stands for.
    const auto lines = Walk("<?xml version=\"1.0\"?>\n<!DOCTYPE nzb [" + external +
                            "<!ENTITY l0 \"lol\"><!ENTITY l1 \"&l0;&l0;\"><!ENTITY l2 \"&l1;&l1;\">"
                            "<!ENTITY l3 \"&l2;&l2;\">]>\n" + body);
    EXPECT_EQ(lines, (std::vector<std::string>{"file s|p|1", "group g", "segment 2 1 a@x", "segment 3 1 ok@x", "end"}));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        EXPECT_EQ(line.find("lol"), std::string::npos) << line;
    }
    // Ten levels of ten: refused as a whole, at once.
    EXPECT_TRUE(Walk("<?xml version=\"1.0\"?>\n<!DOCTYPE nzb [" + laughs + "]>\n" +
                     "<nzb><file poster=\"p\" subject=\"&l10;\" date=\"1\"><segments>" + Segment("1", "1", "&l10;@x") +
                     "</segments></file></nzb>\n")
                    .size() <= 3);
    // The loader is process-wide, so it has to be put back for the tests that follow. The checks
    // above are all EXPECT_, which don't leave the function on failure, so this line is reached
    // either way.
    xmlSetExternalEntityLoader(previous);
    EXPECT_TRUE(loads.empty()) << ::testing::PrintToString(loads);
    std::filesystem::remove_all(dir);
}

// A parse leaves libxml2 as it found it for other threads: their parses go on
// working, with their own error handling, while and after ours run.
TEST(NzbParse, OtherThreadsKeepUsingTheLibrary)
{
    std::atomic<bool> stop{false};
    std::atomic<int> good{0}, bad{0};
    // The thread works on the locals by reference, so it must be joined before they go out of
    // scope. It parses with libxml2 directly, not through ParseNzbStream, as unrelated code in the
    // same process would.
    std::thread other([&] {
        const std::string doc = "<a><b>text</b></a>";
        while (!stop) {
            xmlDocPtr parsed = xmlReadMemory(doc.data(), int(doc.size()), nullptr, nullptr, XML_PARSE_NONET);
            (parsed ? good : bad)++;
            if (parsed)
                xmlFreeDoc(parsed);
        }
    });
    // Sound and broken texts alternate so that both the normal and the error path of our parser
    // run while the other thread is parsing.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(Parse(File(Element("poster=\"p\" subject=\"s\" date=\"1\"", "", Segment("1", "1", "a@x")))));
        EXPECT_FALSE(Parse(File("<file><unclosed></file>")));
    }
    // Afterwards too.
    while (good < 100)
        std::this_thread::yield();
    // Set only after the wait for 100 good parses, so the check for zero failures below can't pass
    // just because the other thread hardly ran.
    stop = true;
    other.join();
    EXPECT_EQ(bad, 0);
    // A thread started after our parses has its own library state, set up from the defaults, so
    // this covers what a parse might leave behind for newcomers as well as for threads already
    // running.
    std::thread after([] {
        const std::string doc = "<a/>";
        xmlDocPtr parsed = xmlReadMemory(doc.data(), int(doc.size()), nullptr, nullptr, XML_PARSE_NONET);
        EXPECT_NE(parsed, nullptr);
        xmlFreeDoc(parsed);
    });
    after.join();
}

TEST(NzbLoad, QuestionsAndTheirAnswers)
{
    const std::string dir = testsupport::MakeTempDir("nzb-load");
    const std::string element = Element("poster=\"p\" subject=\"s\" date=\"1\"", "", Segment("1", "1", "a@x"));
    const std::string oneLine = dir + "/one-line.nzb";
    std::string flat = element;
    // Removing the line breaks is what triggers the question: the recogniser does not accept a
    // text without a line break, although the XML is sound. The breaks stand only between tags, so
    // the markup keeps its meaning.
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    testsupport::WriteFileText(oneLine, "<nzb>" + flat + "</nzb>");
    const std::string good = dir + "/good.nzb";
    testsupport::WriteFileText(good, File(element));
    const std::string bom = dir + "/bom.nzb";
    // Mark and declaration share the first line, so both are skipped and the parse begins at the
    // root element.
    testsupport::WriteFileText(bom, "\xEF\xBB\xBF" + File(element));
    const std::string broken = dir + "/broken.nzb";
    // A complete element is followed by one cut off inside its opening tag, so the recovery has
    // exactly one entry to offer.
    testsupport::WriteFileText(broken, File(element + "<file poster=\"p\""));
    // Asked lists the ids of the boxes in order; an empty list means that the file has to load
    // without a question. Skip and Cancel are separate results, so a caller loading several files
    // can go on after the first and stop after the second. A missing file ends the load though its
    // box is answered with OK.
    const struct {
        const char* what;
        std::string path;
        bool allowCancel;
        int answer;
        int result;
        std::vector<long> asked;
        bool document;
    } cases[] = {
        {"a file that is NZB", good, true, ID_RESULT_NO, kNzbLoadRead, {}, true},
        {"a byte-order mark: parsed from line 2", bom, false, ID_RESULT_NO, kNzbLoadRead, {}, true},
        {"one line: asked, Yes reads it", oneLine, false, ID_RESULT_YES, kNzbLoadRead, {13736}, true},
        {"one line: No skips it", oneLine, false, ID_RESULT_NO, kNzbLoadSkip, {13736}, false},
        {"one line: Cancel ends", oneLine, true, ID_RESULT_CANCEL, kNzbLoadCancel, {13736}, false},
        {"not well-formed: asked, No skips it", broken, true, ID_RESULT_NO, kNzbLoadSkip, {13693}, false},
        {"not well-formed: asked, Cancel ends", broken, true, ID_RESULT_CANCEL, kNzbLoadCancel, {13693}, false},
        {"not well-formed: asked, Yes keeps what the recovery read", broken, false, ID_RESULT_YES, kNzbLoadRead,
         {13693}, true},
        {"missing: reported, ends", dir + "/missing.nzb", true, ID_RESULT_OK, kNzbLoadCancel, {11286}, false},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so ids and styles start empty and the earlier hook is back
        // before the next answer is set.
        Boxes boxes(c.answer);
        NzbDocument document;
        uint64_t size = 0;
        EXPECT_EQ(LoadNzbDocument(c.path, c.allowCancel, document, nullptr, size), c.result) << c.what;
        EXPECT_EQ(boxes.ids, c.asked) << c.what;
        EXPECT_EQ(bool(document), c.document) << c.what;
        if (!boxes.styles.empty() && (c.asked.front() == 13736 || c.asked.front() == 13693)) {
            // The Cancel button has to be offered exactly when the caller can handle it. Only the
            // two questions are checked; the box for a missing file is a report.
            EXPECT_EQ((boxes.styles.front() & wxCANCEL) != 0, c.allowCancel) << c.what;
        }
        if (c.document) {
            NzbImportData data;
            EXPECT_EQ(data.ReadEntries(document.get(), nullptr, 0), 1u) << c.what;
            EXPECT_EQ(size, testsupport::ReadFileText(c.path).size()) << c.what;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(NzbImportData, EntriesWithTheirSegments)
{
    // Four elements give three entries, as the one without segments is dropped. In the second,
    // number 3 comes twice: the sizes 100 and 200 make 300 and the 999 of the repeat is not added.
    // The last sums to 8589934590, which 32 bits would wrap to 4294967294.
    const std::string text = File(
        Element("poster=\"p\" subject=\"one (1/1)\" date=\"5\"", "<group>g</group>", Segment("1000", "1", "one@x")) +
        Element("poster=\"p\" subject=\"two parts of three\" date=\"6\"", "<group>g</group><group>h</group>",
                Segment("100", "3", "c@x") + Segment("200", "1", "a@x") + Segment("999", "3", "again@x")) +
        Element("poster=\"q\" subject=\"no segments\" date=\"7\"", "<group>g</group>", "") +
        Element("poster=\"p\" subject=\"big\" date=\"8\"", "",
                Segment("4294967295", "1", "b1@x") + Segment("4294967295", "2", "b2@x")));
    NzbDocument document = Parse(text);
    ASSERT_TRUE(document);
    NzbImportData data;
    EXPECT_EQ(data.ReadEntries(document.get(), nullptr, 0), 3u);
    ASSERT_EQ(data.Entries().size(), 3u);
    const NzbFileEntry& one = data.Entries()[0];
    EXPECT_STREQ(one.subject, "one (1/1)");
    EXPECT_EQ(one.highestNumber, 1);
    ASSERT_EQ(one.segments.size(), 1u);
    EXPECT_STREQ(one.segments[0].msgId, "<one@x>");
    const NzbFileEntry& two = data.Entries()[1];
    // Duplicate numbers: the first wins and counts once.
    EXPECT_EQ(two.segments.size(), 2u);
    EXPECT_EQ(two.totalBytes, 300u);
    EXPECT_EQ(two.highestNumber, 3);
    // Segments stay in file order, so number 3 is first here. Sorting by number happens when a row
    // is written, not when the file is read.
    EXPECT_STREQ(two.segments[0].msgId, "<c@x>");
    ASSERT_EQ(two.groups.size(), 2u);
    // Posters and groups are interned.
    EXPECT_EQ(one.poster, two.poster);
    EXPECT_EQ(one.groups[0], two.groups[0]);
    // Sizes are summed in 64 bits.
    EXPECT_EQ(data.Entries()[2].totalBytes, 2 * uint64_t(UINT32_MAX));
    // A path is taken in once.
    EXPECT_TRUE(data.TakePath("/x/a.nzb"));
    EXPECT_FALSE(data.TakePath("/x/a.nzb"));
}

TEST(NzbWriter, TheFileByteForByte)
{
    std::ostringstream out;
    NzbWriter::WriteHead(out);
    NzbWriter writer(out, 0, nullptr, 0);
    // The control character in the poster is dropped, the quotes and angle brackets are escaped,
    // the é stays as UTF-8, and a negative date is written as it is.
    writer.BeginFile("A <b> & \"c\" 'd' \xC3\xA9", "Po\x01ster <p@x>", -7);
    writer.BeginGroups();
    writer.WriteGroup("alt.binaries.x");
    writer.EndGroups();
    writer.BeginSegments();
    // Brackets are removed from the id, CR and LF dropped and the ampersand escaped:
    // "<s1&\r\nx@y>" becomes "s1&amp;x@y". The next call has a closing bracket alone, and that is
    // removed too.
    writer.WriteSegment(4294967295u, 1, "<s1&\x0D\x0Ax@y>");
    writer.WriteSegment(912, 2, "s2@y>");
    writer.EndSegments();
    writer.EndFile();
    NzbWriter::WriteTail(out);
    // Lines end in CR LF and are indented with tabs. The text is compared whole, so any change in
    // attribute order, spacing or escaping shows up here.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
        "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 0.9//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-0.9.dtd\">\r\n"
        "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\r\n"
        "\t<file subject=\"A &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; \xC3\xA9\" poster=\"Poster &lt;p@x&gt;\" "
        "date=\"-7\">\r\n"
        "\t\t<groups>\r\n"
        "\t\t\t<group>alt.binaries.x</group>\r\n"
        "\t\t</groups>\r\n"
        "\t\t<segments>\r\n"
        "\t\t\t<segment bytes=\"4294967295\" number=\"1\">s1&amp;x@y</segment>\r\n"
        "\t\t\t<segment bytes=\"912\" number=\"2\">s2@y</segment>\r\n"
        "\t\t</segments>\r\n"
        "\t</file>\r\n"
        "</nzb>\r\n";
    EXPECT_EQ(out.str(), expected);

    // xmllint takes it, and it reads back as written.
    const std::string dir = testsupport::MakeTempDir("nzb-writer");
    const std::string path = dir + "/out.nzb";
    testsupport::WriteFileText(path, out.str());
    // Needs the xmllint program on the machine. Without a validation option it checks that the
    // file is well-formed, not that it follows the DTD named in its head, and --nonet keeps it off
    // the network.
    const testsupport::ProgramResult lint = testsupport::RunProgram({"xmllint", "--noout", "--nonet", path});
    EXPECT_EQ(lint.status, 0) << "xmllint (Debian package libxml2-utils): " << lint.output;
    EXPECT_EQ(Walk(out.str()),
              (std::vector<std::string>{"file A <b> & \"c\" 'd' \xC3\xA9|Poster <p@x>|-7", "group alt.binaries.x",
                                        "segment 1 4294967295 s1&x@y", "segment 2 912 s2@y", "end"}));
    std::filesystem::remove_all(dir);
}

TEST(NzbWriter, TextThatXmlCannotCarry)
{
    // Tab, CR and LF are legal in XML but are removed here like the other control characters, so
    // that a subject stays on one line.
    EXPECT_EQ(NzbCleanUtf8("a\x01\x1F\tb\r\n"), "ab");
    // The literals are split because a hex escape takes in every hex digit that follows: "\xFFa"
    // would be read as one escape.
    EXPECT_EQ(NzbCleanUtf8("\xFF" "a\xC3"), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
    // Each byte of the encoded surrogate is replaced by itself, giving three U+FFFD. U+FFFF below
    // is properly encoded but not allowed in XML, so it is replaced once as a whole.
    EXPECT_EQ(NzbCleanUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(NzbCleanUtf8("\xEF\xBF\xBF"), "\xEF\xBF\xBD");                          // U+FFFF
    EXPECT_EQ(NzbCleanUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

// The first format is used only if its conversions match the arguments in number and type;
// otherwise the second one is. That keeps printf from reading arguments that were not passed, or,
// with %n, from storing through one. Positional forms such as %1$s also fall back, though printf
// on some platforms knows them.
TEST(NzbLayoutFormats, OnlyTheArgumentsGiven)
{
    EXPECT_EQ(FormatLayoutCounts("%d of %d", "fallback %d %d", 3, 7), "3 of 7");
    EXPECT_EQ(FormatLayoutCounts("%s of %d", "fallback %d %d", 3, 7), "fallback 3 7");
    EXPECT_EQ(FormatLayoutCounts("%d", "fallback %d %d", 3, 7), "fallback 3 7");
    EXPECT_EQ(FormatLayoutCount("%n", "%d files", 2), "2 files");
    EXPECT_EQ(FormatLayoutTexts("%s and %s", "%s / %s", "a", "b"), "a and b");
    EXPECT_EQ(FormatLayoutTexts("%s and %d", "%s / %s", "a", "b"), "a / b");
    EXPECT_EQ(FormatLayoutText("%1$s", "[%s]", "a"), "[a]");
}

// ---- rows of a folder as `file` elements ------------------------------------------------

class NzbEntryTest : public articlestest::FolderTest {
protected:
    // The folder manager has to know kFolder before the empty folder is built, and the view opens
    // the list last, when there is something to open.
    void SetUp() override
    {
        FolderTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder});
        Build({});
        m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    }
    // The reverse of SetUp: the view lets go of the list before the folder manager is reset and
    // the fixture's folder is cleared away.
    void TearDown() override
    {
        m_view.reset();
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }
    // Usable only while m_view is set. A reference kept from here must not be used after the view
    // is reset or replaced.
    ArticleList& List() { return *m_view->GetArticleList(); }

    // Neither WriteHead nor WriteTail is called, so the result holds just the rows' elements, in
    // the order asked for.
    std::string Written(const std::vector<int32_t>& rows)
    {
        std::ostringstream out;
        NzbWriter writer(out, 0, nullptr, 0);
        for (int32_t row : rows)
            List().WriteNzbEntry(row, writer);
        return out.str();
    }

    std::unique_ptr<ArticleListView> m_view;
};

TEST_F(NzbEntryTest, RowsWrittenAsFileElements)
{
    const std::vector<NzbSegment> parts{{3, 1000, "<p3@x>"}, {1, 100, "<p1@x>"}};
    // The total is 100 + 1000 bytes and the highest number is 3, although only two segments exist.
    // Part 2 is missing, and the parts are given as 3 then 1 so that the number order of the
    // output has to come from the code.
    const int32_t group = List().AddNzbMessage("movie.mkv (1/3)", "Poster <p@x>", 1700000000, 1100, 3, parts, false);
    const std::vector<NzbSegment> one{{1, 1000, "<one@x>"}};
    const int32_t single = List().AddNzbMessage("notes.txt (1/1)", "Poster <p@x>", 1700000001, 1000, 1, one, false);
    ASSERT_GE(group, 0);
    ASSERT_GE(single, 0);
    // Segments 1 and 3 make two parts of a row with three sections.
    {
        // The lock covers the direct look at the record and ends with the block, before the rows
        // are written below.
        ArticleListLock lock(List());
        ArticleRec record;
        ASSERT_TRUE(List().GetData()->ReadRecord(group, record));
        EXPECT_TRUE(record.HasSections());
        EXPECT_EQ(record.GetBodyState(), 3);
    }
    // The section row's counter reads part 1; the plain row's subject is kept; the
    // segments in number order; 1000 bytes are 14 lines, written as 912 bytes.
    EXPECT_EQ(Written({group, single}),
              "\t<file subject=\"movie.mkv (1/3)\" poster=\"Poster &lt;p@x&gt;\" date=\"1700000000\">\r\n"
              "\t\t<groups>\r\n\t\t</groups>\r\n"
              "\t\t<segments>\r\n"
              "\t\t\t<segment bytes=\"400\" number=\"1\">p1@x</segment>\r\n"
              "\t\t\t<segment bytes=\"912\" number=\"3\">p3@x</segment>\r\n"
              "\t\t</segments>\r\n"
              "\t</file>\r\n"
              "\t<file subject=\"notes.txt (1/1)\" poster=\"Poster &lt;p@x&gt;\" date=\"1700000001\">\r\n"
              "\t\t<groups>\r\n\t\t</groups>\r\n"
              "\t\t<segments>\r\n"
              "\t\t\t<segment bytes=\"912\" number=\"1\">one@x</segment>\r\n"
              "\t\t</segments>\r\n"
              "\t</file>\r\n");
    // A row that cannot be read writes nothing.
    EXPECT_EQ(Written({57}), "");
}

// A stored message: one group element per location, its size from its lines.
TEST_F(NzbEntryTest, AStoredMessageWithItsLocations)
{
    // The view on the empty folder from SetUp has to go before the folder is built anew. List()
    // must not be called until the new view is opened.
    m_view.reset();
    articlestest::MessageSpec spec;
    spec.msgId = "<stored@x>";
    spec.subject = "Notes & more";
    spec.body = false;
    // Two locations on the same server; each has to give its own group element, in this order, and
    // only the group names are written, not the article numbers.
    spec.locations = "$alt.test #1 7 $alt.other #1 9";
    spec.size = 11;
    Build({spec});
    m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    EXPECT_EQ(Written({0}), "\t<file subject=\"Notes &amp; more\" poster=\"author\" date=\"1000000000\">\r\n"
                            "\t\t<groups>\r\n"
                            "\t\t\t<group>alt.test</group>\r\n"
                            "\t\t\t<group>alt.other</group>\r\n"
                            "\t\t</groups>\r\n"
                            "\t\t<segments>\r\n"
                            "\t\t\t<segment bytes=\"528\" number=\"1\">stored@x</segment>\r\n"
                            "\t\t</segments>\r\n"
                            "\t</file>\r\n");
}

// A subject and poster outside the ANSI page come out in UTF-8 from the row's own
// locale.
TEST_F(NzbEntryTest, TextsOfOtherCharsets)
{
    testsupport::ShippedLocales locales;
    const std::vector<NzbSegment> one{{1, 5, "<u@x>"}};
    // Subject and poster use two different scripts, so no single ANSI code page for one of them
    // could carry both. The checks below look for the raw UTF-8 bytes, which also rules out
    // character references.
    const int32_t row =
        List().AddNzbMessage("\xE6\x97\xA5\xE6\x9C\xAC (1/1)", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80", 1, 5, 1, one, false);
    ASSERT_GE(row, 0);
    const std::string text = Written({row});
    EXPECT_NE(text.find("subject=\"\xE6\x97\xA5\xE6\x9C\xAC (1/1)\""), std::string::npos) << text;
    EXPECT_NE(text.find("poster=\"\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\""), std::string::npos) << text;
    // Five bytes are ten lines, written as 400 bytes.
    EXPECT_NE(text.find("<segment bytes=\"400\" number=\"1\">u@x</segment>"), std::string::npos) << text;
}

TEST(NzbSegmentBytes, FromLines)
{
    // The cases fit 40 bytes a line for the first ten lines and 128, the second argument, for each
    // line past them: 11 lines give 400 + 128 = 528, and 14 give 400 + 4 * 128 = 912. The largest
    // line count would overflow 32 bits and is held at UINT32_MAX.
    const struct {
        uint32_t lines;
        uint32_t bytes;
    } cases[] = {{0, 0}, {5, 200}, {10, 400}, {11, 528}, {14, 912}, {UINT32_MAX, UINT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimateSegmentBytes(c.lines, 128), c.bytes) << c.lines;
}
