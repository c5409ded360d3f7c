// One message's junk probability: the message's distinct tokens are ranked by how far
// their word probability lies from the neutral 0.5, the `sigwords` most significant
// are kept, and their probabilities are combined as P / (P + Q), P the product of the
// probabilities and Q the product of their complements.
//
// With a diagnostic stream set (the junk filter's process-wide one) the ranking goes
// there, one line per token used and a summary; the header line only while the
// filter is verbose. Numbers are written with 5 significant digits.
#pragma once

#include "junk/reader/Tokenizer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class dictionary;
class messageReader;

class messageClassifier {
public:
    // Binds the tokenizer to the reader and sets the token lengths of the two
    // definitions: text tokens 1 to 64 bytes, byte-stream tokens 5 to 64.
    messageClassifier(messageReader* reader, const dictionary* dict, tokenDefinition* td, tokenDefinition* btd,
                      uint32_t sigwords, bool useunknownwords, double unknownwordprob);

    // Bound to no message: for ComputeJunkProbability of tokens already cut.
    messageClassifier(const dictionary* dict, uint32_t sigwords, bool useunknownwords, double unknownwordprob);

    // 0 to 1, or -1 when no token qualified. Reads the whole message; changes neither
    // the dictionary nor the message.
    double ComputeJunkProbability();
    // The same for a message's distinct tokens (with their counts, which do not
    // matter here), as its tokenizer delivered them.
    double ComputeJunkProbability(const std::vector<std::pair<std::string, uint32_t>>& distinctTokens);

private:
    template <class NextToken>
    double Rank(NextToken next, bool distinct);

    messageTokenizer m_tokenizer;
    const dictionary* m_dictionary;
    uint32_t m_sigwords;
    bool m_useUnknownWords;
    double m_unknownWordProb;
};
