// What the task machinery takes from the parts of the program around it: the start
// log, the error box, the tick count and the program parameters it reads. Kept in one
// place so that the task code names each service once.
#pragma once

#include <cstdint>
#include <string>

namespace taskenv {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
uint32_t TickCount();

// The start log (pelbo.log): whether it is open, a line with a given tick count, and a
// commit that puts the written lines on disk.
bool StartLogIsOpen();
void StartLogWriteAt(uint32_t tick, const std::string& text);
void StartLogCommit();

// The program's error box: text shown as it is; while one is showing, further calls
// only beep.
void ShowErrorMessage(const std::string& text);

// The text of the exception being handled in a catch (...) block that is not a
// std::exception.
std::string CurrentExceptionText();

// The path of a file in the data directory.
std::string HomePath(const std::string& name);

// The parameters the task manager reads.
enum class Param {
    LogErrors,              // [Online] 66
    ThrottleBodyTasks,      // [Online] 70
    RasClosePrompt,         // [Online] 81
    StopTasks,              // [Confirm] 479
    VerboseLog,             // [Debugging] 773
    TaskMsgLog,             // [Debugging] 775
    ShowTaskStatusDetails,  // [Debugging] 788
};
int GetParam(Param param);
// When the confirmation parameter is on, asks the user Yes or No with the UI text of
// msgId; true when not asked or answered Yes.
bool ConfirmIfEnabled(Param param, uint32_t msgId);
// Stores a value that GetParam answers from then on (the settings file keeps it for
// the rest of the run).
void SetParam(Param param, int value);

} // namespace taskenv
