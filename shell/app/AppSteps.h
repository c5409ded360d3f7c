// The steps of start-up and shut-down that belong to other subsystems. Each
// subsystem registers its step here when it is built; the application runs the steps
// in its fixed order, and a step nobody registered is skipped and named in the start
// log.
#pragma once

#include <cstdint>
#include <functional>

enum class StartupStep {
    Charsets,
    Fonts,
    UrlManager,
    MimeTypes,
    ServerLists,
    HtmlDisplay,
    Desks,
    ZoneModule,
    Outbox,
    AddressBookImport,
    AddressBookUpgrade,
    DialUp,
    RestoreDocuments,     // the document windows open at the last exit
    AutoAddressImport,
    FirstRun,             // 0 cancelled (exit), 1 continue, 2 continue and get the group lists; +4: a window was shown
    GettingGroups,        // the group directory window and the list retrieval
    Personas,             // 0 continue, 2 continue (a window was shown), else exit
    SpellingCheck,        // 1 when a window was shown
    UpdateCheck,          // 1 when a window was shown
    ServiceOffer,         // 1 when a window was shown
    StartupNotices,
    DefaultPrograms,
    MailChecking,
    PendingUrls,
    SplashScreen,
    Count
};

enum class ShutdownStep {
    DdeServer,
    Spelling,
    TempFiles,
    MailChecking,
    PurgeDesks,
    EmptyTrashAndJunk,
    CompressFolders,
    Outbox,
    SearchHistory,
    ZoneModule,
    GroupSearchHistory,
    Help,
    Mapi,
    DialUp,
    Count
};

// What the exit asks of the shut-down.
struct ExitOptions {
    int32_t Valid = 0;
    bool Immediate = false;
    bool PurgeOnExit = false;
    bool EmptyTrash = false;
    int32_t TrashDaysToKeep = 0;
    bool EmptyJunk = false;
    int32_t JunkDaysToKeep = 0;
    bool CompressOnExit = false;
    bool Unused = false;

    ExitOptions() = default;
    explicit ExitOptions(bool immediate) : Valid(1), Immediate(immediate) {}
    ExitOptions(bool immediate, bool purge, bool emptyTrash, int32_t trashDays, bool emptyJunk, int32_t junkDays,
                bool compress)
        : Valid(1), Immediate(immediate), PurgeOnExit(purge), EmptyTrash(emptyTrash), TrashDaysToKeep(trashDays),
          EmptyJunk(emptyJunk), JunkDaysToKeep(junkDays), CompressOnExit(compress)
    {
    }
};

using StartupHook = std::function<int()>;
using ShutdownHook = std::function<void(const ExitOptions&)>;

// Registers (or, with an empty function, removes) the step's hook; returns the
// previous one.
StartupHook SetStartupHook(StartupStep step, StartupHook hook);
ShutdownHook SetShutdownHook(ShutdownStep step, ShutdownHook hook);

// Runs the step's hook; without one the step is named in the start log as skipped
// and missingResult is the answer.
int RunStartupStep(StartupStep step, int missingResult = 0);
void RunShutdownStep(ShutdownStep step, const ExitOptions& options);

const char* StartupStepName(StartupStep step);
const char* ShutdownStepName(ShutdownStep step);

// The questions of the exit (purge, compress, empty Trash and Junk), answered by the
// store's owner: Yes (5103) keeps the chosen housekeeping, No (5104) exits without
// it, anything else cancels. Without a hook: Yes with the settings as they stand.
using ExitQuestionsHook = std::function<int(ExitOptions& options)>;
ExitQuestionsHook SetExitQuestionsHook(ExitQuestionsHook hook);
int AskExitQuestions(ExitOptions& options);
// Whether the zone module lets the program exit now; true without a hook.
using MayExitHook = std::function<bool()>;
MayExitHook SetMayExitHook(MayExitHook hook);
bool MayExitNow();

// The out-box's offer, as the program closes, to send the messages that wait: Cancel
// (5101) keeps the program running. Without a hook the exit goes on.
using ExitSendHook = std::function<int()>;
ExitSendHook SetExitSendHook(ExitSendHook hook);
int AskExitSend();

// The splash screen's closer, registered by whoever shows it; CloseSplashWindow runs
// it once and forgets it.
void SetSplashWindowCloser(std::function<void()> closer);
void CloseSplashWindow();
