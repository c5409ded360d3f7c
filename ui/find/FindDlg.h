// The base of every find dialog: asks for the search text, starts the search that a
// subclass implements, and doubles as the cancel window of a long search, shown only
// once the search has run for half a second.
#pragma once

#include "ui/FindMonitor.h"
#include "ui/resources/Dialog.h"

#include <chrono>
#include <memory>
#include <string>

class FEdit;
class FocusKeepingDisabler;

class FindDlg : public FDialog, public FindMonitor {
public:
    enum {
        ID_STATUS = 7683,
        ID_TEXT = 7684,
        ID_FROM_START = 7685,
        ID_NEXT = 7686,
        HELP_ID = 20244,
        MSG_NOT_FOUND = 13860,
        MSG_SEARCHING = 13861,
    };
    // How long a find-again runs before the dialog shows itself as cancel window.
    static constexpr std::chrono::milliseconds kCancelWindowDelay{500};

    // Over the main window; the edit takes at most maxLength characters (0: any).
    FindDlg(const std::string& title, const std::string& lastText, int maxLength);
    ~FindDlg() override;

    void SetText(const std::string& text);
    bool HasText() const;
    std::string GetText() const;
    const std::string& GetLastText() const { return m_lastText; }
    // With text Find-from-start is the default button and both find buttons work;
    // without, Cancel is the default and both are disabled.
    virtual void UpdateButtons();

    // Find from the start (true) or the next hit; ends the dialog (5100) when found or
    // cancelled, otherwise says so and keeps the dialog open.
    void Search(bool fromStart);
    // Find with the dialog (show: modal run) or again without it (the dialog appears
    // as cancel window only after half a second). True when found.
    bool FindAgain(bool show);

    bool Poll() override;
    bool IsCancelled() const override { return m_cancel; }
    bool IsSearching() const { return m_searching; }
    bool IsCancelWindowUp() const { return m_disabler != nullptr; }

protected:
    // The subclass searches for text, moves the selection or view to the hit and
    // answers whether it found it; it polls this dialog (FindMonitor) between steps.
    virtual bool DoFind(bool fromStart, const std::string& text) = 0;

private:
    void EnterSearchingLook();
    void LeaveSearchingLook();
    void EndWith(int code);
    void OnFromStart(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnTextChanged(wxCommandEvent& event);

    FEdit* m_edit = nullptr;
    std::string m_lastText;
    bool m_cancel = false;
    bool m_searching = false;
    bool m_visible = false;
    bool m_busyCursor = false;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    std::unique_ptr<FocusKeepingDisabler> m_disabler;
};
