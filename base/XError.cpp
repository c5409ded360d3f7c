/*
 * Builds the texts of application errors and sends message boxes and modal dialogs through one
 * replaceable hook. The message-box functions all end in ShowBox, which settles style, title and
 * text in a request for RunMessageBox. Without a hook no box is shown and a default answer comes
 * back, while a modal dialog is simply run. Titles come from two further hooks, which give empty
 * texts until they are set.
 */
#include "base/XError.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"

#include <wx/defs.h>

std::string FormatErrorCode(XErrorCode code)
{
    // Exactly enough for 15 characters and the NUL, as the fields cannot exceed 255, 511 and
    // 32767. 0x012880B6 gives "[001.081.00182]".
    char buf[16];
    FormatToBuffer(buf, sizeof buf, "[%03u.%03u.%05u]", unsigned(code >> 24), unsigned((code >> 15) & 0x1FF),
                   unsigned(code & 0x7FFF));
    return buf;
}

// Static because it runs while the base class is being initialised, before the members exist. A
// text that is found is returned without the code; before a string provider is installed every
// ordinary id ends as "Unknown error" with the code.
std::string XError::TextFor(XErrorCode code, int32_t msgId)
{
    std::string text;
    if (msgId == -1 || msgId == -2) {
        text = "Internal error";
    } else {
        text = Resources::GetString(uint32_t(msgId));
        if (!text.empty())
            return text;
        text = "Unknown error";
    }
    text += ' ';
    text += FormatErrorCode(code);
    return text;
}

XError::XError(XErrorCode code, int32_t msgId)
    : std::runtime_error(TextFor(code, msgId)), m_code(code), m_msgId(msgId)
{
}

XError::XError(XErrorCode code, int32_t msgId, const std::string& text)
    : std::runtime_error(text), m_code(code), m_msgId(msgId)
{
}

XError::~XError() = default;

XError* XError::Clone() const { return new XError(*this); }

// Throws by static type: a derived class must override this, and Clone too, or its copy is cut
// down to a plain XError.
void XError::Throw() const { throw XError(*this); }

// ---- message hook ----------------------------------------------------------------

namespace {
// A local static is built on first use, so a hook can be set or a box requested during static
// initialisation.
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}
AppTitleHook& TitleHook()
{
    static AppTitleHook hook;
    return hook;
}
WindowLabelHook& LabelHook()
{
    static WindowLabelHook hook;
    return hook;
}
} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

int RunMessageBox(const MessageBoxRequest& request)
{
    if (Hook())
        return Hook()(request);
    return DefaultMessageBoxAnswer(request.style);
}

int RunModalThroughHook(wxWindow* dialog, const std::string& name, int helpId, std::function<int()> run)
{
    MessageBoxRequest request;
    request.parent = dialog;
    request.dialogName = name;
    request.helpId = helpId;
    request.runDialog = std::move(run);
    return RunModalThroughHook(std::move(request));
}

// The hook decides whether runDialog is called at all. Without a hook it must not be empty, since
// calling an empty std::function throws.
int RunModalThroughHook(MessageBoxRequest request)
{
    if (Hook())
        return Hook()(request);
    return request.runDialog();
}

// A box with Cancel as its only button becomes an error box with OK, its former icon dropped:
// wxCANCEL | wxICON_QUESTION gives wxOK | wxICON_ERROR. wxOK | wxCANCEL stays as it is.
long MapMessageBoxStyle(long style)
{
    if ((style & wxCANCEL) && !(style & (wxOK | wxYES_NO)))
        return (style & ~long(wxCANCEL | wxICON_MASK)) | wxOK | wxICON_ERROR;
    return style;
}

// Picks the most cautious button the style offers. Yes/No with Cancel gives Cancel, Yes/No alone
// gives No. ShowBox maps the style first, so a box with only Cancel is answered with OK.
int DefaultMessageBoxAnswer(long style)
{
    if (style & wxCANCEL)
        return ID_RESULT_CANCEL;
    if (style & wxYES_NO)
        return ID_RESULT_NO;
    return ID_RESULT_OK;
}

void SetAppTitleHook(AppTitleHook hook) { TitleHook() = std::move(hook); }
void SetWindowLabelHook(WindowLabelHook hook) { LabelHook() = std::move(hook); }
std::string GetAppTitleText() { return TitleHook() ? TitleHook()() : std::string(); }
std::string GetWindowLabelText(wxWindow* window) { return LabelHook() ? LabelHook()(window) : std::string(); }

// ---- message boxes ---------------------------------------------------------------

namespace {
int ShowBox(wxWindow* parent, long style, const char* title, uint32_t textId, int helpId, const char* format,
            va_list args)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.style = MapMessageBoxStyle(style);
    request.textId = textId;
    request.helpId = helpId;
    // Only a null title falls back to the parent's label or the application title; an empty one is
    // kept.
    if (title)
        request.title = title;
    else if (parent)
        request.title = GetWindowLabelText(parent);
    else
        request.title = GetAppTitleText();
    request.text = FormatV(format, args);
    return RunMessageBox(request);
}
} // namespace

int MessageBoxV(wxWindow* parent, long style, const char* title, const char* format, va_list args)
{
    return ShowBox(parent, style, title, 0, 0, format, args);
}

int MessageBoxFmt(wxWindow* parent, long style, const char* title, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = MessageBoxV(parent, style, title, format, args);
    va_end(args);
    return result;
}

namespace {
int ShowMsgBox(wxWindow* parent, long style, int helpId, uint32_t titleId, uint32_t textId, va_list args)
{
    std::string title;
    if (titleId != 0)
        title = Resources::GetString(titleId);
    // The UI text serves as the printf format, so its conversions must match the arguments the
    // caller passes for this id.
    std::string format = Resources::GetString(textId);
    return ShowBox(parent, style, titleId != 0 ? title.c_str() : nullptr, textId, helpId, format.c_str(), args);
}
} // namespace

int MessageBoxMsgV(wxWindow* parent, long style, uint32_t titleId, uint32_t textId, va_list args)
{
    return ShowMsgBox(parent, style, 0, titleId, textId, args);
}

int MessageBoxMsgHelp(wxWindow* parent, long style, int helpId, uint32_t titleId, uint32_t textId, ...)
{
    va_list args;
    va_start(args, textId);
    // The help topic comes with its button.
    int result = ShowMsgBox(parent, helpId != 0 ? style | wxHELP : style, helpId, titleId, textId, args);
    va_end(args);
    return result;
}

int MessageBoxMsg(wxWindow* parent, long style, uint32_t titleId, uint32_t textId, ...)
{
    va_list args;
    va_start(args, textId);
    int result = MessageBoxMsgV(parent, style, titleId, textId, args);
    va_end(args);
    return result;
}
