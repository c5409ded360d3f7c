/*
 * Gives each socket failure one number, one message text and one fatal-or-not verdict. Codes from
 * errno or the resolver are first mapped by the two switch functions; FindRow then looks the
 * number up in a constant table, and the text, the verdict and the thrown XError are built from
 * what it finds. The functions that read the calling thread's errno must run before another call
 * can change it.
 */
#include "tasks/net/WinSockErrors.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"

#include <cerrno>
#include <netdb.h>

namespace wserrors {

constexpr uint32_t kSourceFile = 207;
constexpr uint32_t kMsgWithCode = 11337;
constexpr uint32_t kMsgUnknown = 10799;

struct Row {
    int first;  // a range of codes
    int last;
    uint32_t msgId;  // the first code's text
    bool fatal;
    bool showCode;
    bool shared = false;  // every code of the range has the one text; else counted up
};

// In table order; the first row that holds the code answers.
constexpr Row kRows[] = {
    {0, 0, 10747, false, false},
    {10004, 10004, 10748, true, true},
    {10009, 10009, 10749, true, true},
    {10013, 10013, 10750, true, false},
    {10014, 10014, 10751, true, true},
    {10022, 10022, 10752, true, true},
    {10024, 10024, 10753, false, false},
    {10035, 10048, 10754, true, true},
    {10049, 10049, 10768, true, false},
    {10050, 10055, 10769, false, false},
    {10056, 10059, 10775, true, true},
    {10060, 10061, 10779, false, false},
    {10062, 10063, 10781, true, true},
    {10064, 10065, 10783, false, false},
    {10066, 10066, 10785, true, true},
    {10067, 10067, 10786, false, false},
    {10068, 10071, 10787, true, true},
    {10091, 10091, 10791, false, false},
    {10092, 10092, 10792, true, false},
    {10093, 10093, 10793, true, true},
    {11001, 11004, 10794, false, false},
    {20000, 20000, 11833, true, true},
    {20001, 20002, 11833, false, false, true},
};
// A code that no row holds counts as fatal and shows its number, since the text alone would not
// tell which code it was.
constexpr Row kUnknownRow = {0, 0, kMsgUnknown, true, true};

const Row& FindRow(int code, uint32_t& msgId)
{
    for (const Row& row : kRows) {
        if (code >= row.first && code <= row.last) {
            // Code 10054 falls in the row 10050 to 10055, so its text is 10769 + 4 = 10773; 20002
            // is in a shared row and keeps 11833.
            msgId = row.shared ? row.msgId : row.msgId + uint32_t(code - row.first);
            return row;
        }
    }
    msgId = kUnknownRow.msgId;
    return kUnknownRow;
}

} // namespace wserrors

std::string WinSockErrorText(int code)
{
    uint32_t msgId;
    const wserrors::Row& row = wserrors::FindRow(code, msgId);
    std::string text = Resources::GetString(msgId);
    if (row.showCode)
        text = FormatMsg(wserrors::kMsgWithCode, text.c_str(), code);
    return text;
}

// Would-block (10035) and in-progress (10036) lie in a fatal row too, so a caller has to sort
// those out before asking; 0 is not fatal.
bool IsFatalWinSockError(int code)
{
    uint32_t msgId;
    return wserrors::FindRow(code, msgId).fatal;
}

namespace wserrors {
XError ErrorOf(int code)
{
    // Does not test for 0: the callers either return on it or put 11003 in its place.
    return XError(MakeXErrorCode(2, kSourceFile, 1054), kMsgWithCode, WinSockErrorText(code));
}
} // namespace wserrors

void ThrowWinSockError(int code)
{
    if (code != 0)
        throw wserrors::ErrorOf(code);
}

void ThrowSocketCreationError(int code)
{
    throw XError(MakeXErrorCode(2, wserrors::kSourceFile, 1410), wserrors::kMsgWithCode,
                 WinSockErrorText(code ? code : WSE_NO_RECOVERY));
}

void ThrowLastWinSockError()
{
    // errno is read before anything else runs; if it is 0 the function must still throw, so 11003
    // stands in.
    int code = LastWinSockError();
    throw wserrors::ErrorOf(code ? code : WSE_NO_RECOVERY);
}

int WinSockErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;  // EWOULDBLOCK is the same value on Linux
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    // A send on a connection the peer has reset: the same failure as the reset itself.
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // A value such as ENOSYS keeps its own number, finds no table row and so ends as a fatal
    // unknown code.
    default: return error;
    }
}

int WinSockErrorFromLookup(int error)
{
    switch (error) {
    case 0: return 0;
    case EAI_NONAME: return WSE_HOST_NOT_FOUND;
#ifdef EAI_NODATA
    // The C library may leave this constant undefined, depending on the feature macros, so the
    // case is compiled only where it exists.
    case EAI_NODATA: return WSE_NO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSE_NO_DATA;
#endif
    case EAI_AGAIN: return WSE_TRY_AGAIN;
    case EAI_MEMORY: return WSE_NOBUFS;
    // errno can still be 0 here, and mapping that would report a failed look-up as success.
    case EAI_SYSTEM: return errno ? WinSockErrorFromErrno(errno) : WSE_NO_RECOVERY;
    default: return WSE_NO_RECOVERY;  // EAI_FAIL and the rest
    }
}

int LastWinSockError() { return WinSockErrorFromErrno(errno); }

// The log is tested first, so the parameter is not read while the log is closed.
bool IsSocketTraceOn() { return StartLog::IsOpen() && GetParamBool(PRM_Debugging_WinsockLog); }

void TraceWinSockResult(int error)
{
    // Returns before any text is looked up or formatted.
    if (!IsSocketTraceOn())
        return;
    if (error == 0)
        StartLog::Write("SOCK    ret OK");
    else
        StartLog::Write(Format("SOCK    ret %s", WinSockErrorText(error).c_str()));
}
