/*
 * Reads NZB files into import entries and writes such files. LoadNzbDocument recognises a file by
 * its first lines, asks the user where it is in doubt, and has ParseNzbStream build a libxml2
 * tree, keeping the first fault met. WalkNzbDocument goes over that tree, hands what passes its
 * checks to a sink and reports what it leaves out; ImportSink turns the calls into entries of
 * NzbImportData. NzbWriter goes the other way and depends on its caller to make the calls in
 * document order. NzbProgress serves both ways, and its cancel flag ends a parse or an import walk
 * early.
 */
#include "articles/nzb/NzbFile.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/Regexp.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "platform/MemoryStatus.h"
#include "platform/OsPath.h"
#include "settings/XmlError.h"
#include "settings/XmlNodeObj.h"
#include "ui/ProgressDlg.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <wx/msgdlg.h>

namespace nzbfile {

constexpr uint32_t kMsgCannotOpen = 11286;
constexpr uint32_t kMsgNotNzb = 13736;
constexpr uint32_t kMsgTooLarge = 13687;
constexpr uint32_t kMsgNotWellFormed = 13693;
constexpr size_t kChunk = 65536;
constexpr int kRecogniseLines = 10;
constexpr size_t kLineBuffer = 1024;

// ---- numbers as C's atol reads them, held to 32 bits --------------------------------

int64_t AtolValue(const std::string& text)
{
    // strtoll saturates where atol's behaviour ends: a long run of digits reads as
    // the largest value, never as a wrapped one.
    return int64_t(strtoll(text.c_str(), nullptr, 10));
}

// Text such as "4294967296" becomes 2147483647 here; a plain cast would make it 0.
int32_t ToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

uint32_t ToUInt32(int64_t value) { return uint32_t(std::clamp<int64_t>(value, 0, UINT32_MAX)); }

// ---- reading a tree without expanding anything ---------------------------------------

// The text children of a node joined: text and CDATA only. An entity reference is
// left out, so no entity (external or internal) is ever fetched or expanded.
bool DirectText(const xmlNode* first, std::string& out)
{
    // Cleared first, so that false leaves an empty text and nothing of the node read before.
    out.clear();
    bool any = false;
    for (const xmlNode* child = first; child; child = child->next)
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
            out += reinterpret_cast<const char*>(child->content);
            any = true;
        }
    return any;
}

// An attribute's value: its name matched exactly first, then without regard to case.
bool AttrText(const xmlNode* node, const char* name, std::string& out)
{
    const xmlAttr* found = nullptr;
    for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
        if (attr->name && strcmp(reinterpret_cast<const char*>(attr->name), name) == 0) {
            found = attr;
            break;
        }
    if (!found)
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
            if (XmlNameIs(attr->name, name)) {
                found = attr;
                break;
            }
    if (!found)
        return false;
    // The result is not looked at: an attribute that is present but empty counts as found, with
    // empty text.
    DirectText(found->children, out);
    return true;
}

bool IsElementNamed(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && XmlNameIs(node->name, name);
}

const xmlNode* NzbRoot(xmlDoc* doc)
{
    const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    return root && XmlNameIs(root->name, "nzb") ? root : nullptr;
}

// ---- formats from layouts ----------------------------------------------------------

// Whether the format takes exactly `count` arguments of the kinds given by `letters`.
bool TakesOnly(const std::string& format, size_t count, const char* letters)
{
    // The format comes from a layout and goes on to a printf-style call, where a conversion of the
    // wrong kind or one too many would read arguments that are not there. Count and kinds must
    // both fit: conversions "dd" pass for count 2 and letters "diu", "ds" does not.
    const std::string conversions = FormatConversions(format);
    if (conversions.size() != count)
        return false;
    for (char c : conversions)
        if (!strchr(letters, c))
            return false;
    return true;
}

// Holds the count to what %d can take, so a larger one shows as 2147483647.
int AsInt(uint64_t value) { return int(std::min<uint64_t>(value, INT_MAX)); }

// ---- the walk's sink of an import ------------------------------------------------------

