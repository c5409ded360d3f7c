// The conversion context every reader and writer of message text holds: the local
// charset of the message locale in use, the message charset in force and the MIME map
// between the two. Readers set the message charset from the name a message declares;
// writers mark the byte values their text uses and let ChooseCharset pick the
// outgoing charset from the locale's outbound list.
#pragma once

#include "base/Ptr.h"
#include "content/CharsetMgr.h"
#include "content/MimeMap.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MimeMapRef {
public:
    MimeMapRef() { Reset(); }
    MimeMapRef(const MimeMapRef&) = delete;
    MimeMapRef& operator=(const MimeMapRef&) = delete;

    // No conversion: local and message are the none charset.
    void Reset();
    void SetLocaleCharset(const LocaleCharset& locale, bool forEmail, Charset* preferred, bool listFirst);
    // True when the local charset lists the declared charset as one it displays.
    bool SetCharsetByName(const LocaleCharset& locale, const std::string& mimeName);
    void SetMessageCharset(Charset* charset, bool force, bool useTable);
    bool IsNone() const { return m_local->IsNone(); }

    void ResetUsed();
    void MarkUsed(std::istream& in);
    void MarkUsed(const std::string& text);
    bool IsActive() const { return m_active; }
    const UsedBytes& Used() const { return m_used; }

    // Picks the outgoing charset for the used bytes and makes it the message
    // charset; true when it carries every used byte.
    bool ChooseCharset();
    std::string GetCharsetName() const { return m_message->GetMimeName(); }
    bool Is7Bit() const { return m_map->Is7Bit(m_used); }
    std::string Encode(const unsigned char* local, size_t length);
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed)
    {
        return m_map->Decode(message, length, dst, consumed);
    }
    size_t MaxDecodedBytes(size_t n) const { return m_map->MaxDecodedBytes(n); }
    size_t MaxDecodedLength(size_t n) const { return m_message->MaxDecodedLength(n); }
    // The header value as RFC 2047 words in the chosen charset (the text unchanged
    // when that is US-ASCII or has no MIME name). In 8-bit header mode the value is
    // written as 8-bit text in the message charset instead, and as words only when
    // that charset lacks one of its characters.
    std::string EncodeHeader(const std::string& text, bool phrase);
    // 8-bit header mode: header text goes out in the message charset in force (the
    // one the message's Content-Type names).
    void SetEightBitHeaders(bool on) { m_eightBitHeaders = on; }
    // " " and the byte for each used byte value the message charset cannot carry.
    std::string GetUnmappableChars() const;
    // The charsets that carry every used character.
    void FillEncodableList(ChoiceItems& list) const;

    // The message charset is the local one: text passes unchanged.
    bool IsIdentity() const { return m_local == m_message; }
    // How many local characters surely fit into `limit` bytes of the message charset.
    size_t MaxSourceLength(size_t limit) const { return m_message->MaxDecodedLength(limit); }

    Charset* Local() const { return m_local; }
    // The local charset the locale names (Local() is UTF-8 instead when the ANSI page
    // is UTF-8): what text stored by earlier builds is in.
    Charset* NamedLocal() const { return m_named; }
    Charset* Message() const { return m_message; }
    const CharsetList* OutboundList() const { return m_list; }
    MimeMap& Map() { return *m_map; }

private:
    // The local charset is UTF-8: the used characters decide, not the used bytes.
    bool CountsCharacters() const { return m_local && m_local->GetCodePage() == 65001; }
    int CountEncodable(const Charset& charset) const;
    // The used characters (bytes when the local charset is not UTF-8), and how many
    // of them the charset carries.
    int CountUsed() const;
    int CountMappable(const Charset& charset) const;

    Charset* m_local = nullptr;
    Charset* m_named = nullptr;
    // The characters of the marked text (UTF-8 local): one bit per UTF-16 unit, and
    // whether any lies beyond the BMP.
    std::vector<uint64_t> m_usedChars;
    bool m_usedBeyondBmp = false;
    Charset* m_message = nullptr;
    const CharsetList* m_list = nullptr;
    Ptr<MimeMap> m_map;
    UsedBytes m_used = {};
    Charset* m_preferred = nullptr;
    bool m_listFirst = false;
    bool m_active = false;
    bool m_eightBitHeaders = false;
};

