// The program's one exception type for application errors.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <stdexcept>
#include <string>

class wxWindow;

// Where an error was raised: component (top 8 bits: 1 for the scanners, parsers,
// dates and timers of the base library, 2 for everything else), source-file number
// (next 9 bits) and line (low 15 bits). Shown to the user, never looked up.
using XErrorCode = uint32_t;

constexpr XErrorCode MakeXErrorCode(uint32_t component, uint32_t file, uint32_t line)
{
    return (component << 24) | ((file & 0x1FF) << 15) | (line & 0x7FFF);
}

// "[ccc.fff.lllll]": always 15 characters.
std::string FormatErrorCode(XErrorCode code);

class XError : public std::runtime_error {
public:
    // The text is the UI string of msgId; ids -1/-2 give "Internal error" and an id
    // without text "Unknown error", both followed by the bracketed code.
    XError(XErrorCode code, int32_t msgId);
    // The caller's text, unchanged (usually FormatMsg of the same id).
    XError(XErrorCode code, int32_t msgId, const std::string& text);
    XError(const XError&) = default;
    XError& operator=(const XError&) = default;
    ~XError() override;

    std::string GetText() const { return what(); }
    int32_t GetMsgId() const { return m_msgId; }
    XErrorCode GetCode() const { return m_code; }

    // A heap copy owned by the caller.
    virtual XError* Clone() const;
    // Throws a copy as an XError.
    [[noreturn]] virtual void Throw() const;

private:
    static std::string TextFor(XErrorCode code, int32_t msgId);

    XErrorCode m_code;
    int32_t m_msgId;
};

// Message boxes. `style` is a set of wx message-box style bits (wxOK, wxYES_NO,
// wxICON_EXCLAMATION …); the result is the closing button's id: 5100 OK,
// 5101 Cancel, 5103 Yes, 5104 No. Texts are printf formats, cut at 1023 characters.
int MessageBoxMsg(wxWindow* parent, long style, uint32_t titleId, uint32_t textId, ...);
int MessageBoxMsgV(wxWindow* parent, long style, uint32_t titleId, uint32_t textId, va_list args);
// The same with a help topic: the box gets a Help button that shows it.
int MessageBoxMsgHelp(wxWindow* parent, long style, int helpId, uint32_t titleId, uint32_t textId, ...);
int MessageBoxFmt(wxWindow* parent, long style, const char* title, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int MessageBoxV(wxWindow* parent, long style, const char* title, const char* format, va_list args);