class ImportSink : public NzbWalkSink {
public:
    // The sink calls between BeginFile and EndFile work on the last entry. data, progress and
    // skips are borrowed and must outlive the sink; progress and skips may be null.
    ImportSink(NzbImportData& data, NzbProgress* progress, uint64_t step, NzbSkips* skips)
        : m_data(data), m_progress(progress), m_step(step), m_skips(skips)
    {
    }

    void BeginFile(const std::string& subject, const std::string& poster, int32_t date) override
    {
        // The walk reuses its strings for the next file, so the entry must not keep pointers to
        // them; it gets what the arena and the pool return.
        m_data.Entries().emplace_back(m_data.GetArena().StrDup(subject.c_str()),
                                      m_data.GetPool().Intern(poster.c_str()), date);
    }
    void Group(const std::string& name) override
    {
        m_data.Entries().back().AddGroup(m_data.GetPool().Intern(name.c_str()));
    }
    void Segment(int32_t number, uint32_t bytes, const std::string& msgId) override
    {
        NzbFileEntry& entry = m_data.Entries().back();
        // The first segment of a number wins. AddSegment would refuse the second too, but by then
        // its id would already have taken room in the arena.
        if (entry.numbersSeen.Test(number))
            return;
        std::string framed;
        framed.reserve(msgId.size() + 2);
        framed += '<';
        framed += msgId;
        framed += '>';
        entry.AddSegment(number, bytes, m_data.GetArena().StrDup(framed.c_str(), framed.size()));
    }
    void EndFile() override
    {
        // A file of which no segment passed the checks is taken out again, so the walk leaves no
        // empty entry behind and Added counts the kept ones.
        if (!m_data.Entries().back().HasSegments())
            m_data.Entries().pop_back();
        else
            ++m_added;
    }
    void Skipped(NzbSkip kind, long line) override
    {
        if (m_skips)
            m_skips->Add(kind, line);
    }
    void AfterRootChild() override
    {
        // Called for root children that are left out as well, so progress keeps pace with
        // CountNzbRootChildren.
        if (m_progress && m_step)
            m_progress->Advance(m_step);
    }
    bool Stop() override { return m_progress && m_progress->IsCancelled(); }

    size_t Added() const { return m_added; }

private:
    NzbImportData& m_data;
    NzbProgress* m_progress;
    uint64_t m_step;
    NzbSkips* m_skips;
    size_t m_added = 0;
};

// ---- writing ------------------------------------------------------------------------

constexpr const char* kCrLf = "\r\n";

// One UTF-8 sequence at text[i]: its code point and length, or length 0 when it is
// malformed (overlong, a surrogate, past U+10FFFF, cut short).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& code)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    // The first byte gives the length. C0 and C1 could begin only overlong forms, and F5 and up
    // only codes past U+10FFFF, so they get 0, as does a lone continuation byte.
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // Keeps the code bits of the first byte; each further byte adds six. C3 A9 gives 3, then 3 *
    // 64 + 41 = 233, which is U+00E9.
    code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Ranges the first byte cannot rule out: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
    // 0xD800, a surrogate.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

void WriteEscaped(std::ostream& out, std::string_view text)
{
    // Cleaning comes first, so the output is valid UTF-8. Escaping byte by byte then works,
    // because the bytes of longer sequences are all above 0x7F and cannot equal one of the five
    // characters.
    const std::string clean = NzbCleanUtf8(text);
    for (char c : clean) {
        switch (c) {
        case '<': out << "&lt;"; break;
        case '>': out << "&gt;"; break;
        case '&': out << "&amp;"; break;
        case '"': out << "&quot;"; break;
        case '\'': out << "&apos;"; break;
        default: out << c; break;
        }
    }
}

void WriteAttribute(std::ostream& out, const char* name, std::string_view value)
{
    out << ' ' << name << "=\"";
    WriteEscaped(out, value);
    out << '"';
}

// ---- the first fault of a parse --------------------------------------------------------

// The mark on an element the parser met a fault in while it was the innermost one
// open (in the node's application field, which libxml2 leaves to its user): the
// recovery may have dropped or changed what it holds.
char g_damagedMark;

bool IsMarkedDamaged(const xmlNode* node) { return node->_private == &g_damagedMark; }

