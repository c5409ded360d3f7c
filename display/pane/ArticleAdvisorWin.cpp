/*
 * Decides which advice a message with web pictures gets and draws it as a one-line bar above a
 * context menu callback. ReadPictureFacts copies the picture state into the facts, and
 * DecideAdvice turns those into a yes or no and a text id. The window knows nothing of either: its
 * owner passes the finished text to SetAdvice, and each paint fits that text to the current width.
 */
#include "display/pane/ArticleAdvisorWin.h"

#include "content/FontMgr.h"
#include "display/article/ArticlePictures.h"
#include "ui/Accessible.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/lists/ListPainter.h"

#include <wx/dcclient.h>

namespace articleadvisor {

constexpr uint32_t kBlocked = 13410;
constexpr uint32_t kDownloading = 13434;
constexpr uint32_t kDownloaded = 13435;
constexpr uint32_t kFailed = 13438;
constexpr int kFitMode = 3;

} // namespace articleadvisor

// adviceAllowed is carried from call to call by the caller: state 0 sets it, and later states give
// advice only if it is set. States 0, 1, then 2 with a failure give 13410, 13434 and 13438, while
// a message first seen in state 1 with the flag off gets none. On false textId is 0.
bool DecideAdvice(const AdviceFacts& facts, bool& adviceAllowed, uint32_t& textId)
{
    textId = 0;
    if (!facts.showAdvisor || !facts.shownAsHtml || !facts.hasUrlImages)
        return false;
    if (facts.urlImageState == 0) {
        adviceAllowed = true;
        textId = articleadvisor::kBlocked;
        return true;
    }
    if (!adviceAllowed)
        return false;
    if (facts.urlImageState == 1)
        textId = articleadvisor::kDownloading;
    else
        textId = facts.failed ? articleadvisor::kFailed : articleadvisor::kDownloaded;
    return true;
}

void ReadPictureFacts(const ArticlePictures& pictures, AdviceFacts& facts)
{
    facts.urlImageState = pictures.GetUrlImageState();
    // Once downloaded, the pictures are parts of the stored message and the page no
    // longer lists them as missing; the message still refers to the web, and the line
    // follows the download to its end.
    facts.hasUrlImages = pictures.HasUrlImages() || facts.urlImageState != SCAN_NONE;
    facts.failed = pictures.GetFailedFlag();
}

uint32_t AdviceTrustLabelId(int senderClass)
{
    switch (senderClass) {
    case ASC_Route: return 13751;
    case ASC_Contact: return 13421;
    case ASC_MailingList: return 13427;
    default: return 13429;
    }
}

// A contact has no case of its own here, unlike in AdviceTrustLabelId, and gets the default query.
uint32_t AdviceTrustQueryId(int senderClass)
{
    switch (senderClass) {
    case ASC_Route: return 13752;
    case ASC_MailingList: return 13433;
    default: return 13431;
    }
}

ArticleAdvisorWin::ArticleAdvisorWin(wxWindow* parent, std::function<void(const wxPoint&)> onMenu)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE, "panel"),
      m_onMenu(std::move(onMenu))
{
    // Draw fills the whole client area itself, so the system need not erase the background first,
    // which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    ApplyFont();
    Bind(wxEVT_PAINT, &ArticleAdvisorWin::OnPaint, this);
    Bind(wxEVT_RIGHT_UP, &ArticleAdvisorWin::OnRightUp, this);
}

void ArticleAdvisorWin::ApplyFont()
{
    GetUiFontSpec(UFK_StatusBar).CreateFont(m_font);
    // Measuring and drawing need a valid font, so the window's own stands in when the status bar
    // font cannot be made.
    if (!m_font.IsOk())
        m_font = GetFont();
    wxClientDC dc(this);
    GetFontMetrics(dc, &m_font, &m_charWidth, &m_charHeight, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_charWidth = std::max(1, m_charWidth);
    // One and a half text heights plus 2: a character height of 16 gives 26. The minimum width of
    // -1 leaves the width to the layout.
    const int height = m_charHeight * 3 / 2 + 2;
    SetMinSize(wxSize(-1, height));
    SetSize(wxSize(GetSize().x, height));
}

void ArticleAdvisorWin::SetAdvice(const std::string& text)
{
    // Unchanged text causes neither a repaint nor a new accessible text.
    if (text == m_text)
        return;
    m_text = text;
    // Assistive technology reads the advice the line draws.
    if (HasAccessibility())
        SetAccessibleText(this, AccessibleRole::InfoBar, AnsiToWx(m_text));
    Refresh(true);
}

void ArticleAdvisorWin::Draw(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    const wxColour background = LookupListColour(kBackground, wxColour(254, 255, 179));
    dc.SetTextBackground(background);
    dc.SetTextForeground(LookupListColour(kForeground, wxColour(10, 36, 130)));
    const wxRect all(0, 0, client.x, client.y);
    FillRectColour(dc, all, background);
    // Leaves one character width free on each side: a client width of 300 and a character width of
    // 7 leave 286 for the text. The full text stays in m_text, so a wider window can show more
    // again.
    m_drawn = FitTextToWidth(dc, nullptr, client.x - 2 * m_charWidth, articleadvisor::kFitMode, m_text);
    DrawTextClipped(dc, m_charWidth, (client.y - m_charHeight) / 2, all, m_drawn, m_drawn.size());
}

void ArticleAdvisorWin::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void ArticleAdvisorWin::OnRightUp(wxMouseEvent& event)
{
    // The callback gets screen coordinates and may be empty.
    if (m_onMenu)
        m_onMenu(ClientToScreen(event.GetPosition()));
}
