/*
 * Checks the conversion between probabilities and whole scores from 0 to 100 on a logarithmic
 * scale whose ends are two exponents of ten kept as parameters. Each test sets the exponents
 * through a guard object, then calls the scale object or the free functions, which read the same
 * parameters. The guard has to outlive those calls, since the range is read anew each time.
 */
#include "routing/FilterScore.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The two range parameters, put back afterwards.
class ScoreRange {
public:
    ScoreRange(int low, int high)
        : m_low(GetParamInt(PRM_Filter_LogScaleMin)), m_high(GetParamInt(PRM_Filter_LogScaleMax))
    {
        SetParamInt(PRM_Filter_LogScaleMin, low);
        SetParamInt(PRM_Filter_LogScaleMax, high);
    }
    // Restoring in the destructor keeps the parameters right for later tests even when an
    // assertion leaves the test early.
    ~ScoreRange()
    {
        SetParamInt(PRM_Filter_LogScaleMin, m_low);
        SetParamInt(PRM_Filter_LogScaleMax, m_high);
    }

private:
    int32_t m_low, m_high;
};

} // namespace

TEST(FilterScore, ProbabilitiesToScores)
{
    ScoreRange range(-8, 0);
    LogarithmicFilterScore scale;
    IFilterScore& score = scale;
    // With exponents -8 and 0, the score is 100 * (log10(p) + 8) / 8 cut to a whole number: 0.5
    // gives 96.2 and so 96. Zero, negative and NaN input give 0, and results above the scale stop
    // at 100.
    const std::pair<double, int> cases[] = {
        {0.01, 75}, {0.5, 96},   {1.0, 100}, {1e-8, 0}, {1e-12, 0},       {0.0, 0},
        {-0.5, 0},  {-1.0, 0},   {10.0, 100}, {1e7, 100}, {0.02, 78},     {1e-4, 50},
        {-0.0, 0},  {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::denorm_min(), 0},
    };
    for (const auto& [p, s] : cases) {
        EXPECT_EQ(score.ProbabilityToScore(p), s) << p;
        EXPECT_EQ(ProbabilityToScore(p), s) << p;
    }
    EXPECT_EQ(MaxScore(), 100);
}

TEST(FilterScore, ScoresToProbabilities)
{
    ScoreRange range(-8, 0);
    LogarithmicFilterScore scale;
    const std::pair<int, double> cases[] = {
        {75, 0.01}, {100, 1.0}, {0, 1e-8}, {50, 1e-4}, {150, 1.0}, {-5, 1e-8}, {INT32_MIN, 1e-8}, {INT32_MAX, 1.0},
    };
    for (const auto& [s, p] : cases)
        EXPECT_DOUBLE_EQ(scale.ScoreToProbability(s), p) << s;
    // Scores are truncated: the way back does not in general give the probability.
    const int s = scale.ProbabilityToScore(0.02);
    EXPECT_EQ(s, 78);
    EXPECT_NEAR(scale.ScoreToProbability(s), 0.017378, 1e-6);
    EXPECT_EQ(scale.ProbabilityToScore(scale.ScoreToProbability(75)), 75);
}

TEST(FilterScore, ExponentRangeIsNeverEmptyAndReadAtEveryCall)
{
    // When the upper exponent is not above the lower, it becomes the lower plus one. INT32_MAX
    // leaves no room for that, so there the lower end gives way instead.
    struct Case {
        int min, max;
        int low, high;
    } cases[] = {
        {-8, 0, -8, 0}, {-4, -6, -4, -3}, {-4, -4, -4, -3}, {-4, -3, -4, -3}, {2, 5, 2, 5}, {INT32_MAX, 0, INT32_MAX - 1, INT32_MAX},
    };
    for (const Case& c : cases) {
        ScoreRange range(c.min, c.max);
        int low = 1, high = 1;
        GetScoreExponentRange(low, high);
        EXPECT_EQ(low, c.low) << c.min << " " << c.max;
        EXPECT_EQ(high, c.high) << c.min << " " << c.max;
    }
    {
        ScoreRange range(-4, -6);  // (-4, -3)
        EXPECT_EQ(ProbabilityToScore(1e-3), 100);
        EXPECT_EQ(ProbabilityToScore(0.000317), 50);  // just above 10^-3.5
        EXPECT_EQ(ProbabilityToScore(1e-4), 0);
        EXPECT_DOUBLE_EQ(ScoreToProbability(100), 1e-3);
    }
    ScoreRange range(-2, 0);
    EXPECT_EQ(ProbabilityToScore(0.1), 50);
}
