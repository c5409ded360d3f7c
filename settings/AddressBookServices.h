// What the settings and store layers use of the address book: the contact kinds,
// the names of the contact element, the removal of folder references and the
// personas remembered for addresses. The address book registers its manager at
// start-up.
#pragma once

#include <functional>
#include <string>

// A contact's kind, kept in the contact element's "type" attribute.
enum ContactType {
    CONTACT_TYPE_CONTACT = 0,
    CONTACT_TYPE_INBOUND_MAILING_LIST = 1,
    CONTACT_TYPE_OUTBOUND_MAILING_LIST = 2,
    CONTACT_TYPE_ROUTE = 3,
    CONTACT_TYPE_UNKNOWN = 4,
};

// By position in "contact", "inboundmailinglist", "outboundmailinglist", "route",
// "unknown", ignoring case; any other text gives CONTACT_TYPE_CONTACT.
ContactType ContactTypeFromString(const std::string& text);

// The address-book manager as the folder manager sees it.
class ZabMgrInterface {
public:
    virtual ~ZabMgrInterface() = default;
    // Removes every contact "folder" element whose text is the reference, dates the
    // affected contacts, tells the subscribers and saves the address book.
    virtual void RemoveFolderReferences(const std::string& folderRef) = 0;
    // The addresses of the personas remembered for the comma-separated addresses of
    // the text (each entry's "mempersonauid"), comma-separated.
    virtual std::string GetMemPersonas(const std::string& addresses) = 0;
    // Windows that show addresses hear of the book's changes while subscribed: the
    // function gets each change's code (0 added, 1 updated, 2 removed, 4 replaced)
    // on the UI thread. The subscriber is the key that Unsubscribe takes.
    virtual void SubscribeChanges(const void* subscriber, std::function<void(int code)> onChange)
    {
        (void)subscriber;
        (void)onChange;
    }
    // Without a function: the key is listed and told nothing.
    virtual void Subscribe(const void* subscriber) { SubscribeChanges(subscriber, nullptr); }
    virtual void Unsubscribe(const void* subscriber) { (void)subscriber; }
    // Rebuilds the completion helper (its display switches changed).
    virtual void RefreshAutoComplete() {}
};

// The registered manager; null before the address book registered one.
ZabMgrInterface* GetZabMgr();
// Registers the manager (not owned) and returns the previous one.
ZabMgrInterface* SetZabMgr(ZabMgrInterface* manager);
