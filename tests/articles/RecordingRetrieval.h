// A double of body retrieval that records what the lists, commands and panes ask of it:
// the work lists it makes (with the rows of `extra` added, as the parts of one post are
// completed from the folder), the tasks started and the rows cancelled.
#pragma once

#include "articles/bodies/BodyRetrievalServices.h"
#include "base/BitSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace articlestest {

class RecordingRetrieval : public BodyRetrieval {
public:
    struct Work : BodyRetrievalList {
        BitSet rows;
        BitSet GetRows() const override { return rows; }
    };
    std::shared_ptr<BodyRetrievalList> MakeList(ArticleList&, const BitSet& rows, const BitSet* expand) override
    {
        expandRows.push_back(expand ? *expand : BitSet());
        if (decline)
            return nullptr;
        auto work = std::make_shared<Work>();
        work->rows = BitSetOr(rows, extra);
        return work;
    }
    std::shared_ptr<BodyRetrievalList> MakeAttachmentList(ArticleList& list, const BitSet& rows, bool expand) override
    {
        attachmentExpands.push_back(expand);
        if (realAttachments)
            return BodyRetrieval::MakeAttachmentList(list, rows, expand);
        return MakeList(list, rows, nullptr);
    }
    void StartBodyTask(const DocKey& key, std::shared_ptr<BodyRetrievalList> work, const BitSet&, bool priority,
                       int taskType, const BitSet& anyType, bool useGivenDir, const std::string& givenDir,
                       bool top) override
    {
        started.push_back({key[2], work ? work->GetRows() : BitSet(), priority, taskType, useGivenDir, givenDir, top});
        anyTypes.push_back(anyType);
    }
    void CancelBodies(const DocKey&, const BitSet& rows) override { cancelled.push_back(rows); }

    struct Start {
        uint32_t folder;
        BitSet rows;
        bool priority;
        int taskType;
        bool useGivenDir;
        std::string dir;
        bool top;
    };
    bool decline = false;          // work lists are refused
    bool realAttachments = true;   // attachment lists are the program's own
    BitSet extra;                  // stored rows each work list takes with the others
    std::vector<BitSet> expandRows;       // the rows to expand each work list was given
    std::vector<bool> attachmentExpands;  // the expand flag of each attachment list
    std::vector<Start> started;
    std::vector<BitSet> anyTypes;         // the any-type rows of each task started
    std::vector<BitSet> cancelled;
};

}  // namespace articlestest
