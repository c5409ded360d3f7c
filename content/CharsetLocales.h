// The message-locale look-ups the content layer needs (the locale manager installs
// them). Without an installed manager every locale is the default one: the charsets
// read from an empty locale charset text (the ANSI code page's charset).
#pragma once

#include "content/Charset.h"

#include <cstdint>
#include <string>
#include <string_view>

class MimeMapRef;

class CharsetLocales {
public:
    virtual ~CharsetLocales() = default;
    // Prepares the context for a declared MIME charset: the locale of the id when its
    // local charset displays the charset, else the first locale whose does (its id is
    // stored), else the locale of the id. With `reset` the context only resets.
    virtual void SelectLocaleForCharset(MimeMapRef& context, uint32_t& localeId, const std::string& charset,
                                        bool reset) = 0;
    virtual void FillLocaleCharsetChoice(uint32_t localeId, uint32_t fallbackId, ChoiceItems& choice,
                                         const Charset* current, bool keep) = 0;
    // Unicode text (a UTF-8 word, which every locale lists as one it reads): when the
    // local charset of the locale of the id cannot hold all of it, the first locale
    // whose local charset can is chosen (its id stored) and the result is true.
    virtual bool SelectLocaleForText(uint32_t& /*localeId*/, std::u16string_view /*text*/) { return false; }
};

CharsetLocales& GetCharsetLocales();
// Installs the manager (not owned); null puts the default back. Returns the previous.
CharsetLocales* SetCharsetLocales(CharsetLocales* services);
