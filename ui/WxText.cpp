/*
 * Converts text by way of UTF-8, except that a decoder installed on the thread takes AnsiToWx over
 * completely. Each scope moves the slot's decoder into itself and its destructor puts it back, so
 * nested scopes must end in reverse order.
 */
#include "ui/WxText.h"

#include "platform/CodePage.h"

namespace wxtext {
thread_local ScopedTextDecoder::Decoder t_decoder;
} // namespace wxtext

ScopedTextDecoder::ScopedTextDecoder(Decoder decoder) : m_previous(std::move(wxtext::t_decoder))
{
    wxtext::t_decoder = std::move(decoder);
}

ScopedTextDecoder::~ScopedTextDecoder() { wxtext::t_decoder = std::move(m_previous); }

bool TextDecoderActive() { return bool(wxtext::t_decoder); }

wxString AnsiToWx(std::string_view text)
{
    if (wxtext::t_decoder)
        return wxtext::t_decoder(text);
    std::string utf8 = platform::AnsiToUtf8(text);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

wxString WideToWx(std::u16string_view text)
{
    std::string utf8 = platform::Utf16ToUtf8(text);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string WxToAnsi(const wxString& text)
{
    // Must be a named buffer: the view below points into it.
    wxScopedCharBuffer utf8 = text.utf8_str();
    return platform::Utf8ToAnsi(std::string_view(utf8.data(), utf8.length()));
}
