#include "junk/AnnoyFilter.h"

#include "base/Path.h"
#include "base/StartLog.h"
#include "junk/AnnoyFilterError.h"
#include "junk/FilterFile.h"
#include "junk/MessageClassifier.h"
#include "junk/reader/MessageReader.h"
#include "platform/NamedMutex.h"
#include "platform/OsPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

uint32_t AnnoyFilter::s_fileMutexTimeoutMs = 10000;

namespace annoyfilter {

constexpr char kSignature[3] = {'a', 'f', '\0'};

void PutU32(std::string& out, uint32_t v)
{
    out += char(v);
    out += char(v >> 8);
    out += char(v >> 16);
    out += char(v >> 24);
}

uint32_t GetU32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads a dictionary file from its start: the header when there is one (otherwise
// the file is of version 1), then the records. A version-1 file's words get the time
// of reading as their timestamp. False when the first record is not " COUNTS " (the
// dictionary then empty); complete tells whether the file ended exactly after a record.
bool ReadDictionaryFile(std::istream& in, dictionary& d, uint32_t& version, bool& complete)
{
    version = 1;
    unsigned char head[11];
    in.read(reinterpret_cast<char*>(head), 3);
    if (in.gcount() == 3 && (head[0] | 0x20) == 'a' && (head[1] | 0x20) == 'f' && head[2] == 0 &&
        in.read(reinterpret_cast<char*>(head + 3), 8)) {
        version = GetU32(head + 3);
    } else {
        in.clear();
        in.seekg(0);
    }
    complete = false;
    const bool ok = d.ImportBinary(in, version, &complete);
    if (version < dictionaryWord::kCurrentVersion) {
        const uint32_t now = static_cast<uint32_t>(time(nullptr));
        for (auto& entry : d.words)
            entry.second.timestamp = now;
    }
    return ok;
}

// A millisecond counter that wraps at 2^32: elapsed times are differences taken
// modulo 2^32, so a wrap between two readings does not disturb them.
uint32_t TickMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CheckCategory(int category)
{
    if (category != dictionaryWord::Mail && category != dictionaryWord::Junk)
        throw AnnoyFilterError("cat==Mail||cat==Junk");
}

// A word that may be pruned, as one sort key: timestamp, then total count, then the
// word's place in the list being sorted, so a plain sort of these numbers is the
// order the passes take the words in, up to ties of timestamp and count.
using PruneKey = unsigned __int128;

PruneKey MakePruneKey(uint32_t timestamp, uint64_t total, uint32_t place)
{
    // The total of two 32-bit counts needs 33 bits; 64 are left for it.
    return (PruneKey(timestamp) << 96) | (PruneKey(total) << 32) | place;
}
uint32_t PruneKeyTimestamp(PruneKey key) { return uint32_t(key >> 96); }
uint32_t PruneKeyPlace(PruneKey key) { return uint32_t(key); }
// Timestamp and count alone: equal for the words a pass takes in byte-wise order.
uint64_t PruneKeyRank(PruneKey key) { return uint64_t(key >> 32); }

// The tokens of the message TrainUntil is training on, cut once for all its rounds:
// the stream is rewound before each training and check, so every pass would cut the
// same tokens. Train and Classify use them for that filter and stream on this thread
// only; the next TrainUntil of the thread (nested in a scripted Classify) stacks.
struct RoundTokens {
    const AnnoyFilter* filter;
    const std::istream* stream;
    const std::vector<std::pair<std::string, uint32_t>>* counts;
};
thread_local const RoundTokens* t_roundTokens = nullptr;

const std::vector<std::pair<std::string, uint32_t>>* RoundTokensOf(const AnnoyFilter* filter,
                                                                   const std::istream& stream)
{
    const RoundTokens* r = t_roundTokens;
    return r && r->filter == filter && r->stream == &stream ? r->counts : nullptr;
}

} // namespace annoyfilter

AnnoyFilter::AnnoyFilter()
{
    m_textTokens.InitText(1, 64);
    m_binaryTokens.InitBinary(5, 64);
    // The first use of the dictionary tries a load with the (still empty) path,
    // which fails harmlessly.
    ResetSaveInterval();
}

AnnoyFilter::~AnnoyFilter() = default;

dictionary& AnnoyFilter::GetDictionary()
{
    CritSectLock lock(*this);
    if (!m_loaded) {
        m_loaded = true;
        LoadDictionary(m_dictionaryPath);
    }
    return m_dictionary;
}

int32_t AnnoyFilter::TotalMessages()
{
    CritSectLock lock(*this);
    dictionary& d = GetDictionary();
    return static_cast<int32_t>(d.nMailMessages + d.nJunkMessages);
}

void AnnoyFilter::ResetSaveInterval()
{
    CritSectLock lock(*this);
    m_saveInterval = TotalMessages() / 100 + 1;
}

void AnnoyFilter::RecomputeProbabilities()
{
    CritSectLock lock(*this);
    m_dictionary.ComputeProbabilities(m_dictionary.nMailMessages, m_dictionary.nJunkMessages, cfg.MailBias(),
                                      cfg.MinOccurrences());
}

annoyfilter::DiagnosticScope::DiagnosticScope(AnnoyFilter& filter, std::ostream* stream, bool verbose)
    : m_filter(&filter), m_lock(std::in_place, filter), m_previous(filter.GetDiagnosticStream()),
      m_verbose(verbose), m_wasVerbose(IsJunkFilterVerbose())
{
    filter.SetDiagnosticStream(stream);
    if (verbose)
        SetJunkFilterVerbose(true);
}

annoyfilter::DiagnosticScope::~DiagnosticScope()
{
    if (!m_filter) {
        SetJunkDiagnosticStream(m_previous);
        return;
    }
    if (m_verbose)
        SetJunkFilterVerbose(m_wasVerbose);
    m_filter->SetDiagnosticStream(m_previous);
}

void AnnoyFilter::SetDiagnosticStream(std::ostream* stream)
{
    CritSectLock lock(*this);
    m_diagnostics = stream;
}

bool AnnoyFilter::WriteFile(const std::string& path)
{
    std::string bytes(annoyfilter::kSignature, 3);
    annoyfilter::PutU32(bytes, dictionaryWord::kCurrentVersion);
    annoyfilter::PutU32(bytes, cfg.PruneSize());
    m_dictionary.ExportBinary(bytes, dictionaryWord::kCurrentVersion);
    return ReplaceFilterFile(path, bytes);
}

bool AnnoyFilter::SaveDictionary(const std::string& path)
{
    CritSectLock lock(*this);
    if (path.empty())
        return false;
    if (!m_changed)
        return true;
    annoyfilter::DiagnosticScope diagnostics(m_diagnostics);
    FMutex mutex(path, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    // Another process saved its training here since this one read the file: this
    // side's changes go on top of it rather than over it.
    if (path == m_dictionaryPath && m_fileSeen.ChangedSince(path))
        MergeChangedFile();
    m_dictionaryPath = path;
    if (!SetDamagedFilterFileAside(m_damagedPath, path, m_damagedCopy))
        return false;
    if (!WriteFile(path))
        return false;
    // Our own write: ReloadIfChanged must not read it back over later training.
    m_fileSeen.Note(path);
    ForgetUnsaved();
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    m_changed = false;
    return true;
}

bool AnnoyFilter::LoadDictionary(const std::string& path)
{
    CritSectLock lock(*this);
    if (path.empty())
        return false;
    annoyfilter::DiagnosticScope diagnostics(m_diagnostics);
    FMutex mutex(path, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    m_dictionaryPath = path;
    RemoveStaleFilterTemp(path);
    errno = 0;
    std::ifstream in(platform::ToOsPath(path), std::ios::binary);
    if (!in) {
        // Only a missing file may be created anew; one that exists but cannot be read
        // is kept from being replaced like a damaged one.
        if (errno != ENOENT) {
            m_damagedPath = path;
            return false;
        }
        // Nothing learnt there yet: the filter starts empty rather than keep the words
        // of a dictionary read earlier, which the next save would write there.
        m_dictionary.Clear();
        ForgetUnsaved();
        m_fileSeen.Note(path);
        RecomputeProbabilities();
        m_changed = false;
        m_loaded = true;
        m_trainingsSinceSave = 0;
        return false;
    }

    uint32_t version = 1;
    bool complete = false;
    const bool ok = annoyfilter::ReadDictionaryFile(in, m_dictionary, version, complete);
    in.close();
    m_damagedPath = ok && complete ? std::string() : path;
    // What was trained before is in the dictionary no more; the file read is this
    // side's (also for the rewrite of an old file just below).
    ForgetUnsaved();
    if (ok)
        m_fileSeen.Note(path);

    if (version < dictionaryWord::kCurrentVersion)
        SaveDictionary(path);
    if (ok) {
        RecomputeProbabilities();
        m_fileSeen.Note(path);
    }
    m_changed = false;
    m_loaded = true;
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    return ok;
}

bool AnnoyFilter::WriteDictionary()
{
    CritSectLock lock(*this);
    return SaveDictionary(m_dictionaryPath);
}

bool AnnoyFilter::ReloadIfChanged()
{
    CritSectLock lock(*this);
    if (m_dictionaryPath.empty() || ::access(platform::ToOsPath(m_dictionaryPath).c_str(), R_OK) != 0 ||
        !m_fileSeen.ChangedSince(m_dictionaryPath))
        return false;
    if (m_changed)
        return MergeChangedFile();
    // Recorded first: a version that fails to load is not tried again.
    m_fileSeen.Note(m_dictionaryPath);
    LoadDictionary(m_dictionaryPath);
    return true;
}

// ---- two writers of one file ----------------------------------------------------------

void AnnoyFilter::ForgetUnsaved()
{
    for (UnsavedCounts& unsaved : m_unsaved)
        unsaved = UnsavedCounts();
    m_pruned.clear();
    m_pruned.shrink_to_fit();
}

bool AnnoyFilter::MergeChangedFile()
{
    CritSectLock lock(*this);
    annoyfilter::DiagnosticScope diagnostics(m_diagnostics);
    FMutex mutex(m_dictionaryPath, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    errno = 0;
    std::ifstream in(platform::ToOsPath(m_dictionaryPath), std::ios::binary);
    if (!in) {
        // As for a load: a file that exists but cannot be read is not replaced.
        if (errno != ENOENT)
            m_damagedPath = m_dictionaryPath;
        return false;
    }
    // Seen: a file that does not read is not tried again, and the save that replaces
    // it sets it aside first.
    m_fileSeen.Note(m_dictionaryPath);
    dictionary theirs;
    uint32_t version = 1;
    bool complete = false;
    const bool ok = annoyfilter::ReadDictionaryFile(in, theirs, version, complete);
    if (!ok || !complete)
        m_damagedPath = m_dictionaryPath;
    if (!ok)
        return false;
    ApplyUnsaved(theirs);
    m_dictionary = theirs;
    RecomputeProbabilities();
    // The totals have grown with the other side's training; a save that was due
    // stays due.
    const bool due = m_trainingsSinceSave >= m_saveInterval;
    ResetSaveInterval();
    if (due)
        m_trainingsSinceSave = std::max(m_trainingsSinceSave, m_saveInterval);
    m_changed = true;
    return true;
}

void AnnoyFilter::ApplyUnsaved(dictionary& theirs)
{
    const uint32_t now = static_cast<uint32_t>(time(nullptr));
    // Words this side no longer has (pruned): gone unless the other side counted them
    // since.
    std::vector<std::string> dropped;
    // The prunes first: what a word held when this side read the file is taken off;
    // what this side trained on it after its prune is added below.
    for (const PrunedWord& pruned : m_pruned) {
        const auto word = theirs.words.find(pruned.text);
        if (word == theirs.words.end())
            continue;
        for (int category : {dictionaryWord::Mail, dictionaryWord::Junk})
            word->second.n[category] = UnsavedCounts::Moved(word->second.n[category], -pruned.n[category]);
        if (m_dictionary.words.find(pruned.text) == m_dictionary.words.end())
            dropped.push_back(pruned.text);
    }
    for (int category : {dictionaryWord::Mail, dictionaryWord::Junk}) {
        const UnsavedCounts& unsaved = m_unsaved[category];
        uint32_t& total = category == dictionaryWord::Junk ? theirs.nJunkMessages : theirs.nMailMessages;
        total = UnsavedCounts::Moved(total, unsaved.messages);
        for (const auto& [text, by] : unsaved.words) {
            const auto mine = m_dictionary.words.find(text);
            const bool kept = mine != m_dictionary.words.end();
            auto word = theirs.words.find(text);
            if (word == theirs.words.end()) {
                if (by <= 0)
                    continue;
                word = theirs.words.emplace(text, dictionaryWord(text)).first;
                word->second.timestamp = kept ? mine->second.timestamp : now;
            }
            dictionaryWord& w = word->second;
            w.n[category] = UnsavedCounts::Moved(w.n[category], by);
            // The word last changed on whichever side changed it later.
            if (kept)
                w.timestamp = std::max(w.timestamp, mine->second.timestamp);
        }
    }
    for (const std::string& text : dropped) {
        const auto word = theirs.words.find(text);
        if (word != theirs.words.end() && word->second.n[dictionaryWord::Mail] == 0 &&
            word->second.n[dictionaryWord::Junk] == 0)
            theirs.words.erase(word);
    }
}

double AnnoyFilter::Classify(std::istream& message)
{
    CritSectLock lock(*this);
    // Put back however the classification ends: the caller's stream must not stay
    // installed after an error unwinds past its owner.
    annoyfilter::DiagnosticScope diagnostics(m_diagnostics);
    if (const TokenCounts* counts = annoyfilter::RoundTokensOf(this, message)) {
        messageClassifier classifier(&m_dictionary, static_cast<uint32_t>(cfg.SigWords()), cfg.UseUnknownWords(),
                                     cfg.UnknownWordProb());
        return classifier.ComputeJunkProbability(*counts);
    }
    messageReader reader(&message, 0);
    messageClassifier classifier(&reader, &m_dictionary, &m_textTokens, &m_binaryTokens,
                                 static_cast<uint32_t>(cfg.SigWords()), cfg.UseUnknownWords(), cfg.UnknownWordProb());
    return classifier.ComputeJunkProbability();
}

bool AnnoyFilter::IsJunk(std::istream& message)
{
    return MinJunkProb() <= Classify(message);
}

AnnoyFilter::TokenCounts AnnoyFilter::CountTokens(messageReader& reader)
{
    messageTokenizer tokenizer;
    tokenizer.td = &m_textTokens;
    tokenizer.btd = &m_binaryTokens;
    tokenizer.Attach(&reader);
    tokenizer.SetTokenDefinitions(64, 1, 64, 5);

    // The tokenizer has lower-cased every token (ASCII and Latin-1), so byte-wise
    // order counts a word once whatever its letter case, independent of any locale.
    // Sorted once, equal tokens lie together and are counted in one pass.
    // The tokens' bytes lie end to end in one buffer and the sort moves only their
    // places in it: sorting the strings themselves spent most of its time moving them.
    // A place carries the token's first eight bytes as a number (big-endian, zeros
    // after a shorter token): numbers that differ order their tokens as the bytes do,
    // so the bytes are compared only when they are equal.
    struct Piece {
        uint64_t head;
        uint32_t at, length;
    };
    std::string bytes;
    std::vector<Piece> pieces;
    std::string token;
    while (tokenizer.NextToken(token)) {
        uint64_t head = 0;
        for (size_t i = 0; i < 8; ++i)
            head = (head << 8) | (i < token.size() ? static_cast<unsigned char>(token[i]) : 0u);
        pieces.push_back({head, uint32_t(bytes.size()), uint32_t(token.size())});
        bytes += token;
    }
    const char* base = bytes.data();
    auto view = [base](const Piece& p) { return std::string_view(base + p.at, p.length); };
    std::sort(pieces.begin(), pieces.end(), [&view](const Piece& x, const Piece& y) {
        return x.head != y.head ? x.head < y.head : view(x) < view(y);
    });
    TokenCounts counts;
    counts.reserve(pieces.size());
    for (const Piece& p : pieces) {
        const std::string_view t = view(p);
        if (!counts.empty() && std::string_view(counts.back().first) == t)
            ++counts.back().second;
        else
            counts.emplace_back(std::string(t), 1);
    }
    return counts;
}

void AnnoyFilter::TrainMessage(messageReader& reader, int category, int mode)
{
    CritSectLock lock(*this);
    annoyfilter::CheckCategory(category);
    TrainCounts(CountTokens(reader), category, mode, reader.Tag());
}

void AnnoyFilter::TrainCounts(const TokenCounts& counts, int category, int mode, int tag)
{
    CritSectLock lock(*this);
    annoyfilter::CheckCategory(category);
    dictionary& d = GetDictionary();
    const bool countMultiple = cfg.CountMultiple();
    // What this training changes is kept beside the dictionary until it is saved.
    UnsavedCounts& unsaved = m_unsaved[category];
    // Words are added in byte-wise order, as they always were; the index is asked
    // for a few words ahead of the one counted.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < counts.size() && i < 2 * kAhead; ++i)
        d.Prefetch(counts[i].first);
    for (size_t i = 0; i < counts.size() && i < kAhead; ++i)
        d.PrefetchEntry(counts[i].first);
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i + 2 * kAhead < counts.size())
            d.Prefetch(counts[i + 2 * kAhead].first);
        if (i + kAhead < counts.size())
            d.PrefetchEntry(counts[i + kAhead].first);
        const auto& [text, count] = counts[i];
        const uint32_t k = countMultiple ? count : 1;
        if (mode == Remove) {
            // Only what was there is taken back: a count never goes below 0.
            const auto word = d.words.find(text);
            const uint32_t had = word == d.words.end() ? 0 : word->second.n[category];
            d.Remove(text, category, k);
            if (had > 0)
                unsaved.words[text] -= std::min(had, k);
        } else {
            d.Add(text, category, k);
            unsaved.words[text] += k;
        }
    }
    const int totalCategory = tag == dictionaryWord::Junk ? dictionaryWord::Junk : dictionaryWord::Mail;
    uint32_t& total = totalCategory == dictionaryWord::Junk ? d.nJunkMessages : d.nMailMessages;
    const uint32_t totalBefore = total;
    if (mode == Remove)
        total = total < 2 ? 0 : total - 1;
    else
        ++total;
    m_unsaved[totalCategory].messages += int64_t(total) - int64_t(totalBefore);
    RecomputeProbabilities();
    ++m_trainingsSinceSave;
    m_changed = true;
}

void AnnoyFilter::Train(std::istream& message, int category, int mode)
{
    CritSectLock lock(*this);
    const uint32_t start = annoyfilter::TickMs();
    if (const TokenCounts* counts = annoyfilter::RoundTokensOf(this, message)) {
        TrainCounts(*counts, category, mode, category);
    } else {
        messageReader reader(&message, category);
        TrainMessage(reader, category, mode);
    }
    // A slow training step is the sign of an oversized dictionary.
    if (annoyfilter::TickMs() - start > cfg.TrainSpeedLimitMs()) {
        Prune();
        Save();
    }
}

double AnnoyFilter::TrainUntil(std::istream& message, int category, int mode, uint32_t rounds)
{
    auto rewind = [&message] {
        message.clear();
        message.seekg(0);
    };
    rewind();
    // The message's tokens are cut once here rather than in every training and check,
    // unless diagnostics are on (each pass reports what it meets). The stream is still
    // rewound for every pass (a scripted Classify reads it) and ends read through, as
    // the last pass leaves it.
    bool cut = false;
    std::ios::iostate readThrough = std::ios::goodbit;
    TokenCounts counts;
    annoyfilter::RoundTokens tokens{this, &message, &counts};
    const annoyfilter::RoundTokens* outer = annoyfilter::t_roundTokens;
    struct Restore {
        const annoyfilter::RoundTokens* outer;
        ~Restore() { annoyfilter::t_roundTokens = outer; }
    } restore{outer};
    {
        CritSectLock lock(*this);
        if (!m_diagnostics && !GetJunkDiagnosticStream() && !IsJunkFilterVerbose()) {
            annoyfilter::CheckCategory(category);
            messageReader reader(&message, category);
            counts = CountTokens(reader);
            readThrough = message.rdstate();
            cut = true;
        }
    }
    if (cut)
        annoyfilter::t_roundTokens = &tokens;
    double result = -1;
    double previous = -1;
    uint32_t round = 0;
    for (;;) {
        previous = result;
        ++round;
        rewind();
        Train(message, category, mode);
        if (round >= rounds)
            break;
        rewind();
        result = Classify(message);
        if (IsTrainingDone(category, mode, result))
            break;
        // Go on only while the probability rises.
        if (result <= previous)
            break;
    }
    if (cut) {
        message.clear();
        message.seekg(0, std::ios::end);
        message.clear(readThrough);
    }
    return result;
}

bool AnnoyFilter::IsTrainingDone(int category, int mode, double probability)
{
    const double m = MinJunkProb();
    if (mode == Remove) {
        if (category == dictionaryWord::Mail)
            return probability >= m;
        if (category == dictionaryWord::Junk)
            return probability < m;
        return false;
    }
    if (category == dictionaryWord::Mail)
        return probability < m;
    if (category == dictionaryWord::Junk)
        return probability >= m;
    return true;
}

void AnnoyFilter::Prune()
{
    CritSectLock lock(*this);
    dictionary& d = GetDictionary();
    const uint32_t pruneSize = cfg.PruneSize();
    auto small = [&] { return d.BinarySize() < kPruneFloorBytes || d.BinarySize() < pruneSize; };
    if (small())
        return;

    // Each pass takes the words of the oldest timestamp left, least-counted first
    // (ties in byte-wise order), and erases them until the size is below PruneSize.
    // Sorting every word once by (timestamp, total count) and walking that order gives
    // exactly those passes: a pass that stops early is the last one, or the next
    // takes the rest of its timestamp.
    // The words are collected from the map's flat list, whose order is the order of
    // their nodes in memory, not byte-wise; their lengths go beside them, so that
    // playing the passes touches no node.
    const std::vector<dictionaryWordMap::iterator>& words = d.words.Unordered();
    std::vector<annoyfilter::PruneKey> order;
    std::vector<uint32_t> lengths;
    order.reserve(words.size());
    lengths.reserve(words.size());
    for (dictionaryWordMap::iterator it : words) {
        const dictionaryWord& w = it->second;
        order.push_back(annoyfilter::MakePruneKey(
            w.timestamp, uint64_t(w.n[dictionaryWord::Mail]) + w.n[dictionaryWord::Junk], uint32_t(lengths.size())));
        lengths.push_back(uint32_t(std::min<size_t>(it->first.size(), UINT32_MAX - 21)));
    }
    std::sort(order.begin(), order.end());

    // The passes played on the sizes: how many words of the order go, and where a
    // pass stopped early.
    std::vector<size_t> stops;
    bool passed = false;
    auto play = [&] {
        stops.clear();
        uint64_t total = d.BinarySize();
        size_t next = 0;
        while (!(total < kPruneFloorBytes || total < pruneSize) && next < order.size()) {
            passed = true;
            const uint32_t oldest = annoyfilter::PruneKeyTimestamp(order[next]);
            int64_t size = int64_t(total);
            while (next < order.size() && annoyfilter::PruneKeyTimestamp(order[next]) == oldest) {
                const uint32_t length = lengths[annoyfilter::PruneKeyPlace(order[next])];
                size -= int64_t(length) + 21;
                total -= dictionaryWordMap::RecordBytesOf(length);
                ++next;
                if (size < int64_t(pruneSize)) {
                    stops.push_back(next - 1);
                    break;
                }
            }
        }
        return next;
    };
    // Only where a pass stops inside a run of equal timestamp and count does the
    // order within the run decide which words go: such a run is put in byte-wise
    // order and the passes played again, until every stop lies in an ordered run.
    std::vector<size_t> ordered;  // the first index of each run put in order
    size_t next = play();
    for (bool again = true; again;) {
        again = false;
        for (size_t stop : stops) {
            const uint64_t rank = annoyfilter::PruneKeyRank(order[stop]);
            size_t first = stop, last = stop + 1;
            while (first > 0 && annoyfilter::PruneKeyRank(order[first - 1]) == rank)
                --first;
            while (last < order.size() && annoyfilter::PruneKeyRank(order[last]) == rank)
                ++last;
            if (last - first < 2 || std::find(ordered.begin(), ordered.end(), first) != ordered.end())
                continue;
            std::sort(order.begin() + ptrdiff_t(first), order.begin() + ptrdiff_t(last),
                      [&](annoyfilter::PruneKey a, annoyfilter::PruneKey b) {
                          return words[annoyfilter::PruneKeyPlace(a)]->first <
                                 words[annoyfilter::PruneKeyPlace(b)]->first;
                      });
            ordered.push_back(first);
            again = true;
        }
        if (again)
            next = play();
    }
    if (passed)
        m_trainingsSinceSave = m_saveInterval;  // the next due save writes

    std::vector<dictionaryWordMap::iterator> gone;
    gone.reserve(next);
    m_pruned.reserve(m_pruned.size() + next);
    const bool trained =
        !m_unsaved[dictionaryWord::Mail].words.empty() || !m_unsaved[dictionaryWord::Junk].words.empty();
    for (size_t i = 0; i < next; ++i) {
        const dictionaryWordMap::iterator it = words[annoyfilter::PruneKeyPlace(order[i])];
        gone.push_back(it);
        // What the word held when the file was read is taken off another writer's file;
        // what this side trained on it since goes with the word.
        PrunedWord& pruned = m_pruned.emplace_back();
        pruned.text = it->first;
        for (int category : {dictionaryWord::Mail, dictionaryWord::Junk}) {
            int64_t read = it->second.n[category];
            if (trained) {
                auto& unsaved = m_unsaved[category].words;
                const auto known = unsaved.find(it->first);
                if (known != unsaved.end()) {
                    read -= known->second;
                    unsaved.erase(known);
                }
            }
            pruned.n[category] = read;
        }
    }
    d.words.EraseAll(gone);
    RecomputeProbabilities();
    ResetSaveInterval();
    m_changed = true;
}

bool AnnoyFilter::PruneIfDue()
{
    // Under the lock (uncontended it costs little): the size is read while another
    // thread may be training.
    CritSectLock lock(*this);
    const uint32_t size = GetDictionary().BinarySize();
    const uint32_t pruneSize = cfg.PruneSize();
    if (size < kPruneFloorBytes || size < pruneSize + pruneSize / 2)
        return false;
    Prune();
    return true;
}

bool AnnoyFilter::SaveTo(const std::string& path)
{
    CritSectLock lock(*this);
    if (path.empty())
        return false;
    if (!m_changed)
        return true;
    const uint32_t start = annoyfilter::TickMs();
    bool ok = SaveDictionary(path);
    // A slow save is the sign of an oversized dictionary; a failed one is not.
    if (ok && annoyfilter::TickMs() - start > cfg.SaveSpeedLimitMs()) {
        Prune();
        ok = SaveDictionary(path);
    }
    if (ok && cfg.PruneSize() < GetDictionary().BinarySize()) {
        Prune();
        ok = SaveDictionary(path);
    }
    // SaveDictionary has recorded the file's time, reset the counts and cleared the
    // changed flag when it wrote; when it did not, everything stays for the next save.
    if (!ok)
        StartLog::Write("Junk filter: the dictionary " + path + " could not be saved; its changes are kept for the next save");
    return ok;
}

bool AnnoyFilter::MoveDamagedFileAside(std::string& copy)
{
    CritSectLock lock(*this);
    if (!MoveDamagedFilterFileAside(m_damagedPath, copy))
        return false;
    m_damagedCopy = copy;
    return true;
}

bool AnnoyFilter::Save()
{
    CritSectLock lock(*this);
    return SaveTo(m_dictionaryPath);
}

bool AnnoyFilter::SaveIfDue()
{
    CritSectLock lock(*this);
    if (m_trainingsSinceSave < m_saveInterval)
        return false;
    return Save();
}
