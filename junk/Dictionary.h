// The junk filter's words: for every token training has seen, how many legitimate and
// junk messages contained it, its junk probability and when it last changed; beside
// them the two message totals. Words are ordered byte by byte (the file and the
// ranking of tokens depend on that order).
//
// The binary record (all integers little-endian, written byte by byte):
//   1 byte   length of the word (1 to 255)
//   n bytes  the word
//   u32      n[Mail]
//   u32      n[Junk]
//   f64      junk probability (IEEE 754); -1 for insufficient data
//   u32      timestamp, seconds since 1970 (record version 2 and later only)
// The totals travel as the record of the pseudo-word " COUNTS ", which no token can
// equal (tokens hold no blank).
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// The process-wide switch of the junk filter's diagnostics (off at start).
bool IsJunkFilterVerbose();
void SetJunkFilterVerbose(bool on);

// Where the dictionary's diagnostic lines go; none by default.
std::ostream* GetJunkDiagnosticStream();
std::ostream* SetJunkDiagnosticStream(std::ostream* stream);

class dictionaryWord {
public:
    enum Category { Mail = 0, Junk = 1 };

    // Record layout versions: 1 without the timestamp, 2 with it.
    static constexpr uint32_t kCurrentVersion = 2;
    // Longest word a record can hold.
    static constexpr size_t kMaxWordLength = 255;

    dictionaryWord() = default;
    explicit dictionaryWord(const std::string& word) : text(word) {}

    void AddCount(int category, uint32_t k);
    void RemoveCount(int category, uint32_t k);
    uint32_t ResetCount(int category);
    static std::string CategoryName(int category);
    void ComputeProbability(uint32_t nMailMessages, uint32_t nJunkMessages, double mailBias, uint32_t minOccurrences);
    std::string Text() const { return text; }

    // One record in the given layout version. Writing a word of 0 or more than 255
    // bytes fails (its length byte would lie) and writes nothing.
    bool WriteBinary(std::ostream& out, uint32_t version) const;
    bool WriteBinary(std::string& out, uint32_t version) const;
    // False when the stream ended anywhere in the record (the record is not used).
    bool ReadBinary(std::istream& in, uint32_t version);

    std::string text;
    uint32_t n[2] = {0, 0};
    // The probability as last computed; inside a dictionary, read it through
    // dictionary::Probability, which brings it up to date first.
    double junkProbability = -1;
    uint32_t timestamp = 0;
    // The dictionary's round of probabilities junkProbability belongs to.
    uint32_t probabilityRound = 0;
};

// Blocks of one size for the word map's nodes, handed out from chunks and taken back
// onto a free list. A prune frees most nodes at once: from the general heap, that
// many small blocks are merged again when the next large block is freed, which cost
// more than the prune itself. The blocks stay with the pool for the words training
// adds next, and go back to the heap with it.
class WordNodePool {
public:
    WordNodePool() = default;
    WordNodePool(const WordNodePool&) = delete;
    WordNodePool& operator=(const WordNodePool&) = delete;
    ~WordNodePool();

    void* Take(size_t bytes);
    void Give(void* block, size_t bytes);
    // Every block is free again (the map was emptied): the next ones are handed out
    // in address order, so that a map filled anew (a dictionary read back) lies in
    // memory as a fresh one would.
    void Reset();

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        char* base;
        size_t blocks;
    };
    static constexpr size_t kFirstChunkBlocks = 64;
    // Chunks stay below the size the C library maps from the system on its own: those
    // would come and go with every dictionary, page faults and all, where heap blocks
    // are reused.
    static constexpr size_t kMostChunkBytes = 64 * 1024;

    FreeBlock* m_free = nullptr;
    size_t m_blockBytes = 0;  // set by the first Take
    size_t m_stride = 0;
    std::vector<Chunk> m_chunks;
    // Blocks never handed out since the last reset: from this chunk and block on.
    size_t m_nextChunk = 0;
    size_t m_nextBlock = 0;
};

// The word map's allocator: single nodes from the map's pool, anything else (and
// blocks of another size) from the heap.
template <class T>
class WordNodeAllocator {
public:
    using value_type = T;
    explicit WordNodeAllocator(WordNodePool* pool) : m_pool(pool) {}
    template <class U>
    WordNodeAllocator(const WordNodeAllocator<U>& other) : m_pool(other.Pool())
    {
    }
    T* allocate(size_t n)
    {
        return n == 1 ? static_cast<T*>(m_pool->Take(sizeof(T))) : static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1)
            m_pool->Give(p, sizeof(T));
        else
            ::operator delete(p);
    }
    WordNodePool* Pool() const { return m_pool; }
    friend bool operator==(const WordNodeAllocator& a, const WordNodeAllocator& b) { return a.m_pool == b.m_pool; }

