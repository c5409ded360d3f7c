// Group-directory queries as a user types them: compiled, and a query that compiles is
// matched against a group name and against its own text.
#include "groups/GroupFilter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    GroupExpnAnalyzer analyzer;
    GFLTParser parser(analyzer);
    std::string errorText;
    if (!parser.ParseInto(text, errorText))
        return 0;
    analyzer.Match("comp.lang.c");
    analyzer.Match(text);
    return 0;
}
