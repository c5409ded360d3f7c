#include "content/MimeMapRef.h"

#include "base/Format.h"
#include "content/CharsetLocales.h"
#include "content/MimeDecoder.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sstream>
#include <vector>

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

// The local charset of the locale the id names (the default locale's for 0), and the
// one the locale itself names (what earlier builds kept its text in).
const Charset* LocalCharsetOf(uint32_t localeId, const Charset** named = nullptr)
{
    MimeMapRef context;
    GetCharsetLocales().SelectLocaleForCharset(context, localeId, std::string(), false);
    if (named)
        *named = context.NamedLocal();
    return context.Local();
}

// Text in the local charset of a locale as wide text, and back; the ANSI page stands
// in for a locale without a charset.
std::u16string ToWideIn(uint32_t localeId, std::string_view text)
{
    const Charset* named = nullptr;
    const Charset* local = LocalCharsetOf(localeId, &named);
    if (!local || local->IsNone())
        return platform::AnsiToUtf16(text);
    // A row stored by a build that kept the locale's text in its own page is no UTF-8:
    // it reads in that page, as it was written.
    if (local->GetCodePage() == 65001 && named && named != local && !named->IsNone() &&
        !platform::IsUtf8OrAscii(text))
        local = named;
    std::vector<char16_t> units(text.size() + 1);
    size_t count = local->ToWide(reinterpret_cast<const unsigned char*>(text.data()), text.size(), local->UseTable(),
                                 units.data());
    return std::u16string(units.data(), std::min(count, text.size()));
}

// What the page cannot carry becomes '?'.
std::string ToNarrowIn(uint32_t localeId, std::u16string_view wide)
{
    const Charset* local = LocalCharsetOf(localeId);
    if (!local || local->IsNone())
        return platform::Utf16ToAnsi(wide);
    std::vector<unsigned char> narrow(wide.size() * 4 + 1);
    size_t length = local->ToNarrow(wide.data(), wide.size(), local->UseTable(), narrow.data());
    return std::string(reinterpret_cast<const char*>(narrow.data()), std::min(length, narrow.size()));
}

// Text in the local charset of one locale, in the local charset of another.
std::string MoveLocaleText(const std::string& text, uint32_t fromLocale, uint32_t toLocale)
{
    if (LocalCharsetOf(fromLocale) == LocalCharsetOf(toLocale))
        return text;
    return ToNarrowIn(toLocale, ToWideIn(fromLocale, text));
}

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
    m_named = locale.local ? locale.local : GetCharsetMgr().GetNone();
    m_local = GetCharsetMgr().ProgramLocal(m_named);
    m_preferred = preferred && !preferred->IsNone() ? preferred : nullptr;
    m_listFirst = listFirst;
    SetMessageCharset(locale.message ? locale.message : m_local, true, m_local->UseTable());
    m_list = forEmail ? locale.mailList : locale.newsList;
}

bool MimeMapRef::SetCharsetByName(const LocaleCharset& locale, const std::string& mimeName)
{
    m_named = locale.local ? locale.local : GetCharsetMgr().GetNone();
    m_local = GetCharsetMgr().ProgramLocal(m_named);
    m_list = locale.newsList;
    Charset* charset = nullptr;
    // Whether the locale displays the charset is the locale's own charset's answer,
    // also where the program keeps its text in UTF-8: it picks the locale's fonts.
    bool inbound = m_named->FindInboundCharset(mimeName, charset);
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
    m_usedChars.assign(CountsCharacters() ? 0x10000 / 64 : 0, 0);
    m_usedBeyondBmp = false;
    m_active = true;
}