// Whether the charset can carry the character (UTF-7 and UTF-8 carry every one).
bool CharsetCanEncode(const Charset& charset, char32_t code);

// Turns a Unicode code into the local byte ('?' for a character the local charset
// cannot encode): what the HTML display needs to show entities.
class UnicodeCharConverter {
public:
    explicit UnicodeCharConverter(const Charset& local) : m_local(local) {}
    unsigned char Convert(uint32_t code) const;

private:
    const Charset& m_local;
};
std::unique_ptr<UnicodeCharConverter> CreateEntityConverter(const MimeMapRef& context);

// Decodes every RFC 2047 word of a received header value into the local charset of
// the message locale (the id of a locale; 0 for the default one). A decoded CR, LF or
// NUL becomes a blank, so a value never turns into several header lines. A word whose
// charset the locale does not display moves the value to the locale that does
// (SelectLocaleForCharset). Raw 8-bit text outside the words is read as UTF-8 when the
// value is valid UTF-8, its characters choosing the locale as a UTF-8 word's do, and
// otherwise as the local charset of localeId. chosenLocale receives the locale whose
// local charset the result is in. Without chosenLocale the result is in the local charset of localeId,
// whose '?' stands for what that charset cannot carry.
std::string DecodeHeaderWords(const std::string& text, uint32_t localeId = 0, uint32_t* chosenLocale = nullptr);
// Two fields of one message (its subject and author), each decoded for the locale its
// own words chose, brought into one locale as one row keeps them: the locale both are
// in, or whose charset holds both (UTF-8 under a UTF-8 ANSI page), so that neither is
// read in the other's charset. Returns that locale; the texts are converted to it.
// Where no locale holds both, the first's locale is kept and the second converted
// into it ('?' for what that charset lacks).
uint32_t JoinFieldLocales(std::string& first, uint32_t firstLocale, std::string& second, uint32_t secondLocale);
// Plain ASCII without an encoded word: DecodeHeaderWords gives it back unchanged.
bool IsPlainHeaderText(std::string_view text);

// Text in a declared MIME charset (an RFC 2231 parameter value) in the local charset of
// the message locale of the id ('?' for what it cannot carry); an unknown or empty
// charset leaves the bytes as they are. A CR, LF or NUL becomes a blank.
std::string DecodeCharsetText(std::string_view bytes, const std::string& charset, uint32_t localeId = 0);

// Text in the local charset of a message locale (a row or value that a locale other
// than the program's ANSI page shows), as wide text for the screen.
std::u16string LocaleTextToWide(std::string_view text, uint32_t localeId);
// A row's subject or author as the message list, the header strip and assistive
// technology show it: a row of its folder's locale (0) is in the ANSI page, any other
// in the local charset of its locale.
std::u16string RowTextToWide(std::string_view text, uint8_t rowLocale);

// The same texts in the ANSI page, the page of the words a user types (filters and
// searches compare them): a character the page cannot hold becomes '?', which is no
// letter, so it never takes part in a word.
std::string LocaleTextToAnsi(std::string_view text, uint32_t localeId);
std::string RowTextToAnsi(std::string_view text, uint8_t rowLocale);
// The locale to render text in that is wanted in the ANSI page: the locale of the id
// when it keeps its text in the ANSI page (every locale does under UTF-8), else the one
// that shows the ANSI page's charset (Unicode text rendered there keeps what the page
// holds).
uint32_t LocaleForAnsiText(uint32_t localeId);
// A received header value (DecodeHeaderWords, each word in its own charset) in the
// ANSI page, as LocaleTextToAnsi gives it.
std::string DecodeHeaderToAnsi(const std::string& text);
