/*
 * Turns a stored message into readable text for display, search and export, and also works out the
 * quoted text of a reply, the HTML check, attachment names and image data. Message::DecodePart
 * builds a MessageTextRenderer, which either walks the part list and calls itself for containers,
 * or copies the article in one piece. The renderer has one StoreReader, whose range is set again
 * before each read. Part text passes through the decoder, a character map chosen from the part's
 * charset, and a stream buffer that can blank directive bytes. The directive writer, HTML services
 * and quoting writer are installed through three process-wide pointers, and each has a fallback
 * while it is null.
 */
#include "content/MessageText.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/Regexp.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/CharsetLocales.h"
#include "content/CharsetMgr.h"
#include "content/EncodingMgr.h"
#include "content/HeaderFieldChoice.h"
#include "content/LineCopier.h"
#include "content/LineOutFilter.h"
#include "content/Message.h"
#include "content/MimeDecoder.h"
#include "content/MimeMapRef.h"
#include "platform/OsPath.h"
#include "settings/Params.h"
#include "store/StoreStream.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace messagetext {

constexpr uint32_t kFurtherPartMsg = 10669;
constexpr uint32_t kAttachmentMsg = 10691;
constexpr uint32_t kDetachedMsg = 10693;
constexpr uint32_t kNoSubjectMsg = 10643;
constexpr uint32_t kSavedAsMsg = 11183;
constexpr const char* kRule = "--------\r\n";

// Transfer encodings of the decoder: the sent form's own, and bytes unchanged.
constexpr int kSentFormEncoding = 7;
constexpr int kUnchangedEncoding = 6;

// Field table flags of the fields shown as field lines: mail, news and list fields.
constexpr uint32_t kShownFieldFlags = 11;

// These pointers are not owned here, so whatever is installed must outlive its use. A renderer
// copies g_directives when it is built, so a later exchange does not affect one already at work.
RenderDirectives* g_directives = nullptr;
HtmlTextServices* g_html = nullptr;
QuotingWriter g_quotingWriter = nullptr;

bool IsHtml(const Attachment& part)
{
    return EncodingMgr::IsTextType(part.contentType) && EqualsAsciiNoCase(EncodingMgr::GetSubtype(part.contentType), "html");
}

// An external part is left out because RenderText reads from the message's own chain, and such a
// part's data is not there. RenderParts describes it instead.
bool IsShownText(const Attachment& part)
{
    return part.IsDataPart() && EncodingMgr::IsTextType(part.contentType) && part.IsInlineDisplayable() &&
           !part.external;
}

// The second test looks at the content type alone, so a record of another kind, a header record
// included, can open a level too. That is why RenderParts tests for a container after it has
// written a header.
bool IsContainer(const Attachment& part)
{
    return part.kind == PART_MULTIPART || EncodingMgr::MimeMainTypeIndex(part.contentType) == 6;
}

// Display text is read for directive lines, which start with 0x04 and end with 0x05:
// the bytes of a message never carry them, so a forged directive in a body shows as
// blanks. Plain renderings (search, saving) pass every byte.
class BlankingBuf : public std::streambuf {
public:
    BlankingBuf(std::streambuf* target, bool on) : m_target(target), m_on(on) {}

protected:
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character, and the answer must differ from eof, which would
        // report a failure. The class sets up no buffer, so single characters arrive here one at a
        // time.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        char b = traits_type::to_char_type(c);
        if (m_on && (b == '\x04' || b == '\x05'))
            b = ' ';
        return traits_type::eq_int_type(m_target->sputc(b), traits_type::eof()) ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (!m_on)
            return m_target->sputn(s, n);
        // The input is const, so it is changed in a copy, chunk by chunk: 10000 bytes go out as
        // 4096, 4096 and 1808. A short write ends the loop, and the count returned tells the
        // caller how much was taken.
        std::streamsize done = 0;
        char chunk[4096];
        while (done < n) {
            const std::streamsize take = std::min<std::streamsize>(n - done, sizeof chunk);
            for (std::streamsize i = 0; i < take; ++i) {
                const char b = s[done + i];
                chunk[i] = b == '\x04' || b == '\x05' ? ' ' : b;
            }
            const std::streamsize put = m_target->sputn(chunk, take);
            done += put;
            if (put < take)
                break;
        }
        return done;
    }
    int sync() override { return m_target->pubsync(); }

