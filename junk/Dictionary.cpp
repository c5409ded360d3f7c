/*
 * Holds words with their mail and junk counts, rates each word's junk probability and converts the
 * whole to file records and back. Ratings are worked out late: ComputeProbabilities only stores
 * totals and starts a new round, and Refresh later brings single words up to it, so code that
 * changes the counts of a stored word or exports it calls Probability first. dictionaryWordMap
 * keeps a hash table and a list beside its words, and the three must change together. WordNodePool
 * cuts equal-sized blocks from larger chunks.
 */
#include "junk/Dictionary.h"

#include "junk/AnnoyFilterError.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace junkdict {

std::atomic<bool> g_verbose{false};
std::atomic<std::ostream*> g_diagnostics{nullptr};

uint32_t Now()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

void CheckCategory(int category)
{
    if (category != dictionaryWord::Mail && category != dictionaryWord::Junk)
        throw AnnoyFilterError("cat==Mail||cat==Junk");
}

void PutU32(std::string& out, uint32_t v)
{
    // Shifts fix the byte order whatever the host's: 1000000 (0x000F4240) becomes 40 42 0F 00.
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

bool GetU32(std::istream& in, uint32_t& v)
{
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

void PutF64(std::string& out, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(v >> (8 * i));
    out.append(b, 8);
}

bool GetF64(std::istream& in, double& d)
{
    unsigned char b[8];
    if (!in.read(reinterpret_cast<char*>(b), 8))
        return false;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(b[i]) << (8 * i);
    std::memcpy(&d, &v, 8);
    return true;
}

void Diagnose(const char* text)
{
    // Read once, so that a concurrent SetJunkDiagnosticStream cannot make the pointer null between
    // the test and the write.
    std::ostream* out = g_diagnostics.load();
    if (out && IsJunkFilterVerbose())
        *out << text << '\n';
}

} // namespace junkdict

bool IsJunkFilterVerbose()
{
    return junkdict::g_verbose.load();
}

void SetJunkFilterVerbose(bool on)
{
    junkdict::g_verbose = on;
}

std::ostream* GetJunkDiagnosticStream()
{
    return junkdict::g_diagnostics.load();
}

std::ostream* SetJunkDiagnosticStream(std::ostream* stream)
{
    return junkdict::g_diagnostics.exchange(stream);
}

// ---- dictionaryWord ----

void dictionaryWord::AddCount(int category, uint32_t k)
{
    junkdict::CheckCategory(category);
    n[category] += k;
    timestamp = junkdict::Now();
}

void dictionaryWord::RemoveCount(int category, uint32_t k)
{
    junkdict::CheckCategory(category);
    // The counts are unsigned, so taking 5 from 2 has to stop at 0 instead of wrapping to about
    // four billion.
    n[category] = n[category] < k ? 0 : n[category] - k;
    timestamp = junkdict::Now();
}

uint32_t dictionaryWord::ResetCount(int category)
{
    junkdict::CheckCategory(category);
    n[category] = 0;
    timestamp = junkdict::Now();
    // What is left is the other category's count; 0 means the word carries no counts any more.
    return n[Mail] + n[Junk];
}

std::string dictionaryWord::CategoryName(int category)
{
    switch (category) {
    case Mail: return "mail";
    case Junk: return "junk";
    default: return "unknown";
    }
}

void dictionaryWord::ComputeProbability(uint32_t nMailMessages, uint32_t nJunkMessages, double mailBias,
                                        uint32_t minOccurrences)
{
    const double m = n[Mail], j = n[Junk];
    // Too few occurrences leave the word unrated; -1 lies outside the 0.01 to 0.99 of real
    // ratings.
    if (double(minOccurrences) > mailBias * m + j) {
        junkProbability = -1;
        return;
    }
    const double M = nMailMessages ? nMailMessages : 1;
    const double J = nJunkMessages ? nJunkMessages : 1;
    // A word can occur more often than there are messages, so both rates are capped at 1.
    const double pJ = std::min(j / J, 1.0);
    const double pM = std::min(mailBias * m / M, 1.0);
    const double c = pJ / (pJ + pM);
    // With minOccurrences 0 a word without counts gives 0 / 0, a NaN, which is rated 0.01.
    if (std::isnan(c) || c <= 0.01)
        junkProbability = 0.01;
    else if (c >= 0.99)
        junkProbability = 0.99;
    else
        junkProbability = c;
}

// A version-2 record is 21 bytes plus the text, so a 5-letter word takes 26. Unfit text is refused
// before anything is appended.
bool dictionaryWord::WriteBinary(std::string& out, uint32_t version) const
{
    if (text.empty() || text.size() > kMaxWordLength)
        return false;
    out += static_cast<char>(text.size());
    out += text;
    junkdict::PutU32(out, n[Mail]);
    junkdict::PutU32(out, n[Junk]);
    junkdict::PutF64(out, junkProbability);
    if (version > 1)
        junkdict::PutU32(out, timestamp);
    return true;
}

bool dictionaryWord::WriteBinary(std::ostream& out, uint32_t version) const
{
    std::string bytes;
    if (!WriteBinary(bytes, version))
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

// False both at the end of the stream and for a record cut short. Fields read by then are already
// overwritten, so the word must not be used after a failure.
bool dictionaryWord::ReadBinary(std::istream& in, uint32_t version)
{
    int length = in.get();
    if (length == std::char_traits<char>::eof())
        return false;
    text.assign(static_cast<size_t>(length), '\0');
    if (length > 0 && !in.read(text.data(), length))
        return false;
    if (!junkdict::GetU32(in, n[Mail]) || !junkdict::GetU32(in, n[Junk]) || !junkdict::GetF64(in, junkProbability))
        return false;
    if (version > 1 && !junkdict::GetU32(in, timestamp))
        return false;
    return true;
}

// ---- WordNodePool ----

WordNodePool::~WordNodePool()
{
    for (const Chunk& chunk : m_chunks)
        ::operator delete(chunk.base);
}

void* WordNodePool::Take(size_t bytes)
{
    if (m_blockBytes == 0) {
        // The first request fixes the block size. It must hold at least a FreeBlock, because a
        // returned block stores the free-list link in its own bytes.
        m_blockBytes = std::max(bytes, sizeof(FreeBlock));
        // Blocks keep the alignment operator new gives the chunk.
        constexpr size_t align = alignof(std::max_align_t);
        m_stride = (m_blockBytes + align - 1) / align * align;
    }
    // Give makes the same comparison, so a block must be returned with the size it was requested
    // with.
    if (bytes != m_blockBytes)
        return ::operator new(bytes);
    if (FreeBlock* block = m_free) {
        m_free = block->next;
        return block;
    }
    // After Reset, the chunks already owned are filled again in this way before a new one is
    // allocated.
    while (m_nextChunk < m_chunks.size() && m_nextBlock == m_chunks[m_nextChunk].blocks) {
        ++m_nextChunk;
        m_nextBlock = 0;
    }
    if (m_nextChunk == m_chunks.size()) {
        const size_t most = std::max<size_t>(1, kMostChunkBytes / m_stride);
        const size_t blocks = std::min(m_chunks.empty() ? kFirstChunkBlocks : m_chunks.back().blocks * 2, most);
        m_chunks.push_back(Chunk{static_cast<char*>(::operator new(m_stride * blocks)), blocks});
        m_nextBlock = 0;
    }
    return m_chunks[m_nextChunk].base + m_stride * m_nextBlock++;
}

void WordNodePool::Give(void* block, size_t bytes)
{
    if (bytes != m_blockBytes) {
        ::operator delete(block);
        return;
    }
    auto* free = static_cast<FreeBlock*>(block);
    free->next = m_free;
    m_free = free;
}

// Offers the blocks of all chunks anew, so none may still be in use. The free list has to go, as
// its blocks lie in those chunks and would be handed out twice.
void WordNodePool::Reset()
{
    m_free = nullptr;
    m_nextChunk = 0;
    m_nextBlock = 0;
}

// ---- dictionaryWordMap ----

const dictionaryWordMap::Slot* dictionaryWordMap::FindSlot(std::string_view key) const
{
    if (m_table.empty())
        return nullptr;
    const size_t mask = m_table.size() - 1;
    const size_t hash = Hash(key);
    // Linear probing; the table size is a power of two, so the mask wraps the index. The loop ends
    // because Grow keeps at least half the slots empty.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_table[i];
        if (slot.place == kEmpty)
            return nullptr;
        if (slot.hash == hash && slot.word->first == key)
            return &slot;
    }
}

// Keeps two slots or more per word: 8 words fit in 16 slots, the ninth needs 18 and gets 32.
// Entries move by their stored hash, since their home slot depends on the mask.
void dictionaryWordMap::Grow(size_t words)
{
    size_t capacity = 16;
    while (capacity < words * 2)
        capacity *= 2;
    if (capacity <= m_table.size())
        return;
    std::vector<Slot> old;
    old.swap(m_table);
    m_table.resize(capacity);
    const size_t mask = capacity - 1;
    for (const Slot& slot : old) {
        if (slot.place == kEmpty)
            continue;
        size_t i = slot.hash & mask;
        while (m_table[i].place != kEmpty)
            i = (i + 1) & mask;
        m_table[i] = slot;
    }
}

// Makes no search for an equal key, so the word must not be in the table yet. Grow comes first
// because it changes the mask.
void dictionaryWordMap::Insert(iterator word, size_t place)
{
    Grow(m_used + 1);
    const size_t mask = m_table.size() - 1;
    const size_t hash = Hash(word->first);
    size_t i = hash & mask;
    while (m_table[i].place != kEmpty)
        i = (i + 1) & mask;
    m_table[i] = Slot{hash, word, place};
    ++m_used;
}

// The iterator must point to a word of this map, as the slot is used untested. The word itself
// goes last, because its text is needed until then.
dictionaryWordMap::iterator dictionaryWordMap::erase(iterator it)
{
    Slot* slot = FindSlot(it->first);
    // Read now, because the shift below may overwrite this slot.
    const size_t place = slot->place;
    // Backward-shift deletion: later slots of the same probe run move up, so that no
    // look-up stops early at the hole.
    const size_t mask = m_table.size() - 1;
    size_t hole = size_t(slot - m_table.data());
    // With homes 3, 3 and 4 in slots 3, 4 and 5, erasing slot 3 moves the other two up by one and
    // empties slot 5. An entry with home 5 in slot 5 would stay, as no look-up for it starts
    // earlier.
    for (size_t j = (hole + 1) & mask; m_table[j].place != kEmpty; j = (j + 1) & mask) {
        const size_t home = m_table[j].hash & mask;
        // The entry may fill the hole when its home is not cyclically in (hole, j].
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            m_table[hole] = m_table[j];
            hole = j;
        }
    }
    m_table[hole] = Slot();
    --m_used;

    // The last word of the list takes the erased word's place.
    iterator last = m_list.back();
    m_list.pop_back();
    // If the erased word was itself last, pop_back has already removed it, and the index place
    // would be past the end.
    if (last != it) {
        m_list[place] = last;
        FindSlot(last->first)->place = place;
    }
    m_bytes -= RecordBytes(it->first);
    return m_words.erase(it);
}

