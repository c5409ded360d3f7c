// The choice of a folder icon in the folder-properties dialog: the nine icons by
// name, each item carrying its icon number, optionally after a default item that
// carries none (the folders differ, or the icon is inherited). Layouts create it
// under the class name "FolderIconComboBox".
#pragma once

#include "ui/controls/Controls.h"

#include <cstdint>

class wxWindow;

class FolderIconComboBox : public FChoice {
public:
    // Fills the items; with the default item first when asked.
    void Init(bool withDefault);
    // The parent's descendant with the id, initialised; null when there is none (or it
    // is of another class).
    static FolderIconComboBox* FromDialog(wxWindow* dialog, int id, bool withDefault);

    // Selects the icon; without a default item, icon 0 is icon 1.
    void SetIcon(uint32_t icon);
    // The selected icon; 0 when nothing or the default item is selected.
    uint32_t GetIcon() const;

private:
    bool m_hasDefault = false;
};
