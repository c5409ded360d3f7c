// The question asked when messages wait in the out-box as the program closes or hangs
// up: send them, leave them queued, take them out of the queue, open the Outbox, or
// delete them.
#pragma once

#include "base/WinTimer.h"
#include "ui/resources/Dialog.h"
#include "ui/resources/XmlHandlers.h"

#include <cstdint>

class SendMsgsQueryDlg : public FDialog, public WinTimer {
public:
    enum ACTION : int {
        ACTION_SEND = 0,
        ACTION_KEEP = 1,    // the choice the dialog opens with
        ACTION_UNQUEUE = 2, // they stay in the Outbox folder
        ACTION_OPEN = 3,    // open the Outbox folder instead of going on
        ACTION_DELETE = 4,
    };
    enum {
        ID_TEXT = 8279,
        ID_ACTION = 8280,
        ID_SEND = 8281,
        ID_KEEP = 8282,
        ID_UNQUEUE = 8283,
        ID_OPEN = 8284,
        ID_DELETE = 8285,
    };
    static constexpr int kHelpId = 20327;

    // autoCancel: the dialog ends with Cancel once [Timing] SendMsgsQueryTimeout
    // seconds have passed.
    SendMsgsQueryDlg(wxWindow* parent, int mailCount, int newsCount, bool autoCancel);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Checks the time-out once a second.
    void Notify(uint32_t now) override;

    ACTION GetAction() const { return m_action; }

private:
    uint32_t m_start;
    int m_mailCount;
    int m_newsCount;
    bool m_autoCancel;
    ACTION m_action = ACTION_KEEP;
};
