// One item of a body retrieval's work list as the body task uses it: where each
// section is found, its state on each server, and the body stored once it is complete.
#include "articles/bodies/RetrieveBodiesList.h"

#include "articles/bodies/RetrieveBodiesListX.h"

// ---- Items ---------------------------------------------------------------------------

int32_t RetrieveBodiesList::ItemRef::GetFirstRow() const
{
    // An invalid item answers with the same -1 as one whose first row was removed, so callers need
    // only one check.
    if (!IsValid())
        return -1;
    ArticleListLock lock(m_list->m_x->m_list);
    return m_item->FirstRow();
}

// An item without list or entry counts as cancelled, so a caller that stops on true needs no
// separate validity check.
bool RetrieveBodiesList::ItemRef::IsCancelled() const
{
    if (!IsValid())
        return true;
    ArticleListLock lock(m_list->m_x->m_list);
    return m_item->cancelled;
}

// The count comes from the plan, not from the rows: it is 0 before the plan exists and again after
// ReleaseSections, even though the item itself remains in the list.
uint32_t RetrieveBodiesList::ItemRef::GetSectionCount() const
{
    if (!IsValid())
        return 0;
    ArticleListLock lock(m_list->m_x->m_list);
    return m_item->plan ? m_item->plan->PartCount() : 0;
}

// Asks GetSectionState for each part, so missing parts of a group count along with sections whose
// servers are used up. With states stored, unavailable, pending, unavailable the result is 2.
uint32_t RetrieveBodiesList::ItemRef::CountUnavailableSections() const
{
    const uint32_t count = GetSectionCount();
    uint32_t unavailable = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (GetSectionState(i) == SS_Unavailable)
            ++unavailable;
    return unavailable;
}

int RetrieveBodiesList::ItemRef::GetSectionState(uint32_t part) const
{
    if (!IsValid())
        return SS_Unavailable;
    ArticleListLock lock(m_list->m_x->m_list);
    const RetrievalPlan* plan = m_item->plan;
    if (!plan || part >= plan->PartCount())
        return SS_Unavailable;
    const RetrievalPart& p = plan->parts.parts[part];
    // A part without a Message-ID is never fetched. Its row tells the two cases apart: with a row
    // the body is already there, without one the part is missing from the group.
    if (!p.msgId)
        return p.row >= 0 ? SS_Stored : SS_Unavailable;
    // One integer holds both state and place: 0 is not fetched, -2 pending, a positive value the
    // first block in the temporary file, and any other negative value, such as the -1 from
    // MarkSectionMissing, unavailable.
    const int32_t state = plan->slots[part].state;
    if (state == 0)
        return SS_NotFetched;
    if (state == -2)
        return SS_Pending;
    if (state > 0)
        return SS_Stored;
    return SS_Unavailable;
}

std::vector<uint32_t> RetrieveBodiesList::ItemRef::GetSectionServers(uint32_t part) const
{
    std::vector<uint32_t> out;
    if (!IsValid())
        return out;
    ArticleListLock lock(m_list->m_x->m_list);
    const RetrievalPlan* plan = m_item->plan;
    if (!plan || part >= plan->PartCount())
        return out;
    const bool tryAll = m_list->m_x->m_tryAll;
    const int mode = plan->slots[part].mode;
    // Mode 1 makes its single pass with selector 2; every other mode starts with selector 0.
    const int first = mode == 1 ? 2 : 0;
    for (uint32_t s = 0; s < plan->servers.size(); ++s) {
        if (plan->Passes(part, s, first)) {
            out.push_back(plan->servers[s]);
            // Without the try-all setting one server per call is enough. If the plan holds servers
            // 7, 3, 9 and only 3 and 9 pass, the result is 3 alone, or 3 and 9 with the setting
            // on.
            if (!tryAll)
                break;
        }
    }
    // Modes other than 0 and 1 have a second choice of servers. They are appended after the first
    // ones, which keeps the best-first order, and without try-all they are used only when the
    // first pass found nothing.
    if (mode != 0 && mode != 1 && (tryAll || out.empty())) {
        for (uint32_t s = 0; s < plan->servers.size(); ++s) {
            if (plan->Passes(part, s, 1)) {
                out.push_back(plan->servers[s]);
                if (!tryAll)
                    break;
            }
        }
    }
    return out;
}

