#include "ui/WxText.h"

#include "platform/CodePage.h"

wxString AnsiToWx(std::string_view text)
{
    std::string utf8 = platform::AnsiToUtf8(text);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string WxToAnsi(const wxString& text)
{
    wxScopedCharBuffer utf8 = text.utf8_str();
    return platform::Utf8ToAnsi(std::string_view(utf8.data(), utf8.length()));
}
