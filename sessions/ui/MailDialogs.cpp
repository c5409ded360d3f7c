/*
 * Runs the two modal dialogs of the mail check. The alert is filled from a set of counts, which
 * pick its headline and one of two layouts, and a static pointer names it while it is shown. The
 * server choice fills a checklist from the caller's list, keeps the move buttons in step with the
 * selection, and writes the rows back and stores them once a usable server is checked.
 */
#include "sessions/ui/MailDialogs.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "sessions/MailMgr.h"
#include "settings/Params.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>

// ---- MailAlertDlg --------------------------------------------------------------------------

MailAlertDlg* MailAlertDlg::s_open = nullptr;

MailAlertDlg::MailAlertDlg(const MailAlertCounts& counts) : FDialog(nullptr, "DLG_MAILALERT", kHelpId)
{
    // The box means "don't show" while the parameter means "show", so the value is inverted here
    // and again in OnHidden.
    SetCheck(ID_DONTSHOW, !GetParamBool(PRM_EMail_AlertBox));
    // Must be read before SetCounts, which may replace the headline; a later call with new mail
    // restores it from this copy.
    m_headline = GetControlText(ID_HEADLINE);
    SetCounts(counts);
}

MailAlertDlg::~MailAlertDlg()
{
    if (s_open == this)
        s_open = nullptr;
}

void MailAlertDlg::SetCounts(const MailAlertCounts& counts)
{
    // A check by hand reports also when it brought nothing: then it must not say
    // that mail arrived.
    const bool arrived = counts.newCount != 0 || counts.markedRead != 0 || counts.discarded != 0;
    if (!arrived)
        SetControlTextRes(ID_HEADLINE, kNoMailArrived);
    else if (!m_headline.empty())
        SetControlTextLiteral(ID_HEADLINE, m_headline);
    // Depends on the totals alone: with newCount 0 and grandNew 5 the headline says no mail came,
    // yet all six counts are shown.
    m_detailed = counts.grandNew != 0 || counts.grandMarkedRead != 0 || counts.grandDiscarded != 0;
    if (m_detailed) {
        const std::pair<int, uint32_t> values[] = {
            {ID_NEW, counts.newCount},        {ID_READ, counts.markedRead},
            {ID_DISCARDED, counts.discarded}, {ID_GRANDNEW, counts.grandNew},
            {ID_GRANDREAD, counts.grandMarkedRead}, {ID_GRANDDISCARDED, counts.grandDiscarded},
        };
        for (const auto& [id, value] : values)
            SetControlText(id, Format("%u", value));
    }
    ShowEnableControl(ID_GRANDNOTE, m_detailed);
    // The sizer's first two items are alternatives, item 0 the plain view and item 1 the counts,
    // so their order in the layout matters.
    if (wxSizer* main = GetSizer(); main && main->GetItemCount() >= 2) {
        main->Show(size_t(0), !m_detailed);
        main->Show(size_t(1), m_detailed);
        // The minimum size follows the mode, so that the dialog also shrinks.
        main->SetSizeHints(this);
        main->Layout();
    }
}

void MailAlertDlg::OnHidden()
{
    SetParamBool(PRM_EMail_AlertBox, !GetCheck(ID_DONTSHOW));
    ClearHaveMailIndicator();
}

void RunMailAlertDlg(const MailAlertCounts& counts)
{
    MailAlertDlg dialog(counts);
    MailAlertDlg::s_open = &dialog;
    // The dialog is a local, so the pointer is cleared on both ways out, before GetOpen could
    // return a destroyed object.
    try {
        dialog.RunModal();
    } catch (...) {
        MailAlertDlg::s_open = nullptr;
        throw;
    }
    MailAlertDlg::s_open = nullptr;
}

// ---- GetEmailSpecialDlg -----------------------------------------------------------------------

GetEmailSpecialDlg::GetEmailSpecialDlg(PopChecklist& list, const std::set<uint32_t>& inProgress)
    : FDialog(nullptr, "DLG_GETEMAILSPECIAL", kHelpId), m_list(list), m_inProgress(inProgress),
      m_checklist(FindWindow(ID_LIST))
{
    if (!m_checklist.GetBox())
        throw XError(0, -1, "The layout DLG_GETEMAILSPECIAL has no server list.");
    for (int id : {ID_UP, ID_DOWN, ID_CHECKALL, ID_UNCHECKALL, ID_TOGGLE})
        Bind(wxEVT_BUTTON, &GetEmailSpecialDlg::OnButton, this, id);
    Bind(wxEVT_LISTBOX, &GetEmailSpecialDlg::OnSelect, this, ID_LIST);
}

bool GetEmailSpecialDlg::TransferDataToWindow()
{
    m_checklist.Fill(m_list, m_inProgress, Resources::GetString(kMsgInProgress));
    UpdateMoveButtons();
    return true;
}

bool GetEmailSpecialDlg::TransferDataFromWindow()
{
    // Read into a local list first, so that a refused choice leaves the caller's list as it was.
    PopChecklist rows;
    m_checklist.ReadBack(rows);
    bool anyFree = false;
    // One checked server outside m_inProgress is enough: with 3 and 7 checked and only 3 in
    // progress the choice passes, and 3 stays checked in the stored list.
    for (const auto& [server, checked] : rows)
        anyFree = anyFree || (checked && m_inProgress.count(server) == 0);
    if (!anyFree) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, kMsgChooseOne);
        return false;
    }
    m_list = rows;
    PopServerMgrX::StoreChecklist(m_list, true);
    return true;
}

void GetEmailSpecialDlg::UpdateMoveButtons()
{
    bool up = m_checklist.CanMoveUp();
    bool down = m_checklist.CanMoveDown();
    // A button disabled while it has the focus hands it to the other move button,
    // else to "check all".
    EnableControlKeepFocus(ID_UP, up, down ? ID_DOWN : ID_CHECKALL);
    EnableControlKeepFocus(ID_DOWN, down, up ? ID_UP : ID_CHECKALL);
}

void GetEmailSpecialDlg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_CHECKALL:
        m_checklist.CheckAll(true);
        return;
    case ID_UNCHECKALL:
        m_checklist.CheckAll(false);
        break;
    case ID_TOGGLE:
        m_checklist.ToggleSelected();
        break;
    case ID_UP:
        m_checklist.MoveSelected(-1);
        break;
    case ID_DOWN:
        m_checklist.MoveSelected(1);
        break;
    default:
        event.Skip();
        return;
    }
    UpdateMoveButtons();
}

void GetEmailSpecialDlg::OnSelect(wxCommandEvent& event)
{
    UpdateMoveButtons();
    // Skipped so that other handlers of the selection event still run.
    event.Skip();
}

bool RunGetEmailSpecialDlg(PopChecklist& list, const std::set<uint32_t>& inProgress)
{
    GetEmailSpecialDlg dialog(list, inProgress);
    return dialog.RunModal() == wxID_OK;
}
