/*
 * Checks how a message subject is split into segments, shortened to a column width, given another
 * part number and reduced to a key. Parse comes first and may refuse a subject; FitToWidth then
 * works on the segments, and Shown gives the text of each as it would be displayed. Text is
 * measured by a fake with a fixed character width, so the expected widths can be worked out by
 * counting characters.
 */
#include "base/SubjectShrinker.h"

#include "base/TextFit.h"

#include <gtest/gtest.h>

namespace {

// Every character is 10 pixels wide.
class TenPixels : public TextMeasure {
public:
    bool Measure(std::string_view text, int& width) override
    {
        width = int(text.size()) * 10;
        return true;
    }
};

SubjectMetrics TenPixelMetrics(int minFileChars)
{
    // These widths must agree with TenPixels: "*999" has four characters and "..." has three.
    SubjectMetrics metrics;
    metrics.partWidth = 40; // "*999"
    metrics.ellipsisWidth = 30;
    metrics.avgCharWidth = 10;
    metrics.minFileNameWidth = minFileChars * 10;
    return metrics;
}

struct Shown {
    int type;
    std::string text;
};

std::vector<Shown> Split(const std::string& subject)
{
    SubjectShrinker shrinker;
    std::vector<Shown> out;
    // A refused subject gives an empty list, which is how the tables below mark one that is not
    // binary.
    if (!shrinker.Parse(subject.c_str(), subject.size()))
        return out;
    for (const auto& segment : shrinker.Segments())
        out.push_back({segment.type, segment.Shown()});
    return out;
}

// This operator and PrintTo stay in the namespace of Shown, where argument-dependent lookup finds
// them when googletest compares and prints the vectors.
bool operator==(const Shown& a, const Shown& b)
{
    return a.type == b.type && a.text == b.text;
}

void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "{" << s.type << ", \"" << s.text << "\"}";
}

using S = SubjectShrinker;

TEST(SubjectShrinker, PartTags)
{
    struct Case {
        const char* subject;
        bool tag;
    } cases[] = {
        {"x (1/5)", true},     {"x (0/5)", false},   {"x (6/5)", false},  {"x (*/5)", true},
        {"x (3 of 5]", false}, {"x {3 of 5}", true}, {"x [5/5]", true},   {"x (1/0)", false},
        {"x (01/40)", true},   {"x (1/5", false},    {"x (a/5)", false},  {"x (1-5)", false},
    };
    for (const auto& c : cases) {
        std::string subject = c.subject;
        bool found = false;
        // A tag is looked up by its total, so each total used in the table is tried; 0 is there to
        // show that (1/0) is still refused. The part must be * or lie between 1 and the total, and
        // the brackets must be a pair.
        for (long total : {0L, 5L, 40L})
            found = found || SubjectPartTag(subject, total).Found();
        EXPECT_EQ(found, c.tag) << c.subject;
    }
}

TEST(SubjectShrinker, SplitsSubjectsIntoSegments)
{
    // Joined together, the segments give the whole subject back, quotes included. Without quotes
    // the name takes in the words before it, as in "Holiday - photos"; with quotes those words
    // become leading text. The last dot starts the extension.
    struct Case {
        const char* subject;
        std::vector<Shown> segments; // empty: not a binary subject
    } cases[] = {
        {"Holiday - photos.jpg yEnc (01/40)",
         {{S::FileName, "Holiday - photos"}, {S::Extension, ".jpg"}, {S::OtherText, " yEnc "}, {S::PartTag, "(01/40)"}}},
        {"Holiday pics \"my file.name.jpg\" yEnc (3/10)",
         {{S::LeadingText, "Holiday pics "},
          {S::FileName, "\"my file.name"},
          {S::Extension, ".jpg\""},
          {S::OtherText, " yEnc "},
          {S::PartTag, "(3/10)"}}},
        {"[1/3] - \"pic.jpg\" (1/5)",
         {{S::PartTag, "[1/3]"},
          {S::OtherText, " - "},
          {S::FileName, "\"pic"},
          {S::Extension, ".jpg\""},
          {S::OtherText, " "},
          {S::PartTag, "(1/5)"}}},
        // A tag in front of an unquoted name is not part of the name.
        {"(2/5) - song.mp3", {{S::PartTag, "(2/5)"}, {S::OtherText, " - "}, {S::FileName, "song"}, {S::Extension, ".mp3"}}},
        {"archive.part01.rar", {{S::FileName, "archive.part01"}, {S::Extension, ".rar"}}},
        {"clip.mpeg4 (1/5)", {}},              // five characters: no extension
        {"plain words without a stop (1/5)", {}},
        {"version 1.5 (1/5)", {}},             // an extension starts with a letter
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.subject), c.segments) << c.subject;
}

