// The readable text of a stored message (Message::DecodePart): header lines in one of
// several forms, every displayable text part decoded into the local charset, a
// separator between parts and a short description in place of every part that cannot
// be shown as text; in raw mode the message source.
//
// Three services of higher layers take part, each registered by its owner (content
// never calls up): the message display's directive lines (separators and attachment
// references the viewer draws), the display's HTML page filter and HTML-to-text
// conversion, and the composition's quoting writer. Without a registered directive
// writer a rendering uses plain separators; without the HTML services an HTML part is
// written as decoded; without a quoting writer quoted text is written unchanged.
#pragma once

#include "content/Attachment.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class HeaderFieldChoice;
class LineOutFilter;
class Message;
class MimeMapRef;
class StoreReader;

// The two values the display's attachment references carry; the renderer passes them
// on unchanged.
struct RenderReference {
    uint32_t first = 0;
    uint32_t second = 0;
};

// The directive lines of display text (the display registers them).
class RenderDirectives {
public:
    virtual ~RenderDirectives() = default;
    // A separator line with a title.
    virtual void WriteSeparator(std::ostream& out, const std::string& text) = 0;
    // A separator without text (between text parts).
    virtual void WriteBlankSeparator(std::ostream& out) = 0;
    // The place of the attachment of a part.
    virtual void WriteAttachmentReference(std::ostream& out, int32_t part, const RenderReference& context) = 0;
};
// Installs the writer (not owned); null removes it. Returns the previous one.
RenderDirectives* SetRenderDirectives(RenderDirectives* directives);
RenderDirectives* GetRenderDirectives();

// The display's HTML side: the page filter an HTML body is written into, and the
// conversion of the finished page into text in the map's local charset. Both must be
// safe on any thread and need no window.
class HtmlTextServices {
public:
    virtual ~HtmlTextServices() = default;
    virtual std::unique_ptr<LineOutFilter> NewPageFilter(std::ostream& page) = 0;
    virtual std::string PageToText(const char* page, size_t length, MimeMapRef& map) = 0;
};
HtmlTextServices* SetHtmlTextServices(HtmlTextServices* services);
HtmlTextServices* GetHtmlTextServices();

// Writes text as the quoted text of a reply (with the quote prefix when quoting);
// returns the number of lines. The composition registers it.
using QuotingWriter = int (*)(std::istream& text, bool quoting, std::ostream& out);
QuotingWriter SetQuotingWriter(QuotingWriter writer);

// What DecodePart renders and how.
struct RenderOptions {
    // The message source instead of decoded parts.
    bool raw = false;
    // '>' before decoded "From " lines; in raw mode the Date line of a message in sent
    // form is left out.
    bool exportForm = false;
    // Separators and attachment descriptions as plain text lines instead of directives.
    bool plainSeparators = true;
    // Let the interface run during long decodes.
    bool yield = false;
    // How the next header block is written: 0 not at all, 1 through the field list
    // (every field when there is none or it is empty), 2 as field lines.
    int headerMode = 0;
    HeaderFieldChoice* headerFormatter = nullptr;
    // They take over after the first header block, attachment or text part.
    int nestedHeaderMode = 0;
    HeaderFieldChoice* nestedHeaderFormatter = nullptr;
    // Keep the caller's locale for every part.
    bool fixedLocale = false;
    // Receives, per part index, the output offset where its rendering began.
    std::vector<int64_t>* offsets = nullptr;
    RenderReference reference;
};

// One rendering of one stored message.
class MessageTextRenderer {
public:
    enum HeaderMode { kNoHeader = 0, kFormatterHeader = 1, kFieldLines = 2 };

    MessageTextRenderer(Message& message, const RenderOptions& options, std::ostream& out, uint32_t& locale);
    ~MessageTextRenderer();

    void RenderRaw();
    // Renders the parts from `first` at or below the level (only the part `only`
    // when it is not -1); returns the index of the first part not rendered.
    int32_t RenderParts(uint16_t level, int32_t first, int32_t only);
    // The plain alternative to show from `first` on: a plain text part, or a
    // container holding one; -1 when there is none.
    int32_t ChooseAlternative(uint16_t level, int32_t first);
    // Writes the header lines of the reader's range in the mode; true when something
    // was written. `end` receives the reader's position after the header.
    bool WriteHeader(StoreReader& reader, int mode, HeaderFieldChoice* formatter, bool rawRead, bool hideDate,
                     uint32_t locale, std::ostream& out, uint32_t& end);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The text of an HTML part (the reader over its range): decoded into the display's
// page filter, closed with "</div>", converted to text.
std::string DecodeHtmlPart(int encoding, MimeMapRef& map, StoreReader& reader);

// Receives the image parts for the HTML display: the part index and its data (null
// with size 0 when nothing could be read). The stream lives for the call only.
class ImagePartStore {
public:
    virtual ~ImagePartStore() = default;
    virtual void AddImage(int32_t index, std::istream* data, int64_t size) = 0;
};

namespace messagetext {
// The part is shown as text: a stored or composed text part displayable inline.
bool IsShownText(const Attachment& part);
bool IsHtml(const Attachment& part);
// A record the walk descends into: a container, or a header naming a multipart body.
bool IsContainer(const Attachment& part);
// The charset a stored text part is read in: the one it declares. A part that declares
// none is read as UTF-8 when its decoded bytes are valid UTF-8 beyond ASCII, as raw
// 8-bit header text is; otherwise the result is empty (the message locale's charset),
// never another field's. The reader is left on the part's range.
std::string ReadingCharset(const Attachment& part, int encoding, StoreReader& reader, uint32_t streamId);
} // namespace messagetext
