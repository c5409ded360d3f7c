/*
 * Shows a progress window driven by the working code itself. Position changes become a percentage
 * in SetGauge, which also yields, so that a click on Cancel can arrive during the work. Cancelling
 * just sets a flag; the window stays until Hide or destruction.
 */
#include "ui/ProgressDlg.h"

#include "base/Format.h"
#include "ui/FocusKeepingDisabler.h"
#include "ui/Idle.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/utils.h>

wxBEGIN_EVENT_TABLE(ProgressDlg, FDialog)
    EVT_BUTTON(wxID_CANCEL, ProgressDlg::OnCancel)
wxEND_EVENT_TABLE()

ProgressDlg::ProgressDlg(wxWindow* parent, const char* layoutName, int helpId, uint32_t titleMsgId, bool withGauge,
                         const std::string& text)
    : FDialog(parent, layoutName, helpId), m_titleMsgId(titleMsgId)
{
    SetIcons(LoadResourceIconBundle("ICON_PELBO"));
    if (withGauge) {
        // A layout without the gauge shows the text alone; progress is still counted.
        m_gauge = FindControlOf<wxGauge>(ID_GAUGE);
        if (m_gauge)
            m_gauge->SetRange(100);
    }
    if (!text.empty()) {
        SetControlTextFitted(ID_TEXT, text, 3);
        if (wxSizer* sizer = GetSizer())
            sizer->Fit(this);
    }
}

ProgressDlg::~ProgressDlg() { Hide(); }

void ProgressDlg::Show()
{
    if (m_shown)
        return;
    m_disabler = std::make_unique<FocusKeepingDisabler>(this);
    CentreOnScreen();
    FDialog::Show(true);
    m_shown = true;
}

void ProgressDlg::Hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    // Released before the window is hidden, the reverse of the order in Show.
    m_disabler.reset();
    FDialog::Show(false);
}

// MulDivRound answers 0 for a zero divisor, so a range of 0 would hold the gauge at 0.
void ProgressDlg::SetRange(uint32_t range) { m_range = std::max(range, 1u); }

void ProgressDlg::SetPosition(uint32_t position)
{
    m_position = position;
    UpdateGauge();
}

void ProgressDlg::Advance(uint32_t delta)
{
    m_position += delta;
    UpdateGauge();
}

// With a range of 3, position 1 gives 33, 2 gives 67, and 5 gives 167, cut to 100.
void ProgressDlg::UpdateGauge() { SetGauge(std::min(MulDivRound(m_position, 100, m_range), 100u)); }

void ProgressDlg::SetGauge(uint32_t value)
{
    value = std::min(value, 100u);
    if (m_shown && m_gauge && int(value) != m_gauge->GetValue()) {
        m_gauge->SetValue(int(value));
        if (IsIconized())
            SetTitle(AnsiToWx(FormatMsg(m_titleMsgId, int(value))));
    }
    // Runs even when the value is unchanged or there is no gauge.
    YieldIfNeeded();
}

void ProgressDlg::OnCancel(wxCommandEvent&) { m_cancelled = true; }
