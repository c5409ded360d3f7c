#include "display/text/UrlScan.h"

#include "base/Format.h"
#include "shell/app/SingleInstance.h"
#include "shell/frame/MainWin.h"
#include "ui/WxText.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

namespace urlhandoff {

constexpr uint32_t kLinksUnavailable = 20861;

void CopyToClipboard(const std::string& text)
{
    wxClipboardLocker lock;
    if (!lock)
        return;
    wxTheClipboard->SetData(new wxTextDataObject(AnsiToWx(text)));
}

void Open(wxWindow* from, const std::string& text)
{
    if (OpenUrlWithManager(text))
        return;
    // Nothing opens links yet: say so where the user looks.
    wxFrame* frame = from ? wxDynamicCast(wxGetTopLevelParent(from), wxFrame) : nullptr;
    if (!frame || !frame->GetStatusBar())
        frame = PelboMainWinX::Get();
    if (frame && frame->GetStatusBar())
        frame->SetStatusText(AnsiToWx(FormatMsg(kLinksUnavailable, text.c_str())));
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
