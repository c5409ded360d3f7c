/*
 * Counts how often tokens occur in the messages of each category and rates new messages by those
 * counts. Train adds or removes one message's tokens, Classify works from probabilities that are
 * refreshed after enough trainings, and SaveAs writes the dictionary, pruning it when it is too
 * large or slow to write. m_unsaved and m_unsavedRenames record this side's changes since the last
 * load or write, so they can be replayed when another process has changed the file. The methods
 * call one another with the filter's lock held, and file access also takes a mutex named by the
 * path.
 */
#include "routing/ZoneFilter.h"

#include "base/Format.h"
#include "base/Path.h"
#include "junk/FilterFile.h"
#include "junk/reader/MessageReader.h"
#include "platform/NamedMutex.h"
#include "platform/OsPath.h"
#include "platform/TickCount.h"
#include "routing/ZoneFilterError.h"
#include "routing/ZoneMessageClassifier.h"
#include "settings/XmlNodeObj.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace zonefilter {

ZoneFilter::Clock g_clock = &platform::GetTickCount;

// Latin-1 letters folded to lower case: A-Z and the capitals from 0xC0 to 0xDE
// (but 0xD7, the multiplication sign).
inline unsigned char Fold(unsigned char c)
{
    // Capitals lie 0x20 below their small letters: 0x41 becomes 0x61 and 0xC9 becomes 0xE9.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

// Tokens that differ only in letter case are one token; the first spelling is kept.
struct FoldedLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
            const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y;
        }
        // A prefix sorts before the longer text. Equal lengths give false both ways, which is how
        // "Spam" and "SPAM" come to share one map entry.
        return a.size() < b.size();
    }
};

void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first on any machine: 2 is written as 02 00 00 00, and GetU32 reads it back the
    // same way.
    for (int i = 0; i < 4; ++i)
        out += char(v >> (8 * i));
}

uint32_t GetU32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads a classifier file from its start: the outer header when there is one, then
// the body. version: the body's layout version (below 2 the categories are named by
// folder names). False when the body is not one.
bool ReadClassifierFile(std::istream& in, DictionaryEx& dictionary, uint32_t& version)
{
    unsigned char head[11] = {};
    // These seven bytes are two letters, a zero byte and the version; the last four of the 11-byte
    // header are read only when they match.
    in.read(reinterpret_cast<char*>(head), 7);
    const bool full = in.gcount() == 7;
    version = full ? GetU32(head + 3) : 2;
    const bool zf = full && (head[0] | 0x20) == 'z' && (head[1] | 0x20) == 'f' && head[2] == 0;
    const bool af = full && (head[0] | 0x20) == 'a' && (head[1] | 0x20) == 'f' && head[2] == 0 && version == 1;
    if ((zf || af) && in.read(reinterpret_cast<char*>(head + 7), 4)) {
        // the prune size at the time of writing: not used
    } else {
        // A short read leaves the stream in a failed state, which would block the seek, so the
        // flags are cleared first. A file without the header is read as a bare body and taken as
        // version 2.
        in.clear();
        in.seekg(0);
        version = 2;
    }
    return dictionary.Read(in);
}

} // namespace zonefilter

uint32_t ZoneFilter::s_fileMutexTimeoutMs = 10000;

ZoneFilter::Lock::Lock(ZoneFilter& filter) : m_filter(filter)
{
    m_filter.Enter();
    // The depth changes only while the lock is held. The owner is recorded on the outermost entry
    // and cleared on the last exit, so nested locks leave it alone.
    if (m_filter.m_depth++ == 0)
        m_filter.m_owner.store(std::this_thread::get_id());
}

ZoneFilter::Lock::~Lock()
{
    if (--m_filter.m_depth == 0)
        m_filter.m_owner.store(std::thread::id());
    m_filter.Leave();
}

ZoneFilter::Clock ZoneFilter::SetClock(Clock clock)
{
    return std::exchange(zonefilter::g_clock, clock ? clock : &platform::GetTickCount);
}

uint32_t ZoneFilter::Now() const { return zonefilter::g_clock(); }

ZoneFilter::ZoneFilter()
{
    m_config.SetUseUnknownWords(true);
    m_config.SetUnknownWordProb(0.2);
    m_textTokens.InitText(1, 64);
    m_binaryTokens.InitBinary(5, 64);
    m_dictionary.SetOwnerLockCheck([this] { return IsLockedByThisThread(); });
}

ZoneFilter::~ZoneFilter() = default;

// ---- settings and categories ---------------------------------------------------------

