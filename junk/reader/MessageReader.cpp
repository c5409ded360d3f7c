#include "junk/reader/MessageReader.h"

#include "junk/Dictionary.h"

#include <iostream>

void messageReader::ReportDiagnostic(const std::string& text)
{
    if (!IsJunkFilterVerbose())
        return;
    std::ostream* out = GetJunkDiagnosticStream();
    (out ? *out : std::cerr) << text << '\n';
}
