// What the transfers of messages between folders ask of mail routing, which lives
// above the article lists and registers itself. Without it a move is a plain copy
// and nothing is noted.
#pragma once

#include "articles/views/UndoableAction.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <set>
#include <string>

class ArticleList;
struct ArticleRec;
class TrainArticleOptions;

// The routing training switches of one move, in order: routing training is on; ask
// before routing a sender without an entry, before changing an entry's folders,
// before routing a mailing list; without asking replace an entry's folders by the
// destination, add the destination to them; route the sender's whole domain, the
// sender's own address; new entries are kept out of the address picker.
struct RoutingTrainingOptions {
    enum Flag {
        TrainRouting = 0,
        AskNewContact,
        AskReassign,
        AskMailingList,
        ReplaceFolders,
        AddFolder,
        RouteDomain,
        RouteAddress,
        ExcludeFromPicker,
        kFlagCount
    };
    bool flags[kFlagCount] = {};
    bool Get(Flag flag) const { return flags[flag]; }
    void Set(Flag flag, bool on) { flags[flag] = on; }
};

// What one copy or move hands the routing command of each of its messages: it lives
// for the whole move, so an answer given for one message holds for the next.
struct MoveRoutingState {
    // The move's undoable side effects; filed with the move's undo entry unless empty.
    UndoableActionGroup undo;
    // Addresses the user chose to leave alone during this move, in ASCII lower case
    // (addresses compare without regard to case).
    std::set<std::string> skip;
    // Filled by the routing command from the destination folder at the first message.
    RoutingTrainingOptions options;
    bool optionsFilled = false;
    // The article training wizard's choices; null for a plain move.
    TrainArticleOptions* training = nullptr;
};

// A training command's move: the wizard's choices, and the three questions it lets
// the move ask. Set for the length of the command's move (ScopedMoveTraining).
struct MoveTrainingRequest {
    TrainArticleOptions* training = nullptr;
    bool askNewContact = true;
    bool askReassign = true;
    bool askMailingList = true;
};
// The request in force, null for a plain move.
const MoveTrainingRequest* GetMoveTrainingRequest();
class ScopedMoveTraining {
public:
    explicit ScopedMoveTraining(const MoveTrainingRequest& request);
    ~ScopedMoveTraining();
    ScopedMoveTraining(const ScopedMoveTraining&) = delete;
    ScopedMoveTraining& operator=(const ScopedMoveTraining&) = delete;

private:
    const MoveTrainingRequest* m_previous;
};

class MessageRouting {
public:
    virtual ~MessageRouting() = default;
    // The routing work of moving one message (mode 1 move, 4 move back) from the
    // source row into the target list: 0 done or nothing to do, non-zero a failure
    // or a question the user cancelled (the command then asks whether to go on).
    virtual int ZoneMessageCommand(ArticleList& source, const ArticleRec& record, int32_t row, ArticleList& target,
                                   int mode, bool singleMessage, MoveRoutingState& state) = 0;
    // Tells the user, when the target is the Junk folder, where junk goes.
    virtual void NoteMoveToJunk(FolderId target) = 0;
};

MessageRouting* GetMessageRouting();
// Registers (not owned) and returns the previous one.
MessageRouting* SetMessageRouting(MessageRouting* routing);

// Asks what to do after the routing command of a message failed, with that many
// messages left (the failed one included): 1 skip it, 2 stop, 0 retry. The last
// message is skipped without asking.
int AskCancelRemaining(int32_t remaining, uint32_t titleId);
