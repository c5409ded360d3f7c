// What the settings and store layers use of the address book: the contact kinds,
// the names of the contact element, the removal of folder references and the
// personas remembered for addresses. The address book registers its manager at
// start-up.
#pragma once

#include <string>
#include <vector>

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

// The book's verdict on one recipient item of a message being composed.
enum RecipientState { RecipientResolved = 0, RecipientUnknown = 1, RecipientAmbiguous = 2 };
struct RecipientInfo {
    std::string text;             // not filled by the book
    std::string item;             // the recipient item as the user wrote it
    int state = RecipientUnknown;
    std::string contactId;        // resolved items
    int contactType = CONTACT_TYPE_UNKNOWN;
    std::string address;
    bool assignPersona = false;   // remember the message's persona with the contact
    std::string personaId;
    std::string contactPersona;
    bool assignFolder = false;    // remember the message's filing folder with the contact
    std::string folder;
    std::string contactFolders;
};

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
    // Windows that show addresses hear of the book's changes while subscribed; the
    // subscriber is only a key here. Nothing until the manager keeps subscribers.
    virtual void Subscribe(const void* subscriber) { (void)subscriber; }
    virtual void Unsubscribe(const void* subscriber) { (void)subscriber; }
    // Rebuilds the completion helper (its display switches changed).
    virtual void RefreshAutoComplete() {}
    // What each item of the comma-separated recipient text is to the book, appended
    // to the list. Nothing until the book resolves recipients.
    virtual void ResolveRecipients(const std::string& recipients, bool rememberPersona, const std::string& personaId,
                                   bool assignPersonaIfEmpty, bool rememberFolder, const std::string& folder,
                                   bool assignFolderIfEmpty, std::vector<RecipientInfo>& list)
    {
        (void)recipients, (void)rememberPersona, (void)personaId, (void)assignPersonaIfEmpty, (void)rememberFolder,
            (void)folder, (void)assignFolderIfEmpty, (void)list;
    }
    // The recipients of a sent message were used: known contacts are stamped, new
    // addresses added when addNew. Nothing until the book records them.
    virtual void RecordRecipientsUse(const std::vector<RecipientInfo>& list, bool addNew, const std::string& source,
                                     bool excludeFromPicker)
    {
        (void)list, (void)addNew, (void)source, (void)excludeFromPicker;
    }
};

// The registered manager; null before the address book registered one.
ZabMgrInterface* GetZabMgr();
// Registers the manager (not owned) and returns the previous one.
ZabMgrInterface* SetZabMgr(ZabMgrInterface* manager);
