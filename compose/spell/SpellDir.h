// The spelling languages the program can check in, and which of them is current.
//
// The languages come from the settings section [Lexicons] (one line per language code:
// "name token,language id,option mask,option values,user dictionary,main dictionary,
// ...") and, for codes that section does not name, from a built-in table of fourteen
// languages over the Debian Hunspell dictionaries. A language is installed when one of
// its main dictionaries exists. Each language opens one spelling-kit session on first
// use; the session keeps its lists of words to ignore and to change everywhere until
// the program ends (Speller::CloseAll), while switching languages closes only the
// dictionaries of the language left.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LanguageComboBox;

// The result bits of a word check.
enum SpellResult : int {
    kSpellWordOk = 0,
    kSpellWordMisspelled = 1,
    kSpellWordAutoChange = 2,
    kSpellWordSuggested = 4,
    kSpellWordCapitalsOnly = 9,  // misspelled only in its capitals
    kSpellWordRepeated = 128,    // the checking loop's own: the word repeats its predecessor
};

constexpr int kMaxSpellWord = 80;      // a word's longest text
constexpr int kMaxSuggestions = 20;
constexpr int kMaxLexiconLines = 16;   // languages considered in all
constexpr int kMaxMainDictionaries = 12;

// A user dictionary's words as the options page edits them: "word\taction" entries.
struct UserWords {
    std::vector<std::string> entries;
    bool loaded = false;
    bool changed = false;
    bool splitWords = false;
};

class SpellLanguage {
public:
    SpellLanguage(const std::string& code, const std::string& line);

    const std::string& GetCode() const { return m_code; }
    const std::string& GetNameToken() const { return m_nameToken; }
    std::string GetDisplayName() const;
    int GetLanguageId() const { return m_languageId; }
    uint32_t GetOptionMask() const { return m_optionMask; }
    uint32_t GetOptionValues() const { return m_optionValues; }
    const std::string& GetUserFile() const { return m_userFile; }
    const std::vector<std::string>& GetMainFiles() const { return m_mainFiles; }
    // The full paths: a name without a directory lies in the data directory (user
    // dictionary) or the shared directory (main dictionaries).
    std::string UserPath() const;
    std::string MainPath(size_t i) const;
    bool IsInstalled() const;
    bool SplitWords() const { return (m_optionMask & m_optionValues & 0x1000) != 0; }
    int GetSession() const { return m_session; }
    bool DictionariesOpen() const { return m_dictionariesOpen; }

    void Open(bool clearChangeAll);
    void OpenSession();
    void ApplyOptions();
    void OpenUserDictionary();
    void CloseDictionaries();
    void CloseSession();

    // 0, or the result bits; other receives the replacement of a word to change.
    int CheckWord(const std::string& word, std::string& other);
    // Up to twenty suggestions; false when the kit failed.
    bool Suggest(const std::string& word, std::vector<std::string>& out);
    void AddIgnoreAll(const std::string& word);
    void AddToUser(const std::string& word);
    void AddChangeAll(const std::string& word, const std::string& replacement);

    // The options page's side.
    void LoadUserWords(UserWords& words);
    // Writes changed words and a changed word-splitting flag; false (after telling the
    // user with the path) when the user dictionary could not be written.
    bool SaveUserWords(UserWords& words, wxWindow* parent);
    bool HasIgnoredWords();
    void ClearIgnoreAll();

    // The [Lexicons] line of the language as it stands.
    std::string FormatLine() const;

private:
    void ConvertOldUserDictionary();

    std::string m_code;
    std::string m_nameToken;
    int m_languageId = 0;
    uint32_t m_optionMask = 0;
    uint32_t m_optionValues = 0;
    std::string m_userFile;
    std::vector<std::string> m_mainFiles;
    int m_session = -1;
    int m_ignoreAll = -1;
    int m_changeAll = -1;
    int m_user = -1;
    std::vector<int> m_mains;
    bool m_dictionariesOpen = false;
    bool m_oldUserConverted = false;
};

// The finish of a spelling check, posted to the directory (its event type is made at
// start-up).
wxDECLARE_EVENT(EVT_DESTROY_SPELL_DLG, wxCommandEvent);

class SpellDir : public wxEvtHandler {
public:
    static SpellDir& Get();
    // Closes every session and forgets the table: the next use loads it again.
    static void Reset();

    bool SelectLanguage(const std::string& code, bool clearChangeAll);
    SpellLanguage* FindLanguage(const std::string& code);
    bool HasLanguage(const std::string& code);
    void FillLanguageChoice(LanguageComboBox& choice);
    std::string GetCurrentCode();
    std::string GetCurrentName();
    SpellLanguage* GetCurrent() { return m_current; }
    int CheckWord(const std::string& word, std::string& other);
    bool Suggest(const std::string& word, std::vector<std::string>& out);
    void AddIgnoreAll(const std::string& word);
    void AddToUser(const std::string& word);
    void AddChangeAll(const std::string& word, const std::string& replacement);
    void ForEachLanguage(const std::function<void(SpellLanguage&)>& op);
    // The installed languages in display-name order.
    std::vector<SpellLanguage*> Languages();

    void Load();
    void AddLanguage(const std::string& code, const std::string& line);
    // Ends the open spelling dialog (the event's int: completed).
    void OnDestroySpellDlg(wxCommandEvent& event);

private:
    SpellDir();

    std::map<std::string, std::unique_ptr<SpellLanguage>> m_languages;  // by upper-case code
    SpellLanguage* m_current = nullptr;
    bool m_loaded = false;
};

// [Spelling] SuggestSearchDepth held to 0 ... 100.
int SuggestSearchDepth();

// A kit result below 0 raises XError with the message for it, naming the file.
void CheckSpellResult(int result, const std::string& fileName);

// The built-in languages.
struct BuiltinSpellLanguage {
    const char* code;
    int languageId;
    uint32_t mask;
    uint32_t values;
    const char* dictionary;   // the Hunspell dictionary's name
    const char* oldMain;      // the previous version's files
    const char* oldUser;
    const char* package;      // the Debian package of the dictionary, or null
};
const std::vector<BuiltinSpellLanguage>& BuiltinSpellLanguages();
std::string DefaultLexiconLine(size_t row);
// The message of a built-in language's name.
uint32_t SpellLanguageNameMsg(size_t row);

namespace Speller {
void CloseAll();
using Iterator = std::function<void(const std::string& displayName, const std::string& code)>;
void EnumLanguages(const Iterator& it);
} // namespace Speller