private:
    std::streambuf* m_target;
    bool m_on;
};

// The message locale for a text part's charset; with `fixed` the caller's locale
// stays, and only the message charset follows the part.
void PrepareMap(MimeMapRef& map, uint32_t& locale, const std::string& charset, bool fixed)
{
    if (!fixed) {
        GetCharsetLocales().SelectLocaleForCharset(map, locale, charset, false);
        return;
    }
    // The lookup works on a copy, so the caller's locale stays as it is even when the lookup picks
    // another one. A charset name that is missing or unknown leaves the map as this lookup set it.
    uint32_t id = locale;
    GetCharsetLocales().SelectLocaleForCharset(map, id, std::string(), false);
    if (!charset.empty()) {
        Charset* declared = GetCharsetMgr().FindByMimeName(charset);
        if (!declared->IsNone())
            map.SetMessageCharset(declared, true, map.Local()->UseTable());
    }
}

// Takes decoded bytes and says whether they are valid UTF-8 with a character beyond
// ASCII; it asks the decode to stop at the first byte that rules UTF-8 out.
class Utf8Check : public std::streambuf {
public:
    // A sequence cut off at the end leaves m_need above 0 and fails. Pure ASCII fails as well, so
    // such a part counts as undeclared and not as UTF-8.
    bool IsUtf8() const { return !stop && m_need == 0 && m_beyondAscii; }
    bool stop = false;

protected:
    int overflow(int c) override
    {
        if (c != EOF)
            Feed(static_cast<unsigned char>(c));
        return stop ? EOF : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n && !stop; ++i)
            Feed(static_cast<unsigned char>(s[i]));
        // The short count makes the writing stream set its bad bit, so further output is dropped
        // even before the decoder looks at the cancel flag.
        return stop ? 0 : n;
    }

private:
    void Feed(unsigned char b)
    {
        // Only the second byte of a sequence has a narrowed range, so the bounds go back to 0x80
        // to 0xBF once it is accepted. E2 82 AC takes m_need from 2 to 1 to 0; E0 80 stops at 80,
        // because E0 raised the lower bound to 0xA0.
        if (m_need > 0) {
            if (b < m_low || b > m_high) {
                stop = true;
                return;
            }
            m_low = 0x80;
            m_high = 0xBF;
            --m_need;
            return;
        }
        if (b < 0x80)
            return;
        m_beyondAscii = true;
        // The ranges of the second byte rule out overlong forms, surrogates and
        // values past U+10FFFF.
        m_low = 0x80;
        m_high = 0xBF;
        // Bytes 0x80 to 0xBF cannot start a character, 0xC0 and 0xC1 could only start overlong
        // forms, and 0xF5 and above would pass U+10FFFF. They match none of these ranges and end
        // in the last branch.
        if (b >= 0xC2 && b <= 0xDF) {
            m_need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            m_need = 2;
            if (b == 0xE0)
                m_low = 0xA0;
            else if (b == 0xED)
                m_high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            m_need = 3;
            if (b == 0xF0)
                m_low = 0x90;
            else if (b == 0xF4)
                m_high = 0x8F;
        } else {
            stop = true;
        }
    }

    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_beyondAscii = false;
};

std::string DecodeToString(int encoding, MimeMap* map, StoreReader& reader, const DecodeOptions& options)
{
    std::ostringstream text;
    DecodeToStream(encoding, map, StoreReaderSource(reader), text, options);
    return std::move(text).str();
}

} // namespace messagetext

// Returns the declared charset, else "utf-8" when the decoded bytes prove to be that, else an
// empty name. The trial decode gets no character map, because the check needs the bytes before any
// conversion.
std::string messagetext::ReadingCharset(const Attachment& part, int encoding, StoreReader& reader, uint32_t streamId)
{
    if (!part.charset.empty())
        return part.charset;
    Utf8Check check;
    std::ostream sink(&check);
    DecodeOptions options;
    options.cancel = &check.stop;
    reader.SetRange(streamId, part.start, part.length);
    DecodeToStream(encoding, nullptr, StoreReaderSource(reader), sink, options);
    // The trial decode has moved the reader. Setting the range again lets a caller such as
    // RenderText decode the part straight afterwards.
    reader.SetRange(streamId, part.start, part.length);
    return check.IsUtf8() ? "utf-8" : std::string();
}

