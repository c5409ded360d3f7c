#include "base/Path.h"
#include "junk/AnnoyFilter.h"
#include "junk/AnnoyFilterError.h"
#include "platform/NamedMutex.h"
#include "tests/junk/FileLockSupport.h"
#include "tests/junk/ReaderSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <deque>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace enginetest {

void Train(AnnoyFilter& f, const std::string& message, int category, int mode = AnnoyFilter::Add)
{
    std::istringstream in(message);
    f.Train(in, category, mode);
}

double Classify(AnnoyFilter& f, const std::string& message)
{
    std::istringstream in(message);
    return f.Classify(in);
}

std::set<std::string> Keys(const dictionary& d)
{
    std::set<std::string> keys;
    for (const auto& entry : d.words)
        keys.insert(entry.first);
    return keys;
}

// Words of `length` bytes (each record length + 21 bytes) until the dictionary takes
// at least `bytes`; timestamps and counts from the callbacks.
template <class Stamp, class Count>
void FillTo(dictionary& d, uint32_t bytes, size_t length, Stamp stamp, Count count)
{
    for (uint32_t i = 0; d.BinarySize() < bytes; ++i) {
        std::string text = "w" + std::to_string(i);
        text.resize(std::max(length, text.size()), 'x');
        dictionaryWord& w = d.words[text];
        w.text = text;
        w.timestamp = stamp(i);
        w.n[dictionaryWord::Mail] = count(i);
        w.n[dictionaryWord::Junk] = 0;
    }
}

// A dictionary file of some 1.2 MB of words counted over 300 mails, every word
// stamped with one of four times.
void WriteBigDictionary(const std::string& path)
{
    AnnoyFilter first;
    first.LoadDictionary(path);
    FillTo(
        first.GetDictionary(), 1200000, 9, [](uint32_t i) { return 1000 + i % 4; },
        [](uint32_t i) { return i % 7; });
    first.GetDictionary().nMailMessages = 300;
    first.SetChanged(true);
    ASSERT_TRUE(first.WriteDictionary());
}

// Another process rewrites the dictionary file with `words` words and ends.
void RewriteInChild(const std::string& path, int words)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WaitForNewerFileTime(path);
        AnnoyFilter other;
        dictionary& d = other.GetDictionary();
        for (int i = 0; i < words; ++i)
            d.words["other" + std::string(1, char('a' + i))].text = "other" + std::string(1, char('a' + i));
        d.nJunkMessages = 77;
        other.SetChanged(true);
        _exit(other.SaveDictionary(path) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
}

// Classify answers from a script; everything else is the real engine.
class ScriptedFilter : public AnnoyFilter {
public:
    double Classify(std::istream&) override { return m_next < m_script.size() ? m_script[m_next++] : 0; }
    std::vector<double> m_script;
    size_t m_next = 0;
};

// A message stream that fails while the reader is in the middle of it.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string text) : m_text(std::move(text)) {}

protected:
    int_type underflow() override
    {
        if (m_served)
            throw AnnoyFilterError("the message could not be read");
        m_served = true;
        setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
        return traits_type::to_int_type(m_text[0]);
    }

private:
    std::string m_text;
    bool m_served = false;
};

const char* const kJunkMessage = "Subject: cheap pills\n\nBuy cheap pills now, best offer\n";
const char* const kMailMessage = "Subject: meeting\n\nThe meeting moves to Tuesday at noon\n";

TEST(AnnoyFilterEngine, ANewEngineIsEmptyAndClassifiesNothing)
{
    AnnoyFilter f;
    EXPECT_EQ(1, f.SaveInterval());
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_FALSE(f.IsChanged());
    EXPECT_EQ(0u, f.GetDictionary().Size());
    EXPECT_EQ(-1, Classify(f, kJunkMessage));
    std::istringstream in(kJunkMessage);
    EXPECT_FALSE(f.IsJunk(in));
}

TEST(AnnoyFilterEngine, TrainingCountsEachWordOnceOrEveryTime)
{
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        AnnoyFilter f;
        f.cfg.SetCountMultiple(multiple);
        Train(f, "Subject: x\n\nWord WORD word\n", dictionaryWord::Junk);
        const dictionary& d = f.GetDictionary();
        ASSERT_EQ(1u, d.words.count("word"));
        EXPECT_EQ(multiple ? 3u : 1u, d.words.at("word").n[dictionaryWord::Junk]);
        EXPECT_EQ(0u, d.words.at("word").n[dictionaryWord::Mail]);
        EXPECT_EQ(1u, d.nJunkMessages);
        EXPECT_EQ(0u, d.nMailMessages);
        EXPECT_EQ(0.99, d.Probability(d.words.at("word")));  // recomputed
        EXPECT_TRUE(f.IsChanged());
        EXPECT_EQ(1, f.TrainingsSinceSave());
    }

    // Trained as junk, the message now classifies as junk, and the mail as mail.
    AnnoyFilter f;
    for (int i = 0; i < 3; ++i) {
        Train(f, kJunkMessage, dictionaryWord::Junk);
        Train(f, kMailMessage, dictionaryWord::Mail);
    }
    EXPECT_GT(Classify(f, kJunkMessage), 0.9);
    EXPECT_LT(Classify(f, kMailMessage), 0.1);
}

