#include "platform/EditControl.h"

#include "platform/CodePage.h"

namespace platform {

int EditLineBreakWidth() { return 1; }

// A control counts characters (a line break once); the program's text counts bytes of
// the ANSI page, where a character may take several.
long EditPosToTextIndex(std::string_view text, long pos)
{
    const CodePage& page = CodePage::Active();
    if (page.IsSingleByte() || pos <= 0)
        return pos;
    size_t at = 0;
    for (long k = 0; k < pos && at < text.size(); ++k)
        at += page.CharSize(text.data() + at, text.size() - at);
    // Past the text's end a position stays as many past it as it asked.
    long counted = long(page.CharCount(text.substr(0, at)));
    return long(at) + (pos > counted ? pos - counted : 0);
}

long EditTextIndexToPos(std::string_view text, long index)
{
    const CodePage& page = CodePage::Active();
    if (page.IsSingleByte() || index <= 0)
        return index;
    const size_t end = size_t(index) < text.size() ? size_t(index) : text.size();
    return long(page.CharCount(text.substr(0, end))) + (size_t(index) > end ? long(size_t(index) - end) : 0);
}

} // namespace platform
