/*
 * Converts between override flags and check-box states through two tables that swap 0 with 1 and
 * keep 2.
 */
#include "ui/options/OverrideCheck.h"

#include "ui/resources/ControlPanel.h"

namespace overridecheck {

// Check-box states: 0 unchecked, 1 checked, 2 undetermined.
constexpr int kStateOfFlag[] = {1, 0, 2};
constexpr int kFlagOfState[] = {1, 0, 2};

} // namespace overridecheck

void SetOverrideCheck(ControlPanel& panel, int id, int flag)
{
    // An out-of-range flag shows as undetermined, which also keeps the table index valid.
    if (flag < 0 || flag > 2)
        flag = 2;
    panel.SetCheck3State(id, overridecheck::kStateOfFlag[flag]);
}

int GetOverrideCheck(const ControlPanel& panel, int id)
{
    if (!panel.HasControl(id))
        return 1;
    int state = panel.GetCheck3State(id);
    return overridecheck::kFlagOfState[state >= 0 && state <= 2 ? state : 0];
}
