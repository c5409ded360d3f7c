#include "ui/StatusLine.h"

#include "ui/WxText.h"

#include <wx/app.h>
#include <wx/frame.h>

void ShowStatusLine(wxWindow* from, const std::string& text)
{
    wxFrame* frame = from ? wxDynamicCast(wxGetTopLevelParent(from), wxFrame) : nullptr;
    if ((!frame || !frame->GetStatusBar()) && wxTheApp)
        frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    if (frame && frame->GetStatusBar())
        frame->SetStatusText(AnsiToWx(text));
}
