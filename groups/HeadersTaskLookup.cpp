// Header retrieval asks the group directory which servers carry a folder's group, so
// that a news plan asks only those.
#include "groups/GroupDir.h"
#include "sessions/NewHeadersBuffer.h"

namespace headerstasklookup {

// A handle on the directory is held for the call only; the look-up reads the
// directory's file when it is not loaded.
void FindServersOfGroup(const std::string& group, std::set<uint32_t>& servers)
{
    BaseGroupDir directory;
    directory.FindGroup(group.c_str(), &servers);
}

const bool g_registered = (SetGroupServersLookup(FindServersOfGroup), true);

} // namespace headerstasklookup
