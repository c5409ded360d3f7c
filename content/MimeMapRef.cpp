#include "content/MimeMapRef.h"

#include "content/CharsetLocales.h"
#include "content/MimeDecoder.h"
#include "platform/CodePage.h"

#include <sstream>

namespace mimemapref {

class DefaultLocales : public CharsetLocales {
public:
    void SelectLocaleForCharset(MimeMapRef& context, uint32_t&, const std::string& charset, bool reset) override
    {
        if (reset) {
            context.Reset();
            return;
        }
        LocaleCharset locale;
        if (charset.empty())
            context.SetLocaleCharset(locale, false, nullptr, false);
        else
            context.SetCharsetByName(locale, charset);
    }
    void FillLocaleCharsetChoice(uint32_t, uint32_t, ChoiceItems& choice, const Charset* current, bool keep) override
    {
        LocaleCharset().FillCharsetChoice(choice, current, keep);
    }
};

DefaultLocales g_defaultLocales;
CharsetLocales* g_locales = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace mimemapref

CharsetLocales& GetCharsetLocales()
{
    return mimemapref::g_locales ? *mimemapref::g_locales : mimemapref::g_defaultLocales;
}

CharsetLocales* SetCharsetLocales(CharsetLocales* services)
{
    CharsetLocales* previous = mimemapref::g_locales;
    mimemapref::g_locales = services;
    return previous;
}

void MimeMapRef::Reset() { SetLocaleCharset(GetDefaultLocaleCharset(), false, nullptr, false); }

void MimeMapRef::SetLocaleCharset(const LocaleCharset& locale, bool forEmail, Charset* preferred, bool listFirst)
{
    m_local = locale.local ? locale.local : GetCharsetMgr().GetNone();
    m_preferred = preferred && !preferred->IsNone() ? preferred : nullptr;
    m_listFirst = listFirst;
    SetMessageCharset(locale.message ? locale.message : m_local, true, m_local->UseTable());
    m_list = forEmail ? locale.mailList : locale.newsList;
}

bool MimeMapRef::SetCharsetByName(const LocaleCharset& locale, const std::string& mimeName)
{
    m_local = locale.local ? locale.local : GetCharsetMgr().GetNone();
    m_list = locale.newsList;
    Charset* charset = nullptr;
    bool inbound = m_local->FindInboundCharset(mimeName, charset);
    if (!inbound) {
        charset = GetCharsetMgr().FindByMimeName(mimeName);
        if (charset->IsNone())
            charset = m_local;
    }
    SetMessageCharset(charset, true, m_local->UseTable());
    return inbound;
}

void MimeMapRef::SetMessageCharset(Charset* charset, bool force, bool useTable)
{
    if (force || charset != m_message || !m_map) {
        m_message = charset;
        m_map.Reset(MimeMap::Create(*m_local, *charset, useTable));
    }
}

void MimeMapRef::ResetUsed()
{
    memset(m_used, 0, sizeof m_used);
    m_active = true;
}

void MimeMapRef::MarkUsed(std::istream& in)
{
    if (m_active)
        m_local->MarkUsedBytes(in, m_used);
}

void MimeMapRef::MarkUsed(const std::string& text)
{
    std::istringstream in(text);
    MarkUsed(in);
}

bool MimeMapRef::ChooseCharset()
{
    int used = 0;
    for (unsigned char u : m_used)
        if (u)
            ++used;
    auto mappable = [&](const Charset* c) { return m_local->CountMappable(*c, m_used); };
    Charset* ascii = GetCharsetMgr().GetAscii();
    Charset* taken = m_message;
    bool success = false;
    int preferredCount = m_preferred ? mappable(m_preferred) : 0;
    if (m_preferred && !m_listFirst) {
        if (mappable(ascii) >= used) {
            taken = ascii;
            success = true;
        } else {
            taken = m_preferred;
            success = preferredCount >= used;
        }
    } else {
        if (m_list && !m_list->charsets.empty()) {
            taken = m_list->charsets.front();
            int best = -1;
            for (Charset* c : m_list->charsets) {
                int count = mappable(c);
                if (count > best) {
                    taken = c;
                    best = count;
                    if (count >= used) {
                        success = true;
                        break;
                    }
                }
            }
        }
        if (!success && m_preferred && preferredCount >= used) {
            taken = m_preferred;
            success = true;
        }
    }
    SetMessageCharset(taken, false, m_local->AllUsedMapped(m_used));
    return success;
}

std::string MimeMapRef::Encode(const unsigned char* local, size_t length)
{
    SimpleMimeWriter writer;
    m_map->Encode(local, length, writer);
    return writer.Text();
}

std::string MimeMapRef::EncodeHeader(const std::string& text, bool phrase)
{
    ResetUsed();
    MarkUsed(text);
    ChooseCharset();
    if (m_message->IsUsAscii() || !m_message->HasMimeName())
        return text;
    FieldMimeWriter writer(phrase, m_message->GetMimeName());
    m_map->Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), writer);
    return writer.Result();
}

