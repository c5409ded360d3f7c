/*
 * Writes a small text report when the process faults or a fatal error is raised, and later finds,
 * deletes or mails those reports. InstallCrashHandler prepares the state that the signal handler
 * reads, then hooks the signals; ReadCrashSettings later moves the reports to the data directory
 * and applies the user's switches. Signal faults and ReportFatalError both end in WriteReport,
 * with g_inProgress letting one report run at a time. The file name carries the local time, and
 * CrashReportStamp reads it back as a sortable stamp. Age and "already handled" are decided by
 * comparing these stamps, not by file times.
 */
#include "shell/diagnostics/CrashReport.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/DirList.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/ComposeService.h"
#include "shell/app/ProductTexts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace crashrep {

// Only the mail text uses this. The age at which reports are deleted comes from the cutoff passed
// to FindNewCrashReports, so change both together.
constexpr int kKeepDays = 10;
constexpr size_t kDirSize = 4096;
constexpr int kMaxFrames = 64;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler reads is fixed before a fault: no allocation, no locale and
// no time-zone data are touched on the way out.
char g_directory[kDirSize];
// On by default, so a fault before the settings are read still leaves a report.
std::atomic<bool> g_doCrashDumps{true};
int g_failExceptionsMode = 0;
bool g_failThrows = false;
long g_utcOffset = 0;  // seconds east of UTC, taken when the settings are read
// Claimed with exchange, so of two threads or nested faults just one gets to write.
std::atomic<bool> g_inProgress{false};
// A stack overflow leaves no room for a handler on the thread's own stack, so the handler runs on
// this one.
alignas(16) char g_altStack[64 * 1024];

// ---- async-signal-safe text building ----

struct Out {
    // Text that does not fit is cut silently; one byte is kept back so that the buffer stays
    // NUL-terminated.
    char buffer[1024];
    size_t used = 0;
    void Add(const char* text)
    {
        while (*text && used < sizeof buffer - 1)
            buffer[used++] = *text++;
        buffer[used] = 0;
    }
    // Collects digits lowest first, pads, then copies them in reverse: 0xbeef with 8 digits gives
    // "0000beef". minDigits is a minimum, so wider addresses keep all their digits; it must not
    // exceed the 17 places of the array.
    void Hex(uint64_t value, int minDigits, bool upper)
    {
        char digits[17];
        int n = 0;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            digits[n++] = set[value & 15];
            value >>= 4;
        } while (value && n < 16);
        while (n < minDigits)
            digits[n++] = '0';
        while (n > 0 && used < sizeof buffer - 1)
            buffer[used++] = digits[--n];
        buffer[used] = 0;
    }
    void Dec(long value, int minDigits)
    {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        // Negating as unsigned also works for the smallest long, whose positive value a long
        // cannot hold.
        unsigned long v = negative ? 0ul - (unsigned long)value : (unsigned long)value;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        while (n < minDigits)
            digits[n++] = '0';
        if (negative && used < sizeof buffer - 1)
            buffer[used++] = '-';
        while (n > 0 && used < sizeof buffer - 1)
            buffer[used++] = digits[--n];
        buffer[used] = 0;
    }
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(long days, int& year, int& month, int& day)
{
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of a counted year. Day
    // 0 becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of that year, month
    // index 10, which comes out as 1 January 1970.
    days += 719468;
    // Division truncates toward zero; the correction rounds negative days down to the earlier era.
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year counted from March, so they belong to the next civil year.
    year = int(y + (month <= 2));
}

void LocalFields(int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long local = long(now.tv_sec) + g_utcOffset;
    // Rounds down for times before 1970: -1 gives day -1 and rest 86399, that is 23:59:59.
    long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long rest = local - days * 86400;
    CivilFromDays(days, year, month, day);
    hour = int(rest / 3600);
    minute = int(rest / 60 % 60);
    second = int(rest % 60);
}

// CrashReportStamp and the build lookup in ActOnCrashReports depend on this layout, for example
// "pelbo-1218.0000beef-2030-0102-030405.dmp". Fixed-width date and time fields make the stamp sort
// by time.
void BuildName(Out& out, uintptr_t address, int year, int month, int day, int hour, int minute, int second)
{
    out.Add("pelbo-1218.");
    out.Hex(address, 8, false);
    out.Add("-");
    out.Dec(year, 4);
    out.Add("-");
    out.Dec(month, 2);
    out.Dec(day, 2);
    out.Add("-");
    out.Dec(hour, 2);
    out.Dec(minute, 2);
    out.Dec(second, 2);
    out.Add(".dmp");
}

void WriteAll(int fd, const char* text, size_t length)
{
    // write may take only part of the text or be interrupted by a signal; any other failure gives
    // up and leaves the report short.
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, strlen(text)); }

