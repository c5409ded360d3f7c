/*
 * Keeps one filter set consistent across its filter table, word lists, text file and cached
 * programs, and picks the filter that decides each incoming message. Changes go through the texts,
 * then the word lists, then the table, and Commit writes the lot. A run passes the message's words
 * to a Filterer, which gathers the filters they name, merges them with the caller's always list
 * and leaves Decide to evaluate them in decision order. Public operations that touch the set take
 * the re-entrant lock through Scope, so nested calls share one lock period and one notice.
 */
#include "filters/FilterEngine.h"

#include "base/BitSet.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "filters/FilterLanguage.h"
#include "platform/CodePage.h"
#include "platform/FileInfo.h"
#include "store/BlkFile.h"
#include "store/FolderMgr.h"
#include "ui/find/TextSearcher.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace filterengine {

constexpr const char* kInvalidFilterText = "INVALID FILTER";

// The index words of a text, each with its prefix mark.
class WordCollector : public FILTParser::Iterator {
public:
    // Copies the text, because the collected words are used after the temporary parser that
    // reported them is gone.
    void Word(const char* text, bool prefix) override { words.emplace_back(text, prefix); }
    std::vector<std::pair<std::string, bool>> words;
};

// Maps the change flags of ModifyFilters onto the record's.
uint32_t RecordChanges(uint32_t changes)
{
    // FC_TEXT has no entry here: the text is not part of the record, and ModifyFilters handles it
    // itself. A call with FC_TEXT alone therefore yields 0.
    uint32_t out = 0;
    const std::pair<uint32_t, uint32_t> map[] = {
        {FC_ACTION, FilterRec::CH_ACTION},     {FC_EXTRAMARK, FilterRec::CH_EXTRAMARK},
        {FC_SCOPE, FilterRec::CH_SCOPE},       {FC_DISABLED, FilterRec::CH_DISABLED},
        {FC_PRIORITY, FilterRec::CH_PRIORITY}, {FC_EXPIRES, FilterRec::CH_EXPIRES},
        {FC_RENEW, FilterRec::CH_RENEW},       {FC_EXPIRYDAYS, FilterRec::CH_EXPIRYDAYS},
        {FC_DELETE, FilterRec::CH_DELETE},     {FC_FOLDER, FilterRec::CH_FOLDER},
        {FC_TRAIN, FilterRec::CH_TRAIN},       {FC_CHECKJUNK, FilterRec::CH_CHECKJUNK},
    };
    for (const auto& [from, to] : map)
        if (changes & from)
            out |= to;
    return out;
}

FilterDecision DecisionOf(const FilterRec& rec)
{
    FilterDecision d;
    d.action = rec.Action();
    d.extraMark = rec.ExtraMark();
    d.deleteFromServer = rec.DeleteFromServer();
    d.folder = rec.folder;
    // Training and the junk check count only for a filter with a real destination, so flags left
    // set in the record of any other filter have no effect on the decision.
    const bool real = HasRealDestination(rec.Action(), rec.folder);
    d.train = real && rec.Train();
    d.checkJunk = real && rec.CheckJunk();
    return d;
}

} // namespace filterengine

using namespace filterengine;

void FilterDecision::StatusOf(const FilterDecision& decision, int& status, bool& replaces)
{
    // Both outputs are written in every case, so a decision of 7, where no filter matched, gives
    // status 0 without replacing.
    status = decision.action == 2 ? 2 : decision.action == 5 ? 1 : 0;
    replaces = decision.action == 1 || decision.action == 2;
}

// ---- word table ------------------------------------------------------------------

FilterWordTable::FilterWordTable(int type, std::unique_ptr<BlkFile> lists, const std::vector<WordRec>& records)
    : m_type(type), m_lists(std::move(lists))
{
    for (const WordRec& r : records) {
        VNode node;
        node.block = r.block;
        m_table.Insert(r.key, std::move(node));
    }
    // The words' lists are the file's live records.
    m_lists->SetLiveRecordSource([this](const std::function<void(uint32_t)>& add) {
        m_table.ForEach([&](uint32_t, VNode& node) { add(node.block); });
    });
}

FilterWordTable::~FilterWordTable() = default;

// Reads the list from its block the first time and hands out the same object afterwards, so
// additions and removals gather in memory until Flush saves them.
FilterIdList& FilterWordTable::ListOf(VNode& node)
{
    if (!node.list) {
        node.list = std::make_unique<FilterIdList>();
        node.list->Load(*m_lists, node.block);
    }
    return *node.list;
}

