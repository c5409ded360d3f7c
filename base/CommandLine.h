// Command-line switches: /name, /name:value, /name=value, and the same with '-'.
// Names may be abbreviated to any unambiguous prefix and compare without regard to
// case.
//
// '-' always starts a switch. Paths on Linux begin with '/', so '/' starts a switch
// only when the word up to ':' or '=' begins a switch name of the table and holds no
// further '/'; any other word beginning with '/' ("/home/u/file.nzb", a lone "/")
// is an argument.
#pragma once

#include <array>
#include <functional>
#include <string>

struct CommandLineSwitch {
    const char* name;
    bool required;
    int mode;                       // 0 no value, 1 optional value, 2 value required
    const char* value = nullptr;    // after parsing: points into the argument
    bool seen = false;
};

enum CommandLineError {
    CLE_Unknown = 0,
    CLE_Ambiguous = 1,
    CLE_Missing = 2,
    CLE_ValueRequired = 3,
    CLE_ValueNotAllowed = 4,
};

// (switch text as given, or the table name for a missing switch; kind; message).
using CommandLineCallback = std::function<void(const char* name, CommandLineError kind, const std::string& message)>;

// Records the switches of argv[1..argc-1] in the table and moves the other
// arguments down to argv[1], argv[2] … in their order; argv[result] becomes null.
// The ':' or '=' of a switch argument is overwritten by a NUL and the value points
// behind it. Each error is reported through the callback at once (when given);
// missing required switches are reported only when a callback is given. Returns the
// new argument count.
int ParseCommandLine(int argc, char** argv, CommandLineSwitch* table, int rows, const CommandLineCallback& callback,
                     int* errorCount = nullptr);

// The program's own switches, in table order.
enum ProgramSwitch { SW_Url, SW_Home, SW_Chain, SW_Reinstall, SW_HideIcons, SW_ShowIcons, SW_Count };
using ProgramSwitchTable = std::array<CommandLineSwitch, SW_Count>;
ProgramSwitchTable MakeProgramSwitchTable();