std::string MimeMapRef::GetUnmappableChars() const
{
    UsedBytes mappable;
    m_local->FillMappable(*m_message, mappable);
    std::string out;
    for (int b = 0; b < 256; ++b)
        if (m_used[b] && !mappable[b]) {
            out += ' ';
            out += char(b);
        }
    return out;
}

unsigned char UnicodeCharConverter::Convert(uint32_t code) const
{
    if (code > 0xFFFF)
        return '?';
    char16_t unit = char16_t(code);
    unsigned char out[4] = {'?'};
    return m_local.ToNarrow(&unit, 1, true, out) == 1 ? out[0] : '?';
}

std::unique_ptr<UnicodeCharConverter> CreateEntityConverter(const MimeMapRef& context)
{
    return std::make_unique<UnicodeCharConverter>(*context.Local());
}

std::string DecodeHeaderWords(const std::string& text, uint32_t localeId, uint32_t* chosenLocale)
{
    // One locale for the whole value: once a word's charset has moved it (a Japanese
    // word in a Western folder), the words after it are decoded into the same local
    // charset, and the caller learns which one the text is in.
    uint32_t locale = localeId;
    std::string out;
    out.reserve(text.size() + 1);
    size_t pending = 0, i = 0, n = text.size();
    bool afterWord = false;
    while (i < n) {
        if (text[i] != '=' || i + 1 >= n || text[i + 1] != '?') {
            if (!mimemapref::IsBlank(text[i]))
                afterWord = false;
            ++i;
            continue;
        }
        size_t q = text.find('?', i + 2);
        if (q == std::string::npos || q + 2 >= n || text[q + 2] != '?' ||
            (text[q + 1] != 'B' && text[q + 1] != 'b' && text[q + 1] != 'Q' && text[q + 1] != 'q')) {
            afterWord = false;
            ++i;
            continue;
        }
        size_t end = text.find("?=", q + 3);
        if (end == std::string::npos) {
            afterWord = false;
            ++i;
            continue;
        }
        if (!afterWord)
            out.append(text, pending, i - pending);
        MimeMapRef context;
        const std::string charset = text.substr(i + 2, q - i - 2);
        GetCharsetLocales().SelectLocaleForCharset(context, locale, charset, false);
        int type = (text[q + 1] | 0x20) == 'b' ? 3 : 2;
        if (context.Message()->GetNumber() == 2) {
            // Every locale reads UTF-8, so its name chooses none: the characters do.
            std::unique_ptr<MimeDecoderX> raw(MimeDecoderX::Create(type, nullptr, true, true));
            const size_t length = end - (q + 3);
            std::vector<unsigned char> bytes(raw->MaxOutput(length) + 1);
            size_t n = raw->Decode(reinterpret_cast<const unsigned char*>(text.data()) + q + 3, length, bytes.data());
            std::u16string wide = platform::Utf8ToUtf16(std::string_view(reinterpret_cast<char*>(bytes.data()), n));
            if (GetCharsetLocales().SelectLocaleForText(locale, wide))
                GetCharsetLocales().SelectLocaleForCharset(context, locale, charset, false);
        }
        std::unique_ptr<MimeDecoderX> decoder(MimeDecoderX::Create(type, &context.Map(), true, true));
        const unsigned char* word = reinterpret_cast<const unsigned char*>(text.data()) + q + 3;
        size_t length = end - (q + 3);
        // Sized for what the word's charset can make of it: a decoded word may be
        // longer than its encoded form.
        std::vector<unsigned char> buffer(decoder->MaxOutput(length) + 1);
        size_t written = decoder->Decode(word, length, buffer.data());
        for (size_t k = 0; k < written; ++k) {
            unsigned char c = buffer[k];
            out += (c == '\r' || c == '\n' || c == 0) ? ' ' : char(c);
        }
        i = pending = end + 2;
        afterWord = true;
    }
    out.append(text, pending, std::string::npos);
    if (chosenLocale)
        *chosenLocale = locale;
    return out;
}

std::string DecodeCharsetText(std::string_view bytes, const std::string& charset, uint32_t localeId)
{
    MimeMapRef context;
    GetCharsetLocales().SelectLocaleForCharset(context, localeId, charset, false);
    std::vector<unsigned char> buffer(context.MaxDecodedBytes(bytes.size()) + 1);
    size_t consumed = 0;
    size_t written = context.Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                    buffer.data(), consumed);
    std::string out;
    out.reserve(written);
    for (size_t k = 0; k < written; ++k) {
        unsigned char c = buffer[k];
        out += (c == '\r' || c == '\n' || c == 0) ? ' ' : char(c);
    }
    return out;
}
