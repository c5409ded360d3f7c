/*
 * Fits the server and user name of a credentials record into the dialog's controls and copies the
 * typed password and save choice back; the record is held by reference and must outlive the
 * dialog.
 */
#include "shell/frame/PasswordDlg.h"

#include "base/TextFit.h"
#include "tasks/TaskServices.h"

namespace {
constexpr int kPasswordHelpId = 20254;
}

PasswordDlg::PasswordDlg(CredentialsRecord& record, wxWindow* parent)
    : FDialog(parent, record.retry ? "DLG_PASSWORDRETRY" : "DLG_PASSWORD", kPasswordHelpId), m_record(record)
{
    SetControlTextFitted(ID_SERVER, record.serverText, FIT_End);
    SetControlTextFitted(ID_USERNAME, record.userName, FIT_End);
}

bool PasswordDlg::TransferDataFromWindow()
{
    m_record.password = GetControlText(ID_PASSWORD);
    m_record.savePassword = GetCheck(ID_SAVEPASSWORD);
    return true;
}
