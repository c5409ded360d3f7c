// A POP3 maildrop as a server may describe it, and a UID file as it may be found: LIST
// and UIDL lines (the first input byte tells where the list ends), then UID file lines
// reconciled against the messages, with the lines the check would write back.
#include "sessions/GetMail.h"

#include <algorithm>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool leave = data[0] & 1;
    const bool skipLong = data[0] & 2;
    const size_t split = size_t(data[1]) * size / 256;
    std::string server(reinterpret_cast<const char*>(data) + 2, split > 2 ? split - 2 : 0);
    std::string file(reinterpret_cast<const char*>(data) + std::max<size_t>(split, 2),
                     reinterpret_cast<const char*>(data) + size);

    PopMsgList list;
    std::istringstream lines(server);
    for (std::string line; std::getline(lines, line);) {
        // The line stream hands lines on as C strings: a NUL ends them.
        line = line.substr(0, line.find('\0'));
        if (!list.AddListLine(line.c_str(), 1000, skipLong, 4096))
            list.SetUidLine(line.c_str());
    }
    std::istringstream uids(file);
    list.Reconcile(uids, leave, {});
    size_t written = 0;
    for (const PopMsg& msg : list.Messages())
        written += PopMsgList::FormatUidLine(msg, data[0] & 4, data[0] & 8).size();
    if (list.CountToRetrieve() > int(list.Messages().size()) || written < list.Messages().size())
        __builtin_trap();
    return 0;
}