// Returns the writer installed before, so that a caller can put it back. The two setters below
// work the same way.
RenderDirectives* SetRenderDirectives(RenderDirectives* directives)
{
    return std::exchange(messagetext::g_directives, directives);
}
RenderDirectives* GetRenderDirectives() { return messagetext::g_directives; }

HtmlTextServices* SetHtmlTextServices(HtmlTextServices* services) { return std::exchange(messagetext::g_html, services); }
HtmlTextServices* GetHtmlTextServices() { return messagetext::g_html; }

QuotingWriter SetQuotingWriter(QuotingWriter writer) { return std::exchange(messagetext::g_quotingWriter, writer); }

// Without HTML services the result is the page's source, tags included, after conversion through
// the map.
std::string DecodeHtmlPart(int encoding, MimeMapRef& map, StoreReader& reader)
{
    DecodeOptions options;
    options.endWithLineBreak = true;
    HtmlTextServices* html = messagetext::g_html;
    if (!html)
        return messagetext::DecodeToString(encoding, &map.Map(), reader, options);
    std::ostringstream page;
    {
        // The inner block ends the filter before the page is closed: whatever it still holds has
        // to reach `page` ahead of the closing tag.
        std::unique_ptr<LineOutFilter> filter = html->NewPageFilter(page);
        std::ostream into(filter.get());
        DecodeToStream(encoding, &map.Map(), StoreReaderSource(reader), into, options);
        into.flush();
    }
    page << "</div>";
    const std::string text = std::move(page).str();
    return html->PageToText(text.data(), text.size(), map);
}

// ---- the renderer --------------------------------------------------------------

class MessageTextRenderer::Impl {
public:
    // Members are initialised in the order they are declared, and this depends on it: textBuf
    // needs directives, and text needs textBuf. Blanking is on exactly when a directive writer is
    // in use. The options, the output stream and the locale are kept as references and must
    // outlive the renderer.
    Impl(Message& message, const RenderOptions& options, std::ostream& out, uint32_t& locale)
        : list(message.GetParts()), partCount(list.GetCount()), options(options), out(out),
          directives(options.plainSeparators ? nullptr : messagetext::g_directives),
          textBuf(out.rdbuf(), directives != nullptr), text(&textBuf), locale(locale),
          headerMode(options.headerMode), headerFormatter(options.headerFormatter), store(message.GetStore()),
          streamId(message.GetStreamId()), reader(message.GetStore(), message.GetStreamId())
    {
        if (options.offsets)
            options.offsets->assign(size_t(std::max(partCount, 0)), 0);
    }

    // `text` writes into the same buffer as `out`, and BlankingBuf holds nothing back, so this
    // position covers what was written through either stream.
    int64_t Position() { return int64_t(out.tellp()); }
    void RecordOffset(int32_t i, int64_t position)
    {
        if (options.offsets && i >= 0 && size_t(i) < options.offsets->size())
            (*options.offsets)[size_t(i)] = position;
    }
    void TakeNestedHeaderMode()
    {
        headerMode = options.nestedHeaderMode;
        headerFormatter = options.nestedHeaderFormatter;
    }
    void Separator(const std::string& title)
    {
        // Directives go to `out` directly. Sent through `text`, their own 0x04 and 0x05 bytes
        // would be blanked.
        if (directives)
            directives->WriteSeparator(out, title);
        else
            text << messagetext::kRule << title << "\r\n" << messagetext::kRule;
    }
    int DecodeEncoding(const Attachment& part) const
    {
        // In the sent form one decoder setting applies to the whole message, and the encoding
        // recorded for the part is not used.
        return list.sentForm ? messagetext::kSentFormEncoding : part.encoding;
    }
    DecodeOptions TextOptions() const
    {
        DecodeOptions decode;
        decode.quoteFrom = options.exportForm;
        decode.keepAlive = options.yield;
        // The rules and titles that may follow do not begin with a line break of their own, so the
        // text has to end with one.
        decode.endWithLineBreak = true;
        return decode;
    }

