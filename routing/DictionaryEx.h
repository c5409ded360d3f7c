// What the content classifier has learnt: its categories (one per zone, named by the
// zone id; names compare without regard to case), the messages and token occurrences
// trained into each, and for every word its count and its probability in each
// category. A word's probability for a category weighs that category against all
// the others together; -1 means too little data. Probabilities are only as fresh as
// the last ComputeProbabilities: training changes counts, not probabilities.
//
// The body of the classifier's file (all integers u32 little-endian; a short string
// is a length byte and that many bytes):
//   short string "zf3"
//   u32 n, u32 total messages, n × u32 message counts, n × u32 token counts
//   n short strings: the category names
//   per word, in byte-wise order: short string text, u32 m, m × u32 counts
// FileSize is the number of bytes after the tag. Older bodies "zf2" (no total) and
// "zf1" (no total, no token counts, each word followed by m f64 probabilities) are
// read too.
//
// No lock of its own: the classifier's lock guards every use (see SetOwnerLockCheck).
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class DictionaryWordEx {
public:
    DictionaryWordEx() = default;
    explicit DictionaryWordEx(std::string text) : text(std::move(text)) {}
    virtual ~DictionaryWordEx() = default;
    DictionaryWordEx(const DictionaryWordEx&) = default;
    DictionaryWordEx& operator=(const DictionaryWordEx&) = default;
    DictionaryWordEx(DictionaryWordEx&&) = default;
    DictionaryWordEx& operator=(DictionaryWordEx&&) = default;

    // The number of categories the word has counts for.
    uint32_t Categories() const { return uint32_t(counts.size()); }
    // m categories, every count 0 and every probability -1.
    void Allocate(uint32_t m);
    // ZoneFilterError unless the index is below m.
    void CheckCategory(uint32_t index) const;
    void AddCategory();
    void RemoveCategory(uint32_t index);
    // Sets probability i from the word's counts: N the messages of category i, A
    // those of all the others; bias weighs the word's count in i; a word counted
    // fewer than minimum times (count in i weighed) is too rare (-1).
    void ComputeProbability(uint32_t i, uint32_t N, uint32_t A, double bias, uint32_t minimum);
    // The sum of the counts, at most 4294967295.
    uint32_t Total() const;

    // One word record; Read false when the stream ended inside it. ReadWithProbabilities
    // reads the oldest layout's record.
    void Write(std::ostream& out) const;
    bool Read(std::istream& in);
    bool ReadWithProbabilities(std::istream& in);

    std::string text;
    std::vector<uint32_t> counts;
    std::vector<double> probabilities;
};

class DictionaryEx : public std::map<std::string, DictionaryWordEx> {
public:
    DictionaryEx() = default;
    virtual ~DictionaryEx() = default;

    uint32_t CategoryCount() const { return uint32_t(names.size()); }
    // No words, no categories.
    void Clear();
    // n categories with counts 0, total 0 and empty names; the words are kept.
    void SetCategoryCount(uint32_t n);
    // The sum of the message counts.
    uint32_t TotalMessages() const;
    void CheckCategory(uint32_t index) const;
    // The first category of that name (without case); -1 when none.
    int FindCategory(const std::string& name) const;
    std::string GetCategoryName(uint32_t index) const;
    // The category of that name, appended (every word with it) when absent.
    uint32_t AddCategory(const std::string& name);
    // Later categories move down by one, in every word too.
    void RemoveCategory(uint32_t index);
    // The first category of the old name (without case) takes the new name; false
    // when none has it.
    bool RenameCategory(const std::string& oldName, const std::string& newName);
    // Adds k to the word's count in the category; a new word has every other count 0.
    void AddWordCount(const std::string& text, uint32_t index, uint32_t k);
    // Takes k away, stopping at 0; an absent word stays absent, a word at 0 stays.
    void RemoveWordCount(const std::string& text, uint32_t index, uint32_t k);
    // Every probability of every word; bias applies to the biased category only (-1:
    // none).
    void ComputeProbabilities(int biasedIndex, double bias, uint32_t minimum);
    // Keeps the words whose total is above the threshold (with threshold 0 the words
    // with any count), then drops the categories without messages.
    void Prune(uint32_t threshold);
    // The smallest total of any word; 4294967295 without words.
    uint32_t MinWordTotal() const;
    // The body's size after its tag: exactly what Write writes after it. Kept as the
    // words change, so that asking costs no walk of the words: words are added,
    // replaced and removed only through the operations here.
    uint32_t FileSize() const;
    // Inserts a copy, replacing a word of the same text.
    void PutWord(const DictionaryWordEx& word);
    // Exchanges words, categories and counts with the other dictionary; each keeps
    // its owner's lock check.
    void Swap(DictionaryEx& other);

    void Write(std::ostream& out) const;
    // Empties the dictionary and reads a body; false (and empty) when the tag is
    // missing or unknown or the body ends before its names. Words are read until the
    // stream ends; a record cut short is dropped, and each word gets one count per
    // category (missing counts 0, extra ones dropped).
    bool Read(std::istream& in);

    uint32_t total = 0;  // as last set by the classifier or read from the file
    std::vector<uint32_t> messageCounts;
    std::vector<uint32_t> tokenCounts;
    std::vector<std::string> names;

    // Debug builds check on every change that the owner's lock is held; the content
    // classifier installs its check.
    using LockCheck = std::function<bool()>;
    void SetOwnerLockCheck(LockCheck check) { m_ownerLocked = std::move(check); }

private:
    void AssertOwnerLocked() const;
    bool Failed();
    void Count(const DictionaryWordEx& word, int sign);
    LockCheck m_ownerLocked;
    uint64_t m_wordBytes = 0;   // the words' records without their counts
    uint64_t m_countSlots = 0;  // the counts of all words
};