void ZoneFilter::SetRecomputeInterval(uint32_t interval)
{
    Lock lock(*this);
    m_recomputeInterval = interval;
}

uint32_t ZoneFilter::GetSigWords() { return uint32_t(m_config.SigWords()); }
bool ZoneFilter::GetUseUnknownWords() { return m_config.UseUnknownWords(); }
double ZoneFilter::GetUnknownWordProb() { return m_config.UnknownWordProb(); }
uint32_t ZoneFilter::GetMinOccurrences() { return m_config.MinOccurrences(); }
double ZoneFilter::GetMinProbability() { return m_config.MinJunkProb(); }

uint32_t ZoneFilter::GetCategoryCount()
{
    Lock lock(*this);
    return m_dictionary.CategoryCount();
}

std::string ZoneFilter::GetCategoryName(uint32_t index)
{
    Lock lock(*this);
    return m_dictionary.GetCategoryName(index);
}

int ZoneFilter::FindCategory(const std::string& zoneId)
{
    Lock lock(*this);
    return m_dictionary.FindCategory(zoneId);
}

void ZoneFilter::RenameCategory(const std::string& oldName, const std::string& newName)
{
    Lock lock(*this);
    if (m_dictionary.RenameCategory(oldName, newName)) {
        // Kept in order, so that ApplyUnsaved can repeat the renames on a dictionary another
        // process wrote.
        m_unsavedRenames.emplace_back(oldName, newName);
        // The category's unsaved changes go with it.
        for (auto it = m_unsaved.begin(); it != m_unsaved.end(); ++it) {
            if (StrICmp(it->first.c_str(), oldName.c_str()) != 0)
                continue;
            // Moved out before the erase, then added to whatever the new name already has. The
            // erase invalidates the iterator, so the loop must stop there.
            const UnsavedCounts counts = std::move(it->second);
            m_unsaved.erase(it);
            m_unsaved[newName].Add(counts);
            break;
        }
    }
    m_dirty = true;
}

void ZoneFilter::RemoveCategory(uint32_t index)
{
    Lock lock(*this);
    const std::string name = m_dictionary.GetCategoryName(index);
    m_dictionary.RemoveCategory(index);
    // An empty new name marks a removal for ApplyUnsaved. The name had to be fetched before the
    // category went, since the index no longer leads to it.
    m_unsavedRenames.emplace_back(name, std::string());
    m_unsaved.erase(name);
    ResetSaveInterval();
    m_dirty = true;
}

// A save falls due after about one percent more messages: 250 messages give 3 trainings, and an
// empty dictionary gives 1.
void ZoneFilter::ResetSaveInterval() { m_saveInterval = m_dictionary.TotalMessages() / 100 + 1; }

// ---- probabilities and classification -------------------------------------------------

void ZoneFilter::RecomputeProbabilities()
{
    Lock lock(*this);
    m_dictionary.total = m_dictionary.TotalMessages();
    const uint32_t minimum = m_config.MinOccurrences();
    const double bias = m_config.MailBias();
    // Stays -1 when the settings name no biased zone. The settings lock is held only while the
    // attribute is read.
    int biased = -1;
    {
        CritSectLock configLock(&m_config);
        std::string text;
        if (XmlGetAttrStringOpt(m_config.GetNode(), "biasedzone", text))
            biased = BayesFilterCfg::ReadInt(text);
    }
    m_dictionary.ComputeProbabilities(biased, bias, minimum);
    m_trainingsSinceRecompute = 0;
}

void ZoneFilter::RecomputeIfDue()
{
    Lock lock(*this);
    // Recomputing is put off until a batch of trainings has gathered, so probabilities may lag
    // behind the counts; RecomputeIfChanged does not wait for a full batch.
    if (m_trainingsSinceRecompute >= m_recomputeInterval)
        RecomputeProbabilities();
}

void ZoneFilter::RecomputeIfChanged()
{
    Lock lock(*this);
    if (m_trainingsSinceRecompute > 0)
        RecomputeProbabilities();
}

void ZoneFilter::Classify(std::istream& message, DictionaryWordEx& result)
{
    Lock lock(*this);
    if (m_trainingsSinceRecompute >= m_recomputeInterval)
        RecomputeProbabilities();
    // The caller may have read the stream to its end, and a failed state would block the seek.
    message.clear();
    message.seekg(0);
    messageReader reader(&message, -1);
    const uint32_t n = m_dictionary.CategoryCount();
    zoneMessageClassifier classifier(&reader, &m_dictionary, &m_textTokens, &m_binaryTokens, GetUseUnknownWords(),
                                     GetUnknownWordProb(), GetMinOccurrences(), GetSigWords());
    result.Allocate(n);
    classifier.ComputeAll(n, result.probabilities.data());
}

