/*
 * Draws a status bar whose fields are TextGauge objects, each holding a text, a percentage and a
 * highlight flag. A setter changes a gauge, the gauge asks the bar to refresh its field, and
 * OnPaint has it draw itself. The first field shows a hint, else a note, else the task text, so
 * hints and notes cover the task text without erasing it. IdleUpdateAt polls the item counts, the
 * heap figures and the age of the hint. A bar can be built from an older one, which must still
 * exist then, and takes over its gauges' contents.
 */
#include "shell/frame/StatusBar.h"

#include "base/Format.h"
#include "base/Heap.h"
#include "base/UiStrings.h"
#include "content/FontMgr.h"
#include "options/Colors.h"
#include "platform/TickCount.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/Accessible.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace statusbar {

enum BarColour {
    CLR_StatusBarBG = 11,
    CLR_StatusBarFG = 12,
    CLR_StatusBarError = 13,
    CLR_StatusBarProgressBar = 14,
    CLR_StatusBarProgressText = 15,
};

enum {
    STR_ConnectionA = 11099,
    STR_ConnectionB = 11100,
    STR_TaskLabel = 11618,
    STR_PercentLabel = 11619,
    STR_OnlineLabel = 11623,
    STR_CountsLabel = 11624,
    STR_ConnectionALabel = 11625,
    STR_ConnectionBLabel = 11626,
    STR_MemoryLabel = 11769,
    STR_UpdateLabel = 12527,
    STR_Tasks = 10540,
    STR_OnlineNoTasks = 10541,
    STR_Offline = 10542,
    STR_TasksDetails = 12386,
    STR_OnlineDetails = 12387,
};

constexpr int kTaskMonitorCommand = CM_WINDOWTASKMON;
constexpr int kUpdateAlertCommand = CM_WHATSNEW;
constexpr size_t kMaxDrawnChars = 200;
constexpr int kIdleIntervalMs = 250;
constexpr int kFieldBorders = 6;
constexpr ParamId kBarColoursChanged = ParamId(813);
const char* const kTaskMenu = "SPEEDMENU_TASKSTATUS";
// The fixed texts of the scroll-lock and overwrite panes.
const uint32_t kIndicatorTexts[] = {13864, 13868};
const char* const kUpdateImages[] = {"BITMAP_NUPDATES", "BITMAP_NUPDATEM", "BITMAP_UPDATES", "BITMAP_UPDATEM"};

} // namespace statusbar

using namespace statusbar;

// ---- TextGauge ------------------------------------------------------------------

TextGauge::TextGauge(PelboStatusBar* bar, int field, int align, int pad, uint32_t labelId, int command,
                     const char* speedMenu, const TextGauge* old)
    : m_bar(bar), m_field(field), m_align(align), m_pad(pad), m_label(labelId ? Resources::GetString(labelId) : ""),
      m_command(command), m_speedMenuName(speedMenu)
{
    // Copied straight into the members: Update would ask the bar to refresh a field while the bar
    // is still being built.
    if (old) {
        m_percent = old->m_percent;
        m_flag = old->m_flag;
        m_text = old->m_text;
    }
}

TextGauge::~TextGauge() = default;

// Loaded on first use and kept by the gauge, so callers must not delete it; null for a gauge
// without a menu name.
wxMenu* TextGauge::GetSpeedMenu()
{
    if (!m_speedMenu && m_speedMenuName)
        m_speedMenu.reset(Resources::LoadMenu(m_speedMenuName));
    return m_speedMenu.get();
}

void TextGauge::Redraw()
{
    if (m_bar)
        m_bar->RefreshField(m_field);
}

void TextGauge::SetText(const std::string& text) { Update(text, m_percent, m_flag); }

void TextGauge::SetPercent(int percent) { Update(m_text, std::clamp(percent, -1, 100), false); }

// Style 0 shows a bar without text, style 1 both, and style 2 the text alone: a value of 40 is
// stored as no text and 40, as "40%" and 40, or as "40%" and 0. Values above 100 are cut to 100;
// at 0 or below the text is empty and Draw shows no bar.
void TextGauge::SetPercentText(int style, int value)
{
    value = std::min(value, 100);
    if (value > 0 && style != 0)
        Update(Format("%d%%", value), style == 1 ? value : 0, false);
    else
        Update(std::string(), value, false);
}

