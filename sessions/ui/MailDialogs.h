// The dialogs of the mail-check scheduler: the new-mail alert and the choice of
// servers for a check by hand.
#pragma once

#include "sessions/ServerMgrs.h"
#include "sessions/ui/ServerChecklist.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

struct MailAlertCounts;

class MailAlertDlg : public FDialog {
public:
    enum {
        ID_HEADLINE = 8780,
        ID_GRANDNOTE = 8781,
        ID_NEW = 8782,
        ID_READ = 8783,
        ID_DISCARDED = 8784,
        ID_GRANDNEW = 8785,
        ID_GRANDREAD = 8786,
        ID_GRANDDISCARDED = 8787,
        ID_DONTSHOW = 8675,
    };
    static constexpr int kHelpId = 20661;
    // The headline of a check that brought nothing.
    static constexpr uint32_t kNoMailArrived = 21373;

    explicit MailAlertDlg(const MailAlertCounts& counts);
    ~MailAlertDlg() override;

    // With any of the totals not 0 the dialog shows all six counts, else only that
    // mail has come, or that none has when this check brought nothing.
    void SetCounts(const MailAlertCounts& counts);
    bool IsDetailed() const { return m_detailed; }
    void OnHidden() override;

    // The alert dialog being shown; null when none.
    static MailAlertDlg* GetOpen() { return s_open; }

private:
    friend void RunMailAlertDlg(const MailAlertCounts& counts);

    static MailAlertDlg* s_open;
    bool m_detailed = false;
    std::string m_headline;  // the layout's, for a check that brought mail
};

// Shows the alert modally; while it is shown it is the open alert dialog.
void RunMailAlertDlg(const MailAlertCounts& counts);

class GetEmailSpecialDlg : public FDialog {
public:
    enum {
        ID_LIST = 8788,
        ID_UP = 8789,
        ID_DOWN = 8790,
        ID_CHECKALL = 8791,
        ID_UNCHECKALL = 8792,
        ID_TOGGLE = 8793,
    };
    static constexpr int kHelpId = 20680;
    static constexpr uint32_t kMsgInProgress = 12541;
    static constexpr uint32_t kMsgChooseOne = 12540;

    GetEmailSpecialDlg(PopChecklist& list, const std::set<uint32_t>& inProgress);

    bool TransferDataToWindow() override;
    // The rows go back into the list; without a checked server that is not in
    // progress the user is told so and the dialog stays open.
    bool TransferDataFromWindow() override;

    ServerChecklist& GetChecklist() { return m_checklist; }
    // The move buttons follow the selection.
    void UpdateMoveButtons();

private:
    void OnButton(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);

    PopChecklist& m_list;
    std::set<uint32_t> m_inProgress;
    ServerChecklist m_checklist;
};

// Asks for the servers of a check by hand; true when the dialog was closed with OK
// (the list then holds the rows as the user left them).
bool RunGetEmailSpecialDlg(PopChecklist& list, const std::set<uint32_t>& inProgress);