// Lives on ParseNzbStream's stack for the length of one parse; the parser context's _private
// points to it.
struct FirstError {
    bool set = false;
    int line = 0;
    int column = 0;
    std::string text;
};

// The parser's structured errors, for one context (its _private holds the record).
void KeepFirstError(void* data, xmlErrorPtr error)
{
    auto* context = static_cast<xmlParserCtxtPtr>(data);
    auto* first = context ? static_cast<FirstError*>(context->_private) : nullptr;
    // Warnings do not make the file badly formed, so they neither mark an element nor count as the
    // first fault.
    if (!first || !error || error->level == XML_ERR_WARNING)
        return;
    // A namespace's fault leaves the text as it was (and the file well-formed).
    if (context->node && error->domain != XML_FROM_NAMESPACE)
        context->node->_private = &g_damagedMark;
    // Placed after the marking: a later fault still marks its element, while line, column and text
    // stay those of the first one.
    if (first->set)
        return;
    first->set = true;
    first->line = error->line;
    first->column = error->int2;
    std::string text = error->message ? error->message : "";
    // The cast matters: where char is signed, UTF-8 bytes above 0x7F would be negative and be
    // stripped as blanks.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.pop_back();
    // The parser's words may quote the file: only printable text, and not much.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    const std::string ansi = platform::Utf8ToAnsi(text);
    first->text = ansi.substr(0, platform::AnsiCutLength(ansi, 200));
}

} // namespace nzbfile

// ---- NzbDocument, NzbProgress ---------------------------------------------------------

void NzbDocFree::operator()(xmlDoc* doc) const
{
    if (doc)
        xmlFreeDoc(doc);
}

void NzbProgress::Show()
{
    if (m_dialog) {
        m_dialog->Show();
        m_dialog->Raise();
    }
}

bool NzbProgress::IsShown() const { return m_dialog && m_dialog->IsProgressShown(); }

void NzbProgress::SetRange(uint64_t range)
{
    m_range = std::max<uint64_t>(range, 1);
    Update();
}

void NzbProgress::SetPosition(uint64_t position)
{
    m_position = position;
    Update();
}

void NzbProgress::Advance(uint64_t delta)
{
    m_position += delta;
    Update();
}

bool NzbProgress::IsCancelled() const { return m_dialog && m_dialog->IsCancelled(); }

void NzbProgress::Update()
{
    if (!m_dialog)
        return;
    // The dialog counts in 32 bits: large counts are scaled down together.
    unsigned shift = 0;
    // A range of 6000000000 needs a shift of 2 and becomes 1500000000; a position of 3000000000
    // becomes 750000000, still half. The position is capped at the range before shifting, so it
    // fits in 32 bits too.
    while ((m_range >> shift) > UINT32_MAX / 2)
        ++shift;
    m_dialog->SetRange(uint32_t(m_range >> shift));
    m_dialog->SetPosition(uint32_t(std::min(m_position, m_range) >> shift));
}

void NzbProgress::SetLines(const std::string& first, const std::string& second)
{
    if (!m_dialog)
        return;
    m_dialog->SetControlText(kNzbProgressLine1, EscapeAmpersands(first));
    m_dialog->SetControlTextFitted(kNzbProgressLine2, second, 3);
}

// Without a dialog the text is empty and holds no conversions, so the FormatLayout functions use
// their fallback.
std::string NzbProgress::LayoutString(int id) const { return m_dialog ? m_dialog->GetStringResource(id) : ""; }

// ---- formats from layouts --------------------------------------------------------------

std::string FormatLayoutCounts(const std::string& format, const char* fallback, uint64_t a, uint64_t b)
{
    // Both arms give a temporary string, whose life the const reference extends to the end of the
    // function. A layout format that does not fit is replaced whole by the fallback.
    const std::string& use = nzbfile::TakesOnly(format, 2, "diu") ? format : std::string(fallback);
    return FormatStr(use.c_str(), nzbfile::AsInt(a), nzbfile::AsInt(b));
}

std::string FormatLayoutCount(const std::string& format, const char* fallback, uint64_t a)
{
    const std::string& use = nzbfile::TakesOnly(format, 1, "diu") ? format : std::string(fallback);
    return FormatStr(use.c_str(), nzbfile::AsInt(a));
}

