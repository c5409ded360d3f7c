/*
 * Turns a stored message into one HTML page. FormatMessage walks the part list recursively and
 * appends titles, headers, text and part markers to m_body. Message text gets there through a
 * plain-text or an HTML line filter, while the page's own markup is written straight to the
 * buffer, so a filter must be flushed before direct output follows it. MakePage comes last: it
 * puts the head, whose charset depends on the locale settled during the walk, in front of the body
 * and empties the buffer.
 */
#include "display/html/HtmlPageFormatter.h"

#include "base/UiStrings.h"
#include "content/Attachment.h"
#include "content/CharsetLocales.h"
#include "content/EncodingMgr.h"
#include "content/FontMgr.h"
#include "content/HeaderFieldChoice.h"
#include "content/LineCopier.h"
#include "content/Message.h"
#include "content/MessageText.h"
#include "content/MimeDecoder.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "display/html/HtmlFmtFilters.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "store/StoreStream.h"


namespace htmlpageformatter {

constexpr uint32_t kFurtherPartMsg = 10669;
constexpr uint32_t kHtmlNotShownMsg = 13625;

// The decoder's transfer encoding for a message kept in its sent form.
constexpr int kSentFormEncoding = 7;
// Field table flags of the fields every-field mode shows.
constexpr uint32_t kShownFieldFlags = 11;
// The first of the body colour ids, in the order of the colour slots.
constexpr int kFirstBodyColourId = 61;

constexpr char kTitleStart[] = "<br><table border=1 frame=box rules=none width=100%><tr><td><b>";
constexpr char kTitleEnd[] = "</b></td></tr></table><br>\r\n";
constexpr char kRule[] = "<hr size=1>\r\n";
constexpr char kBreak[] = "<br>\r\n";
constexpr char kPageEnd[] = "</body></html>\r\n";

} // namespace htmlpageformatter

// Slot i takes colour id 61 + i, so the nine slots cover ids 61 to 69. The formatter uses slot 0
// for the background, 2 for text, 4 for quoted lines and 7 for links.
std::array<std::string, 9> HtmlPageOptions::BodyColours()
{
    std::array<std::string, 9> colours;
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = GetColorHtml(htmlpageformatter::kFirstBodyColourId + int(i));
    return colours;
}

// What one run over a message's parts reads and changes.
struct HtmlPageFormatter::Walk {
    Walk(Message& message, int headerMode, HeaderFieldChoice* headerList, int attachedMode,
         HeaderFieldChoice* attachedList)
        : list(message.GetParts()), count(list.GetCount()), store(message.GetStore()),
          streamId(message.GetStreamId()), reader(message.GetStore(), message.GetStreamId()),
          headerMode(headerMode), headerList(headerList), attachedMode(attachedMode), attachedList(attachedList)
    {
    }
    // From here on header parts follow the attached mode. Calling it again changes nothing, so the
    // walk does so after each part it handles.
    void TakeAttachedMode()
    {
        headerMode = attachedMode;
        headerList = attachedList;
    }

    // Members are initialised in the order they are declared: list must stay ahead of count, which
    // is read from it.
    AttachmentList& list;
    int32_t count;
    BlkFile* store;
    uint32_t streamId;
    StoreReader reader;
    int headerMode;
    HeaderFieldChoice* headerList;
    int attachedMode;
    HeaderFieldChoice* attachedList;
    // True until the current section has shown headers or text; it keeps a separator from being
    // written at the section's top.
    bool firstInSection = true;
};

// A locale passed in the options is used through its pointer: the formatter may write to it, and
// it must outlive the formatter. Without one the formatter's own locale serves.
HtmlPageFormatter::HtmlPageFormatter(Article* article, HtmlSectionIndeces* sections, const HtmlPageOptions& options)
    : m_article(article), m_sections(sections), m_options(options),
      m_pageLocale(options.pageLocale ? options.pageLocale : &m_ownLocale)
{
    m_plain = std::make_unique<HtmlPlainFmtFilter>(m_body, m_options.wrap, m_options.quoteCharacters,
                                                   m_options.colours[4], m_options.urls);
    m_html = std::make_unique<HtmlHtmlFmtFilter>(m_body);
    m_plainOut = std::make_unique<std::ostream>(m_plain.get());
    PrepareStatics();
}

