/*
 * Compares the lowered word with each operator's UI string, fetched anew on every call.
 */
#include "base/LanguageWords.h"

#include "base/StringUtil.h"
#include "base/UiStrings.h"

int FindOperatorWord(std::string_view word)
{
    static constexpr struct {
        unsigned id;
        int token;
    } words[] = {{WORD_AND, '&'}, {WORD_OR, '|'}, {WORD_NOT, '!'}};
    const std::string lowered = ToLower(word);
    for (const auto& w : words) {
        const std::string text = Resources::GetString(w.id);
        // An empty UI string is skipped, or an empty word would match it.
        if (!text.empty() && ToLower(text) == lowered)
            return w.token;
    }
    return 0;
}