// A word's probability is computed when it is read; after every training step it must
// be exactly what computing every word from its counts and the totals gives, also for
// words that crossed the minimum occurrences, lost their counts or were pruned.
TEST(AnnoyFilterEngine, ProbabilitiesAfterTrainingEqualAFullRecompute)
{
    const int J = dictionaryWord::Junk, M = dictionaryWord::Mail;
    const std::string junk = "Subject: offer\n\nbuy cheap pills now now now\n";
    const std::string mail = "Subject: minutes\n\nminutes of the meeting now\n";
    const std::string both = "Subject: offer minutes\n\ncheap meeting pills\n";
    struct Step {
        const std::string* text;
        int category;
        int mode;
    };
    struct Case {
        const char* name;
        double bias;
        uint32_t minOccurrences;
        bool multiple;
        std::vector<Step> steps;
    } cases[] = {
        {"each category in turn", 1, 1, false,
         {{&junk, J, AnnoyFilter::Add}, {&mail, M, AnnoyFilter::Add}, {&both, J, AnnoyFilter::Add}}},
        {"words reach the minimum with a mail bias", 2, 3, true,
         {{&mail, M, AnnoyFilter::Add}, {&junk, J, AnnoyFilter::Add}, {&both, M, AnnoyFilter::Add},
          {&junk, J, AnnoyFilter::Add}}},
        {"training taken back to nothing", 1, 1, false,
         {{&junk, J, AnnoyFilter::Add}, {&both, M, AnnoyFilter::Add}, {&junk, J, AnnoyFilter::Remove},
          {&both, M, AnnoyFilter::Remove}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnoyFilter f;
        f.cfg.SetMailBias(c.bias);
        f.cfg.SetMinOccurrences(c.minOccurrences);
        f.cfg.SetCountMultiple(c.multiple);
        const dictionary& d = f.GetDictionary();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Train(f, *c.steps[i].text, c.steps[i].category, c.steps[i].mode);
            for (const auto& [text, w] : d.words) {
                dictionaryWord full = w;
                full.ComputeProbability(d.nMailMessages, d.nJunkMessages, c.bias, c.minOccurrences);
                EXPECT_EQ(d.Probability(w), full.junkProbability) << "step " << i << " word " << text;
            }
        }
    }

    // A pruned dictionary: the words left are read against the totals after the prune.
    AnnoyFilter f;
    f.cfg.SetPruneSize(AnnoyFilter::kPruneFloorBytes);
    dictionary& d = f.GetDictionary();
    FillTo(d, AnnoyFilter::kPruneFloorBytes + 5000, 20, [](uint32_t i) { return i % 7; },
           [](uint32_t i) { return i % 5; });
    d.nMailMessages = 50;
    f.RecomputeProbabilities();
    Train(f, junk, J);
    f.Prune();
    ASSERT_LT(d.BinarySize(), AnnoyFilter::kPruneFloorBytes);
    for (const auto& [text, w] : d.words) {
        dictionaryWord full = w;
        full.ComputeProbability(d.nMailMessages, d.nJunkMessages, 1, f.cfg.MinOccurrences());
        EXPECT_EQ(d.Probability(w), full.junkProbability) << text;
    }
}

TEST(AnnoyFilterEngine, TakingTrainingBackNeverGoesBelowZero)
{
    struct Case {
        uint32_t junkMessages;
        uint32_t wordCount;
        uint32_t expectedMessages;
        uint32_t expectedCount;
    } cases[] = {{5, 3, 4, 2}, {1, 1, 0, 0}, {0, 0, 0, 0}, {2, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.junkMessages);
        AnnoyFilter f;
        dictionary& d = f.GetDictionary();
        d.nJunkMessages = c.junkMessages;
        d.words["pills"].text = "pills";
        d.words["pills"].n[dictionaryWord::Junk] = c.wordCount;
        Train(f, "Subject: x\n\npills pills\n", dictionaryWord::Junk, AnnoyFilter::Remove);
        EXPECT_EQ(c.expectedMessages, d.nJunkMessages);
        EXPECT_EQ(c.expectedCount, d.words.at("pills").n[dictionaryWord::Junk]);
        EXPECT_EQ(0u, d.words.count("subject"));  // taking back adds no words
    }
}

TEST(AnnoyFilterEngine, AnUnknownCategoryChangesNothing)
{
    AnnoyFilter f;
    for (int mode : {int(AnnoyFilter::Add), int(AnnoyFilter::Remove)}) {
        try {
            Train(f, kJunkMessage, 2, mode);
            ADD_FAILURE() << "no error";
        } catch (const AnnoyFilterError& e) {
            EXPECT_STREQ("cat==Mail||cat==Junk", e.what());
        }
    }
    EXPECT_EQ(0u, f.GetDictionary().Size());
    EXPECT_EQ(0, f.TotalMessages());
    EXPECT_FALSE(f.IsChanged());
}

TEST(AnnoyFilterEngine, TrainUntilStopsWhenDoneOrWhenTheProbabilityStopsRising)
{
    const int J = dictionaryWord::Junk, M = dictionaryWord::Mail;
    const int Add = AnnoyFilter::Add, Remove = AnnoyFilter::Remove;
    struct Case {
        const char* name;
        int category;
        int mode;
        std::vector<double> script;
        uint32_t rounds;
        double expected;
        int trainings;
    } cases[] = {
        {"falls after rising", J, Add, {0.4, 0.6, 0.5}, 10, 0.5, 3},
        {"junk reached at once", J, Add, {0.95}, 10, 0.95, 1},
        {"mail reached", M, Add, {0.95, 0.5}, 10, 0.5, 2},
        {"level is not rising", J, Add, {0.3, 0.3}, 10, 0.3, 2},
        {"one round trains once", J, Add, {0.5}, 1, -1, 1},
        {"the round limit", J, Add, {0.1, 0.2, 0.3, 0.4}, 3, 0.2, 3},
        {"taking junk back", J, Remove, {0.95, 0.97, 0.2}, 10, 0.2, 3},
        {"taking mail back", M, Remove, {0.2, 0.95}, 10, 0.95, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFilter f;
        f.cfg.SetMinJunkProb(0.9);
        f.GetDictionary().nJunkMessages = 10;
        f.GetDictionary().nMailMessages = 10;
        f.m_script = c.script;
        std::istringstream in(kJunkMessage);
        in.setstate(std::ios::eofbit);  // a stream read to its end is rewound first
        EXPECT_EQ(c.expected, f.TrainUntil(in, c.category, c.mode, c.rounds));
        EXPECT_EQ(c.trainings, f.TrainingsSinceSave());
        // Every round counts the message again.
        const uint32_t total = c.category == J ? f.GetDictionary().nJunkMessages : f.GetDictionary().nMailMessages;
        EXPECT_EQ(c.mode == Add ? 10u + c.trainings : 10u - c.trainings, total);
        EXPECT_EQ(c.mode == Add ? 1u : 0u, f.GetDictionary().words.count("pills"));  // the real training ran
    }
}

TEST(AnnoyFilterEngine, IsTrainingDoneTable)
{
    const int Add = AnnoyFilter::Add, Remove = AnnoyFilter::Remove, Other = 7;
    struct Case {
        int mode;
        int category;
        double p;
        bool done;
    } cases[] = {
        {Add, dictionaryWord::Mail, 0.89, true},     {Add, dictionaryWord::Mail, 0.9, false},
        {Add, dictionaryWord::Junk, 0.9, true},      {Add, dictionaryWord::Junk, 0.89, false},
        {Add, 5, 0.0, true},                         {Other, dictionaryWord::Junk, 0.95, true},
        {Remove, dictionaryWord::Mail, 0.9, true},   {Remove, dictionaryWord::Mail, 0.89, false},
        {Remove, dictionaryWord::Junk, 0.89, true},  {Remove, dictionaryWord::Junk, 0.9, false},
        {Remove, 5, 0.5, false},                     {Add, dictionaryWord::Mail, -1, true},
    };
    AnnoyFilter f;
    f.cfg.SetMinJunkProb(0.9);
    for (const Case& c : cases)
        EXPECT_EQ(c.done, f.IsTrainingDone(c.category, c.mode, c.p)) << c.mode << " " << c.category << " " << c.p;
}

TEST(AnnoyFilterEngine, PruningLimits)
{
    const auto oldFirst = [](uint32_t i) { return 1000 + i % 4; };  // four generations
    const auto someCounts = [](uint32_t i) { return i % 7; };
    {
        SCOPED_TRACE("the fixed floor");
        AnnoyFilter f;
        f.cfg.SetPruneSize(500000);
        FillTo(f.GetDictionary(), 900000, 9, oldFirst, someCounts);
        const size_t words = f.GetDictionary().Size();
        f.Prune();
        EXPECT_FALSE(f.PruneIfDue());
        EXPECT_EQ(words, f.GetDictionary().Size());
        EXPECT_FALSE(f.IsChanged());
    }
    {
        SCOPED_TRACE("due only at half as large again");
        AnnoyFilter f;
        FillTo(f.GetDictionary(), 1200000, 9, oldFirst, someCounts);
        const size_t words = f.GetDictionary().Size();
        EXPECT_FALSE(f.PruneIfDue());
        EXPECT_EQ(words, f.GetDictionary().Size());
        f.Prune();
        const dictionary& d = f.GetDictionary();
        EXPECT_LT(d.BinarySize(), 1000000u);
        EXPECT_GE(d.BinarySize(), 1000000u - 30);  // one word past the limit, no more
        EXPECT_TRUE(f.IsChanged());
        EXPECT_EQ(f.SaveInterval(), f.TrainingsSinceSave());
        // Only the oldest generation lost words, its least counted ones.
        size_t younger = 0;
        uint32_t leastOldest = UINT32_MAX;
        for (const auto& entry : d.words) {
            if (entry.second.timestamp == 1000)
                leastOldest = std::min(leastOldest, entry.second.n[dictionaryWord::Mail]);
            else
                ++younger;
        }
        EXPECT_EQ(words / 4 * 3, younger);
        EXPECT_EQ(4u, leastOldest);
    }
    {
        SCOPED_TRACE("due");
        AnnoyFilter f;
        FillTo(f.GetDictionary(), 1500000, 9, oldFirst, someCounts);
        EXPECT_TRUE(f.PruneIfDue());
        EXPECT_LT(f.GetDictionary().BinarySize(), 1000000u);
    }
    {
        SCOPED_TRACE("one timestamp: one pass, least counted first");
        AnnoyFilter f;
        f.cfg.SetPruneSize(1100000);
        FillTo(f.GetDictionary(), 1200000, 9, [](uint32_t) { return 5u; }, [](uint32_t i) { return i; });
        const uint32_t words = uint32_t(f.GetDictionary().Size());
        f.Prune();
        const dictionary& d = f.GetDictionary();
        EXPECT_LT(d.BinarySize(), 1100000u);
        const uint32_t left = uint32_t(d.Size());
        // The survivors are exactly the most counted words.
        uint32_t least = UINT32_MAX;
        for (const auto& entry : d.words)
            least = std::min(least, entry.second.n[dictionaryWord::Mail]);
        EXPECT_EQ(words - left, least);
    }
}

// The prune as a sequence of passes, each over the words of the oldest timestamp left.
void PruneByPasses(dictionary& d, uint32_t pruneSize, int32_t& trainingsSinceSave, int32_t saveInterval)
{
    auto small = [&] { return d.BinarySize() < 1000000 || d.BinarySize() < pruneSize; };
    if (small())
        return;
    for (;;) {
        if (small())
            break;
        std::deque<dictionaryWord> oldest;
        d.OldestWords(oldest);
        if (oldest.empty())
            break;
        std::stable_sort(oldest.begin(), oldest.end(), [](const dictionaryWord& a, const dictionaryWord& b) {
            return uint64_t(a.n[0]) + a.n[1] < uint64_t(b.n[0]) + b.n[1];
        });
        int64_t size = d.BinarySize();
        for (const dictionaryWord& w : oldest) {
            size -= int64_t(w.text.size()) + 21;
            d.Erase(w.text);
            if (size < int64_t(pruneSize))
                break;
        }
        trainingsSinceSave = saveInterval;
    }
}

TEST(AnnoyFilterEngine, SortOncePruneEqualsThePasses)
{
    std::mt19937 rng(20261214);
    for (int round = 0; round < 12; ++round) {
        const uint32_t pruneSize = std::vector<uint32_t>{500000, 1000000, 1300000, 1900000}[round % 4];
        const uint32_t target = 1000000 + rng() % 800000;
        const uint32_t generations = 1 + rng() % 12;
        AnnoyFilter f;
        f.cfg.SetPruneSize(pruneSize);
        dictionary reference;
        dictionary& d = f.GetDictionary();
        for (uint32_t i = 0; d.BinarySize() < target; ++i) {
            dictionaryWord w("t" + std::to_string(rng()));
            w.text.resize(2 + rng() % 40, char('a' + rng() % 26));
            w.timestamp = 1700000000u + rng() % generations;
            w.n[0] = rng() % 4;
            w.n[1] = rng() % 3;
            d.words[w.text] = w;
            reference.words[w.text] = w;
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << d.Size() << " words, prune size " << pruneSize);
        const std::set<std::string> before = Keys(d);
        int32_t trainings = 0;
        PruneByPasses(reference, pruneSize, trainings, f.SaveInterval());
        f.Prune();
        EXPECT_EQ(Keys(reference), Keys(d));
        EXPECT_EQ(reference.BinarySize(), d.BinarySize());
        // The look-ups agree with the words left, kept and erased alike.
        size_t mismatches = 0;
        for (const std::string& word : before) {
            const bool kept = reference.words.count(word) != 0;
            auto it = d.words.find(word);
            mismatches += kept != (d.words.count(word) == 1) || kept != (it != d.words.end()) ||
                          (kept && it->first != word);
        }
        EXPECT_EQ(0u, mismatches);
        if (trainings) {
            EXPECT_EQ(trainings, f.TrainingsSinceSave());
        }
    }
}

TEST(AnnoyFilterEngine, SavesOnceTheIntervalIsReached)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    f.GetDictionary().nMailMessages = 250;
    f.SetChanged(true);
    ASSERT_TRUE(f.SaveTo(path));
    EXPECT_EQ(3, f.SaveInterval());
    const std::string saved = testsupport::ReadFileText(path);
    Train(f, kMailMessage, dictionaryWord::Mail);
    Train(f, kMailMessage, dictionaryWord::Mail);
    EXPECT_FALSE(f.SaveIfDue());
    EXPECT_EQ(saved, testsupport::ReadFileText(path));
    Train(f, kMailMessage, dictionaryWord::Mail);
    EXPECT_TRUE(f.SaveIfDue());
    EXPECT_FALSE(f.IsChanged());
    EXPECT_EQ(0, f.TrainingsSinceSave());
    AnnoyFilter check;
    ASSERT_TRUE(check.LoadDictionary(path));
    EXPECT_EQ(253u, check.GetDictionary().nMailMessages);
    EXPECT_EQ(3u, check.GetDictionary().words.at("meeting").n[dictionaryWord::Mail]);
    // Nothing changed: nothing to write, and success.
    EXPECT_TRUE(f.Save());
    EXPECT_FALSE(AnnoyFilter().SaveTo(""));
}

TEST(AnnoyFilterEngine, ReloadsOnlyWhatAnotherProcessWrote)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    EXPECT_FALSE(f.ReloadIfChanged());  // no file named yet
    Train(f, kMailMessage, dictionaryWord::Mail);
    ASSERT_TRUE(f.SaveTo(path));
    EXPECT_FALSE(f.ReloadIfChanged());

    // Our own write through WriteDictionary is not read back over later training.
    Train(f, kJunkMessage, dictionaryWord::Junk);
    ASSERT_TRUE(f.WriteDictionary());
    EXPECT_EQ(GetFileWriteTime(path.c_str()), f.DictionaryTime());
    EXPECT_FALSE(f.ReloadIfChanged());
    Train(f, kJunkMessage, dictionaryWord::Junk);
    EXPECT_FALSE(f.ReloadIfChanged());
    EXPECT_EQ(2u, f.GetDictionary().nJunkMessages);
    ASSERT_TRUE(f.Save());

    // Another process's write is read once.
    RewriteInChild(path, 3);
    EXPECT_TRUE(f.ReloadIfChanged());
    EXPECT_EQ(77u, f.GetDictionary().nJunkMessages);
    EXPECT_EQ(3u, f.GetDictionary().Size());
    EXPECT_FALSE(f.ReloadIfChanged());

    // With unsaved training the other write is read too, once, and the training goes
    // on top of it, still to be saved.
    Train(f, kMailMessage, dictionaryWord::Mail);
    RewriteInChild(path, 5);
    EXPECT_TRUE(f.ReloadIfChanged());
    EXPECT_FALSE(f.ReloadIfChanged());
    EXPECT_TRUE(f.IsChanged());
    EXPECT_EQ(1u, f.GetDictionary().words.count("meeting"));
    EXPECT_EQ(1u, f.GetDictionary().words.count("othere"));
    EXPECT_EQ(77u, f.GetDictionary().nJunkMessages);
    ASSERT_TRUE(f.Save());
    EXPECT_FALSE(f.ReloadIfChanged());
    AnnoyFilter check;
    ASSERT_TRUE(check.LoadDictionary(path));
    EXPECT_EQ(1u, check.GetDictionary().words.count("meeting"));
    EXPECT_EQ(1u, check.GetDictionary().words.count("othere"));
    EXPECT_EQ(1u, check.GetDictionary().nMailMessages);
    EXPECT_EQ(77u, check.GetDictionary().nJunkMessages);
}