// One rebuild replaces a table shift per word. Until Reindex runs, table and list still refer to
// erased words, so no look-up may come between, and no iterator may be listed twice.
void dictionaryWordMap::EraseAll(const std::vector<iterator>& gone)
{
    for (iterator it : gone)
        m_words.erase(it);
    Reindex();
}

void dictionaryWordMap::Reindex()
{
    // The table keeps its allocation: after a prune it is rebuilt at once, and a
    // fresh block of that size would cost more in page faults than the rebuild.
    std::fill(m_table.begin(), m_table.end(), Slot());
    m_used = 0;
    m_list.clear();
    m_bytes = 0;
    Grow(m_words.size());
    m_list.reserve(m_words.size());
    for (auto it = m_words.begin(); it != m_words.end(); ++it)
        Added(it);
}

// ---- dictionary ----

void dictionary::Add(const dictionaryWord& w, int category)
{
    if (category != dictionaryWord::Mail && category != dictionaryWord::Junk)
        throw AnnoyFilterError("cat == dictionaryWord::Mail || cat == dictionaryWord::Junk");
    if (dictionaryWord* known = Counted(w.text)) {
        known->AddCount(category, w.n[category]);
        return;
    }
    dictionaryWord copy = w;
    copy.timestamp = junkdict::Now();
    words.emplace(w.text, copy);
}

