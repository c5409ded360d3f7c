/*
 * Splits the arguments into switches, recorded in the caller's table, and plain arguments, packed
 * together at the front of argv. ParseCommandLine clears the seen flags, then walks argv once:
 * IsSlashSwitch decides about words with '/', Match finds the table row, and the row's mode
 * decides whether a value may or must follow. Errors are counted and do not stop the walk.
 * Required switches can be checked only after it.
 */
#include "base/CommandLine.h"

#include "base/Format.h"

#include <cctype>
#include <cstring>

namespace cmdline {

// Indexed by CommandLineError, so the order must follow that enumeration.
const char* const kMessages[] = {
    "Unknown command line switch: \"/%s\"",
    "Ambiguous command line switch: \"/%s\"",
    "Missing command line switch: \"/%s\"",
    "Command line switch requires a parameter: \"/%s\"",
    "Command line switch does not allow a parameter: \"/%s\"",
};

// True when the row's name begins with the first n characters of text, ignoring case.
bool NameBeginsWith(const char* name, const char* text, size_t n)
{
    // A length of 0 matches every name, so a lone "-" is ambiguous in a table of several rows.
    if (strlen(name) < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (tolower((unsigned char)name[i]) != tolower((unsigned char)text[i]))
            return false;
    }
    return true;
}

// The row the text selects (null when none) and the number of rows it matches.
CommandLineSwitch* Match(CommandLineSwitch* table, int rows, const char* text, size_t n, int& matches)
{
    matches = 0;
    CommandLineSwitch* selected = nullptr;
    for (int i = 0; i < rows; ++i) {
        if (!NameBeginsWith(table[i].name, text, n))
            continue;
        ++matches;
        if (strlen(table[i].name) == n)
            return &table[i];  // an exact name wins over longer ones sharing the prefix
        if (!selected)
            selected = &table[i];
    }
    return selected;
}

// A word beginning with '/' is a switch only when it begins a switch name and is no
// deeper path.
bool IsSlashSwitch(CommandLineSwitch* table, int rows, const char* text)
{
    // Only the word before the separator is tested for '/': "/url=a/b" is a switch, "/url/a" an
    // argument.
    size_t n = strcspn(text, ":=");
    if (n == 0 || memchr(text, '/', n))
        return false;
    int matches = 0;
    Match(table, rows, text, n, matches);
    return matches > 0;
}

} // namespace cmdline

int ParseCommandLine(int argc, char** argv, CommandLineSwitch* table, int rows, const CommandLineCallback& callback,
                     int* errorCount)
{
    if (argc < 1)
        return argc;
    int errors = 0;
    auto report = [&](const char* name, CommandLineError kind) {
        ++errors;
        if (callback)
            callback(name, kind, Format(cmdline::kMessages[kind], name));
    };

    for (int i = 0; i < rows; ++i)
        table[i].seen = false;

    int kept = 0;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        bool isSwitch = arg[0] == '-' || (arg[0] == '/' && cmdline::IsSlashSwitch(table, rows, arg + 1));
        if (!isSwitch) {
            // The target slot never lies behind slot i, so no unread argument is overwritten.
            argv[1 + kept++] = arg;
            continue;
        }
        char* text = arg + 1;
        char* value = nullptr;
        if (char* separator = strpbrk(text, ":=")) {
            *separator = 0;
            value = separator + 1;
        }
        int matches = 0;
        CommandLineSwitch* row = cmdline::Match(table, rows, text, strlen(text), matches);
        // Match may have counted longer names before or besides an exact one; comparing the
        // lengths keeps an exact name from being called ambiguous.
        if (matches == 0) {
            report(text, CLE_Unknown);
        } else if (matches > 1 && strlen(row->name) != strlen(text)) {
            report(text, CLE_Ambiguous);
        } else {
            row->seen = true;
            if (row->mode == 0) {
                if (value)
                    report(text, CLE_ValueNotAllowed);
            } else {
                // When a switch is repeated, the last value stands, even if it is null.
                row->value = value;
                if (row->mode == 2 && !value)
                    report(text, CLE_ValueRequired);
            }
        }
    }
    // Without a callback, missing switches are not counted in errorCount either.
    if (callback) {
        for (int i = 0; i < rows; ++i) {
            if (table[i].required && !table[i].seen)
                report(table[i].name, CLE_Missing);
        }
    }
    if (errorCount)
        *errorCount = errors;
    // With nothing removed this is argv[argc], so the array needs that extra slot, as main's argv
    // has.
    argv[1 + kept] = nullptr;
    return 1 + kept;
}

ProgramSwitchTable MakeProgramSwitchTable()
{
    // Rows are indexed by ProgramSwitch and must keep its order.
    return {{
        {"url", false, 2},
        {"home", false, 1},
        {"chain", false, 0},
        {"reinstall", false, 2},
        {"hideicons", false, 2},
        {"showicons", false, 2},
    }};
}
