/*
 * Shows a picture with the version and two base lines painted over it, either as a modeless window
 * during start-up or as a modal about box. The start-up hook makes the modeless one, keeps it in
 * g_startupSplash and registers CloseStartupSplash to take it down; the about box runs its whole
 * modal loop inside the constructor. Both draw through Paint, which measures the texts and lets
 * ComputeSplashGeometry place them. Dismissal ends in Finish, which ends the modal loop or merely
 * hides the window, so a start-up splash that was clicked away still exists until it is destroyed.
 */
#include "shell/diagnostics/SplashScreen.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "content/FontMgr.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ProductTexts.h"
#include "ui/Accessible.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"

#include <algorithm>
#include <utility>
#include <wx/dcclient.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace splash {
enum : uint32_t {
    IDS_VERSION = 10543,
    IDS_ABOUT_TITLE = 10544,
    IDS_EDITION = 10081,
    IDS_BASE_LINE1 = 11573,
    IDS_BASE_LINE2 = 11574
};
constexpr const char* kSplashVersion = "7.20";

// The start-up splash, while it shows.
SplashScreen* g_startupSplash = nullptr;

void CloseStartupSplash()
{
    // The pointer is cleared before the window goes, so a second call finds null and does nothing.
    // Destroy deletes a top-level window later, from the event loop; its destructor then restores
    // the cursor.
    if (SplashScreen* shown = std::exchange(g_startupSplash, nullptr)) {
        shown->Hide();
        shown->Destroy();
    }
}

// Start-up shows the splash until the main window takes over.
const bool g_registered = (SetStartupHook(StartupStep::SplashScreen,
                                          [] {
                                              // A repeated run of the step keeps the splash that
                                              // is already up.
                                              if (!g_startupSplash)
                                                  g_startupSplash = ShowSplashScreen();
                                              SetSplashWindowCloser(&CloseStartupSplash);
                                              return 0;
                                          }),
                           true);
} // namespace splash

using namespace splash;

const char* const SplashScreen::kCreditsText =
    "Pelbo\n\n"
    "Written by the Pelbo team:\n"
    "the readers and writers of news and mail,\n"
    "the keepers of the message store,\n"
    "the builders of windows and dialogs,\n"
    "and the testers who walked every road.\n\n"
    "Thanks to everyone who reported a fault\n"
    "or asked for a better way.";

// The fixed numbers are pixels of the picture. The version text is centred on x 347 and the base
// lines on x 128; a box starts 6 left of its text and 1 above it. With a version of 120 x 15, a
// line height of 16 and base widths 100 and 60, the version box is (281, 136, 131, 18) with its
// text at (287, 137), and the base box is (72, 292, 111, 35) with its lines at (78, 293) and (98,
// 309).
SplashGeometry ComputeSplashGeometry(wxSize version, int lineHeight, int width1, int width2)
{
    SplashGeometry g;
    const int w = version.x;
    const int t = version.y;
    const int y0 = (26 - lineHeight) / 2 + 132;
    g.versionBox = wxRect(341 - w / 2, y0 - 1, w + 11, t + 3);
    g.versionText = wxPoint(347 - w / 2, y0);
    const int l = std::max(width1, width2);
    const int y1 = 333 - 5 * lineHeight / 2;
    g.baseBox = wxRect(122 - l / 2, y1 - 1, l + 11, 2 * lineHeight + 3);
    g.baseLine1 = wxPoint(128 - width1 / 2, y1);
    g.baseLine2 = wxPoint(128 - width2 / 2, y1 + lineHeight);
    return g;
}

std::string SplashVersionText()
{
    std::string text = Format("%s %s/32.1218", Resources::GetString(IDS_VERSION).c_str(), kSplashVersion);
    const std::string edition = Resources::GetString(IDS_EDITION);
    if (!edition.empty())
        text += " " + edition;
    return text;
}

