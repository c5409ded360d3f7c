// The sort-order commands of the folder pane: the sort menus of the message list's
// column header reach the pane (nothing on the way handles them), and so do the
// header's column clicks. Each new order is stored with every folder of the
// selection, whose lists re-sort themselves when the folder manager announces it;
// the order then stays with the folder until it is changed again.
#include "browser/cabinet/CabinetPane.h"

#include "articles/sort/SortOrder.h"
#include "browser/DeskMgr.h"
#include "ui/CommandIds.h"

#include <wx/event.h>

namespace cabinetsort {

// The order commands: one block of ids per key.
constexpr int kFirstOrderCommand = CM_SORTSTATUSUP;
constexpr int kLastOrderCommand = CM_SORTDATEDELETEDTHREADSDOWN;
constexpr int kKeyCommands[] = {CM_SORTKEYSTATUS, CM_SORTKEYSUBJECT,     CM_SORTKEYAUTHOR,
                                CM_SORTKEYDATE,   CM_SORTKEYDATEDELETED, CM_SORTKEYSIZE};
// Titles of the desk choice of the folder-selection rule (not shown for scope 0).
constexpr uint32_t kSelectTitle = 11968;
constexpr uint32_t kSelectLabel = 11969;

bool IsOrderCommand(int id) { return id >= kFirstOrderCommand && id <= kLastOrderCommand; }

// The key whose column label the id is; false for other ids.
bool KeyOfLabel(int id, SortKey& key)
{
    for (int k = 0; k < 6; ++k)
        if (sortorder::kKeys[k].columnLabelId == id) {
            key = SortKey(k);
            return true;
        }
    return false;
}

SortKey KeyOfCommand(int id)
{
    if (SortKey key; KeyOfLabel(id, key))
        return key;
    return SortOrder(SortOrder::FromCommand(id, sortorder::kDefaultCode)).GetKey();
}

} // namespace cabinetsort

using namespace cabinetsort;

bool IsCabinetSortCommand(int id)
{
    SortKey key;
    return IsOrderCommand(id) || id == CM_SORTTHREADED || KeyOfLabel(id, key);
}

int32_t CabinetSortCommandOrder(int id, int32_t currentCode)
{
    const SortOrder current(currentCode);
    if (id == CM_SORTTHREADED)
        return current.WithThreaded(!current.IsThreaded()).GetCode();
    if (SortKey key; KeyOfLabel(id, key)) {
        // As a click on the key's column that does not turn the direction over.
        const int32_t code = SortOrder::ForColumnClick(sortorder::kKeys[int(key)].firstCommandId, currentCode, false);
        return code == current.GetCode() ? -1 : code;
    }
    if (!IsOrderCommand(id) || id == current.GetCommandId())
        return -1;
    return SortOrder::FromCommand(id, currentCode);
}

void CabinetPane::SetSortOrderFromKey(int32_t code, bool tip)
{
    const SortOrder order(code);
    const std::vector<FolderId> folders =
        GetSelectedFolderList(*this, true, tip, nullptr, 0, kSelectTitle, kSelectLabel, ParamId(0), nullptr);
    if (!folders.empty())
        GetDeskMgr()->SetFoldersSortOrder(folders, uint16_t(order.GetCode()));
    // A later click on this key's column comes back to this order.
    order.RememberForColumn();
}

void CabinetPane::SetSortOrder(int sortOrder) { SetSortOrderFromKey(sortOrder, false); }

void CabinetPane::OnSortCommand(wxCommandEvent& event)
{
    const int32_t code = CabinetSortCommandOrder(event.GetId(), m_model->GetCurrentSortCode());
    if (code < 0)
        return;
    // Switching threads on or off is a plain switch; the orders tell which folders
    // they reach.
    SetSortOrderFromKey(code, event.GetId() != CM_SORTTHREADED);
}

void CabinetPane::OnUpdateSortCommand(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    const SortOrder current(m_model->GetCurrentSortCode());
    if (id == CM_SORTTHREADED) {
        event.Enable(true);
        event.Check(current.IsThreaded());
        return;
    }
    // The deletion date is kept only by the Trash and Junk folders.
    event.Enable(KeyOfCommand(id) != SortKey::DateDel || IsTrashOrJunk());
    event.Check(IsOrderCommand(id) ? current.GetCommandId() == id : current.GetColumnLabelId() == id);
}

void CabinetPane::BindSortCommands()
{
    Bind(wxEVT_MENU, &CabinetPane::OnSortCommand, this, kFirstOrderCommand, kLastOrderCommand);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateSortCommand, this, kFirstOrderCommand, kLastOrderCommand);
    for (int id : kKeyCommands) {
        Bind(wxEVT_MENU, &CabinetPane::OnSortCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateSortCommand, this, id);
    }
    Bind(wxEVT_MENU, &CabinetPane::OnSortCommand, this, CM_SORTTHREADED);
    Bind(wxEVT_UPDATE_UI, &CabinetPane::OnUpdateSortCommand, this, CM_SORTTHREADED);
}
