#include "base/LanguageWords.h"

#include "base/StringUtil.h"
#include "base/UiStrings.h"

bool IsLanguageLetter(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        return true;
    default:
        return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

bool IsLanguageAlnum(unsigned char c) { return (c >= '0' && c <= '9') || IsLanguageLetter(c); }

int FindOperatorWord(std::string_view word)
{
    static constexpr struct {
        unsigned id;
        int token;
    } words[] = {{WORD_AND, '&'}, {WORD_OR, '|'}, {WORD_NOT, '!'}};
    const std::string lowered = ToLower(word);
    for (const auto& w : words) {
        const std::string text = Resources::GetString(w.id);
        if (!text.empty() && ToLower(text) == lowered)
            return w.token;
    }
    return 0;
}
