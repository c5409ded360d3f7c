#include "ui/StatusLine.h"

#include "ui/WxText.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

namespace statusline {

// The frame that shows the word said last, and the word; the frame may go first.
// Made on first use and kept to the end, past the toolkit's own clean-up.
wxWeakRef<wxFrame>& NotedFrame()
{
    static auto* frame = new wxWeakRef<wxFrame>();
    return *frame;
}

std::string& NotedText()
{
    static auto* text = new std::string();
    return *text;
}

} // namespace statusline

void ShowStatusLine(wxWindow* from, const std::string& text)
{
    wxFrame* frame = from ? wxDynamicCast(wxGetTopLevelParent(from), wxFrame) : nullptr;
    if ((!frame || !frame->GetStatusBar()) && wxTheApp)
        frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    if (!frame || !frame->GetStatusBar())
        return;
    EndStatusLine();
    statusline::NotedFrame() = frame;
    statusline::NotedText() = text;
    if (auto* notes = dynamic_cast<StatusNoteBar*>(frame->GetStatusBar()))
        notes->ShowNote(text);
    else
        frame->SetStatusText(AnsiToWx(text));
}

void EndStatusLine()
{
    wxFrame* frame = statusline::NotedFrame().get();
    const std::string text = std::move(statusline::NotedText());
    statusline::NotedFrame() = nullptr;
    statusline::NotedText().clear();
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (!bar)
        return;
    if (auto* notes = dynamic_cast<StatusNoteBar*>(bar))
        notes->EndNote();
    else if (WxToAnsi(bar->GetStatusText()) == text)
        bar->SetStatusText(wxString());
}