void FilterWordTable::AddWord(std::string_view word, uint32_t id, bool prefix)
{
    const uint32_t key = WordKey(word, prefix);
    VNode* node = m_table.Find(key);
    if (!node) {
        // A new key must reach the word index file, so the table becomes dirty here. An id added
        // to an existing key changes only that key's list.
        node = &m_table.Insert(key, VNode());
        m_dirty = true;
    }
    ListOf(*node).Add(id);
}

void FilterWordTable::RemoveWord(std::string_view word, uint32_t id, bool prefix)
{
    if (VNode* node = m_table.Find(WordKey(word, prefix)))
        ListOf(*node).Remove(id);
}

// Lets a caller test a word before anything is written, where AddWord would raise in the middle.
// An id already in a full list still has room, since adding it again takes no new place. A word
// without a key has room too.
bool FilterWordTable::HasRoom(std::string_view word, uint32_t id, bool prefix)
{
    VNode* node = m_table.Find(WordKey(word, prefix));
    if (!node)
        return true;
    const FilterIdList& list = ListOf(*node);
    return list.Ids().size() < kMaxFiltersPerWord ||
           std::find(list.Ids().begin(), list.Ids().end(), id) != list.Ids().end();
}

void FilterWordTable::Lookup(std::string_view word, LookupIterator& iterator)
{
    const uint32_t full = WordKey(word, false);
    uint32_t keys[2] = {full, full};
    int n = 1;
    // A word longer than a prefix word's three characters is also looked up under them.
    if (const size_t prefix = WordPrefixLength(word); prefix < word.size()) {
        keys[1] = WordKey(word.substr(0, prefix), false);
        // When both keys come out equal, one look-up is enough; a second would report the same ids
        // twice.
        n = keys[1] == full ? 1 : 2;
    }
    for (int i = 0; i < n; ++i) {
        if (VNode* node = m_table.Find(keys[i])) {
            for (const uint32_t id : ListOf(*node).Ids())
                iterator.Found(id);
        }
    }
}

// Changed lists are saved and synced before the word index is rewritten, so the index never names
// a block whose list has yet to be written. A list that changes but keeps its block leaves the
// index as it is, and the result is then false.
bool FilterWordTable::Flush()
{
    std::vector<uint32_t> emptied;
    m_table.ForEach([&](uint32_t key, VNode& node) {
        if (!node.list)
            return;
        if (node.list->IsEmpty()) {
            node.list->Save(*m_lists, node.block);
            // Emptied keys are only noted here and removed after the walk, because Remove erases
            // from the chain that ForEach is iterating.
            emptied.push_back(key);
        } else if (node.list->IsChanged()) {
            const uint32_t block = node.list->Save(*m_lists, node.block);
            // A list that moved to another block makes the stored index out of date, even though
            // no key came or went.
            if (block != node.block)
                m_dirty = true;
            node.block = block;
        }
    });
    for (const uint32_t key : emptied)
        m_table.Remove(key);
    if (!emptied.empty())
        m_dirty = true;
    m_lists->Sync();
    if (!m_dirty)
        return false;
    std::vector<WordRec> records;
    records.reserve(m_table.Count());
    m_table.ForEach([&](uint32_t key, VNode& node) {
        WordRec r;
        r.block = node.block;
        r.key = key;
        records.push_back(r);
    });
    RewriteWordIndex(m_type, records);
    m_dirty = false;
    return true;
}

// ---- the engine -----------------------------------------------------------------

