#include "ui/views/ViewFilter.h"

bool ViewFilter::Compile(const std::string& text, std::string* errorText)
{
    usesFlag.fill(false);
    std::vector<uint32_t> words;
    VIEWParser parser(text);
    const bool ok = parser.ParseInto(usesFlag, words, errorText);
    words.push_back(VIEWOP_END);
    program = std::move(words);
    return ok;
}
