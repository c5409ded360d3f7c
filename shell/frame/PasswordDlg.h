// The prompt for a server's password when none is stored: it shows the server and
// the user name and asks for the password and whether to keep it. After a rejected
// log-in the retry layout says that the password was not accepted.
#pragma once

#include "ui/resources/Dialog.h"

struct CredentialsRecord;

class PasswordDlg : public FDialog {
public:
    enum { ID_SERVER = 7709, ID_USERNAME = 7710, ID_PASSWORD = 7711, ID_SAVEPASSWORD = 7715 };

    // Edits the record: its password and save flag are set when the user presses OK.
    explicit PasswordDlg(CredentialsRecord& record, wxWindow* parent = nullptr);
    bool TransferDataFromWindow() override;

private:
    CredentialsRecord& m_record;
};
