// The one conversion between the program's ANSI text and wxString. wxString's
// implicit const char* conversion would read the bytes in the C locale's encoding;
// these go through the ANSI code page explicitly.
#pragma once

#include <string>
#include <string_view>
#include <wx/string.h>

wxString AnsiToWx(std::string_view text);
std::string WxToAnsi(const wxString& text);
// Wide text (UTF-16) for wxWidgets: text that was converted from a charset other than
// the ANSI page.
wxString WideToWx(std::u16string_view text);

#include <functional>

// Text that is not in the ANSI code page: while one of these lives, AnsiToWx on this
// thread reads its bytes through the given conversion instead (the message list
// painting a row whose subject is in another locale's charset). They nest.
class ScopedTextDecoder {
public:
    using Decoder = std::function<wxString(std::string_view)>;
    explicit ScopedTextDecoder(Decoder decoder);
    ~ScopedTextDecoder();
    ScopedTextDecoder(const ScopedTextDecoder&) = delete;
    ScopedTextDecoder& operator=(const ScopedTextDecoder&) = delete;

private:
    Decoder m_previous;
};

// Whether a ScopedTextDecoder is in force on this thread.
bool TextDecoderActive();
