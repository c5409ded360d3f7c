/*
 * Passes a link or message id on to the registered UrlActions; while none are set it copies or
 * opens the text itself, and any other action does nothing.
 */
#include "display/text/UrlScan.h"

#include "base/Format.h"
#include "shell/app/SingleInstance.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace urlhandoff {

constexpr uint32_t kLinksUnavailable = 20861;

void CopyToClipboard(const std::string& text)
{
    wxClipboardLocker lock;
    if (!lock)
        return;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(AnsiToWx(text)));
}

void Open(wxWindow* from, const std::string& text)
{
    if (OpenUrlWithManager(text))
        return;
    // Nothing opens links yet: say so where the user looks.
    ShowStatusLine(from, FormatMsg(kLinksUnavailable, text.c_str()));
}

} // namespace urlhandoff

void HandUrlToManager(wxWindow* from, const std::string& text, bool asMessageId, int action)
{
    if (UrlActions* actions = GetUrlActions()) {
        actions->UrlAction(text, asMessageId, action);
        return;
    }
    if (action == URLACTION_COPY)
        urlhandoff::CopyToClipboard(text);
    else if (action == URLACTION_OPEN)
        urlhandoff::Open(from, text);
}