    // Returns the index of the one child to render, or -1 for all of them. For an alternative at
    // index 1 with HTML at 2 and plain text at 3 the answer is 3; with no plain text to show it is
    // 2, the first child whatever its type.
    int32_t Choice(MessageTextRenderer& self, const Attachment& container, int32_t i)
    {
        switch (EncodingMgr::MultipartSubtypeIndex(container.contentType)) {
        case 2: {  // alternative: the first plain text
            const int32_t chosen = self.ChooseAlternative(uint16_t(container.level + 1), i + 1);
            return chosen >= 0 ? chosen : i + 1;
        }
        case 3:  // related: its HTML page alone, else everything
            return i + 1 < partCount && messagetext::IsHtml(list.GetAt(i + 1)) ? i + 1 : -1;
        default:
            return -1;
        }
    }

    void DescribeAttachment(int32_t i, const Attachment& part)
    {
        if (directives) {
            directives->WriteAttachmentReference(out, i, options.reference);
            return;
        }
        text << messagetext::kRule << Resources::GetString(messagetext::kAttachmentMsg) << "\r\n";
        if (!part.description.empty())
            text << part.description << "\r\n";
        // A path takes the place of the part's own name. When the resulting name is empty, its
        // line is left out.
        const std::string name =
            !part.path.empty() ? FormatMsg(messagetext::kSavedAsMsg, part.path.c_str()) : part.GetName();
        if (!name.empty())
            text << name << "\r\n";
        text << part.GetSizeText() << "\r\n" << messagetext::kRule;
    }

    void RenderText(const Attachment& part)
    {
        if (part.description.empty()) {
            // The first undescribed text after a point where firstText was set gets no rule, since
            // nothing stands above it. A header block that was written clears firstText, so the
            // body below it is set off by a rule.
            if (!firstText) {
                if (directives)
                    directives->WriteBlankSeparator(out);
                else
                    text << messagetext::kRule;
            }
        } else {
            Separator(part.description);
        }
        firstText = false;
        reader.SetRange(streamId, part.start, part.length);
        MimeMapRef map;
        uint32_t partLocale = locale;
        // A locale the user fixed reads undeclared text in its own charset.
        const std::string charset = options.fixedLocale
                                        ? part.charset
                                        : messagetext::ReadingCharset(part, DecodeEncoding(part), reader, streamId);
        messagetext::PrepareMap(map, partLocale, charset, options.fixedLocale);
        // Only the first text part rendered passes its locale back to the caller. Later parts
        // start from that locale but keep their own choice in partLocale.
        if (!localeChosen && !options.fixedLocale) {
            locale = partLocale;
            localeChosen = true;
        }
        if (messagetext::IsHtml(part)) {
            const std::string html = DecodeHtmlPart(DecodeEncoding(part), map, reader);
            text << html;
            if (html.empty() || html.back() != '\n')
                text << "\r\n";
            return;
        }
        DecodeToStream(DecodeEncoding(part), &map.Map(), StoreReaderSource(reader), text, TextOptions());
    }

    AttachmentList& list;
    int32_t partCount;
    const RenderOptions& options;
    std::ostream& out;
    RenderDirectives* directives;
    messagetext::BlankingBuf textBuf;
    std::ostream text;
    uint32_t& locale;
    int headerMode;
    HeaderFieldChoice* headerFormatter;
    BlkFile* store;
    uint32_t streamId;
    bool localeChosen = false;
    bool firstText = true;
    StoreReader reader;
};

MessageTextRenderer::MessageTextRenderer(Message& message, const RenderOptions& options, std::ostream& out,
                                         uint32_t& locale)
    : m_impl(std::make_unique<Impl>(message, options, out, locale))
{
}

MessageTextRenderer::~MessageTextRenderer() = default;

