/*
 * Keeps a dictionary of words with one count per category, turns the counts into per-category
 * probabilities, and loads and stores it all as a binary stream. Each word's counts and
 * probabilities run parallel to the dictionary's messageCounts, tokenCounts and names, so adding
 * or removing a category has to touch every word. Probabilities are not written; after reading a
 * current file they are -1 until ComputeProbabilities runs. Two running totals, kept by Count,
 * give FileSize the words' share. Changes to the dictionary expect the owner's lock to be held.
 */
#include "routing/DictionaryEx.h"

#include "base/Format.h"
#include "routing/ZoneFilterError.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

ZoneFilterError ZoneFilterError::OutOfRange(uint32_t index, uint32_t count)
{
    return ZoneFilterError(FormatMsg(13840, index, count));
}

namespace dictionaryex {

constexpr uint32_t kAllOnes = std::numeric_limits<uint32_t>::max();

// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void PutU32(std::ostream& out, uint32_t value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.write(bytes, 4);
}

bool GetU32(std::istream& in, uint32_t& value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool GetF64(std::istream& in, double& value)
{
    unsigned char bytes[8];
    if (!in.read(reinterpret_cast<char*>(bytes), 8))
        return false;
    uint64_t bits = 0;
    // Byte 7 goes in first and ends up highest, which undoes the lowest-first order of the file;
    // the bits are then copied into the double unchanged.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    std::memcpy(&value, &bits, 8);
    return true;
}

// The length byte is the low 8 bits of the length; that many bytes follow. Names
// (zone ids) and words (tokens of at most 64 bytes) stay far below 256.
void PutShortString(std::ostream& out, const std::string& text)
{
    // The same cut length is written and used, so the stream stays readable even for a long text:
    // 300 bytes give length 44 and the first 44 bytes.
    const unsigned char length = static_cast<unsigned char>(text.size());
    out.put(char(length));
    out.write(text.data(), length);
}

bool GetShortString(std::istream& in, std::string& text)
{
    // get returns 0 to 255 or eof, so a length byte of 255 is not mistaken for the end of the
    // stream.
    const int length = in.get();
    if (length == std::char_traits<char>::eof())
        return false;
    text.assign(size_t(length), '\0');
    return length == 0 || bool(in.read(text.data(), length));
}

uint32_t Clamp(uint64_t value)
{
    return value > kAllOnes ? kAllOnes : uint32_t(value);
}

// Added up in 64 bits, so 32-bit counts do not wrap; callers that need 32 bits pass the result
// through Clamp.
uint64_t Sum(const std::vector<uint32_t>& values)
{
    uint64_t sum = 0;
    for (uint32_t v : values)
        sum += v;
    return sum;
}

// The probability of a word with count c in a category of N messages against a in
// the others' A messages.
double Probability(double c, double a, uint32_t N, uint64_t A, double bias, uint32_t minimum)
{
    // With c=3, a=1, N=10, A=40, bias 1 and minimum 3: x + a is 4, so the word is frequent enough;
    // pC is 0.3, pO is 0.025 and q is about 0.92. With bias 2, pC is 0.6 and q is 0.96. The bias
    // thus also helps a word reach the minimum.
    const double x = bias * c;
    // -1 is no probability but the mark of a word too rare to judge.
    if (double(minimum) > a + x)
        return -1;
    const double nC = N == 0 ? 1.0 : double(N);
    const double nO = A == 0 ? 1.0 : double(A);
    // A count may exceed the number of messages, above all once biased, so each rate is capped at
    // 1.
    const double pC = std::min(x / nC, 1.0);
    const double pO = std::min(a / nO, 1.0);
    const double q = pC / (pC + pO);
    if (!(q > 0.01))  // also the 0/0 of a word without counts
        return 0.01;
    if (q >= 0.99)
        return 0.99;
    return q;
}

// m counts, read one by one so that a damaged m can size nothing beyond the file.
bool ReadCounts(std::istream& in, DictionaryWordEx& word, bool withProbabilities)
{
    uint32_t m = 0;
    if (!GetU32(in, m))
        return false;
    word.counts.clear();
    word.probabilities.clear();
    for (uint32_t i = 0; i < m; ++i) {
        uint32_t count = 0;
        if (!GetU32(in, count))
            return false;
        word.counts.push_back(count);
    }
    // -1 stands for "not computed"; in the old format the stored probabilities follow after all
    // the counts and replace it.
    word.probabilities.assign(word.counts.size(), -1.0);
    if (withProbabilities)
        for (uint32_t i = 0; i < m; ++i)
            if (!GetF64(in, word.probabilities[i]))
                return false;
    return true;
}

} // namespace dictionaryex

