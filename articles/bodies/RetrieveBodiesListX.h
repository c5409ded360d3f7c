// The insides of a body retrieval's work list, shared by RetrieveBodiesList.cpp (the
// list and how it is built) and RetrieveBodiesListItems.cpp (what the task does with
// one item's sections): the plan of each item and the list object behind the
// RetrieveBodiesList handle. Only those two files include it.
#pragma once

#include "articles/bodies/RetrieveBodiesList.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "articles/headers/SubjectKey.h"
#include "base/Arena.h"
#include "base/ChainedHash.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/Message.h"
#include "content/MsgHeader.h"
#include "sessions/NewHeadersBuffer.h"
#include "sessions/RetrievalParts.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "ui/lists/ListSet.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace retrievelist {

// The form a Message-ID must have before it goes into a command.
bool IsSendableMsgId(const char* id);
// Article numbers that stand for "no number".
bool IsNoArticleNumber(uint64_t article);
// The poster that shows a binary once it is stored (SetViewBinaryPoster).
ViewBinaryPoster GetViewBinaryPoster();

} // namespace retrievelist

// ---- The plan of one item ------------------------------------------------------------

// Three bits per (part, server) cell: listed (the part's locations name the server),
// eligible (the server's kind is not 1), failed (tried without success).
class ServerMatrix {
public:
    enum Bit : uint32_t { Listed = 0, Eligible = 1, Failed = 2 };

    void Init(uint32_t parts, uint32_t servers)
    {
        m_servers = servers;
        m_bits = BitSet(int(std::max<uint64_t>(1, uint64_t(parts) * servers * 3)));
    }
    bool Test(uint32_t part, uint32_t column, Bit bit) const { return m_bits.Test(Index(part, column, bit)); }
    void Assign(uint32_t part, uint32_t column, Bit bit, bool value) { m_bits.Assign(Index(part, column, bit), value); }

private:
    int Index(uint32_t part, uint32_t column, Bit bit) const
    {
        return int((uint64_t(part) * m_servers + column) * 3 + bit);
    }

    uint32_t m_servers = 0;
    BitSet m_bits;
};

struct PartSlot {
    int32_t state = 0;  // 0 not fetched, -2 pending, -1 unavailable, above 0 its first block
    int32_t mode = 1;   // 1 when the part has no locations, else the plan mode
};

struct RetrievalPlan {
    RetrievalPartList parts;
    std::vector<PartSlot> slots;
    Arena arena{4096};
    std::vector<uint32_t> servers;  // the list's servers; a server's column is its index
    std::vector<int> kinds;
    ServerMatrix matrix;
    BitSet released;  // parts a server had offered before it was released

    int Column(uint32_t server) const
    {
        for (size_t i = 0; i < servers.size(); ++i)
            if (servers[i] == server)
                return int(i);
        return -1;
    }
    uint32_t PartCount() const { return parts.GetCount(); }

    // Test m of a server for a part: 0 listed, 1 eligible and not listed, 2 either.
    // A failed cell never passes.
    bool Passes(uint32_t part, uint32_t column, int m) const
    {
        if (matrix.Test(part, column, ServerMatrix::Failed))
            return false;
        bool listed = matrix.Test(part, column, ServerMatrix::Listed);
        bool eligible = matrix.Test(part, column, ServerMatrix::Eligible);
        switch (m) {
        case 0:
            return listed;
        case 1:
            return eligible && !listed;
        default:
            return listed || eligible;
        }
    }
    bool AnyPasses(uint32_t part, int m) const
    {
        for (uint32_t s = 0; s < servers.size(); ++s)
            if (Passes(part, s, m))
                return true;
        return false;
    }
    // The test that decides whether a part still has a server: a part of mode 0 is
    // asked only where its locations list it.
    static int FirstTest(int mode) { return mode == 0 ? 0 : 2; }
    bool HasCandidate(uint32_t part) const { return AnyPasses(part, FirstTest(slots[part].mode)); }

    bool IsExhausted(uint32_t part) const
    {
        const PartSlot& slot = slots[part];
        if (slot.state != 0)
            return false;
        if (AnyPasses(part, slot.mode == 1 ? 2 : 0))
            return false;
        if (slot.mode == 0 || slot.mode == 1)
            return true;
        return !AnyPasses(part, 1);
    }