// Holds the lock for one operation; the outermost one sends the commit notice after
// releasing it, so that views never run under the set's lock.
class MsgFiltersX::Scope {
public:
    // Entering raises the depth after the lock is taken, so the count is only touched by the
    // thread that holds the lock.
    explicit Scope(MsgFiltersX& x) : m_x(x)
    {
        m_x.m_lock.Enter();
        ++m_x.m_depth;
    }
    ~Scope()
    {
        // The pending notice is taken only at depth 0, as the test stops before the exchange
        // otherwise. DeleteIds called from DeleteExpired, for example, leaves it to the outer
        // operation. Because this is a destructor, the notice also goes out when an operation
        // commits and then throws.
        const bool notify = --m_x.m_depth == 0 && std::exchange(m_x.m_pendingNotice, false);
        // The hook is copied while the lock is still held and called after it is released. It must
        // not let an exception out, since destructors are noexcept by default.
        std::function<void()> hook = notify ? m_x.m_commitHook : nullptr;
        m_x.m_lock.Leave();
        if (hook)
            hook();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    MsgFiltersX& m_x;
};

// The decision for one message: the candidates its words name, plus the run's always
// list, evaluated by priority. The candidates are few (a handful per message), so they
// are collected in a plain array and made unique when they are ordered: that costs
// less per message than a bucket table that must be cleared and walked.
namespace {

// The decision order: highest priority first, then the lower action, then the lower id.
bool DecidesBefore(const FilterRec& a, const FilterRec& b)
{
    // Priority 5 with action 3 comes before priority 4 with action 1, while at equal priority
    // action 1 comes before action 3. The id settles the rest, so two different filters never tie.
    if (a.Priority() != b.Priority())
        return a.Priority() > b.Priority();
    if (a.Action() != b.Action())
        return a.Action() < b.Action();
    return a.id < b.id;
}

} // namespace

// Serves one run, in both directions of the word look-up: it receives the message's words through
// Lookup, and the ids those words name come back through Found. Once the words are in, Ordered
// gives the finished list, and `target` must be set before Decide evaluates it.
class MsgFiltersX::Filterer : public FilterWordLookup, public FilterWordTable::LookupIterator {
public:
    Filterer(MsgFiltersX& x, FilterFolderId folder, const AlwaysList& always)
        : m_x(x), m_folder(folder), m_always(always)
    {
        m_candidates.reserve(16);
    }
    void Lookup(const FilterWord& word) override { m_x.m_words->Lookup(std::string_view(word.text, word.length), *this); }
    void Found(uint32_t id) override
    {
        // An id without a node is a stale list entry and is dropped, as is a filter not active for
        // this folder. The same filter may be found under several words; Ordered removes the
        // repeats.
        VNode* node = m_x.m_table.Find(id);
        if (node && node->rec.IsActiveFor(m_folder))
            m_candidates.push_back({node->rec, nullptr, nullptr});
    }

    // The record is a copy, but text and program point into the always list and are null for a
    // filter found by its words. The always list must therefore stay alive and unchanged until the
    // run ends.
    struct Candidate {
        FilterRec rec;
        const std::string* text;
        const FilterProgram* program;
    };
    // The candidates in decision order, each filter once (with its always-list text
    // when it has one). The always list comes in that order already, so only the few
    // candidates its words named are sorted, then the two are merged.
    const std::vector<Candidate>& Ordered()
    {
        auto before = [](const Candidate& a, const Candidate& b) {
            if (DecidesBefore(a.rec, b.rec) || DecidesBefore(b.rec, a.rec))
                return DecidesBefore(a.rec, b.rec);
            // Neither goes first only when both have the same id. The copy carrying a text is then
            // put in front, so the removal of repeats below keeps it and the text need not be
            // fetched again.
            return a.text != nullptr && b.text == nullptr;
        };
        std::sort(m_candidates.begin(), m_candidates.end(), before);
        const std::vector<AlwaysList::Entry>& always = m_always.entries;
        if (!always.empty()) {
            std::vector<Candidate> words;
            words.swap(m_candidates);
            m_candidates.reserve(always.size() + words.size());
            auto entry = [](const AlwaysList::Entry& e) { return Candidate{e.rec, &e.text, e.program.get()}; };
            if (!m_always.ordered) {
                // A list built by hand may be in any order.
                for (const AlwaysList::Entry& e : always)
                    m_candidates.push_back(entry(e));
                m_candidates.insert(m_candidates.end(), words.begin(), words.end());
                std::sort(m_candidates.begin(), m_candidates.end(), before);
            } else {
                // Each word candidate goes in at its place among the always entries.
                auto next = always.begin();
                for (const Candidate& w : words) {
                    // The search starts at `next` because the word candidates are sorted too, so
                    // no later one belongs before an entry already copied. With always entries of
                    // priority 9, 5 and 1 and a word candidate of priority 4, the 9 and 5 are
                    // copied first, then the candidate, then the 1.
                    const auto place = std::lower_bound(
                        next, always.end(), w,
                        [&](const AlwaysList::Entry& e, const Candidate& c) { return before(entry(e), c); });
                    for (; next != place; ++next)
                        m_candidates.push_back(entry(*next));
                    m_candidates.push_back(w);
                }
                for (; next != always.end(); ++next)
                    m_candidates.push_back(entry(*next));
            }
        }
        // Removes neighbours only, which is why the sorting or merging has to come first.
        m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end(),
                                       [](const Candidate& a, const Candidate& b) { return a.rec.id == b.rec.id; }),
                           m_candidates.end());
        return m_candidates;
    }
    MsgFilterSearchTarget* target = nullptr;

