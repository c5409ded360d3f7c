// The main window's status bar: a row of fields drawn by the bar's own paint handler,
// one TextGauge each: the running task's text and progress, the online summary, the
// active window's message counts, two connection marks, optionally memory use, and
// the mark of an available update. A field can carry a tool tip, a command for a
// double click and a speed menu for a right click. Menu help shows for a while in
// place of the task text; a command's note (why it did nothing) shows there until the
// user's next command or selection change.
#pragma once

#include "shell/frame/BitmapStrip.h"
#include "tasks/TaskStatusDisplay.h"
#include "ui/Idle.h"
#include "ui/StatusLine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <wx/font.h>
#include <wx/statusbr.h>

class PelboStatusBar;
class wxDC;
class wxEvent;
class wxMenu;

// Whether the command event ends the status bar's hint and note: a command chosen from
// a menu or the toolbar does (the menu help has done its work), and so does one given
// by a key (fromKey: it came while a key was dispatched, before the key went to a
// control, as a key table's commands come); notices that travel as commands (a list's
// focus change) and the program's own posted commands do not, so that what a command
// says there is not wiped by what it set off.
bool CommandEndsHint(const wxEvent& event, bool fromKey = false);

class TextGauge {
public:
    enum Align { ALIGN_LEFT = 0, ALIGN_CENTRE = 1, ALIGN_RIGHT = 2 };

    // old: a gauge of the bar this one replaces, whose percent, flag and text it takes.
    TextGauge(PelboStatusBar* bar, int field, int align, int pad, uint32_t labelId, int command,
              const char* speedMenu, const TextGauge* old = nullptr);
    virtual ~TextGauge();
    TextGauge(const TextGauge&) = delete;
    TextGauge& operator=(const TextGauge&) = delete;

    // The text; percent and flag kept.
    void SetText(const std::string& text);
    // Held in -1 ... 100; the flag cleared, the text kept.
    void SetPercent(int percent);
    // The percent field: "n%" for style 1 (with the bar) and 2 (text only) above 0;
    // otherwise no text and the bar alone.
    void SetPercentText(int style, int value);
    // The flag; the text kept, percent 0.
    void SetHighlight(bool flag);
    // Stores and redraws only when something changed.
    void Update(const std::string& text, int percent, bool flag);
    virtual void Draw(wxDC& dc, const wxRect& field);

    const std::string& GetText() const { return m_text; }
    int GetPercent() const { return m_percent; }
    bool IsHighlighted() const { return m_flag; }
    int GetField() const { return m_field; }
    int GetCommand() const { return m_command; }
    const std::string& GetLabel() const { return m_label; }
    // The speed menu, loaded on first use; null when there is none.
    wxMenu* GetSpeedMenu();

protected:
    void Redraw();

    PelboStatusBar* m_bar;
    int m_field;
    int m_align;
    int m_pad;
    std::string m_label;
    int m_command;
    const char* m_speedMenuName;
    std::unique_ptr<wxMenu> m_speedMenu;
    int m_percent = -1;
    bool m_flag = false;
    std::string m_text;
};

class UpdateAlertGauge : public TextGauge {
public:
    UpdateAlertGauge(PelboStatusBar* bar, int field, int pad, const TextGauge* old = nullptr);
    void SetOn(bool on);
    bool IsOn() const { return m_on; }
    void Draw(wxDC& dc, const wxRect& field) override;
    const BitmapStrip& Strip() const { return m_strip; }

private:
    bool m_on = false;
    BitmapStrip m_strip;
};

class PelboStatusBar : public wxStatusBar, public TaskStatusBar, public StatusNoteBar {
public:
    static constexpr int kId = 100;
    static constexpr uint32_t kHintMs = 5000;

    // old: the bar this one replaces (its gauges' state and last counts are taken).
    PelboStatusBar(wxWindow* parent, const PelboStatusBar* old = nullptr);
    ~PelboStatusBar() override;

