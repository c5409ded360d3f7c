// Moving received mail into the Junk folder: the training of one move (junk rounds,
// at most ten, the sender's entries looked up, no question since none is known) over
// 10,000 in-memory messages of 4 KB into a dictionary that starts empty. Target:
// 2,000 messages a second.
#include "addressbook/store/ZabMgr.h"
#include "junk/AnnoyFilter.h"
#include "routing/training/MoveTraining.h"
#include "settings/RoutingServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace movetrainingbench {

// Measures how fast moved messages are learned as junk, beside a hand-written word counter doing
// comparable work. Both benchmarks draw on one shared list of messages, generated on first use
// from a fixed seed, so they see the same texts in the same order. Each keeps its word counts
// across iterations, so the dictionary grows as the run goes on and later messages meet a fuller
// one.
constexpr int kMessages = 10000;
constexpr size_t kMessageBytes = 4096;
constexpr FolderId kInbox = 0x20, kJunk = 0x99, kTrash = 0x98;

// The least the trainer needs to know about folders: junk and trash have fixed ids, no folder is a
// training folder, and attempts to make one are refused.
class BenchFolders : public TrainingFolders {
public:
    FolderId JunkFolder() override { return kJunk; }
    FolderId TrashFolder() override { return kTrash; }
    std::string FolderName(FolderId folder) override { return folder == kJunk ? "Junk" : "Inbox"; }
    FolderId ParseFolderRef(const std::string&) override { return 0; }
    bool IsTrainingFolder(FolderId) override { return false; }
    bool SetTrainingFolder(FolderId, bool) override { return false; }
};

// Messages from 500 senders, each of words drawn from a 20,000-word vocabulary.
const std::vector<TrainingMessage>& Messages()
{
    // Built once and then shared; callers fetch it before their timing loop, so generation is
    // never measured.
    static std::vector<TrainingMessage> messages = [] {
        std::mt19937 rng(11);
        std::vector<std::string> vocabulary;
        for (int i = 0; i < 20000; ++i) {
            std::string word(3 + rng() % 7, 'a');
            for (char& c : word)
                c = char('a' + rng() % 26);
            vocabulary.push_back(word);
        }
        std::vector<TrainingMessage> list(kMessages);
        for (int n = 0; n < kMessages; ++n) {
            TrainingMessage& m = list[size_t(n)];
            m.source = kInbox;
            m.destination = kJunk;
            // The two remainders repeat together only after 18,500 messages, so each of the 10,000
            // has its own address: message 0 is sender0@offers0, message 500 is sender0@offers19.
            m.text = "From: sender" + std::to_string(n % 500) + "@offers" + std::to_string(n % 37) +
                     ".example\r\nTo: me@example.net\r\nSubject: offer " + std::to_string(n) +
                     "\r\nMessage-ID: <" + std::to_string(n) + "@offers.example>\r\n\r\n";
            // Whole words are added until the limit is reached, so a text can run over it by up to
            // ten bytes (a nine-letter word and a line break added at 4,095).
            while (m.text.size() < kMessageBytes) {
                m.text += vocabulary[rng() % vocabulary.size()];
                m.text += (rng() % 12 == 0) ? "\r\n" : " ";
            }
            // Comes last, once the text is complete.
            m.ReadFields();
        }
        return list;
    }();
    return messages;
}

std::string BookDir()
{
    const char* base = std::getenv("PELBO_BENCH_DIR");
    std::string dir = std::string(base ? base : "/tmp") + "/pelbo-movetraining-bench";
    std::system(("mkdir -p '" + dir + "'").c_str());
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before the caller loads it. Rewriting it each time gives every run a book without contacts.
    std::ofstream(dir + "/contact.xml") << "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/>"
                                           "</metadata></addressbook>\n";
    return dir;
}

// Everything is built outside the loop, and one trainer, dictionary and move state carry through
// all iterations. The fixed iteration count equals the number of messages, so each is trained
// exactly once. At the target of 2,000 a second the whole run takes 5 seconds, or 500 microseconds
// a message.
void BM_MoveIntoJunk(benchmark::State& state)
{
    const std::vector<TrainingMessage>& messages = Messages();
    NullZoneMgr zones;
    NullPersonaMgr personas;
    ZabMgr book;
    book.Load(BookDir(), &zones, &personas);
    AnnoyFilter junk;
    BenchFolders folders;
    MoveTrainer trainer(junk, nullptr, book, folders, nullptr);
    trainer.SetTipsAllowed(false);
    MoveRoutingState move;
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trainer.Train(messages[next], 1, false, move));
        next = (next + 1) % messages.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MoveIntoJunk)->Iterations(kMessages)->Unit(benchmark::kMicrosecond);

// The floor beside it: the same lesson in plain C++ and none of the program's code.
// Each message's words (letters and digits, lower case) are counted as junk once,
// then the message is scored from its fifteen most telling words, as one training
// round and its check do.
void BM_PlainFloor(benchmark::State& state)
{
    const std::vector<TrainingMessage>& messages = Messages();
    struct Counts {
        uint32_t junk = 0, mail = 0;
    };
    // Lives across iterations like the trained dictionary does; the two vectors below do so only
    // to reuse their memory.
    std::unordered_map<std::string, Counts> words;
    uint32_t junkMessages = 0;
    size_t next = 0;
    std::vector<std::string> tokens;
    std::vector<double> telling;
    for (auto _ : state) {
        const std::string& text = messages[next].text;
        tokens.clear();
        std::string word;
        for (char c : text) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                word += char(std::tolower(static_cast<unsigned char>(c)));
            } else if (!word.empty()) {
                tokens.push_back(word);
                word.clear();
            }
        }
        // Catches a word that runs to the very end of the text, which no separator has closed.
        if (!word.empty())
            tokens.push_back(word);
        // Every occurrence counts, so a word found three times in a message adds 3.
        for (const std::string& token : tokens)
            ++words[token].junk;
        // Raised before the scoring, so the division below never sees zero.
        ++junkMessages;
        telling.clear();
        for (const std::string& token : tokens) {
            // Always found, since the loop above has just entered every token.
            auto it = words.find(token);
            const double junk = double(it->second.junk) / junkMessages;
            // The mail count stays 0 here, so the ratio is almost 1 and is clamped to 0.99. The
            // clamp keeps both products below above zero, and the tiny addend guards the division
            // if both counts were 0.
            const double probability = std::clamp(junk / (junk + 0.5 * it->second.mail + 1e-9), 0.01, 0.99);
            telling.push_back(probability);
        }
        // A text with fewer than fifteen words must not push the sort's middle past the end.
        const size_t keep = std::min<size_t>(15, telling.size());
        // Distance from 0.5 is what tells, so 0.01 ranks with 0.99; only the first fifteen need
        // ordering.
        std::partial_sort(telling.begin(), telling.begin() + long(keep), telling.end(),
                          [](double a, double b) { return std::abs(a - 0.5) > std::abs(b - 0.5); });
        double product = 1, inverse = 1;
        for (size_t i = 0; i < keep; ++i) {
            product *= telling[i];
            inverse *= 1 - telling[i];
        }
        // Fifteen words at 0.99 give about 0.86 against 1e-30, a score of practically 1; with no
        // words at all it would be 0.5. The result is handed over so the compiler cannot drop the
        // work.
        benchmark::DoNotOptimize(product / (product + inverse));
        next = (next + 1) % messages.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainFloor)->Iterations(kMessages)->Unit(benchmark::kMicrosecond);

} // namespace movetrainingbench