HtmlPageFormatter::~HtmlPageFormatter()
{
    Unregister();
    // The filters write into the body buffer: they go first.
    m_plainOut.reset();
    // Only after m_plainOut, which uses this filter as its stream buffer.
    m_plain.reset();
    m_html.reset();
}

std::string HtmlPageFormatter::GetSectionAnchorName(uint32_t index) { return "#xmsganchor." + std::to_string(index); }

std::string HtmlPageFormatter::Body() const
{
    auto& body = const_cast<FastCharOStream&>(m_body);
    return std::string(body.Str(), body.Length());
}

// Output is added to what m_body already holds, so a header table written earlier stays above the
// message. A message that is not stored still gets its part count and registration, but no
// sections.
void HtmlPageFormatter::FormatMessage(int headerMode, HeaderFieldChoice* headerList, int attachedMode,
                                      HeaderFieldChoice* attachedList, Message& message)
{
    m_smallFonts = GetParamBool(PRM_Article_HackSmallFonts) && MatchesSmallFonts(message);
    ForgetPictureRequests();
    Walk walk(message, headerMode, headerList, attachedMode, attachedList);
    m_partCount = std::max(walk.count, 0);
    Register();
    if (!message.IsStored())
        return;
    // Level 0 from part 0, with -1 for no restriction to a single part.
    WriteSections(walk, 0, 0, -1);
}

bool HtmlPageFormatter::FormatMessage(Article& article, Message& message, int headerMode, HeaderFieldChoice& headers,
                                      int attachedMode, HeaderFieldChoice& attached)
{
    m_article = &article;
    FormatMessage(headerMode, &headers, attachedMode, &attached, message);
    return message.IsStored();
}

// For index 3 the source is the token text, a dot and 3. It goes straight to the buffer because
// the HTML filter would escape the program's own tag names as forgeries.
void HtmlPageFormatter::Marker(const char* tag, int32_t index)
{
    m_body << '<' << tag << " src=" << m_tokenText << '.' << uint32_t(index) << "/>";
}

void HtmlPageFormatter::WriteTitle(const std::string& text)
{
    m_body << htmlpageformatter::kTitleStart;
    if (m_options.monospace)
        m_body << "<tt>";
    m_plain->WriteEscaped(text.data(), text.size(), false);
    if (m_options.monospace)
        m_body << "</tt>";
    m_body << htmlpageformatter::kTitleEnd;
}

// Looks through the siblings at this level and returns the first that is HTML text or a container
// with HTML somewhere inside, or -1. With plain text at 1 and a container at 2, both on level 1,
// and HTML at 3 on level 2, the call for level 1 from 1 returns 2: the direct child to show, not
// the HTML part itself.
int32_t HtmlPageFormatter::ChooseHtmlAlternative(Walk& walk, uint16_t level, int32_t first)
{
    for (int32_t i = first; i < walk.count; ++i) {
        const Attachment& part = walk.list.GetAt(i);
        if (part.level < level)
            break;
        if (part.level > level)
            continue;
        if (messagetext::IsShownText(part) && messagetext::IsHtml(part))
            return i;
        if (messagetext::IsContainer(part) && ChooseHtmlAlternative(walk, uint16_t(part.level + 1), i + 1) >= 0)
            return i;
    }
    return -1;
}