// ---- training -------------------------------------------------------------------------

void ZoneFilter::Train(std::istream& message, const std::string& zoneId, bool untrain)
{
    Lock lock(*this);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const uint32_t start = Now();
    const uint32_t index = m_dictionary.AddCategory(zoneId);
    messageReader reader(&message, int(index));
    TrainTokens(reader, index, untrain);
    // A slow training is the sign of an oversized dictionary.
    if (Now() - start > m_config.TrainSpeedLimitMs()) {
        Prune();
        Save();
    }
}

void ZoneFilter::TrainTokens(messageReader& reader, uint32_t index, bool untrain)
{
    Lock lock(*this);
    m_dictionary.CheckCategory(index);
    messageTokenizer tokenizer;
    tokenizer.td = &m_textTokens;
    tokenizer.btd = &m_binaryTokens;
    tokenizer.Attach(&reader);
    tokenizer.SetTokenDefinitions(64, 1, 64, 5);
    std::map<std::string, uint32_t, zonefilter::FoldedLess> occurrences;
    std::string token;
    while (tokenizer.NextToken(token))
        ++occurrences[token];

    const bool countMultiple = m_config.CountMultiple();
    // What this training changes is kept beside the dictionary until it is saved.
    UnsavedCounts& unsaved = m_unsaved[m_dictionary.names[index]];
    uint32_t& tokens = m_dictionary.tokenCounts[index];
    const uint32_t tokensBefore = tokens;
    for (const auto& [text, count] : occurrences) {
        // A token seen three times in the message counts 3 with CountMultiple on, otherwise 1.
        const uint32_t k = countMultiple ? count : 1;
        if (untrain) {
            const auto word = m_dictionary.find(text);
            // Read before the removal, because only what was really there is recorded. With 2
            // stored and 5 to remove, the unsaved change is -2, so a later replay takes away no
            // more than this side did.
            const uint32_t had = word == m_dictionary.end() ? 0 : word->second.counts[index];
            m_dictionary.RemoveWordCount(text, index, k);
            if (had > 0)
                unsaved.words[text] -= std::min(had, k);
            tokens = k >= tokens ? 0 : tokens - k;
        } else {
            m_dictionary.AddWordCount(text, index, k);
            unsaved.words[text] += k;
            tokens = tokens > UINT32_MAX - k ? UINT32_MAX : tokens + k;
        }
    }
    // Records the change after clamping, not the sum of the steps: removing 25 from a count of 10
    // leaves 0 and is recorded as -10.
    unsaved.tokens += int64_t(tokens) - int64_t(tokensBefore);
    uint32_t& messages = m_dictionary.messageCounts[index];
    const uint32_t messagesBefore = messages;
    if (untrain)
        messages = messages < 2 ? 0 : messages - 1;
    else if (messages < UINT32_MAX)
        ++messages;
    unsaved.messages += int64_t(messages) - int64_t(messagesBefore);
    m_dictionary.total = m_dictionary.TotalMessages();
    ++m_trainingsSinceRecompute;
    ++m_trainingsSinceSave;
    m_dirty = true;
}

// ---- pruning and saving ---------------------------------------------------------------

void ZoneFilter::Prune()
{
    Lock lock(*this);
    uint32_t threshold = m_config.MinOccurrences();
    // The floor keeps a small configured size from stripping a dictionary that is still small.
    const uint64_t limit = std::max<uint64_t>(kPruneFloorBytes, m_config.PruneSize());
    if (threshold > kMaxPruneThreshold || m_dictionary.FileSize() < limit)
        return;
    // The threshold rises while the dictionary stays large: each round removes at
    // least the words of the smallest remaining total.
    while (threshold <= kMaxPruneThreshold) {
        const uint32_t size = m_dictionary.FileSize();
        if (size < limit)
            break;
        // Raised to the interval so that the next Classify recomputes, since the word counts are
        // about to change.
        m_trainingsSinceRecompute = m_recomputeInterval;
        m_trainingsSinceSave = m_saveInterval;
        m_dictionary.Prune(threshold);
        // When a round frees nothing, the loop ends rather than go on with a higher threshold.
        if (m_dictionary.FileSize() == size)
            break;
        threshold = m_dictionary.MinWordTotal();
    }
    ResetSaveInterval();
    m_dirty = true;
}