int RetrieveBodiesList::ItemRef::LocateSection(uint32_t part, uint32_t server, std::string& msgId, std::string& group,
                                               uint64_t& article) const
{
    msgId.clear();
    group.clear();
    article = 0;
    const RetrievalPlan* plan = nullptr;
    // Optional because an invalid item has no list to lock. Once taken, the lock must last to the
    // end of the function, since the plan and its locations are read below.
    std::optional<ArticleListLock> lock;
    if (IsValid()) {
        lock.emplace(m_list->m_x->m_list);
        plan = m_item->plan;
    }
    if (!plan || part >= plan->PartCount() || plan->Column(server) < 0) {
        group = "bogus";
        article = 1;
        return LA_ByNumber;
    }
    const RetrievalPart& p = plan->parts.parts[part];
    if (!retrievelist::IsSendableMsgId(p.msgId))
        return LA_Unavailable;
    msgId = p.msgId;
    // The first location of this server with a non-empty newsgroup decides. If it has no usable
    // article number, the answer is by Message-ID, though the group and article outputs are
    // already filled in.
    for (uint32_t i = 0; i < p.locations.GetCount(); ++i) {
        const XrefEntry& entry = p.locations.GetEntry(i);
        if (entry.GetServer() != server || !entry.GetGroup() || !*entry.GetGroup())
            continue;
        group = entry.GetGroup();
        article = entry.GetArticle();
        return retrievelist::IsNoArticleNumber(article) ? LA_ByMessageId : LA_ByNumber;
    }
    // Without a usable location on this server the group stays empty and the article 0; only the
    // Message-ID serves.
    return LA_ByMessageId;
}

int RetrieveBodiesList::ItemRef::MarkSectionMissing(uint32_t part, uint32_t server)
{
    if (!IsValid())
        return MA_Abort;
    ArticleListLock lock(m_list->m_x->m_list);
    RetrievalPlan* plan = m_item->plan;
    const int column = plan && part < plan->PartCount() ? plan->Column(server) : -1;
    if (column < 0)
        return MA_Abort;
    // The failure must be recorded before HasCandidate is asked, or this same server could still
    // count as remaining.
    plan->matrix.Assign(part, uint32_t(column), ServerMatrix::Failed, true);
    const bool remaining = plan->HasCandidate(part);
    plan->slots[part].state = remaining ? 0 : -1;
    if (remaining)
        return MA_TryAnother;
    // Say servers 3 and 5 are candidates. Missing on 3 gives MA_TryAnother, then missing on 5
    // gives MA_Unavailable. If 5 was released before it could answer, missing on 3 gives MA_Abort,
    // because the section was not refused everywhere.
    return plan->released.Test(int(part)) ? MA_Abort : MA_Unavailable;
}

void RetrieveBodiesList::ItemRef::MarkSectionPending(uint32_t part)
{
    if (!IsValid())
        return;
    ArticleListLock lock(m_list->m_x->m_list);
    if (RetrievalPlan* plan = m_item->plan; plan && part < plan->PartCount())
        plan->slots[part].state = -2;
}

// The block must be positive as a signed 32-bit value: the state field shares its range with the
// markers, so 0 would read as not fetched and a negative value as pending or unavailable.
void RetrieveBodiesList::ItemRef::SetSectionStored(uint32_t part, uint32_t block)
{
    if (!IsValid())
        return;
    ArticleListLock lock(m_list->m_x->m_list);
    if (RetrievalPlan* plan = m_item->plan; plan && part < plan->PartCount())
        plan->slots[part].state = int32_t(block);
}

bool RetrieveBodiesList::ItemRef::OnChannelEnded(int32_t part, bool release, uint32_t server)
{
    if (!IsValid())
        return true;
    ArticleListLock lock(m_list->m_x->m_list);
    RetrievalPlan* plan = m_item->plan;
    const int column = plan ? plan->Column(server) : -1;
    if (column < 0)
        return true;
    // A part of -1 fails this test, so no section's state is reset, while the release below still
    // applies.
    if (part >= 0 && uint32_t(part) < plan->PartCount())
        plan->slots[part].state = 0;
    if (!release)
        return false;
    const uint32_t s = uint32_t(column);
    for (uint32_t p = 0; p < plan->PartCount(); ++p) {
        // Remembers the parts this server might still have served; MarkSectionMissing reads the
        // mark later. The test has to come before the two flags are cleared, and a part the server
        // already failed is not marked.
        if (!plan->matrix.Test(p, s, ServerMatrix::Failed) &&
            (plan->matrix.Test(p, s, ServerMatrix::Listed) || plan->matrix.Test(p, s, ServerMatrix::Eligible)))
            plan->released.Set(int(p));
        plan->matrix.Assign(p, s, ServerMatrix::Listed, false);
        plan->matrix.Assign(p, s, ServerMatrix::Eligible, false);
    }
    // A separate pass after the clearing, over every part and not just the one whose channel
    // ended, since the release affects the whole item.
    for (uint32_t p = 0; p < plan->PartCount(); ++p)
        if (plan->IsExhausted(p))
            return true;
    return false;
}

