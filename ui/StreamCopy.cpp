/*
 * Moves bytes between streams in bounded blocks, and brings a failed input back to the start of
 * its next line.
 */
#include "ui/StreamCopy.h"

#include "ui/Idle.h"

#include <algorithm>

void CopyStreamBytes(std::ostream& out, std::istream& in, bool yield, const bool* cancel, int64_t count)
{
    char buffer[kStreamCopyChunk];
    while (count > 0) {
        in.read(buffer, std::min<int64_t>(count, kStreamCopyChunk));
        const std::streamsize n = in.gcount();
        // A short last read still delivers its bytes; the stream has then failed, so the next read
        // yields 0 and ends here.
        if (n <= 0)
            break;
        out.write(buffer, n);
        if (yield)
            YieldIfNeeded();
        if (cancel && *cancel)
            break;
        count -= n;
    }
}

int64_t RecoverStreamLine(std::istream& in)
{
    if (!in.fail())
        return 0;
    // Without this, get() would answer end-of-file at once.
    in.clear();
    int64_t read = 0;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        ++read;
        if (c == '\n')
            break;
    }
    // The end of the stream leaves it failed again: that is what a caller reads next.
    return read;
}