// Renders parts from `first` on while their level is at least `level`, and returns the index of
// the first part not handled, where the caller goes on. With levels 0, 1, 1 and a container at
// index 0, the inner call starts at 1 with level 1 and returns 3, which ends the outer loop too.
int32_t MessageTextRenderer::RenderParts(uint16_t level, int32_t first, int32_t only)
{
    Impl& r = *m_impl;
    int32_t i = first;
    while (i < r.partCount) {
        // Recorded before any check, so a part skipped because of `only` gets the place where its
        // text would have stood. The part that ends an inner call is recorded again by the outer
        // loop, at the same position.
        r.RecordOffset(i, r.Position());
        const Attachment& part = r.list.GetAt(i);
        if (part.level < level)
            break;
        if (only >= 0 && i != only) {
            ++i;
            continue;
        }
        if (part.kind == PART_HEADER) {
            if (i > 0)
                r.Separator(Resources::GetString(messagetext::kFurtherPartMsg));
            // Each header block starts afresh: the text after it needs a rule only if header lines
            // were really written.
            r.firstText = true;
            if (r.headerMode != kNoHeader) {
                r.reader.SetRange(r.streamId, part.start, part.length);
                uint32_t end = 0;
                if (WriteHeader(r.reader, r.headerMode, r.headerFormatter, false, false, r.locale, r.text, end))
                    r.firstText = false;
            }
            // The options' first header mode serves one header at most; those met later use the
            // nested mode.
            r.TakeNestedHeaderMode();
        }
        if (messagetext::IsContainer(part)) {
            // The returned index is already past everything in the container, skipped children
            // included, so `i` must not be advanced again.
            i = RenderParts(uint16_t(level + 1), i + 1, r.Choice(*this, part, i));
            continue;
        }
        if (part.kind != PART_HEADER) {
            if (messagetext::IsShownText(part))
                r.RenderText(part);
            else
                r.DescribeAttachment(i, part);
            // A part shown without a header before it also uses up the first mode, so a header
            // that follows counts as nested.
            r.TakeNestedHeaderMode();
        }
        ++i;
    }
    return i;
}

// Returns the index of the first child that leads to plain text, or -1. The search ends at the
// first part above `level`, which no longer belongs to the container.
int32_t MessageTextRenderer::ChooseAlternative(uint16_t level, int32_t first)
{
    Impl& r = *m_impl;
    for (int32_t i = first; i < r.partCount; ++i) {
        const Attachment& part = r.list.GetAt(i);
        if (part.level < level)
            break;
        if (messagetext::IsShownText(part) && !messagetext::IsHtml(part))
            return i;
        // The answer is the nested multipart itself, not the text inside it, so RenderParts enters
        // that container and makes its choice there again.
        if (part.kind == PART_MULTIPART && ChooseAlternative(uint16_t(part.level + 1), i + 1) >= 0)
            return i;
    }
    return -1;
}

// Reads fields up to the body or the end of the text, writes those the mode allows, and returns
// whether anything was written. `end` receives the position reached, which RenderRaw uses as the
// start of its next range.
bool MessageTextRenderer::WriteHeader(StoreReader& reader, int mode, HeaderFieldChoice* formatter, bool rawRead,
                                      bool hideDate, uint32_t locale, std::ostream& out, uint32_t& end)
{
    IStreamStore stream(reader);
    LineCopier copier(stream, !rawRead, locale, m_impl->list.sentForm);
    // A list that names no field shows every field.
    const bool throughList = mode == kFormatterHeader && formatter && !formatter->IsEmpty();
    // The list object is used for one header after another, so values left from an earlier header
    // have to go first.
    if (throughList)
        formatter->ClearValues();
    const bool showInternal = mode == kFieldLines && GetParamBool(PRM_Debugging_ShowInternalFields);
    bool wrote = false;
    std::string name;
    for (;;) {
        const int id = copier.NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            break;
        // Even when no header is wanted the lines are walked through, because the caller still
        // needs to learn where the header ends.
        if (mode == kNoHeader)
            continue;
        const std::string value = copier.ReadHeaderField(0);
        if (throughList) {
            formatter->SetValue(name, value);
        } else if (mode == kFormatterHeader) {
            MsgField::WriteLine(out, name, value);
            wrote = true;
        } else if (mode == kFieldLines) {
            if (hideDate && id == MsgField::Date && m_impl->list.sentForm)
                continue;
            if (showInternal || MsgField::HasFlags(id, messagetext::kShownFieldFlags)) {
                MsgField::WriteLine(out, name, value);
                wrote = true;
            }
        }
    }
    // The list has its own field order, so its block can only be written once every field has been
    // read.
    if (throughList) {
        std::ostringstream block;
        formatter->Write(block);
        if (!block.str().empty()) {
            out << block.str();
            wrote = true;
        }
    }
    const std::streamoff after = stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    end = after >= 0 ? uint32_t(after) : reader.GetPosition();
    return wrote;
}

