/*
 * Gives the task code its tick count, error box, exception texts and parameters. The parameters
 * live in a table of atomics, so GetParam and SetParam need no lock, and ConfirmIfEnabled asks the
 * user only while its parameter is non-zero.
 */
#include "tasks/TaskEnv.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"

#include <atomic>
#include <chrono>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>
#include <wx/defs.h>

namespace taskenv {

uint32_t TickCount()
{
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so 4294967297 ms reads as 1.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string HomePath(const std::string& name) { return name; }

bool StartLogIsOpen() { return false; }

void StartLogWriteAt(uint32_t, const std::string&) {}

void StartLogCommit() {}

void ShowErrorMessage(const std::string& text)
{
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    // Swallowing the exception lets the flag be cleared even when the box throws.
    try {
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, nullptr, "%s", text.c_str());
    } catch (...) {
    }
    showing = false;
}

std::string CurrentExceptionText()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return "Unknown exception";
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence free as the deleter; when it fails the raw
    // type name is shown.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), free);
    return Format("Unknown exception (%.100s)", status == 0 && name ? name.get() : type->name());
}

namespace {
struct ParamRow {
    std::atomic<int> value;
};
// Rows stand in the order of the Param enum, whose value is the index: VerboseLog is 4 and reads
// the fifth row.
ParamRow g_params[] = {
    {1}, // LogErrors
    {1}, // ThrottleBodyTasks
    {1}, // RasClosePrompt
    {1}, // StopTasks
    {0}, // VerboseLog
    {0}, // TaskMsgLog
    {0}, // ShowTaskStatusDetails
};
} // namespace

int GetParam(Param param) { return g_params[int(param)].value.load(std::memory_order_relaxed); }

bool ConfirmIfEnabled(Param param, uint32_t msgId)
{
    if (!GetParam(param))
        return true;
    return MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, msgId) == ID_RESULT_YES;
}

void SetParam(Param param, int value) { g_params[int(param)].value.store(value, std::memory_order_relaxed); }

} // namespace taskenv
