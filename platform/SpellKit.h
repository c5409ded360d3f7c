// The spelling kit: checking sessions with their dictionaries, over Hunspell.
//
// A session holds a list of dictionaries, each named by the id it was given:
//   - main dictionaries, Hunspell's "<name>.dic" with the "<name>.aff" beside it; the
//     session's one Hunspell object is made from the first open one, the others are
//     added to it;
//   - word lists: in memory only (the lists to ignore or change everywhere), or a user
//     dictionary file of "#LID <language id>" and "word<TAB>action[other word]" lines
//     (CR LF), written whole through a temporary file on every change.
// An entry's action says what a checked word that matches it gets: 'i' accepted, 'A'
// changed automatically to the entry's other word. Accepted words of the open word
// lists are also added to the Hunspell object, so that its suggestions know them.
//
// Words are the program's ANSI text; they are converted to and from the dictionary's
// own encoding. Results below 0 are errors (kSpellNoFile ...). Only the UI thread uses
// the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum SpellKitError : int {
    kSpellNoFile = -4,        // the dictionary file (or the ".aff" beside a ".dic") does not exist
    kSpellBadSession = -9,    // no open session of that id
    kSpellBadLex = -12,       // no open dictionary of that id in the session
    kSpellFileError = -22,    // the file could not be read or written
    kSpellBadFormat = -23,    // the file is no dictionary the kit reads
    kSpellEngineFailed = -24, // Hunspell refused the dictionary
    kSpellReadOnly = -26,     // a main dictionary takes no words
};

// Checking options, one bit each (SpellKitSetOption).
enum SpellKitOption : uint32_t {
    kSpellIgnoreCapitalized = 0x1, // a word with an initial capital is accepted
    kSpellIgnoreMixedCase = 0x2,   // a word with capitals after its first letter is accepted
    kSpellIgnoreNumeric = 0x4,     // a word holding a digit is accepted
    kSpellIgnoreAllCaps = 0x8,     // a word of capitals only is accepted
    kSpellCaseSensitive = 0x200,   // a word right but for its capitals is reported (9), else accepted
    kSpellSplitCompound = 0x1000,  // a word made of two accepted words is accepted
    kSpellSplitWords = 0x2000,     // the same
};

// The results of SpellKitCheckWord, as bits.
enum SpellKitResult : int {
    kSpellOk = 0,
    kSpellMisspelled = 1,
    kSpellAutoChange = 2,  // the other word replaces the word
    kSpellSuggested = 4,   // the other word is the proposed replacement
    kSpellCapitals = 8,    // with kSpellMisspelled: only the capitals are wrong
};

constexpr char kSpellActionAccept = 'i';
constexpr char kSpellActionChange = 'A';

// A new session; a negative result on failure.
int SpellKitOpenSession();
// Closes the session with every dictionary it holds.
int SpellKitCloseSession(int session);
// Opens a dictionary file: a ".dic" as a main dictionary, anything else as a user
// dictionary. The dictionary's id, or kSpellNoFile when the file does not exist.
int SpellKitOpenLex(int session, const std::string& path);
// A new word list: in memory with an empty path, else a new user dictionary file
// holding only the "#LID" line (an existing file is emptied).
int SpellKitCreateLex(int session, const std::string& path, int languageId);
int SpellKitCloseLex(int session, int lex);
// Removes every entry (a user dictionary's file keeps its "#LID" line only).
int SpellKitClearLex(int session, int lex);
int SpellKitAddToLex(int session, int lex, const std::string& word, char action, const std::string& other = {});
// The entries of a word list, "word<TAB>action[other]" each, in the order added; the
// count, or an error. A main dictionary lists nothing.
int SpellKitGetLex(int session, int lex, std::vector<std::string>& entries);
int SpellKitSetOption(int session, uint32_t option, bool on);
// The result bits; other receives the replacement of kSpellAutoChange.
int SpellKitCheckWord(int session, const std::string& word, std::string& other);
// At most maxCount suggestions for the word, best first; the count, or an error.
// Hunspell knows no search depth: the depth is taken and not used.
int SpellKitSuggest(int session, const std::string& word, int depth, std::vector<std::string>& out, int maxCount);

// Whether a main dictionary can be opened: its ".dic" and the ".aff" beside it exist.
bool SpellKitMainDictionaryExists(const std::string& dicPath);

} // namespace platform
