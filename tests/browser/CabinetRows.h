// Finding a folder's row in the cabinet the way a user picks it: by its name.
#pragma once

#include "browser/cabinet/CabinetPane.h"

#include <string>

namespace browsertest {

// The last row of a folder of that name in the cabinet's desks; -1 when none.
inline int CabinetRowOf(CabinetPane& cabinet, const std::string& name)
{
    DeskView* desks = cabinet.GetModel();
    int row = -1;
    for (int i = 0; i < desks->GetCount(); ++i)
        if (desks->GetRowInfo(i).name == name)
            row = i;
    return row;
}

} // namespace browsertest
