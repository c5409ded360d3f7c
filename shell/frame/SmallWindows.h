// Small owner-drawn windows of the pane and browse-window header bars: push buttons
// that track the mouse themselves and send a menu command, a bevelled bitmap button, the
// maximise/restore button of a pane, and a strip of labelled tabs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CommandIds.h"
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

class ParamsChangedEvent;

// Colour slots of the header bars.
enum SmallWindowColour {
    CLR_MiniFace = 16,
    CLR_MiniBevelLight = 17,
    CLR_MiniBevelDark = 18,
    CLR_MiniBevelHighlight = 19,
    CLR_TabText = 20,
    CLR_TabMarkSelected = 21,
    CLR_TabMark = 22,
};

class MiniButton : public wxWindow {
public:
    // rightTarget receives the button's right-button events (null: none); a click
    // sends command as a menu command to the parent; tooltipId 0: no tooltip.
    MiniButton(wxWindow* parent, wxWindow* rightTarget, int command, uint32_t tooltipId, bool sticky);

    // Repaints at once when the state changes.
    void SetState(bool state);
    bool GetState() const { return m_state; }
    // Pressed with the mouse inside; otherwise the state of a sticky button.
    bool IsDrawnPushed() const;
    bool IsPressed() const { return m_pressed; }
    int GetCommand() const { return m_command; }

    bool AcceptsFocus() const override { return false; }

protected:
    virtual void Draw(wxDC& dc) = 0;

private:
    // The press look is drawn by the paint handler: repaint now.
    void Redraw();
    void CancelPress();
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRight(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnCaptureChanged(wxMouseCaptureChangedEvent& event);

    wxWindow* m_rightTarget;
    int m_command;
    bool m_sticky;
    bool m_pressed = false;
    bool m_inside = false;
    bool m_state = false;
};

class BitmapMiniButton : public MiniButton {
public:
    // The image and its mask (and a disabled image, or null) are bitmap resources.
    BitmapMiniButton(wxWindow* parent, wxWindow* rightTarget, int command, uint32_t tooltipId, bool sticky,
                     const char* image, const char* mask, const char* disabledImage);
    // The same from bitmaps in hand.
    BitmapMiniButton(wxWindow* parent, wxWindow* rightTarget, int command, uint32_t tooltipId, bool sticky,
                     const wxBitmap& image, const wxBitmap& mask, const wxBitmap& disabledImage);

    bool Enable(bool enable = true) override;
    wxSize GetImageSize() const { return m_size; }

protected:
    void Draw(wxDC& dc) override;
    wxSize DoGetBestSize() const override;

private:
    void Init(const wxBitmap& image, const wxBitmap& mask, const wxBitmap& disabledImage);

    wxBitmap m_image;     // the image with its mask as transparency
    wxBitmap m_disabled;  // the same for the disabled look; invalid when none
    wxSize m_size;
};

class MinMaxWin : public MiniButton {
public:
    static constexpr int kCommand = CM_VIEWZOOM;
    static constexpr uint32_t kTooltip = 11616;
    explicit MinMaxWin(wxWindow* parent);

protected:
    // Maximise (one box) while the state is clear, restore (two offset boxes) while set.
    void Draw(wxDC& dc) override;
};

struct TabsWinEntry {
    uint32_t messageId;
    int32_t value;
};

class TabsWin : public wxWindow {
public:
    static constexpr uint32_t kTooltip = 11627;
    TabsWin(wxWindow* parent, const TabsWinEntry* table, int count);

    void SetSelection(int index);
    int GetSelection() const { return m_selected; }
    int GetTabWidth() const { return m_tabWidth; }
    int GetTabHeight() const { return m_tabHeight; }
    int GetLabelTop() const { return m_labelTop; }
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    const std::string& GetLabel(int i) const { return m_tabs[i].label; }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    // From the header font: the fonts, the tab size, and the strip's height.
    void ComputeLayout();

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);

    struct Tab {
        std::string label;
        int32_t value;
    };
    std::vector<Tab> m_tabs;
    int m_selected = 0;
    int m_tabWidth = 0;
    int m_tabHeight = 0;
    int m_labelTop = 0;
    wxFont m_selectedFont;
    wxFont m_font;
};
