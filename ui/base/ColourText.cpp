/*
 * Prints each channel as two zero-padded digits: (255, 128, 0) gives "#ff8000".
 */
#include "ui/base/ColourText.h"

#include "base/Format.h"

#include <wx/colour.h>

std::string ColourToHtml(const wxColour& colour)
{
    return Format("#%02x%02x%02x", unsigned(colour.Red()), unsigned(colour.Green()), unsigned(colour.Blue()));
}
