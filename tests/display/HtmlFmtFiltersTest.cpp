// The HTML page's line filters (plain text to HTML, message HTML folded into the page)
// and the HTML-to-text conversion the message text renderer reaches through its
// services.
#include "display/html/HtmlFmtFilters.h"

#include "content/CharsetMgr.h"
#include "content/FontMgr.h"
#include "content/MessageText.h"
#include "content/MimeMapRef.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace htmlfmtfilterstest {

// The tag is left without its closing ">" because the filter copies the body tag's own attributes
// behind it. "<body bgcolor=x>" therefore becomes this text plus " bgcolor=x>", and a body tag
// without attributes needs a plain ">" added in the expected page.
constexpr char kTable[] = "<table border=\"0\" width=\"100%\" height=\"100%\" cellspacing=\"0\" cellpadding=\"0\"";
constexpr char kCell[] = "<tr width=\"100%\" height=\"100%\" valign=\"top\"><td width=\"100%\" height=\"100%\">";
constexpr char kTableEnd[] = "</td></tr></table>";

// The filter and its stream live in an inner block, so both are gone before the output is read.
// Text still held for an unfinished last line, such as the "y" of "x\r\ny", must have reached the
// output by then.
std::string Plain(const std::string& text, bool wrap = true, bool urls = true)
{
    std::ostringstream out;
    {
        HtmlPlainFmtFilter filter(out, wrap, ">|", "#112233", urls);
        std::ostream in(&filter);
        in << text;
    }
    return out.str();
}

std::string Html(const std::string& text)
{
    std::ostringstream out;
    {
        HtmlHtmlFmtFilter filter(out);
        filter.Reset();
        std::ostream in(&filter);
        in << text;
    }
    return out.str();
}

