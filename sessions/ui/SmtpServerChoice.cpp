/*
 * Fills a choice with SMTP servers, each item carrying a server's Uid or 0. The setup functions
 * look the control up by id and fill it either from the caller's set or, through FillFromMaster,
 * from a copy of the master list; both ways end in Fill. Fill only appends, so filling the same
 * control twice repeats its items.
 */
#include "sessions/ui/SmtpServerChoice.h"

#include "base/UiStrings.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "ui/XmlRegistrar.h"
#include "ui/resources/XmlHandlers.h"

namespace smtpchoice {

XmlRegistrar<SmtpServerChoice, FChoiceXmlHandler> g_registrar("SmtpServerChoice");

constexpr uint32_t kPlaceholderText = 12523;

} // namespace smtpchoice

void SmtpServerChoice::Fill(SmtpServers& servers, bool addDefault, bool placeholderOnly)
{
    if (placeholderOnly) {
        AppendWithData(Resources::GetString(smtpchoice::kPlaceholderText), 0);
        return;
    }
    const std::string& tag = servers.GetItemTag();
    for (auto it = servers.GetRoot().GetChildren().begin(); it != servers.GetRoot().GetChildren().end(); ++it) {
        // Children with another element name are not servers of this set and get no item.
        if (it->GetName() != tag)
            continue;
        SmtpServer server = servers.GetItem(it);
        AppendWithData(server.GetName(), server.GetUid());
    }
    if (addDefault) {
        uint32_t uid = uint32_t(GetParamInt(PRM_EMail_DefaultSMTPServer));
        SmtpServer server = servers.GetItemByUid(uid);
        // The item carries 0 instead of the default server's Uid, so it names no fixed server; its
        // label shows the default at the time of filling.
        AppendWithData(MarkedItemLabel(server.GetName()), 0);
    }
}

void SmtpServerChoice::FillFromMaster(bool addDefault, bool placeholderOnly)
{
    SmtpServers copy;
    SmtpServerMgrX::CopyServers(copy);
    Fill(copy, addDefault, placeholderOnly);
}

SmtpServerChoice* FindSmtpServerChoice(wxWindow* window, int id)
{
    wxWindow* found = window ? window->FindWindow(id) : nullptr;
    return dynamic_cast<SmtpServerChoice*>(found);
}

SmtpServerChoice* SetupSmtpServerChoice(wxWindow* window, int id, SmtpServers& servers, bool addDefault,
                                        bool placeholderOnly)
{
    // When the control is not found nothing is filled and null is returned, so callers must test
    // the result.
    SmtpServerChoice* choice = FindSmtpServerChoice(window, id);
    if (choice)
        choice->Fill(servers, addDefault, placeholderOnly);
    return choice;
}

SmtpServerChoice* SetupSmtpServerChoice(wxWindow* window, int id, bool addDefault, bool placeholderOnly)
{
    SmtpServerChoice* choice = FindSmtpServerChoice(window, id);
    if (choice)
        choice->FillFromMaster(addDefault, placeholderOnly);
    return choice;
}
