/*
 * Builds the program's name, version and caption texts, shows its error boxes and passes compose
 * requests to a registered service. GetAppTitle draws on GetVersionString, so a custom title also
 * becomes the caption of error boxes. The beep hook, the compose service and the error flag are
 * process-wide state.
 */
#include "shell/app/ProductTexts.h"

#include "base/Format.h"
#include "base/Heap.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "shell/app/ComposeService.h"

#include <atomic>
#include <wx/utils.h>

const char* const kSupportAddress = "support@quarn.invalid";
const char* const kBetaNewsgroup = "quarn.pelbo.beta";
const char* const kSupportWebPage = "http://www.quarn.invalid/pelbo/support/";
const char* const kWhatsNewPage = "http://www.quarn.invalid/whatsnew";
const char* const kCrashReportAddress = "crashreports@quarn.invalid";

namespace {
constexpr const char* kVersion = "7.20";
std::atomic<bool> g_errorShowing{false};
void DefaultBeep() { wxBell(); }
BeepHook g_beep = DefaultBeep;
ComposeService* g_composer = nullptr;
} // namespace

BeepHook SetBeepHook(BeepHook hook)
{
    BeepHook old = g_beep;
    // Null brings back the default beep, so g_beep can be called without a test.
    g_beep = hook ? hook : DefaultBeep;
    return old;
}

bool IsMouseWheelPresent() { return true; }

// The pointer is kept without ownership: the service must stay alive until another one, or null,
// is set.
ComposeService* SetComposeService(ComposeService* service)
{
    ComposeService* old = g_composer;
    g_composer = service;
    return old;
}

bool HasComposeService() { return g_composer != nullptr; }

bool OpenNewMessage(const NewMessageRequest& request)
{
    return g_composer && g_composer->OpenNewMessage(request);
}

bool OpenNewMessageTo(bool mail, const std::string& recipient, const std::string& subject)
{
    NewMessageRequest request;
    request.mail = mail;
    request.recipient = recipient;
    request.subject = subject;
    return OpenNewMessage(request);
}

std::string GetProductName(bool full, bool alternate)
{
    return Resources::GetBaseString(!full ? 11568 : alternate ? 11567 : 11566);
}

std::string GetVersionString(bool headerForm, bool showBuild, bool allowCustomTitle)
{
    std::string name;
    if (allowCustomTitle)
        name = GetParamString(PRM_View_Title);
    // An empty title falls back to the product name, with headerForm choosing the full one. The
    // title "News" gives "News/7.20.32.1218" in header form and "News 7.20/32.1218" with showBuild
    // alone.
    if (name.empty())
        name = GetProductName(headerForm, false);
    if (headerForm) {
        std::string text = Format("%s/%s.32.1218", name.c_str(), kVersion);
        std::string suffix = Resources::GetString(10082);
        if (!suffix.empty())
            text += ' ' + suffix;
        return text;
    }
    if (showBuild)
        return Format("%s %s/32.1218", name.c_str(), kVersion);
    return name;
}

std::string MakePostingTagline()
{
    return Format("\r\n[Posted with %s %s. For info, email %s.]\r\n", GetProductName(false, false).c_str(),
                  kVersion, kSupportAddress);
}

std::string GetAppTitle()
{
    std::string title = GetVersionString(false, false, true);
    // Before the string table is open (the fatal box of a missing archive) a box
    // still gets a caption.
    return title.empty() ? "Pelbo" : title;
}

void ShowErrorMessage(const std::string& text)
{
    // The exchange tests and claims the flag in one step, so a call made while the box is open
    // beeps and leaves.
    if (g_errorShowing.exchange(true)) {
        g_beep();
        return;
    }
    try {
        std::string title = GetAppTitle();
        // The text goes through "%s", so a percent sign in it is not read as a format.
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, title.c_str(), "%s", text.c_str());
    } catch (...) {
    }
    // Reached after a swallowed exception too; otherwise one failed box would silence the later
    // ones.
    g_errorShowing = false;
}

void ShowExceptionMessage(const std::exception& error) { ShowErrorMessage(ExceptionText(error)); }
