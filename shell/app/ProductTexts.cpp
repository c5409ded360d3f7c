#include "shell/app/ProductTexts.h"

#include "base/Format.h"
#include "base/Heap.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"

#include <atomic>
#include <wx/utils.h>

namespace {
constexpr const char* kVersion = "7.20";
std::atomic<bool> g_errorShowing{false};
} // namespace

std::string GetProductName(bool full, bool alternate)
{
    return Resources::GetBaseString(!full ? 11568 : alternate ? 11567 : 11566);
}

std::string GetVersionString(bool headerForm, bool showBuild, bool allowCustomTitle)
{
    std::string name;
    if (allowCustomTitle)
        name = GetParamString(PRM_View_Title);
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

std::string GetAppTitle()
{
    std::string title = GetVersionString(false, false, true);
    // Before the string table is open (the fatal box of a missing archive) a box
    // still gets a caption.
    return title.empty() ? "Pelbo" : title;
}

void ShowErrorMessage(const std::string& text)
{
    if (g_errorShowing.exchange(true)) {
        wxBell();
        return;
    }
    try {
        std::string title = GetAppTitle();
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, title.c_str(), "%s", text.c_str());
    } catch (...) {
    }
    g_errorShowing = false;
}

void ShowExceptionMessage(const std::exception& error) { ShowErrorMessage(ExceptionText(error)); }
