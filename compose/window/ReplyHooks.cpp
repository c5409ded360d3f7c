// What the article lists' reply operations reach of the composition: the window,
// the persona matching and the address book's persona of a sender.
#include "compose/window/ReplyHooks.h"

#include "addressbook/store/ContactFolders.h"
#include "addressbook/store/ZabMgr.h"
#include "articles/ArticleList.h"
#include "articles/ReplyServices.h"
#include "compose/identity/Personas.h"
#include "compose/window/MsgWin.h"
#include "compose/window/ReplyDialogs.h"
#include "content/MsgFields.h"
#include "settings/AddressBookServices.h"

// Fills the services object that GetReplyServices returns with lambdas that capture nothing, so
// the article lists reach the composition without depending on its classes. Every caller sees the
// same object, and running this again simply assigns the same functions.
void InstallReplyServices()
{
    ReplyServices& services = GetReplyServices();
    services.openComposition = [](bool mail, Ptr<MsgFields> fields, Ptr<std::string> body, uint32_t locale) {
        // The window pointer shrinks to a yes or no here: the caller learns that a window opened
        // but gets no handle on it.
        return MsgWin::Open(mail, fields, body, locale) != nullptr;
    };
    services.openStoredCopy = [](ArticleList& list, int32_t row) { return MsgWin::EditStored(&list, row) != nullptr; };
    services.matchMessagePersonas = [](const MsgFields& fields, bool merge, uint32_t preferred,
                                       std::set<uint32_t>& uids, std::string& newAddress, uint32_t& newUid) {
        return PersonaMgrX::MatchMessagePersonas(fields, merge, preferred, uids, &newAddress, &newUid);
    };
    services.matchNewsPersonas = [](const std::string& addresses, std::set<uint32_t>& uids) {
        PersonaMgrX::MatchNewsPersonas(addresses, uids);
    };
    services.replyAllAddresses = [](const MsgFields& fields, const std::set<uint32_t>& excluded, std::string& toCc,
                                    std::string& bcc) { PersonaMgrX::GetReplyAllAddresses(fields, excluded, toCc, bcc); };
    services.commonMemberPersona = [](const std::string& addresses) -> uint32_t {
        // Only the book the program loaded knows the user's contacts.
        ZabMgr& book = ZabMgr::Program();
        // When the current book is not the program's own, the answer is 0, the same as for senders
        // without a common persona, so the caller needs no separate error case.
        if (GetZabMgr() != &book)
            return 0;
        ZabMgr* loaded = ZabMgr::Get();
        if (!loaded)
            return 0;
        ContactRouteInfoList records;
        loaded->ExpandAddressList(addresses, true, &records);
        // The set is only working space for CommonMemberPersona; its result is text, which is
        // turned into the numeric uid here.
        NoCaseStringSet personas;
        return ParseIdentityNumber(CommonMemberPersona(records, personas), 0);
    };
    // The dialogs go into the same object, so one call at start-up registers both halves.
    InstallReplyDialogs(services);
}
