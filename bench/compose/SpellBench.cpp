// Spelling with the system's English dictionary: a megabyte of English text split into
// words and checked as the spelling dialog checks them (the repeated-word test, then
// the current language through the kit and Hunspell), beside the floor (the same
// words through Hunspell's C interface in a plain loop); and suggestions for a
// misspelt word.
#include "compose/spell/SpellDir.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "settings/ProgramPaths.h"

#include <hunspell.h>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// One generated text feeds two timed loops, and a short word list feeds the third benchmark. Text
// builds its megabyte once from the installed dictionary, and SplitWords cuts it up inside the
// timed part of both loops, so that cost is the same on each side. UseEnglish has to run before
// SpellDir is asked to check or suggest; the floor opens its own Hunspell handle on the same
// dictionary and needs none of that.
constexpr const char* kDictionary = "/usr/share/hunspell/en_US";

// Words of the dictionary with one in twenty misspelt, in lines of text.
const std::string& Text()
{
    static const std::string text = [] {
        std::ifstream in(std::string(kDictionary) + ".dic");
        std::vector<std::string> words;
        std::string line;
        // The first line of a .dic file holds the word count, not a word, and is dropped.
        std::getline(in, line);
        while (std::getline(in, line)) {
            // Cuts off the affix flags: an entry "walk/SDG" gives "walk". Without a slash the
            // whole line is kept.
            std::string w = line.substr(0, line.find('/'));
            if (w.size() > 1 && w.size() < 12 && std::isalpha((unsigned char)w[0]))
                words.push_back(w);
        }
        std::mt19937 random(7);
        std::string out;
        int column = 0;
        // Without the empty test a missing dictionary would lead to a modulo by zero; as it is,
        // the text is then empty.
        while (!words.empty() && out.size() < (1u << 20)) {
            std::string w = words[random() % words.size()];
            if (random() % 20 == 0 && w.size() > 3)
                std::swap(w[1], w[2]);
            out += w;
            column += int(w.size()) + 1;
            out += column > 70 ? '\n' : ' ';
            if (column > 70)
                column = 0;
        }
        return out;
    }();
    return text;
}

// A word is stored when the separator after it is met, so the text must end in one, as Text's
// does.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

void UseEnglish()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char dir[] = "/tmp/spellbenchXXXXXX";
    SetHomeDirectory(mkdtemp(dir));
    std::string line = "English,24941,c000,c000,custenu5.tlx,";
    line += kDictionary;
    line += ".dic";
    // The entry must be in the settings before SelectLanguage looks for "enu".
    SetIniString("Lexicons", "enu", line);
    SpellDir::Get().SelectLanguage("enu", true);
}

void BM_CheckLoop(benchmark::State& state)
{
    UseEnglish();
    const std::string& text = Text();
    int rejected = 0;
    for (auto _ : state) {
        rejected = 0;
        // Starts empty in each iteration, so the last word of one pass is not compared with the
        // first of the next.
        std::string previous, other;
        for (const std::string& word : SplitWords(text)) {
            // The comparison ignores case, and a repeated word never reaches CheckWord.
            int result = platform::AnsiCompareNoCase(previous.c_str(), word.c_str()) == 0
                             ? kSpellWordRepeated
                             : SpellDir::Get().CheckWord(word, other);
            previous = word;
            rejected += result != 0;
        }
        benchmark::DoNotOptimize(rejected);
    }
    state.counters["rejected"] = rejected;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CheckLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same words straight through Hunspell's C interface.
void BM_CheckFloor(benchmark::State& state)
{
    // Loading the dictionary stays outside the timed loop.
    Hunhandle* h = Hunspell_create((std::string(kDictionary) + ".aff").c_str(),
                                   (std::string(kDictionary) + ".dic").c_str());
    const std::string& text = Text();
    for (auto _ : state) {
        int rejected = 0;
        for (const std::string& word : SplitWords(text))
            rejected += Hunspell_spell(h, word.c_str()) == 0;
        benchmark::DoNotOptimize(rejected);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    Hunspell_destroy(h);
}
BENCHMARK(BM_CheckFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Suggest(benchmark::State& state)
{
    UseEnglish();
    const char* words[] = {"recieve", "seperate", "definately", "occurence", "accomodate", "untill"};
    size_t i = 0;
    for (auto _ : state) {
        std::vector<std::string> out;
        // The words are taken in turn, the seventh iteration starting again at "recieve", so the
        // reported time is an average over the six.
        SpellDir::Get().Suggest(words[i++ % std::size(words)], out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond);

} // namespace
