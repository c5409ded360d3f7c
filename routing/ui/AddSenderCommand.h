// The message list's Add Sender command and the "add to address book" action of a
// mail link: both open the contact editor on the sender (AddSenderToAddressBook).
#pragma once

#include <string>

// The address of a mail link's text: a "mailto:" scheme and a "?" query dropped.
std::string AddressOfMailLink(const std::string& text);
// Whether the program's address book has a contact with the author's address.
bool IsSenderInAddressBook(const std::string& author);
// Installs the message list's services and the URL action.
void InstallAddSender();