// ---- DictionaryWordEx ----------------------------------------------------------------

void DictionaryWordEx::Allocate(uint32_t m)
{
    counts.assign(m, 0);
    probabilities.assign(m, -1.0);
}

void DictionaryWordEx::CheckCategory(uint32_t index) const
{
    if (index >= Categories())
        throw ZoneFilterError::OutOfRange(index, Categories());
}

void DictionaryWordEx::AddCategory()
{
    counts.push_back(0);
    probabilities.push_back(-1.0);
}

void DictionaryWordEx::RemoveCategory(uint32_t index)
{
    CheckCategory(index);
    counts.erase(counts.begin() + index);
    probabilities.erase(probabilities.begin() + index);
}

// Works out one category of one word. DictionaryEx::ComputeProbabilities applies the same formula
// itself, so that a word's counts are summed once and not once per category; a change to one has
// to be made in the other.
void DictionaryWordEx::ComputeProbability(uint32_t i, uint32_t N, uint32_t A, double bias, uint32_t minimum)
{
    CheckCategory(i);
    const double others = double(dictionaryex::Sum(counts) - counts[i]);
    probabilities[i] = dictionaryex::Probability(double(counts[i]), others, N, A, bias, minimum);
}

uint32_t DictionaryWordEx::Total() const { return dictionaryex::Clamp(dictionaryex::Sum(counts)); }

void DictionaryWordEx::Write(std::ostream& out) const
{
    dictionaryex::PutShortString(out, text);
    dictionaryex::PutU32(out, Categories());
    for (uint32_t count : counts)
        dictionaryex::PutU32(out, count);
}

bool DictionaryWordEx::Read(std::istream& in)
{
    return dictionaryex::GetShortString(in, text) && dictionaryex::ReadCounts(in, *this, false);
}

bool DictionaryWordEx::ReadWithProbabilities(std::istream& in)
{
    return dictionaryex::GetShortString(in, text) && dictionaryex::ReadCounts(in, *this, true);
}

// ---- DictionaryEx --------------------------------------------------------------------

void DictionaryEx::AssertOwnerLocked() const
{
    // Without a callback in m_ownerLocked nothing is checked, and with NDEBUG defined the assert
    // is gone altogether.
    assert(!m_ownerLocked || m_ownerLocked());
}

// Adds a word to the running totals or takes it out. The 5 is the length byte plus the 4-byte
// number of categories, and the text's size is cut to 8 bits as PutShortString does: "offer" with
// 3 categories adds 10 bytes and 3 slots. The word must have the same text and number of
// categories when it is taken out as when it was added, adjusted by AddCategory and
// RemoveCategory, or the unsigned totals drift.
void DictionaryEx::Count(const DictionaryWordEx& word, int sign)
{
    const uint64_t bytes = 5 + uint8_t(word.text.size());
    if (sign > 0) {
        m_wordBytes += bytes;
        m_countSlots += word.Categories();
    } else {
        m_wordBytes -= bytes;
        m_countSlots -= word.Categories();
    }
}

void DictionaryEx::Clear()
{
    AssertOwnerLocked();
    clear();
    m_wordBytes = 0;
    m_countSlots = 0;
    SetCategoryCount(0);
}

// Exchanges the contents with their running totals. m_ownerLocked stays where it is, since each
// dictionary remains under its own owner's lock.
void DictionaryEx::Swap(DictionaryEx& other)
{
    AssertOwnerLocked();
    other.AssertOwnerLocked();
    std::map<std::string, DictionaryWordEx>::swap(other);
    std::swap(total, other.total);
    messageCounts.swap(other.messageCounts);
    tokenCounts.swap(other.tokenCounts);
    names.swap(other.names);
    std::swap(m_wordBytes, other.m_wordBytes);
    std::swap(m_countSlots, other.m_countSlots);
}

// Resets the category tables and total but leaves the words alone, so it belongs on an empty
// dictionary: Clear and Read call it only after the words are gone.
void DictionaryEx::SetCategoryCount(uint32_t n)
{
    AssertOwnerLocked();
    total = 0;
    messageCounts.assign(n, 0);
    tokenCounts.assign(n, 0);
    names.assign(n, std::string());
}

uint32_t DictionaryEx::TotalMessages() const { return dictionaryex::Clamp(dictionaryex::Sum(messageCounts)); }

