#include "compose/window/MsgWinRegistry.h"
#include "addressbook/store/RecipientInfo.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/TheFrame.h"

#include "articles/ArticleList.h"
#include "articles/ComposeServices.h"
#include "articles/ReplyServices.h"
#include "base/ModuleStatics.h"
#include "browser/list/MessageListServices.h"
#include "compose/address/AdrsValidator.h"
#include "compose/address/OutboundAdvice.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinMap.h"
#include "compose/window/MsgWinSupport.h"
#include "compose/window/ReplyHooks.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "shell/app/AppCommands.h"
#include "shell/app/ComposeService.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/MDIWinClass.h"
#include "base/XError.h"
#include "ui/Menus.h"

namespace msgwinregistry {

constexpr MenuBarRow kMenuBar[] = {
    {"MENU_FILE", 10083},   {"MENU_EDIT_MSGWIN", 10084},    {"MENU_VIEW_MSGWIN", 12210}, {"MENU_ACTION", 12211},
    {"MENU_INSERT", 12212}, {"MENU_MESSAGE_MSGWIN", 10092}, {"MENU_OPTIONS", 10087},     {"MENU_HELP", 10089},
    {nullptr, 0},
};

MsgWin* OpenInFolder(FolderId folder, bool mail, const std::string& recipient, const std::string& subject,
                     const std::string& body)
{
    Ptr<MsgFields> fields(new MsgFields);
    const uint32_t locale = PrepareMessage(*fields, mail ? MSGKIND_MAIL : MSGKIND_ARTICLE, folder, folder, 0, 0);
    if (!recipient.empty())
        fields->Set(mail ? MsgField::To : MsgField::Newsgroups, recipient, 2);
    if (!subject.empty())
        fields->Set(MsgField::Subject, subject, 2);
    return MsgWin::Open(mail, fields, Ptr<std::string>(new std::string(body)), locale);
}

// A request's fields over a new message of the folder; a request without a
// signature clears the one the persona brings.
MsgWin* OpenRequest(FolderId folder, const NewMessageRequest& request)
{
    Ptr<MsgFields> fields(new MsgFields);
    const uint32_t locale =
        PrepareMessage(*fields, request.mail ? MSGKIND_MAIL : MSGKIND_ARTICLE, folder, folder, 0, 0);
    const std::pair<int, const std::string*> values[] = {
        {request.mail ? int(MsgField::To) : int(MsgField::Newsgroups), &request.recipient},
        {MsgField::Cc, &request.cc},
        {MsgField::Subject, &request.subject},
        {MsgField::FindId("Keywords"), &request.keywords},
        {MsgField::InReplyTo, &request.inReplyTo},
    };
    for (const auto& [id, value] : values)
        if (!value->empty())
            fields->Set(id, *value, 2);
    if (request.noSignature) {
        MsgPropsLine line;
        line.Parse(*fields, true);
        line.signatureId = 0;
        line.Format(*fields);
    }
    return MsgWin::Open(request.mail, fields, Ptr<std::string>(new std::string(request.body)), locale);
}

// The shell's new messages: support mail, bug reports, the crash reports.
class ShellComposer : public ComposeService {
public:
    bool OpenNewMessage(const NewMessageRequest& request) override
    {
        // A news message takes the persona of the group's folder when there is one.
        const FolderId folder = request.mail ? 0 : GetFolderMgr()->FolderByNewsgroup(request.recipient);
        MsgWin* window = OpenRequest(folder, request);
        if (!window)
            return false;
        // A file that is gone by the time the message is sent is reported then.
        for (const std::string& path : request.attachments)
            window->GetMsgClient()->AddAttachmentFile(path);
        return true;
    }
};

// New messages from a folder's list or the folder pane.
class ListComposer : public FolderComposer {
public:
    void ComposeInFolder(FolderId folder, bool mail) override { OpenInFolder(folder, mail, {}, {}, {}); }
};

// New Message (10182) and New Mail Message (10183) when no window with a folder
// took them: a message without a folder.
class MsgWinEvtHandler : public GlobalCmdEvtHandler {
public:
    MsgWinEvtHandler()
    {
        Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenNewComposition(false); }, CM_ARTICLEPOST);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenNewComposition(true); }, CM_ARTICLEMAIL);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_ARTICLEPOST);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_ARTICLEMAIL);
    }
};