bool ZoneFilter::PruneIfLarge()
{
    Lock lock(*this);
    if (m_config.MinOccurrences() > kMaxPruneThreshold)
        return false;
    const uint64_t pruneSize = m_config.PruneSize();
    const uint32_t size = m_dictionary.FileSize();
    // Waits until the dictionary is half as large again as configured: with 1,000,000 bytes set it
    // acts from 1,500,000, provided the floor is reached too. Prune itself then works down towards
    // the plain limit.
    if (size < kPruneFloorBytes || size < pruneSize + pruneSize / 2)
        return false;
    Prune();
    return true;
}

bool ZoneFilter::SaveIfDue()
{
    Lock lock(*this);
    if (m_trainingsSinceSave < m_saveInterval)
        return false;
    return Save();
}

bool ZoneFilter::MoveDamagedFileAside(std::string& copy)
{
    Lock lock(*this);
    if (!MoveDamagedFilterFileAside(m_damagedPath, copy))
        return false;
    m_damagedCopy = copy;
    return true;
}

bool ZoneFilter::Save()
{
    Lock lock(*this);
    return SaveAs(m_filePath);
}

bool ZoneFilter::SaveAs(const std::string& path)
{
    Lock lock(*this);
    if (!m_dirty)
        return true;
    const uint32_t start = Now();
    bool ok = WriteFile(path);
    if (ok && Now() - start > m_config.SaveSpeedLimitMs()) {
        Prune();
        // The successful write above cleared m_dirty, so this one writes again only if Prune found
        // work and set the flag.
        ok = WriteFile(path);
    }
    if (ok && m_dictionary.FileSize() > m_config.PruneSize()) {
        Prune();
        ok = WriteFile(path);
    }
    if (!ok)
        return false;
    // Our own write: ReloadIfChanged must not read it back.
    m_fileSeen.Note(m_filePath);
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    m_dirty = false;
    return true;
}

bool ZoneFilter::WriteCurrentFile()
{
    Lock lock(*this);
    return WriteFile(m_filePath);
}

