// The routing statistics window: the statistics page in an HTML view, with Reset
// (after a question) to start counting afresh. It opens where the user last left it.
#pragma once

#include "ui/resources/Dialog.h"

class FilterAnalysisInfo;
class wxHtmlWindow;

class FaiDialog : public FDialog {
public:
    enum { ID_PAGE = 9122, ID_RESET = 9110, HELP_ID = 13304 };

    FaiDialog(wxWindow* parent, FilterAnalysisInfo& info);

    wxHtmlWindow* GetPage() const { return m_page; }
    // The Reset button: asks, then zeroes the counts, saves the settings and shows
    // the new page. Nothing changes when the user declines.
    void ResetStatistics();

private:
    void ShowPage();
    void OnReset(wxCommandEvent& event);

    FilterAnalysisInfo& m_info;
    wxHtmlWindow* m_page = nullptr;
};

// Runs the dialog modally with its saved placement, and saves the placement after.
void ShowFaiDialog(FilterAnalysisInfo& info, wxWindow* parent);

// The main window's command: the program's statistics over the main window.
void ShowFilterStatistics();