private:
    MsgFiltersX& m_x;
    FilterFolderId m_folder;
    const AlwaysList& m_always;
    std::vector<Candidate> m_candidates;
};

MsgFiltersX::MsgFiltersX(int type) : m_type(type)
{
    FilterSetFiles set = LoadFilterSet(type);
    m_texts = std::move(set.texts);
    for (const FilterRec& r : set.filters)
        m_table.Insert(r.id, VNode{r, -1});
    // The filters' texts are the text file's live records.
    m_texts->File().SetLiveRecordSource([this](const std::function<void(uint32_t)>& add) {
        m_table.ForEach([&](uint32_t id, VNode&) { add(id); });
    });
    m_words = std::make_unique<FilterWordTable>(type, std::move(set.wordLists), set.words);
    // When the word index was lost, every filter's words are entered again. Else those
    // of the filters whose text goes beyond ASCII are, the first time this process
    // loads that word index file: older versions cut such words byte by byte and keyed
    // them under pieces no message word has. A word already entered changes nothing,
    // so only an index of those versions is written. The set is loaded for every mail
    // check and header batch: its texts are not read again each time.
    const bool rebuild = set.NeedsWordRebuild();
    const std::string index = FilterFilePath(GetFilterFileNames(type).wordIndex);
    platform::FileInfo info;
    platform::GetFileInfo(index.c_str(), info);
    static std::mutex checkedMutex;
    // The word index files whose filters were read, by path and the file itself.
    static std::set<std::tuple<std::string, uint64_t, uint64_t, uint64_t>> checked;
    bool firstLoad = false;
    {
        std::lock_guard<std::mutex> lock(checkedMutex);
        // The insertion succeeds only for a combination of path, file id, write time and size not
        // seen before, so a rewritten index counts as a new file. The mutex is needed because the
        // record is shared by all sets in the process, while each set's own lock covers just that
        // set.
        firstLoad = checked.emplace(index, info.fileId, info.writeTime, info.size).second;
    }
    if (!rebuild && !firstLoad)
        return;
    std::vector<uint32_t> ids;
    m_table.ForEach([&](uint32_t id, VNode&) { ids.push_back(id); });
    bool entered = false;
    for (const uint32_t id : ids) {
        try {
            const std::string text = m_texts->ReadText(id);
            if (rebuild || !std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; })) {
                entered = true;
                EnterWords(text, id, true);
            }
        } catch (const XError&) {
            // An unreadable text enters no words; the filter stays listed.
        }
    }
    // With no text entered, the flush and its file writes are skipped.
    if (entered)
        m_words->Flush();
}

MsgFiltersX::~MsgFiltersX() = default;

int32_t MsgFiltersX::TodayOffset() const { return FilterToday(); }

// A failed read raises XError before anything is stored, so the next call tries again. The
// reference stays valid while other texts are added, and ends when this filter's text is changed
// or deleted.
const std::string& MsgFiltersX::TextOf(uint32_t id)
{
    auto it = m_textCache.find(id);
    if (it == m_textCache.end())
        it = m_textCache.emplace(id, m_texts->ReadText(id)).first;
    return it->second;
}

const std::shared_ptr<const FilterProgram>& MsgFiltersX::ProgramOf(uint32_t id, const std::string& text)
{
    const FILTScanStatics* keywords = &FILTScanStatics::Get();
    CachedProgram& cached = m_programs[id];
    // Comparing the whole text lets one cache serve both the current text and an always list's
    // older copy: whichever is asked for is compiled if it is not the one held. Text and keywords
    // are recorded after Compile returns, so they describe the program actually kept.
    if (!cached.program || cached.keywords != keywords || cached.text != text) {
        cached.program = FilterProgram::Compile(m_type, text);
        cached.text = text;
        cached.keywords = keywords;
    }
    return cached.program;
}

int MsgFiltersX::Count()
{
    Scope scope(*this);
    return int(m_table.Count());
}