private:
    WordNodePool* m_pool;
};

// The words by text (std::string compares as unsigned bytes: the byte-wise order the
// file needs), with the bytes their records take in the file kept as a running total:
// the size checks after every training and in every prune pass then cost nothing.
// A word of 0 or more than 255 bytes takes no bytes (it cannot be written).
//
// Beside the ordered map, a hash index finds a word in constant time (a message's
// tokens are looked up one by one) and a flat list of the words lets the
// probabilities be recomputed without walking the tree: both matter once the
// dictionary holds a hundred thousand words.
class dictionaryWordMap {
public:
    using Map = std::map<std::string, dictionaryWord, std::less<std::string>,
                         WordNodeAllocator<std::pair<const std::string, dictionaryWord>>>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    dictionaryWordMap() = default;
    dictionaryWordMap(const dictionaryWordMap& other)
        : m_words(other.m_words, Map::allocator_type(&m_nodes)), m_round(other.m_round)
    {
        Reindex();
    }
    dictionaryWordMap& operator=(const dictionaryWordMap& other)
    {
        if (this != &other) {
            clear();
            m_words = other.m_words;
            m_round = other.m_round;
            Reindex();
        }
        return *this;
    }

    dictionaryWord& operator[](const std::string& word)
    {
        auto found = find(word);
        if (found != m_words.end())
            return found->second;
        return emplace(word, dictionaryWord()).first->second;
    }
    // A word added keeps the probability it comes with until the next round.
    std::pair<iterator, bool> emplace(const std::string& word, const dictionaryWord& w)
    {
        auto result = m_words.emplace(word, w);
        if (result.second) {
            result.first->second.probabilityRound = m_round;
            Added(result.first);
        }
        return result;
    }
    size_t erase(const std::string& word)
    {
        auto it = find(word);
        if (it == m_words.end())
            return 0;
        erase(it);
        return 1;
    }
    iterator erase(iterator it);
    // Erases these words (each given once). The index is rebuilt from the words left
    // afterwards, which costs less than mending it word by word when many go.
    void EraseAll(const std::vector<iterator>& gone);
    void clear()
    {
        m_table.clear();
        m_used = 0;
        m_list.clear();
        m_words.clear();
        m_nodes.Reset();
        m_bytes = 0;
    }

    iterator find(const std::string& word)
    {
        const Slot* at = FindSlot(word);
        return at ? at->word : m_words.end();
    }
    const_iterator find(const std::string& word) const
    {
        const Slot* at = FindSlot(word);
        return at ? const_iterator(at->word) : m_words.end();
    }
    dictionaryWord& at(const std::string& word) { return m_words.at(word); }
    const dictionaryWord& at(const std::string& word) const { return m_words.at(word); }
    size_t count(const std::string& word) const { return FindSlot(word) ? 1 : 0; }
    // Starts loading the index slot where the word's look-up begins. A caller that
    // knows the words it looks up next asks a few ahead: a look-up of a large
    // dictionary otherwise spends most of its time waiting for that memory.
    // The second step, a few words later: the word's entry where the slot (loaded
    // by then) points, for the word that lives there.
    void Prefetch(std::string_view word) const
    {
        if (!m_table.empty())
            __builtin_prefetch(&m_table[Hash(word) & (m_table.size() - 1)]);
    }
    void PrefetchEntry(std::string_view word) const
    {
        if (m_table.empty())
            return;
        const Slot& slot = m_table[Hash(word) & (m_table.size() - 1)];
        if (slot.place != kEmpty)
            __builtin_prefetch(&*slot.word);
    }
    size_t size() const { return m_words.size(); }
    bool empty() const { return m_words.empty(); }
    iterator begin() { return m_words.begin(); }
    iterator end() { return m_words.end(); }
    const_iterator begin() const { return m_words.begin(); }
    const_iterator end() const { return m_words.end(); }
    Map::reverse_iterator rbegin() { return m_words.rbegin(); }
    Map::reverse_iterator rend() { return m_words.rend(); }
    Map::const_reverse_iterator rbegin() const { return m_words.rbegin(); }
    Map::const_reverse_iterator rend() const { return m_words.rend(); }

    // Every word, in no particular order.
    template <class F>
    void ForEachUnordered(F f)
    {
        for (iterator it : m_list)
            f(it->second);
    }
    // Every entry, in no particular order: cheaper to walk than the map, whose nodes
    // lie in memory in the order the words came, not in the map's.
    const std::vector<iterator>& Unordered() const { return m_list; }

    // The round of probabilities the words' stored ones are measured against.
    uint32_t Round() const { return m_round; }
    void SetRound(uint32_t round) { m_round = round; }

