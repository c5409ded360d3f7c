// Control access the property pages share: number edits, enumeration controls and
// the page table's rows.
#pragma once

#include "ui/controls/NumEdit.h"
#include "ui/options/GroupPropPanel.h"
#include "ui/resources/ControlPanel.h"

namespace proppages {

// Looks up a page's table row and gives the pages typed access to controls by id. A control that
// the layout lacks is passed over when setting and answered with the caller's fallback when
// reading, so one page class can serve several layouts.
inline const GroupPropPageInfo& Page(GroupPropPage page) { return kGroupPropPages[page]; }

inline void SetupNumber(ControlPanel& page, int id, int32_t minimum, int32_t maximum, int maxLength)
{
    if (auto* edit = page.FindControlOf<NumEdit>(id))
        edit->Setup(false, minimum, maximum, maxLength, 0);
}

inline void SetNumber(ControlPanel& page, int id, long value)
{
    if (auto* edit = page.FindControlOf<NumEdit>(id))
        edit->SetNumber(value);
}

// Passing the stored value as fallback leaves it unchanged when the edit is missing.
inline long GetNumber(const ControlPanel& page, int id, long fallback)
{
    auto* edit = page.FindControlOf<NumEdit>(id);
    return edit ? edit->GetNumber() : fallback;
}

template <class Control, class E>
void Select(ControlPanel& page, int id, E value)
{
    if (auto* control = page.FindControlOf<Control>(id))
        control->SelectEnum(value);
}

// The fallback covers only a missing control; an existing one's value is returned as it is,
// converted to unsigned.
template <class Control>
uint32_t Selected(const ControlPanel& page, int id, uint32_t fallback)
{
    auto* control = page.FindControlOf<Control>(id);
    return control ? uint32_t(control->GetSelectedEnum()) : fallback;
}

} // namespace proppages
