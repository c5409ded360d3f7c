#include "ui/AppCommands.h"

#include <map>

namespace appcommands {

// Built on first use: registrars run during static initialisation in any order.
std::map<int, AppCommandFn>& Table()
{
    static std::map<int, AppCommandFn> table;
    return table;
}

} // namespace appcommands

void RegisterAppCommand(int id, AppCommandFn run) { appcommands::Table()[id] = run; }

void ForEachAppCommand(const std::function<void(int id, AppCommandFn run)>& fn)
{
    for (const auto& [id, run] : appcommands::Table())
        fn(id, run);
}

AppCommandFn FindAppCommand(int id)
{
    auto it = appcommands::Table().find(id);
    return it == appcommands::Table().end() ? nullptr : it->second;
}
