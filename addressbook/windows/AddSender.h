// Adding the sender of a message to the address book: the contact editor opens on the
// one contact that has the address, or on a new contact made for it, which enters
// the book only through the editor's OK. An address that several contacts share is
// not guessed at: the user is sent to the address book.
#pragma once

#include <string>

// The box an address two or more contacts share gets ("%s": the address).
extern const char kAmbiguousSenderText[];
extern const char kAmbiguousSenderCaption[];

// address: the sender's address text; folders: the zone id of the message's folder
// (empty for none); allowImages: whether a new contact lets the sender's pictures be
// fetched. The editor is the registered one (RunContactEditor); on OK the book's
// metadata copy it edited is stored.
void AddSenderToAddressBook(const std::string& address, const std::string& folders, bool allowImages);