// An id that exists but whose text cannot be read raises XError; the placeholder is only for ids
// without a filter.
MsgFilter MsgFiltersX::GetFilter(uint32_t id)
{
    Scope scope(*this);
    VNode* node = m_table.Find(id);
    if (!node) {
        MsgFilter f;
        f.text = kInvalidFilterText;
        f.action = 2;
        f.train = false;
        return f;
    }
    MsgFilter f = node->rec.ToMsgFilter(TodayOffset());
    f.text = m_texts->ReadText(id);
    return f;
}

// Adds or removes the id under each index word the parser finds in the text. Removal works by
// parsing again, so it must be given the very text that was entered. The result tells whether the
// text has no index words, which the callers that add or change a filter store in its record.
bool MsgFiltersX::EnterWords(const std::string& text, uint32_t id, bool add)
{
    WordCollector words;
    const bool none = FILTParser(m_type, text).CollectWords(words);
    for (const auto& [word, prefix] : words.words) {
        if (add)
            m_words->AddWord(word, id, prefix);
        else
            m_words->RemoveWord(word, id, prefix);
    }
    return none;
}

// Checks every word before the first write, so that a refusal leaves no half-entered filter.
// ModifyFilters passes the filter's own id, so that a word it already holds in a full list is not
// refused; AddFilters passes 0, as the new filter has no id yet.
bool MsgFiltersX::CheckRoom(const std::string& text, uint32_t id)
{
    WordCollector words;
    FILTParser(m_type, text).CollectWords(words);
    for (const auto& [word, prefix] : words.words)
        if (!m_words->HasRoom(word, id, prefix))
            return false;
    return true;
}

// Call it with a Scope open: the notice is only marked here and sent when the outermost Scope
// ends. The filter index is written last, after the word lists and texts its records depend on. It
// holds every record, so pending renewals are saved along with the change.
void MsgFiltersX::Commit()
{
    m_words->Flush();
    m_texts->Sync();
    std::vector<FilterRec> records;
    records.reserve(m_table.Count());
    m_table.ForEach([&](uint32_t, VNode& node) { records.push_back(node.rec); });
    RewriteFilterIndex(m_type, records);
    m_dirty = false;
    ++m_commits;
    m_pendingNotice = true;
}

// With a single filter there is nothing earlier to commit, so a refusal leaves the set untouched.
uint32_t MsgFiltersX::AddFilter(const MsgFilter& filter) { return AddFilters({filter}).front(); }

std::vector<uint32_t> MsgFiltersX::AddFilters(const std::vector<MsgFilter>& filters)
{
    Scope scope(*this);
    std::vector<uint32_t> ids;
    ids.reserve(filters.size());
    for (const MsgFilter& filter : filters) {
        // A full word list refuses the filter before anything of it is written.
        if (!CheckRoom(filter.text, 0)) {
            // Filters accepted earlier in this call are already in the files and the table, so
            // they are committed before the error leaves. If the third of three is refused, the
            // first two stay, but the caller does not receive their ids.
            if (!ids.empty())
                Commit();
            throw XError(kFilterWordLimitCode, -1, "Filters per word limit exceeded");
        }
        const uint32_t id = m_texts->WriteText(0, filter.text);
        // The words are entered before the record is made, because the record needs to know
        // whether there were any.
        const bool none = EnterWords(filter.text, id, true);
        m_table.Insert(id, VNode{FilterRec::FromMsgFilter(m_type, filter, id, TodayOffset(), none), -1});
        ids.push_back(id);
    }
    if (!ids.empty())
        Commit();
    return ids;
}

// Works on ids gathered beforehand, since removing nodes during a walk of the table would disturb
// it. It commits even for an empty list, so a caller that wants no notice in that case must test
// first.
void MsgFiltersX::DeleteIds(const std::vector<uint32_t>& ids)
{
    for (const uint32_t id : ids) {
        if (!m_table.Find(id))
            continue;
        try {
            // The text has to be read before it is freed: it is the only source for the words
            // whose lists hold this id.
            EnterWords(m_texts->ReadText(id), id, false);
        } catch (const XError&) {
            // An unreadable text: its words cannot be found; its lists keep a stale id,
            // which look-ups ignore.
        }
        m_texts->FreeText(id);
        m_textCache.erase(id);
        m_programs.erase(id);
        m_table.Remove(id);
    }
    Commit();
}

void MsgFiltersX::DeleteFilters(const MsgFilterIndex& index, const BitSet& selection)
{
    Scope scope(*this);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < index.size(); ++i)
        if (selection.Test(int(i)))
            ids.push_back(index[i]);
    DeleteIds(ids);
}

