// Junk probabilities as the user sees them: whole-number scores from 0 to 100 on a
// logarithmic scale. The probabilities of interest span many orders of magnitude (a
// message is junk from 0.01 on by default), so the score is the position of the
// probability's base-10 logarithm between two exponents the user can set, [Filter]
// LogScaleMin and LogScaleMax, read at every conversion.
#pragma once

// A probability to a score and back.
class IFilterScore {
public:
    virtual ~IFilterScore() = default;
    virtual int ProbabilityToScore(double probability) = 0;
    virtual double ScoreToProbability(int score) = 0;
};

// The scale the program uses; it forwards to the free functions below.
class LogarithmicFilterScore : public IFilterScore {
public:
    int ProbabilityToScore(double probability) override;
    double ScoreToProbability(int score) override;
};

// The highest score.
int MaxScore();
// low = LogScaleMin; high = LogScaleMax, but at least low + 1, so the range is never empty.
void GetScoreExponentRange(int& low, int& high);
// 0 for a probability of 0 or below (no logarithm is taken); otherwise the position
// of log10(p), clamped to the range, scaled to 0 to MaxScore and truncated toward zero.
int ProbabilityToScore(double probability);
// 10 to the power of the score's place in the range; the score is clamped to 0 to
// MaxScore first. A score read back from a probability may differ from the one the
// probability came from (scores are truncated).
double ScoreToProbability(int score);

// The junk page's slider works on the same scale: its positions are the scores.
inline int SliderPosMax() { return MaxScore(); }
inline double ProbFromSliderPos(int position) { return ScoreToProbability(position); }
inline int SliderPosFromProb(double probability) { return ProbabilityToScore(probability); }