std::string FormatLayoutText(const std::string& format, const char* fallback, const std::string& a)
{
    const std::string& use = nzbfile::TakesOnly(format, 1, "s") ? format : std::string(fallback);
    return FormatStr(use.c_str(), a.c_str());
}

std::string FormatLayoutTexts(const std::string& format, const char* fallback, const std::string& a,
                              const std::string& b)
{
    const std::string& use = nzbfile::TakesOnly(format, 2, "s") ? format : std::string(fallback);
    return FormatStr(use.c_str(), a.c_str(), b.c_str());
}

// ---- recognising and loading ----------------------------------------------------------

NzbRecognition RecogniseNzb(std::istream& in)
{
    NzbRecognition result;
    Regexp tag("<(nzb|NZB)[^>]*>");
    char line[nzbfile::kLineBuffer];
    uint64_t afterFirst = 0;
    bool firstExamined = false, firstMatched = false, firstAngle = false;
    for (int n = 0; n < nzbfile::kRecogniseLines; ++n) {
        in.getline(line, sizeof line);
        // A line longer than the buffer fails the read; a read that reaches the end
        // of the input is not examined either.
        if (in.fail() || in.eof())
            break;
        const bool match = tag.Match(line);
        if (n == 0) {
            firstExamined = true;
            firstMatched = match;
            firstAngle = line[0] == '<';
            // The offset just past the first line: in a stream opened as binary, "junk" with CR LF
            // gives 6.
            afterFirst = uint64_t(in.tellg());
        }
        if (match) {
            result.isNzb = true;
            break;
        }
    }
    // Only a first line that neither holds the tag nor begins with "<" is passed over; the parse
    // then starts at the second line.
    if (firstExamined && !firstMatched && !firstAngle)
        result.parseStart = afterFirst;
    return result;
}

uint64_t NzbMemoryLimit()
{
    platform::MemoryStatus status;
    platform::GetMemoryStatus(status);
    uint64_t available = status.availPage;
    const uint64_t limit = platform::AddressSpaceLimit();
    // A limit of 0 means none applies. With 9 GB available and a limit of 3 GB the result is 1 GB.
    // If both are 0 the result is 0, and LoadNzbDocument then asks about every file it recognises.
    if (limit && (available == 0 || limit < available))
        available = limit;
    return available / 3;
}

NzbDocument ParseNzbStream(std::istream& in, NzbProgress* progress, NzbParseProblem* problem, int firstLine)
{
    InitXmlLibrary();
    if (problem)
        *problem = NzbParseProblem();
    std::vector<char> chunk(nzbfile::kChunk);
    in.read(chunk.data(), std::streamsize(chunk.size()));
    size_t got = size_t(in.gcount());
    if (progress)
        progress->Advance(got);
    // libxml2 uses the first four bytes to tell the encoding. A shorter input gives no document
    // and reports no problem.
    if (got < 4)
        return NzbDocument();
    // Errors do not reach the program's error channel: the first one is kept on the
    // context and reported by the caller, with the place it names.
    XmlParseContext errors;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(nullptr, nullptr, chunk.data(), 4, nullptr);
    if (!context)
        throw XError(0x027E8595, -1, "xmlCreatePushParseCtx failed");
    nzbfile::FirstError first;
    context->_private = &first;
    if (context->sax)
        context->sax->serror = &nzbfile::KeepFirstError;
    // No network, no entity expansion, no DTD loaded; blank text between elements
    // is dropped; line numbers past 65535 are kept. A fault does not end the parse:
    // the recovery reads on, and what it read is used only where the caller agrees.
    // Options of this context only.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_RECOVER | XML_PARSE_BIG_LINES);
    // The four bytes given at creation must not be fed twice. The options have to be set before
    // this call, as it starts the parsing.
    xmlParseChunk(context, chunk.data() + 4, int(got - 4), 0);
    // A cancel ends the feeding, not the function: the parse is closed below as usual, and a
    // document cut off in the middle comes out as not well-formed.
    while (!(progress && progress->IsCancelled())) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        got = size_t(in.gcount());
        if (got == 0)
            break;
        if (progress)
            progress->Advance(got);
        xmlParseChunk(context, chunk.data(), int(got), 0);
    }
    // The closing call has no data, but without it the parser would not notice elements left open
    // at the end.
    xmlParseChunk(context, nullptr, 0, 1);
    NzbDocument document;
    if (context->wellFormed) {
        // The tree gets one owner here: the returned document, the problem's recovered tree, or
        // nobody, when it is freed at once. xmlFreeParserCtxt leaves myDoc alone, so a branch that
        // forgot it would leak the tree.
        document.reset(context->myDoc);
    } else if (problem) {
        problem->found = true;
        problem->line = first.line + firstLine - 1;
        problem->column = first.column;
        problem->text = first.text.empty() ? std::string("not well-formed") : first.text;
        problem->recovered.reset(context->myDoc);
    } else if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
    }
    context->myDoc = nullptr;
    context->_private = nullptr;
    xmlFreeParserCtxt(context);
    return document;
}