void MsgFiltersX::ModifyFilters(const MsgFilterIndex& index, const BitSet& selection, const MsgFilter& filter,
                                uint32_t changes)
{
    Scope scope(*this);
    const int32_t today = TodayOffset();
    const uint32_t recordChanges = RecordChanges(changes);
    bool changed = false;
    for (size_t i = 0; i < index.size(); ++i) {
        if (!selection.Test(int(i)))
            continue;
        const uint32_t id = index[i];
        VNode* node = m_table.Find(id);
        if (!node)
            continue;
        // Keeps the record's present value unless the text really changes, as only then are the
        // words collected again.
        bool noIndexWords = node->rec.NoIndexWords();
        if (changes & FC_TEXT) {
            const std::string old = m_texts->ReadText(id);
            if (old != filter.text) {
                if (!CheckRoom(filter.text, id)) {
                    // Filters changed earlier in the loop are already altered in memory, so they
                    // are committed before the error is raised. The refused one still has its old
                    // text, words and record.
                    if (changed)
                        Commit();
                    throw XError(kFilterWordLimitCode, -1, "Filters per word limit exceeded");
                }
                m_texts->WriteText(id, filter.text);
                m_textCache.erase(id);
                m_programs.erase(id);
                // Old words leave before the new ones enter. In the other order, a word found in
                // both texts would be added without effect and then removed, and the filter would
                // no longer be found under it.
                EnterWords(old, id, false);
                noIndexWords = EnterWords(filter.text, id, true);
            }
        }
        FilterRec rec = node->rec;
        // The destination is judged by the values that will hold after the change. If only the
        // folder is flagged, the action comes from the record and the folder from the caller; the
        // old pair could give the wrong answer.
        const int action = (recordChanges & FilterRec::CH_ACTION) ? (filter.action & 7) : rec.Action();
        const FilterFolderId folder = (recordChanges & FilterRec::CH_FOLDER) ? filter.folder : rec.folder;
        rec.Update(filter, recordChanges, today, noIndexWords, HasRealDestination(action, folder));
        node->rec = rec;
        changed = true;
    }
    Commit();
}

int MsgFiltersX::FindNext(const std::string& searchText, const MsgFilterIndex& index, int start,
                          const std::function<bool()>& cancel)
{
    const TextSearcher searcher(searchText, false);
    // The filter at `start` is itself tested, so a caller continuing after a hit passes the hit's
    // position plus one. A negative start begins at the first filter.
    for (size_t i = size_t(std::max(start, 0)); i < index.size(); ++i) {
        if (cancel && cancel())
            return -1;
        std::string text;
        {
            // The lock is held only while one filter is read, so runs are not held up.
            Scope scope(*this);
            if (!m_table.Find(index[i]))
                continue;
            try {
                text = m_texts->ReadText(index[i]);
            } catch (const XError&) {
                continue;
            }
        }
        size_t at = 0;
        if (searcher.Find(text, at))
            return int(i);
    }
    return -1;
}

// Without a collector the first match ends the run. With one, every match is listed, but only the
// first sets the decision, and it does so only if the collector came in empty. With no match the
// decision stays at action 7 and matchedId is not written.
FilterDecision MsgFiltersX::Decide(Filterer& filterer, uint32_t number, std::vector<FilterMatch>* collector,
                                   uint32_t* matchedId)
{
    FilterDecision decision;
    for (const Filterer::Candidate& c : filterer.Ordered()) {
        const std::string* text = c.text;
        if (!text) {
            try {
                text = &TextOf(c.rec.id);
            } catch (const XError&) {
                continue;  // a damaged text decides nothing
            }
        }
        // An always-list entry usually brings its compiled program; any other candidate uses the
        // cached one, compiled if necessary.
        const FilterProgram* program = c.program ? c.program : ProgramOf(c.rec.id, *text).get();
        if (!program->Evaluate(*filterer.target, number))
            continue;
        if (!collector || collector->empty()) {
            decision = DecisionOf(c.rec);
            // A caller that asks for the matched id gets it instead of the renewal, and has to
            // call RenewFilter itself if the hit should count.
            if (matchedId)
                *matchedId = c.rec.id;
            else
                RenewFilter(c.rec.id);
        }
        if (!collector)
            break;
        collector->push_back({*text, c.rec.Action(), c.rec.Priority(), c.rec.folder});
    }
    return decision;
}