void MimeMapRef::MarkUsed(std::istream& in)
{
    if (!m_active)
        return;
    if (!CountsCharacters()) {
        m_local->MarkUsedBytes(in, m_used);
        return;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.setstate(std::ios::eofbit);
    for (unsigned char c : text)
        m_used[c] = 1;
    if (m_usedChars.size() != 0x10000 / 64)
        m_usedChars.assign(0x10000 / 64, 0);
    // Read as the local charset reads it (text that is no UTF-8 is an earlier build's
    // Windows-1252), so that the choice fits what is sent.
    for (char16_t u : platform::CodePage::ForNumber(65001)->ToUtf16(text)) {
        if (u >= 0xD800 && u <= 0xDFFF)
            m_usedBeyondBmp = true;
        else
            m_usedChars[u / 64] |= uint64_t(1) << (u % 64);
    }
}

bool CharsetCanEncode(const Charset& charset, char32_t code)
{
    const int number = charset.GetNumber();
    if (number == 1 || number == 2)
        return true;
    if (charset.IsNone() || code > 0xFFFF)
        return false;
    if (number == 0)
        return code < 0x80;
    const char16_t unit = char16_t(code);
    int32_t page = charset.GetCodePage();
    if (number == 3 || number == 4)
        page = number == 3 ? 932 : 936;
    else if (const TableCharset* table = dynamic_cast<const TableCharset*>(&charset); table && table->HasTable())
        return table->Table().Lookup(unit)->Has(number);
    if (page <= 0)
        return false;
    char narrow[8];
    const size_t length = platform::WideToCodePage(unsigned(page), &unit, 1, narrow, sizeof narrow);
    char16_t back[4];
    return length > 0 && platform::CodePageToWide(unsigned(page), true, narrow, length, back, 4) == 1 && back[0] == unit;
}

int MimeMapRef::CountEncodable(const Charset& charset) const
{
    int count = 0;
    for (size_t word = 0; word < m_usedChars.size(); ++word)
        for (uint64_t bits = m_usedChars[word]; bits; bits &= bits - 1)
            if (CharsetCanEncode(charset, char32_t(word * 64 + size_t(__builtin_ctzll(bits)))))
                ++count;
    if (m_usedBeyondBmp && CharsetCanEncode(charset, 0x10000))
        ++count;
    return count;
}

void MimeMapRef::MarkUsed(const std::string& text)
{
    std::istringstream in(text);
    MarkUsed(in);
}

int MimeMapRef::CountUsed() const
{
    int used = 0;
    if (CountsCharacters()) {
        for (uint64_t word : m_usedChars)
            used += __builtin_popcountll(word);
        used += m_usedBeyondBmp ? 1 : 0;
    } else {
        for (unsigned char u : m_used)
            if (u)
                ++used;
    }
    return used;
}

int MimeMapRef::CountMappable(const Charset& charset) const
{
    return CountsCharacters() ? CountEncodable(charset) : m_local->CountMappable(charset, m_used);
}

bool MimeMapRef::ChooseCharset()
{
    const bool characters = CountsCharacters();
    const int used = CountUsed();
    auto mappable = [&](const Charset* c) { return CountMappable(*c); };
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
    if (characters && !success) {
        // What the user typed goes out as typed: a character the chosen charset lacks
        // sends the text in UTF-8, never a '?' in its place.
        taken = GetCharsetMgr().GetUtf8();
        success = true;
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
    if (m_eightBitHeaders) {
        if (CountMappable(*m_message) >= CountUsed())
            return Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        // A character the message charset lacks: this value goes as words in a
        // charset that holds it, and the message charset stays for the next value.
        Charset* kept = m_message;
        const bool eightBit = std::exchange(m_eightBitHeaders, false);
        std::string words = EncodeHeader(text, phrase);
        m_eightBitHeaders = eightBit;
        SetMessageCharset(kept, false, m_local->UseTable());
        return words;
    }
    ChooseCharset();
    if (m_message->IsUsAscii() || !m_message->HasMimeName())
        return text;
    FieldMimeWriter writer(phrase, m_message->GetMimeName());
    m_map->Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), writer);
    return writer.Result();
}

void MimeMapRef::FillEncodableList(ChoiceItems& list) const
{
    if (!CountsCharacters()) {
        m_local->FillEncodableList(list, m_used);
        return;
    }
    list.items.clear();
    int used = 0;
    for (uint64_t word : m_usedChars)
        used += __builtin_popcountll(word);
    used += m_usedBeyondBmp ? 1 : 0;
    std::vector<Charset*> all;
    GetCharsetMgr().GetDefaultList(all, true);
    for (Charset* charset : all) {
        if (CountEncodable(*charset) < used)
            continue;
        std::string text = Format("%.200s (%.200s)", charset->GetDescription().c_str(), charset->GetMimeName().c_str());
        if (list.Find(text) < 0)
            list.items.push_back({text, ItemData(charset)});
    }
    list.selection = 0;
}

