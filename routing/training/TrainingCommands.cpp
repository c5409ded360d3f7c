/*
 * Turns the user's training commands and the article lists' moves into calls on the junk filter,
 * the content classifier and the address book. A stored message's text comes from ReadFilterText
 * and goes either straight to the junk filter (marked or sent mail) or into a TrainingMessage for
 * MoveTrainer (moves). The wizard trains nothing itself: it puts its answers in force for one
 * scope and starts a move or a routing pass on the list. The message list and the composition
 * window reach these functions only after InstallTrainingCommands has run.
 */
#include "routing/training/TrainingCommands.h"

#include "addressbook/store/ZabMgr.h"
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/list/MessageListServices.h"
#include "compose/window/MsgWinClient.h"
#include "content/Message.h"
#include "junk/AnnoyFilter.h"
#include "junk/Dictionary.h"
#include "routing/FilterAnalysisInfo.h"
#include "routing/RoutingUtils.h"
#include "routing/ZoneModule.h"
#include "routing/training/MoveTraining.h"
#include "routing/ui/BayesFilterCfgDialog.h"
#include "routing/ui/TrainArticleOptions.h"
#include "routing/ui/TrainingWizards.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/ProgressDlg.h"
#include "ui/StatusLine.h"
#include "ui/base/BusyCursor.h"
#include "ui/dialogs/TipDlg.h"

#include <libxml/tree.h>
#include <wx/app.h>

#include <sstream>

namespace trainingcommands {

constexpr int kTrainProgressHelp = 20259;
constexpr uint32_t kTrainProgressText = 13136;
// What Mark as Legitimate Mail learned, in the status bar.
constexpr uint32_t kMsgLearnedOne = 21533;
// Of the three texts only this one takes the count as an argument; the other two are shown as they
// stand.
constexpr uint32_t kMsgLearnedMany = 21534;
constexpr uint32_t kMsgLearnedNothing = 21535;
constexpr int kJunkFolderTipHelp = 20826;
constexpr uint32_t kJunkFolderTipText = 13143;
const wxSize kFilterConfigSize(318, 357);

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Training reads from a stream, so each call wraps the text in a new one; the same text can then
// be learned in one category and taken back from the other.
void TrainText(const std::string& text, int category, int mode)
{
    std::istringstream in(text);
    GetAnnoyFilter().TrainUntil(in, category, mode, MoveTrainer::kTrainRounds);
}

// The error of a command the user started is shown, never swallowed.
void ShowCommandError(const XError& error)
{
    MessageBoxRequest box;
    box.style = wxOK | wxICON_EXCLAMATION;
    box.text = error.GetText();
    // Cast directly, an id of -1 would become 4294967295, so ids of zero or below are passed as 0
    // and the error's own text stands alone.
    box.textId = error.GetMsgId() > 0 ? uint32_t(error.GetMsgId()) : 0;
    RunMessageBox(box);
}

} // namespace trainingcommands

using namespace trainingcommands;

std::string ReadFilterText(const Message& message)
{
    std::unique_ptr<IStreamStore> in = message.OpenStreamFromFirstPart();
    if (!in)
        return std::string();
    // A negative limit switches the limit off. What is measured is everything from the first part
    // to the end: with a limit of 1000, a rest of 1000 is read whole, while a rest of 1001 is
    // replaced by the first part's own stream.
    const int32_t limit = GetParamInt(PRM_Rbi_MaxAnalyzeLength);
    StoreReader& reader = in->GetReader();
    if (limit >= 0 && reader.GetLength() - reader.GetPosition() > uint64_t(limit))
        in = message.OpenFirstPartStream();
    std::string text;
    char buffer[4096];
    // A short last block makes read report failure although bytes arrived, so gcount decides. For
    // 5000 bytes the first pass takes 4096, the second fails but still yields 904, and the third
    // yields 0 and ends the loop. A null first-part stream gives an empty text.
    while (in && (in->read(buffer, sizeof buffer) || in->gcount() > 0))
        text.append(buffer, size_t(in->gcount()));
    return text;
}

// ---- marking and training selected messages ---------------------------------------------

