/*
 * Shows the statistics page in a dialog and lets the user zero the counts behind it. The
 * constructor and ResetStatistics both go through ShowPage, which builds the HTML afresh from
 * m_info, so the dialog keeps no counts of its own.
 */
#include "routing/FaiDialog.h"

#include "routing/FilterAnalysisInfo.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "ui/Accessible.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <wx/app.h>
#include <wx/html/htmlwin.h>

namespace faidialog {

constexpr uint32_t kConfirmReset = 13389;
constexpr int kPageBorders = 10;
const wxSize kSize(405, 630);

} // namespace faidialog

FaiDialog::FaiDialog(wxWindow* parent, FilterAnalysisInfo& info)
    : FDialog(parent, "DLG_FAI", HELP_ID), m_info(info), m_page(FindControlOf<wxHtmlWindow>(ID_PAGE))
{
    if (m_page)
        m_page->SetBorders(faidialog::kPageBorders);
    ShowPage();
    Bind(wxEVT_BUTTON, &FaiDialog::OnReset, this, ID_RESET);
    // The starting size is set here because RestoreLayout runs after construction and can then
    // replace it with a saved placement.
    SetSize(faidialog::kSize);
}

void FaiDialog::ResetStatistics()
{
    if (!ConfirmById(faidialog::kConfirmReset))
        return;
    // Reset only changes parameters: CommitParams must follow to save them, and ShowPage to
    // replace the page that still shows the old counts.
    m_info.Reset();
    CommitParams();
    ShowPage();
}

void FaiDialog::ShowPage()
{
    if (!m_page)
        return;
    m_page->SetPage(AnsiToWx(BuildRoutingStatisticsHtml(m_info)));
    // The page is drawn, not made of controls: a screen reader gets its text here.
    SetAccessibleDescription(m_page, m_page->ToText());
}

void FaiDialog::OnReset(wxCommandEvent&) { ResetStatistics(); }

void ShowFaiDialog(FilterAnalysisInfo& info, wxWindow* parent)
{
    FaiDialog dialog(parent, info);
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    // The restored placement (centred when there is none) stands: RunModal would
    // centre the dialog again.
    layouts.RestoreLayout(&dialog);
    dialog.ShowModal();
    // The dialog lives on the stack, so its window still exists after ShowModal returns.
    layouts.SaveLayout(&dialog);
}

void ShowFilterStatistics()
{
    ShowFaiDialog(GetFilterAnalysisInfo(), wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

namespace faidialog {
const AppCommandRegistrar g_command(CM_ZMFAI, &ShowFilterStatistics);
} // namespace faidialog