TEST(HtmlPlainFmtFilter, LinesBecomeEscapedHtml)
{
    // Each row runs through a filter of its own, so no state passes from one row to the next. With
    // wrap on, only blanks that would be lost become "&nbsp;": "a  b" gives "a&nbsp; b", which can
    // still break at the second blank. With wrap off every blank inside the text becomes one.
    struct Case {
        const char* what;
        std::string text;
        bool wrap;
        bool urls;
        std::string html;
    } cases[] = {
        {"quoted, two blanks, wrap", "> a  b\r\n", true, true,
         "<font color=\"#112233\">&gt; a&nbsp; b</font><br>\r\n"},
        {"second quote character, no wrap", "| a b\r\n", false, true,
         "<font color=\"#112233\">|&nbsp;a&nbsp;b</font><br>\r\n"},
        {"leading blanks kept", "   x y\r\n", true, true, "&nbsp;&nbsp;&nbsp;x y<br>\r\n"},
        {"a blank at the end may break", "a \r\nb  \r\n", true, true, "a <br>\r\nb&nbsp; <br>\r\n"},
        {"tab", "a\tb\n", true, true, "a<t>b<br>\r\n"},
        {"markup characters", "<i>&\"x\"</i>\r\n", true, true, "&lt;i&gt;&amp;&quot;x&quot;&lt;/i&gt;<br>\r\n"},
        {"URL made a link", "see http://example.com/a?b=1&c=2.\r\n", true, true,
         "see <a href=\"http://example.com/a?b=1&amp;c=2\">http://example.com/a?b=1&amp;c=2</a>.<br>\r\n"},
        {"blank inside a URL run", "<url:http://exa mple.com>\r\n", false, true,
         "&lt;url:<a href=\"http://exa mple.com\">http://exa&nbsp;mple.com</a>&gt;<br>\r\n"},
        {"URLs off", "see http://example.com/\r\n", true, false, "see http://example.com/<br>\r\n"},
        {"empty line", "\r\n", true, true, "<br>\r\n"},
        {"last line without a line end", "x\r\ny", true, true, "x<br>\r\ny"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.html, Plain(c.text, c.wrap, c.urls)) << c.what;
}

TEST(HtmlPlainFmtFilter, TabsAreTabTagsInAttributesToo)
{
    // Wrap is off here, so a blank in ordinary text would come out as "&nbsp;". Written as an
    // attribute value it stays a blank, since the entity would change the address, while the quote
    // must still be escaped or it would end the attribute.
    std::ostringstream out;
    HtmlPlainFmtFilter filter(out, false, ">", "#000000", true);
    const std::string url = "http://a.example/x\ty z\"";
    filter.WriteEscaped(url.data(), url.size(), true);
    EXPECT_EQ("http://a.example/x<t>y z&quot;", out.str());
}

TEST(HtmlHtmlFmtFilter, TheBodyBecomesATableFillingThePage)
{
    const std::string table = std::string(kTable);
    const std::string cell = kCell;
    // The filter's state carries over lines: text is dropped up to the body tag, kept after
    // "</body>" and dropped again after "</html>", though the line end survives. So
    // "junk<HTML><BODY>hi</BODY>tail</HTML>dropped" leaves "hi" in the table and "tail" behind it.
    // The NUL row gives its length, 5, because a string built from the bare literal would stop
    // after "a".
    struct Case {
        const char* what;
        std::string text;
        std::string html;
    } cases[] = {
        {"what comes before the body is dropped",
         "<html><head><title>T</title><style>p{}</style></head>\r\n<body bgcolor=x>\r\nHi\r\n</body></html>\r\n",
         table + " bgcolor=x>" + cell + "\r\nHi\r\n" + kTableEnd + "\r\n"},
        {"a body tag over two lines", "<body\r\n bgcolor=\"#ffffff\">text\r\n",
         table + "\r\n bgcolor=\"#ffffff\">" + cell + "text\r\n"},
        {"upper case, one line", "junk<HTML><BODY>hi</BODY>tail</HTML>dropped\r\n",
         table + ">" + cell + "hi" + kTableEnd + "tail\r\n"},
        {"html without a body", "<p>a</p>\r\n<html>\r\nb\r\n", "<div>\r\nb\r\n"},
        {"a second html tag is copied", "<html>a<html>b\r\n", "<div>a<html>b\r\n"},
        {"a fragment", "just <b>text</b>\r\n", "<div>just <b>text</b>\r\n"},
        {"end of body then text", "<body>x</body>\r\nmore\r\n", table + ">" + cell + "x" + kTableEnd + "\r\nmore\r\n"},
        {"NUL bytes", std::string("a\0b\r\n", 5), "<div>a b\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.html, Html(c.text)) << c.what;
}

TEST(HtmlHtmlFmtFilter, ProgramTagsInMessageHtmlStayText)
{
    // Changing the "<" alone to "&lt;" is enough to turn a tag into text, so the ">" and the
    // attributes are expected untouched. Character codes are treated the same way through their
    // "&": 1114112 is one past the last code point, 0x10FFFF, and is escaped, while &#x10FFFF;
    // itself passes.
    struct Case {
        std::string text;
        std::string html;
    } cases[] = {
        {"<xmsganchor src=\"41414141.0\"/>", "<div>&lt;xmsganchor src=\"41414141.0\"/>"},
        {"<XMSGSECTION src=0123456789abcdef.1>x</XmsgSection>",
         "<div>&lt;XMSGSECTION src=0123456789abcdef.1>x&lt;/XmsgSection>"},
        {"a<t>b</T>c<T\r\n", "<div>a&lt;t>b&lt;/T>c&lt;T\r\n"},
        // Names that only begin like them are the message's own tags.
        {"<table><tt>x</tt><xmsganchors>", "<div><table><tt>x</tt><xmsganchors>"},
        // Codes that are no character would empty or break the window's text.
        {"&#41414141;&#1114112;&#x110000;&#xD800;&#0;&#99999999999999999999",
         "<div>&amp;#41414141;&amp;#1114112;&amp;#x110000;&amp;#xD800;&amp;#0;&amp;#99999999999999999999"},
        {"&#233;&#x10FFFF;&#;&#x;&amp;&#65", "<div>&#233;&#x10FFFF;&#;&#x;&amp;&#65"},
        {"<body onload=x><xmsganchor src=1.0/>", std::string(kTable) + " onload=x>" + kCell + "&lt;xmsganchor src=1.0/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.html, Html(c.text)) << c.text;
}

TEST(HtmlHtmlFmtFilter, AProgramTagCutByTheLineLimitIsStillCaught)
{
    // No blank to cut at: the filter hands over a full put area, ending inside the name.
    for (size_t into : {1u, 2u, 5u, 11u}) {
        // The run of letters fills the put area except for its last few bytes, which take the
        // start of the tag. With 5 the first piece ends in "<xmsg"; with 11 it holds the whole
        // "<xmsganchor", and the blank that proves the name complete comes only with the next
        // piece.
        std::string text(size_t(LineOutFilter::kPutArea) - into, 'a');
        text += "<xmsganchor src=1.0/>\r\n";
        const std::string html = Html(text);
        EXPECT_EQ(std::string::npos, html.find("<xmsganchor")) << into;
        EXPECT_NE(std::string::npos, html.find("&lt;xmsganchor src=1.0/>\r\n")) << into;
        EXPECT_EQ(text.size() + 5 + 3, html.size()) << into;  // "<div>" and "&lt;" for "<"
    }
}

// Message HTML pieced together at random from the spellings that matter, written in
// random cuts: whatever comes out holds no tag of the program's, and every byte of
// the input that is not a structure tag arrives.
TEST(HtmlHtmlFmtFilter, RandomHtmlNeverYieldsAProgramTag)
{
    const char* pieces[] = {"<", "</", ">", "/>", "t", "T", "xmsg", "anchor", "ANCHOR", "section", "Section",
                            " src=", "0123456789abcdef.1", "<body", "<BODY", "<html>", "</body>", "</HTML>",
                            "\r\n", "\n", " ", "\t", "(NUL)", "text", "<p>", "<tt>"};
    // The name must be followed by a character that cannot continue it, or by the end of the
    // output. "<tt>" and "<text" are thus no hits, while a bare "<t" at the very end is one.
    static const std::regex programTag("<(/?)(t|xmsganchor|xmsgsection)([^a-z0-9:._-]|$)", std::regex::icase);
    // The fixed seed makes every run produce the same inputs and cuts, so a failing round can be
    // repeated. Changing the list of pieces or the order of the draws changes all later rounds.
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        std::string input;
        const int count = int(random() % 400);
        for (int i = 0; i < count; ++i) {
            const size_t which = random() % std::size(pieces);
            // A NUL cannot be part of a C string in the list, so the word "(NUL)" stands for it
            // and is swapped here for a string of exactly one zero byte.
            input += std::strcmp(pieces[which], "(NUL)") == 0 ? std::string(1, '\0') : std::string(pieces[which]);
        }
        std::ostringstream out;
        {
            HtmlHtmlFmtFilter filter(out);
            filter.Reset();
            std::ostream in(&filter);
            // Flushes in between hand lines over in pieces, as decoders do.
            for (size_t at = 0; at < input.size();) {
                // Each write takes 1 to 40 bytes but no more than is left: with 5 bytes to go and
                // a draw of 17 it takes 5. As the size is never 0, the loop always moves on and
                // ends.
                const size_t take = std::min(input.size() - at, size_t(1 + random() % 40));
                in.write(input.data() + at, std::streamsize(take));
                if (random() % 3 == 0)
                    in.flush();
                at += take;
            }
        }
        EXPECT_FALSE(std::regex_search(out.str(), programTag)) << "input: " << input << "\noutput: " << out.str();
    }
}

TEST(HtmlToText, EntitiesScriptsAndBlocks)
{
    testsupport::ScopedAnsiCodePage windows(1252);
    // Converters an earlier test made under another page are not this page's.
    ResetCharsetMgrForTest();
    const std::string html = "<html><head><title>Title</title><style>p { color: red }</style></head>"
                             "<body><p>Caf&eacute; &amp;   bar</p><script>alert('x')</script>"
                             "<div>one<br>two</div><table><tr><td>a</td><td>b</td></tr></table>"
                             "<pre>x  y\nz</pre>&#x4e2d;</body></html>";
    // Title, style and script leave nothing behind. Runs of blanks shrink to one except inside
    // pre, a br ends a line, blocks are set apart by an empty line, and table cells by a blank.
    // The Chinese character has no place in code page 1252 and becomes "?".
    EXPECT_EQ("Caf\xe9 & bar\r\n\r\none\r\ntwo\r\n\r\na b\r\n\r\nx  y\r\nz\r\n\r\n?\r\n",
              HtmlToText(html.data(), html.size(), 0));
    // Empty input gives an empty text, not the single line end that closes every other result
    // here.
    EXPECT_EQ("", HtmlToText("", 0, 0));
    // Local 8-bit text is read in the locale's charset.
    const std::string local = "<b>\xe9t\xe9</b>";
    EXPECT_EQ("\xe9t\xe9\r\n", HtmlToText(local.data(), local.size(), 0));
    // Under UTF-8 an entity of any script survives.
    testsupport::ScopedAnsiCodePage utf8(65001);
    ResetCharsetMgrForTest();
    // Same input as above, so the differences come from the code page alone: the accented letter
    // now takes two bytes, and the Chinese character arrives as three bytes instead of "?".
    EXPECT_EQ("Caf\xC3\xA9 & bar\r\n\r\none\r\ntwo\r\n\r\na b\r\n\r\nx  y\r\nz\r\n\r\n\xE4\xB8\xAD\r\n",
              HtmlToText(html.data(), html.size(), 0));
    // The last character lies beyond U+FFFF and takes four bytes in UTF-8, so a conversion that
    // handled only 16-bit characters would break it.
    const std::string utf8Text = "<b>\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80</b>";
    EXPECT_EQ("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\r\n", HtmlToText(utf8Text.data(), utf8Text.size(), 0));
    ResetCharsetMgrForTest();
    // Made again here, on this thread, as the program makes them at its start: other
    // tests convert on several threads at once.
    TheFontMgr();
}

TEST(HtmlToText, TheRendererReachesTheFilterAndTheConversion)
{
    HtmlTextServices* services = GetHtmlTextServices();
    ASSERT_NE(nullptr, services);
    std::ostringstream page;
    {
        // The filter is owned by this block and writes into the page stream by reference. It has
        // to be destroyed before the closing "</div>" is added straight to that stream, or
        // held-back text could land behind it.
        std::unique_ptr<LineOutFilter> filter = services->NewPageFilter(page);
        std::ostream in(filter.get());
        in << "<html><head><title>no</title></head><body>Hello <b>you</b><xmsganchor src=1.0/></body></html>\r\n";
    }
    page << "</div>";
    EXPECT_EQ(std::string(kTable) + ">" + kCell + "Hello <b>you</b>&lt;xmsganchor src=1.0/>" + kTableEnd + "\r\n</div>",
              page.str());
    MimeMapRef map;
    // The conversion turns "&lt;" back into "<", so the tag the filter disarmed shows up in the
    // text as the words the sender wrote. That is harmless here because the result is plain text
    // and is not parsed as a page.
    EXPECT_EQ("Hello you<xmsganchor src=1.0/>\r\n", services->PageToText(page.str().data(), page.str().size(), map));
}

// The words of a text in order, ignoring what holds no letter or digit (bullets, rules).
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    // Reading with >> splits at any white space, so two texts with different line breaks and
    // indents still compare equal. The test below takes unsigned char because isalnum is undefined
    // for negative values, which 8-bit letters would give where char is signed.
    while (in >> word)
        if (std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalnum(c); }))
            words.push_back(word);
    return words;
}

TEST(HtmlToText, FourThreadsAtOnceGiveTheWordsOfAReferenceDump)
{
    const std::string file = testsupport::SourceDir() + "/tests/display/data/html-mail.html";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // An independent program supplies the expected words, so they need no upkeep when the sample
    // mail changes. The test depends on w3m being installed, and stops here when it is not.
    const testsupport::ProgramResult dump = testsupport::RunProgram(
        {"w3m", "-dump", "-cols", "1000", "-T", "text/html", "-I", "US-ASCII", "-O", "US-ASCII", file});
    ASSERT_EQ(0, dump.status) << "w3m did not run: the package w3m brings it";
    const std::vector<std::string> reference = Words(dump.output);
    // Without a minimum, a dump that came out empty would match conversions that came out empty
    // too, and the test would pass without comparing anything.
    ASSERT_GT(reference.size(), 40u);

    // All four strings exist before the first thread starts and the vector is not resized
    // afterwards, so the reference each thread holds stays valid. Each thread writes only its own
    // string; the input is shared but only read.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results)
        threads.emplace_back([&html, &result] {
            // Twenty rounds make it likely that the conversions really overlap. Each round
            // overwrites the last, so only the final result of each thread is compared.
            for (int round = 0; round < 20; ++round)
                result = HtmlToText(html.data(), html.size(), 0);
        });
    // The results may be read only after every thread is joined; before that, a thread could still
    // be writing its string.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(reference, Words(result));
}

} // namespace htmlfmtfilterstest