// A word's count in a category, or -1 when the dictionary lacks the word.
int CountOf(AnnoyFilter& f, const std::string& word, int category)
{
    const dictionary& d = f.GetDictionary();
    const auto it = d.words.find(word);
    return it == d.words.end() ? -1 : int(it->second.n[category]);
}

// Two engines on one file, as two processes have them: every training either side
// saved is in the file afterwards, and in both engines once each has read it, whether
// this side had unsaved training (an untraining among it) or not, whether the other
// side saved after this side read the file or not, and whether this side noticed the
// other's write before its save or only the save finds it. The saves follow each
// other within the file system's clock tick.
TEST(AnnoyFilterEngine, TwoEnginesOnOneFileLoseNeitherSidesTraining)
{
    const int M = dictionaryWord::Mail, J = dictionaryWord::Junk;
    const std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    for (const auto& [dirty, otherSaved, reloadFirst, name] : TwoWritersCases()) {
        SCOPED_TRACE(name);
        unlink(path.c_str());
        {
            AnnoyFilter first;
            first.LoadDictionary(path);
            Train(first, "Subject: base\n\nalpha\n", M);
            ASSERT_TRUE(first.Save());
        }
        AnnoyFilter mine, theirs;
        ASSERT_TRUE(mine.LoadDictionary(path));
        ASSERT_TRUE(theirs.LoadDictionary(path));
        if (otherSaved) {
            Train(theirs, "Subject: s\n\nshared\n", M);
            Train(theirs, "Subject: t\n\ntheirword\n", J);
            ASSERT_TRUE(theirs.Save());
        }
        if (dirty) {
            Train(mine, "Subject: s\n\nshared\n", M);
            Train(mine, "Subject: m\n\nmineword\n", J);
            Train(mine, "Subject: base\n\nalpha\n", M, AnnoyFilter::Remove);
        }
        if (reloadFirst) {
            EXPECT_EQ(otherSaved, mine.ReloadIfChanged());
            EXPECT_EQ(dirty, mine.IsChanged());
            EXPECT_EQ(dirty ? 3 : 0, mine.TrainingsSinceSave());
        }
        ASSERT_TRUE(mine.Save());
        EXPECT_FALSE(mine.IsChanged());
        mine.ReloadIfChanged();
        theirs.ReloadIfChanged();
        AnnoyFilter file;
        ASSERT_TRUE(file.LoadDictionary(path));
        for (AnnoyFilter* f : {&file, &mine, &theirs}) {
            SCOPED_TRACE(f == &file ? "the file" : f == &mine ? "this side" : "the other side");
            EXPECT_EQ(otherSaved ? 2u : 1u, f->GetDictionary().nMailMessages);
            EXPECT_EQ(uint32_t(otherSaved) + uint32_t(dirty), f->GetDictionary().nJunkMessages);
            EXPECT_EQ(dirty ? 0 : 1, CountOf(*f, "alpha", M));
            EXPECT_EQ(int(otherSaved) + int(dirty), std::max(0, CountOf(*f, "shared", M)));
            EXPECT_EQ(otherSaved ? 1 : -1, CountOf(*f, "theirword", J));
            EXPECT_EQ(dirty ? 1 : -1, CountOf(*f, "mineword", J));
        }
    }
}