std::unique_ptr<StoreWriter> RetrieveBodiesList::ItemRef::OpenBodyWriter(uint32_t& sections)
{
    sections = 0;
    if (!IsValid() || !m_item->plan)
        return nullptr;
    ArticleList& list = m_list->m_x->m_list;
    ArticleListLock lock(list);
    if (!m_item->plan)
        return nullptr;
    return list.BuildSectionMessage(m_item->FirstRow(), m_item->plan->parts, sections);
}

void RetrieveBodiesList::ItemRef::StoreBody(uint32_t block, bool keepRead, int32_t size, bool view)
{
    if (!IsValid())
        return;
    ArticleList& list = m_list->m_x->m_list;
    // Declared outside the locked block so that the key outlives the lock; the poster is called
    // only after the lock is released.
    DocKey position;
    {
        ArticleListLock lock(list);
        if (!m_item->plan)
            return;
        const int32_t row = m_item->FirstRow();
        list.StoreRetrievedBody(row, m_item->plan->parts, block, keepRead, size);
        if (!view)
            return;
        position = list.GetPosition(m_item->FirstRow());
    }
    ViewBinaryPoster poster = retrievelist::GetViewBinaryPoster();
    if (poster)
        poster(2, position);
}

// Goes through the same store call as StoreBody, with block 0 and size 0 in place of a stored
// body. Once the plan is released nothing is recorded.
void RetrieveBodiesList::ItemRef::StoreNoBody()
{
    if (!IsValid())
        return;
    ArticleList& list = m_list->m_x->m_list;
    ArticleListLock lock(list);
    if (m_item->plan)
        list.StoreRetrievedBody(m_item->FirstRow(), m_item->plan->parts, 0, false, 0);
}

std::unique_ptr<IStreamStore> RetrieveBodiesList::ItemRef::OpenSectionReader(uint32_t part, BlkFile* tempFile,
                                                                           uint32_t& block)
{
    block = 0;
    if (!IsValid())
        return nullptr;
    ArticleList& list = m_list->m_x->m_list;
    ArticleListLock lock(list);
    const RetrievalPlan* plan = m_item->plan;
    if (!plan || part >= plan->PartCount())
        return nullptr;
    const RetrievalPart& p = plan->parts.parts[part];
    // The body is already in the folder, so the reader comes from the row's message and block
    // stays 0; the temporary file is not needed and may be null.
    if (!p.msgId) {
        if (p.row < 0)
            return nullptr;
        std::unique_ptr<Message> message = list.GetMessage(p.row);
        return message ? message->OpenStreamFromFirstPart() : nullptr;
    }
    const int32_t state = plan->slots[part].state;
    // Only a stored section has a positive state; not fetched, pending and unavailable ones all
    // yield null.
    if (state <= 0 || !tempFile)
        return nullptr;
    block = uint32_t(state);
    return std::make_unique<IStreamStore>(tempFile, block);
}

void RetrieveBodiesList::ItemRef::ReleaseSections()
{
    if (!IsValid())
        return;
    ArticleListLock lock(m_list->m_x->m_list);
    // The item owns its plan through a plain pointer. Resetting it to null lets later section
    // queries find no plan, and makes a second call harmless, as deleting null does nothing.
    delete m_item->plan;
    m_item->plan = nullptr;
}

// True only for the call that changes the item, so repeating it with the same rows gives false.
// The plan is left in place; ReleaseSections drops it.
bool RetrieveBodiesList::ItemRef::CancelIfIn(const BitSet& rows)
{
    if (!IsValid())
        return false;
    ArticleListLock lock(m_list->m_x->m_list);
    if (m_item->cancelled || !m_item->HasRowIn(rows))
        return false;
    m_item->cancelled = true;
    return true;
}

