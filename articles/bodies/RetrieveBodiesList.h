// The work list of one body retrieval: the articles of one folder whose bodies are to
// be fetched, in folder order. An item is a single row, or a multi-part binary whose
// parts sit in several rows (found by the part counter of their subjects). The list is
// built on the UI thread from the rows a command asks for and shared with the body
// task, which takes the items one by one (GetNext) and, per item, keeps the retrieval
// plan here: the sections to fetch, which servers carry each of them, which servers
// were tried, and where each fetched section lies in the task's temporary file.
//
// The list follows the folder's renumbering: an item whose rows vanish is cancelled
// (a group survives only whole, or as its first part alone). Every item query and
// update takes the folder list's lock.
#pragma once

#include "articles/bodies/BodyRetrievalServices.h"
#include "base/BitSet.h"
#include "store/Document.h"
#include "store/NewsPlan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArticleList;
class BlkFile;
class IStreamStore;
class ListSet;
class StoreWriter;
class RetrieveBodiesListX;
struct RetrievalEntry;

// UI messages of building a list with incomplete multi-part groups.
inline constexpr uint32_t kMsgRetrieveNoCompleteGroup = 11192;  // parts found, parts total
inline constexpr uint32_t kMsgRetrieveIncompleteGroup = 11193;  // parts found, parts total
inline constexpr uint32_t kTextOneCompleteItem = 11194;
inline constexpr uint32_t kMsgSomeCompleteItems = 11195;  // complete items
// Yes/No: incomplete items, items, the text of 11194 or 11195.
inline constexpr uint32_t kMsgRetrieveCompleteOnly = 11196;

class RetrieveBodiesList : public BodyRetrievalList {
public:
    // What GetSectionState answers for a section.
    enum SectionState : int {
        SS_NotFetched = 0,
        SS_Pending = 1,      // a channel fetches it
        SS_Stored = 2,       // in the temporary file, or its row already has its body
        SS_Unavailable = 3,  // no server has it (or it is a missing part of a group)
    };
    // What LocateSection answers: how the section is asked for on the server.
    enum LocateAnswer : int {
        LA_ByNumber = 0,     // "GROUP" the newsgroup, then "ARTICLE" the number
        LA_ByMessageId = 1,  // "ARTICLE" the Message-ID
        // The section's Message-ID is not of the form <...> without blanks and angle
        // brackets inside (an NZB row may carry CR LF): nothing may be sent for it.
        // Such a section is unavailable from the start on every server, so a task
        // that only fetches what GetSectionServers offers never sees this answer.
        LA_Unavailable = 2,
    };
    // What MarkSectionMissing answers.
    enum MissingAnswer : int {
        MA_Unavailable = 0,  // no server is left: the section is unavailable
        MA_TryAnother = 1,   // back to not fetched; another server may have it
        MA_Abort = 2,        // unknown server, or a released server took the last chance
    };

    // One item of the list as the task holds it. Valid while the list lives; the
    // section queries need the item's plan (from GetNext until ReleaseSections).
    // Sections are numbered from 0 in part order; servers are server numbers.
    class ItemRef {
    public:
        ItemRef() = default;
        bool IsValid() const { return m_list && m_item; }
        RetrieveBodiesList* GetList() const { return m_list; }
        // The item's first row (-1 once renumbering removed it).
        int32_t GetFirstRow() const;
        bool IsCancelled() const;

        uint32_t GetSectionCount() const;
        uint32_t CountUnavailableSections() const;
        int GetSectionState(uint32_t part) const;
        // The candidate servers of the section, best first; empty when none is left.
        std::vector<uint32_t> GetSectionServers(uint32_t part) const;
        // Where to ask for the section on the server (LocateAnswer). A server outside
        // the plan gets the newsgroup "bogus" and number 1, answer LA_ByNumber.
        int LocateSection(uint32_t part, uint32_t server, std::string& msgId, std::string& group,
                          uint64_t& article) const;
        // The server does not have the section (MissingAnswer).
        int MarkSectionMissing(uint32_t part, uint32_t server);
        void MarkSectionPending(uint32_t part);
        // The section lies in the temporary file from the block on.
        void SetSectionStored(uint32_t part, uint32_t block);
        // A channel of the server ended (part -1: none in particular): the part is to
        // be fetched again; with release the server is no longer offered for any part
        // of the item. True when the server is outside the plan, or, with release,
        // when some part is now left without a server.
        bool OnChannelEnded(int32_t part, bool release, uint32_t server);

