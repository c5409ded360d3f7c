/*
 * Checks the writers of directive lines byte for byte, the readers on whole, cut and malformed
 * lines, and the picture lines through a double that records the numbers reaching it. Written
 * lines go back into the reading side in the last test alone, each without its CR LF. Elsewhere
 * the expected bytes are built by hand from kHead, so a mistake shared by a writer and a reader
 * can't cancel out.
 */
#include "display/text/DirectiveLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <wx/dcmemory.h>

namespace {

const std::string kHead = std::string("\x04") + "TarvoKelmingOsterbay";

// Checks no range itself: 999 would be recorded if the caller let it through, and the last test
// relies on that. The width depends on the number, 10 * (2 + 1) = 30 for number 2, so a wrong
// number shows up in the size.
class PicturesDouble : public AttachmentPictures {
public:
    int32_t Count() const override { return 3; }
    void Measure(int32_t number, wxDC&, int, int& width, int& height) override
    {
        measured.push_back(number);
        width = 10 * (number + 1);
        height = 5;
    }
    void Draw(int32_t number, wxDC&, int, int) override { drawn.push_back(number); }
    std::vector<int32_t> measured, drawn;
};

} // namespace

TEST(DirectiveLines, WritersGiveTheExactBytes)
{
    // In a section title a tab, a CR and an LF each become one blank. That leaves a single tab in
    // the line, the one that separates the title from the closing B.
    struct Case {
        void (*write)(std::ostream&);
        std::string bytes;
    } cases[] = {
        {[](std::ostream& o) { WriteDirectiveLine(o); }, kHead + "AA\x05\r\n"},
        {[](std::ostream& o) { WriteHiddenQuoteLine(o); }, kHead + "DD\x05\r\n"},
        {[](std::ostream& o) { WriteSectionTitleLine(o, "a\tb\r\nc"); }, kHead + "Ba b  c\tB\x05\r\n"},
        {[](std::ostream& o) { WriteAttachmentLine(o, 12); }, kHead + "C12 C\x05\r\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        c.write(out);
        EXPECT_EQ(c.bytes, out.str());
    }
    std::ostringstream rule;
    WriteDirectiveLine(rule);
    EXPECT_EQ(26u, rule.str().size());  // lead, 20-byte marker, A, A, end byte, CR LF
}

TEST(DirectiveLines, ReadersCopeWithMalformedLines)
{
    std::string title = kHead + "Ba b\tB\x05";
    std::string out;
    GetSectionTitle(title.data(), int32_t(title.size()), out);
    EXPECT_EQ("a b", out);

    struct Case {
        std::string line;
        bool start;
        char kind;
        std::string title;
        int32_t number;
    } cases[] = {
        {kHead + "C12 C\x05", true, 'C', "12 C\x05", 12},
        {"x" + kHead.substr(1) + "AA\x05", false, 'A', "A\x05", -1},  // marker without the lead byte
        {"\x04NotTheMarker", false, 0, "", -1},
        {kHead, true, 0, "", -1},            // cut after the marker: no kind, no title
        {kHead + "B", true, 'B', "", -1},    // no payload at all
        {kHead + "Bno tab", true, 'B', "no tab", -1},
        {kHead + "C99999999999 C", true, 'C', "99999999999 C", -1},  // does not fit
        {kHead + "Cx C", true, 'C', "x C", -1},
    };
    // Without a tab the title runs to the end of the line, end byte included. The kind is read by
    // its place, so it is found even where the lead byte is wrong.
    for (const Case& c : cases) {
        int32_t n = int32_t(c.line.size());
        EXPECT_EQ(c.start, IsDirectiveLineStart(c.line.data(), n)) << c.line;
        EXPECT_EQ(c.start, IsDirectiveLineStart(c.line.c_str())) << c.line;
        EXPECT_EQ(c.kind, DirectiveKind(c.line.data(), n)) << c.line;
        // A preset value shows that the reader empties its output when there is no title.
        std::string t = "stale";
        GetSectionTitle(c.line.data(), n, t);
        EXPECT_EQ(c.title, t) << c.line;
        EXPECT_EQ(c.number, AttachmentLineNumber(c.line.data(), n)) << c.line;
    }
}

TEST(DirectiveLines, APictureNumberOutsideTheListDrawsNothing)
{
    wxBitmap bitmap(20, 20);
    wxMemoryDC dc(bitmap);
    PicturesDouble pictures;
    std::ostringstream ok, forged;
    WriteAttachmentLine(ok, 2);
    WriteAttachmentLine(forged, 999);
    int w = -1, h = -1;
    EXPECT_TRUE(MeasureAttachmentLine(ok.str().data(), int32_t(ok.str().size()) - 2, pictures, dc, 100, w, h));
    EXPECT_EQ(30, w);
    EXPECT_TRUE(DrawAttachmentLine(ok.str().data(), int32_t(ok.str().size()) - 2, pictures, dc, 0, 0));
    EXPECT_FALSE(
        MeasureAttachmentLine(forged.str().data(), int32_t(forged.str().size()) - 2, pictures, dc, 100, w, h));
    // The 30 and 5 measured for the good line must not survive the refusal.
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    EXPECT_FALSE(DrawAttachmentLine(forged.str().data(), int32_t(forged.str().size()) - 2, pictures, dc, 0, 0));
    EXPECT_EQ(std::vector<int32_t>{2}, pictures.measured);
    EXPECT_EQ(std::vector<int32_t>{2}, pictures.drawn);
}
