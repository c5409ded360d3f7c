#include "display/view/HideQuoted.h"

#include "display/text/DirectiveLines.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The quoting parameters for one test, put back afterwards.
class ScopedQuoteParams {
public:
    ScopedQuoteParams(int first, int last, const std::string& markers = ">:|")
        : m_first(GetParamInt(PRM_Article_ShowQuotedFirst)),
          m_last(GetParamInt(PRM_Article_ShowQuotedLast)),
          m_markers(GetParamString(PRM_Article_QuotedTextMarkers))
    {
        SetParamInt(PRM_Article_ShowQuotedFirst, first);
        SetParamInt(PRM_Article_ShowQuotedLast, last);
        SetParamString(PRM_Article_QuotedTextMarkers, markers);
    }
    ~ScopedQuoteParams()
    {
        SetParamInt(PRM_Article_ShowQuotedFirst, m_first);
        SetParamInt(PRM_Article_ShowQuotedLast, m_last);
        SetParamString(PRM_Article_QuotedTextMarkers, m_markers);
    }

private:
    int m_first, m_last;
    std::string m_markers;
};

// Test texts are written with "\n" for CR LF and "#\n" for the hidden-quote line.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::string Readable(const std::string& text)
{
    std::ostringstream marker;
    WriteHiddenQuoteLine(marker);
    std::string out = text;
    for (size_t at; (at = out.find(marker.str())) != std::string::npos;)
        out.replace(at, marker.str().size(), "#\n");
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;)
        out.replace(at, 2, "\n");
    return out;
}

std::string Filter(bool hide, const std::string& text)
{
    TextBuf buf;
    buf.Load("earlier text");
    {
        HideQuotedStream out(hide, buf);
        out << text;
        out.Finish();
    }
    return buf.Text();
}

} // namespace

TEST(HideQuoted, QuotedBlocksAndTheBlankLinesAroundThem)
{
    struct Case {
        int first, last;
        const char* in;
        const char* out;
    } cases[] = {
        // Two lines and more become a blank, the marker and a blank; one line stays.
        {0, 0, "Hi\n\n> a\n> b\n\nReply\n", "Hi\n\n#\n\nReply\n"},
        {0, 0, "Hi\n\n> a\n\nReply\n", "Hi\n\n> a\n\nReply\n"},
        // An attribution line right above a block gets a blank line before it.
        {0, 0, "You wrote:\n> a\n> b\nReply\n", "You wrote:\n\n#\n\nReply\n"},
        // Three blank lines between block and reply become one.
        {0, 0, "> a\n> b\n\n\n\nReply\n", "\n#\n\nReply\n"},
        // Blank lines that end the text after a block go; after plain text they stay.
        {0, 0, "Text\n> a\n> b\n\n\n", "Text\n\n#\n"},
        {0, 0, "Text\n\n\n", "Text\n\n\n"},
        // Every marker character starts a quoted line.
        {0, 0, ": a\n| b\nx\n", "\n#\n\nx\n"},
        // The first two and the last line of ten stay visible; a block of four shows whole.
        {2, 1, "> 1\n> 2\n> 3\n> 4\n> 5\n> 6\n> 7\n> 8\n> 9\n> 10\nok\n", "\n> 1\n> 2\n#\n> 10\n\nok\n"},
        {2, 1, "> 1\n> 2\n> 3\n> 4\nok\n", "\n> 1\n> 2\n> 3\n> 4\n\nok\n"},
        // Deeper levels and empty quote lines count for the block but are never kept.
        {1, 1, "> a\n> b\n> c\n> > d\n>   \n", "\n> a\n#\n> c\n"},
        {1, 1, "> > x\n>\n> a\n> > y\n> b\n>\n", "\n> a\n#\n> b\n"},
        // A text without a final line break keeps its last line.
        {0, 0, "one\ntwo", "one\ntwo\n"},
    };
    for (const Case& c : cases) {
        ScopedQuoteParams params(c.first, c.last);
        EXPECT_EQ(c.out, Readable(Filter(true, Crlf(c.in)))) << c.in;
        // Without hiding every line passes as it came.
        std::string whole = Crlf(c.in);
        if (whole.back() != '\n')
            whole += "\r\n";
        EXPECT_EQ(whole, Filter(false, Crlf(c.in))) << c.in;
    }

    ScopedQuoteParams params(0, 0, "#");
    EXPECT_EQ("> a\n> b\n\n#\n\nz\n", Readable(Filter(true, Crlf("> a\n> b\n# c\n# d\nz\n"))));
}

TEST(HideQuoted, AnOverlongQuotedLineStaysWholeWithItsBlock)
{
    // Longer than the line filter takes at once: it arrives in pieces.
    std::string longLine = ">";
    while (longLine.size() < size_t(LineOutFilter::kPutArea) + 5000)
        longLine += " word";

    {
        ScopedQuoteParams hideAll(0, 0);
        EXPECT_EQ("Hi\n\n#\n\nReply\n", Readable(Filter(true, Crlf("Hi\n" + longLine + "\n> b\nReply\n"))));
        // An unquoted one is written through as it came.
        std::string plain = "x" + longLine.substr(1);
        EXPECT_EQ("> a\n> b\n> c\n" + plain + "\n",
                  Readable(Filter(false, Crlf("> a\n> b\n> c\n" + plain + "\n"))));
        EXPECT_EQ("\n#\n\n" + plain + "\n", Readable(Filter(true, Crlf("> a\n> b\n> c\n" + plain + "\n"))));
    }
    ScopedQuoteParams keepFirst(1, 0);
    EXPECT_EQ("\n" + longLine + "\n#\n\nReply\n",
              Readable(Filter(true, Crlf(longLine + "\n> b\n> c\nReply\n"))));
}

TEST(HideQuoted, PositionsNotedWhileWritingMapToTheFilteredText)
{
    ScopedQuoteParams params(0, 0);
    TextBuf buf;
    int64_t atFirst, atReply, atEnd;
    int64_t first, reply, end;
    {
        HideQuotedStream out(true, buf);
        atFirst = out.tellp();
        out << "Hi\r\n> a\r\n> b\r\n> c\r\n";
        atReply = out.tellp();
        out << "Reply\r\n";
        atEnd = out.tellp();
        out.Finish();
        first = out.OutputPosition(atFirst);
        reply = out.OutputPosition(atReply);
        end = out.OutputPosition(atEnd);
    }
    std::string text = buf.Text();
    EXPECT_EQ(0, first);
    EXPECT_EQ(int64_t(text.find("Reply")), reply);
    EXPECT_EQ(int64_t(text.size()), end);

    // Without hiding the offsets are the text's own.
    TextBuf plain;
    HideQuotedStream out(false, plain);
    out << "Hi\r\n> a\r\n";
    EXPECT_EQ(9, out.OutputPosition(out.tellp()));
}