bool ZoneFilter::WriteFile(const std::string& path)
{
    Lock lock(*this);
    if (path.empty())
        return false;
    if (!m_dirty)
        return true;
    // Held from the check for changes until the file is replaced, so another process that takes
    // the same mutex cannot write in between. MergeChangedFile takes it again inside, which relies
    // on the mutex admitting its own thread twice.
    FMutex mutex(path, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    // Another process saved its training here since this one read the file: this
    // side's changes go on top of it rather than over it.
    if (path == m_filePath && m_fileSeen.ChangedSince(m_filePath))
        MergeChangedFile();
    // Assigned only after the comparison above, which needs the path of the earlier load or save.
    m_filePath = path;
    // If the damaged file cannot be set aside, the save stops here and leaves it in place.
    if (!SetDamagedFilterFileAside(m_damagedPath, path, m_damagedCopy))
        return false;
    // The length is given because the literal contains a zero byte and would otherwise end after
    // "zf". With the two 4-byte numbers the header comes to the 11 bytes ReadClassifierFile
    // expects.
    std::string bytes("zf\0", 3);
    zonefilter::PutU32(bytes, 2);
    zonefilter::PutU32(bytes, m_config.PruneSize());
    std::ostringstream body;
    m_dictionary.Write(body);
    bytes += body.str();
    if (!ReplaceFilterFile(path, bytes))
        return false;
    m_fileSeen.Note(m_filePath);
    // The file now contains these changes; replaying them in a later merge would count them twice.
    ForgetUnsaved();
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    m_dirty = false;
    return true;
}

// ---- loading --------------------------------------------------------------------------

bool ZoneFilter::Load(const std::string& path, IZoneMgr* zones, LoadStatus* status)
{
    Lock lock(*this);
    LoadStatus ignored;
    LoadStatus& result = status ? *status : ignored;
    result = LoadMissing;
    if (path.empty())
        return false;
    FMutex mutex(path, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld()) {
        result = LoadBusy;
        return false;
    }
    m_filePath = path;
    RemoveStaleFilterTemp(path);
    // Cleared so that an ENOENT left by an earlier call cannot make an unreadable file look
    // missing. If the failed open sets no errno, the file is treated as damaged.
    errno = 0;
    std::ifstream in(platform::ToOsPath(path), std::ios::binary);
    if (!in) {
        // Only a missing file may be made anew; one that cannot be read is kept from
        // being replaced like a damaged one.
        if (errno != ENOENT) {
            result = LoadDamaged;
            m_damagedPath = path;
            return false;
        }
        // Nothing learnt there yet: no categories of a classifier read earlier stay,
        // which the next save would write there.
        m_dictionary.Clear();
        ForgetUnsaved();
        RecomputeProbabilities();
        m_trainingsSinceSave = 0;
        m_dirty = false;
        return false;
    }
    uint32_t version = 2;
    const bool ok = zonefilter::ReadClassifierFile(in, m_dictionary, version);
    in.close();
    ForgetUnsaved();
    result = ok ? LoadOk : LoadDamaged;
    m_damagedPath = ok ? std::string() : path;
    if (ok) {
        RecomputeProbabilities();
        m_fileSeen.Note(m_filePath);
    }
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    m_dirty = false;
    if (version >= 2 || !ok)
        return ok;
    // Categories named by folder names: renamed to their zone ids and written back.
    if (!zones)
        return false;
    for (uint32_t i = 0; i < m_dictionary.CategoryCount(); ++i) {
        // A copy, because RenameCategory changes the stored name while still using the old one.
        const std::string name = m_dictionary.names[i];
        RenameCategory(name, zones->GetZoneId(name));
    }
    // The renames set m_dirty, which lets this write go ahead. It stores version 2, so the next
    // load skips the conversion.
    WriteCurrentFile();
    return ok;
}

bool ZoneFilter::ReloadIfChanged()
{
    Lock lock(*this);
    if (m_filePath.empty() || GetFileWriteTime(m_filePath.c_str()) == 0 || !m_fileSeen.ChangedSince(m_filePath))
        return false;
    // A plain load would throw away the training not yet saved; merging keeps it.
    if (m_dirty)
        return MergeChangedFile();
    // Recorded first: a version that fails to load is not tried again.
    m_fileSeen.Note(m_filePath);
    return Load(m_filePath, nullptr);
}

// ---- two writers of one file ----------------------------------------------------------

void ZoneFilter::ForgetUnsaved()
{
    m_unsaved.clear();
    m_unsavedRenames.clear();
}

bool ZoneFilter::MergeChangedFile()
{
    Lock lock(*this);
    FMutex mutex(m_filePath, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    errno = 0;
    std::ifstream in(platform::ToOsPath(m_filePath), std::ios::binary);
    if (!in)
        return false;
    // Seen: a file that does not read is not tried again, and the save that replaces
    // it sets it aside first.
    m_fileSeen.Note(m_filePath);
    // Read into a separate dictionary, so a file that fails leaves the current one untouched.
    // Versions below 2 are refused as well: their categories are folder names, which do not match
    // the zone ids of the unsaved changes.
    DictionaryEx theirs;
    uint32_t version = 2;
    if (!zonefilter::ReadClassifierFile(in, theirs, version) || version < 2) {
        m_damagedPath = m_filePath;
        return false;
    }
    m_dictionary.Swap(theirs);
    ApplyUnsaved();
    RecomputeProbabilities();
    ResetSaveInterval();
    // The result holds changes the file lacks, so it still has to be saved. The unsaved records
    // stay until WriteFile succeeds, in case another merge comes first.
    m_dirty = true;
    return true;
}

void ZoneFilter::ApplyUnsaved()
{
    // Renames and removals go first and in the order they were made, because the counts in
    // m_unsaved are already filed under the new names.
    for (const auto& [from, to] : m_unsavedRenames) {
        if (!to.empty()) {
            m_dictionary.RenameCategory(from, to);
            continue;
        }
        // The other process may have removed the category already; a negative index then leaves
        // nothing to do.
        const int index = m_dictionary.FindCategory(from);
        if (index >= 0)
            m_dictionary.RemoveCategory(uint32_t(index));
    }
    for (const auto& [name, counts] : m_unsaved) {
        const uint32_t index = m_dictionary.AddCategory(name);
        m_dictionary.messageCounts[index] = UnsavedCounts::Moved(m_dictionary.messageCounts[index], counts.messages);
        m_dictionary.tokenCounts[index] = UnsavedCounts::Moved(m_dictionary.tokenCounts[index], counts.tokens);
        for (const auto& [text, by] : counts.words) {
            // The size of the change without its sign, capped to 32 bits: -7 gives 7, which is
            // then removed, and a change of 0 does nothing.
            const uint32_t k = uint32_t(std::min<int64_t>(by < 0 ? -by : by, int64_t(UINT32_MAX)));
            if (by > 0)
                m_dictionary.AddWordCount(text, index, k);
            else if (by < 0)
                m_dictionary.RemoveWordCount(text, index, k);
        }
    }
    m_dictionary.total = m_dictionary.TotalMessages();
}
