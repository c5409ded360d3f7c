// Picking addresses from the address book into To, Cc or Bcc: the dialog is opened
// once per window with a button per field and kept while the window lives.
#include "compose/address/OutboundAdvice.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinSupport.h"
#include "content/MsgFields.h"
#include "settings/AddressBookServices.h"
#include "shell/app/MapiMgr.h"
#include "ui/CommandIds.h"
#include "ui/controls/Controls.h"
#include "ui/WxText.h"

#include <wx/listctrl.h>

using namespace msgwin;

// Runs the address picker of a composition window. The pick command derives a target from the
// control kept in m_lastHeaderControl, and ShowPickDialog builds the dialog and its handler on
// first use, then raises that same dialog with the target's button as the default. The handler
// turns a button press, or an address activated in the list, into InsertPickedAddresses for that
// button's field, which adds the dialog's selection to the message and analyses the window again.
void MsgWinPickHandler::OnAddressesSelected(SelectAddressProvider&)
{
    // An address activated in the list goes where the default button sends it.
    for (const Ptr<PickBtnInfo>& info : buttons)
        if (info->isDefault)
            if (auto* pick = dynamic_cast<MsgWinPickBtnInfo*>(info.Get()))
                m_client.InsertPickedAddresses(pick->field);
}

void MsgWinPickHandler::OnPickButton(wxCommandEvent& event)
{
    for (const Ptr<PickBtnInfo>& info : buttons)
        if (info->button && info->button == event.GetEventObject())
            if (auto* pick = dynamic_cast<MsgWinPickBtnInfo*>(info.Get()))
                m_client.InsertPickedAddresses(pick->field);
}

// Flags the button at index target and clears the flag on the others, so at most one is the
// default. An index outside the list clears them all and returns null.
PickBtnInfo* MsgWinPickHandler::SetDefault(int target)
{
    PickBtnInfo* chosen = nullptr;
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->isDefault = int(i) == target;
        if (buttons[i]->isDefault)
            chosen = buttons[i].Get();
    }
    return chosen;
}

bool MsgWinClient::CanPickAddresses() const
{
    return !m_mapi && HasPickAddressDialog() && RegisteredAddressBook() != nullptr;
}

int MsgWinClient::GetPickTarget() const
{
    int field = -1;
    if (m_lastHeaderControl && m_lastHeaderControl->GetId() == IDC_OTHER_FIELDS) {
        if (auto* list = dynamic_cast<wxListCtrl*>(m_lastHeaderControl)) {
            const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            if (row >= 0)
                field = MsgField::FindId(WxToAnsi(list->GetItemText(row)));
        }
    } else if (m_lastHeaderControl) {
        for (const FieldRow& row : m_layout.fields)
            if (row.controlId == m_lastHeaderControl->GetId())
                field = row.fieldId;
    }
    // The id is still -1 when no header control is remembered or no list row is selected. An id
    // without an entry in the field table gives 0, the index of the To button.
    const HeaderFieldInfo* info = FindHeaderFieldInfo(field);
    return info ? info->pickTarget : 0;
}

void MsgWinClient::ShowPickDialog(int target)
{
    if (target < 0 || target > 2)
        target = 0;
    if (!m_pickDialog) {
        ZabMgr* book = RegisteredAddressBook();
        if (!book)
            return;
        m_pickHandler = std::make_unique<MsgWinPickHandler>(*this);
        // The order here is the target index: 0 is To, 1 is Cc, 2 is Bcc, so SetDefault(2) marks
        // Bcc.
        m_pickHandler->buttons = {Ptr<PickBtnInfo>(new MsgWinPickBtnInfo("&To", false, MsgWinPickBtnInfo::To)),
                                  Ptr<PickBtnInfo>(new MsgWinPickBtnInfo("&Cc", false, MsgWinPickBtnInfo::Cc)),
                                  Ptr<PickBtnInfo>(new MsgWinPickBtnInfo("&Bcc", false, MsgWinPickBtnInfo::Bcc))};
        m_pickHandler->SetDefault(target);
        PickAddressRequest request;
        request.handler = m_pickHandler.get();
        request.book = book;
        request.buttons = m_pickHandler->buttons;
        request.prompt = "Pressing To, Cc, or Bcc inserts the:";
        request.layoutKey = "msgwin";
        request.parent = this;
        request.title = "Pick Addresses";
        m_pickDialog = MakePickAddressDialog(request);
        // m_pickDialog stays null here, so the next call starts over with a new handler.
        if (!m_pickDialog)
            return;
    }
    m_pickDialog->ShowAndRaise();
    // Needed on every call, because a dialog kept from an earlier pick still has the default
    // button of that time.
    if (PickBtnInfo* info = m_pickHandler->SetDefault(target))
        m_pickDialog->SetDefaultButton(*info);
}

void MsgWinClient::InsertPickedAddresses(int field)
{
    if (!m_pickDialog)
        return;
    const std::string addresses = m_pickDialog->GetSelectedAddresses(", ");
    if (addresses.empty())
        return;
    AddToField(field, addresses, true);
    Reanalyse(true, true);
}

void MsgWinClient::OnPickCommand(wxCommandEvent&)
{
    if (!CanPickAddresses())
        return;
    ShowPickDialog(GetPickTarget());
    Reanalyse(true, true);
}

void MsgWinClient::OnUpdatePick(wxUpdateUIEvent& event) { event.Enable(CanPickAddresses()); }