void dictionary::Add(const std::string& text, int category, uint32_t k)
{
    if (category != dictionaryWord::Mail && category != dictionaryWord::Junk)
        throw AnnoyFilterError("cat == dictionaryWord::Mail || cat == dictionaryWord::Junk");
    if (dictionaryWord* known = Counted(text)) {
        known->AddCount(category, k);
        return;
    }
    dictionaryWord w(text);
    w.n[category] = k;
    w.timestamp = junkdict::Now();
    words.emplace(text, w);
}

void dictionary::Remove(const dictionaryWord& w, int category) { Remove(w.text, category, w.n[category]); }

// An unknown word is ignored, and a word whose counts drop to 0 stays in the dictionary.
void dictionary::Remove(const std::string& text, int category, uint32_t k)
{
    if (dictionaryWord* known = Counted(text))
        known->RemoveCount(category, k);
}

dictionaryWord* dictionary::Counted(const std::string& text)
{
    auto it = words.find(text);
    if (it == words.end())
        return nullptr;
    // Must precede any change of the counts: Refresh uses the counts of the moment, and would
    // otherwise mix the round's message totals with newer counts.
    Probability(it->second);
    return &it->second;
}

void dictionary::ResetCategory(int category)
{
    std::ostream* out = junkdict::g_diagnostics.load();
    if (out && IsJunkFilterVerbose())
        *out << "Resetting counts for category " << dictionaryWord::CategoryName(category) << '\n';
    for (auto& entry : words) {
        Probability(entry.second);
        entry.second.ResetCount(category);
    }
}