// A highlighted gauge has no bar: the percentage drops to 0 here, and SetPercent clears the flag
// in turn.
void TextGauge::SetHighlight(bool flag) { Update(m_text, 0, flag); }

void TextGauge::Update(const std::string& text, int percent, bool flag)
{
    if (text == m_text && percent == m_percent && flag == m_flag)
        return;
    m_text = text;
    m_percent = percent;
    m_flag = flag;
    Redraw();
}

// Draws the text up to twice, in the bar's colours left of the bar's edge and in the normal
// colours right of it, each clipped to its part, so a letter on the edge changes colour midway. A
// field at 0, 100 wide, with a pad of 9 has its text area from 4 to 95; at 40 percent the bar ends
// at 40, so the parts are 4 to 40 and 40 to 95.
void TextGauge::Draw(wxDC& dc, const wxRect& field)
{
    wxString text = AnsiToWx(m_text.size() > kMaxDrawnChars ? m_text.substr(0, kMaxDrawnChars) : m_text);
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(text, &width, &height);
    wxRect area(field.x + m_pad / 2, field.y + (field.height - height) / 2, std::max(0, field.width - m_pad), height);
    int x = area.x;
    if (m_align == ALIGN_CENTRE)
        x += (area.width - width) / 2;
    else if (m_align == ALIGN_RIGHT)
        x += area.width - width;
    int filledRight = field.x;
    if (m_percent > 0) {
        filledRight = field.x + m_percent * field.width / 100;
        // The filled part: the text on the bar's colour, drawn opaque over it.
        wxRect filled(area.x, field.y, std::max(0, std::min(filledRight, area.GetRight() + 1) - area.x), field.height);
        dc.SetBrush(wxBrush(GetColor(CLR_StatusBarProgressBar)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(field.x, field.y, std::max(0, std::min(filledRight, area.x) - field.x), field.height);
        dc.DrawRectangle(filled);
        wxDCClipper clip(dc, filled);
        dc.SetTextForeground(GetColor(CLR_StatusBarProgressText));
        dc.DrawText(text, x, area.y);
    }
    if (filledRight < area.GetRight() + 1) {
        int left = std::max(area.x, filledRight);
        wxRect rest(left, field.y, area.GetRight() + 1 - left, field.height);
        wxDCClipper clip(dc, rest);
        dc.SetTextForeground(GetColor(m_flag ? CLR_StatusBarError : CLR_StatusBarFG));
        dc.SetTextBackground(GetColor(CLR_StatusBarBG));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(text, x, area.y);
    } else if (m_percent > 0) {
        // The bar covers the whole text area here; what remains is the padding to its right, 95 to
        // 100 in the same field at 100 percent.
        dc.SetBrush(wxBrush(GetColor(CLR_StatusBarProgressBar)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(area.GetRight() + 1, field.y, std::max(0, filledRight - area.GetRight() - 1), field.height);
    }
}

// ---- UpdateAlertGauge -------------------------------------------------------------

UpdateAlertGauge::UpdateAlertGauge(PelboStatusBar* bar, int field, int pad, const TextGauge* old)
    : TextGauge(bar, field, ALIGN_CENTRE, pad, STR_UpdateLabel, kUpdateAlertCommand, "SPEEDMENU_UPDATEALERT", old),
      m_strip({2}, std::vector<std::string>(std::begin(kUpdateImages), std::end(kUpdateImages)), false)
{
    // The base constructor takes over the text and percentage but not the on state; the cast gives
    // null when there is no old gauge.
    if (auto* previous = dynamic_cast<const UpdateAlertGauge*>(old))
        m_on = previous->m_on;
}

void UpdateAlertGauge::SetOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Redraw();
}

void UpdateAlertGauge::Draw(wxDC& dc, const wxRect& field)
{
    wxSize size = m_strip.Size();
    wxPoint origin(field.x + (field.width - size.x) / 2, field.y + (field.height - size.y) / 2);
    m_strip.Draw(dc, origin, size.y, {m_on ? 1 : 0});
}

// ---- PelboStatusBar ---------------------------------------------------------------

PelboStatusBar::PelboStatusBar(wxWindow* parent, const PelboStatusBar* old)
    : wxStatusBar(parent, kId, wxSTB_DEFAULT_STYLE | wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN, "status_line"),
      m_idle(kIdleIntervalMs, this, &PelboStatusBar::OnIdleWork)
{
    // wxAutoBufferedPaintDC in OnPaint needs this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Styles 0 to 2 give the progress its own field, 3 draws it as a bar behind the task text, and
    // 4 shows none.
    m_progressStyle = std::clamp(int(GetParamInt(PRM_View_ProgressStyle)), 0, 4);
    m_connectionTextA = Resources::GetString(STR_ConnectionA);
    m_connectionTextB = Resources::GetString(STR_ConnectionB);
    m_hintStart = platform::GetTickCount();

    wxFont defaultFont = GetFont();
    GetUiFontSpec(UFK_StatusBar).CreateFont(m_font);
    if (!m_font.IsOk())
        m_font = defaultFont;
    int defaultHeight = 0, fontHeight = 0, average = 0;
    {
        wxClientDC dc(this);
        dc.SetFont(defaultFont);
        defaultHeight = dc.GetCharHeight();
        dc.SetFont(m_font);
        fontHeight = dc.GetCharHeight();
        average = dc.GetCharWidth();
    }
    SetFont(m_font);
    m_pad = average + 2;

    std::vector<int> widths;
    // Appends a gauge as the next field. Its field number is read from m_count before this raises
    // it, so the order of the calls is the order on screen. A negative width is the toolkit's
    // share of the space left over, so the task field takes the rest. With a pad of 9, a text
    // width of 40 becomes 40 + 9 + 6 = 55.
    auto add = [&](TextGauge* gauge, int width) {
        m_gauges[m_count].reset(gauge);
        ++m_count;
        // The toolkit's field rectangles lose a few pixels to borders and separators.
        widths.push_back(width < 0 ? width : width + m_pad + kFieldBorders);
        return gauge;
    };
    // Old gauges are found by member and not by index, since the percent and memory fields may
    // exist in one bar and not in the other and shift the numbers. A field that the old bar lacked
    // starts empty.
    auto previous = [&](TextGauge* PelboStatusBar::*member) -> const TextGauge* {
        return old ? old->*member : nullptr;
    };
    add(new TextGauge(this, m_count, TextGauge::ALIGN_LEFT, m_pad, STR_TaskLabel, kTaskMonitorCommand, kTaskMenu,
                      old ? old->m_gauges[0].get() : nullptr),
        -1);
    if (m_progressStyle != 3 && m_progressStyle != 4) {
        bool right = m_progressStyle == 2;
        m_percentGauge = add(new TextGauge(this, m_count, right ? TextGauge::ALIGN_RIGHT : TextGauge::ALIGN_CENTRE,
                                           m_pad, STR_PercentLabel, kTaskMonitorCommand, kTaskMenu,
                                           previous(&PelboStatusBar::m_percentGauge)),
                             right ? TextWidth("100%") : 12 * average);
    }
    // The online field is made wide enough for the widest of its three texts, measured with the
    // sample numbers 9999, 99 and 999.
    bool details = GetParamBool(PRM_Debugging_ShowTaskStatusDetails);
    int online = 0;
    for (uint32_t id : details ? std::array<uint32_t, 3>{STR_TasksDetails, STR_OnlineDetails, STR_Offline}
                               : std::array<uint32_t, 3>{STR_Tasks, STR_OnlineNoTasks, STR_Offline})
        online = std::max(online, TextWidth(Format(Resources::GetString(id).c_str(), 9999, 99, 999)));
    m_onlineGauge = add(new TextGauge(this, m_count, TextGauge::ALIGN_LEFT, m_pad, STR_OnlineLabel,
                                      kTaskMonitorCommand, kTaskMenu, previous(&PelboStatusBar::m_onlineGauge)),
                        online);
    m_countsGauge = add(new TextGauge(this, m_count, TextGauge::ALIGN_CENTRE, m_pad, STR_CountsLabel, 0, nullptr,
                                      previous(&PelboStatusBar::m_countsGauge)),
                        TextWidth("00000000 / 00000000"));
    m_connectionA = add(new TextGauge(this, m_count, TextGauge::ALIGN_CENTRE, m_pad, STR_ConnectionALabel, 0,
                                      nullptr, previous(&PelboStatusBar::m_connectionA)),
                        TextWidth(m_connectionTextA));
    m_connectionB = add(new TextGauge(this, m_count, TextGauge::ALIGN_CENTRE, m_pad, STR_ConnectionBLabel, 0,
                                      nullptr, previous(&PelboStatusBar::m_connectionB)),
                        TextWidth(m_connectionTextB));
    for (int which = 0; which < 2; ++which)
        m_indicators[which] = add(new TextGauge(this, m_count, TextGauge::ALIGN_CENTRE, m_pad, 0, 0, nullptr,
                                                old ? old->m_indicators[which] : nullptr),
                                  TextWidth(Resources::GetString(statusbar::kIndicatorTexts[which])));
    if (GetParamBool(PRM_Debugging_ShowMemUsage))
        m_memoryGauge = add(new TextGauge(this, m_count, TextGauge::ALIGN_CENTRE, m_pad, STR_MemoryLabel, 0, nullptr,
                                          previous(&PelboStatusBar::m_memoryGauge)),
                            TextWidth("000000 / 000000000"));
    m_updateGauge = new UpdateAlertGauge(this, m_count, m_pad, old ? old->m_updateGauge : nullptr);
    add(m_updateGauge, m_updateGauge->Strip().Size().x);

    // A note is taken over, but a hint showing on the old bar is not.
    if (old) {
        m_sticky = old->m_sticky;
        m_note = old->m_note;
        m_lastCurrent = old->m_lastCurrent;
        m_lastTotal = old->m_lastTotal;
        m_countsShown = old->m_countsShown;
    }
    SetFieldsCount(m_count, widths.data());
    SetMinHeight(std::max(m_updateGauge->Strip().Size().y + 1, fontHeight + 4));
    (void)defaultHeight;

    Bind(wxEVT_PAINT, &PelboStatusBar::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Field positions follow the window's size, so HitTestField has to measure them again.
        m_fieldRects.clear();
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_LEFT_DCLICK, &PelboStatusBar::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &PelboStatusBar::OnMouse, this);
    Bind(wxEVT_MOTION, &PelboStatusBar::OnMouse, this);
    Bind(wxEVT_SET_FOCUS, &PelboStatusBar::OnSetFocus, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, [this](ParamsChangedEvent& event) {
        if (event.IsChanged(kBarColoursChanged))
            Refresh();
        event.Skip();
    });
    Refresh();
    // Sets the role first: UpdateAccessibleText returns without a call while the joined text is as
    // empty as the remembered one.
    SetAccessibleText(this, AccessibleRole::StatusBar, wxString());
    UpdateAccessibleText();
}

PelboStatusBar::~PelboStatusBar() = default;

int PelboStatusBar::TextWidth(const std::string& text)
{
    wxClientDC dc(this);
    dc.SetFont(m_font);
    return dc.GetTextExtent(AnsiToWx(text)).x;
}

void PelboStatusBar::SetIndicator(int which, bool on)
{
    const int pane = which == 0 ? 0 : 1;
    m_indicators[pane]->SetText(on ? Resources::GetString(statusbar::kIndicatorTexts[pane]) : std::string());
}

void PelboStatusBar::RefreshField(int field)
{
    wxRect rect;
    if (field >= 0 && field < GetFieldsCount() && GetFieldRect(field, rect))
        RefreshRect(rect, false);
    UpdateAccessibleText();
}

// Joins the non-empty fields, with a hint or note in place of the task text, as in "Ready | 12 /
// 40". This runs on each field refresh, so an unchanged text is not sent again.
void PelboStatusBar::UpdateAccessibleText()
{
    std::string text;
    for (int i = 0; i < m_count; ++i) {
        const std::string* hint = i == 0 ? GetShownHint() : nullptr;
        const std::string& field = hint ? *hint : m_gauges[i]->GetText();
        if (!field.empty())
            text += (text.empty() ? "" : " | ") + field;
    }
    if (text == m_accessibleText)
        return;
    m_accessibleText = text;
    SetAccessibleText(this, AccessibleRole::StatusBar, AnsiToWx(text));
}

// The sticky flag marks a text that ClearTaskText may remove; a text set without it stays until it
// is replaced.
void PelboStatusBar::SetTaskText(const std::string& text, int percent, bool sticky)
{
    m_gauges[0]->SetText(text);
    SetProgress(percent);
    m_sticky = sticky;
}

void PelboStatusBar::SetProgress(int percent)
{
    if (m_progressStyle == 3)
        m_gauges[0]->SetPercent(percent);
    if (m_percentGauge)
        m_percentGauge->SetPercentText(m_progressStyle, percent);
}

void PelboStatusBar::ClearTaskText()
{
    if (m_sticky)
        SetTaskText(std::string(), 0, false);
}

// Sets the task field's text, percentage and flag in one Update, so it is refreshed at most once.
// A highlight suppresses the field's own bar, but the percent field, if there is one, still shows
// the progress.
void PelboStatusBar::ShowTaskStatus(const std::string& text, int percent, bool highlight)
{
    TextGauge* task = m_gauges[0].get();
    int own = m_progressStyle == 3 ? std::clamp(percent, -1, 100) : 0;
    task->Update(text, highlight ? 0 : own, highlight);
    if (m_percentGauge)
        m_percentGauge->SetPercentText(m_progressStyle, percent);
}

void PelboStatusBar::SetTaskProgress(int percent) { SetProgress(percent); }

void PelboStatusBar::SetOnlineText(const std::string& text) { m_onlineGauge->SetText(text); }

void PelboStatusBar::SetOnlineFlag(bool flag) { m_onlineGauge->SetHighlight(flag); }

void PelboStatusBar::SetConnectionState(bool which, bool on)
{
    TextGauge* gauge = which ? m_connectionB : m_connectionA;
    gauge->SetText(on ? (which ? m_connectionTextB : m_connectionTextA) : std::string());
}

void PelboStatusBar::SetUpdateAlert(bool on) { m_updateGauge->SetOn(on); }

// wxStatusBar calls this when a field's text changes, so help texts set through SetStatusText
// become hints here. m_settingNote keeps a text set by ShowNote or EndNote from being taken for
// one.
void PelboStatusBar::DoUpdateStatusText(int number)
{
    if (number == 0 && !m_settingNote)
        ShowHint(WxToAnsi(GetStatusText(0)));
}

void PelboStatusBar::ShowNote(const std::string& text)
{
    m_note = text;
    // The note takes the place of a hint shown before it.
    m_hint = false;
    m_hintText.clear();
    m_settingNote = true;
    SetStatusText(AnsiToWx(text));
    m_settingNote = false;
    RefreshField(0);
}

void PelboStatusBar::EndNote()
{
    if (m_note.empty())
        return;
    // Another text may have been set since the note; the status text is cleared only if it is
    // still the note.
    if (WxToAnsi(GetStatusText(0)) == m_note) {
        m_settingNote = true;
        SetStatusText(wxString());
        m_settingNote = false;
    }
    m_note.clear();
    RefreshField(0);
}

// A hint goes before a note, and null means that the task text shows. The pointer leads to a
// member, so its text is good only until the hint or note changes.
const std::string* PelboStatusBar::GetShownHint() const
{
    if (m_hint)
        return &m_hintText;
    return m_note.empty() ? nullptr : &m_note;
}

// An empty text ends the current hint and lets a note beneath it show again. With the status bar
// help turned off in the settings nothing changes.
void PelboStatusBar::ShowHint(const std::string& text)
{
    if (!GetParamBool(PRM_View_ShowStatusBarHelp))
        return;
    m_hintText = text;
    m_hint = !m_hintText.empty();
    m_hintStart = platform::GetTickCount();
    RefreshField(0);
}

// Keys end a hint, and so do menus and toolbars, told by the object that sent the event; a focus
// change in a list does not count. A command from a double-click on the bar carries the bar as its
// source and so leaves the hint alone.
bool CommandEndsHint(const wxEvent& event, bool fromKey)
{
    if (event.GetId() == ID_LIST_FOCUS_CHANGED)
        return false;
    wxObject* source = event.GetEventObject();
    return fromKey || (source && (wxDynamicCast(source, wxMenu) || wxDynamicCast(source, wxToolBarBase)));
}

void PelboStatusBar::ClearStatusHint()
{
    EndNote();
    EndHint();
}

void PelboStatusBar::EndHint()
{
    if (!m_hint)
        return;
    m_hint = false;
    m_hintText.clear();
    RefreshField(0);
}

bool PelboStatusBar::OnIdleWork()
{
    IdleUpdate();
    return false;
}

void PelboStatusBar::IdleUpdate() { IdleUpdateAt(platform::GetTickCount()); }

// Without a frame, a host or an active child both counts stay -1 and the counts field is emptied.
// m_countsShown forces the first write even when the counts equal the remembered ones. A hint ends
// as soon as its age reaches kHintMs.
void PelboStatusBar::IdleUpdateAt(uint32_t tick)
{
    long current = -1, total = -1;
    PelboMainWinX* frame = dynamic_cast<PelboMainWinX*>(GetParent());
    DocWindowHost* host = frame ? frame->GetDocHost() : nullptr;
    if (NewsMDIChild* active = host ? host->GetActiveChild() : nullptr)
        active->GetItemCounts(current, total);
    if (!m_countsShown || current != m_lastCurrent || total != m_lastTotal) {
        m_countsShown = true;
        m_lastCurrent = current;
        m_lastTotal = total;
        m_countsGauge->SetText(total == -1 ? std::string() : Format("%lu / %lu", current, total));
    }
    // An old hint goes by itself; a note stays until a command or a selection ends it.
    if (m_hint && tick - m_hintStart > kHintMs - 1)
        EndHint();
    if (m_memoryGauge) {
        uint32_t size = 0, count = 0;
        // The size is filled in first here, but the field shows the count first.
        HeapStatistics(size, count);
        m_memoryGauge->SetText(Format("%lu / %lu", (unsigned long)count, (unsigned long)size));
    }
}

// The rectangles are kept between calls, as this runs on each mouse move; they are measured again
// after a resize or when the number of fields differs. A point between or outside the fields gives
// -1.
int PelboStatusBar::HitTestField(const wxPoint& point)
{
    if (m_fieldRects.size() != size_t(GetFieldsCount())) {
        m_fieldRects.clear();
        for (int i = 0; i < GetFieldsCount(); ++i) {
            wxRect rect;
            GetFieldRect(i, rect);
            m_fieldRects.push_back(rect);
        }
    }
    for (size_t i = 0; i < m_fieldRects.size(); ++i)
        if (m_fieldRects[i].Contains(point))
            return int(i);
    return -1;
}

void PelboStatusBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetColor(CLR_StatusBarBG)));
    dc.Clear();
    dc.SetFont(m_font);
    for (int i = 0; i < m_count; ++i) {
        wxRect rect;
        if (!GetFieldRect(i, rect))
            continue;
        if (i > 0) {
            // A thin line between the fields.
            dc.SetPen(wxPen(GetColor(CLR_StatusBarFG).ChangeLightness(160)));
            dc.DrawLine(rect.x - 2, rect.y, rect.x - 2, rect.GetBottom() + 1);
        }
        wxDCClipper clip(dc, rect);
        if (const std::string* text = i == 0 ? GetShownHint() : nullptr) {
            // The hint or note replaces the task text: no bar, no highlight.
            TextGauge hint(nullptr, 0, TextGauge::ALIGN_LEFT, m_pad, 0, 0, nullptr);
            // The temporary gauge has no bar, so Update does not ask for a repaint from inside the
            // paint handler.
            hint.Update(*text, 0, false);
            hint.Draw(dc, rect);
        } else {
            m_gauges[i]->Draw(dc, rect);
        }
    }
}

