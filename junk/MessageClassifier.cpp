#include "junk/MessageClassifier.h"

#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace msgclassifier {

struct Ranked {
    double significance;
    const std::string* token;
    const dictionaryWord* word;  // null when the dictionary does not know the token
    double probability;
};

// Most significant first; among equal significances the byte-wise greater token.
bool MoreSignificant(const Ranked& a, const Ranked& b)
{
    if (a.significance != b.significance)
        return a.significance > b.significance;
    return *a.token > *b.token;
}

// Numbers of the report: general notation, 5 significant digits, whatever the
// stream's own settings.
std::ostringstream Line()
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line.precision(5);
    return line;
}

void Emit(std::ostream& out, const std::ostringstream& line)
{
    out << line.str() << std::endl;
}

// The dictionary entries met so far: a table of their addresses, open addressing with
// linear probing, at most half full.
class EntrySet {
public:
    EntrySet() : m_slots(size_t(1) << m_bits) {}
    // True when the entry was not in the set yet.
    bool Insert(const void* entry)
    {
        if (2 * (m_used + 1) > m_slots.size())
            Grow();
        return Place(entry);
    }

private:
    size_t Home(const void* entry) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(entry)) * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
    }
    bool Place(const void* entry)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(entry);; i = (i + 1) & mask) {
            if (m_slots[i] == entry)
                return false;
            if (!m_slots[i]) {
                m_slots[i] = entry;
                ++m_used;
                return true;
            }
        }
    }
    void Grow()
    {
        std::vector<const void*> old(size_t(1) << ++m_bits);
        old.swap(m_slots);
        m_used = 0;
        for (const void* entry : old)
            if (entry)
                Place(entry);
    }

    unsigned m_bits = 10;
    std::vector<const void*> m_slots;
    size_t m_used = 0;
};

} // namespace msgclassifier

messageClassifier::messageClassifier(messageReader* reader, const dictionary* dict, tokenDefinition* td,
                                     tokenDefinition* btd, uint32_t sigwords, bool useunknownwords,
                                     double unknownwordprob)
    : m_dictionary(dict), m_sigwords(sigwords), m_useUnknownWords(useunknownwords), m_unknownWordProb(unknownwordprob)
{
    m_tokenizer.td = td;
    m_tokenizer.btd = btd;
    m_tokenizer.Attach(reader);
    m_tokenizer.SetTokenDefinitions(64, 1, 64, 5);
}

messageClassifier::messageClassifier(const dictionary* dict, uint32_t sigwords, bool useunknownwords,
                                     double unknownwordprob)
    : m_dictionary(dict), m_sigwords(sigwords), m_useUnknownWords(useunknownwords), m_unknownWordProb(unknownwordprob)
{
}

double messageClassifier::ComputeJunkProbability()
{
    std::string token;
    return Rank([&]() -> const std::string* { return m_tokenizer.NextToken(token) ? &token : nullptr; }, false);
}

double messageClassifier::ComputeJunkProbability(const std::vector<std::pair<std::string, uint32_t>>& distinctTokens)
{
    size_t next = 0;
    return Rank(
        [&]() -> const std::string* {
            return next < distinctTokens.size() ? &distinctTokens[next++].first : nullptr;
        },
        true);
}

// next() gives the next token or null at the end; with distinct, no token comes twice.
template <class NextToken>
double messageClassifier::Rank(NextToken next, bool distinct)
{
    using msgclassifier::Ranked;
    double result = -1;

    // Each distinct token is ranked once, when first met; the ranking's order does
    // not depend on the order tokens are met in (ties go by the token's bytes). A
    // known token is told apart by its dictionary entry, whose key also serves as its
    // text; only tokens the dictionary does not know are kept as strings, and only
    // when unknown words are ranked.
    const double unknownSignificance = std::fabs(m_unknownWordProb - 0.5);
    msgclassifier::EntrySet seenWords;
    std::unordered_set<std::string> seenUnknown;
    std::vector<Ranked> ranking;
    ranking.reserve(512);
    while (const std::string* delivered = next()) {
        const std::string& token = *delivered;
        auto it = m_dictionary->words.find(token);
        const dictionaryWord* word = nullptr;
        const std::string* text = nullptr;
        if (it != m_dictionary->words.end()) {
            if (!distinct && !seenWords.Insert(&it->second))
                continue;
            word = &it->second;
            text = &it->first;
        } else {
            if (!m_useUnknownWords)
                continue;
            if (distinct) {
                text = &token;
            } else {
                auto [at, added] = seenUnknown.insert(token);
                if (!added)
                    continue;
                text = &*at;
            }
        }
        const double probability = word ? m_dictionary->Probability(*word) : -1;
        if (probability >= 0)
            ranking.push_back({std::fabs(probability - 0.5), text, word, probability});
        else if (m_useUnknownWords)
            ranking.push_back({unknownSignificance, text, word, m_unknownWordProb});
    }

    const size_t count = ranking.size();
    const size_t n = m_sigwords == 0 ? count : std::min<size_t>(count, m_sigwords);
    std::partial_sort(ranking.begin(), ranking.begin() + static_cast<std::ptrdiff_t>(n), ranking.end(),
                      msgclassifier::MoreSignificant);

    std::ostream* out = GetJunkDiagnosticStream();
    if (out && IsJunkFilterVerbose())
        *out << "      Rank  Probability   Token (MailFreq, JunkFreq) " << std::endl;

    double P = 1, Q = 1;
    for (size_t i = 0; i < n; ++i) {
        const Ranked& r = ranking[i];
        const double p = r.probability;
        if (out) {
            std::ostringstream line = msgclassifier::Line();
            line << "      " << std::setw(3) << (i + 1) << "      " << std::setw(9) << p << "  " << *r.token;
            if (r.word)
                line << "       (" << r.word->n[dictionaryWord::Mail] << ", " << r.word->n[dictionaryWord::Junk] << ")";
            else
                line << "       (0, 0)";
            msgclassifier::Emit(*out, line);
        }
        P *= p;
        Q *= 1 - p;
    }
    if (n > 0) {
        if (P + Q > 0) {
            result = P / (P + Q);
        } else {
            // Both products underflowed (every ranked token of a very long message
            // used): the same ratio from the sums of logarithms.
            double sumLogP = 0, sumLogQ = 0;
            for (size_t i = 0; i < n; ++i) {
                sumLogP += std::log(ranking[i].probability);
                sumLogQ += std::log(1 - ranking[i].probability);
            }
            result = 1 / (1 + std::exp(sumLogQ - sumLogP));
        }
        if (out) {
            std::ostringstream line = msgclassifier::Line();
            line << "      JunkProb=" << result << " P=" << P << " Q=" << Q;
            msgclassifier::Emit(*out, line);
        }
    }
    return result;
}