// kNzbLoadRead does not promise a tree: holder may be empty after a cancel, is empty for input
// under four bytes, and is empty when a fault is left to the caller's problem.
int LoadNzbDocument(const std::string& path, bool allowCancel, NzbDocument& holder, NzbProgress* progress,
                    uint64_t& size, NzbParseProblem* problem)
{
    holder.reset();
    size = 0;
    std::ifstream in(platform::ToOsPath(path), std::ios::in | std::ios::binary);
    if (!in) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, nzbfile::kMsgCannotOpen, path.c_str());
        return kNzbLoadCancel;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    size = end > 0 ? uint64_t(end) : 0;
    in.seekg(0, std::ios::beg);

    const NzbRecognition recognised = RecogniseNzb(in);
    uint32_t question = 0;
    if (!recognised.isNzb)
        question = nzbfile::kMsgNotNzb;
    else if (size > NzbMemoryLimit())
        question = nzbfile::kMsgTooLarge;
    // One question at most: a file that is not recognised is not asked about for its size too. Yes
    // goes on to parse it all the same.
    if (question) {
        const long style = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | (allowCancel ? wxCANCEL : 0);
        const std::string name = Path(path).GetFullName();
        const int answer = MessageBoxMsg(nullptr, style, 0, question, name.c_str());
        if (answer != ID_RESULT_YES)
            return answer == ID_RESULT_CANCEL ? kNzbLoadCancel : kNzbLoadSkip;
    }
    // Recognition may have left the end or fail bit set, and seekg does nothing on a failed
    // stream.
    in.clear();
    in.seekg(std::streamoff(recognised.parseStart), std::ios::beg);
    NzbParseProblem found;
    NzbParseProblem& fault = problem ? *problem : found;
    holder = ParseNzbStream(in, progress, &fault, recognised.parseStart ? 2 : 1);
    // A caller that passed a problem decides on a fault itself: it gets kNzbLoadRead and an empty
    // holder, and the recovered tree is freed.
    if (!fault.found || problem) {
        fault.recovered.reset();
        return kNzbLoadRead;
    }
    // Not well-formed: every entry the recovery read (those before the fault, and
    // usually those after it) is kept only when the user agrees.
    if (progress && progress->IsCancelled())
        return kNzbLoadRead;
    const long style = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | (allowCancel ? wxCANCEL : 0);
    const std::string name = Path(path).GetFullName();
    const int answer = MessageBoxMsg(nullptr, style, 0, nzbfile::kMsgNotWellFormed, name.c_str(), fault.text.c_str(),
                                     fault.line, fault.column);
    // The recovered tree moves to the holder; with any other answer it is freed along with the
    // local record.
    if (answer == ID_RESULT_YES) {
        holder = std::move(fault.recovered);
        return kNzbLoadRead;
    }
    return answer == ID_RESULT_CANCEL ? kNzbLoadCancel : kNzbLoadSkip;
}

// ---- the walk -----------------------------------------------------------------------------

