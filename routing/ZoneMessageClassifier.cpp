#include "routing/ZoneMessageClassifier.h"

#include "routing/DictionaryEx.h"
#include "routing/ZoneFilterError.h"

#include <algorithm>
#include <cmath>

namespace zonescoring {

struct Ranked {
    double significance;
    const std::string* token;
    double probability;
};

bool MoreSignificant(const Ranked& a, const Ranked& b)
{
    if (a.significance != b.significance)
        return a.significance > b.significance;
    return *a.token > *b.token;
}

} // namespace zonescoring

zoneMessageClassifier::zoneMessageClassifier(messageReader* reader, const DictionaryEx* dictionary,
                                             tokenDefinition* td, tokenDefinition* btd, bool useunknownwords,
                                             double unknownwordprob, uint32_t minoccurrences, uint32_t sigwords)
    : m_dictionary(dictionary), m_useUnknownWords(useunknownwords), m_unknownWordProb(unknownwordprob),
      m_minOccurrences(minoccurrences), m_sigwords(sigwords)
{
    m_tokenizer.td = td;
    m_tokenizer.btd = btd;
    m_tokenizer.Attach(reader);
    m_tokenizer.SetTokenDefinitions(64, 1, 64, 5);
}

void zoneMessageClassifier::ComputeAll(uint32_t n, double* probabilities)
{
    if (n == 0)
        return;
    if (n == 1) {
        probabilities[0] = -1;
        return;
    }
    std::set<std::string> tokens;
    std::string token;
    while (m_tokenizer.NextToken(token))
        tokens.insert(token);
    const std::vector<Known> known = LookUp(tokens);
    for (uint32_t i = 0; i < n; ++i) {
        m_dictionary->CheckCategory(i);
        probabilities[i] = m_dictionary->messageCounts[i] < m_minOccurrences ? -1 : Score(known, i);
    }
}

double zoneMessageClassifier::ComputeCategoryProbability(const std::set<std::string>& tokens, uint32_t i) const
{
    return Score(LookUp(tokens), i);
}

std::vector<zoneMessageClassifier::Known> zoneMessageClassifier::LookUp(const std::set<std::string>& tokens) const
{
    std::vector<Known> known;
    known.reserve(tokens.size());
    for (const std::string& token : tokens) {
        auto it = m_dictionary->find(token);
        known.push_back({&token, it == m_dictionary->end() ? nullptr : &it->second});
    }
    return known;
}

double zoneMessageClassifier::Score(const std::vector<Known>& tokens, uint32_t i) const
{
    using zonescoring::Ranked;
    const double unknownSignificance = std::fabs(m_unknownWordProb - 0.5);
    std::vector<Ranked> ranking;
    ranking.reserve(tokens.size());
    for (const Known& k : tokens) {
        if (k.word)
            k.word->CheckCategory(i);
        const double p = k.word ? k.word->probabilities[i] : -1;
        if (p >= 0)
            ranking.push_back({std::fabs(p - 0.5), k.token, p});
        else if (m_useUnknownWords)
            ranking.push_back({unknownSignificance, k.token, m_unknownWordProb});
    }
    const size_t n = std::min<size_t>(ranking.size(), m_sigwords);
    if (n == 0)
        return 0.5;
    std::partial_sort(ranking.begin(), ranking.begin() + std::ptrdiff_t(n), ranking.end(),
                      zonescoring::MoreSignificant);
    double P = 1, Q = 1;
    for (size_t r = 0; r < n; ++r) {
        P *= ranking[r].probability;
        Q *= 1 - ranking[r].probability;
    }
    if (P + Q > 0)
        return P / (P + Q);
    // Both products underflowed (a hand-set sigwords far above what the settings
    // offer): the same ratio from the sums of logarithms.
    double logP = 0, logQ = 0;
    for (size_t r = 0; r < n; ++r) {
        logP += std::log(ranking[r].probability);
        logQ += std::log(1 - ranking[r].probability);
    }
    return 1 / (1 + std::exp(logQ - logP));
}
