/*
 * Turns a user's move of a mail message, or an explicit training on it, into filter training and
 * address book changes. MoveTrainer::Train drops what does not count, gathers the facts in a Run,
 * sends it to JunkBranch or RoutingBranch and ends in Statistics. The branches look up the entries
 * of the sender or mailing list, ask the user where the options call for it, change the entries
 * and queue undo actions. MoveRoutingState belongs to the caller, so its options and skipped
 * addresses carry over between calls that share it. A result of 1 means that a question was
 * cancelled or no choice could be made; it holds back RoutingBranch's filter training and the
 * statistics.
 */
#include "routing/training/MoveTraining.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/SystemTime.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/Rfc822Date.h"
#include "junk/AnnoyFilter.h"
#include "junk/Dictionary.h"
#include "routing/FilterAnalysisInfo.h"
#include "routing/RoutingUtils.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneRouter.h"
#include "routing/training/ZabUndoableAction.h"
#include "routing/ui/RbiTrainingResults.h"
#include "routing/ui/TrainArticleOptions.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "ui/base/BusyCursor.h"
#include "ui/dialogs/SingleChoiceDialog.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/WxText.h"

#include <libxml/tree.h>
#include <wx/app.h>

#include <ctime>
#include <sstream>

namespace movetraining {

// The labels and titles of a plain move and of a training.
constexpr uint32_t kMoveTitle = 13193;
constexpr uint32_t kTrainTitle = 13312;
// The junk branch's questions: a domain entry, a contact.
constexpr uint32_t kJunkDomainText = 13246;
constexpr uint32_t kJunkDomainTitle = 13191;
constexpr int kJunkDomainHelp = 13283;
constexpr int kJunkDomainTrainingHelp = 13282;
// Has the same id as kContactFoldersText, so both questions must pass the display text first and
// the folder names second.
constexpr uint32_t kJunkContactFoldersText = 13245;
constexpr uint32_t kJunkContactText = 13293;
constexpr uint32_t kJunkContactTitle = 13192;
constexpr int kJunkContactHelp = 13285;
constexpr int kJunkContactTrainingHelp = 13300;
constexpr uint32_t kJunkDetectChoice = 13247;
constexpr uint32_t kDeleteDomainChoice = 13248;
constexpr uint32_t kLeaveAloneChoice = 13249;
constexpr uint32_t kRemoveAddressChoice = 13250;
// The routing questions.
constexpr uint32_t kNoFoldersText = 13238;
// Shared by the no-folders, new-list and new-sender questions; each passes the address first and
// the destination name second.
constexpr uint32_t kRouteToChoice = 13239;
constexpr uint32_t kDomainFoldersText = 13241;
constexpr uint32_t kContactFoldersText = 13245;
constexpr uint32_t kReplaceChoice = 13242;
constexpr uint32_t kAddChoice = 13243;
constexpr uint32_t kDontChoice = 13244;
constexpr uint32_t kNewListText = 13251;
constexpr uint32_t kRouteSenderChoice = 13252;
constexpr uint32_t kRouteListDomainChoice = 13253;
constexpr uint32_t kNewSenderText = 13254;
constexpr uint32_t kRouteDomainChoice = 13255;
// Each of these help ids has a Training twin below, which is used when the question comes from a
// training and not from a plain move.
constexpr int kNoFoldersHelp = 13279;
constexpr int kDomainFoldersHelp = 13280;
constexpr int kContactFoldersHelp = 13281;
constexpr int kNewListHelp = 13286;
constexpr int kNewSenderHelp = 13287;
constexpr int kNoFoldersTrainingHelp = 13295;
constexpr int kDomainFoldersTrainingHelp = 13296;
constexpr int kContactFoldersTrainingHelp = 13297;
constexpr int kNewListTrainingHelp = 13298;
constexpr int kNewSenderTrainingHelp = 13299;
// The routing-training tip, and the notice that the sender was routed there already.
constexpr int kRoutingTipHelp = 20827;
constexpr uint32_t kRoutingTipText = 13319;
constexpr uint32_t kAlreadyRoutedText = 13333;

constexpr int kQuestionWidth = 300;
constexpr int kQuestionHeight = 200;

// wxWidgets takes a single '&' in a control label as a mnemonic mark, so folder names are doubled
// before they go into a choice: "R&D" becomes "R&&D" and is shown as "R&D".
std::string DoubleAmpersands(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// The move label as a word inside a sentence: "&Move" gives "move".
std::string LabelWord(const std::string& label)
{
    // Only ASCII capitals are lowered, and every '&' is dropped, so the word can stand in the
    // middle of kDontChoice.
    std::string word;
    for (char c : label)
        if (c != '&')
            word += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return word;
}

bool SameTextNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// A zone id list ("id1, id2*") as ids without their default marks.
std::set<std::string> ZoneIds(const std::string& list)
{
    // The set removes duplicates, and the default mark has to go so that an id compares equal
    // whether or not it is its contact's default: "id1, id2*, id1" gives {id1, id2}. An item that
    // is blank or just "*" is dropped.
    std::set<std::string> ids;
    for (std::string id : CsvList(list, true, false)) {
        id = Trim(id);
        if (!id.empty() && id.back() == '*')
            id.pop_back();
        if (!id.empty())
            ids.insert(id);
    }
    return ids;
}

// The receipt time after the last ';' of "X-Pelbo-Received", as local time.
bool ReceivedTime(const TrainingMessage& message, SystemTime& out)
{
    const std::string field = message.Field("X-Pelbo-Received");
    // The search runs from the end because text before the date may hold semicolons too. Without
    // any semicolon there is no date to read, and the message is left out of the statistics.
    const size_t semi = field.rfind(';');
    if (semi == std::string::npos)
        return false;
    bool noDate = false;
    const time_t seconds = time_t(ParseRfc822(field.c_str() + semi + 1, &noDate).ToTimeT());
    // A time of zero or less is treated like a missing date.
    if (noDate || seconds <= 0)
        return false;
    struct tm local {};
    if (!localtime_r(&seconds, &local))
        return false;
    out = SystemTime();
    // struct tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become year
    // 2000, month 1. Fields of SystemTime not set here keep the values of a fresh object.
    out.year = uint16_t(local.tm_year + 1900);
    out.month = uint16_t(local.tm_mon + 1);
    out.day = uint16_t(local.tm_mday);
    out.hour = uint16_t(local.tm_hour);
    out.minute = uint16_t(local.tm_min);
    out.second = uint16_t(local.tm_sec);
    return true;
}

// Answers the folder questions from the program's folder manager. The manager is fetched anew on
// each call and may be null; the answers are then 0, an empty name or false, and callers read
// folder 0 as "no such folder".
class FolderMgrTrainingFolders : public TrainingFolders {
public:
    FolderId JunkFolder() override { return Folders() ? Folders()->GetSpecialFolder(SFR_Junk) : 0; }
    FolderId TrashFolder() override { return Folders() ? Folders()->GetSpecialFolder(SFR_Trash) : 0; }
    std::string FolderName(FolderId folder) override { return Folders() ? Folders()->GetFolderPath(folder) : ""; }
    FolderId ParseFolderRef(const std::string& ref) override
    {
        // An empty reference gives 0, which is what a message without the header in question leads
        // to, since Field returns an empty string for it.
        return Folders() && !ref.empty() ? Folders()->FindFolder(ref) : 0;
    }
    bool IsTrainingFolder(FolderId folder) override
    {
        // The existence test comes before the switch is read, because a folder id taken from a
        // message header or an old setting may name a folder that is gone.
        return Folders() && folder != 0 && Folders()->FolderExists(folder) && Folders()->GetTrainingSwitch(folder);
    }
    bool SetTrainingFolder(FolderId folder, bool training) override
    {
        return Folders() && folder != 0 && Folders()->SetTrainingSwitch(folder, training);
    }

private:
    static FolderMgrX* Folders() { return GetFolderMgr(); }
};

// Parent window for the questions and the results window; null when there is no application
// object.
wxWindow* MoveTrainingOwner() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

std::string XmlNodeTextOf(xmlNodePtr node)
{
    std::string text;
    GetXmlNodeText(node, text);
    return text;
}

} // namespace movetraining

using namespace movetraining;

TrainingFolders& ProgramTrainingFolders()
{
    // A function-local static is built on the first call and lives until the program ends, so
    // callers may keep the reference.
    static FolderMgrTrainingFolders folders;
    return folders;
}

std::string SkipKey(const std::string& address)
{
    std::string key = Trim(address);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// ---- the message -----------------------------------------------------------------------

std::string TrainingMessage::Field(const char* name) const
{
    // Names compare without regard to case and the first match wins. A missing field and an empty
    // one both give an empty string; use HasField where the difference matters.
    for (const auto& [fieldName, value] : fields)
        if (StrICmp(fieldName.c_str(), name) == 0)
            return value;
    return std::string();
}

bool TrainingMessage::HasField(const char* name) const
{
    for (const auto& field : fields)
        if (StrICmp(field.first.c_str(), name) == 0)
            return true;
    return false;
}

// Fills the field list from the message text. Field and HasField look only at that list, so this
// has to run before the message is handed to MoveTrainer::Train, and again if the text changes.
// Clearing first keeps a second call from mixing old fields with new ones.
void TrainingMessage::ReadFields()
{
    fields.clear();
    fields.Read(text.c_str(), false);
}

// Returns the raw field that identifies the mailing list, or an empty string when the message does
// not look like list mail. Callers still have to run ExtractAddress on it, since the text may
// carry a display name or, for a List-Id, no mail address at all.
std::string GetMailingListAddress(const TrainingMessage& message, ZabMgr& book)
{
    // The presence of List-Id decides, not its value, so a blank List-Id gives an empty result
    // without trying the guess below.
    if (message.HasField("List-Id"))
        return message.Field("List-Id");
    if (!message.HasField("Reply-To") || !message.HasField("To"))
        return std::string();
    const std::string to = message.Field("To");
    CsvList items(to, true, true);
    if (items.size() != 1)
        return std::string();
    const std::string bare = ExtractAddress(to);
    // Ordinary mail to the user also has a single recipient, and this test is what keeps it from
    // being taken for list mail. Without a persona manager the test is skipped and To is returned.
    if (IPersonaMgr* personas = book.GetPersonaMgr()) {
        PersonaInfoList found;
        personas->FindPersonas(bare, found);
        if (!found.empty())
            return std::string();
    }
    return to;
}

// Builds the options from a folder's properties. With null the defaults stand: ask about
// everything, route by address and replace the folders.
RoutingTrainingOptions RoutingTrainingOptionsOfFolder(const GroupPropsBase* resolved)
{
    RoutingTrainingOptions options;
    options.Set(RoutingTrainingOptions::AskNewContact, true);
    options.Set(RoutingTrainingOptions::AskReassign, true);
    options.Set(RoutingTrainingOptions::AskMailingList, true);
    options.Set(RoutingTrainingOptions::RouteAddress, true);
    options.Set(RoutingTrainingOptions::ReplaceFolders, true);
    if (!resolved)
        return options;
    // "Train on messages moved here", and what to do with an entry routed elsewhere:
    // keep one folder (replace) or keep all (add).
    options.Set(RoutingTrainingOptions::TrainRouting, resolved->Get16(618) != 0);
    // Replace and add are set as opposites, so for a folder with properties exactly one of them
    // holds. ChooseContactFolders relies on this when it acts without asking, and it preselects
    // "add" when AddFolder is on.
    const bool keepAll = resolved->Get16(620) == 1;
    options.Set(RoutingTrainingOptions::ReplaceFolders, !keepAll);
    options.Set(RoutingTrainingOptions::AddFolder, keepAll);
    return options;
}

void FillMoveRoutingOptions(MoveRoutingState& state, const GroupPropsBase* resolved)
{
    state.options = RoutingTrainingOptionsOfFolder(resolved);
    // A pending move request overrides only the three questions. Whether routing is trained, and
    // replace or add, still come from the folder.
    if (const MoveTrainingRequest* request = GetMoveTrainingRequest()) {
        state.options.Set(RoutingTrainingOptions::AskNewContact, request->askNewContact);
        state.options.Set(RoutingTrainingOptions::AskReassign, request->askReassign);
        state.options.Set(RoutingTrainingOptions::AskMailingList, request->askMailingList);
    }
    // Keeps Train from filling the options a second time. That would also wipe out a TrainRouting
    // switched on by the tip for an earlier message with the same state.
    state.optionsFilled = true;
}

// ---- the questions ---------------------------------------------------------------------

int AskTrainingQuestion(const std::string& message, uint32_t titleId, int helpId,
                        const std::vector<std::string>& choices, int initial)
{
    // Returns the index of the chosen entry, counted from 0 in the order of choices. Callers
    // handle any other value in their default case as a cancel, so adding or moving a choice means
    // changing the switch that follows the call.
    return ShowSingleChoiceDialog(message, AnsiToWx(Resources::GetString(titleId)), helpId,
                                  SingleChoiceDialog::MODE_RADIO, true, false, std::string(), initial, choices,
                                  MoveTrainingOwner(), wxDefaultPosition, wxSize(kQuestionWidth, kQuestionHeight));
}

int AskStartRoutingTraining(const std::string& address, const std::string& destinationName, bool& accepted)
{
    // Cleared first so that the early return and a dismissed tip both leave it false.
    accepted = false;
    // A silenced tip answers No without showing anything.
    if (!IsTipEnabled(kRoutingTipHelp))
        return ID_RESULT_NO;
    (void)address;  // the tip names the folder only
    const int answer = RunTipDlg(nullptr, "DLG_RBI_INITIAL_TIP", kRoutingTipHelp, kRoutingTipHelp,
                                 FormatMsg(kRoutingTipText, destinationName.c_str()));
    // Callers need both the flag and the answer: No makes the address skipped, while an answer
    // that is neither Yes nor No cancels the move's training.
    accepted = answer == ID_RESULT_YES;
    return answer;
}

ContactFoldersChoice ChooseContactFolders(const RoutingTrainingOptions& options, const std::string& address,
                                          const ContactRouteInfoList& entries, IZoneMgr* zones,
                                          const std::string& destinationZone, const std::string& destinationName,
                                          const TrainingLabels& labels, std::set<std::string>& skip)
{
    // Decides what happens to the folders of existing entries and changes none of them;
    // RoutingBranch applies the result. At most one flag of the choice is set. When the user
    // declines, no flag is set and the key goes into skip.
    ContactFoldersChoice choice;
    std::set<std::string> folders;
    bool domainEntry = false;
    std::string displayTexts;
    for (const ContactRouteInfo& entry : entries) {
        // The folders of all entries are merged, so one entry that already leads to the
        // destination is enough to settle the matter. One domain entry among them is enough to
        // select the domain wording.
        for (const std::string& id : ZoneIds(entry.folder))
            folders.insert(id);
        domainEntry = domainEntry || IsDomainAddress(entry.email);
        if (!displayTexts.empty())
            displayTexts += ", ";
        displayTexts += entry.DisplayText(zones);
    }
    const std::string dest = DoubleAmpersands(destinationName);
    const std::string angle = AngleAddress(address);
    // Follows the options when AskReassign is off. Replace wins if both are set, and with neither
    // there is nothing to decide by, which counts as a cancel.
    auto withoutAsking = [&] {
        if (options.Get(RoutingTrainingOptions::ReplaceFolders))
            choice.replace = true;
        else if (options.Get(RoutingTrainingOptions::AddFolder))
            choice.add = true;
        else
            choice.cancel = true;
    };
    if (!folders.empty()) {
        for (const std::string& id : folders)
            if (SameTextNoCase(id, destinationZone)) {
                // This test comes before any question, so a sender already routed to the
                // destination is never asked about. With folders {a, b} and destination zone "B"
                // the result is "already", since ids compare without regard to case.
                choice.already = true;
                return choice;
            }
        if (!options.Get(RoutingTrainingOptions::AskReassign)) {
            withoutAsking();
            return choice;
        }
        const std::string names = DoubleAmpersands(ZoneIdSetToNames(zones, folders));
        std::string text;
        std::vector<std::string> choices;
        int help = 0;
        if (domainEntry) {
            text = FormatMsg(kDomainFoldersText, address.c_str(), names.c_str());
            choices = {FormatMsg(kReplaceChoice, address.c_str(), dest.c_str()),
                       FormatMsg(kAddChoice, address.c_str(), names.c_str(), dest.c_str()),
                       FormatMsg(kDontChoice, LabelWord(labels.moveLabel).c_str())};
            help = labels.training ? kDomainFoldersTrainingHelp : kDomainFoldersHelp;
        } else {
            text = FormatMsg(kContactFoldersText, displayTexts.c_str(), names.c_str());
            choices = {FormatMsg(kReplaceChoice, angle.c_str(), dest.c_str()),
                       FormatMsg(kAddChoice, address.c_str(), names.c_str(), dest.c_str()),
                       FormatMsg(kDontChoice, LabelWord(labels.moveLabel).c_str())};
            help = labels.training ? kContactFoldersTrainingHelp : kContactFoldersHelp;
        }
        // The initial index follows the folder's setting: 1, "add", when AddFolder is on, else 0,
        // "replace". The case numbers below are positions in choices, which are the same for both
        // wordings.
        switch (AskTrainingQuestion(text, labels.titleId, help, choices,
                                    options.Get(RoutingTrainingOptions::AddFolder) ? 1 : 0)) {
        case 0:
            choice.replace = true;
            break;
        case 1:
            choice.add = true;
            break;
        case 2:
            skip.insert(SkipKey(domainEntry ? displayTexts : address));
            break;
        default:
            choice.cancel = true;
            break;
        }
        return choice;
    }
    // From here on the entries exist but lead to no folder. Replace and add then come to the same
    // thing, because RoutingBranch writes just the destination zone when the current list is
    // empty. That is why the question below offers no "add".
    if (!options.Get(RoutingTrainingOptions::AskReassign)) {
        withoutAsking();
        return choice;
    }
    std::vector<std::string> choices = {FormatMsg(kRouteToChoice, angle.c_str(), dest.c_str()),
                                        FormatMsg(kDontChoice, LabelWord(labels.moveLabel).c_str())};
    switch (AskTrainingQuestion(FormatMsg(kNoFoldersText, angle.c_str()), labels.titleId,
                                labels.training ? kNoFoldersTrainingHelp : kNoFoldersHelp, choices, 0)) {
    case 0:
        choice.replace = true;
        break;
    case 1:
        skip.insert(SkipKey(address));
        break;
    default:
        choice.cancel = true;
        break;
    }
    return choice;
}

// ---- one message -----------------------------------------------------------------------

struct MoveTrainer::Run {
    // The working state of one Train call, passed from step to step. It holds references to the
    // message and the caller's state, so it must not outlive the call.
    Run(const TrainingMessage& message, MoveRoutingState& state) : message(message), state(state) {}

    const TrainingMessage& message;
    MoveRoutingState& state;
    bool single = false;
    // Null for a plain move; set when the user runs an explicit training. Much of the wording and
    // most conditions below hang on this pointer.
    TrainArticleOptions* training = nullptr;
    TrainOption option = TrainAsLegitimate;
    TrainingLabels labels;
    FolderId junk = 0;
    std::string sourceName, destinationName, destinationZone;
    // Where the router put the message and where it was trained, both read from its header fields;
    // 0 when the field is missing or the folder cannot be found.
    FolderId routerFolder = 0, trainedFolder = 0;
    // 0 to go on, 1 after a cancel. Later steps test it before they train or count.
    int result = 0;
    bool tipAccepted = false;
    bool routed = false;
    bool alreadyRouted = false;
    // What the results window tells of the routing: the last entry made or changed.
    RbiTrainingResult routedEntry;

    // A plain move counts as legitimate. In a training only TrainAsLegitimate does, and any other
    // option keeps RoutingBranch from training the filters.
    bool Legitimate() const { return !training || option == TrainAsLegitimate; }
    bool Skipped(const std::string& address) const { return state.skip.count(SkipKey(address)) != 0; }
    void Skip(const std::string& address) { state.skip.insert(SkipKey(address)); }
    // The undo list is part of the caller's state, so the actions of several messages gather in
    // one place. For a change, contact is the new node and previous the old one; for a deletion,
    // the node as it was before goes in contact and previous is null.
    void Record(int kind, xmlNodePtr contact, xmlNodePtr previous, ZabMgr& book)
    {
        state.undo.Add(Ptr<IUndoableAction>(new ZabUndoableAction(kind, contact, previous, &book)));
    }
};

// content and statistics may be null; ContentTrain and Statistics then return without doing
// anything. The other collaborators are required.
MoveTrainer::MoveTrainer(AnnoyFilter& junk, ZoneFilter* content, ZabMgr& book, TrainingFolders& folders,
                         FilterAnalysisInfo* statistics)
    : m_junk(junk), m_content(content), m_book(book), m_folders(folders), m_statistics(statistics)
{
}

// Trains the junk filter on the full message text for one category, adding to or removing from it
// according to mode, with kTrainRounds as the limit on rounds.
void MoveTrainer::TrainJunk(const std::string& text, int category, int mode)
{
    std::istringstream in(text);
    m_junk.TrainUntil(in, category, mode, kTrainRounds);
}

// Trains or untrains the content filter for the zone that belongs to the folder. With untrain set,
// an earlier training of the same text is taken back.
void MoveTrainer::ContentTrain(const std::string& text, FolderId folder, bool untrain)
{
    if (!m_content)
        return;
    BusyCursor busy;
    std::istringstream in(text);
    m_content->Train(in, FolderToZone(folder), untrain);
}

int MoveTrainer::Train(const TrainingMessage& message, int operation, bool singleMessage, MoveRoutingState& state)
{
    // Only received mail going to a real folder teaches anything. Sent messages, other operations
    // and moves to the trash return 0 before any filter or address book entry is touched.
    if (!message.mail || message.sent || operation == 4)
        return 0;
    if (operation != 1 || message.destination == 0 || message.destination == m_folders.TrashFolder())
        return 0;

    Run run(message, state);
    run.single = singleMessage;
    run.training = state.training;
    if (run.training)
        run.option = run.training->GetTrainOption();
    run.labels.training = run.training != nullptr;
    run.labels.moveLabel = run.training ? "&Train" : "&Move";
    run.labels.titleId = run.training ? kTrainTitle : kMoveTitle;
    run.junk = m_folders.JunkFolder();
    run.sourceName = m_folders.FolderName(message.source);
    run.destinationName = m_folders.FolderName(message.destination);
    run.destinationZone = FolderToZone(message.destination);
    run.routerFolder = m_folders.ParseFolderRef(message.Field("X-Pelbo-Folder"));
    run.trainedFolder = m_folders.ParseFolderRef(message.Field("X-Pelbo-Train-Folder"));
    // A fallback with default options only. A caller that wants the destination folder's own
    // settings must call FillMoveRoutingOptions with its properties before the first Train.
    if (!state.optionsFilled)
        FillMoveRoutingOptions(state, nullptr);

    // Out of the Junk folder where the router put it: the junk verdict is taken back.
    if (run.junk != 0 && message.source == run.junk && !run.training && run.routerFolder == run.junk)
        TrainJunk(message.text, dictionaryWord::Junk, AnnoyFilter::Remove);

    // A plain move is judged by its destination, a training by its option alone, whatever the
    // folder. A message dragged from Junk to another folder therefore loses its junk training
    // above and then goes through RoutingBranch, which trains it as mail.
    const bool junkBranch = (run.junk != 0 && message.destination == run.junk && !run.training) ||
                            (run.training && run.option == TrainAsJunk);
    if (junkBranch)
        JunkBranch(run);
    else
        RoutingBranch(run);
    Statistics(run);
    return run.result;
}

void MoveTrainer::JunkBranch(Run& run)
{
    const TrainingMessage& message = run.message;
    // The junk training comes first and does not depend on the answers below, which concern the
    // address book entries only.
    TrainJunk(message.text, dictionaryWord::Junk, AnnoyFilter::Add);
    // The field marks a message that was trained as legitimate before. That training is taken out,
    // or the same text would count both for and against junk.
    if (message.HasField("X-Pelbo-Train-Legitimate")) {
        BusyCursor busy;
        std::istringstream in(message.text);
        m_junk.Train(in, dictionaryWord::Mail, AnnoyFilter::Remove);
    }

    // The sender's entries: the mailing list's when it is exactly one inbound list,
    // else those of "From".
    ContactRouteInfoList matches;
    const std::string list = GetMailingListAddress(message, m_book);
    if (!list.empty()) {
        std::string bare = ExtractAddress(list);
        m_book.LookupAddresses(bare.empty() ? list : bare, matches);
        // The size test must stand first, as front() is not allowed on an empty list. Anything but
        // a single inbound list entry is cleared, so that the lookup by "From" can take over.
        if (matches.size() != 1 || matches.front().type != CONTACT_TYPE_INBOUND_MAILING_LIST)
            matches.clear();
    }
    if (matches.empty())
        m_book.LookupAddresses(message.Field("From"), matches);

    const std::string sender = ExtractAddress(message.Field("From"));
    for (const ContactRouteInfo& match : matches) {
        const std::string address = match.email;
        if (run.Skipped(address))
            continue;
        // The lookup gave only a summary, so the node is fetched by id for editing. It belongs to
        // this loop, which frees it at the end of the pass together with the copy.
        xmlNodePtr contact = m_book.FindContactById(match.id);
        if (!contact)
            continue;  // gone meanwhile
        // The copy has to be taken before anything is edited, since undo restores the entry from
        // it.
        xmlNodePtr before = XmlCloneNode(contact);
        std::string display;
        {
            ZContact entry(contact);
            display = entry.GetDisplayText();
            // The wrapper is used just to format the text. The node is still needed after this
            // block, so it is detached before the wrapper goes out of scope.
            entry.Detach();
        }
        const bool domain = IsDomainAddress(match.email);
        // 2 means "leave alone". In a training with confirmation switched off, no question is
        // shown, and the entry stays as it is and its address is skipped from then on.
        int answer = 2;
        if (domain) {
            if (!run.training || run.training->GetConfirmJunkDomain())
                answer = AskTrainingQuestion(
                    FormatMsg(kJunkDomainText, sender.c_str(), display.c_str()),
                    run.training ? kTrainTitle : kJunkDomainTitle,
                    run.training ? kJunkDomainTrainingHelp : kJunkDomainHelp,
                    {FormatMsg(kJunkDetectChoice, display.c_str()), FormatMsg(kDeleteDomainChoice, display.c_str()),
                     FormatMsg(kLeaveAloneChoice)},
                    0);
        } else if (!run.training || run.training->GetConfirmJunkContact()) {
            // The text names the folders the contact routes to, if it has some, so the user sees
            // what would be affected.
            const std::string folders = FormatContactFolders(m_book.GetZoneMgr(), contact, false);
            const std::string text =
                folders.empty() ? FormatMsg(kJunkContactText, display.c_str())
                                : FormatMsg(kJunkContactFoldersText, display.c_str(), DoubleAmpersands(folders).c_str());
            const std::string angle = AngleAddress(address);
            answer = AskTrainingQuestion(
                text, run.training ? kTrainTitle : kJunkContactTitle,
                run.training ? kJunkContactTrainingHelp : kJunkContactHelp,
                {FormatMsg(kJunkDetectChoice, angle.c_str()), FormatMsg(kRemoveAddressChoice),
                 FormatMsg(kLeaveAloneChoice)},
                0);
        }
        switch (answer) {
        case 0:
            // The entry stays in the book, with its folders, and is only marked for junk
            // detection.
            XmlSetAttrString(contact, "junkdetect", "true");
            m_book.UpdateContact(contact);
            run.Record(ZabUndoableAction::Changed, contact, before, m_book);
            break;
        case 1:
            if (domain) {
                // A domain entry has no single address to take out, so the entry as a whole is
                // deleted. The copy is recorded first, as the undo action needs the content that
                // DeleteContact removes.
                run.Record(ZabUndoableAction::Deleted, before, nullptr, m_book);
                m_book.DeleteContact(match.id);
                break;
            }
            // Takes out just the address that matched. The loop must stop right after freeing the
            // node, because the next step would read child->next from freed memory.
            for (xmlNodePtr child = contact->children; child; child = child->next) {
                if (child->type != XML_ELEMENT_NODE || StrICmp(reinterpret_cast<const char*>(child->name), "email"))
                    continue;
                if (SameTextNoCase(Trim(XmlNodeTextOf(child)), address)) {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                    break;
                }
            }
            // A contact with two addresses loses one and is updated; one whose only child element
            // was this address has nothing left and is deleted.
            if (xmlFirstElementChild(contact)) {
                m_book.UpdateContact(contact);
                run.Record(ZabUndoableAction::Changed, contact, before, m_book);
            } else {
                // The contact comes back as it was before the address was taken out.
                run.Record(ZabUndoableAction::Deleted, before, nullptr, m_book);
                m_book.DeleteContact(match.id);
            }
            break;
        case 2:
            // Remembered in the caller's state, so later messages from the same address raise no
            // question.
            run.Skip(address);
            break;
        default:
            run.result = 1;
            break;
        }
        xmlFreeNode(before);
        xmlFreeNode(contact);
    }
}

void MoveTrainer::RoutingBranch(Run& run)
{
    const TrainingMessage& message = run.message;
    RoutingTrainingOptions& options = run.state.options;
    using RTO = RoutingTrainingOptions;

    // The tip offers routing training once per move, for a single message only.
    auto tip = [&](const std::string& address) {
        // Nothing to offer when routing is already being trained. That also prevents a second tip
        // for the sender after the user accepted the one for the list.
        if (!run.single || options.Get(RTO::TrainRouting) || !m_tipsAllowed)
            return;
        bool accepted = false;
        const int answer = AskStartRoutingTraining(address, run.destinationName, accepted);
        if (accepted) {
            options.Set(RTO::TrainRouting, true);
            // Sets the destination's training switch at once. The sender part below asks
            // IsTrainingFolder again, so an accepted tip lets this very message be routed, not
            // just later ones.
            m_folders.SetTrainingFolder(message.destination, true);
            run.tipAccepted = true;
        } else if (answer == ID_RESULT_NO) {
            run.Skip(address);
        } else {
            run.result = 1;
        }
    };

    ContactFoldersChoice choice;
    ContactRouteInfoList chosen;  // the entries ChooseContactFolders was asked about
    std::string chosenAddress;
    // Keeps the entries and address next to the choice, because the changes are made further down,
    // after all questions have been answered.
    auto choose = [&](const std::string& address, const ContactRouteInfoList& entries) {
        choice = ChooseContactFolders(options, address, entries, m_book.GetZoneMgr(), run.destinationZone,
                                      run.destinationName, run.labels, run.state.skip);
        chosen = entries;
        chosenAddress = address;
        if (choice.cancel)
            run.result = 1;
        if (choice.already)
            run.alreadyRouted = true;
    };

    const std::string list = GetMailingListAddress(message, m_book);
    std::string listAddress = list.empty() ? std::string() : ExtractAddress(list);
    // A List-Id often holds no mail address; its trimmed text then serves as the address for
    // lookup, skipping and routing.
    if (listAddress.empty())
        listAddress = Trim(list);
    bool listMail = false;
    if (!list.empty() && !run.Skipped(listAddress)) {
        ContactRouteInfoList entries;
        m_book.LookupAddresses(listAddress, entries);
        // True only when the book knows this address as exactly one inbound list. The sender is
        // then not looked at, since the list entry decides where the mail goes.
        listMail = entries.size() == 1 && entries.front().type == CONTACT_TYPE_INBOUND_MAILING_LIST;
        // The tip comes before the TrainRouting test because accepting it switches that option on.
        // Declining adds the address to the skip set, hence the second Skipped test below.
        tip(listAddress);
        if (listMail && options.Get(RTO::TrainRouting) && !run.Skipped(listAddress))
            choose(listAddress, entries);
    }
    // Tested again after the tip. A list the user declined, now or earlier, must not lead to
    // questions about its individual senders.
    const bool listSkipped = !list.empty() && run.Skipped(listAddress);

    bool routeList = false, routeSender = false, routeDomain = false;
    std::string from, bare, local, domain;
    if (!listMail && !listSkipped) {
        from = message.Field("From");
        // Gives the bare address and its domain in one go. When no address can be read, the raw
        // "From" text serves as the skip key and the tip's address.
        bare = ExtractAddress(from, nullptr, &local, &domain);
        if (!run.Skipped(bare.empty() ? from : bare)) {
            tip(bare.empty() ? from : bare);
            const bool training = run.training != nullptr;
            // A plain move routes the sender only into a folder with its training switch on. A
            // training does so when it is legitimate and the user asked for the sender to be
            // added.
            const bool routeIt = (!training && m_folders.IsTrainingFolder(message.destination)) ||
                                 (training && run.option == TrainAsLegitimate && run.training->GetAddSender());
            // The tip may have been cancelled just above; no further question may follow then.
            if (routeIt && run.result == 0) {
                ContactRouteInfoList entries;
                if (!bare.empty())
                    m_book.LookupAddresses(bare, entries);
                if (!entries.empty()) {
                    // The tip may have put this address into the skip set since the test above.
                    if (!run.Skipped(bare))
                        choose(bare, entries);
                } else if (options.Get(RTO::AskNewContact) || (!list.empty() && options.Get(RTO::AskMailingList))) {
                    // The sender has no entry yet and the options call for a question. For list
                    // mail either AskNewContact or AskMailingList is enough; other mail needs
                    // AskNewContact.
                    const std::string dest = DoubleAmpersands(run.destinationName);
                    const std::string angle = AngleAddress(bare);
                    const int newListHelp = training ? kNewListTrainingHelp : kNewListHelp;
                    const int newSenderHelp = training ? kNewSenderTrainingHelp : kNewSenderHelp;
                    if (!list.empty()) {
                        // The answers only set one of the route flags. The entries themselves are
                        // made further down, so a cancel leaves the address book unchanged.
                        const int answer = AskTrainingQuestion(
                            FormatMsg(kNewListText, listAddress.c_str()), run.labels.titleId, newListHelp,
                            {FormatMsg(kRouteToChoice, listAddress.c_str(), dest.c_str()),
                             FormatMsg(kRouteSenderChoice, angle.c_str(), dest.c_str()),
                             FormatMsg(kRouteListDomainChoice, domain.c_str(), dest.c_str()),
                             FormatMsg(kDontChoice, LabelWord(run.labels.moveLabel).c_str())},
                            0);
                        switch (answer) {
                        case 0: routeList = true; break;
                        case 1: routeSender = true; break;
                        case 2: routeDomain = true; break;
                        case 3: run.Skip(listAddress); break;
                        default: run.result = 1; break;
                        }
                    } else {
                        // "Route the domain" is preselected when that is the folder's way of
                        // routing, otherwise the address.
                        const int answer = AskTrainingQuestion(
                            FormatMsg(kNewSenderText, from.c_str()), run.labels.titleId, newSenderHelp,
                            {FormatMsg(kRouteToChoice, angle.c_str(), dest.c_str()),
                             FormatMsg(kRouteDomainChoice, domain.c_str(), dest.c_str()),
                             FormatMsg(kDontChoice, LabelWord(run.labels.moveLabel).c_str())},
                            options.Get(RTO::RouteDomain) ? 1 : 0);
                        switch (answer) {
                        case 0: routeSender = true; break;
                        case 1: routeDomain = true; break;
                        case 2: run.Skip(bare); break;
                        default: run.result = 1; break;
                        }
                    }
                } else if (!list.empty()) {
                    // No question wanted: list mail routes the list, and other mail follows the
                    // options, address before domain. With neither option set there is nothing to
                    // go by, which counts as a cancel.
                    routeList = true;
                } else if (options.Get(RTO::RouteAddress)) {
                    routeSender = true;
                } else if (options.Get(RTO::RouteDomain)) {
                    routeDomain = true;
                } else {
                    run.result = 1;
                }
            }
        }
    }

    // Entries found or made for the destination; each one made is undone by removing it.
    auto addEntry = [&](const std::string& address, bool excludeFromPicker, int type) -> xmlNodePtr {
        // isNew separates an entry just made from one that was there already. Only a new one gets
        // an undo action, or undoing would remove a contact the user had before.
        bool isNew = false;
        xmlNodePtr contact = m_book.AddContactForAddress(address, run.destinationZone, "routing", excludeFromPicker,
                                                         false, isNew);
        if (contact && isNew)
            run.Record(ZabUndoableAction::Added, contact, nullptr, m_book);
        if (contact) {
            run.routed = true;
            // Overwritten by each entry, so with two senders the results window shows the second.
            run.routedEntry.kind = RBI_RESULT_NEW_ENTRY;
            run.routedEntry.entryId = XmlGetAttrString(contact, "id");
            const std::string bare = ExtractAddress(address);
            run.routedEntry.address = bare.empty() ? address : bare;
            // An entry that was there already is named by its own kind (a contact
            // stays a contact).
            run.routedEntry.typeText = GetContactTypeName(
                isNew ? type : int(ContactTypeFromString(XmlGetAttrString(contact, "type"))));
        }
        return contact;
    };
    if (routeList) {
        // The lock is held from adding the entry until it has been completed and saved.
        ZabMgr::Lock lock(m_book);
        if (xmlNodePtr contact = addEntry(listAddress, false, CONTACT_TYPE_INBOUND_MAILING_LIST)) {
            ZContact entry(contact);
            entry.SetType(CONTACT_TYPE_INBOUND_MAILING_LIST);
            // An existing name is kept; only an entry without one is named after the list address.
            // The changes come after the entry was added, hence the Save at the end.
            if (entry.GetFullName().empty())
                entry.SetFullName(listAddress);
            entry.Detach();
            m_book.Save();
        }
    }
    if (routeSender) {
        ZabMgr::Lock lock(m_book);
        for (const std::string& item : CsvList(from, true, true))
            addEntry(Trim(item), options.Get(RTO::ExcludeFromPicker), CONTACT_TYPE_ROUTE);
    }
    if (routeDomain) {
        ZabMgr::Lock lock(m_book);
        for (const std::string& item : CsvList(domain, true, false))
            addEntry(Trim(item), false, CONTACT_TYPE_ROUTE);
    }
    if (choice.replace || choice.add) {
        // Applies the single answer to all entries that were asked about. They are fetched again
        // by id, and one that no longer exists is passed over.
        for (const ContactRouteInfo& entry : chosen) {
            xmlNodePtr contact = m_book.FindContactById(entry.id);
            if (!contact)
                continue;
            xmlNodePtr before = XmlCloneNode(contact);
            const std::string current = FormatFolderValues(contact, true);
            // With current "a" and destination "b", add writes "a,b" and replace writes "b". The
            // empty test avoids a leading comma. The destination does not need a duplicate check
            // here, as ChooseContactFolders answers "already" when an entry lists it.
            SetContactFolderList(contact, choice.replace || current.empty()
                                              ? run.destinationZone
                                              : current + "," + run.destinationZone);
            m_book.UpdateContact(contact);
            run.Record(ZabUndoableAction::Changed, contact, before, m_book);
            run.routed = true;
            run.routedEntry.kind = RBI_RESULT_CHANGED_ENTRY;
            run.routedEntry.entryId = entry.id;
            run.routedEntry.address = chosenAddress;
            run.routedEntry.typeText = GetContactTypeName(entry.type);
            xmlFreeNode(before);
            xmlFreeNode(contact);
        }
    }
    m_book.ReloadIfChanged();

    // The junk filter learns the message as mail whether or not a sender was routed; only a cancel
    // or a training that is not legitimate prevents it.
    if (run.result != 1 && run.Legitimate())
        TrainJunk(message.text, dictionaryWord::Mail, AnnoyFilter::Add);

    // The user just started routing training: what it did, or that nothing needed doing.
    if (run.result != 1 && run.tipAccepted && run.routed) {
        // Shown only after an accepted tip, so users who already train routing are not interrupted
        // on every move.
        run.routedEntry.folderName = run.destinationName;
        ShowRoutingTrainingResults(m_book, run.routedEntry, MoveTrainingOwner());
    } else if (run.result != 1 && run.tipAccepted && run.alreadyRouted) {
        MessageBoxMsg(nullptr, wxOK | wxICON_INFORMATION, 0, kAlreadyRoutedText, run.destinationName.c_str());
    }

    if (run.result != 1 && run.Legitimate()) {
        // Takes the message back from the folder it leaves, in two cases: its header says it was
        // trained into exactly that folder, or the source is a training folder that the router did
        // not choose. A message the user had filed in training folder A by hand is untrained from
        // A when it moves on to B. The test of names leaves out a move between folders of the same
        // name.
        if (run.trainedFolder != 0 && m_folders.IsTrainingFolder(run.trainedFolder) &&
            run.trainedFolder == message.source)
            ContentTrain(message.text, message.source, true);
        else if (m_folders.IsTrainingFolder(message.source) && run.routerFolder != message.source &&
                 !SameTextNoCase(run.destinationName, run.sourceName))
            ContentTrain(message.text, message.source, true);
    }
    // Learning the destination needs both the option and the folder's switch, while the untraining
    // above does not look at the option. It comes last, so the old folder is forgotten before the
    // new one is learned.
    if (run.result != 1 && options.Get(RTO::TrainRouting) && m_folders.IsTrainingFolder(message.destination) &&
        run.Legitimate())
        ContentTrain(message.text, message.destination, false);
}

void MoveTrainer::Statistics(Run& run)
{
    // Explicit trainings are not counted; only a plain move shows that the filter's own verdict
    // was corrected.
    if (run.result == 1 || run.training || !m_statistics)
        return;
    SystemTime received;
    // Counts only messages received since the statistics began and carrying a junk probability,
    // since a message that was never rated cannot have been rated wrongly.
    if (!ReceivedTime(run.message, received) || !IsNotEarlier(received, m_statistics->GetStartDate()) ||
        !run.message.HasField("X-Pelbo-Junk-Probability"))
        return;
    // Moving a message out of Junk counts as a false positive, moving one into Junk as a false
    // negative. The tests for 0 keep a missing Junk folder from matching an unset folder id.
    if (run.junk != 0 && run.message.source == run.junk)
        m_statistics->SetJunkFalsePos(m_statistics->GetJunkFalsePos() + 1);
    if (run.junk != 0 && run.message.destination == run.junk)
        m_statistics->SetJunkFalseNeg(m_statistics->GetJunkFalseNeg() + 1);
    CommitParams();
}