namespace nzbfile {

// The Message-ID as kept, or why it is refused (empty after trimming: no text).
bool CheckMessageId(std::string_view text, std::string& kept, NzbSkip& why)
{
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20)
        --last;
    text = text.substr(first, last - first);
    kept.clear();
    if (text.empty()) {
        why = NzbSkip::SegmentFields;
        return false;
    }
    // The Message-ID goes into an ARTICLE command and the stored row: nothing that
    // could end or split either, and no more than a server takes in one.
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Angle brackets inside the text are refused, not stripped: "<a@b>" in a file is skipped
        // as MessageIdText. ImportSink puts the frame on later.
        if (u <= 0x20 || u == 0x7F || c == '<' || c == '>') {
            why = NzbSkip::MessageIdText;
            return false;
        }
    }
    // Only a parser's recovery hands on bytes that are not UTF-8; such an id names no
    // article, and the writer could not keep it as read.
    if (!platform::IsUtf8OrAscii(text)) {
        why = NzbSkip::MessageIdText;
        return false;
    }
    // The 2 is for the angle brackets that frame the id later.
    if (text.size() + 2 > kNzbMaxMessageId) {
        why = NzbSkip::MessageIdLength;
        return false;
    }
    kept.assign(text);
    return true;
}

} // namespace nzbfile

std::string CleanNzbMessageId(std::string_view text)
{
    std::string kept;
    NzbSkip why;
    nzbfile::CheckMessageId(text, kept, why);
    return kept;
}

// ---- what a walk leaves out -----------------------------------------------------------

void NzbSkips::Add(NzbSkip kind, long line)
{
    ++counts[size_t(kind)];
    if (!any) {
        any = true;
        firstKind = kind;
        firstLine = line;
    }
}

uint64_t NzbSkips::Total() const
{
    uint64_t total = 0;
    for (uint64_t count : counts)
        total += count;
    return total;
}

std::string NzbSkipText(NzbSkip kind)
{
    // One text a kind, in the order of the kinds.
    static constexpr uint32_t kTexts[kNzbSkipKinds] = {13696, 13697, 13698, 13699, 13700, 13701, 13704};
    return Resources::GetString(kTexts[size_t(kind)]);
}

std::string NzbSkipsText(const NzbSkips& skips)
{
    std::string text;
    // Each kind met gives a line that begins with its own line break, so the result can be put
    // straight after a sentence; with nothing skipped it is empty.
    for (size_t kind = 0; kind < kNzbSkipKinds; ++kind)
        if (skips.counts[kind])
            text += "\n" + NzbSkipText(NzbSkip(kind)) + ": " + std::to_string(skips.counts[kind]);
    return text;
}

bool IsValidNzbGroup(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Leaves printable ASCII without blanks. The comma is refused because it separates the
        // names in a list of groups, where "a.b,c.d" would pass for two.
        if (u <= 0x20 || u >= 0x7F || c == ',')
            return false;
    }
    return true;
}

uint32_t CountNzbRootChildren(xmlDoc* doc)
{
    const xmlNode* root = nzbfile::NzbRoot(doc);
    // Counts nodes of any type, comments too, as WalkNzbDocument calls AfterRootChild for each one
    // it visits.
    uint32_t count = 0;
    if (root)
        for (const xmlNode* child = root->children; child; child = child->next)
            ++count;
    return count;
}

bool IsNzbDocument(xmlDoc* doc) { return nzbfile::NzbRoot(doc) != nullptr; }

void FindNzbSkips(xmlDoc* doc, NzbSkips& skips)
{
    // Takes note of skips and ignores the rest. An import runs the same walk with the same checks,
    // so both report the same things left out.
    class SkipSink : public NzbWalkSink {
    public:
        explicit SkipSink(NzbSkips& skips) : m_skips(skips) {}
        void BeginFile(const std::string&, const std::string&, int32_t) override {}
        void Group(const std::string&) override {}
        void Segment(int32_t, uint32_t, const std::string&) override {}
        void EndFile() override {}
        void Skipped(NzbSkip kind, long line) override { m_skips.Add(kind, line); }

    private:
        NzbSkips& m_skips;
    } sink(skips);
    WalkNzbDocument(doc, sink);
}