bool TrainSelectedMessages(ArticleList& list, const BitSet& positions, ProgressDlg* progress, int category,
                           int* learned)
{
    // Cleared before the early return, so that an empty selection reports 0 too.
    if (learned)
        *learned = 0;
    const int32_t count = positions.Count();
    if (count == 0)
        return true;
    // Set only when the window is made here; a window passed in is left showing for the caller.
    std::unique_ptr<ProgressDlg> own;
    if (!progress) {
        own = std::make_unique<ProgressDlg>(MainWindow(), "DLG_COPYMOVEARTICLES", kTrainProgressHelp, 0, false,
                                            std::string());
        own->Show();
        progress = own.get();
    }
    ArticleListData* data = list.GetData();
    AnnoyFilter& junk = GetAnnoyFilter();
    BitSetIterator it(positions);
    int32_t number = 0;
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ++number;  // every position counts, trained or not
        ArticleRec record;
        // ReadRecord fills the record, so it has to come before the tests on it. A row that cannot
        // be read, or whose body state is not 1, is passed over like news and sent mail and does
        // not count as learned.
        if (!data || !data->ReadRecord(row, record) || !IsMailRecord(record) || IsSentRecord(record) ||
            record.GetBodyState() != 1)
            continue;
        progress->SetControlTextFitted(
            ProgressDlg::ID_TEXT,
            FormatMsg(kTrainProgressText, int(number), int(count), data->GetRowSubject(record).c_str()), 2);
        progress->Update();
        std::unique_ptr<Message> message = list.GetMessage(row);
        if (!message)
            continue;
        TrainingMessage trained;
        trained.text = ReadFilterText(*message);
        trained.ReadFields();
        TrainText(trained.text, category, AnnoyFilter::Add);
        // Adding alone would leave a message the router trained the other way in both categories.
        // The removal uses the same text and the same limit of rounds.
        if (category == dictionaryWord::Mail && trained.HasField("X-Pelbo-Train-Junk"))
            TrainText(trained.text, dictionaryWord::Junk, AnnoyFilter::Remove);
        else if (category == dictionaryWord::Junk && trained.HasField("X-Pelbo-Train-Legitimate"))
            TrainText(trained.text, dictionaryWord::Mail, AnnoyFilter::Remove);
        // Written inside the loop, so when a later message throws, the lessons of the earlier ones
        // have already been written.
        if (junk.IsChanged())
            junk.WriteDictionary();
        if (learned)
            ++*learned;
    }
    if (own)
        own->Hide();
    return true;
}

void TrainSelectionLegitimate(ArticleList& list, const BitSet& positions, wxWindow* owner)
{
    bool refresh = false;
    int learned = 0;
    try {
        // The lock ends with the try block, so the error box, the refresh and the status line all
        // run without it. An error skips the refresh and the status line, even when some messages
        // were learned before it.
        ArticleListLock lock(list);
        refresh = TrainSelectedMessages(list, positions, nullptr, dictionaryWord::Mail, &learned);
    } catch (const XError& error) {
        ShowCommandError(error);
        return;
    }
    if (refresh)
        list.NotifyAll();
    // The list looks the same after: the status bar says what the filter learned.
    ShowStatusLine(owner ? owner : MainWindow(), learned == 0   ? Resources::GetString(kMsgLearnedNothing)
                                                 : learned == 1 ? Resources::GetString(kMsgLearnedOne)
                                                               : FormatMsgStr(kMsgLearnedMany, learned));
}

void TrainSelectedWithWizard(ArticleList& list, const BitSet& positions, wxWindow*)
{
    TrainArticleOptions options;
    if (!RunArticleTrainingWizard(options))
        return;
    // The request keeps a pointer to the options, so they must outlive the scope below. While that
    // scope lives, the three answers set here are the questions that FillMoveRoutingOptions uses.
    MoveTrainingRequest request;
    request.training = &options;
    request.askNewContact = options.GetConfirmNewContact();
    request.askReassign = options.GetConfirmReassignContact();
    request.askMailingList = options.GetConfirmMailingList();
    const bool wholeFolder = options.GetItemType() == TrainFolder;
    // 0 without a folder manager or a Junk folder; the test below then takes the routing branch
    // rather than moving mail to folder 0.
    const FolderId junk = GetFolderMgr() ? GetFolderMgr()->GetSpecialFolder(SFR_Junk) : 0;
    try {
        ScopedMoveTraining scope(request);
        if (options.GetTrainOption() == TrainAsJunk && options.GetMoveToJunk() && junk != 0 &&
            list.GetFolder() != junk) {
            BitSet rows = positions;
            // The row count is read under the lock, which is released before the move starts. A
            // list without data gives no rows.
            if (wholeFolder) {
                ArticleListLock lock(list);
                rows.SetAll(list.GetData() ? list.GetData()->GetRowCount() : 0);
            }
            list.MoveMessages(rows, ArticleList::MakeKey(junk), 1, false, true, 0, nullptr, nullptr);
        } else {
            // Also taken for junk training when the list already shows the Junk folder. The target
            // is the list's own key, and null positions stand for the whole folder.
            list.ApplyRoutingCommand(wholeFolder ? nullptr : &positions, list.GetDocKey(), 1, nullptr);
        }
    } catch (const XError& error) {
        ShowCommandError(error);
    }
    // Reached after an error too, so the choices are kept even when the move failed; a cancelled
    // wizard has returned above and saves nothing.
    options.Save();
    GetAnnoyFilter().SaveIfDue();
}

void TrainOutgoingMessage(const Message& message)
{
    const std::string text = ReadFilterText(message);
    if (text.empty())
        return;
    AnnoyFilter& junk = GetAnnoyFilter();
    std::istringstream probe(text);
    // The check reads its stream, so the training below gets a second one over the same text. Mail
    // the filter already takes for legitimate teaches it nothing, and the rest is one Train call,
    // not the repeated rounds of TrainText.
    if (!junk.IsJunk(probe))
        return;
    std::istringstream in(text);
    junk.Train(in, dictionaryWord::Mail, AnnoyFilter::Add);
}

