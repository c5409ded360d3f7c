// Commands of the main window's menus whose code lives in folders above the
// application shell (the group directory, the address book …). Such a folder
// registers its command during static initialisation; the shell binds every
// registered command when it binds its own.
#pragma once

#include <functional>

using AppCommandFn = void (*)();

// A later registration of the same id replaces the earlier one.
void RegisterAppCommand(int id, AppCommandFn run);
// Every registered command in id order.
void ForEachAppCommand(const std::function<void(int id, AppCommandFn run)>& fn);
// The command registered for the id, or null.
AppCommandFn FindAppCommand(int id);

// Registers the command at static initialisation.
struct AppCommandRegistrar {
    AppCommandRegistrar(int id, AppCommandFn run) { RegisterAppCommand(id, run); }
};
