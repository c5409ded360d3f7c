// The two line filters of the HTML page: plain text turned into HTML, and the body of
// a message's HTML part folded into the page. Both take what is written to them line by
// line (LineOutFilter) and write HTML to an output stream.
#pragma once

#include "content/LineOutFilter.h"

#include <cstdint>
#include <ostream>
#include <string>

class UrlRegexp;

// Plain text: each line escaped (a tab becomes the page's <t> tag), its leading
// blanks kept, quoted lines in the quoted-text colour, URLs made links, and "<br>"
// after each line end.
class HtmlPlainFmtFilter : public LineOutFilter {
public:
    // quoteColour: "#rrggbb"; urls: URLs become links.
    HtmlPlainFmtFilter(std::ostream& out, bool wrap, std::string quoteCharacters, const std::string& quoteColour,
                       bool urls);
    ~HtmlPlainFmtFilter() override;

    // Writes the text escaped, as the line handler escapes a run that is no URL.
    void WriteEscaped(const char* text, size_t length, bool attribute);

protected:
    void OnLine(char* text, int32_t length, bool endedInLf) override;

private:
    std::ostream& m_out;
    bool m_wrap;
    std::string m_quoteCharacters;
    std::string m_fontTag;
    bool m_urls;
};

// An HTML part: what comes before its body is dropped, its <body> becomes a table
// that fills the page (so the body's colours and background apply to it), and
// </body> and </html> close it. The program's own tag names (t, xmsgsection,
// xmsganchor) are never passed through as tags.
class HtmlHtmlFmtFilter : public LineOutFilter {
public:
    explicit HtmlHtmlFmtFilter(std::ostream& out);
    // Hands over what is still held back.
    ~HtmlHtmlFmtFilter() override;

    // Starts a new HTML part: "<div>" is written, and what the part writes before its
    // <html> or <body> tag may still be dropped.
    void Reset();
    // Writes what the part still holds back (at the part's end).
    void EndPart();
    // A </body> or </html> was seen in the part.
    bool EndSeen() const { return m_endSeen; }

protected:
    void OnLine(char* text, int32_t length, bool endedInLf) override;

private:
    void HandleLine(const char* text, size_t length, bool endedInLf);
    // Copies message HTML, writing the "<" of a forged program tag as "&lt;".
    void Copy(const char* text, size_t length);
    void Write(const char* text, size_t length);
    void Write(const char* text);
    void Rewind();
    void Release();

    std::ostream& m_out;
    // The part's output while a later <html> or <body> may still drop it.
    std::string m_held;
    bool m_holding = false;
    bool m_bodySeen = false;
    bool m_htmlSeen = false;
    bool m_tagPending = false;
    bool m_endSeen = false;
    // The start of a tag cut off at the end of a line without a line feed.
    std::string m_carry;
};

namespace platform {
class CodePage;
}

// The code page of a message locale's local charset; the ANSI page when the locale
// names one the platform cannot convert.
const platform::CodePage& CodePageOfLocale(uint32_t locale);

// The text of an HTML text in the local charset of the message locale: entities
// resolved, markup, scripts and styles dropped, blocks on lines of their own. Needs no
// window, fetches nothing and is safe on any thread.
std::string HtmlToText(const char* text, size_t length, uint32_t locale);