struct Statics {
    Statics() : windowClass("MsgWin", &CreateMsgWin) { ClearMsgWinReentryFlags(); }

    MDIWinClass windowClass;
    ShellComposer shellComposer;
    ListComposer listComposer;
};
GModuleStatics<Statics> g_statics;

void Register()
{
    // Made with the other global handlers at start-up, before the saved windows are
    // restored: the composition's singletons come first.
    RegisterGlobalCmdHandlerMaker(3, []() -> GlobalCmdEvtHandler* {
        InstallMsgWin();
        return new MsgWinEvtHandler;
    });
}

// The program links the compose folder whole, so every program with the composition
// window has the handler.
const bool g_registered = (Register(), true);

// The address book's answers for the recipients of a message being sent. Only the
// book the program loaded at start-up is asked: without it nothing is remembered.
ZabMgr* LoadedBook()
{
    ZabMgr& book = ZabMgr::Program();
    return GetZabMgr() == &book ? ZabMgr::Get() : nullptr;
}

void InstallContactServices()
{
    MsgWinServices& services = GetMsgWinServices();
    services.resolveContacts = [](const std::string& recipients, bool rememberPersona, const std::string& personaId,
                                  bool assignPersonaIfEmpty, bool rememberFolder, const std::string& folder,
                                  bool assignFolderIfEmpty, std::vector<msgwin::Recipient>& list) {
        ZabMgr* book = LoadedBook();
        if (!book)
            return;
        RecipientInfoList infos;
        book->ResolveRecipients(recipients, rememberPersona, personaId, assignPersonaIfEmpty, rememberFolder, folder,
                                assignFolderIfEmpty, infos);
        list.insert(list.end(), infos.begin(), infos.end());
    };
    services.recordContacts = [](const std::vector<msgwin::Recipient>& list, bool addNew, const std::string& source,
                                 bool excludeFromPicker) {
        ZabMgr* book = LoadedBook();
        if (!book)
            return;
        book->RecordRecipientsUse(RecipientInfoList(list.begin(), list.end()), addNew, source, excludeFromPicker);
    };
    // To, Cc and Bcc complete from the book's contacts, most recently used first.
    services.completion = [](MsgWinClient& client, int controlId, bool attach) {
        IAutoCompleteImpl* field = client.FindControlOf<IAutoCompleteImpl>(controlId);
        if (!field)
            return;
        ZabMgr* book = attach ? LoadedBook() : nullptr;
        if (attach && !book)
            return;
        field->EnableAutoComplete(book ? book->GetAutoCompleteHelper() : nullptr);
    };
}

} // namespace msgwinregistry

const MenuBarRow* MsgWinMenuBar() { return msgwinregistry::kMenuBar; }

MDIWinClass& MsgWinClass() { return msgwinregistry::g_statics->windowClass; }

void InstallMsgWin()
{
    msgwinregistry::Statics* statics = msgwinregistry::g_statics.Get();
    SetComposeService(&statics->shellComposer);
    SetFolderComposer(&statics->listComposer);
    if (!GetMsgWinServices().resolveContacts)
        msgwinregistry::InstallContactServices();
    if (!GetMsgWinServices().validateAddress)
        InstallAddressValidation();
    if (!GetMsgWinServices().showExplanation)
        InstallOutboundAdvice();
    GetMessageListServices().openOutgoingForEdit = [](ArticleList& list, int32_t position) {
        MsgWin::EditStored(&list, position);
    };
    InstallReplyServices();
    SetComposeToContactsHook(
        [](int field, const std::string& addresses) { return MsgWin::ComposeTo(field, addresses, true) != nullptr; });
    GetReplyServices().forwardMessages = [](ArticleList& list, const BitSet& rows) {
        MsgWinMap::Get().ForwardMessages(&list, rows);
    };
}

MsgWin* OpenNewComposition(bool mail) { return msgwinregistry::OpenInFolder(0, mail, {}, {}, {}); }
