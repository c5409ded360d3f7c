/*
 * Explains why a message was filed where it is, as an HTML page for received mail and as plain
 * text for mail the user sent. For received mail, the record logged on arrival is looked up by
 * message id and log tag, and the filters and router are run again to make a second record to set
 * beside it. For sent mail, the recipients are looked up in the address book to find a common
 * folder and a matching persona. ExplainMessages collects the results under the list's lock, and
 * ExplainSelection shows them once that lock is gone.
 */
#include "routing/ui/MessageExplain.h"

#include "addressbook/store/ContactFolders.h"
#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "browser/list/MessageListServices.h"
#include "compose/address/OutboundAdvice.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "dialogs/TextWindow.h"
#include "routing/RoutingUtils.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneMsgRouter.h"
#include "routing/ZoneRouter.h"
#include "routing/log/RouterLogMgr.h"
#include "routing/training/TrainingCommands.h"
#include "routing/ui/RouteExplanation.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "store/StoreStream.h"
#include "ui/Accessible.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <libxml/tree.h>
#include <set>
#include <sstream>
#include <wx/app.h>

namespace messageexplain {

constexpr int kExplanationHelp = 13294;
const char kExplanationTitle[] = "Filter and Routing Explanation";
const char kAnalysisTitle[] = "Analysis";
const wxSize kExplanationSize(600, 400);
const wxSize kAnalysisSize(300, 200);

// Asked for again at each use, since the top window can change. Null without an application
// object: callers that have a parent fall back to it, while ExplainOutgoingMessage passes the null
// on.
wxWindow* ExplanationOwner() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// A folder reference as the user reads it.
std::string FolderName(const std::string& ref)
{
    // A reference that resolves to no name is shown as it stands, so the reader still sees which
    // folder is meant.
    const std::string name = ZoneIdsToNames(GetZoneMgr(), ref);
    return name.empty() ? ref : name;
}

// The items of a comma-separated text, trimmed, without empty ones.
std::vector<std::string> ItemsOf(const std::string& text)
{
    std::vector<std::string> items;
    for (const std::string& item : CsvList(text, true, true)) {
        std::string trimmed = Trim(item);
        // Tested after trimming, so an item of blanks is dropped too: "a, ,b" gives "a" and "b".
        if (!trimmed.empty())
            items.push_back(trimmed);
    }
    return items;
}

std::string JoinItems(const std::vector<std::string>& texts)
{
    // An empty list gives an empty text, which AnalyzePersonaAndFolder hands out as "no folder".
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// The folders common to the entries the addresses are found as, in byte order of
// their references.
std::set<std::string> CommonFolders(ZabMgr& book, const std::string& addresses)
{
    NoCaseStringSet all, shared;
    // The lookup fills both sets, but the folders shared by the entries are what counts here; the
    // other set is dropped.
    LookupContactFolders(book, addresses, all, shared);
    return std::set<std::string>(shared.begin(), shared.end());
}

PersonaInfoList PersonasOfFolder(const std::string& ref)
{
    // The list is empty both without a persona manager and for a folder that has no personas;
    // callers treat the two alike.
    PersonaInfoList personas;
    if (IPersonaMgr* manager = GetPersonaMgr())
        manager->GetPersonasForZone(ref, personas);
    return personas;
}

// The entries marked as the user's personas whose folders include the folder, as
// they name themselves.
std::vector<std::string> FolderPersonaEntries(ZabMgr& book, const std::string& folder)
{
    std::vector<std::string> names;
    // Held to the end of the function, because the nodes found below point into the book's own
    // tree.
    ZabMgr::Lock lock(book);
    xmlNodePtr root = book.GetRoot();
    if (!root)
        return names;
    // The path goes down to the email child and back up, so a persona contact without an email is
    // not selected.
    XPathObj found(root, "//*/contact[@persona='true']/email/ancestor::contact");
    std::set<xmlNodePtr> seen;
    for (unsigned i = 0; i < found.GetCount(); ++i) {
        xmlNodePtr node = found.GetNodeAt(i);
        // An entry reached more than once, for example through two emails, is named once.
        if (!seen.insert(node).second)
            continue;
        ZContact contact(node);
        bool routes = false;
        // The folder values come as one comma-separated text; a single item equal to the folder,
        // ignoring case, is enough.
        for (const std::string& ref : ItemsOf(contact.GetFolderValues(false)))
            routes = routes || StrICmp(ref.c_str(), folder.c_str()) == 0;
        if (routes)
            names.push_back(contact.GetDisplayText());
        // The node is borrowed from the book's tree, so the wrapper lets go of it before it leaves
        // scope.
        contact.Detach();
    }
    return names;
}

} // namespace messageexplain

using namespace messageexplain;

// ---- the explanation page ---------------------------------------------------------------

InboundExplain::InboundExplain(xmlNodePtr logged, Message* message, int32_t size) : m_logged(logged)
{
    // Without a message m_current keeps its null, and the page is built from the logged record
    // alone.
    if (message)
        m_current = ReplayRouting(*message, size);
}

InboundExplain::~InboundExplain()
{
    // xmlFreeNode frees the children too but does not unlink the node, so a record handed to this
    // class must not still hang in a live document.
    if (m_logged)
        xmlFreeNode(m_logged);
    if (m_current)
        xmlFreeNode(m_current);
}

// Rendered anew from the two records at each call; either of them may be null.
void InboundExplain::GetHtml(std::string& html) { html = BuildRouteExplanationHtml(m_logged, m_current); }

xmlNodePtr ReplayRouting(Message& message, int32_t size)
{
    // The fields are loaded twice: this set goes to the router, and the set loaded with false
    // below goes to the mail filters.
    MsgFields fields;
    message.LoadFields(fields);

    // The mail filters as a retrieval runs them, with the Inbox as their folder, over
    // the fields as received.
    MailFilterResult filtered;
    // Stays 0, with no matches, when there is no filter factory or it makes no run; the router
    // then sees a message that no filter matched.
    FolderId filterFolder = 0;
    MsgFields received;
    message.LoadFields(received, false);
    if (MailFilterRunFactory factory = GetMailFilterRunFactory())
        if (std::unique_ptr<MailFilterRun> run = factory(0))
            run->Process(received, uint32_t(std::max(size, 0)), filtered, filterFolder);
    // The filters outrank routing by identity when their first match has at least the configured
    // priority. With the setting at 5, a first match of priority 7 outranks and one of priority 3
    // does not. A negative setting counts as 0, as the cast to unsigned would otherwise turn it
    // into a huge number.
    const bool matched = !filtered.matches.empty();
    const bool outranks = matched && filtered.matches.front().priority >= uint32_t(std::max(
                                                                              GetParamInt(PRM_EMailFilters_RBIPriority), 0));

    std::unique_ptr<MsgRouter> made = NewZoneMsgRouter();
    auto* router = dynamic_cast<ZoneMsgRouter*>(made.get());
    // RouteMessage is called through the concrete class. Another kind of router, or none, gives no
    // record, and the page then has no current decision to show.
    if (!router)
        return nullptr;
    // Has to come before RouteMessage, so that a changed content filter is recomputed before the
    // message is scored.
    if (ZoneRouter* engine = GetZoneRouter())
        if (ZoneFilter* content = engine->GetContentFilter())
            content->RecomputeIfChanged();
    std::istringstream stream(ReadFilterText(message));
    ZoneRouteInfo info;
    // Filled through the last argument of RouteMessage. The filters' wish for a junk check is
    // passed on when they outrank routing by identity, and dropped otherwise.
    xmlNodePtr record = nullptr;
    // Reported only: nothing is trained, logged or set into the message.
    router->RouteMessage(matched, outranks, outranks && filtered.checkJunk, false, filterFolder, filtered.matches,
                         false, &fields, stream, nullptr, info, false, &record);
    return record;
}

// ---- the selection ----------------------------------------------------------------------

bool ExplainMessages(ArticleList& list, const BitSet& selection, std::vector<MessageExplanation>& out)
{
    // An empty selection also counts as success, so the caller notifies the list in that case as
    // well.
    if (selection.IsEmpty())
        return true;
    ArticleListData* data = list.GetData();
    BitSetIterator rows(selection);
    for (int row = rows.Next(); row != BitSetIterator::End; row = rows.Next()) {
        // Made anew for each row, so nothing carries over from the row before. Without list data,
        // or when the record cannot be read, the row is skipped and gets no window.
        ArticleRec record;
        if (!data || !data->ReadRecord(row, record))
            continue;
        MessageExplanation explanation;
        // Tested first, so a sent message gets the recipient analysis whatever the tests below
        // would say of it.
        if (IsSentRecord(record)) {
            std::unique_ptr<Message> message = list.GetMessage(row);
            MsgFields fields;
            // When the message cannot be loaded the fields stay empty, and the analysis is still
            // written, without any addresses.
            if (message)
                message->LoadFields(fields);
            explanation.title = kAnalysisTitle;
            explanation.text =
                OutgoingAnalysisText(fields.GetByName("From"), fields.GetByName("To"), fields.GetByName("CC"));
        } else if (!IsMailRecord(record)) {
            explanation.title = kAnalysisTitle;
            explanation.text = "Usenet message";
        } else if (record.GetBodyState() == 1) {
            std::unique_ptr<Message> message = list.GetMessage(row);
            MsgFields fields;
            if (message)
                message->LoadFields(fields);
            // The tag and the message id together find the log entry. In the older form the two
            // headers are joined with a dot: a date of 5 and an offset of 120 make "5.120".
            std::string tag = fields.GetByName("X-Pelbo-Log-Tag");
            // Messages logged by an older version carry the day and the offset apart.
            if (tag.empty())
                tag = fields.GetByName("X-LogDate") + "." + fields.GetByName("X-LogOffset");
            xmlNodePtr logged = GetRouterLogMgr()->FindRecord(fields.GetByName("Message-ID"), tag, true);
            // The explanation takes over the logged record, which may be null. The message is used
            // during construction alone, since it is destroyed at the end of this branch while the
            // explanation lives on.
            explanation.inbound = std::make_unique<InboundExplain>(logged, message.get(), record.GetSize());
        } else {
            // Received mail in another body state gets no explanation and opens no window.
            continue;
        }
        // Moved, because the unique_ptr member makes the struct impossible to copy.
        out.push_back(std::move(explanation));
    }
    return true;
}

void ExplainSelection(ArticleList& list, const BitSet& selection, wxWindow* parent)
{
    std::vector<MessageExplanation> explanations;
    {
        ArticleListLock lock(list);
        if (ExplainMessages(list, selection, explanations))
            list.NotifyRows(selection);
    }
    // The explanations own their texts and records, so nothing here reads the list again. The HTML
    // window is modal: the next explanation shows once it is closed.
    for (MessageExplanation& explanation : explanations)
        ShowMessageExplanation(explanation, parent);
}

void ShowMessageExplanation(MessageExplanation& explanation, wxWindow* parent)
{
    // The title and text are used when there is no page. The given parent serves when the
    // application has no top window.
    if (explanation.inbound)
        ShowInboundExplanation(*explanation.inbound, ExplanationOwner() ? ExplanationOwner() : parent);
    else
        ShowTextWindow(explanation.text, ExplanationOwner() ? ExplanationOwner() : parent, explanation.title,
                       wxDefaultPosition, kAnalysisSize);
}

void ShowInboundExplanation(xmlNodePtr record, Message* message, int32_t size, wxWindow* parent)
{
    // Lives on the stack until the modal window has closed, as the dialog reads the page from it;
    // its destructor then frees both records.
    InboundExplain provider(record, message, size);
    ShowInboundExplanation(provider, parent);
}

void ShowInboundExplanation(InboundExplain& provider, wxWindow* parent)
{
    ZabMgr* book = RegisteredAddressBook();
    ContactHtmlDialog dialog(parent, "DLG_CLOSE_HELP", kExplanationHelp, book ? *book : ZabMgr::Program(), provider,
                             kExplanationSize);
    dialog.SetTitle(AnsiToWx(kExplanationTitle));
    // The page is drawn, not made of controls: a screen reader gets its text here.
    SetAccessibleDescription(dialog.GetView(), dialog.GetView()->ToText());
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    // Restored before the window shows and saved after it closes, while the dialog object still
    // exists to be read.
    layouts.RestoreLayout(&dialog);
    dialog.ShowModal();
    layouts.SaveLayout(&dialog);
}

// ---- messages the user sent -------------------------------------------------------------

std::string AnalyzePersonaAndFolder(const std::string& to, const std::string& cc, std::string& outFolder,
                                    std::string* outReasoning)
{
    // Cleared first, so each return that settles no folder leaves it empty.
    outFolder.clear();
    // Lines are appended to the caller's string, which is not cleared here; pass an empty one to
    // get this analysis alone.
    auto reason = [outReasoning](const std::string& line) {
        if (outReasoning)
            *outReasoning += line;
    };
    ZabMgr* book = RegisteredAddressBook();
    std::string addresses = to;
    // The comma goes in when both fields have text; with one of them empty the other is used as it
    // is.
    if (!to.empty() && !cc.empty())
        addresses += "," + cc;
    else if (to.empty())
        addresses = cc;
    const std::string rememberedText = GetRememberedPersonas(addresses);
    const std::vector<std::string> remembered = ItemsOf(rememberedText);
    const std::set<std::string> common = book ? CommonFolders(*book, addresses) : std::set<std::string>();
    std::string persona;

    // Personas remembered for these recipients take precedence. This branch returns on its own, so
    // the folder matching further down runs when none are remembered.
    if (!remembered.empty()) {
        reason(FormatStr("Most recently used personas found: %s\n", rememberedText.c_str()));
        if (common.size() == 1) {
            const std::string& folder = *common.begin();
            outFolder = folder;
            reason(FormatStr("One common folder: %s\n", folder.c_str()));
            const PersonaInfoList personas = PersonasOfFolder(folder);
            if (!personas.empty()) {
                reason(FormatStr("Personas for folder %s: %s\n", FolderName(folder).c_str(),
                                 PersonaEmailsText(personas).c_str()));
                // Keeps the folder's personas that were also used recently. With "a" and "b"
                // remembered and "b" and "c" on the folder, "b" is the answer; with "a" and "b" on
                // the folder both match and the persona stays empty. The folder is reported either
                // way.
                NoCaseStringSet wanted(remembered.begin(), remembered.end());
                std::set<std::string> matching;
                for (const Ptr<IPersonaInfo>& info : personas)
                    if (info && wanted.count(info->GetEmail()))
                        matching.insert(info->GetEmail());
                if (matching.size() == 1) {
                    persona = *matching.begin();
                    reason(FormatStr("Found single recently used and folder matching persona: %s\n", persona.c_str()));
                } else if (matching.size() > 1) {
                    reason(FormatStr("Multiple matching recently used and folder personas: %s\n",
                                     JoinItems(std::vector<std::string>(matching.begin(), matching.end())).c_str()));
                } else {
                    reason("Most recently used persona doesn't match folder persona.\n");
                }
            } else {
                reason(FormatStr("No personas for folder: %s\n", folder.c_str()));
                // A folder without personas cannot decide between several remembered ones, so the
                // persona is settled when there is just one.
                if (remembered.size() == 1) {
                    persona = remembered.front();
                    reason(FormatStr("Using single persona: %s\n", persona.c_str()));
                }
            }
        } else if (remembered.size() == 1) {
            // Here there are no common folders or several: outFolder stays empty, but a sole
            // remembered persona is still returned.
            persona = remembered.front();
            reason(FormatStr("%d common folders, single recently used persona: %s\n", int(common.size()),
                             persona.c_str()));
        }
        return persona;
    }

    reason("No MRU. Using folder matching\n");
    std::vector<std::string> noted;
    NoCaseStringSet notedPersonas;
    std::string notedPersona;
    for (const std::string& folder : common) {
        const PersonaInfoList personas = PersonasOfFolder(folder);
        // One folder with several personas ends the whole analysis. Folders noted before it are
        // dropped from the result, though their lines stay in the reasoning.
        if (personas.size() > 1) {
            reason(FormatStr("More than one persona for %s: %s\n", FolderName(folder).c_str(),
                             PersonaEmailsText(personas).c_str()));
            return std::string();
        }
        // A folder without a persona is passed over and does not become a filing folder.
        if (personas.size() == 1 && personas.front()) {
            const std::string email = personas.front()->GetEmail();
            reason(FormatStr("Possible Filing folder: %s and Persona: %s\n", FolderName(folder).c_str(),
                             email.c_str()));
            noted.push_back(folder);
            if (notedPersonas.insert(email).second)
                notedPersona = email;
        }
    }
    // Folders A and B with the same persona give "A, B" and that persona. With different personas
    // the folders are still returned, but the persona stays empty.
    outFolder = JoinItems(noted);
    if (notedPersonas.size() == 1)
        persona = notedPersona;
    return persona;
}

std::string OutgoingAnalysisText(const std::string& from, const std::string& to, const std::string& cc)
{
    ZabMgr* book = RegisteredAddressBook();
    std::string addresses;
    // The sender takes part in the folder lookup when the address book has folders for it, and is
    // left out otherwise.
    if (book && !from.empty()) {
        ContactRouteInfoList records;
        book->LookupAddresses(from, records);
        NoCaseStringSet fromFolders;
        CollectFolderNames(records, fromFolders);
        if (!fromFolders.empty())
            addresses = from;
    }
    for (const std::string* field : {&to, &cc})
        if (!field->empty())
            addresses += (addresses.empty() ? "" : ", ") + *field;
    // These folders may take the sender into account, while the filing analysis below uses To and
    // CC alone, so the two parts of the text can name different folders.
    const std::set<std::string> common = book ? CommonFolders(*book, addresses) : std::set<std::string>();

    std::string text = "Folder routing analysis:\n";
    const struct {
        const char* heading;
        const std::string& field;
    } fields[] = {{"To:\n", to}, {"CC:\n", cc}, {"From:\n", from}};
    for (const auto& f : fields) {
        // A field with nothing but blanks and commas gets no heading.
        if (ItemsOf(f.field).empty())
            continue;
        text += f.heading;
        if (book)
            text += DescribeAddressRoutes(*book, f.field);
    }
    if (common.size() == 1) {
        const std::string& folder = *common.begin();
        if (!text.empty())
            text += "\n";
        text += FormatStr("One common folder: %s\n", CutToChars(FolderName(folder), 400).c_str());
        const std::vector<std::string> personas = book ? FolderPersonaEntries(*book, folder) : std::vector<std::string>();
        if (personas.size() == 1)
            text += FormatStr("Persona for that folder is: %s\n", CutToChars(personas.front(), 400).c_str());
        else if (personas.size() > 1)
            text += FormatStr("Personas for that folder are: %s\n", CutToChars(JoinItems(personas), 400).c_str());
        else
            text += "No personas are assigned to that folder\n";
    }

    std::string folder, reasoning;
    // The reasoning string starts empty because the analysis appends to it.
    const std::string persona = AnalyzePersonaAndFolder(to, cc, folder, &reasoning);
    text += "\nFiling analysis:\n";
    text += folder.empty() ? std::string("Unable to determine filing folder\n")
                           : FormatStr("Filing folder: %s\n", CutToChars(FolderName(folder), 400).c_str());
    text += "\nPersona analysis:\n";
    text += persona.empty() ? std::string("Unable to determine persona\n")
                            : FormatStr("Persona: %s\n", CutToChars(persona, 400).c_str());
    // The limit covers the reasoning as a whole, so a long one loses its last lines.
    text += "\n" + CutToChars(reasoning, 400);
    return text;
}

void ExplainOutgoingMessage(const std::string& from, const std::string& to, const std::string& cc)
{
    // There is no parent to fall back to here, so the owner may be null.
    ShowTextWindow(OutgoingAnalysisText(from, to, cc), ExplanationOwner(), kAnalysisTitle, wxDefaultPosition,
                   kAnalysisSize);
}

// ---- the command ------------------------------------------------------------------------

void InstallMessageExplanation()
{
    GetMessageListServices().explainRouting = [](ArticleList& list, int32_t position, wxWindow* owner) {
        // One row is wrapped as a selection so that this command takes the same path, lock
        // included, as a selection of several.
        BitSet selection;
        selection.Set(position);
        ExplainSelection(list, selection, owner);
    };
}

namespace messageexplain {
// The program links the routing folder whole: the command is there from the start.
const bool g_installed = (InstallMessageExplanation(), true);
} // namespace messageexplain
