// The toolkit's failed assertions in the running program. The toolkit's own handler
// shows a box whose Stop (or a stray click or key) ends the program with SIGTRAP; the
// program's handler instead writes each assertion once, by its file and line, to the
// error log and to the standard error, and goes on. The test programs keep their own
// handler, which fails the test.
#pragma once

#include <string>

// Makes the program's handler the toolkit's (main, before the toolkit starts).
void InstallToolkitAssertLog();

// The logged line: where the assertion failed, its condition and its message.
std::string ToolkitAssertText(const std::string& file, int line, const std::string& function,
                              const std::string& condition, const std::string& message);