// Writes the parts from first until one lies on a lower level, and returns that part's index, or
// the count, so that the caller resumes there. If only is not negative, the other parts met at
// this depth, with their descendants, get no more than an anchor.
int32_t HtmlPageFormatter::WriteSections(Walk& walk, uint16_t level, int32_t first, int32_t only)
{
    int32_t i = first;
    while (i < walk.count) {
        const Attachment& part = walk.list.GetAt(i);
        if (part.level < level)
            break;
        // Written before the check below, so that a part left out can still be jumped to.
        Marker("xmsganchor", i);
        if (only >= 0 && i != only) {
            ++i;
            continue;
        }
        if (part.kind == PART_HEADER) {
            if (i > 0)
                WriteTitle(Resources::GetString(htmlpageformatter::kFurtherPartMsg));
            // Each header part opens a new section. If its headers are shown, the text after them
            // gets a separator.
            walk.firstInSection = true;
            if (walk.headerMode != 0 && WriteHeaders(walk, walk.headerMode, walk.headerList, part))
                walk.firstInSection = false;
        }
        if (messagetext::IsContainer(part)) {
            int32_t choice = -1;
            switch (EncodingMgr::MultipartSubtypeIndex(part.contentType)) {
            case 2:  // alternative
                if (m_options.html)
                    choice = ChooseHtmlAlternative(walk, uint16_t(part.level + 1), i + 1);
                // No HTML wanted or found: the first alternative is shown. If the container has no
                // children, i + 1 lies outside it and the nested call ends at once.
                if (choice < 0)
                    choice = i + 1;
                break;
            case 3:  // related: the page, which names the others
                choice = i + 1;
                break;
            default:
                break;
            }
            // The message's own header has been written by now; headers nested below use the
            // attached mode.
            walk.TakeAttachedMode();
            // The result is already past the container's last descendant, hence no increment
            // before continuing.
            i = WriteSections(walk, uint16_t(part.level + 1), i + 1, choice);
            continue;
        }
        if (part.kind != PART_HEADER) {
            if (messagetext::IsShownText(part)) {
                WriteTextPart(walk, i, part);
            } else {
                if (m_options.monospace)
                    m_body << "<tt>";
                Marker("xmsgsection", i);
                m_body << "\r\n";
                if (m_options.monospace)
                    m_body << "</tt>";
            }
        }
        walk.TakeAttachedMode();
        ++i;
    }
    return i;
}

// A described part gets its description as title; otherwise a separator is written unless the part
// comes first in its section.
void HtmlPageFormatter::WriteTextPart(Walk& walk, int32_t index, const Attachment& part)
{
    (void)index;
    if (!part.description.empty())
        WriteTitle(part.description);
    else if (!walk.firstInSection)
        m_body << (m_options.rule ? htmlpageformatter::kRule : htmlpageformatter::kBreak);
    walk.firstInSection = false;

    const bool html = messagetext::IsHtml(part);
    // Returns before the locale is chosen, so an HTML part that is not shown has no say in the
    // page's code page.
    if (html && !m_options.html) {
        const std::string notice = Resources::GetString(htmlpageformatter::kHtmlNotShownMsg);
        m_plain->WriteEscaped(notice.data(), notice.size(), false);
        m_body << htmlpageformatter::kBreak;
        return;
    }
    const int encoding = walk.list.sentForm ? htmlpageformatter::kSentFormEncoding : part.encoding;
    const std::string charset = messagetext::ReadingCharset(part, encoding, walk.reader, walk.streamId);
    MimeMapRef map;
    // A copy, so that a later part's charset can pick its own map without changing the page's
    // locale.
    uint32_t partLocale = *m_pageLocale;
    GetCharsetLocales().SelectLocaleForCharset(map, partLocale, charset, false);
    if (!m_localeChosen) {
        // The first text part decides the page's code page.
        if (*m_pageLocale == 0)
            *m_pageLocale = partLocale;
        // Set even if the locale was given beforehand, so that no later part changes it.
        m_localeChosen = true;
    }
    // Set only now, because the reader was also lent to ReadingCharset above.
    walk.reader.SetRange(walk.streamId, part.start, part.length);
    DecodeOptions options;
    options.endWithLineBreak = true;
    if (html) {
        m_html->Reset();
        std::ostream into(m_html.get());
        DecodeToStream(encoding, &map.Map(), StoreReaderSource(walk.reader), into, options);
        // The decoded text must be through the filter before EndPart writes what is held back;
        // both must happen before the next marker goes into the buffer.
        into.flush();
        m_html->EndPart();
        return;
    }
    if (m_options.monospace)
        m_body << "<tt>";
    DecodeToStream(encoding, &map.Map(), StoreReaderSource(walk.reader), *m_plainOut, options);
    // Brings the text into the buffer ahead of the closing tag, which bypasses the stream.
    m_plainOut->flush();
    if (m_options.monospace)
        m_body << "</tt>";
}

