/*
 * Turns a message's format options into one line of header text and back, and settles the options
 * for a group's outgoing message. GetOutgoingFormat loads the group's block first, then lets an
 * existing field override it item by item, or writes the field when the message has none. Scanner
 * only moves forward, so ParseOutgoingFormat has to read the items in the order in which
 * FormatOutgoingFormat prints them.
 */
#include "store/OutgoingFormat.h"

#include "base/Format.h"
#include "store/PropsServices.h"

#include <cctype>
#include <cinttypes>

namespace outformat {

constexpr size_t kMaxCharsetName = 40;
constexpr int kSendNewsGroup = 11;
constexpr int kSendMailGroup = 12;

// Reads the field's items one after the other, as the text's printf format wrote
// them: blanks between items are optional and any number of them is allowed.
class Scanner {
public:
    explicit Scanner(const std::string& text) : m_p(text.c_str()) {}

    // Leaves `value` alone on failure, so a caller can pass a field of its record directly. A
    // minus sign is not a digit and fails.
    bool Number(uint32_t max, uint32_t& value)
    {
        SkipBlanks();
        if (*m_p == '+')
            ++m_p;
        if (!isdigit((unsigned char)*m_p))
            return false;
        uint64_t v = 0;
        for (; isdigit((unsigned char)*m_p); ++m_p) {
            v = v * 10 + uint64_t(*m_p - '0');
            // Tested after each digit, so v cannot grow far enough to wrap 64 bits: with max
            // 65535, "65536" reaches 6553 and is refused at its last digit.
            if (v > max)
                return false;
        }
        value = uint32_t(v);
        return true;
    }

    bool Literal(char c)
    {
        SkipBlanks();
        if (*m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // One to `max` characters up to a double quote.
    bool Name(size_t max, std::string& name)
    {
        name.clear();
        while (*m_p && *m_p != '"' && name.size() < max)
            name += *m_p++;
        return !name.empty();
    }

private:
    void SkipBlanks()
    {
        while (isspace((unsigned char)*m_p))
            ++m_p;
    }

    // Points into the caller's string, which must outlive the scanner and stay unchanged.
    const char* m_p;
};

} // namespace outformat

void OutgoingFormat::SetFolderDefaults(const SendFormat& block)
{
    binaryEncoding = block.encoding;
    fileNameInSubject = block.second;
    attachmentDisposition = block.third;
    split = block.noSplit;
    separateText = block.text ? 1 : 0;
    digestMessages = block.switch9 ? 1 : 0;
    splitSize = block.splitSize;
}

// A record with its initial values gives 0 0 0 0 0 0 0 0 1 0 "*" 0.
std::string FormatOutgoingFormat(const OutgoingFormat& f)
{
    ContentServices* content = GetContentServices();
    std::string charset = f.charset && content ? content->GetCharsetName(f.charset) : std::string("*");
    return Format("%u %u %u %u %u %" PRIu32 " %u %u %" PRIu32 " %u \"%s\" %u", unsigned(f.binaryEncoding),
                  unsigned(f.fileNameInSubject), unsigned(f.attachmentDisposition), unsigned(f.split),
                  f.separateText ? 1u : 0u, f.splitSize, f.digestMessages ? 1u : 0u, f.explicitEncoding ? 1u : 0u,
                  f.textEncoding, f.mimeHeaders ? 1u : 0u, charset.c_str(), f.autoCharset ? 1u : 0u);
}

void ParseOutgoingFormat(const std::string& text, OutgoingFormat& f)
{
    outformat::Scanner in(text);
    uint32_t v = 0;
    for (uint16_t* field : {&f.binaryEncoding, &f.fileNameInSubject, &f.attachmentDisposition, &f.split}) {
        if (!in.Number(0xFFFF, v))
            return;
        *field = uint16_t(v);
    }
    if (!in.Number(0xFFFF, v))
        return;
    f.separateText = v ? 1 : 0;
    if (!in.Number(0xFFFFFFFF, v))
        return;
    f.splitSize = v;
    if (!in.Number(0xFFFF, v))
        return;
    f.digestMessages = v ? 1 : 0;
    if (!in.Number(0xFFFFFFFF, v))
        return;
    f.explicitEncoding = v ? 1 : 0;
    // textEncoding is stored as soon as its own number parses, even when the number after it
    // fails.
    if (!in.Number(0xFFFFFFFF, f.textEncoding) || !in.Number(0xFFFFFFFF, v))
        return;
    f.mimeHeaders = v ? 1 : 0;
    std::string name;
    if (!in.Literal('"') || !in.Name(outformat::kMaxCharsetName, name))
        return;
    ContentServices* content = GetContentServices();
    f.charset = name != "*" && content ? content->FindCharset(name) : nullptr;
    if (!in.Literal('"') || !in.Number(0xFFFFFFFF, v))
        return;
    f.autoCharset = v ? 1 : 0;
}

void OutgoingFormat::WriteField(MsgFieldAccess& fields) const
{
    fields.Set(FIELD_PELBO_FORMAT, FormatOutgoingFormat(*this));
}

OutgoingFormat GroupPropsBase::GetOutgoingFormat(bool isMail, uint32_t messageLocale, MsgFieldAccess& fields) const
{
    GroupPropsBase scratch;
    const GroupPropsBase& r =
        EffectiveGroup(GetGroupFlag(isMail ? outformat::kSendMailGroup : outformat::kSendNewsGroup), scratch);
    OutgoingFormat format;
    format.SetFolderDefaults(SendFormat::From(r.Image() + (isMail ? GP_SEND_FORMAT_MAIL : GP_SEND_FORMAT_NEWS)));
    std::string value;
    // The folder's values are already in the record, so a field that breaks off early leaves them
    // in place for the remaining items.
    if (fields.Lookup(FIELD_PELBO_FORMAT, value))
        ParseOutgoingFormat(value, format);
    else
        format.WriteField(fields);
    // Done after the field is written, so the computed encoding is not stored in it; with
    // explicitEncoding 0, each call works it out again and ignores the number read.
    if (!format.explicitEncoding)
        format.textEncoding = GetTransferEncoding(isMail, messageLocale, format);
    return format;
}