TEST(SubjectShrinker, ElidesOtherTextThenFileNameThenLeadingWords)
{
    const std::string subject = "Some leading words \"a very long file name.jpg\" (3/10)";
    TenPixels measure;
    // The least file-name width is 5 * 10 = 50, just enough for the five characters of "...e with
    // its opening quote.
    SubjectMetrics metrics = TenPixelMetrics(5);
    struct Case {
        int cell;
        std::string leading, file; // as shown
        int width;
    } cases[] = {
        {600, "Some leading words ", "\"a very long file name", 540}, // fits: nothing elided
        // The file name gives way first ...
        {450, "Some leading words ", "\"a ve... name", 450},
        // ... down to the minimum file-name width, then the leading words.
        {300, "Some...ords ", "\"...e", 300},
        // Nothing left to elide: the extension and the tag still stay whole.
        {50, "... ", "\"...e", 220},
    };
    for (const auto& c : cases) {
        SubjectShrinker shrinker;
        ASSERT_TRUE(shrinker.Parse(subject.c_str(), subject.size()));
        // The result is the width reached, which can exceed the cell: 220 for a cell of 50.
        // Unshortened it is 190 for the leading words, 220 for the name, 50 for the extension, 10
        // for the blank and 70 for the tag with its extra room, 540 in all.
        EXPECT_EQ(shrinker.FitToWidth(measure, metrics, c.cell), c.width) << c.cell;
        const auto& seg = shrinker.Segments();
        ASSERT_EQ(seg.size(), 5u);
        EXPECT_EQ(seg[0].Shown(), c.leading) << c.cell;
        EXPECT_EQ(seg[1].Shown(), c.file) << c.cell;
        EXPECT_EQ(seg[2].Shown(), ".jpg\"") << c.cell;
        EXPECT_EQ(seg[4].Shown(), "(3/10)") << c.cell;
        // The tag keeps room for a part number of "*999".
        EXPECT_EQ(seg[4].extraWidth, 10);
    }
}

TEST(SubjectShrinker, OtherTextAfterTheNameGoesFirst)
{
    const std::string subject = "name.jpg some words after (1/5)";
    TenPixels measure;
    SubjectShrinker shrinker;
    ASSERT_TRUE(shrinker.Parse(subject.c_str(), subject.size()));
    shrinker.FitToWidth(measure, TenPixelMetrics(2), 250);
    const auto& seg = shrinker.Segments();
    ASSERT_EQ(seg.size(), 4u);
    // The name keeps its four characters though the minimum is two: shortening the text behind it
    // was enough.
    EXPECT_EQ(seg[0].Shown(), "name");
    EXPECT_EQ(seg[2].Shown(), " so...ter ");
}

TEST(SubjectShrinker, PartNumberForATotal)
{
    // The number is replaced whole, so 07 leaves no zero behind, and -1 writes a *. The new number
    // is not held to the total: 9 gives (9/5).
    struct Case {
        const char* subject;
        long total;
        long n;
        const char* result;
    } cases[] = {
        {"a (1/5) b (2/5).jpg", 5, 9, "a (1/5) b (9/5).jpg"}, // the rightmost tag with that total
        {"a (1/5) b (2/7)", 5, 3, "a (3/5) b (2/7)"},
        {"file.rar [07/12]", 12, -1, "file.rar [*/12]"},
        {"file.rar {3 of 12}", 12, 11, "file.rar {11 of 12}"},
        {"file.rar (3/12)", 13, 4, "file.rar (3/12)"}, // no tag with that total: unchanged
        {"file.rar (3 of 12]", 12, 4, "file.rar (3 of 12]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubjectPartTag(c.subject, c.total).WithPart(c.n), c.result) << c.subject;
    SubjectPartTag none("nothing here", 5);
    EXPECT_FALSE(none.Found());
    SubjectPartTag tag("x (12/40)", 40);
    // In "x (12/40)" the digits start at offset 3, after the x, the blank and the bracket.
    EXPECT_EQ(tag.PartOffset(), 3u);
    EXPECT_EQ(tag.PartLength(), 2u);
}

TEST(SubjectShrinker, BinarySubjectKey)
{
    // Parts of one file must share a key, so 01/40 and 02/40 give the same. Extension, quotes and
    // the tags behind the name go, and so do trailing words except yEnc, while a tag in front
    // stays. A subject without a file name is only trimmed and keeps its tag.
    struct Case {
        const char* subject;
        const char* key;
    } cases[] = {
        {"Holiday - photos.jpg yEnc (01/40)", "Holiday - photos yEnc"},
        {"Holiday - photos.jpg yEnc (02/40)", "Holiday - photos yEnc"},
        {"Holiday pics \"my file.name.jpg\" yEnc (3/10)", "Holiday pics my file.name yEnc"},
        {"[1/3] - \"pic.jpg\" (1/5)", "[1/3] - pic"},
        {"name.jpg trailing words", "name"},
        {"name.jpg (1/2) trailing words", "name"},
        {"  no extension here (1/5)\r\n", "no extension here (1/5)"},
        {"clip.mpeg4 (1/5)", "clip.mpeg4 (1/5)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BinarySubjectKey(c.subject), c.key) << c.subject;
}

} // namespace