void ShowJunkFolderTip(FolderId destination)
{
    FolderMgrX* folders = GetFolderMgr();
    // Without the test for 0, an unset destination would match a Junk folder whose id is 0 because
    // there is none.
    if (!folders || destination == 0 || destination != folders->GetSpecialFolder(SFR_Junk))
        return;
    ShowTipDlg(nullptr, TIP_KIND_INFO, kJunkFolderTipHelp, kJunkFolderTipHelp, kJunkFolderTipText,
               folders->GetSpecialFolderName(SFR_Junk).c_str());
}

// ---- the settings dialogs ----------------------------------------------------------------

bool EditFilterConfig(BayesFilterCfg& live, XmlDocNodeObj& layouts, void (*pullParams)(), wxWindow* parent)
{
    xmlNodePtr node = live.GetNode();
    if (!node)
        return false;
    xmlNodePtr copy = XmlCloneNode(node);
    bool changed = false;
    {
        // The inner block destroys the dialog, whose fields edit the copy, before the copy is
        // freed.
        BayesFilterCfgDialog dialog(layouts, copy, parent, wxDefaultPosition, kFilterConfigSize);
        dialog.SetName("bayesfiltercfg");
        if (dialog.ShowModal() == wxID_OK) {
            // The order matters: pullParams takes the values from the live element, so that is
            // updated first, and the commit comes last. Cancel leaves the live element as it was.
            XmlCopyNodeInto(copy, node);
            pullParams();
            CommitParams();
            changed = true;
        }
    }
    xmlFreeNode(copy);
    return changed;
}

void ShowJunkFilterConfig()
{
    EditFilterConfig(GetZonePelboStatics().junkFilter.cfg, GetZabHelper(), &PullJunkFilterParams, MainWindow());
}

void ShowContentFilterConfig()
{
    // The element and the pull function must belong to the same filter, or OK would commit the
    // parameters of the other one.
    EditFilterConfig(GetZonePelboStatics().contentFilter.GetConfig(), GetZabHelper(), &PullContentFilterParams,
                     MainWindow());
}

// ---- the routing of moves ----------------------------------------------------------------

int ZoneMessageRouting::ZoneMessageCommand(ArticleList& source, const ArticleRec& record, int32_t row,
                                           ArticleList& target, int mode, bool singleMessage,
                                           MoveRoutingState& state)
{
    // 0 lets the move go on without training, as it does below for a message that cannot be
    // opened.
    if (!IsMailRecord(record) || IsSentRecord(record) || mode != 1)
        return 0;
    // The state lasts for the whole move, so the target's properties are read for its first
    // trained message only.
    if (!state.optionsFilled) {
        GroupPropsBase props;
        target.GetGroupProps(props, true);
        FillMoveRoutingOptions(state, &props);
    }
    TrainingMessage message;
    message.source = source.GetFolder();
    message.destination = target.GetFolder();
    std::unique_ptr<Message> stored = source.GetMessage(row);
    if (!stored)
        return 0;
    message.text = ReadFilterText(*stored);
    // The fields are parsed out of the text, so the text must be set before this call.
    message.ReadFields();
    try {
        ZabMgr* book = ZabMgr::Get();
        MoveTrainer trainer(GetAnnoyFilter(), &GetContentClassifier(), *book, ProgramTrainingFolders(),
                            &GetFilterAnalysisInfo());
        const int result = trainer.Train(message, mode, singleMessage, state);
        GetAnnoyFilter().SaveIfDue();
        return result;
    } catch (const XError& error) {
        ShowCommandError(error);
    } catch (const std::exception& error) {
        // A filter's internal check failed: told, and the move asks whether to go on.
        ShowCommandError(XError(0, -1, error.what()));
    }
    // Both caught errors end here, with the same answer Train gives for a cancelled question.
    return 1;
}

ZoneMessageRouting& GetZoneMessageRouting()
{
    // Built on the first call and kept until the program ends, as SetMessageRouting is handed its
    // address.
    static ZoneMessageRouting routing;
    return routing;
}

namespace trainingcommands {

// These three commands are registered while static objects are built and do not wait for
// InstallTrainingCommands.
const AppCommandRegistrar g_junkSettings(CM_JUNKFILTER_SETTINGS, &ShowJunkFilterConfig);
const AppCommandRegistrar g_contentSettings(CM_CONTENTFILTER_SETTINGS, &ShowContentFilterConfig);
const AppCommandRegistrar g_folderWizard(CM_FOLDER_TRAINING_WIZARD, &RunFolderTrainingWizard);

} // namespace trainingcommands

void InstallTrainingCommands()
{
    SetMessageRouting(&GetZoneMessageRouting());
    MessageListServices& list = GetMessageListServices();
    // Despite the slot's name, what is installed here teaches the messages as legitimate mail.
    list.trainJunk = &TrainSelectionLegitimate;
    list.trainMessages = &TrainSelectedWithWizard;
    GetMsgWinServices().learnSentMail = [](MsgWinClient& client) { TrainOutgoingMessage(client.GetMessage()); };
}
