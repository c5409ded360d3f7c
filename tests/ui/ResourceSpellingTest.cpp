// The words of our texts (the numbered strings, the labels, titles and items of the
// dialogs and menus) as the system's English dictionary spells them. A word the
// dictionary does not know is a slip, or a name, a file kind or a British spelling,
// which the list below names.
#include "platform/SpellKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace resourcespelling {

using namespace platform;

// Words of ours the dictionary lacks, lower-cased: product and protocol names,
// file kinds, and the British spellings the texts use.
const std::set<std::string> kKnownWords = {
    "pelbo", "quarn", "kxs", "usr", "bcc", "ctrl", "nntp", "mailto", "mbox", "nzb", "xml", "csv", "txt", "wav", "ogg",
    "png", "pdf", "url", "zlib", "dic", "aff", "enu", "hunspell", "yend", "johab", "pbdimport", "charset",
    "charsets", "subfolder", "subfolders", "subthread", "undelete", "uncheck", "uuencoded", "unformatted",
    "dialogs", "cancelled", "colour", "colours", "favourite", "favourites", "grey", "greyed", "dialled",
    "dialling", "millimetres", "analyse", "organisation",
    // The fixed-pitch font family the settings name by default.
    "monospace",
};

// "\n", "\t", "\"" and "\xNN" of a string file, read as a blank, a blank, a quote
// and a blank (the byte is no English letter).
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'x')
            i += 2;
        out += next == '"' ? '"' : ' ';
    }
    return out;
}

std::string XmlText(std::string text)
{
    // A layout's "\n" breaks the line.
    for (size_t at; (at = text.find("\\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    for (const auto& [entity, character] : std::map<std::string, std::string>{
             {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}}) {
        for (size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, entity.size(), character);
    }
    return text;
}

// Each text of ours with where it comes from.
std::vector<std::pair<std::string, std::string>> OurTexts()
{
    std::vector<std::pair<std::string, std::string>> texts;
    const std::filesystem::path resources = std::filesystem::path(testsupport::SourceDir()) / "resources";
    const std::regex stringLine(R"re(^(\d+) "(.*)"\s*$)re");
    for (const auto& entry : std::filesystem::directory_iterator(resources / "strings")) {
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line))
            if (std::regex_match(line, match, stringLine))
                texts.emplace_back(Unescape(match[2]), entry.path().filename().string() + " " + match[1].str());
    }
    const std::regex shown(R"re(<(label|title|item|tooltip)( [^>]*)?>([^<]*)</)re");
    for (const char* folder : {"dialogs", "menus"})
        for (const auto& entry : std::filesystem::directory_iterator(resources / folder)) {
            std::ifstream in(entry.path());
            std::stringstream whole;
            whole << in.rdbuf();
            const std::string text = whole.str();
            for (std::sregex_iterator it(text.begin(), text.end(), shown), end; it != end; ++it)
                texts.emplace_back(XmlText((*it)[3]), entry.path().filename().string());
        }
    return texts;
}

// The words of a text (runs of three letters or digits and more) without format
// conversions ("%s", "%lu"), fields ("%Date%") and the mnemonic marks '&' and '_'.
std::vector<std::string> Words(std::string text)
{
    // "%%" is a '%' (a format that makes a format: "%%llu").
    for (size_t at; (at = text.find("%%")) != std::string::npos;)
        text.erase(at, 1);
    text = std::regex_replace(text, std::regex(R"re(%[A-Za-z-]+%)re"), " ");  // a field: %full-name%
    text = std::regex_replace(text, std::regex(R"re(%[-+#0-9.*]*[hlLqjzt]*[a-zA-Z%]?)re"), " ");
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '&' || c == '_'; }), text.end());
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            word += c;
            continue;
        }
        if (word.size() > 2)
            words.push_back(word);
        word.clear();
    }
    return words;
}

TEST(ResourceSpellingTest, EveryWordOfOurTextsIsSpelledRight)
{
    const std::string dictionary = "/usr/share/hunspell/en_US.dic";
    ASSERT_TRUE(std::filesystem::exists(dictionary)) << dictionary << " is missing: install hunspell-en-us";
    const int session = SpellKitOpenSession();
    ASSERT_GE(session, 0);
    ASSERT_GE(SpellKitOpenLex(session, dictionary), 0);
    // Acronyms, words with digits and names written in mixed case are names.
    for (uint32_t option : {kSpellIgnoreAllCaps, kSpellIgnoreNumeric, kSpellIgnoreMixedCase})
        SpellKitSetOption(session, option, true);

    const auto texts = OurTexts();
    ASSERT_GT(texts.size(), 3000u);
    std::map<std::string, std::string> unknown;  // word -> where first seen
    std::set<std::string> checked;
    for (const auto& [text, where] : texts)
        for (const std::string& word : Words(text)) {
            if (!checked.insert(word).second)
                continue;
            std::string lower = word;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            std::string other;
            if (!kKnownWords.count(lower) && SpellKitCheckWord(session, word, other) != kSpellOk)
                unknown.emplace(word, where);
        }
    // The check catches the slips it was made for, however the text marks its keys.
    EXPECT_EQ(Words("Gr&oup directoryectory %s\tCtrl+G _Minumum %.200s"),
              (std::vector<std::string>{"Group", "directoryectory", "Ctrl", "Minumum"}));
    for (const char* slip : {"directoryectory", "mulitple", "Minumum"}) {
        std::string other;
        EXPECT_NE(SpellKitCheckWord(session, slip, other), kSpellOk) << slip;
    }
    SpellKitCloseSession(session);
    for (const auto& [word, where] : unknown)
        ADD_FAILURE() << "\"" << word << "\" (" << where << ") is not an English word";
}

} // namespace resourcespelling
