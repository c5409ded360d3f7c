// What the transfers of messages between folders ask of mail routing, which lives
// above the article lists and registers itself. Without it a move is a plain copy
// and nothing is noted.
#pragma once

#include "store/FolderServices.h"

#include <cstdint>

class ArticleList;
struct ArticleRec;

class MessageRouting {
public:
    virtual ~MessageRouting() = default;
    // The routing work of moving one message (mode 1 move, 4 move back) from the
    // source row into the target list: 0 done or nothing to do, non-zero a failure
    // the command has reported itself.
    virtual int ZoneMessageCommand(ArticleList& source, const ArticleRec& record, int32_t row, ArticleList& target,
                                   int mode, bool singleMessage) = 0;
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
