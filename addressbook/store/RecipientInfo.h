// What the address book says about one recipient of a message being composed: one
// known entry, an address it does not hold, or a name that fits several entries;
// and, for a known entry, whether the message's persona or filing folder is to be
// remembered with it when the message has gone (ZabMgr::RecordRecipientsUse).
#pragma once

#include <deque>
#include <string>

class ZabMgr;

enum RecipientState { RecipientResolved = 0, RecipientUnknown = 1, RecipientAmbiguous = 2 };

struct RecipientInfo {
    std::string text;
    // The recipient item as the user wrote it.
    std::string item;
    int state = RecipientUnknown;
    std::string contactId;
    int contactType = 4;
    // A distribution list's full name, else the entry's address.
    std::string address;
    bool assignPersona = false;
    std::string personaId;
    std::string contactPersona;
    bool assignFolder = false;
    // The message's filing folder (zone id).
    std::string folder;
    // The contact's zone ids joined with ", ", "*" after the default.
    std::string contactFolders;

    // What the message's own choices and the two settings make of the item. The
    // persona is remembered with contacts reached directly, the folder with entries
    // reached through a domain; neither replaces what the contact has.
    void Resolve(const std::string& recipient, ZabMgr& book, bool rememberPersona, const std::string& messagePersona,
                 bool assignPersonaIfEmpty, bool rememberFolder, const std::string& messageFolder,
                 bool assignFolderIfEmpty);
};

typedef std::deque<RecipientInfo> RecipientInfoList;
