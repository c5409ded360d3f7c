// Crash reports. A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) ends the program
// through a handler on an alternate stack that writes a plain-text report into the
// data directory and exits; it shows no box and holds no message text (a memory image
// would carry passwords). The next start offers the new reports. Assertion reports
// take the same road.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Installs the signal handlers (the application object's constructor).
void InstallCrashHandler();
// Reads the [Debugging] crash settings and fixes the report directory: the data
// directory (the program's directory until it is known). The vectored-handler and
// bad-handle settings are read and change nothing here.
void ReadCrashSettings();

// The 23 names by exception code; any other code gives "Internal error".
const char* GetExceptionName(uint32_t code);
// The exception code that stands for a signal and its si_code; the address helps
// tell a stack overflow (a fault near the stack pointer).
uint32_t ExceptionCodeForSignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer);

// "pelbo-1218." + address as "%08lx" + "-yyyy-MMdd-HHmmss.dmp", of the local time
// given as its fields.
std::string CrashReportName(uintptr_t faultAddress, int year, int month, int day, int hour, int minute, int second);
// The "yyyyMMddHHmmss" stamp of a report's file name (with or without directory and
// extension); empty when the name is not one of ours.
std::string CrashReportStamp(const std::string& fileName);

// Writes a report (lines, no exception) and, with exitProcess, ends the process with
// exit code 1. False when crash reports are off; true when a report ran or one
// already runs.
bool ReportFatalError(const std::vector<std::string>& lines, bool exitProcess);
// "%.300s(%d): Assertion failed: %.600s" and the text; ends the process.
void ReportAssertion(const char* file, int line, const char* expression, const std::string& text);
// Caught in the background threads: with [Debugging] FailThrows an assertion report,
// else rethrown as a plain exception with the same message.
void ReportException(const std::exception& error);
// The name of the last exception code seen (none on this platform: "Internal error");
// FailExceptionsMode 1 reports it as an assertion first, 2 as a fatal error.
std::string GetCurrentExceptionText();

// Start-up: deletes reports older than 10 days in the data directory and offers the
// reports newer than [Debugging] NewestDmpFile; true when the dialog was shown.
bool CheckCrashDumps();
// The reports CheckCrashDumps would offer now (after deleting the old ones), oldest
// first, as full paths.
std::vector<std::string> FindNewCrashReports(const std::string& cutoffStamp);
// The local time as "yyyyMMddHHmmss", daysAgo days before now.
std::string LocalStamp(int daysAgo);

// What the crash-dump dialog's choice does with the listed reports: 0 mail them
// (through the composer; kept while there is none), 1 nothing, 2 delete, 3 mark
// handled.
void ActOnCrashReports(int choice, const std::vector<std::string>& reports);