        // A writer of the item's stored message into the folder (sections: the
        // sections it is built of).
        std::unique_ptr<StoreWriter> OpenBodyWriter(uint32_t& sections);
        // Files the stored body; with view the binary is shown once it is filed.
        void StoreBody(uint32_t block, bool keepRead, int32_t size, bool view);
        // Records that the item has no body.
        void StoreNoBody();
        // A reader of the section: over the row's stored message when it already
        // has its body (block 0), else over the temporary file from the section's
        // block. Null when there is nothing to read.
        std::unique_ptr<IStreamStore> OpenSectionReader(uint32_t part, BlkFile* tempFile, uint32_t& block);
        // Drops the item's plan.
        void ReleaseSections();
        // An item not cancelled yet with a row among the rows becomes cancelled.
        bool CancelIfIn(const BitSet& rows);

    private:
        friend class RetrieveBodiesList;
        friend class RetrieveBodiesListX;
        ItemRef(RetrieveBodiesList* list, RetrievalEntry* item) : m_list(list), m_item(item) {}

        RetrieveBodiesList* m_list = nullptr;
        RetrievalEntry* m_item = nullptr;
    };

    // Builds the list over the rows of the folder's list (called with the list's
    // lock held, on the UI thread). otherRows, when given, receives the rows that
    // need no fetch because their bodies are stored. expand gathers multi-part
    // binaries into groups by their subjects; expansionRows, when given, limit the
    // gathering to those rows and switch off the search of neighbouring rows for
    // missing parts. Incomplete groups are taken only after the user agrees; when
    // he does not, or none can be taken, the list is declined.
    RetrieveBodiesList(ArticleList& list, const BitSet& rows, BitSet* otherRows, bool expand,
                       const BitSet* expansionRows);
    ~RetrieveBodiesList() override;
    RetrieveBodiesList(const RetrieveBodiesList&) = delete;
    RetrieveBodiesList& operator=(const RetrieveBodiesList&) = delete;

    bool IsEmpty() const;
    uint32_t GetCount() const;
    // The largest expected line count of one item.
    uint32_t GetMaxLines() const;
    bool IsDeclined() const;
    // Some single row without body, or a group with a part that needs a body, was taken.
    bool HasRowsToFetch() const;
    // Every row of the list (single rows and all part rows).
    BitSet GetRows() const override;
    // The rows that belong to multi-part items.
    BitSet GetPartRows() const;
    DocKey GetDocKey() const;
    ArticleList* GetArticleList() const;

    // The folder's news plan: the servers for bodies with their kinds, its fallback
    // mode and its try-all-servers setting; the plan's newsgroup goes out. False
    // when no server is left.
    bool Prepare(std::string& groupName);
    // Sets the servers (in plan order, with their kinds 0 to 2), the plan mode
    // (NewsPlan::BODYMODE; 0: only servers whose locations list a section) and the
    // try-all-servers setting directly; Prepare does this from the folder's plan.
    void SetServers(std::vector<BodyServer> servers, int planMode, bool tryAllServers);

    // The next item that prepares (cancelled items and items whose rows can no
    // longer be read are passed over): whether its first row is in the any-type
    // and flag rows (either set may be null), its expected lines and its running
    // number (first 1). False when no item is left.
    bool GetNext(ItemRef& item, const ListSet* anyTypeRows, const ListSet* flagRows, bool& inAnyType,
                 bool& inFlagRows, uint32_t& expectedLines, uint32_t& number);
    // Cancels every item not cancelled yet with a row among the rows; how many.
    uint32_t CancelRows(const BitSet& rows);
    // The folder's queued-for-retrieval marks of every row of the list are cleared.
    void ClearQueuedMarks();

    // Every item in order: its rows (a single row, or the part rows in part order;
    // -1 for a row that vanished) and whether it was cancelled.
    struct ItemInfo {
        std::vector<int32_t> rows;
        bool group = false;
        bool cancelled = false;
    };
    std::vector<ItemInfo> GetItems() const;

private:
    std::unique_ptr<RetrieveBodiesListX> m_x;
};

// The list the article list queues (BodyRetrieval::MakeList): no other rows, and
// expand with the expansion rows when they are given. Null when the user declined
// it or it holds nothing.
std::shared_ptr<RetrieveBodiesList> MakeRetrieveBodiesList(ArticleList& list, const BitSet& rows,
                                                           const BitSet* expansionRows);

// Shows a stored binary: posts the application's view-binary event (action, the
// message's key). The application registers it; without one nothing is shown.
using ViewBinaryPoster = std::function<void(uint32_t action, const DocKey& key)>;
ViewBinaryPoster SetViewBinaryPoster(ViewBinaryPoster poster);