// A prune on either side while the other trains: the words the pruning side dropped
// stay dropped unless the other side counted them since, and then they hold just
// what it counted; whatever either side trained is kept. When this side prunes, it
// merges the other's file at a reload (checked before its own save, whose size check
// may prune again); otherwise only at its save.
TEST(AnnoyFilterEngine, APruneOnOneSideNeitherBringsBackNorDropsTheOthersWords)
{
    const int M = dictionaryWord::Mail, J = dictionaryWord::Junk;
    const std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    for (bool thisSidePrunes : {true, false}) {
        SCOPED_TRACE(thisSidePrunes ? "this side prunes, the other trains and saves"
                                    : "the other side prunes and saves, this side trains");
        unlink(path.c_str());
        WriteBigDictionary(path);
        AnnoyFilter mine, theirs;
        ASSERT_TRUE(mine.LoadDictionary(path));
        ASSERT_TRUE(theirs.LoadDictionary(path));
        AnnoyFilter& pruner = thisSidePrunes ? mine : theirs;
        AnnoyFilter& trainer = thisSidePrunes ? theirs : mine;
        trainer.cfg.SetPruneSize(5000000); // the training side does not prune itself
        const std::set<std::string> before = Keys(pruner.GetDictionary());
        pruner.Prune();
        const std::set<std::string> after = Keys(pruner.GetDictionary());
        std::vector<std::string> dropped;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(dropped));
        ASSERT_GT(dropped.size(), 100u);
        // Trained after the prune: a dropped word that had no counts, one that had
        // some, and a new one.
        auto dropped0 = std::find_if(dropped.begin(), dropped.end(),
                                     [&](const std::string& w) { return CountOf(trainer, w, M) == 0; });
        auto droppedN = std::find_if(dropped.begin(), dropped.end(),
                                     [&](const std::string& w) { return CountOf(trainer, w, M) > 0; });
        ASSERT_TRUE(dropped0 != dropped.end() && droppedN != dropped.end());
        const std::vector<std::string> trained = {*dropped0, *droppedN, "freshword"};
        // A word neither side drops, with its counts.
        const auto kept = std::find_if(after.begin(), after.end(), [&](const std::string& w) {
            return pruner.GetDictionary().words.at(w).timestamp == 1003 && CountOf(pruner, w, M) > 0;
        });
        ASSERT_TRUE(kept != after.end());
        const int keptCount = CountOf(pruner, *kept, M);
        Train(trainer, "Subject: x\n\n" + trained[0] + " " + trained[1] + " " + trained[2] + "\n", J);
        for (const std::string& word : trained)
            ASSERT_EQ(1, CountOf(trainer, word, J)) << word;
        ASSERT_TRUE(theirs.Save());

        // Words the prune dropped and nobody trained since, found in a dictionary.
        auto cameBack = [&](AnnoyFilter& f) {
            size_t back = 0;
            for (const std::string& word : dropped)
                back += std::find(trained.begin(), trained.end(), word) == trained.end() && CountOf(f, word, M) >= 0;
            return back;
        };
        auto expectTrainedOnly = [&](AnnoyFilter& f) {
            for (const std::string& word : trained) {
                SCOPED_TRACE(word);
                EXPECT_EQ(0, CountOf(f, word, M));
                EXPECT_EQ(1, CountOf(f, word, J));
            }
        };
        if (thisSidePrunes) {
            SCOPED_TRACE("this side after the reload");
            ASSERT_TRUE(mine.ReloadIfChanged());
            EXPECT_EQ(0u, cameBack(mine));
            expectTrainedOnly(mine);
            EXPECT_EQ(keptCount, CountOf(mine, *kept, M));
        }
        ASSERT_TRUE(mine.Save());
        AnnoyFilter file;
        ASSERT_TRUE(file.LoadDictionary(path));
        EXPECT_EQ(300u, file.GetDictionary().nMailMessages);
        EXPECT_EQ(1u, file.GetDictionary().nJunkMessages);
        EXPECT_EQ(0u, cameBack(file));
        expectTrainedOnly(file);
        EXPECT_EQ(keptCount, CountOf(file, *kept, M));
    }
}

