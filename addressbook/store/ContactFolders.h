// The folders and personas that the contacts of an address list agree on: the
// folders every contact with folders names, all folders any of them names, the one
// member persona they share, and the per-contact lines the route explanations show.
// Folder sets compare ignoring case and keep the first spelling inserted.
#pragma once

#include "addressbook/store/ContactRouteInfo.h"
#include "addressbook/store/ZContact.h"

#include <string>

class ZabMgr;

// Adds every folder the records name, the default's trailing "*" removed.
void CollectFolderNames(const ContactRouteInfoList& records, NoCaseStringSet& folders);
// The member persona of the records that have one, when they all name the same one
// (ignoring case); empty when two differ. personas gets every id met.
std::string CommonMemberPersona(const ContactRouteInfoList& records, NoCaseStringSet& personas);
// The folders every record with folders names, as written ("A*" and "A" differ).
// Records without folders take no part; when none has folders the set is left alone.
void IntersectContactFolders(const ContactRouteInfoList& records, NoCaseStringSet& shared);
void CollectContactFolders(const ContactRouteInfoList& records, NoCaseStringSet& allFolders,
                           NoCaseStringSet& sharedFolders);
// The same over the entries the address text's items are found as.
void LookupContactFolders(ZabMgr& book, const std::string& addresses, NoCaseStringSet& allFolders,
                          NoCaseStringSet& sharedFolders);
// One line per contact the address text stands for: its address and its folders'
// names, or "(no folder)". Empty when the text names no contact.
std::string DescribeAddressRoutes(ZabMgr& book, const std::string& addresses);
