// The addresses a message page shown as HTML may load.
#include "display/pane/HtmlUrlRule.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlUrlRuleTest, OnlyWebAndPartPicturesLoadAndOddAddressesAreCompletedByRedirect)
{
    using V = HtmlUrlVerdict;
    struct Case {
        int type;
        const char* url;
        V verdict;
        const char* redirect;
    };
    const Case cases[] = {
        {0, "file:///anything.html", V::Open, ""},             // the page itself
        {1, "http://example.org/a.png", V::Open, ""},
        {1, "https://example.org/a.png", V::Open, ""},
        {1, "HTTPS://EXAMPLE.ORG/A.PNG", V::Open, ""},         // the scheme in capitals
        {1, "Http://example.org/a.png", V::Open, ""},
        {1, "cid:part1.abc@example.org", V::Open, ""},         // a part of the message
        {1, "//example.org/x.png", V::Redirect, "http://example.org/x.png"},
        {1, " http://example.org/x.png ", V::Redirect, "http://example.org/x.png"},
        {1, "\thttp://example.org/x.png\r\n", V::Redirect, "http://example.org/x.png"},
        {1, "example.org/x.png", V::Block, ""},                // no server once completed
        {1, "http:x.png", V::Block, ""},                       // a web scheme without a server
        {1, "file:///etc/passwd", V::Block, ""},
        {1, "FILE:///etc/passwd", V::Block, ""},
        {1, "ftp://example.org/x.png", V::Block, ""},
        {1, "data:image/png;base64,iVBORw0KGgo=", V::Block, ""},
        {1, "javascript:alert(1)", V::Block, ""},
        {1, "", V::Block, ""},
        {2, "http://example.org/style.css", V::Block, ""},     // not a picture
        {3, "http://example.org/frame.html", V::Block, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " \"" + c.url + "\"");
        std::string redirect = "stale";
        EXPECT_EQ(JudgeHtmlUrl(c.type, c.url, redirect), c.verdict);
        EXPECT_EQ(redirect, c.redirect);
    }
}

} // namespace
