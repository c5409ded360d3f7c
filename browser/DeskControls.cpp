/*
 * Fills list controls with the desks in the manager's order and keeps each desk's UID with its
 * item, as client data or in a parallel vector.
 */
#include "browser/DeskMgr.h"

#include "base/UiStrings.h"
#include "ui/WxText.h"

#include <wx/choice.h>
#include <wx/ctrlsub.h>

namespace deskcontrols {

constexpr uint32_t kNoneItem = 11901;

// The UID is the pointer value itself: never dereference or free it.
void* UidData(uint32_t uid) { return reinterpret_cast<void*>(uintptr_t(uid)); }

} // namespace deskcontrols

void ListDesks(wxChoice* choice)
{
    for (const Desk& desk : GetDeskMgr()->GetDesks())
        choice->Append(AnsiToWx(desk.name), deskcontrols::UidData(desk.uid));
}

void FillDeskControl(wxControlWithItems* control, bool withNone, bool includeAllFolders,
                     std::vector<uint32_t>* uids)
{
    // Item i matches uids[i] only if both start equally long and the control does not sort.
    auto add = [&](const std::string& name, uint32_t uid) {
        if (uids) {
            control->Append(AnsiToWx(name));
            uids->push_back(uid);
        } else {
            control->Append(AnsiToWx(name), deskcontrols::UidData(uid));
        }
    };
    if (withNone)
        add(Resources::GetString(deskcontrols::kNoneItem), 0);
    for (const Desk& desk : GetDeskMgr()->GetDesks())
        if (includeAllFolders || desk.type != DESK_ALLFOLDERS)
            add(desk.name, desk.uid);
}
