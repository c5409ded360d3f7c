// Colours as text.
#pragma once

#include <string>

class wxColour;

// "#rrggbb" in lower-case hexadecimal digits, as HTML writes a colour.
std::string ColourToHtml(const wxColour& colour);
