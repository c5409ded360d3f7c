// The offer of new crash reports at start-up: mail them, ask again next time, delete
// them, or keep them without asking again.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <vector>

class CrashDumpDlg : public FDialog {
public:
    enum CHOICE { CHOICE_MAIL = 0, CHOICE_LATER = 1, CHOICE_DELETE = 2, CHOICE_HANDLED = 3 };
    enum { ID_CHOICE = 8469, ID_MAIL = 8470, ID_LATER = 8471, ID_DELETE = 8472, ID_HANDLED = 8473, ID_FILES = 8474 };

    CrashDumpDlg(wxWindow* parent, const std::vector<std::string>& reports);

    // Runs the dialog and, on OK, does what the choice says; the closing button.
    int RunModal() override;
    CHOICE GetChoice() const;

private:
    std::vector<std::string> m_reports;
};
