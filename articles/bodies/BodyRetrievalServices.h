// What an article list uses of body retrieval: the work list of one retrieval built
// over a set of rows, the task that fetches it, and the cancelling of queued rows.
// Body retrieval lives above the lists and registers its implementation at start-up;
// without one no body is retrieved and no row is queued.
#pragma once

#include "base/BitSet.h"
#include "store/Document.h"

#include <memory>
#include <string>

class ArticleList;

// The work list of one retrieval (the rows it holds follow the list's renumbering).
class BodyRetrievalList {
public:
    virtual ~BodyRetrievalList() = default;
    // Every row in the list: single rows and the rows of multi-part items.
    virtual BitSet GetRows() const = 0;
};

class BodyRetrieval {
public:
    virtual ~BodyRetrieval() = default;
    // The work list of the rows (called under the list's lock); expandRows, when
    // given, are the rows whose multi-part groups are completed from the folder.
    virtual std::shared_ptr<BodyRetrievalList> MakeList(ArticleList& list, const BitSet& rows,
                                                        const BitSet* expandRows) = 0;
    // The work list of an attachment command (called under the list's lock): with
    // expand, the folder's retrieval option, the parts of a multi-part post are
    // gathered into one item, also from the neighbouring rows, so the post is saved
    // or launched as one file. Null only when the user declined it (a list may be
    // empty: gathering passes over rows whose bodies are gone for good). The default
    // is the program's own retrieval list.
    virtual std::shared_ptr<BodyRetrievalList> MakeAttachmentList(ArticleList& list, const BitSet& rows,
                                                                  bool expand);
    // Queues the task that fetches the list's bodies.
    virtual void StartBodyTask(const DocKey& key, std::shared_ptr<BodyRetrievalList> work, const BitSet& flagRows,
                               bool priorityRequest, int taskType, const BitSet& anyTypeRows, bool useGivenDir,
                               const std::string& givenDir, bool topPriority) = 0;
    // Asks the running tasks to drop the rows; the list hears back through
    // ArticleList::ClearQueuedRows.
    virtual void CancelBodies(const DocKey& key, const BitSet& rows) = 0;
};

BodyRetrieval* GetBodyRetrieval();
// Registers (not owned) and returns the previous one.
BodyRetrieval* SetBodyRetrieval(BodyRetrieval* retrieval);