void DictionaryEx::CheckCategory(uint32_t index) const
{
    if (index >= CategoryCount())
        throw ZoneFilterError::OutOfRange(index, CategoryCount());
}

// Compares without regard to case and gives the first match, or -1.
int DictionaryEx::FindCategory(const std::string& name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (StrICmp(names[i].c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

std::string DictionaryEx::GetCategoryName(uint32_t index) const
{
    CheckCategory(index);
    return names[index];
}

// A name already present, in any case, returns its index and changes nothing. A new category goes
// last, so existing indexes keep their meaning, and each word gets a zero count for it.
uint32_t DictionaryEx::AddCategory(const std::string& name)
{
    AssertOwnerLocked();
    const int found = FindCategory(name);
    if (found >= 0)
        return uint32_t(found);
    messageCounts.push_back(0);
    tokenCounts.push_back(0);
    names.push_back(name);
    for (auto& [text, word] : *this)
        word.AddCategory();
    m_countSlots += size();
    return CategoryCount() - 1;
}

void DictionaryEx::RemoveCategory(uint32_t index)
{
    AssertOwnerLocked();
    CheckCategory(index);
    // total may be smaller than the category's count, for instance 0 after reading an older file,
    // so the subtraction stops at 0 and does not wrap.
    total -= std::min(total, messageCounts[index]);
    messageCounts.erase(messageCounts.begin() + index);
    tokenCounts.erase(tokenCounts.begin() + index);
    names.erase(names.begin() + index);
    // Categories after the removed one move down by one in the words as in the tables, so indexes
    // held by callers no longer fit.
    for (auto& [text, word] : *this)
        word.RemoveCategory(index);
    m_countSlots -= size();
}

bool DictionaryEx::RenameCategory(const std::string& oldName, const std::string& newName)
{
    AssertOwnerLocked();
    const int found = FindCategory(oldName);
    if (found < 0)
        return false;
    names[size_t(found)] = newName;
    return true;
}

// Adds k to the word's count in one category, making the word if needed. The message and token
// counts are not touched here.
void DictionaryEx::AddWordCount(const std::string& text, uint32_t index, uint32_t k)
{
    AssertOwnerLocked();
    auto it = find(text);
    if (it == end()) {
        DictionaryWordEx word(text);
        word.Allocate(CategoryCount());
        // Checked before Count and emplace, so a bad index throws with the dictionary unchanged.
        word.CheckCategory(index);
        word.counts[index] = k;
        Count(word, +1);
        emplace(text, std::move(word));
        return;
    }
    DictionaryWordEx& word = it->second;
    word.CheckCategory(index);
    word.counts[index] = dictionaryex::Clamp(uint64_t(word.counts[index]) + k);
}

void DictionaryEx::RemoveWordCount(const std::string& text, uint32_t index, uint32_t k)
{
    AssertOwnerLocked();
    auto it = find(text);
    if (it == end())
        return;
    DictionaryWordEx& word = it->second;
    word.CheckCategory(index);
    // Stops at 0. A word whose counts have all come to 0 stays in the dictionary until Prune drops
    // it.
    word.counts[index] = word.counts[index] < k ? 0 : word.counts[index] - k;
}

// Recomputes every word's probability in each category from the counts as they stand; later count
// changes do not update them. Only the category at biasedIndex is weighed with bias, and a
// negative index leaves all of them at 1.
void DictionaryEx::ComputeProbabilities(int biasedIndex, double bias, uint32_t minimum)
{
    AssertOwnerLocked();
    const uint32_t n = CategoryCount();
    const uint64_t allMessages = dictionaryex::Sum(messageCounts);
    for (auto& [text, word] : *this) {
        // A word with fewer categories than the dictionary comes only from a damaged
        // file: raised before anything of it changes.
        if (n > 0)
            word.CheckCategory(n - 1);
        const uint64_t wordTotal = dictionaryex::Sum(word.counts);
        // A word is counted in few of the categories: where it is not, the formula
        // comes to 0.01 (or -1 when too rare) without the divisions.
        const double absent = double(minimum) > double(wordTotal) ? -1 : 0.01;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = word.counts[i];
            const double weigh = int(i) == biasedIndex ? bias : 1.0;
            // An infinite bias times a zero count is not a number, so the shortcut would differ
            // from the formula; such a bias goes the full way.
            word.probabilities[i] = c == 0 && std::isfinite(weigh)
                                        ? absent
                                        : dictionaryex::Probability(double(c), double(wordTotal - c), messageCounts[i],
                                                                    allMessages - messageCounts[i], weigh, minimum);
        }
    }
}

// Drops words whose total is at most threshold, then categories without messages. Words are judged
// first, so their counts in the categories about to go still weigh in their totals.
void DictionaryEx::Prune(uint32_t threshold)
{
    AssertOwnerLocked();
    for (auto it = begin(); it != end();) {
        if (it->second.Total() > threshold) {
            ++it;
        } else {
            // Count reads the word, so it has to come before the erase.
            Count(it->second, -1);
            it = erase(it);
        }
    }
    for (uint32_t i = 0; i < CategoryCount();) {
        if (messageCounts[i] == 0)
            RemoveCategory(i);
        else
            ++i;
    }
}

// An empty dictionary gives the largest uint32_t, 4294967295.
uint32_t DictionaryEx::MinWordTotal() const
{
    uint32_t least = dictionaryex::kAllOnes;
    for (const auto& [text, word] : *this)
        least = std::min(least, word.Total());
    return least;
}

// Takes the words' share from the running totals, so the cost grows with the categories and not
// with the words.
uint32_t DictionaryEx::FileSize() const
{
    uint64_t size = 8 + 8 * uint64_t(CategoryCount()) + m_wordBytes + 4 * m_countSlots;
    for (const std::string& name : names)
        size += 1 + uint8_t(name.size());
    return dictionaryex::Clamp(size);
}

void DictionaryEx::PutWord(const DictionaryWordEx& word)
{
    AssertOwnerLocked();
    auto it = find(word.text);
    // The word being replaced may have another number of categories, so its own share is taken out
    // before the new one is added.
    if (it != end())
        Count(it->second, -1);
    Count(word, +1);
    insert_or_assign(word.text, word);
}

void DictionaryEx::Write(std::ostream& out) const
{
    dictionaryex::PutShortString(out, "zf3");
    dictionaryex::PutU32(out, CategoryCount());
    dictionaryex::PutU32(out, total);
    for (uint32_t count : messageCounts)
        dictionaryex::PutU32(out, count);
    for (uint32_t count : tokenCounts)
        dictionaryex::PutU32(out, count);
    for (const std::string& name : names)
        dictionaryex::PutShortString(out, name);
    // No number of words is stored, so they come last and Read takes them up to the end of the
    // stream.
    for (const auto& [text, word] : *this)
        word.Write(out);
}

// Empties the dictionary, so that a failed Read leaves no half-filled category tables behind.
bool DictionaryEx::Failed()
{
    Clear();
    return false;
}

// Reads three formats. zf1 stores probabilities with each word and no token counts, zf2 has token
// counts, and zf3 adds total, which stays 0 for the older two. Damage in the categories' part
// fails the whole read.
bool DictionaryEx::Read(std::istream& in)
{
    Clear();
    std::string tag;
    if (!dictionaryex::GetShortString(in, tag))
        return false;
    int version = 0;
    for (int v = 1; v <= 3; ++v)
        if (StrICmp(tag.c_str(), Format("zf%d", v).c_str()) == 0)
            version = v;
    if (version == 0)
        return false;
    // The categories' part is read value by value, so that a damaged n ends at the
    // end of the file and sizes nothing; a body cut inside it is damaged.
    uint32_t n = 0;
    uint32_t readTotal = 0;
    if (!dictionaryex::GetU32(in, n) || (version == 3 && !dictionaryex::GetU32(in, readTotal)))
        return Failed();
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t count = 0;
        if (!dictionaryex::GetU32(in, count))
            return Failed();
        counts.push_back(count);
    }
    // Has to come before the assignments below, because it resets total and the message counts.
    SetCategoryCount(n);
    total = readTotal;
    messageCounts = std::move(counts);
    if (version >= 2)
        for (uint32_t i = 0; i < n; ++i)
            if (!dictionaryex::GetU32(in, tokenCounts[i]))
                return Failed();
    for (uint32_t i = 0; i < n; ++i)
        if (!dictionaryex::GetShortString(in, names[i]))
            return Failed();
    while (true) {
        DictionaryWordEx word;
        // A word that is cut off ends the loop, and the words before it are kept with a true
        // result.
        if (!(version == 1 ? word.ReadWithProbabilities(in) : word.Read(in)))
            break;
        // Every word has a count for each category, so that no later use of the
        // dictionary meets a word short of one.
        word.counts.resize(n, 0);
        word.probabilities.resize(n, -1.0);
        // Comes after the resizing, as Count records the word's number of categories. A text that
        // appears twice keeps its last entry.
        PutWord(word);
        if (!in || in.peek() == std::char_traits<char>::eof())
            break;
    }
    return true;
}
