// The socket layer's error codes and their texts. The program speaks the classic
// socket error numbers (10000 and up for socket calls, 11001 to 11004 for name
// look-ups, 20000 to 20002 for failures the protocol layer detects itself); the
// system's errno and getaddrinfo codes are mapped onto them, so every text, every
// fatal decision and every stored error kind stays the same whatever system runs.
#pragma once

#include <cstdint>
#include <string>

enum WinSockErrorCode : int {
    WSE_OK = 0,
    WSE_INTR = 10004,
    WSE_BADF = 10009,
    WSE_ACCES = 10013,
    WSE_FAULT = 10014,
    WSE_INVAL = 10022,
    WSE_MFILE = 10024,
    WSE_WOULDBLOCK = 10035,
    WSE_INPROGRESS = 10036,
    WSE_ALREADY = 10037,
    WSE_NOTSOCK = 10038,
    WSE_CONNABORTED = 10053,
    WSE_CONNRESET = 10054,
    WSE_NOBUFS = 10055,
    WSE_TIMEDOUT = 10060,
    WSE_CONNREFUSED = 10061,
    WSE_HOST_NOT_FOUND = 11001,
    WSE_TRY_AGAIN = 11002,
    WSE_NO_RECOVERY = 11003,
    WSE_NO_DATA = 11004,
    // The protocol layer's own error kinds.
    WSE_PROTOCOL = 20000,
    WSE_PROTOCOL_TIMEOUT = 20001,
    WSE_PROTOCOL_REPLY = 20002,
};

// The error table's text of the code; for codes whose row says so, the code is
// appended through message 11337. Unknown codes get message 10799 and the code.
std::string WinSockErrorText(int code);
// Retrying the connection cannot help.
bool IsFatalWinSockError(int code);
// Nothing for 0; otherwise throws XError with message 11337 and the code's text.
void ThrowWinSockError(int code);
// A socket that could not be made: the error (11003 when the system gave none), under
// the creation's own error code.
[[noreturn]] void ThrowSocketCreationError(int code);
// The calling thread's errno as a socket error code, thrown.
[[noreturn]] void ThrowLastWinSockError();

// Maps an errno value of a socket call onto the socket error numbers; errno values
// without a counterpart are passed through unchanged (their text is the unknown
// code's).
int WinSockErrorFromErrno(int error);
// The same for a getaddrinfo/getnameinfo result (EAI_…); EAI_SYSTEM reads errno.
int WinSockErrorFromLookup(int error);
// The calling thread's errno, mapped.
int LastWinSockError();

// Socket and look-up trace lines go to the start log only while it is open and
// [Debugging] WinsockLog is on.
bool IsSocketTraceOn();
// Writes "SOCK    ret OK" for 0, otherwise "SOCK    ret " and the error's text.
void TraceWinSockResult(int error);
