// The routing destinations and the user's identities as routing, the address book
// and their windows see them: every mail folder but the Junk folder is a zone, known
// by its folder id in eight upper-case hex digits ("0000002A") and named by its path
// in the folder tree; the identities are the program's personas, of which only those
// serving mail take part in routing. Neither manager keeps anything between calls:
// each answer is read afresh from the folder manager, the folder tree or a copy of
// the persona list, and every list and object handed out is the caller's own.
#pragma once

#include "sessions/GetMail.h"
#include "settings/RoutingServices.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <memory>
#include <string>

class Persona;

// A folder as a destination: its id and its path at the time it was listed.
class FolderZoneInfo : public IZoneInfo {
public:
    FolderZoneInfo(FolderId folder, std::string name) : folder(folder), name(std::move(name)) {}
    std::string GetId() override;
    std::string GetName() override { return name; }

    FolderId folder;
    std::string name;
};

class FolderZoneMgr : public IZoneMgr {
public:
    // The new-folder dialog for a mail folder, the path's last component proposed as
    // its name and the components before it as its parent; the new folder's zone id,
    // "00000000" (naming no folder) when the user cancelled.
    std::string NewNamedZone(wxWindow* parent, const std::string& path) override;
    std::string NewZone(wxWindow* parent) override;
    // Every folder of the tree in tree order but the Junk folder (the Trash is one),
    // each named by its path.
    ZoneInfoList GetZones() override;
    // The folder manager owns the folder list: nothing to read again or to save.
    bool IsModified() override { return false; }
    bool Refresh() override { return false; }
    bool Save() override { return true; }
    uint32_t GetJunkZone() override;
    // The folder at the path (blanks, tabs, CR and LF trimmed off); empty when none.
    std::string GetZoneId(const std::string& name) override;
    // The path of the folder the reference names (eight hex digits of a folder's id,
    // else a folder name); empty when none.
    std::string GetZoneName(const std::string& zoneId) override;
    // The folder's own training switch, by the folder the zone id (or name) names.
    bool IsTrainingFolder(const std::string& zoneId) override;
    bool SetTrainingFolder(const std::string& zoneId, bool training) override;
};

// A persona as an identity. The program's personas name no folders.
class FolderPersonaInfo : public IPersonaInfo {
public:
    std::string GetId() override { return id; }
    std::string GetName() override { return name; }
    std::string GetEmail() override { return email; }
    ZoneInfoList GetFolders() override { return folders; }
    IZoneInfo* GetDefaultFolder() override { return nullptr; }

    std::string id;     // the persona's uid in decimal
    std::string name;   // its name
    std::string email;  // its sender text (address and full name by [Profile] EMailAddressFormat)
    ZoneInfoList folders;
};

FolderPersonaInfo* MakeFolderPersonaInfo(const Persona& persona);

class FolderPersonaMgr : public IPersonaMgr {
public:
    // The mail persona whose uid the text's leading digits give ("12abc" is 12; no
    // digits, 0, no persona); null for uid 0, an unknown uid or a persona not serving
    // mail. The caller owns the result.
    IPersonaInfo* GetPersona(const std::string& id) override;
    // The personas serving mail, in list order.
    PersonaInfoList GetMailPersonas() override;
    // Appends the mail personas whose address is one of the text's, by ascending uid;
    // the list is not cleared.
    void FindPersonas(const std::string& address, PersonaInfoList& list) override;
    // The program's personas name no folders: nothing is appended.
    void GetPersonasForZone(const std::string& zoneId, PersonaInfoList& list) override;
    // Every persona, in list order.
    PersonaInfoList GetAllPersonas() override;
};

// The program's two managers, made on first use and never destroyed.
FolderZoneMgr& GetFolderZoneMgr();
FolderPersonaMgr& GetFolderPersonaMgr();