std::string MimeMapRef::GetUnmappableChars() const
{
    if (CountsCharacters()) {
        std::u16string missing;
        for (size_t word = 0; word < m_usedChars.size(); ++word)
            for (uint64_t bits = m_usedChars[word]; bits; bits &= bits - 1) {
                const char16_t unit = char16_t(word * 64 + size_t(__builtin_ctzll(bits)));
                if (!CharsetCanEncode(*m_message, unit)) {
                    missing += u' ';
                    missing += unit;
                }
            }
        return platform::Utf16ToUtf8(missing);
    }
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

bool IsPlainHeaderText(std::string_view text)
{
    size_t k = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time (every header received comes here): no high bit
    // and no "=?" start among them. A '=' at a block's end is left to the next one.
    const __m128i equals = _mm_set1_epi8('='), question = _mm_set1_epi8('?');
    for (; k + 17 <= text.size(); k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k + 1));
        const __m128i word = _mm_and_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(next, question));
        if (_mm_movemask_epi8(_mm_or_si128(v, word)) != 0)
            return false;
    }
#endif
    for (; k < text.size(); ++k)
        if (static_cast<unsigned char>(text[k]) >= 0x80 || (text[k] == '=' && k + 1 < text.size() && text[k + 1] == '?'))
            return false;
    return true;
}

std::string DecodeHeaderWords(const std::string& text, uint32_t localeId, uint32_t* chosenLocale)
{
    // Plain ASCII without an encoded word, as most values are, stays as it is in the
    // caller's locale.
    if (IsPlainHeaderText(text)) {
        if (chosenLocale)
            *chosenLocale = localeId;
        return text;
    }
    // Each word is decoded into the page of the locale its charset chooses (a Japanese
    // word in a Western folder into the Japanese page); the text between words is in
    // the caller's. Pieces of one locale are joined; where pieces of pages that differ
    // meet, the value is brought into one page, that of the locale that holds all of it.
    struct Piece {
        std::string text;
        uint32_t locale;
    };
    std::vector<Piece> pieces;
    auto add = [&pieces](std::string_view piece, uint32_t in) {
        if (piece.empty())
            return;
        if (pieces.empty() || pieces.back().locale != in)
            pieces.push_back({std::string(), in});
        pieces.back().text.append(piece);
    };
    uint32_t locale = localeId;
    // Raw 8-bit text outside the words, as many mail and news programs write it: when
    // the whole value is valid UTF-8 it is read as UTF-8, whose characters choose the
    // locale as a UTF-8 word's do; other bytes are in the caller's page.
    const bool rawUtf8 = platform::IsUtf8Text(text);
    auto addRaw = [&](std::string_view piece) {
        if (!rawUtf8 || std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            add(piece, localeId);
            return;
        }
        const std::u16string wide = platform::Utf8ToUtf16(piece);
        GetCharsetLocales().SelectLocaleForText(locale, wide);
        add(mimemapref::ToNarrowIn(locale, wide), locale);
    };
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
            addRaw(std::string_view(text).substr(pending, i - pending));
        MimeMapRef context;
        const std::string charset = text.substr(i + 2, q - i - 2);
        GetCharsetLocales().SelectLocaleForCharset(context, locale, charset, false);
        int type = (text[q + 1] | 0x20) == 'b' ? 3 : 2;
        const auto* wideCharset = dynamic_cast<const WideUnicodeCharset*>(context.Message());
        if (context.Message()->GetNumber() == 2 || wideCharset) {
            // Every locale reads UTF-8 (and UTF-16 and UTF-32), so its name chooses
            // none: the characters do.
            std::unique_ptr<MimeDecoderX> raw(MimeDecoderX::Create(type, nullptr, true, true));
            const size_t length = end - (q + 3);
            std::vector<unsigned char> bytes(raw->MaxOutput(length) + 1);
            size_t n = raw->Decode(reinterpret_cast<const unsigned char*>(text.data()) + q + 3, length, bytes.data());
            std::u16string wide;
            if (wideCharset) {
                wide.resize(n / 2 + 1);
                wide.resize(wideCharset->ToWide(bytes.data(), n, false, wide.data()));
            } else {
                wide = platform::Utf8ToUtf16(std::string_view(reinterpret_cast<char*>(bytes.data()), n));
            }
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
        std::string decoded;
        decoded.reserve(written);
        for (size_t k = 0; k < written; ++k) {
            unsigned char c = buffer[k];
            decoded += (c == '\r' || c == '\n' || c == 0) ? ' ' : char(c);
        }
        add(decoded, locale);
        i = pending = end + 2;
        afterWord = true;
    }
    addRaw(std::string_view(text).substr(std::min(pending, n)));

    // ASCII reads the same in every local page; only the other pieces decide.
    auto isAscii = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    const Piece* first = nullptr;
    bool mixed = false;
    for (const Piece& p : pieces) {
        if (isAscii(p.text))
            continue;
        if (!first)
            first = &p;
        else if (p.locale != first->locale &&
                 mimemapref::LocalCharsetOf(p.locale) != mimemapref::LocalCharsetOf(first->locale))
            mixed = true;
    }
    std::string out;
    uint32_t shown = first ? first->locale : locale;
    if (!mixed) {
        out.reserve(text.size() + 1);
        for (const Piece& p : pieces)
            out += p.text;
    } else {
        std::u16string wide;
        for (const Piece& p : pieces)
            wide += mimemapref::ToWideIn(p.locale, p.text);
        shown = locale;
        GetCharsetLocales().SelectLocaleForText(shown, wide);
        out = mimemapref::ToNarrowIn(shown, wide);
    }
    if (chosenLocale)
        *chosenLocale = shown;
    else if (shown != localeId)
        // A caller that cannot learn the locale takes the text as its own locale's.
        return mimemapref::MoveLocaleText(out, shown, localeId);
    return out;
}