// Writes the report file: the fatal-report text with its lines, the code, the
// address, the build and the backtrace. Only async-signal-safe calls; nothing of
// the program's memory beyond these words.
void WriteReport(const char* const* lines, size_t lineCount, int signal, uint32_t code, uintptr_t address,
                 bool withBacktrace)
{
    int year, month, day, hour, minute, second;
    LocalFields(year, month, day, hour, minute, second);
    Out path;
    path.Add(g_directory);
    BuildName(path, address, year, month, day, hour, minute, second);
    // Readable by the owner only, and a symbolic link under that name is refused. A second report
    // with the same address and second replaces the first.
    int fd = open(path.buffer, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    WriteText(fd, "A fatal application error has occurred:\n\n");
    for (size_t i = 0; i < lineCount; ++i) {
        WriteText(fd, "    ");
        WriteText(fd, lines[i]);
        size_t length = strlen(lines[i]);
        // The length test comes first, as an empty line has no last character to look at.
        if (length == 0 || lines[i][length - 1] != '\n')
            WriteText(fd, "\n");
    }
    Out facts;
    facts.Add("\nException code: 0x");
    facts.Hex(code, 8, true);
    facts.Add(" (");
    facts.Add(GetExceptionName(code));
    facts.Add(")\nSignal: ");
    facts.Dec(signal, 1);
    facts.Add("\nAddress: 0x");
    facts.Hex(address, 8, true);
    facts.Add("\nBuild: 1218 (7.20)\n");
    WriteText(fd, facts.buffer);
    if (withBacktrace) {
        WriteText(fd, "\nBacktrace:\n");
        void* frames[kMaxFrames];
        int count = backtrace(frames, kMaxFrames);
        // Writes the symbols straight to the descriptor; backtrace_symbols would allocate, which
        // may deadlock or fault again inside a handler.
        backtrace_symbols_fd(frames, count, fd);
    }
    // The callers may end the process right after this.
    fsync(fd);
    close(fd);
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    if (!g_doCrashDumps.load() || g_inProgress.exchange(true)) {
        // Reports off, or a fault during the report: the system's default path.
        if (!g_doCrashDumps.load()) {
            ::signal(signal, SIG_DFL);
            raise(signal);
        }
        _exit(1);
    }
    // An abort has no fault address; si_addr means nothing for it.
    uintptr_t address = signal == SIGABRT ? 0 : uintptr_t(info->si_addr);
    uintptr_t sp = 0;
#if defined(__x86_64__)
    // Elsewhere sp stays 0, which switches off the stack overflow test, and such a fault is
    // reported as a memory access violation.
    if (context)
        sp = uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#else
    (void)context;
#endif
    uint32_t code = ExceptionCodeForSignal(signal, info->si_code, address, sp);
    Out line;
    line.Add(GetExceptionName(code));
    line.Add(" (at address 0x");
    line.Hex(address, 8, true);
    line.Add(")");
    const char* lines[] = {line.buffer};
    WriteReport(lines, 1, signal, code, address, true);
    // Returning would run the faulting instruction again. _exit also skips exit handlers and
    // static destructors, which could touch damaged state.
    _exit(1);
}

// Searched from the top by GetExceptionName. The abort code has no row, so an abort is reported as
// "Internal error".
constexpr struct {
    uint32_t code;
    const char* name;
} kNames[] = {
    {0x80000001, "Guard page violation"},
    {0x80000002, "Data type misalignment"},
    {0x80000003, "Breakpoint encountered"},
    {0x80000004, "Single Step"},
    {0xC0000005, "Memory access violation"},
    {0xC0000006, "Memory page access error"},
    {0xC0000008, "Invalid handle"},
    {0xC000001D, "Illegal instruction"},
    {0xC0000025, "Noncontinuable exception"},
    {0xC0000026, "Invalid disposition"},
    {0xC000008C, "Array bounds exceeded"},
    {0xC000008D, "Invalid floating point operand"},
    {0xC000008E, "Floating point divided by zero"},
    {0xC000008F, "Inexact floating point result"},
    {0xC0000090, "Floating point error"},
    {0xC0000091, "Floating point overflow"},
    {0xC0000092, "Floating point stack overflow"},
    {0xC0000093, "Floating point underflow"},
    {0xC0000094, "Integer divide by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Privileged instruction"},
    {0xC00000FD, "Stack overflow"},
};

// abort() on the program's original platform ends with this status.
constexpr uint32_t kAbortCode = 0x40000015;

// WriteReport appends the file name without a separator, so the directory must end with one.
// Longer paths are cut to 4095 characters.
void SetDirectory(const std::string& directory)
{
    size_t n = std::min(directory.size(), kDirSize - 1);
    memcpy(g_directory, directory.data(), n);
    g_directory[n] = 0;
}

// Done ahead of time because localtime_r may take locks and load zone data, which a signal handler
// must not do.
long CurrentUtcOffset()
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

} // namespace crashrep

