// One message scored against every category of the content classifier: the
// probability that it belongs to that category's folder rather than to any other.
// The message's distinct tokens are ranked by how far their probability for the
// category lies from the neutral 0.5 (among equal distances the byte-wise greater
// token first), the `sigwords` most significant are kept, and their probabilities
// are combined as P / (P + Q), P the product of the probabilities and Q the product
// of their complements; 0.5 when no token is ranked. A single category is not rated
// against anything (-1), nor is one with fewer than `minoccurrences` messages.
//
// The dictionary is read only while the caller holds the content classifier's lock.
#pragma once

#include "junk/reader/Tokenizer.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class DictionaryEx;
class DictionaryWordEx;
class messageReader;

namespace zonescoring {
struct Ranked;
}

class zoneMessageClassifier {
public:
    // Binds the tokenizer to the reader with the two token definitions and the token
    // lengths the junk filter uses.
    zoneMessageClassifier(messageReader* reader, const DictionaryEx* dictionary, tokenDefinition* td,
                          tokenDefinition* btd, bool useunknownwords, double unknownwordprob, uint32_t minoccurrences,
                          uint32_t sigwords);

    // Fills n probabilities, one per category; reads the whole message (not at all
    // for fewer than two categories).
    void ComputeAll(uint32_t n, double* probabilities);
    // The probability for category i over a token set the caller collected.
    double ComputeCategoryProbability(const std::set<std::string>& tokens, uint32_t i) const;

private:
    struct Known {
        const std::string* token;
        const DictionaryWordEx* word;  // null when the dictionary does not know the token
    };
    // Each distinct token looked up once, in byte-wise order.
    std::vector<Known> LookUp(const std::set<std::string>& tokens) const;
    // The probability of each of the categories over the tokens.
    void Score(const std::vector<Known>& tokens, const std::vector<uint32_t>& categories, double* scores) const;
    static double Combine(const std::vector<zonescoring::Ranked>& ranking);

    messageTokenizer m_tokenizer;
    const DictionaryEx* m_dictionary;
    bool m_useUnknownWords;
    double m_unknownWordProb;
    uint32_t m_minOccurrences;
    uint32_t m_sigwords;
};
