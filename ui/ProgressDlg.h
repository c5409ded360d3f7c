// The modeless progress window of long operations on the UI thread. While it is
// shown every other window of the program is disabled (each gets its focused child
// back when the window goes), and every update lets
// pending events run, so it repaints and its Cancel button works although the caller
// never returns to the event loop.
#pragma once

#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <string>

class wxGauge;
class FocusKeepingDisabler;

class ProgressDlg : public FDialog {
public:
    enum { ID_GAUGE = 7001, ID_TEXT = 7717 };

    // withGauge: the layout's gauge 7001 shows the progress (range 100). A text goes
    // into 7717, fitted to its width. Not shown yet.
    ProgressDlg(wxWindow* parent, const char* layoutName, int helpId, uint32_t titleMsgId, bool withGauge,
                const std::string& text);
    // Hides the dialog (enabling the other windows again).
    ~ProgressDlg() override;

    // Disables the other windows, centres and shows the dialog; nothing when shown.
    void Show();
    void Hide();
    bool IsProgressShown() const { return m_shown; }

    // At least 1.
    void SetRange(uint32_t range);
    void SetPosition(uint32_t position);
    void Advance(uint32_t delta);
    // The gauge directly, 0 to 100; pending events run in every case.
    void SetGauge(uint32_t value);
    bool IsCancelled() const { return m_cancelled; }

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetRange() const { return m_range; }

private:
    void OnCancel(wxCommandEvent& event);
    void UpdateGauge();

    wxGauge* m_gauge = nullptr;
    bool m_cancelled = false;
    uint32_t m_position = 0;
    uint32_t m_range = 1;
    uint32_t m_titleMsgId;
    bool m_shown = false;
    std::unique_ptr<FocusKeepingDisabler> m_disabler;

    wxDECLARE_EVENT_TABLE();
};