void PelboStatusBar::OnMouse(wxMouseEvent& event)
{
    int field = HitTestField(event.GetPosition());
    TextGauge* gauge = GetGauge(field);
    wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION) {
        // The tooltip is set only when the pointer enters another field, not on each move.
        if (field != m_mouseField) {
            m_mouseField = field;
            SetToolTip(gauge ? AnsiToWx(gauge->GetLabel()) : wxString());
        }
        event.Skip();
        return;
    }
    if (!gauge)
        return;
    // A field with command 0 ignores the double-click. The others send theirs as a menu event,
    // which travels up to the parent windows if the bar does not handle it.
    if (type == wxEVT_LEFT_DCLICK && gauge->GetCommand()) {
        wxCommandEvent command(wxEVT_MENU, gauge->GetCommand());
        command.SetEventObject(this);
        ProcessWindowEvent(command);
    } else if (type == wxEVT_RIGHT_UP) {
        if (wxMenu* menu = gauge->GetSpeedMenu()) {
            if (auto* frame = dynamic_cast<PelboMainWinX*>(GetParent()))
                frame->PopupSpeedMenu(menu, wxPoint(-1, -1), false);
        }
    }
}

// The bar does not keep the keyboard focus but hands it back to the parent.
void PelboStatusBar::OnSetFocus(wxFocusEvent&)
{
    if (GetParent())
        GetParent()->SetFocus();
}
