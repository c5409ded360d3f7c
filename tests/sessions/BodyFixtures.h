// Inputs of the body line tests: messages made by tools nobody on the project wrote,
// and what the processor's output holds for a text.
#pragma once

#include "tests/support/TestSupport.h"

#include <string>

namespace bodyfixtures {

inline std::string DecoderFixture(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/content/fixtures/decoders/" + name);
}

inline std::string Fixture(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/sessions/fixtures/bodylines/" + name);
}

// Every line with CR LF, as the processor writes it.
inline std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace bodyfixtures
