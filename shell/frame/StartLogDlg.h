// The start log's settings dialog: whether the log opens at start-up, whether the
// files are appended to, and whether the socket code reports to the log. It stores
// the settings only; opening and closing the log is the toggle command's.
#pragma once

#include "ui/resources/Dialog.h"

class StartLogDlg : public FDialog {
public:
    enum { ID_WINSOCKLOG = 7734, ID_APPENDLOG = 7735, ID_FILELOG = 7736 };

    explicit StartLogDlg(wxWindow* parent = nullptr);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
};

// Runs the dialog modally; the id of the button that closed it.
int RunStartLogDlg();
