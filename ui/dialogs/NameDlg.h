// A dialog that asks for one name (a new item's, or a new one for an item): the name
// is required, trimmed and limited in length; a name the owner refuses (it is taken)
// is named in a warning and the dialog stays open with what the user typed.
#pragma once

#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class NameDlg : public FDialog {
public:
    // oldName starts the edit (and, with oldNameId, shows in that text, shortened to
    // its width); takenMsgId is the warning, formatted with the refused name.
    NameDlg(wxWindow* parent, const char* layoutName, int helpId, int nameId, int maxLength, const std::string& oldName,
            int oldNameId, uint32_t takenMsgId);

    // TakeName with the trimmed name; an empty name or a refused one keeps the dialog.
    bool TransferDataFromWindow() override;

protected:
    // False when the name is taken.
    virtual bool TakeName(const std::string& name) = 0;

private:
    int m_nameId;
    uint32_t m_takenMsgId;
};
