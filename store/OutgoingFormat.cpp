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

    const char* m_p;
};

} // namespace outformat

std::string FormatOutgoingFormat(const OutgoingFormat& f)
{
    ContentServices* content = GetContentServices();
    std::string charset = f.charset && content ? content->GetCharsetName(f.charset) : std::string("*");
    return Format("%u %u %u %u %u %" PRIu32 " %u %u %" PRIu32 " %u \"%s\" %u", unsigned(f.send.encoding),
                  unsigned(f.send.second), unsigned(f.send.third), unsigned(f.send.noSplit), unsigned(f.send.text),
                  f.send.splitSize, unsigned(f.send.switch9), f.explicitCharset ? 1u : 0u, f.encoding,
                  f.mimeHeaders ? 1u : 0u, charset.c_str(), f.switch28 ? 1u : 0u);
}

void ParseOutgoingFormat(const std::string& text, OutgoingFormat& f)
{
    outformat::Scanner in(text);
    uint32_t v = 0;
    for (uint16_t* field : {&f.send.encoding, &f.send.second, &f.send.third, &f.send.noSplit}) {
        if (!in.Number(0xFFFF, v))
            return;
        *field = uint16_t(v);
    }
    if (!in.Number(0xFFFF, v))
        return;
    f.send.text = v ? 1 : 0;
    if (!in.Number(0xFFFFFFFF, v))
        return;
    f.send.splitSize = v;
    if (!in.Number(0xFFFF, v))
        return;
    f.send.switch9 = v ? 1 : 0;
    if (!in.Number(0xFFFFFFFF, v))
        return;
    f.explicitCharset = v ? 1 : 0;
    if (!in.Number(0xFFFFFFFF, f.encoding) || !in.Number(0xFFFFFFFF, f.mimeHeaders))
        return;
    std::string name;
    if (!in.Literal('"') || !in.Name(outformat::kMaxCharsetName, name))
        return;
    ContentServices* content = GetContentServices();
    f.charset = name != "*" && content ? content->FindCharset(name) : nullptr;
    if (!in.Literal('"') || !in.Number(0xFFFFFFFF, v))
        return;
    f.switch28 = v ? 1 : 0;
}

void StoreOutgoingFormat(const OutgoingFormat& format, MsgFieldAccess& message)
{
    message.Set(FIELD_PELBO_FORMAT, FormatOutgoingFormat(format));
}

void GroupPropsBase::GetOutgoingFormat(OutgoingFormat& format, bool isMail, const std::string& messageText,
                                       MsgFieldAccess& message) const
{
    GroupPropsBase scratch;
    const GroupPropsBase& r =
        EffectiveGroup(GetGroupFlag(isMail ? outformat::kSendMailGroup : outformat::kSendNewsGroup), scratch);
    format = OutgoingFormat();
    format.send = SendFormat::From(r.Image() + (isMail ? GP_SEND_FORMAT_MAIL : GP_SEND_FORMAT_NEWS));
    std::string value;
    if (message.Lookup(FIELD_PELBO_FORMAT, value))
        ParseOutgoingFormat(value, format);
    else
        StoreOutgoingFormat(format, message);
    if (!format.explicitCharset)
        format.encoding = GetTransferEncoding(isMail, 0, format, messageText);
}