// Touches no word unless the round number wraps, so the cost does not grow with the dictionary.
void dictionary::ComputeProbabilities(uint32_t nMail, uint32_t nJunk, double mailBias, uint32_t minOccurrences)
{
    uint32_t round = words.Round() + 1;
    if (round == 0) {
        // After four billion rounds the numbers come round again: no word's old round
        // may pass for the new one.
        words.ForEachUnordered([](dictionaryWord& w) { w.probabilityRound = 0; });
        round = 1;
    }
    m_roundMail = nMail;
    m_roundJunk = nJunk;
    m_roundBias = mailBias;
    m_roundMinOccurrences = minOccurrences;
    words.SetRound(round);
}

void dictionary::Refresh(dictionaryWord& w) const
{
    w.ComputeProbability(m_roundMail, m_roundJunk, m_roundBias, m_roundMinOccurrences);
    w.probabilityRound = words.Round();
}

dictionaryWord& dictionary::Entry(const std::string& word)
{
    return words[word];
}

// Adds up the counts of a known word, 3 and 4 giving 7, and keeps its timestamp; a new word is
// taken over whole.
void dictionary::MergeWord(const dictionaryWord& r)
{
    auto it = words.find(r.text);
    if (it != words.end()) {
        Probability(it->second);
        it->second.n[dictionaryWord::Mail] += r.n[dictionaryWord::Mail];
        it->second.n[dictionaryWord::Junk] += r.n[dictionaryWord::Junk];
        return;
    }
    words.emplace(r.text, r);
}

void dictionary::Erase(const std::string& word)
{
    words.erase(word);
}

// An older word discards those collected so far: timestamps 50, 40, 60, 40 leave the two 40s. An
// empty dictionary gives 0xFFFFFFFF and leaves the passed list as it was.
uint32_t dictionary::OldestWords(std::deque<dictionaryWord>& out) const
{
    uint32_t oldest = 0xFFFFFFFF;
    for (const auto& entry : words) {
        uint32_t t = entry.second.timestamp;
        if (t < oldest) {
            oldest = t;
            out.clear();
            out.push_back(entry.second);
        } else if (t == oldest) {
            out.push_back(entry.second);
        }
    }
    return oldest;
}

void dictionary::ExportBinary(std::ostream& out, uint32_t version) const
{
    std::string bytes;
    ExportBinary(bytes, version);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void dictionary::ExportBinary(std::string& out, uint32_t version) const
{
    out.reserve(out.size() + 64 + words.size() * 40);  // a word is rarely longer than 19 bytes
    junkdict::Diagnose("Exporting dictionary to binary file.");
    // The message totals travel as a word record, which must come first because ImportBinary
    // rejects a file that starts otherwise.
    dictionaryWord counts(kCountsWord);
    counts.n[dictionaryWord::Mail] = nMailMessages;
    counts.n[dictionaryWord::Junk] = nJunkMessages;
    counts.junkProbability = -1;
    counts.timestamp = junkdict::Now();
    counts.WriteBinary(out, version);
    for (const auto& entry : words) {
        Probability(entry.second);
        entry.second.WriteBinary(out, version);
    }
}

// True needs only a readable counts record: a file cut off later still yields the words before the
// cut, and just the complete flag tells the difference.
bool dictionary::ImportBinary(std::istream& in, uint32_t version, bool* complete)
{
    Clear();
    if (complete)
        *complete = false;
    junkdict::Diagnose("Importing dictionary from binary file.");
    dictionaryWord record;
    if (!record.ReadBinary(in, version) || record.text != kCountsWord)
        return false;
    nMailMessages = record.n[dictionaryWord::Mail];
    nJunkMessages = record.n[dictionaryWord::Junk];
    bool clean = false;
    for (;;) {
        // Looking ahead at a record boundary tells a proper end from a cut record, since
        // ReadBinary returns false for both.
        if (in.peek() == std::char_traits<char>::eof()) {
            clean = true;
            break;
        }
        dictionaryWord w;
        if (!w.ReadBinary(in, version))
            break;  // a truncated last record is dropped
        MergeWord(w);
    }
    if (complete)
        *complete = clean;
    return true;
}