// Both sides prune the same words, the other saves first, and this side trains one of
// them again after its prune: the word holds just that training, and none of the
// other words dropped comes back.
TEST(AnnoyFilterEngine, AWordTrainedAgainAfterBothSidesPrunedItHoldsThatTraining)
{
    const int M = dictionaryWord::Mail, J = dictionaryWord::Junk;
    const std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    WriteBigDictionary(path);
    AnnoyFilter mine, theirs, read;
    ASSERT_TRUE(mine.LoadDictionary(path));
    ASSERT_TRUE(theirs.LoadDictionary(path));
    ASSERT_TRUE(read.LoadDictionary(path));
    theirs.Prune();
    ASSERT_TRUE(theirs.Save());
    const std::set<std::string> before = Keys(mine.GetDictionary());
    mine.Prune();
    const std::set<std::string> after = Keys(mine.GetDictionary());
    std::vector<std::string> dropped;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(dropped));
    ASSERT_EQ(Keys(theirs.GetDictionary()), after);
    const auto again =
        std::find_if(dropped.begin(), dropped.end(), [&](const std::string& w) { return CountOf(read, w, M) > 0; });
    ASSERT_TRUE(again != dropped.end());
    // In the category the word had counts in, so that what it held and the new
    // training do not simply add up.
    Train(mine, "Subject: x\n\n" + *again + "\n", M);
    ASSERT_TRUE(mine.Save());
    AnnoyFilter file;
    ASSERT_TRUE(file.LoadDictionary(path));
    EXPECT_EQ(1, CountOf(file, *again, M));
    EXPECT_EQ(0, CountOf(file, *again, J));
    size_t back = 0;
    for (const std::string& word : dropped)
        back += word != *again && CountOf(file, word, M) >= 0;
    EXPECT_EQ(0u, back);
    EXPECT_EQ(301u, file.GetDictionary().nMailMessages);
}