    void BuildMatrix(int planMode, const std::vector<BodyServer>& list)
    {
        servers.clear();
        kinds.clear();
        for (const BodyServer& server : list) {
            servers.push_back(server.uid);
            kinds.push_back(server.code);
        }
        const uint32_t n = PartCount();
        slots.assign(n, PartSlot{});
        matrix.Init(n, uint32_t(servers.size()));
        for (uint32_t i = 0; i < n; ++i) {
            const RetrievalPart& part = parts.parts[i];
            const XrefList& locations = part.locations;
            slots[i].mode = locations.GetCount() > 0 ? planMode : 1;
            // A part to fetch whose Message-ID cannot be sent is asked of no server:
            // every cell counts as tried.
            const bool unsendable = part.msgId && !retrievelist::IsSendableMsgId(part.msgId);
            for (uint32_t s = 0; s < servers.size(); ++s) {
                bool listed = false;
                for (uint32_t l = 0; l < locations.GetCount() && !listed; ++l)
                    listed = locations.GetEntry(l).GetServer() == servers[s];
                matrix.Assign(i, s, ServerMatrix::Listed, listed);
                matrix.Assign(i, s, ServerMatrix::Eligible, kinds[s] != 1);
                matrix.Assign(i, s, ServerMatrix::Failed, unsendable);
            }
            if (!HasCandidate(i))
                slots[i].state = -1;
        }
    }
};

struct RetrievalEntry {
    RetrievalEntry* next = nullptr;
    int32_t row = -1;             // a single item's row
    int32_t* partRows = nullptr;  // a group's part rows in part order (in the list's arena)
    uint32_t groupSize = 0;       // 0 for a single row
    bool cancelled = false;
    RetrievalPlan* plan = nullptr;

    int32_t FirstRow() const { return groupSize ? partRows[0] : row; }
    bool HasRowIn(const BitSet& rows) const
    {
        if (!groupSize)
            return row >= 0 && rows.Test(row);
        for (uint32_t i = 0; i < groupSize; ++i)
            if (partRows[i] >= 0 && rows.Test(partRows[i]))
                return true;
        return false;
    }
};

// A multi-part post while the list is built.
struct RetrievalGroup {
    RetrievalGroup* next = nullptr;
    uint32_t hash = 0;
    const char* key = nullptr;
    int32_t total = 0;
    int32_t found = 0;
    bool complete = false;
    bool needsBody = false;
    int32_t* partRows = nullptr;

    // True only on the call that completes the group, so each group counts once as
    // retrievable however many posts of its parts follow.
    bool SetPart(int32_t index, int32_t row, bool needs)
    {
        if (index < 0 || index >= total)
            return false;
        int32_t& slot = partRows[index];
        if (slot < 0)
            ++found;
        // Of two posts of the same part the later row wins.
        if (slot < row)
            slot = row;
        if (needs)
            needsBody = true;
        if (!complete && found == total) {
            complete = true;
            return true;
        }
        return false;
    }
};

// ---- The list ----------------------------------------------------------------------

class RetrieveBodiesListX : public ArticleListView {
public:
    RetrieveBodiesListX(RetrieveBodiesList& handle, ArticleList& list)
        : ArticleListView(list.GetDocKey(), false, false), m_handle(handle), m_list(list)
    {
    }
    ~RetrieveBodiesListX() override
    {
        for (RetrievalEntry* e = m_first; e; e = e->next)
            delete e->plan;
        m_rowSet.reset();
    }

    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    void AddRow(int32_t row, int32_t size);
    void AddGroups(std::vector<RetrievalGroup*>& groups);
    bool PrepareEntry(RetrievalEntry& entry, uint32_t& expectedLines);

    RetrieveBodiesList& m_handle;
    ArticleList& m_list;
    Arena m_arena;
    NamePool m_names;
    RetrievalEntry* m_first = nullptr;
    RetrievalEntry* m_last = nullptr;
    RetrievalEntry* m_cursor = nullptr;
    uint32_t m_count = 0;
    uint32_t m_largest = 0;
    uint32_t m_handedOut = 0;
    BitSet m_rowBits;  // while building; then the row set holds them
    std::unique_ptr<ListSet> m_rowSet;
    BitSet m_partRows;
    bool m_declined = false;
    bool m_hasRowsToFetch = false;
    std::vector<BodyServer> m_servers;
    int m_planMode = 0;
    bool m_tryAll = false;
};