// Called from the signal handler: it returns string literals and must not allocate.
const char* GetExceptionName(uint32_t code)
{
    for (const auto& row : crashrep::kNames)
        if (row.code == code)
            return row.name;
    return "Internal error";
}

uint32_t ExceptionCodeForSignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer)
{
    switch (signal) {
    case SIGSEGV: {
        // A fault within a guard's reach below the stack pointer ran off the stack.
        constexpr uintptr_t kReach = 64 * 1024;
        // With the stack pointer at 0x100000, fault addresses from 0xF0000 to 0x100100 count as
        // stack overflow. A pointer of 0 means it is unknown.
        if (stackPointer && faultAddress <= stackPointer + 256 && faultAddress + kReach >= stackPointer)
            return 0xC00000FD;
        return 0xC0000005;
    }
    case SIGBUS: return 0xC0000006;
    case SIGILL: return code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC000008D;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
        }
    case SIGABRT: return crashrep::kAbortCode;
    default: return 0;
    }
}

// The directory, the offset and the alternate stack are set before the signals are hooked, because
// a fault may arrive right after that.
void InstallCrashHandler()
{
    // Provisional: reports go here until ReadCrashSettings switches to the data directory.
    crashrep::SetDirectory(ProgramDirPath());
    crashrep::g_utcOffset = crashrep::CurrentUtcOffset();
    // The first backtrace loads the unwinder: done here, never in the handler.
    void* frames[2];
    backtrace(frames, 2);
    stack_t stack{};
    stack.ss_sp = crashrep::g_altStack;
    stack.ss_size = sizeof crashrep::g_altStack;
    // Applies to the calling thread only.
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = crashrep::OnFault;
    // SA_SIGINFO supplies the info and context that OnFault reads; without SA_ONSTACK the
    // alternate stack would stay unused.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Other signals are not held back during a report; a different fault then enters OnFault again
    // and ends at the g_inProgress test.
    sigemptyset(&action.sa_mask);
    for (int signal : crashrep::kSignals)
        sigaction(signal, &action, nullptr);
}

void ReadCrashSettings()
{
    crashrep::g_doCrashDumps = GetParamBool(PRM_Debugging_DoCrashDumps);
    crashrep::g_failExceptionsMode = GetParamInt(PRM_Debugging_FailExceptionsMode);
    crashrep::g_failThrows = GetParamBool(PRM_Debugging_FailThrows);
    // Read as the other platform's settings are; nothing here acts on them.
    (void)GetParamInt(PRM_Debugging_BadHandlesMode);
    (void)GetParamInt(PRM_Debugging_DumpType);
    (void)GetParamBool(PRM_Debugging_UseVectoredHandler);
    crashrep::SetDirectory(HomePath());
    crashrep::g_utcOffset = crashrep::CurrentUtcOffset();
}

std::string CrashReportName(uintptr_t faultAddress, int year, int month, int day, int hour, int minute, int second)
{
    crashrep::Out out;
    crashrep::BuildName(out, faultAddress, year, month, day, hour, minute, second);
    return out.buffer;
}

// Turns "pelbo-1218.0000beef-2030-0102-030405.dmp" into "20300102030405". The search for the dash
// starts after the prefix, so it finds the one behind the address. Other names give an empty
// string, which keeps foreign .dmp files from being offered or deleted.
std::string CrashReportStamp(const std::string& fileName)
{
    std::string name = fileName.substr(fileName.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0)
        name.resize(name.size() - 4);
    if (name.compare(0, 6, "pelbo-") != 0)
        return {};
    size_t dash = name.find('-', 6);
    if (dash == std::string::npos)
        return {};
    std::string stamp;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] != '-')
            stamp += name[i];
    if (stamp.size() != 14 || stamp.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return stamp;
}

// False means reports are off and nothing was written. With exitProcess set, a written report does
// not return.
bool ReportFatalError(const std::vector<std::string>& lines, bool exitProcess)
{
    if (!crashrep::g_doCrashDumps.load())
        return false;
    // Another report is already being written: this one is dropped but counts as reported.
    if (crashrep::g_inProgress.exchange(true))
        return true;
    // The pointers borrow from lines, which outlives the WriteReport call.
    std::vector<const char*> texts;
    for (const std::string& line : lines)
        texts.push_back(line.c_str());
    crashrep::WriteReport(texts.data(), texts.size(), 0, 0, 0, false);
    if (exitProcess)
        _exit(1);
    // Freed again so that later errors can be reported.
    crashrep::g_inProgress = false;
    return true;
}

