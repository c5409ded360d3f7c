// A crafted mailbox or message text through the line reader's copies: split into
// messages at its separators, and dot-stuffed for sending and unstuffed again, which
// must give back exactly the lines that went in (long lines whole).
#include "content/LineCopier.h"
#include "fuzz/FuzzSetup.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzRegistry();
    const bool marks = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    {
        std::istringstream in(text);
        LineCopier copier(in, false, 0, marks);
        std::ostringstream out;
        AbsDate date;
        while (copier.FindMboxSeparator(date))
            copier.CopyTo(out, LineCopier::kMboxRead);
        std::istringstream again(text);
        LineCopier writer(again, false, 0, marks);
        std::ostringstream mbox;
        writer.CopyTo(mbox, LineCopier::kMboxWrite);
    }

    // The lines as read, each ended by CR LF.
    std::string lines;
    {
        std::istringstream in(text);
        LineCopier copier(in, false, 0, marks);
        const char* line;
        size_t length;
        while (copier.NextRawLine(&line, &length)) {
            lines.append(line, length);
            lines += "\r\n";
        }
    }
    std::istringstream in(text);
    LineCopier stuffer(in, false, 0, marks);
    std::ostringstream stuffed;
    stuffer.CopyTo(stuffed, LineCopier::kStuff);
    std::istringstream sent(stuffed.str());
    LineCopier unstuffer(sent);
    std::ostringstream received;
    unstuffer.CopyTo(received, LineCopier::kUnstuff);
    if (received.str() != "\r\n" + lines)
        __builtin_trap();
    return 0;
}