    // The records' bytes in the file, the totals' record excluded.
    uint64_t RecordBytesTotal() const { return m_bytes; }
    static uint64_t RecordBytes(const std::string& word) { return RecordBytesOf(word.size()); }
    static uint64_t RecordBytesOf(size_t length)
    {
        return length == 0 || length > dictionaryWord::kMaxWordLength ? 0 : length + 21;
    }

private:
    void Added(iterator it)
    {
        Insert(it, m_list.size());
        m_list.push_back(it);
        m_bytes += RecordBytes(it->first);
    }
    void Reindex();

    WordNodePool m_nodes;
    Map m_words{Map::allocator_type(&m_nodes)};
    // The hash index: open addressing with linear probing in a table at most half
    // full. A slot holds the key's hash, the word (map nodes never move) and its
    // place in m_list; a look-up touches the slot and the word's node, no more.
    struct Slot {
        size_t hash = 0;
        iterator word;
        size_t place = kEmpty;
    };
    static constexpr size_t kEmpty = SIZE_MAX;
    static size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }
    const Slot* FindSlot(std::string_view key) const;
    Slot* FindSlot(std::string_view key) { return const_cast<Slot*>(std::as_const(*this).FindSlot(key)); }
    void Insert(iterator word, size_t place);
    void Grow(size_t words);

    std::vector<Slot> m_table;
    size_t m_used = 0;
    std::vector<iterator> m_list;
    uint64_t m_bytes = 0;
    uint32_t m_round = 0;
};

// A word's probability depends on the two message totals, so every training changes
// nearly every word's. Computing them all after each training cost more than the rest
// of the training of a large dictionary; instead ComputeProbabilities starts a new
// round with its inputs, and a word's probability is computed from them when it is
// read (Probability: a message's tokens, the words written to a file). The results
// are those a computation of every word at ComputeProbabilities gives: the counting
// operations below bring a word up to date before they change its counts, so a word
// counted after a round still has the probability of that round until the next.
class dictionary {
public:
    static constexpr const char* kCountsWord = " COUNTS ";
    static constexpr uint32_t kCountsRecordBytes = 8 + 21;

    void Add(const dictionaryWord& w, int category);
    void Remove(const dictionaryWord& w, int category);
    // The same for k of the word text in the category: Add brings a word the
    // dictionary lacks in with that count alone; Remove leaves it out.
    void Add(const std::string& text, int category, uint32_t k);
    void Remove(const std::string& text, int category, uint32_t k);
    void ResetCategory(int category);
    // A new round of probabilities from these inputs.
    void ComputeProbabilities(uint32_t nMail, uint32_t nJunk, double mailBias, uint32_t minOccurrences);
    // The word's probability in the current round; the word must be one of this
    // dictionary's.
    double Probability(const dictionaryWord& w) const
    {
        if (w.probabilityRound != words.Round())
            Refresh(const_cast<dictionaryWord&>(w));
        return w.junkProbability;
    }
    dictionaryWord& Entry(const std::string& word);
    // See dictionaryWordMap::Prefetch.
    void Prefetch(std::string_view word) const { words.Prefetch(word); }
    void PrefetchEntry(std::string_view word) const { words.PrefetchEntry(word); }
    void MergeWord(const dictionaryWord& r);
    void Erase(const std::string& word);
    uint32_t OldestWords(std::deque<dictionaryWord>& out) const;
    // Bytes the records take in the file (header excluded), the totals' record
    // included; kept as the words change.
    uint32_t BinarySize() const { return static_cast<uint32_t>(kCountsRecordBytes + words.RecordBytesTotal()); }

    // The " COUNTS " record, then every word in map order, in the given version.
    void ExportBinary(std::ostream& out, uint32_t version) const;
    // The same appended to bytes in memory.
    void ExportBinary(std::string& out, uint32_t version) const;
    // Empties the dictionary and reads it back; false when the first record is not
    // " COUNTS " (the dictionary stays empty). A truncated last record is dropped;
    // `complete` tells whether the stream ended exactly after a record.
    bool ImportBinary(std::istream& in, uint32_t version, bool* complete = nullptr);

    size_t Size() const { return words.size(); }
    void Clear()
    {
        words.clear();
        nMailMessages = nJunkMessages = 0;
    }

    dictionaryWordMap words;
    uint32_t nMailMessages = 0;
    uint32_t nJunkMessages = 0;

private:
    void Refresh(dictionaryWord& w) const;
    // The word's entry, brought up to date before its counts change; null when absent.
    dictionaryWord* Counted(const std::string& text);

    // The inputs of the current round.
    uint32_t m_roundMail = 0;
    uint32_t m_roundJunk = 0;
    double m_roundBias = 1;
    uint32_t m_roundMinOccurrences = 0;
};