TEST(AnnoyFilterEngine, AFailedSaveKeepsEverythingForTheNextSave)
{
    ShortMutexWait shortWait;
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    f.GetDictionary().nMailMessages = 400;
    f.SetChanged(true);
    ASSERT_TRUE(f.SaveTo(path));
    const uint64_t savedTime = f.DictionaryTime();
    Train(f, kJunkMessage, dictionaryWord::Junk);
    Train(f, kJunkMessage, dictionaryWord::Junk);

    // The file's lock is held by another process.
    auto elsewhere = std::make_unique<LockHeldElsewhere>(path);
    ASSERT_TRUE(elsewhere->IsHeld());
    EXPECT_FALSE(f.Save());
    EXPECT_TRUE(f.IsChanged());
    EXPECT_EQ(2, f.TrainingsSinceSave());
    EXPECT_EQ(5, f.SaveInterval());
    EXPECT_EQ(savedTime, f.DictionaryTime());
    EXPECT_FALSE(f.SaveIfDue());  // the interval is not reached; the flag waits
    elsewhere.reset();

    // A full disk (the file size limit) in a process of its own: the save fails, the
    // engine keeps its changes, and the next save writes everything.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = 40;
        setrlimit(RLIMIT_FSIZE, &limit);
        bool failedAsItShould = !f.Save() && f.IsChanged() && f.TrainingsSinceSave() == 2;
        limit.rlim_cur = hard;
        setrlimit(RLIMIT_FSIZE, &limit);
        Train(f, kJunkMessage, dictionaryWord::Junk);
        bool saved = f.Save() && !f.IsChanged() && f.TrainingsSinceSave() == 0;
        _exit(failedAsItShould && saved ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    AnnoyFilter check;
    ASSERT_TRUE(check.LoadDictionary(path));
    EXPECT_EQ(3u, check.GetDictionary().nJunkMessages);
    EXPECT_EQ(3u, check.GetDictionary().words.at("pills").n[dictionaryWord::Junk]);

    // And in this process, once the lock is free again.
    EXPECT_TRUE(f.Save());
    EXPECT_FALSE(f.IsChanged());
    EXPECT_NE(savedTime, f.DictionaryTime());
}

TEST(AnnoyFilterEngine, AFailedClassificationPutsTheDiagnosticStreamBack)
{
    readertest::VerboseCapture capture;
    std::ostream* const outer = GetJunkDiagnosticStream();
    AnnoyFilter f;
    Train(f, kJunkMessage, dictionaryWord::Junk);
    {
        auto inner = std::make_unique<std::ostringstream>();
        f.SetDiagnosticStream(inner.get());
        FailingBuffer buffer("Subject: cheap pills\n\nbuy");
        std::istream in(&buffer);
        in.exceptions(std::ios::badbit);
        EXPECT_THROW(f.Classify(in), AnnoyFilterError);
        EXPECT_EQ(outer, GetJunkDiagnosticStream());
        f.SetDiagnosticStream(nullptr);
    }
    // The lock was released on the way out.
    std::thread other([&] { EXPECT_GT(Classify(f, kJunkMessage), 0.5); });
    other.join();
}

TEST(AnnoyFilterEngine, TrainingClassifyingAndReloadingOnThreads)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    f.SetChanged(true);
    ASSERT_TRUE(f.SaveTo(path));
    std::atomic<bool> stop{false};
    std::atomic<int> classified{0};
    std::thread trainer([&] {
        for (int i = 0; i < 60; ++i) {
            Train(f, i % 2 ? kJunkMessage : kMailMessage, i % 2 ? dictionaryWord::Junk : dictionaryWord::Mail);
            f.SaveIfDue();
            f.PruneIfDue();
        }
        stop = true;
    });
    std::thread classifier([&] {
        while (!stop) {
            const double p = Classify(f, kJunkMessage);
            EXPECT_TRUE(p == -1 || (p >= 0 && p <= 1)) << p;
            ++classified;
        }
    });
    // Another engine rewrites the file now and then, so that reloads happen.
    std::thread reloader([&] {
        AnnoyFilter other;
        for (int i = 0; !stop; ++i) {
            f.ReloadIfChanged();
            if (i % 16 == 0 && other.LoadDictionary(path)) {
                other.SetChanged(true);
                other.SaveDictionary(path);
            }
        }
    });
    trainer.join();
    classifier.join();
    reloader.join();
    EXPECT_GT(classified.load(), 0);
    // The other engine's saves merged what this one had saved: no training is lost.
    EXPECT_EQ(60, f.TotalMessages());
}

