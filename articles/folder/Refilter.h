// Running the message filters again over the messages a folder already holds: the
// Usenet filters over rows that hold only a header, the mail filters (and the junk
// check they may ask for) over stored messages. The filters and the router's junk
// analysis live above the article lists and register themselves here; without them
// a refilter decides nothing.
#pragma once

#include "store/Document.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class MsgFields;
class ProgressWindow;

// What the filters decided for one row: the action (0 delete, 1 mark read, 2 ignore
// the thread, 3 retrieve the body, 4 mark for retrieval, 5 watch; 7 nothing), whether
// the row is kept, and for mail the folder it is filed into and whether the junk
// check is asked for.
struct RefilterDecision {
    static constexpr int kNoDecision = 7;
    int code = kNoDecision;
    bool keep = false;
    FolderId target = 0;
    bool checkJunk = false;
};

// One run of both filter sets over a folder's rows.
class RefilterRun {
public:
    virtual ~RefilterRun() = default;
    // The Usenet filters on a row's header; size is the row's line count.
    virtual void ProcessHeader(std::string_view subject, std::string_view author, std::string_view messageId,
                               uint32_t size, RefilterDecision& decision) = 0;
    // The mail filters on a stored message's header fields; true when a filter
    // decided. A decision other than delete names a folder: the filter's, or the
    // Inbox when the filter's folder is gone.
    virtual bool ProcessMessage(const MsgFields& fields, uint32_t size, RefilterDecision& decision) = 0;
};

using RefilterRunMaker = std::function<std::unique_ptr<RefilterRun>(FolderId folder)>;
// Installs the maker and answers the previous one.
RefilterRunMaker SetRefilterRunMaker(RefilterRunMaker maker);

// The mail router's junk analysis of a message's text: the probability that it is
// junk and the probability from which the router takes a message for junk.
class JunkAnalysis {
public:
    virtual ~JunkAnalysis() = default;
    // False when the text could not be judged.
    virtual bool Analyze(const std::string& text, double& probability, double& minimum) = 0;
};

// Installs the analysis and answers the previous one (null: none, no message is
// then judged junk).
JunkAnalysis* SetJunkAnalysis(JunkAnalysis* analysis);

// Opens the folder's list and refilters it (ArticleList::Refilter).
void RefilterFolder(const DocKey& folderKey, ProgressWindow* progress, int32_t row, int rowKinds);