// Copies the article without looking at part boundaries: first the header by its mode, then
// everything up to articleEnd. An empty line follows the header only when some of it was written.
void MessageTextRenderer::RenderRaw()
{
    Impl& r = *m_impl;
    if (r.partCount <= 0)
        return;
    const Attachment& header = r.list.GetAt(0);
    const uint32_t articleEnd = r.list.articleEnd;
    r.reader.SetRange(r.streamId, header.start, articleEnd > header.start ? articleEnd - header.start : 0);
    uint32_t headerEnd = articleEnd;
    if (WriteHeader(r.reader, r.headerMode, r.headerFormatter, true, r.options.exportForm, r.locale, r.text,
                    headerEnd))
        r.text << "\r\n";
    // Keeps the length below from wrapping around, since both values are unsigned.
    headerEnd = std::min(headerEnd, articleEnd);
    const int64_t afterHeader = r.Position();
    r.reader.SetRange(r.streamId, headerEnd, articleEnd - headerEnd);
    DecodeOptions decode = r.TextOptions();
    DecodeToStream(r.list.sentForm ? messagetext::kSentFormEncoding : messagetext::kUnchangedEncoding, nullptr,
                   StoreReaderSource(r.reader), r.text, decode);
    // Parts are not rendered singly here, so their offsets are worked out from their places in the
    // store. If the header ends at 500 in the store and the output stands at 300 by then, a part
    // that starts at 620 gets 620 - 500 + 300 = 420.
    for (int32_t i = 1; i < r.partCount; ++i)
        r.RecordOffset(i, int64_t(r.list.GetAt(i).start) - int64_t(headerEnd) + afterHeader);
}

// ---- Message ---------------------------------------------------------------------

bool Message::DecodePart(const RenderOptions& options, std::ostream& out, uint32_t& locale)
{
    // The renderer opens a reader on the stream in its constructor, so a message that is not
    // stored must be turned away first.
    if (!IsStored())
        return false;
    MessageTextRenderer renderer(*this, options, out, locale);
    if (options.raw)
        renderer.RenderRaw();
    else
        renderer.RenderParts(0, 0, -1);
    out.flush();
    return true;
}

bool Message::DecodePart(bool raw, std::ostream& out)
{
    RenderOptions options;
    options.raw = raw;
    // The renderer may change the locale it is given. The copy keeps m_localeId as it is.
    uint32_t locale = m_localeId;
    return DecodePart(options, out, locale);
}

namespace messagetext {

// Looks for HTML pages from `first` on at or below the level (only the part `only`
// when it is not -1); returns the index of the first part not looked at.
int32_t FindHtml(AttachmentList& list, uint16_t level, int32_t first, int32_t only, bool preferHtml, bool& found,
                 bool& stop)
{
    const int32_t count = list.GetCount();
    int32_t i = first;
    while (i < count && !stop) {
        const Attachment& part = list.GetAt(i);
        if (part.level < level)
            break;
        if (only >= 0 && i != only) {
            ++i;
            continue;
        }
        if (IsContainer(part)) {
            const int subtype = EncodingMgr::MultipartSubtypeIndex(part.contentType);
            // All HTML below an alternative sets `found`, at whatever depth, but it ends the
            // search only when HTML is preferred. With plain text first and HTML second and no
            // such preference, `found` becomes true, the walk then looks at the plain text alone,
            // and HasHtmlPart returns false.
            if (subtype == 2) {
                for (int32_t j = i + 1; j < count && list.GetAt(j).level > part.level; ++j) {
                    const Attachment& child = list.GetAt(j);
                    if (child.IsDataPart() && IsHtml(child)) {
                        found = true;
                        if (preferHtml)
                            stop = true;
                    }
                }
                if (stop)
                    break;
            }
            i = FindHtml(list, uint16_t(level + 1), i + 1, subtype == 2 || subtype == 3 ? i + 1 : -1, preferHtml,
                         found, stop);
            continue;
        }
        if (IsShownText(part) && IsHtml(part)) {
            found = true;
            stop = true;
        }
        ++i;
    }
    return i;
}

} // namespace messagetext