// TrainUntil cuts the message's tokens once for all its rounds: the rounds must come
// out as the same rounds played with Train and Classify, each reading the message
// anew (counts, probabilities, word order and file bytes; the timestamps, which may
// tick between the two, are set equal).
TEST(AnnoyFilterEngine, TrainUntilMatchesRoundsThatReadTheMessageEachTime)
{
    const int J = dictionaryWord::Junk, M = dictionaryWord::Mail;
    const std::string messages[] = {
        "Subject: Cheap PILLS cheap\n\nBuy cheap pills now, best offer cheap cheap\n",
        "Subject: meeting\n\nThe meeting moves to Tuesday at noon; the MEETING room is 12-34\n",
        "Subject: offer\n\nBest offer: pills and more pills, noon today zz\n",
    };
    for (bool countMultiple : {true, false}) {
        for (bool unknownWords : {true, false}) {
            SCOPED_TRACE(std::string(countMultiple ? "multiple" : "once") + (unknownWords ? " unknown" : ""));
            AnnoyFilter cut, reread;
            for (AnnoyFilter* f : {&cut, &reread}) {
                f->cfg.SetCountMultiple(countMultiple);
                f->cfg.SetUseUnknownWords(unknownWords);
                f->cfg.SetMinJunkProb(0.99);
            }
            auto playRounds = [&](AnnoyFilter& f, const std::string& text, int category, int mode) {
                std::istringstream in(text);
                double result = -1, previous = -1;
                for (uint32_t round = 1;; ++round) {
                    previous = result;
                    in.clear();
                    in.seekg(0);
                    f.Train(in, category, mode);
                    if (round >= 10)
                        return result;
                    in.clear();
                    in.seekg(0);
                    result = f.Classify(in);
                    if (f.IsTrainingDone(category, mode, result) || result <= previous)
                        return result;
                }
            };
            const struct {
                size_t message;
                int category;
                int mode;
            } steps[] = {{0, J, AnnoyFilter::Add}, {1, M, AnnoyFilter::Add}, {2, J, AnnoyFilter::Add},
                         {1, M, AnnoyFilter::Add}, {0, J, AnnoyFilter::Remove}, {2, M, AnnoyFilter::Add}};
            for (const auto& step : steps) {
                std::istringstream in(messages[step.message]);
                const double got = cut.TrainUntil(in, step.category, step.mode, 10);
                EXPECT_TRUE(in.eof());  // read through, as the last pass left it
                EXPECT_EQ(playRounds(reread, messages[step.message], step.category, step.mode), got);
                EXPECT_EQ(reread.TrainingsSinceSave(), cut.TrainingsSinceSave());
                for (const char* probe : {"Subject: cheap pills offer\n\nnoon\n", "Subject: x\n\nmeeting\n"}) {
                    std::istringstream a(probe), b(probe);
                    EXPECT_EQ(reread.Classify(b), cut.Classify(a));
                }
            }
            std::string bytes[2];
            AnnoyFilter* filters[2] = {&cut, &reread};
            for (int i = 0; i < 2; ++i) {
                for (auto& entry : filters[i]->GetDictionary().words)
                    entry.second.timestamp = 0;
                filters[i]->GetDictionary().ExportBinary(bytes[i], dictionaryWord::kCurrentVersion);
            }
            EXPECT_GT(cut.GetDictionary().Size(), 10u);
            EXPECT_EQ(bytes[1], bytes[0]);
        }
    }
}

} // namespace enginetest
