/*
 * Keeps one optional callback for each start-up and shut-down step, plus single callbacks for the
 * exit questions, the zone module's consent, the out-box's offer and the splash screen. Subsystems
 * put their callbacks in through the Set functions, and the Run and Ask functions call them or
 * fall back to a default answer when none is there. The order of the steps is the caller's affair:
 * nothing here runs one step after another. The tables are indexed by the enum values, so Count is
 * a size and not a valid step.
 */
#include "shell/app/AppSteps.h"

#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "settings/Params.h"

#include <array>
#include <string>
#include <utility>

namespace appsteps {

// Function-local statics: higher folders register their steps from static
// initialisers, which may run before this file's globals are constructed.
std::array<StartupHook, size_t(StartupStep::Count)>& StartupHooks()
{
    static std::array<StartupHook, size_t(StartupStep::Count)> hooks;
    return hooks;
}
std::array<ShutdownHook, size_t(ShutdownStep::Count)>& ShutdownHooks()
{
    static std::array<ShutdownHook, size_t(ShutdownStep::Count)> hooks;
    return hooks;
}
ExitQuestionsHook g_exitQuestions;
// The zone module registers it from a static object too.
MayExitHook& MayExit()
{
    static MayExitHook hook;
    return hook;
}
// Registered by a static object of a higher folder, which may start before this file.
ExitSendHook& ExitSend()
{
    static ExitSendHook hook;
    return hook;
}
std::function<void()> g_splashCloser;

// Indexed by StartupStep, so the names must stand in the order of the enum.
const char* const kStartupNames[] = {
    "character sets", "fonts", "URL manager", "MIME types", "server lists", "HTML display", "desks",
    "zone module", "out-box", "old address book import", "address book upgrade", "dial-up", "document windows",
    "automatic address import", "first-run setup", "group lists", "personas", "spelling check", "update check",
    "service offer", "start-up notices", "default programs", "mail checking", "pending URLs", "splash screen",
};
// Checks the number of names but not their order: a step added without a name stops the build,
// while two swapped names would compile and mislabel the start log.
static_assert(std::size(kStartupNames) == size_t(StartupStep::Count));

const char* const kShutdownNames[] = {
    "DDE server", "spelling", "temporary files", "mail checking", "purge desks", "empty Trash and Junk",
    "compress folders", "out-box", "search history", "zone module", "group search history", "help", "MAPI",
    "dial-up",
};
static_assert(std::size(kShutdownNames) == size_t(ShutdownStep::Count));

} // namespace appsteps

StartupHook SetStartupHook(StartupStep step, StartupHook hook)
{
    // The old hook is moved out before its slot is overwritten, so the caller can restore it
    // later.
    StartupHook old = std::move(appsteps::StartupHooks()[size_t(step)]);
    appsteps::StartupHooks()[size_t(step)] = std::move(hook);
    return old;
}

ShutdownHook SetShutdownHook(ShutdownStep step, ShutdownHook hook)
{
    ShutdownHook old = std::move(appsteps::ShutdownHooks()[size_t(step)]);
    appsteps::ShutdownHooks()[size_t(step)] = std::move(hook);
    return old;
}

int RunStartupStep(StartupStep step, int missingResult)
{
    const StartupHook& hook = appsteps::StartupHooks()[size_t(step)];
    if (!hook) {
        // A missing step is no error. The caller picks the answer that suits the step: for
        // FirstRun the default 0 would mean cancelled, so going on without that hook takes a
        // missingResult of 1.
        StartLog::Write(std::string("start-up step skipped (not available): ") + StartupStepName(step));
        return missingResult;
    }
    // Written before the hook runs, so if a step hangs or crashes its name is already in the log.
    StartLog::Write(std::string("start-up: ") + StartupStepName(step));
    return hook();
}

void RunShutdownStep(ShutdownStep step, const ExitOptions& options)
{
    const ShutdownHook& hook = appsteps::ShutdownHooks()[size_t(step)];
    if (!hook) {
        StartLog::Write(std::string("shut-down step skipped (not available): ") + ShutdownStepName(step));
        return;
    }
    StartLog::Write(std::string("shut-down: ") + ShutdownStepName(step));
    // The hook gets the options as const: it can read what the exit asks for but not change it for
    // later steps.
    hook(options);
}

const char* StartupStepName(StartupStep step) { return appsteps::kStartupNames[size_t(step)]; }

const char* ShutdownStepName(ShutdownStep step) { return appsteps::kShutdownNames[size_t(step)]; }

ExitQuestionsHook SetExitQuestionsHook(ExitQuestionsHook hook)
{
    ExitQuestionsHook old = std::move(appsteps::g_exitQuestions);
    appsteps::g_exitQuestions = std::move(hook);
    return old;
}

int AskExitQuestions(ExitOptions& options)
{
    // A registered hook takes over completely, and the settings below are then not read here.
    if (appsteps::g_exitQuestions)
        return appsteps::g_exitQuestions(options);
    // Only these two fields are filled from the settings; the Trash and Junk fields keep what the
    // caller put in them.
    options.PurgeOnExit = GetParamBool(PRM_Purging_PurgeOnExit);
    options.CompressOnExit = GetParamBool(PRM_Purging_CompressOnExit);
    return ID_RESULT_YES;
}

MayExitHook SetMayExitHook(MayExitHook hook) { return std::exchange(appsteps::MayExit(), std::move(hook)); }

// The empty test comes first because calling an empty std::function throws std::bad_function_call.
bool MayExitNow() { return !appsteps::MayExit() || appsteps::MayExit()(); }

ExitSendHook SetExitSendHook(ExitSendHook hook) { return std::exchange(appsteps::ExitSend(), std::move(hook)); }

// No lets the exit go on without sending, as only Cancel keeps the program running.
int AskExitSend() { return appsteps::ExitSend() ? appsteps::ExitSend()() : int(ID_RESULT_NO); }

void SetSplashWindowCloser(std::function<void()> closer) { appsteps::g_splashCloser = std::move(closer); }

void CloseSplashWindow()
{
    // Moved out and cleared before the call, so a closer that leads back here finds nothing to
    // run, and a new closer set meanwhile is kept. The explicit null is needed because a
    // moved-from std::function is not guaranteed to be empty.
    std::function<void()> closer = std::move(appsteps::g_splashCloser);
    appsteps::g_splashCloser = nullptr;
    if (closer)
        closer();
}