bool Message::HasHtmlPart(bool& found)
{
    found = false;
    bool stop = false;
    const bool preferHtml = GetParamInt(PRM_Article_HTMLDisplayMode) == 1;
    messagetext::FindHtml(m_parts, 0, 0, -1, preferHtml, found, stop);
    // `stop` doubles as the answer: FindHtml sets it only where it has met a page that is to be
    // shown.
    return stop;
}

namespace messagetext {

// Where the kept text of a reply ends: before the last signature delimiter line, and
// before the empty lines right above it; without one, before the final line break.
size_t QuotedTextEnd(const std::string& text, const std::string& pattern)
{
    Regexp delimiter(pattern.c_str());
    size_t cut = std::string::npos;
    std::vector<std::pair<size_t, bool>> lines;  // start, empty
    std::string line;
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        const size_t next = lf == std::string::npos ? text.size() : lf + 1;
        size_t end = lf == std::string::npos ? text.size() : lf;
        if (end > start && text[end - 1] == '\r')
            --end;
        line.assign(text, start, end - start);
        lines.emplace_back(start, line.empty());
        // Later matches overwrite earlier ones, so the last delimiter counts. A pattern that does
        // not compile matches nothing, and the text is then treated as having no signature.
        if (delimiter.IsCompiled() && delimiter.Match(line.c_str()))
            cut = lines.size() - 1;
        start = next;
    }
    // At most one line break is removed: "Hi\r\n" gives 2.
    if (cut == std::string::npos) {
        size_t end = text.size();
        if (end > 0 && text[end - 1] == '\n')
            --end;
        if (end > 0 && text[end - 1] == '\r')
            --end;
        return end;
    }
    // If the pattern matches "-- ", then "Hi\r\n\r\n-- \r\nBob\r\n" has lines starting at 0, 4, 6
    // and 11, and cut is 2. The empty line above moves it to 1, so the result is 4 and the text
    // kept is "Hi\r\n".
    while (cut > 0 && lines[cut - 1].second)
        --cut;
    return lines[cut].first;
}

} // namespace messagetext

