// Training on move: moving a received mail message from one folder to another is a
// lesson for the filters. Into the Junk folder the junk filter learns it as junk and
// the user may stop trusting the sender's address-book entry; out of the Junk folder
// the filter's earlier verdict is taken back; into any other folder the junk filter
// learns it as legitimate mail, the content classifier learns that such mail belongs
// in the destination, and (when the user agrees) the address book records that mail
// of this sender, domain or mailing list goes there. Every address-book change is
// recorded in the move's group of undoable actions.
//
// MoveTrainer does this for one message and knows nothing of message lists: the
// caller hands it the message's text and folders (ZoneMessageRouting, below, does so
// for the article lists' moves). Every question is a single-choice dialog through the
// program's one modal hook; a cancelled question makes the result 1 while what was
// already done stays done and undoable.
#pragma once

#include "articles/folder/MessageRouting.h"
#include "base/HeaderFieldList.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class AnnoyFilter;
class FilterAnalysisInfo;
class GroupPropsBase;
class IZoneMgr;
class TrainArticleOptions;
class ZabMgr;
class ZoneFilter;
struct ContactRouteInfo;
class ContactRouteInfoList;
class wxWindow;

// What training needs to know of the folders; the program's answers come from the
// folder manager.
class TrainingFolders {
public:
    virtual ~TrainingFolders() = default;
    virtual FolderId JunkFolder() = 0;
    virtual FolderId TrashFolder() = 0;
    // The folder's path in the folder tree; empty for an unknown folder.
    virtual std::string FolderName(FolderId folder) = 0;
    // Eight hexadecimal digits of a known folder, else a folder name; 0 when none.
    virtual FolderId ParseFolderRef(const std::string& ref) = 0;
    virtual bool IsTrainingFolder(FolderId folder) = 0;
    virtual bool SetTrainingFolder(FolderId folder, bool training) = 0;
};
// The folder manager's answers.
TrainingFolders& ProgramTrainingFolders();

// One message being moved.
struct TrainingMessage {
    bool mail = true;   // a mail message, not a news article
    bool sent = false;  // a message the user sent
    FolderId source = 0;
    FolderId destination = 0;
    // The text the filters read: the stored message, or its first part when the
    // message is longer than [Rbi] MaxAnalyzeLength. Its header gives the fields.
    std::string text;

    // The value of the first field of that name (ignoring case); empty when none.
    std::string Field(const char* name) const;
    bool HasField(const char* name) const;
    // Reads the fields from the text's header (after the text is set).
    void ReadFields();

    HeaderFieldList fields;
};

// The mailing-list address of a message: its "List-Id"; else, when it has both
// "Reply-To" and a "To" of exactly one address that is none of the user's personas,
// that "To" text; else empty.
std::string GetMailingListAddress(const TrainingMessage& message, ZabMgr& book);

// A folder's resolved property record's routing training switches (the
// destination's, for a move): training from its "train on messages moved here" box,
// the three questions on, replace or add from its duplicates choice, the sender's own
// address routed. Null gives the same without training, replacing.
RoutingTrainingOptions RoutingTrainingOptionsOfFolder(const GroupPropsBase* resolved);
// The move's options from the destination's record, with the training command's
// three questions when one is in force; marks them filled.
void FillMoveRoutingOptions(MoveRoutingState& state, const GroupPropsBase* resolved);

class MoveTrainer {
public:
    // At most this many training rounds per message.
    static constexpr uint32_t kTrainRounds = 10;

    // content may be null (then the content classifier learns nothing); statistics may
    // be null (then nothing is counted).
    MoveTrainer(AnnoyFilter& junk, ZoneFilter* content, ZabMgr& book, TrainingFolders& folders,
                FilterAnalysisInfo* statistics);

    // The training of moving one message with list operation `operation` (only 1,
    // a move, trains): 0 to go on with the message, 1 when the user cancelled a
    // question. The state lives for the whole move: its skip set, routing options
    // (filled from the destination at the first message unless already filled) and
    // the article training wizard's choices.
    int Train(const TrainingMessage& message, int operation, bool singleMessage, MoveRoutingState& state);

    // Whether the routing tip may ask (tests and the benchmark turn the tip off).
    void SetTipsAllowed(bool allowed) { m_tipsAllowed = allowed; }

private:
    struct Run;
    void JunkBranch(Run& run);
    void RoutingBranch(Run& run);
    void Statistics(Run& run);
    void TrainJunk(const std::string& text, int category, int mode);
    void ContentTrain(const std::string& text, FolderId folder, bool untrain);

    AnnoyFilter& m_junk;
    ZoneFilter* m_content;
    ZabMgr& m_book;
    TrainingFolders& m_folders;
    FilterAnalysisInfo* m_statistics;
    bool m_tipsAllowed = true;
};

// ---- the questions ---------------------------------------------------------------------

// Moves and trainings ask with these titles: the move label "&Move" and 13193, or
// with the training wizard's options "&Train" and 13312.
struct TrainingLabels {
    std::string moveLabel;
    uint32_t titleId = 0;
    bool training = false;
};

// The routing-training tip for an address: Yes (5103) accepts. A tip the user has
// switched off answers No unseen. Returns the button's id.
int AskStartRoutingTraining(const std::string& address, const std::string& destinationName, bool& accepted);

// What ChooseContactFolders decided for the entries of one address.
struct ContactFoldersChoice {
    bool replace = false;
    bool add = false;
    bool cancel = false;
    bool already = false;  // the destination is among the entries' folders already
};
ContactFoldersChoice ChooseContactFolders(const RoutingTrainingOptions& options, const std::string& address,
                                          const ContactRouteInfoList& entries, IZoneMgr* zones,
                                          const std::string& destinationZone, const std::string& destinationName,
                                          const TrainingLabels& labels, std::set<std::string>& skip);

// The single-choice question of training: the choices as radio buttons with OK,
// Cancel and Help, 300 x 200 on the main window. The chosen index, -1 for Cancel.
int AskTrainingQuestion(const std::string& message, uint32_t titleId, int helpId,
                        const std::vector<std::string>& choices, int initial);

// Addresses in the skip set (ASCII lower case: addresses compare ignoring case).
std::string SkipKey(const std::string& address);
