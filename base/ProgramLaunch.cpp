/*
 * Maps the zero result of SpawnProgram to true and any other result to message 11138.
 */
#include "base/ProgramLaunch.h"

#include "base/Format.h"

bool LaunchProgram(const platform::CommandArgs& command, std::string& errorText)
{
    if (platform::SpawnProgram(command) == 0)
        return true;
    errorText = FormatMsgStr(11138, platform::CommandLineText(command).c_str());
    return false;
}
