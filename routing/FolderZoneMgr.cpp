/*
 * Answers routing's questions about destinations and identities by turning them into lookups in
 * the folder manager, a folder tree snapshot or a copy of the persona list. Zone ids leave as hex
 * text and come back as references that the folder manager resolves; persona ids leave as decimal
 * text and come back through LeadingNumber. In both directions 0 stands for "none". Static
 * initialization at the end registers both managers, the zone chooser and the router factory.
 */
#include "routing/FolderZoneMgr.h"
#include "routing/ZoneMsgRouter.h"

#include "addressbook/store/ZabMgr.h"
#include "browser/FolderTree.h"
#include "browser/desks/NewFolderDlg.h"
#include "compose/identity/Personas.h"
#include "store/FolderMgr.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <set>

namespace folderzones {

// What atol reads: blanks, a sign, then the leading digits; text without digits is 0.
// A value no persona can have (negative, or beyond 32 bits) gives 0 as well.
uint32_t LeadingNumber(const std::string& text)
{
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good id read as 0.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Without the upper bound the cast would wrap: "4294967297" would become 1 and name some other
    // persona.
    if (errno != 0 || value <= 0 || value > static_cast<long long>(UINT32_MAX))
        return 0;
    return uint32_t(value);
}

bool ServesMail(const Persona& persona)
{
    return persona.Serves(PERSONAUSE_MAIL);
}

std::string MakeZone(FolderId id)
{
    return FormatHex8(id);
}

std::string TrimBlanks(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    // For text of blanks alone, substr would be called with npos and throw.
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Every persona of the list that passes the test, as identities in list order.
template <class Test>
PersonaInfoList ListPersonas(Test test)
{
    // The identities take their own copies of the texts, so they outlive this local list.
    Personas copy;
    PersonaMgrX::GetPersonas(copy);
    PersonaInfoList list;
    for (const Persona& persona : copy.List())
        if (test(persona))
            list.push_back(Ptr<IPersonaInfo>(MakeFolderPersonaInfo(persona)));
    return list;
}

} // namespace folderzones

// ---- zones ---------------------------------------------------------------------------

std::string FolderZoneInfo::GetId() { return FormatHex8(folder); }

std::string FolderZoneMgr::NewNamedZone(wxWindow* parent, const std::string& path)
{
    // The set handed to the dialog is empty. Its result is formatted even when it is 0, so a
    // cancelled dialog yields "00000000" and not the empty text that GetZoneId gives for "none".
    std::set<uint32_t> desks;
    return folderzones::MakeZone(RunNewFolderDlg(parent, NEWFOLDER_EMAIL, path, desks, 0));
}

std::string FolderZoneMgr::NewZone(wxWindow* parent) { return NewNamedZone(parent, std::string()); }

ZoneInfoList FolderZoneMgr::GetZones()
{
    ZoneInfoList zones;
    FolderMgrX* folders = GetFolderMgr();
    // Taken before the iterator is made, so that the walk shows the tree as it is at this call.
    TakeFolderTreeSnapshot();
    for (FolderTreeIterator node; node.Next();) {
        const FolderId id = node.GetFolder();
        if (folders->IsUserOrTrashFolder(id))
            zones.push_back(Ptr<IZoneInfo>(new FolderZoneInfo(id, node.GetPath())));
    }
    return zones;
}

uint32_t FolderZoneMgr::GetJunkZone() { return GetFolderMgr()->GetSpecialFolder(SFR_Junk); }

std::string FolderZoneMgr::GetZoneId(const std::string& name)
{
    const FolderId id = GetFolderMgr()->FolderByPath(folderzones::TrimBlanks(name));
    // The test keeps a failed lookup from turning into the id "00000000".
    return id ? folderzones::MakeZone(id) : std::string();
}

std::string FolderZoneMgr::GetZoneName(const std::string& zoneId)
{
    return GetFolderMgr()->GetFolderPathForRef(zoneId);
}

bool FolderZoneMgr::IsTrainingFolder(const std::string& zoneId)
{
    FolderMgrX* folders = GetFolderMgr();
    const FolderId id = folders->FindFolder(zoneId);
    // FindFolder gives 0 for an unknown reference; the test comes first so that folder 0 is not
    // asked for its switch. SetTrainingFolder likewise returns false for it and changes nothing.
    return id != 0 && folders->GetTrainingSwitch(id);
}

bool FolderZoneMgr::SetTrainingFolder(const std::string& zoneId, bool training)
{
    FolderMgrX* folders = GetFolderMgr();
    const FolderId id = folders->FindFolder(zoneId);
    return id != 0 && folders->SetTrainingSwitch(id, training);
}

// ---- personas ------------------------------------------------------------------------

FolderPersonaInfo* MakeFolderPersonaInfo(const Persona& persona)
{
    // The object is handed out raw, so whoever calls this must take ownership, as ListPersonas and
    // FindPersonas do by wrapping it in a Ptr. Its folder list stays empty.
    auto* info = new FolderPersonaInfo;
    info->id = std::to_string(persona.GetUid());
    info->name = persona.GetName();
    info->email = persona.GetFromText();
    return info;
}

IPersonaInfo* FolderPersonaMgr::GetPersona(const std::string& id)
{
    const uint32_t uid = folderzones::LeadingNumber(id);
    if (uid == 0)
        return nullptr;
    Personas copy;
    PersonaMgrX::GetPersonas(copy);
    Persona persona = copy.GetItemByUid(uid);
    // A persona that does not serve mail looks the same to the caller as an unknown one, so an id
    // from GetAllPersonas can still yield null here.
    if (!persona.IsValid() || !folderzones::ServesMail(persona))
        return nullptr;
    return MakeFolderPersonaInfo(persona);
}

PersonaInfoList FolderPersonaMgr::GetMailPersonas() { return folderzones::ListPersonas(folderzones::ServesMail); }

PersonaInfoList FolderPersonaMgr::GetAllPersonas()
{
    return folderzones::ListPersonas([](const Persona&) { return true; });
}

void FolderPersonaMgr::FindPersonas(const std::string& address, PersonaInfoList& list)
{
    std::set<uint32_t> uids;
    // The use is passed as a bit in a mask here, while Persona::Serves takes the plain number.
    PersonaMgrX::FindPersonaUids(address, 1u << PERSONAUSE_MAIL, uids);
    // GetPersona applies the mail test again and makes a fresh object for the list; uids it
    // rejects are skipped.
    for (uint32_t uid : uids)
        if (IPersonaInfo* persona = GetPersona(std::to_string(uid)))
            list.push_back(Ptr<IPersonaInfo>(persona));
}

void FolderPersonaMgr::GetPersonasForZone(const std::string&, PersonaInfoList&) {}

// ---- the router and the registration -------------------------------------------------


FolderZoneMgr& GetFolderZoneMgr()
{
    // Made inside the function so that it exists whenever static initialization first asks for it,
    // and held by a pointer that is not deleted, so references stay valid during shutdown.
    static FolderZoneMgr* manager = new FolderZoneMgr;
    return *manager;
}

FolderPersonaMgr& GetFolderPersonaMgr()
{
    static FolderPersonaMgr* manager = new FolderPersonaMgr;
    return *manager;
}

namespace {
// The address book loads with these managers (its start-up step asks for the
// registered ones); its folder fields make new folders through the zone manager.
const bool g_registered = (SetZoneMgr(&GetFolderZoneMgr()), SetPersonaMgr(&GetFolderPersonaMgr()),
                           ZabMgr::SetZoneChooser([](wxWindow* parent, const std::string& current) {
                               return GetFolderZoneMgr().NewNamedZone(parent, current);
                           }),
                           SetZoneMsgRouterFactory(&NewZoneMsgRouter), true);
} // namespace