void WalkNzbDocument(xmlDoc* doc, NzbWalkSink& sink)
{
    using namespace nzbfile;
    const xmlNode* root = NzbRoot(doc);
    if (!root)
        return;
    std::string subject, poster, date, text, bytes, number, msgId;
    auto lineOf = [](const xmlNode* node) { return xmlGetLineNo(node); };
    // Stop is asked between root children only, so a file once begun gets its EndFile.
    for (const xmlNode* child = root->children; child && !sink.Stop(); child = child->next) {
        if (IsElementNamed(child, "file")) {
            if (!AttrText(child, "poster", poster) || !AttrText(child, "subject", subject) ||
                !AttrText(child, "date", date)) {
                sink.Skipped(NzbSkip::FileAttributes, lineOf(child));
                // Needed here too, as the continue passes over the call at the loop's end.
                sink.AfterRootChild();
                continue;
            }
            sink.BeginFile(subject, poster, ToInt32(AtolValue(date)));
            // Children may come in any order and more than once; every groups or segments element
            // gets its own pair of begin and end calls.
            for (const xmlNode* part = child->children; part; part = part->next) {
                if (IsElementNamed(part, "groups")) {
                    sink.BeginGroups();
                    for (const xmlNode* group = part->children; group; group = group->next)
                        if (IsElementNamed(group, "group") && DirectText(group->children, text)) {
                            const std::string name = Trim(text);
                            if (IsValidNzbGroup(name))
                                sink.Group(name);
                            else
                                sink.Skipped(NzbSkip::GroupName, lineOf(group));
                        }
                    sink.EndGroups();
                } else if (IsElementNamed(part, "segments")) {
                    sink.BeginSegments();
                    for (const xmlNode* segment = part->children; segment; segment = segment->next) {
                        if (!IsElementNamed(segment, "segment"))
                            continue;
                        // Whatever the recovery left of its text, it is not the id.
                        if (IsMarkedDamaged(segment)) {
                            sink.Skipped(NzbSkip::MessageIdDamaged, lineOf(segment));
                            continue;
                        }
                        // All three are needed. An empty attribute passes here and reads as 0,
                        // which refuses a number but not a byte count.
                        if (!AttrText(segment, "bytes", bytes) || !AttrText(segment, "number", number) ||
                            !DirectText(segment->children, text)) {
                            sink.Skipped(NzbSkip::SegmentFields, lineOf(segment));
                            continue;
                        }
                        // Clamped before the range test: "4294967297" becomes 2147483647 and does
                        // not turn into part 1.
                        const int32_t n = ToInt32(AtolValue(number));
                        if (n < 1 || n > kNzbMaxPart) {
                            sink.Skipped(NzbSkip::SegmentNumber, lineOf(segment));
                            continue;
                        }
                        NzbSkip why;
                        if (CheckMessageId(text, msgId, why))
                            sink.Segment(n, ToUInt32(AtolValue(bytes)), msgId);
                        else
                            sink.Skipped(why, lineOf(segment));
                    }
                    sink.EndSegments();
                }
            }
            sink.EndFile();
        }
        sink.AfterRootChild();
    }
}

// ---- entries and import data -------------------------------------------------------------

NzbFileEntry::NzbFileEntry(const char* subject, const char* poster, int32_t date)
    : subject(subject ? subject : ""), poster(poster ? poster : ""), date(date), numbersSeen(200)
{
}

void NzbFileEntry::AddSegment(int32_t number, uint32_t bytes, const char* msgId)
{
    // Each number is taken once, so totalBytes counts no duplicates. 0 is accepted here, though
    // the walk hands on only numbers from 1.
    if (number < 0 || numbersSeen.Test(number))
        return;
    segments.push_back(NzbSegment{number, bytes, msgId ? msgId : ""});
    totalBytes += bytes;
    highestNumber = std::max(highestNumber, number);
    numbersSeen.Set(number);
}

// The pool is built on the arena, so the arena must be declared before it: members are initialised
// in the order of declaration.
NzbImportData::NzbImportData() : m_arena(30000), m_pool(100, m_arena) {}

bool NzbImportData::TakePath(const std::string& path) { return m_paths.insert(path).second; }

size_t NzbImportData::ReadEntries(xmlDoc* doc, NzbProgress* progress, uint64_t step, NzbSkips* skips)
{
    nzbfile::ImportSink sink(*this, progress, step, skips);
    WalkNzbDocument(doc, sink);
    return sink.Added();
}

// ---- writing ----------------------------------------------------------------------------

