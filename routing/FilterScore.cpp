/*
 * Interpolates linearly between two base-10 exponents to turn a probability into a score and back.
 * Both directions take their bounds from GetScoreExponentRange, so they agree as long as the
 * settings do not change between the two calls.
 */
#include "routing/FilterScore.h"

#include "settings/Params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

int LogarithmicFilterScore::ProbabilityToScore(double probability)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ProbabilityToScore(probability);
}

double LogarithmicFilterScore::ScoreToProbability(int score)
{
    return ::ScoreToProbability(score);
}

int MaxScore()
{
    return 100;
}

void GetScoreExponentRange(int& low, int& high)
{
    low = GetParamInt(PRM_Filter_LogScaleMin);
    if (low == INT32_MAX)
        low = INT32_MAX - 1;  // so that low + 1 exists
    high = std::max(low + 1, static_cast<int>(GetParamInt(PRM_Filter_LogScaleMax)));
}

int ProbabilityToScore(double probability)
{
    // Written as a negation so that NaN also ends here instead of reaching the cast to int.
    if (!(probability > 0))
        return 0;
    int low = 0, high = 0;
    GetScoreExponentRange(low, high);
    const double x = std::clamp(std::log10(probability), double(low), double(high));
    // With a range of -5 to 0, 0.05 has the logarithm -1.301, and 100 * 3.699 / 5 = 73.98 gives
    // 73.
    return static_cast<int>(MaxScore() * (x - low) / (double(high) - low));
}

double ScoreToProbability(int score)
{
    int low = 0, high = 0;
    GetScoreExponentRange(low, high);
    const int s = std::clamp(score, 0, MaxScore());
    // The widening to long long keeps high - low from overflowing for extreme settings. In a range
    // of -5 to 0, score 73 gives the exponent -1.35.
    const double x = double(static_cast<long long>(s) * (static_cast<long long>(high) - low)) / 100 + low;
    return std::pow(10.0, x);
}