uint32_t Message::QuoteText(uint32_t locale, bool quoting, bool stripSignature, std::ostream& out)
{
    int32_t index = -1;
    for (int32_t i = 0; i < m_parts.GetCount(); ++i) {
        const Attachment& part = m_parts.GetAt(i);
        if (part.IsDataPart() && EncodingMgr::IsTextType(part.contentType) && part.disposition != DISP_ATTACHMENT) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return locale;
    const Attachment& part = m_parts.GetAt(index);
    MimeMapRef map;
    const int encoding = m_parts.sentForm ? messagetext::kSentFormEncoding : part.encoding;
    std::string charset = part.charset;
    // Only data in the store can be examined for UTF-8; otherwise the declared charset is used,
    // even if it is empty.
    if (!part.external && IsStored()) {
        StoreReader reader(m_store, m_streamId);
        charset = messagetext::ReadingCharset(part, encoding, reader, m_streamId);
    }
    // `locale` is this method's own copy. The selection may change it, and the result is what the
    // caller gets back.
    messagetext::PrepareMap(map, locale, charset, false);
    std::string text;
    if (part.external) {
        // A file that stands in for the part's text.
        std::unique_ptr<std::istream> in = part.OpenDataStream();
        // The file's bytes are taken as they are, without the decoder or the character map.
        if (in && *in)
            text.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
    } else if (IsStored()) {
        StoreReader reader(m_store, m_streamId);
        reader.SetRange(m_streamId, part.start, part.length);
        if (messagetext::IsHtml(part)) {
            text = DecodeHtmlPart(encoding, map, reader);
        } else {
            DecodeOptions options;
            options.endWithLineBreak = true;
            text = messagetext::DecodeToString(encoding, &map.Map(), reader, options);
        }
    }
    size_t end = text.size();
    if (stripSignature)
        end = messagetext::QuotedTextEnd(text, GetParamString(PRM_Message_SignatureDelimiter2));
    text.resize(end);
    // Quoting is left to the installed writer. Without one the text goes out unquoted, whatever
    // `quoting` says.
    if (messagetext::g_quotingWriter) {
        std::istringstream in(text);
        messagetext::g_quotingWriter(in, quoting, out);
    } else {
        out << text;
    }
    return locale;
}

std::string Message::GetAttachmentNames()
{
    std::string names;
    for (int32_t i = 1; i < m_parts.GetCount(); ++i) {
        const Attachment& part = m_parts.GetAt(i);
        std::string name;
        if (part.kind == PART_MESSAGE) {
            name = part.GetName();
            // An attached message without a subject still has to appear in the list, so it gets a
            // bracketed placeholder and is not dropped by the test for empty names below.
            if (name.empty())
                name = "[" + Resources::GetString(messagetext::kNoSubjectMsg) + "]";
        } else {
            name = Path(part.name).GetFullName();
        }
        // Header blocks and containers have no name: they are no attachments.
        if (name.empty())
            continue;
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return names;
}

// ---- attachment rows and images ------------------------------------------------

void Attachment::DescribeForList(const wxIcon*& icon, std::string& descriptionText, std::string& rowName,
                                 std::string& sizeText, std::string& statusText) const
{
    icon = &GetIcon();
    descriptionText = description;
    // The path is tested first, so a part that has one is shown as saved even when it is external
    // as well. For a detached part the name is cut at 400 bytes.
    if (!path.empty())
        rowName = FormatMsg(messagetext::kSavedAsMsg, path.c_str());
    else if (external)
        rowName = Format("%s %.400s", Resources::GetString(messagetext::kDetachedMsg).c_str(), GetName().c_str());
    else
        rowName = GetName();
    sizeText = GetSizeText();
    statusText = GetStatusText();
}

// Hands the store one AddImage call for each index it reaches, with a null stream and size 0 when
// there is no data to give. The streams are locals of one pass through the loop, so the store must
// not read from them after the call.
void AttachmentList::LoadImageParts(BlkFile* file, uint32_t& locale, ImagePartStore& store,
                                    const std::vector<int32_t>& selected, const bool* stop)
{
    StoreReader reader(file, streamId);
    for (int32_t index : selected) {
        // An index out of range ends the whole run and is not merely skipped, so the indexes after
        // it get no call.
        if (index < 0 || index >= GetTotal() || (stop && *stop))
            break;
        const Attachment& part = GetAt(index);
        bool handed = false;
        if (part.external) {
            if (!part.path.empty()) {
                std::ifstream image(platform::ToOsPath(part.path), std::ios::binary);
                if (image) {
                    image.seekg(0, std::ios::end);
                    const std::streamoff size = image.tellg();
                    image.seekg(0, std::ios::beg);
                    // tellg gives -1 when the size cannot be found, and the part is then reported
                    // as having no data.
                    if (size >= 0) {
                        store.AddImage(index, &image, int64_t(size));
                        handed = true;
                    }
                }
            }
        } else {
            reader.SetRange(streamId, part.start, part.length);
            // Image bytes pass unchanged; only a text part (an SVG page) is read in
            // its charset.
            MimeMapRef map;
            const bool textPart = EncodingMgr::IsTextType(part.contentType);
            // The locale is the caller's, so a choice made for one text part is the starting point
            // for the next.
            if (textPart)
                messagetext::PrepareMap(map, locale, part.charset, false);
            DecodeOptions options;
            options.limit = part.length;
            // The flag that ends the loop also reaches the decoder, so a long part can be
            // interrupted midway.
            options.cancel = stop;
            std::string data = messagetext::DecodeToString(sentForm ? messagetext::kSentFormEncoding : part.encoding,
                                                           textPart ? &map.Map() : nullptr, reader, options);
            std::istringstream in(std::move(data));
            // `data` has been moved from by now, so the size is taken from the stream's own
            // content.
            const int64_t size = int64_t(in.str().size());
            store.AddImage(index, &in, size);
            handed = true;
        }
        if (!handed)
            store.AddImage(index, nullptr, 0);
    }
}