std::string NzbTextFromAnsi(std::string_view text) { return platform::AnsiToUtf8(text); }

std::string NzbCleanUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const size_t length = nzbfile::DecodeUtf8(text, i, code);
        if (length == 0) {
            // U+FFFD for one bad byte, and the scan tries again at the next: C3 28 gives U+FFFD
            // and then "(".
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (code < 0x20) {
            // Control characters: XML has no place for most of them, and a line
            // break in an attribute or a Message-ID would only be folded away.
        } else if (code == 0xFFFE || code == 0xFFFF) {
            // Valid as UTF-8, but XML 1.0 does not allow these two codes.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.data() + i, length);
        }
        // Runs for dropped characters too; otherwise the loop would stay on them for good. A
        // dropped tab leaves no space in its place, so the words around it join.
        i += length;
    }
    return out;
}

NzbWriter::NzbWriter(std::ostream& out, uint32_t announced, NzbProgress* progress, uint64_t step)
    : m_out(out), m_announced(announced), m_progress(progress), m_step(step)
{
}

void NzbWriter::WriteHead(std::ostream& out)
{
    out << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" << nzbfile::kCrLf
        << "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 0.9//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-0.9.dtd\">"
        << nzbfile::kCrLf << "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">" << nzbfile::kCrLf;
}

void NzbWriter::WriteTail(std::ostream& out) { out << "</nzb>" << nzbfile::kCrLf; }

void NzbWriter::BeginFile(const std::string& subject, const std::string& poster, int32_t date)
{
    // With nothing announced there is no total to show, so the dialog's lines are left as they
    // are.
    if (m_announced && m_progress) {
        ++m_counter;
        const std::string line = FormatLayoutCounts(m_progress->LayoutString(7797), "Message %d of %d", m_counter,
                                                    m_announced);
        m_progress->SetLines(line, platform::Utf8ToAnsi(subject));
    }
    m_out << '\t' << "<file";
    nzbfile::WriteAttribute(m_out, "subject", subject);
    nzbfile::WriteAttribute(m_out, "poster", poster);
    char number[16];
    snprintf(number, sizeof number, "%" PRId32, date);
    nzbfile::WriteAttribute(m_out, "date", number);
    m_out << '>' << nzbfile::kCrLf;
}

void NzbWriter::BeginGroups() { m_out << "\t\t<groups>" << nzbfile::kCrLf; }

void NzbWriter::WriteGroup(const std::string& name)
{
    m_out << "\t\t\t<group>";
    nzbfile::WriteEscaped(m_out, name);
    m_out << "</group>" << nzbfile::kCrLf;
}

void NzbWriter::EndGroups() { m_out << "\t\t</groups>" << nzbfile::kCrLf; }

void NzbWriter::BeginSegments() { m_out << "\t\t<segments>" << nzbfile::kCrLf; }

// Bytes come before the number here, the other way round than in NzbWalkSink::Segment; both are
// integers, so the compiler does not catch a swap.
void NzbWriter::WriteSegment(uint32_t bytes, uint32_t number, const std::string& msgId)
{
    std::string_view id = msgId;
    // The file holds the id bare, while imported entries frame it: "<a@b>" is written as a@b. One
    // bracket at most goes from either end, and an id without brackets is left as it is.
    if (!id.empty() && id.front() == '<')
        id.remove_prefix(1);
    if (!id.empty() && id.back() == '>')
        id.remove_suffix(1);
    char text[16];
    m_out << "\t\t\t<segment";
    snprintf(text, sizeof text, "%" PRIu32, bytes);
    nzbfile::WriteAttribute(m_out, "bytes", text);
    snprintf(text, sizeof text, "%" PRIu32, number);
    nzbfile::WriteAttribute(m_out, "number", text);
    m_out << '>';
    nzbfile::WriteEscaped(m_out, id);
    m_out << "</segment>" << nzbfile::kCrLf;
}

void NzbWriter::EndSegments() { m_out << "\t\t</segments>" << nzbfile::kCrLf; }

void NzbWriter::EndFile()
{
    m_out << "\t</file>" << nzbfile::kCrLf;
    if (m_progress && m_step)
        m_progress->Advance(m_step);
}
