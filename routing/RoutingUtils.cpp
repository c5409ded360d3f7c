/*
 * Formats addresses and forwards persona and folder lookups to the address book and folder
 * manager.
 */
#include "routing/RoutingUtils.h"

#include "base/Format.h"
#include "settings/AddressBookServices.h"
#include "store/FolderMgr.h"

std::string AngleAddress(const std::string& address)
{
    // Any '<' counts as already bracketed: "a" becomes "<a>", but "x <a>" stays as it is.
    if (address.empty() || address.find('<') != std::string::npos)
        return address;
    return Format("<%.400s>", address.c_str());
}

std::string GetRememberedPersonas(const std::string& addresses)
{
    if (addresses.empty())
        return std::string();
    ZabMgrInterface* book = GetZabMgr();
    return book ? book->GetMemPersonas(addresses) : std::string();
}

FolderId FolderFromRef(const std::string& ref, std::string& path)
{
    FolderMgrX* folders = GetFolderMgr();
    const FolderId id = folders->FindFolder(ref);
    path = folders->GetFolderPath(id);
    return id;
}
