// The junk filter's message reader and tokenizer over a message or mailbox as a
// sender may write it: headers, MIME parts in every encoding and charset, encoded
// words, HTML comments and application parts scanned as bytes. Diagnostics are on
// (and dropped) so that their paths run too.
#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"
#include "junk/reader/Tokenizer.h"

#include <ostream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::ostream nowhere(nullptr);
    static tokenDefinition* text = [] {
        SetJunkDiagnosticStream(&nowhere);
        SetJunkFilterVerbose(true);
        auto* td = new tokenDefinition;
        td->InitText(1, 64);
        return td;
    }();
    static tokenDefinition* binary = [] {
        auto* btd = new tokenDefinition;
        btd->InitBinary(5, 64);
        return btd;
    }();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    messageReader reader(&in, 0);
    messageTokenizer tokenizer;
    tokenizer.Attach(&reader);
    tokenizer.td = text;
    tokenizer.btd = binary;
    tokenizer.SetTokenDefinitions(64, 1, 64, 5);
    std::string token;
    while (tokenizer.NextToken(token)) {
        if (token.empty() || token.size() > 64)
            __builtin_trap();
    }
    return 0;
}