FilterDecision MsgFiltersX::RunUsenet(std::string_view subject, std::string_view author, std::string_view newsgroups,
                                      std::string_view messageId, uint32_t number, FilterFolderId folder,
                                      const AlwaysList& always)
{
    Scope scope(*this);
    Filterer filterer(*this, folder, always);
    UsenetSearchTarget target;
    // The words must reach the filterer before Decide runs, since they are what gathers the
    // candidates. Without this step only the always list would be evaluated.
    target.SetFields(&filterer, subject, author, newsgroups, messageId);
    filterer.target = &target;
    return Decide(filterer, number, nullptr, nullptr);
}

FilterDecision MsgFiltersX::RunMail(const MsgFields& fields, uint32_t number, const AlwaysList& always,
                                    std::vector<FilterMatch>* collector, uint32_t* matchedId)
{
    Scope scope(*this);
    // Mail runs are not tied to a newsgroup folder, so the candidates are tested against folder 0.
    Filterer filterer(*this, 0, always);
    MailSearchTarget target(fields);
    target.TokenizeAll(&filterer);
    filterer.target = &target;
    return Decide(filterer, number, collector, matchedId);
}

void MsgFiltersX::RenewFilter(uint32_t id)
{
    Scope scope(*this);
    VNode* node = m_table.Find(id);
    if (!node)
        return;
    const FilterRec before = node->rec;
    // Only an expiry that really moved marks the set dirty, so repeated hits that give the same
    // day cause no write.
    if (node->rec.Renew(TodayOffset()) && node->rec.expiry != before.expiry)
        m_dirty = true;
}

void MsgFiltersX::DeleteExpired(bool run)
{
    if (!run)
        return;
    Scope scope(*this);
    const int32_t today = TodayOffset();
    std::vector<uint32_t> ids;
    m_table.ForEach([&](uint32_t id, VNode& node) {
        if (node.rec.IsExpired(today))
            ids.push_back(id);
    });
    if (!ids.empty())
        DeleteIds(ids);
}

void MsgFiltersX::DeleteFiltersOfFolder(FilterFolderId folder)
{
    Scope scope(*this);
    std::vector<uint32_t> ids;
    m_table.ForEach([&](uint32_t id, VNode& node) {
        if (node.rec.IsBoundToFolder(m_type, folder))
            ids.push_back(id);
    });
    if (!ids.empty())
        DeleteIds(ids);
}

// Writes the filter index alone, since a renewal changes neither texts nor words. It is not a
// commit: the count stays the same and no notice is sent.
void MsgFiltersX::SaveIfDirty()
{
    Scope scope(*this);
    if (!m_dirty)
        return;
    std::vector<FilterRec> records;
    records.reserve(m_table.Count());
    m_table.ForEach([&](uint32_t, VNode& node) { records.push_back(node.rec); });
    RewriteFilterIndex(m_type, records);
    m_dirty = false;
}

void MsgFiltersX::FillAlwaysList(AlwaysList& list, FilterFolderId folder)
{
    Scope scope(*this);
    list.entries.clear();
    m_table.ForEach([&](uint32_t id, VNode& node) {
        if (!node.rec.IsAlwaysCandidate(folder))
            return;
        AlwaysList::Entry e;
        e.rec = node.rec;
        e.id = id;
        try {
            e.text = m_texts->ReadText(id);
        } catch (const XError&) {
            // A filter whose text cannot be read is left out of the list but stays in the set.
            return;
        }
        // The entry shares ownership of the program, so it remains usable after the cache drops or
        // replaces its own.
        e.program = ProgramOf(id, e.text);
        list.entries.push_back(std::move(e));
    });
    SortAlwaysList(list);
}

// Updates what is already listed and adds nothing; a filter that has become an always candidate
// since enters only through FillAlwaysList. The list is sorted again because the fresh records may
// carry other priorities or actions.
void MsgFiltersX::RefreshAlwaysList(AlwaysList& list)
{
    Scope scope(*this);
    auto keep = list.entries.begin();
    for (AlwaysList::Entry& e : list.entries) {
        VNode* node = m_table.Find(e.id);
        if (!node)
            continue;
        try {
            e.text = m_texts->ReadText(e.id);
        } catch (const XError&) {
            continue;
        }
        e.program = ProgramOf(e.id, e.text);
        e.rec = node->rec;
        // Survivors move up over dropped entries: with A, B and C listed and B deleted, C takes
        // B's place and the tail is erased. The test avoids moving an entry onto itself, which
        // could leave its text empty.
        if (&*keep != &e)
            *keep = std::move(e);
        ++keep;
    }
    list.entries.erase(keep, list.entries.end());
    SortAlwaysList(list);
}