uint32_t JoinFieldLocales(std::string& first, uint32_t firstLocale, std::string& second, uint32_t secondLocale)
{
    if (firstLocale == secondLocale)
        return firstLocale;
    auto isAscii = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (isAscii(second))
        return firstLocale;
    if (isAscii(first))
        return secondLocale;
    if (mimemapref::LocalCharsetOf(firstLocale) == mimemapref::LocalCharsetOf(secondLocale))
        return firstLocale;
    const std::u16string a = mimemapref::ToWideIn(firstLocale, first);
    const std::u16string b = mimemapref::ToWideIn(secondLocale, second);
    uint32_t shown = firstLocale;
    GetCharsetLocales().SelectLocaleForText(shown, a + u' ' + b);
    first = mimemapref::ToNarrowIn(shown, a);
    second = mimemapref::ToNarrowIn(shown, b);
    return shown;
}

std::string DecodeCharsetText(std::string_view bytes, const std::string& charset, uint32_t localeId)
{
    MimeMapRef context;
    uint32_t chosen = localeId;
    GetCharsetLocales().SelectLocaleForCharset(context, chosen, charset, false);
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
    return chosen == localeId ? out : mimemapref::MoveLocaleText(out, chosen, localeId);
}

std::u16string LocaleTextToWide(std::string_view text, uint32_t localeId)
{
    return mimemapref::ToWideIn(localeId, text);
}

std::u16string RowTextToWide(std::string_view text, uint8_t rowLocale)
{
    return rowLocale == 0 ? platform::AnsiToUtf16(text) : mimemapref::ToWideIn(rowLocale, text);
}

std::string LocaleTextToAnsi(std::string_view text, uint32_t localeId)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    // Text of a locale whose program charset is the ANSI page (every locale under UTF-8)
    // is there already.
    const Charset* local = mimemapref::LocalCharsetOf(localeId);
    if (!local || local->IsNone() ||
        (unsigned(local->GetCodePage()) == platform::AnsiCodePage() &&
         (!platform::CodePage::Active().IsUtf8() || platform::IsUtf8OrAscii(text))))
        return std::string(text);
    return platform::Utf16ToAnsi(mimemapref::ToWideIn(localeId, text));
}

uint32_t LocaleForAnsiText(uint32_t localeId)
{
    const Charset* ansi = GetCharsetMgr().GetAnsi();
    const Charset* local = mimemapref::LocalCharsetOf(localeId);
    if (!ansi || !local || local->IsNone() || unsigned(local->GetCodePage()) == platform::AnsiCodePage())
        return localeId;
    MimeMapRef context;
    uint32_t chosen = localeId;
    GetCharsetLocales().SelectLocaleForCharset(context, chosen, ansi->GetName(), false);
    return chosen;
}

std::string RowTextToAnsi(std::string_view text, uint8_t rowLocale)
{
    return rowLocale == 0 ? std::string(text) : LocaleTextToAnsi(text, rowLocale);
}

std::string DecodeHeaderToAnsi(const std::string& text)
{
    if (IsPlainHeaderText(text))
        return text;
    uint32_t chosen = 0;
    const std::string local = DecodeHeaderWords(text, 0, &chosen);
    return LocaleTextToAnsi(local, chosen);
}
