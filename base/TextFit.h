// Shortening a text to a pixel width with "...". Widths come from a TextMeasure,
// so the rules run against any measure (a device context in the UI, a fixed width
// per character in tests).
#pragma once

#include <string>
#include <string_view>

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The text's width in pixels; false when it cannot be measured.
    virtual bool Measure(std::string_view text, int& width) = 0;
};

enum TextFitMode {
    FIT_DottedName = 0,  // abbreviates the components of the first dotted name (comp.lang.c → c.l.c)
    FIT_Path = 1,        // keeps the file name of a path and shortens the folders before it
    FIT_Words = 2,       // cuts at a blank or tab
    FIT_End = 3,         // cuts anywhere (as any other mode number)
};

// The text unchanged when it fits maxWidth or cannot be measured; otherwise
// shortened by the mode's rule.
std::string FitText(TextMeasure& measure, int maxWidth, int mode, const std::string& text);