// Mode 1 shows the fields the list names, or every field without such a list; other modes select
// by field flags, unless internal fields are to be shown. The caller has ruled out mode 0. Returns
// false if there was nothing to write.
bool HtmlPageFormatter::WriteHeaders(Walk& walk, int mode, HeaderFieldChoice* list, const Attachment& part)
{
    walk.reader.SetRange(walk.streamId, part.start, part.length);
    IStreamStore stream(walk.reader);
    LineCopier copier(stream, true, *m_pageLocale, walk.list.sentForm);
    // A list that names no field shows every field.
    const bool throughList = mode == 1 && list && !list->IsEmpty();
    // The list is reused for each header part; old values would otherwise show up under the next
    // one.
    if (throughList)
        list->ClearValues();
    const bool showInternal = GetParamBool(PRM_Debugging_ShowInternalFields);
    std::vector<std::pair<std::string, std::string>> fields;
    std::string name;
    for (;;) {
        const int id = copier.NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            break;
        std::string value = copier.ReadHeaderField(0);
        if (throughList)
            list->SetValue(name, value);
        else if (mode == 1 || showInternal || MsgField::HasFlags(id, htmlpageformatter::kShownFieldFlags))
            fields.emplace_back(name, std::move(value));
    }
    if (throughList) {
        // Fields come out in the list's order, not in that of the message.
        list->Rewind();
        std::string value;
        while (list->Next(name, value))
            fields.emplace_back(name, value);
    }
    // Checked before any output, so that the caller can still treat the section as empty.
    if (fields.empty())
        return false;
    if (m_options.monospace)
        m_body << "<tt>";
    for (const auto& [fieldName, value] : fields) {
        m_body << "<br>";
        m_plain->WriteEscaped(fieldName.data(), fieldName.size(), false);
        m_body << ": ";
        *m_plainOut << value;
        // Flushed for each field, or the next field's line break and name would overtake this
        // value.
        m_plainOut->flush();
    }
    if (m_options.monospace)
        m_body << "</tt>";
    return true;
}

// Code page 65001 gives the charset "UTF-8", and 1252 would give "CP1252". Since the buffer is
// emptied, a second call returns a page without content.
std::string HtmlPageFormatter::MakePage()
{
    m_body << htmlpageformatter::kPageEnd;
    const std::string codePage = GetLocaleCodePage(*m_pageLocale, 0);
    const std::string charset = codePage == "65001" ? std::string("UTF-8") : "CP" + codePage;
    std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset +
                       "\"/></head><body text=\"" + m_options.colours[2] + "\" bgcolor=\"" + m_options.colours[0] +
                       "\" link=\"" + m_options.colours[7] + "\">";
    page.append(m_body.Str(), m_body.Length());
    m_body.Reset();
    return page;
}

// Needed before Body or MakePage if text was written to the plain stream from outside the walk.
void HtmlPageFormatter::FlushText() { m_plainOut->flush(); }

// Names and values are only escaped, not sent through the line handler, so URLs in them do not
// become links.
void HtmlPageFormatter::WriteHeaderTable(const std::vector<std::pair<std::string, std::string>>& rows)
{
    m_body << "<table border=0 cellspacing=0 cellpadding=1>";
    for (const auto& [name, value] : rows) {
        m_body << "<tr><td><b>";
        m_plain->WriteEscaped(name.data(), name.size(), false);
        m_body << ":</b></td><td>";
        m_plain->WriteEscaped(value.data(), value.size(), false);
        m_body << "</td></tr>";
    }
    m_body << "</table>\r\n";
}