    void SetTaskText(const std::string& text, int percent, bool sticky);
    void SetProgress(int percent);
    void ClearTaskText();
    void SetOnlineText(const std::string& text);
    void SetOnlineFlag(bool flag);
    // which false: connection field A; true: field B.
    void SetConnectionState(bool which, bool on);
    void SetUpdateAlert(bool on);
    // The key indicator panes: 0 scroll lock, any other value overwrite; each shows
    // its fixed text when on, nothing otherwise.
    void SetIndicator(int which, bool on);
    TextGauge* GetIndicatorGauge(int which) const { return m_indicators[which == 0 ? 0 : 1]; }
    // Menu help and the status texts other windows set: the text of field 0 is shown
    // in place of the task text while [View] ShowStatusBarHelp is on (empty: none);
    // other fields' texts are ignored.
    void ShowHint(const std::string& text);
    void DoUpdateStatusText(int number) override;
    // A chosen command: the hint and the note go.
    void ClearStatusHint();
    // The hint alone goes (it is old).
    void EndHint();
    bool HasHint() const { return m_hint; }
    const std::string& GetHint() const { return m_hintText; }
    uint32_t GetHintStart() const { return m_hintStart; }
    // StatusNoteBar: the note shows in place of the task text, under a hint, whatever
    // [View] ShowStatusBarHelp says (it answers a command; it is no help); the
    // status text (field 0) holds it too.
    void ShowNote(const std::string& text) override;
    void EndNote() override;
    const std::string& GetNote() const { return m_note; }
    // What field 0 shows in place of the task text: the hint, else the note; null
    // when it shows the task text.
    const std::string* GetShownHint() const;

    // The 250 ms idle work: the active window's counts, an old hint, memory use.
    void IdleUpdate();
    void IdleUpdateAt(uint32_t tick);

    // TaskStatusBar
    void ShowTaskStatus(const std::string& text, int percent, bool highlight) override;
    void SetTaskProgress(int percent) override;

    int GetProgressStyle() const { return m_progressStyle; }
    int GetGaugeCount() const { return m_count; }
    TextGauge* GetGauge(int field) const { return field >= 0 && field < m_count ? m_gauges[field].get() : nullptr; }
    TextGauge* GetTaskGauge() const { return m_gauges[0].get(); }
    TextGauge* GetPercentGauge() const { return m_percentGauge; }
    TextGauge* GetOnlineGauge() const { return m_onlineGauge; }
    TextGauge* GetCountsGauge() const { return m_countsGauge; }
    TextGauge* GetMemoryGauge() const { return m_memoryGauge; }
    UpdateAlertGauge* GetUpdateGauge() const { return m_updateGauge; }
    // The field under a point of the bar, -1 outside every field.
    int HitTestField(const wxPoint& point);
    // Asks the field to be drawn again.
    void RefreshField(int field);
    int GetPad() const { return m_pad; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    bool OnIdleWork();
    int TextWidth(const std::string& text);
    // The fields' texts as the bar's accessible name, for those who cannot see it.
    void UpdateAccessibleText();

    int m_progressStyle = 0;
    std::array<std::unique_ptr<TextGauge>, 10> m_gauges;
    int m_count = 0;
    TextGauge* m_percentGauge = nullptr;
    TextGauge* m_onlineGauge = nullptr;
    TextGauge* m_countsGauge = nullptr;
    std::array<TextGauge*, 2> m_indicators{};
    TextGauge* m_connectionA = nullptr;
    TextGauge* m_connectionB = nullptr;
    TextGauge* m_memoryGauge = nullptr;
    UpdateAlertGauge* m_updateGauge = nullptr;
    std::vector<wxRect> m_fieldRects;
    bool m_sticky = false;
    std::string m_connectionTextA, m_connectionTextB;
    bool m_hint = false;
    std::string m_hintText;
    uint32_t m_hintStart = 0;
    std::string m_note;
    bool m_settingNote = false;
    long m_lastCurrent = -1, m_lastTotal = -1;
    bool m_countsShown = false;
    int m_mouseField = -1;
    int m_pad = 0;
    std::string m_accessibleText;
    wxFont m_font;
    ThrottledIdleFunctorPtr<PelboStatusBar> m_idle;
};
