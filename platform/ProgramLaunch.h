// Starting another program from a command template the user configured (a browser,
// an application for a kind of attachment). The template is split into an argument
// vector before anything is put into it and the program is started from that vector,
// never through a shell: a file name or a web address stays one argument whatever it
// holds (blanks, quotes, "$(...)", ";"), so no outside text can add arguments or
// commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// A program and its arguments, in the program's ANSI text; element 0 is the program
// (a name looked up on the PATH, or a path).
using CommandArgs = std::vector<std::string>;

// Builds the command for a template and an argument:
// - the template is split into words at blanks and tabs; double quotes group blanks
//   into a word and are removed ("" alone is an empty word);
// - environment variables in the template ("$VAR", "${VAR}", "%VAR%") are replaced by
//   their values, which stay inside their word; an unset variable is left as written.
//   The argument is never expanded;
// - the first "%1" is replaced by the argument inside the word that holds it (later
//   ones stay as written); without "%1" the argument becomes one more word unless
//   noAppend is set (an empty argument adds nothing).
// There is no limit on the length of the template or the argument.
CommandArgs BuildCommandLine(const std::string& commandTemplate, const std::string& argument, bool noAppend);

// The command as one line for messages: words holding blanks or quotes, and empty
// ones, in double quotes.
std::string CommandLineText(const CommandArgs& command);

// Starts the program without waiting for it; 0 when it started, else the errno value
// (ENOENT for a program that is not there, EACCES for one that may not run, EINVAL for
// an empty command). A program that started is reaped in the background.
int SpawnProgram(const CommandArgs& command);

// What SpawnProgram calls: the system's start by default. Tests install one that
// records the command (and answers 0 or an errno value) so that nothing runs. Returns
// the previous spawner; an empty function restores the system's.
using ProgramSpawner = std::function<int(const CommandArgs& command)>;
ProgramSpawner SetProgramSpawner(ProgramSpawner spawner);

} // namespace platform