SplashScreen::SplashScreen(wxWindow* parent, bool aboutMode) : FDialog(0), m_aboutMode(aboutMode)
{
    m_bitmap = LoadResourceBitmap("BITMAP_SPLASHSCREEN");
    FontSpec("Arial", 0, 80).CreateFont(m_normal);
    FontSpec("Arial", 1, 80).CreateFont(m_bold);
    // Without the picture the window still gets a size, so the version and base lines can be
    // shown.
    const wxSize size = m_bitmap.IsOk() ? m_bitmap.GetSize() : wxSize(480, 360);
    const wxSize screen = wxGetDisplaySize();
    const wxPoint at((screen.x - size.x) / 2, (screen.y - size.y) / 2);
    // No caption and no border: the picture is the whole window. The title is still
    // what the desktop's window list and a screen reader name it by.
    const std::string product = GetProductName(false, false);
    const std::string title = m_aboutMode ? FormatMsg(IDS_ABOUT_TITLE, product.c_str()) : product;
    wxDialog::Create(parent, wxID_ANY, AnsiToWx(title), at, wxDefaultSize, 0, "dialog");
    SetClientSize(size);
    // Paint covers the whole client area, so erasing the background first would only flicker; the
    // empty erase handler below serves the same end.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The drawn version is what a screen reader reads of the window.
    SetAccessibleDescription(this, AnsiToWx(SplashVersionText()));
    Bind(wxEVT_PAINT, &SplashScreen::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_CHAR_HOOK, &SplashScreen::OnKey, this);
    Bind(wxEVT_LEFT_DOWN, &SplashScreen::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &SplashScreen::OnRightDown, this);
    if (m_aboutMode) {
        // Nothing inside takes the keyboard: the box itself does, or its keys (Escape
        // first) would reach nobody.
        SetCanFocus(true);
        // Runs once the modal loop below handles pending events, when the box is on the screen and
        // can take the focus.
        CallAfter([this] { SetFocus(); });
        // Returns after the box was dismissed, so the constructor's caller gets a box that is
        // already finished.
        ShowModal();
        return;
    }
    // Busy cursors are counted: m_busy records that the destructor owes exactly one end call. The
    // about box has returned before this point and owes none.
    wxBeginBusyCursor();
    m_busy = true;
    CentreOnScreen();
    Show();
    // Paints at once; the start-up work that follows need not return to the event loop for the
    // picture to appear.
    Update();
}

SplashScreen::~SplashScreen()
{
    if (m_busy)
        wxEndBusyCursor();
    // The test keeps a dying about box from clearing the pointer to a start-up splash.
    if (g_startupSplash == this)
        g_startupSplash = nullptr;
}

int SplashScreen::ShowModal()
{
    return RunModalThroughHook(this, "SplashScreen", 0, [this] { return wxDialog::ShowModal(); });
}

void SplashScreen::Paint(wxDC& dc)
{
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxGREY_PEN);
    dc.SetTextForeground(*wxBLACK);

    // The bold font gives just the line height for the layout; the texts are measured and drawn in
    // the normal font, which must therefore be set before the extents are taken.
    dc.SetFont(m_bold);
    const int h = dc.GetCharHeight();
    dc.SetFont(m_normal);
    const wxString version = AnsiToWx(SplashVersionText());
    const wxString line1 = AnsiToWx(Resources::GetBaseString(IDS_BASE_LINE1));
    const wxString line2 = AnsiToWx(Resources::GetBaseString(IDS_BASE_LINE2));
    const SplashGeometry g =
        ComputeSplashGeometry(dc.GetTextExtent(version), h, dc.GetTextExtent(line1).x, dc.GetTextExtent(line2).x);
    dc.DrawRectangle(g.versionBox);
    dc.DrawText(version, g.versionText);
    dc.DrawRectangle(g.baseBox);
    dc.DrawText(line1, g.baseLine1);
    dc.DrawText(line2, g.baseLine2);
}

void SplashScreen::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Paint(dc);
}

void SplashScreen::Finish()
{
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

void SplashScreen::OnKey(wxKeyEvent& event)
{
    // The start-up splash takes no keys.
    if (!m_aboutMode)
        return;
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
    case WXK_SPACE:
        Finish();
        return;
    case 'A':
        // The key code is the upper-case letter with or without Shift, so the modifiers decide;
        // Ctrl+Shift+A does not arm the credits.
        if (event.GetModifiers() == wxMOD_SHIFT)
            m_creditsArmed = true;
        return;
    default:
        return;
    }
}

void SplashScreen::OnLeftDown(wxMouseEvent&)
{
    // The first click after arming opens the credits instead of closing the box. They leave a
    // margin of a seventh on every side: in 480 x 360 they stand at (68, 51) and measure 344 x
    // 258. The dialog owns the control. A later click on the margin falls through to Finish.
    if (m_aboutMode && m_creditsArmed && !m_credits) {
        const wxSize size = GetClientSize();
        const wxPoint at(size.x / 7, size.y / 7);
        m_credits = new wxTextCtrl(this, wxID_ANY, kCreditsText, at,
                                   wxSize(size.x - 2 * at.x, size.y - 2 * at.y),
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_CENTRE | wxBORDER_SUNKEN,
                                   wxDefaultValidator, "text");
        return;
    }
    Finish();
}

void SplashScreen::OnRightDown(wxMouseEvent&)
{
    if (m_aboutMode)
        Finish();
}

SplashScreen* ShowSplashScreen() { return new SplashScreen(nullptr, false); }

void ShowAboutBox(wxWindow* parent)
{
    // The constructor has already shown and ended the box; the local object is destroyed on
    // return.
    SplashScreen box(parent, true);
}
