// The one conversion between the program's ANSI text and wxString. wxString's
// implicit const char* conversion would read the bytes in the C locale's encoding;
// these go through the ANSI code page explicitly.
#pragma once

#include <string>
#include <string_view>
#include <wx/string.h>

wxString AnsiToWx(std::string_view text);
std::string WxToAnsi(const wxString& text);