// Comes back when reports are off or another one is in progress, so callers must cope with a
// return. A null file leaves out the heading line.
void ReportAssertion(const char* file, int line, const char* expression, const std::string& text)
{
    std::vector<std::string> lines;
    if (file) {
        char first[1024];
        // The limits keep the line at 933 characters at most, within the buffer.
        snprintf(first, sizeof first, "%.300s(%d): Assertion failed: %.600s", file, line,
                 expression ? expression : "");
        lines.push_back(first);
    }
    lines.push_back(text);
    ReportFatalError(lines, true);
}

void ReportException(const std::exception& error)
{
    if (crashrep::g_failThrows)
        ReportAssertion("crash.cpp", 981, "Exception", error.what());
    // Throws a new runtime_error with the same text, so handlers for the original type do not
    // catch it. It is also reached with g_failThrows set, when ReportAssertion returns.
    throw std::runtime_error(error.what());
}

std::string GetCurrentExceptionText()
{
    // No first-chance handler exists here: no code was seen.
    std::string name = GetExceptionName(0);
    if (crashrep::g_failExceptionsMode == 1)
        ReportAssertion("crash.cpp", 960, "Exception", name);
    else if (crashrep::g_failExceptionsMode == 2)
        ReportFatalError({name}, true);
    return name;
}

// Has the 14-digit form of CrashReportStamp, so comparing the two as strings compares the times. A
// day counts as 86400 seconds.
std::string LocalStamp(int daysAgo)
{
    time_t when = time(nullptr) - time_t(daysAgo) * 86400;
    tm local{};
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::vector<std::string> FindNewCrashReports(const std::string& cutoffStamp)
{
    // The stamp of the latest report already dealt with; when it is empty, every stamp is later.
    std::string newest = GetParamString(PRM_Debugging_NewestDmpFile);
    std::vector<std::string> found;
    // Only the data directory: the program's directory is not ours to clean.
    std::vector<platform::FindRecord> entries;
    platform::ListDirectory(HomePath(), entries);
    for (const platform::FindRecord& entry : entries) {
        const std::string& name = entry.name;
        if (entry.directory || entry.link || name.size() < 5 || name.compare(name.size() - 4, 4, ".dmp") != 0)
            continue;
        std::string stamp = CrashReportStamp(name);
        if (stamp.empty())
            continue;
        std::string path = HomePath(name);
        // Age is tested first, so an old report is deleted whether or not it was ever handled. A
        // report exactly at the cutoff stays.
        if (stamp < cutoffStamp) {
            unlink(path.c_str());
            StartLog::Write("old crash report deleted: " + name);
        } else if (stamp > newest) {
            found.push_back(path);
        }
    }
    return found;
}

// The numbers are those of CrashDumpDlg::CHOICE. 1 (later) reaches the default branch and changes
// nothing, so the reports are offered again until they pass the cutoff.
void ActOnCrashReports(int choice, const std::vector<std::string>& reports)
{
    // Stores the latest stamp of the list, so these reports and all earlier ones are no longer
    // offered; the files stay. An empty list would clear the mark.
    auto markHandled = [&reports] {
        std::string newest;
        for (const std::string& path : reports)
            newest = std::max(newest, CrashReportStamp(path));
        SetParamString(PRM_Debugging_NewestDmpFile, newest);
        CommitParams();
    };
    switch (choice) {
    case 0: {
        NewMessageRequest request;
        request.mail = true;
        request.recipient = kCrashReportAddress;
        // The build is the second "-"-separated word of the first report's name (of the
        // name alone: a directory may hold dashes of its own).
        std::string build;
        std::string first = reports.empty() ? std::string() : reports.front();
        first = first.substr(first.find_last_of('/') + 1);
        size_t dash = first.find('-');
        // For "pelbo-1218.0000beef-2030-0102-030405.dmp" this gives "1218.0000beef", the address
        // included. Without a second dash, the rest of the name is taken.
        if (dash != std::string::npos)
            build = first.substr(dash + 1, first.find('-', dash + 1) - dash - 1);
        char subject[128];
        if (!build.empty())
            snprintf(subject, sizeof subject, "%s (build %.20s)", "Crash Dump Report", build.c_str());
        else
            snprintf(subject, sizeof subject, "%s", "Crash Dump Report");
        request.subject = subject;
        request.body = FormatMsg(11101, crashrep::kKeepDays);
        request.attachments = reports;
        // Marked only once the message has opened; otherwise the reports would not be offered
        // again although nothing was mailed.
        if (OpenNewMessage(request))
            markHandled();
        break;
    }
    case 2:
        // No mark is needed, since deleted files are not found again; one that could not be
        // deleted is offered next time.
        for (const std::string& path : reports)
            unlink(path.c_str());
        break;
    case 3: markHandled(); break;
    default: break;
    }
}
