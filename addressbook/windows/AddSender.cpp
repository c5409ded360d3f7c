#include "addressbook/windows/AddSender.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "shell/frame/MainWin.h"
#include "ui/dialogs/MsgDlg.h"

#include <libxml/tree.h>

const char kAmbiguousSenderText[] =
    "There is more than one contact with %s address.  You must search the address book to find the right contact.";
const char kAmbiguousSenderCaption[] = "Ambiguous Email Address";

void AddSenderToAddressBook(const std::string& address, const std::string& folders, bool allowImages)
{
    auto* book = dynamic_cast<ZabMgr*>(GetZabMgr());
    if (!book)
        return;
    book->ReloadIfChanged();
    wxWindow* parent = PelboMainWinX::Get();
    ContactRouteInfoList records;
    book->LookupAddresses(address, records);
    if (records.size() >= 2) {
        ShowMsgDlg(FormatStr(kAmbiguousSenderText, address.c_str()), kAmbiguousSenderCaption, wxOK | wxCENTRE, 0,
                   parent);
        return;
    }
    // The editor works on a copy either way: a known contact is stored back by its
    // id, a new one is added, each only on OK.
    xmlNodePtr contact = nullptr;
    bool isNew = false;
    if (records.size() == 1) {
        contact = book->FindContactById(records.front().id);
    } else {
        ZabMgr::Lock lock(*book);
        contact = book->GetOrMakeContactForAddress(address, folders, "addsender", false, allowImages, &isNew);
        if (contact && !isNew)
            contact = XmlCloneNode(contact);
    }
    if (!contact)
        return;
    Ptr<ContactMetaData> metadata = book->GetMetaData();
    if (RunContactEditor(parent, *book, contact, *metadata, isNew) == ID_RESULT_OK)
        book->SetMetaData(*metadata);
    // An editor that took the element itself into the book owns it now.
    if (!contact->parent)
        xmlFreeNode(contact);
}
