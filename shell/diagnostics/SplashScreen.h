// The splash picture with the version on top of it: modeless while the program
// starts, modal as the about box. In the about box Shift+A and then a click show the
// credits.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

class wxTextCtrl;

// Where the two text boxes of the picture go, from the sizes of their texts; plain
// arithmetic so that it is checked with fixed metrics.
struct SplashGeometry {
    wxRect versionBox;
    wxPoint versionText;
    wxRect baseBox;
    wxPoint baseLine1;
    wxPoint baseLine2;
};
// version: the version text's extent in the normal font; lineHeight: the height of a
// line in the bold font; width1, width2: the two base lines' widths.
SplashGeometry ComputeSplashGeometry(wxSize version, int lineHeight, int width1, int width2);
// "Version 7.20/32.1218", with a blank and UI string 10081 after it when that is not
// empty.
std::string SplashVersionText();

class SplashScreen : public FDialog {
public:
    SplashScreen(wxWindow* parent, bool aboutMode);
    ~SplashScreen() override;

    // The about box runs through the message-box hook under this class's name.
    int ShowModal() override;
    bool IsAboutMode() const { return m_aboutMode; }
    bool IsCreditsArmed() const { return m_creditsArmed; }
    wxTextCtrl* GetCredits() const { return m_credits; }
    // What the picture shows on top, drawn into any device context.
    void Paint(wxDC& dc);

    // What the credits say.
    static const char* const kCreditsText;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void Finish();

    bool m_aboutMode;
    bool m_busy = false;
    bool m_creditsArmed = false;
    wxTextCtrl* m_credits = nullptr;
    wxBitmap m_bitmap;
    wxFont m_normal;
    wxFont m_bold;
};

// The start-up form without parent; the caller destroys it.
SplashScreen* ShowSplashScreen();
// The about box, modal over the parent; destroyed on return.
void ShowAboutBox(wxWindow* parent);