void MsgFiltersX::SortAlwaysList(AlwaysList& list)
{
    // Must be the same order Ordered uses, as the flag set below makes runs merge into this list
    // without sorting it.
    std::sort(list.entries.begin(), list.entries.end(),
              [](const AlwaysList::Entry& a, const AlwaysList::Entry& b) { return DecidesBefore(a.rec, b.rec); });
    list.ordered = true;
}

MsgFilterIndex MsgFiltersX::BuildView(const FilterListView& query)
{
    Scope scope(*this);
    std::vector<VNode*> listed;
    m_table.ForEach([&](uint32_t, VNode& node) {
        if (node.rec.MatchesQuery(query))
            listed.push_back(&node);
        else
            node.viewPosition = -1;
    });
    // Folder names, looked up once per list.
    std::map<FilterFolderId, std::string> names;
    // The manager's lock is taken while the set's is held; code that takes both must keep this
    // order or risk a deadlock. The names are copied, so the sort runs without the manager's lock.
    // A folder not found, or a missing manager, leaves an empty name.
    if (FolderMgrX* manager = GetFolderMgr()) {
        CritSectLock lock(manager->GetLock());
        for (const VNode* node : listed) {
            if (names.count(node->rec.folder))
                continue;
            const FolderRec* rec = manager->FindRec(node->rec.folder);
            names[node->rec.folder] = rec ? rec->name : std::string();
        }
    }
    auto folderOrder = [&](const FilterRec& a, const FilterRec& b) {
        return a.folder == b.folder ? 0
                                    : platform::AnsiCompareNoCase(names[a.folder].c_str(), names[b.folder].c_str());
    };
    const int order = query.type == FILTER_SET_MAIL ? 2 : (query.flags & FilterListView::SHOW_SCOPED) ? 0 : 1;
    std::sort(listed.begin(), listed.end(), [&](const VNode* x, const VNode* y) {
        const FilterRec &a = x->rec, &b = y->rec;
        auto scopeThenFolder = [&]() {
            if (a.Scope() != b.Scope())
                return a.Scope() < b.Scope() ? -1 : 1;
            return a.Scope() == 1 ? folderOrder(a, b) : 0;
        };
        int c = 0;
        // Order 0 groups by scope before priority, so scope 0 with priority 1 precedes scope 1
        // with priority 9. Order 1 puts the priority 9 filter first and uses the scope for equal
        // priorities. Order 2 compares folders there, whatever the scope.
        if (order == 0) {
            c = scopeThenFolder();
            if (c == 0 && a.Priority() != b.Priority())
                c = a.Priority() > b.Priority() ? -1 : 1;
        } else {
            if (a.Priority() != b.Priority())
                c = a.Priority() > b.Priority() ? -1 : 1;
            if (c == 0)
                c = order == 1 ? scopeThenFolder() : folderOrder(a, b);
        }
        if (c == 0 && a.Action() != b.Action())
            c = a.Action() < b.Action() ? -1 : 1;
        // The id as last key gives equal rows a fixed order, so rebuilding an unchanged set yields
        // the same list.
        return c != 0 ? c < 0 : a.id < b.id;
    });
    MsgFilterIndex index;
    index.reserve(listed.size());
    for (VNode* node : listed) {
        // Each filter holds a single position, so building another list, even for a different
        // query, replaces it.
        node->viewPosition = int(index.size());
        index.push_back(node->rec.id);
    }
    return index;
}

MsgFilterIndex MsgFiltersX::BuildViewKeepSelection(const MsgFilterIndex& old, std::vector<int>& moved,
                                                   const FilterListView& query)
{
    // Held across both steps, so the positions read below are those of the list just built. If the
    // old list was 4, 7, 9 and the new one is 9, 4, then `moved` becomes 1, -1, 0.
    Scope scope(*this);
    MsgFilterIndex index = BuildView(query);
    moved.assign(old.size(), -1);
    for (size_t i = 0; i < old.size(); ++i)
        if (const VNode* node = m_table.Find(old[i]))
            moved[i] = node->viewPosition;
    return index;
}

int MsgFiltersX::ViewPosition(uint32_t id)
{
    Scope scope(*this);
    const VNode* node = m_table.Find(id);
    return node ? node->viewPosition : -1;
}
