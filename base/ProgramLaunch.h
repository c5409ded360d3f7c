// Starting a program from a command (platform/ProgramLaunch.h builds it from a
// template), with the error text the user sees when it cannot start.
#pragma once

#include "platform/ProgramLaunch.h"

#include <string>

// Starts the command without waiting for it. True when it started; otherwise
// errorText is message 11138 with the command line and the result is false. Callers
// that must not fail raise an XError with that text.
bool LaunchProgram(const platform::CommandArgs& command, std::string& errorText);
