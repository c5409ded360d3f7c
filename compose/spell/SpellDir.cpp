/*
 * Keeps the table of installed spelling languages, one of them current, and drives the spelling
 * kit for them. SpellDir loads the table on first use; SelectLanguage opens a language's session
 * and dictionaries and makes it current, after which checks, suggestions and added words are
 * forwarded to it. A SpellLanguage holds the kit's handles for its session, its ignore and change
 * lists and its dictionaries, where -1 means not open. The options page works beside this path:
 * LoadUserWords reads the user dictionary and SaveUserWords writes it back, for a language that
 * need not be current.
 */
#include "compose/spell/SpellDir.h"

#include "compose/spell/LanguageComboBox.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/FontMgr.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/UserFiles.h"
#include "platform/OsPath.h"
#include "platform/SpellKit.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cinttypes>
#include <cstdio>
#include <fstream>

wxDEFINE_EVENT(EVT_DESTROY_SPELL_DLG, wxCommandEvent);

namespace spelldir {

constexpr const char* kLexicons = "Lexicons";
constexpr const char* kLanguages = "Languages";
constexpr uint32_t kFirstNameMsg = 12900;
constexpr uint32_t kNoLanguageMsg = 11335;
constexpr uint32_t kSaveFailedMsg = 11235;
const XErrorCode kNoLanguageCode = MakeXErrorCode(2, 71, 1364);
const XErrorCode kKitErrorCode = MakeXErrorCode(2, 71, 1130);

// The row order is tied to the message numbers of the names: row 0 is named by message 12900, row
// 4 by 12904. A row inserted in the middle would give the rows after it the wrong names.
const std::vector<BuiltinSpellLanguage> kBuiltin = {
    {"enu", 24941, 0xC000, 0xC000, "en_US", "mainenu.clx", "custenu.tlx", "hunspell-en-us"},
    {"eng", 25202, 0xC000, 0xC000, "en_GB", "maineng.clx", "custeng.tlx", "hunspell-en-gb"},
    {"frn", 26226, 0x800, 0x800, "fr_FR", "mainfrn.clx", "custfrn.tlx", "hunspell-fr"},
    {"frc", 26226, 0x80800, 0x800, "fr_FR", "mainfrn.clx", "custfrn.tlx", "hunspell-fr"},
    {"ger", 26469, 0x1000, 0x1000, "de_DE", "mainger.clx", "custger.tlx", "hunspell-de-de"},
    {"spa", 29552, 0, 0, "es_ES", "mainspa.clx", "custspa.tlx", "hunspell-es"},
    {"itn", 26996, 0x800, 0x800, "it_IT", "mainitn.clx", "custitn.tlx", "hunspell-it"},
    {"ptb", 28770, 0, 0, "pt_BR", "mainptb.clx", "custptb.tlx", "hunspell-pt-br"},
    {"dan", 25697, 0x1000, 0x1000, "da_DK", "maindan.clx", "custdan.tlx", "hunspell-da"},
    {"nld", 25717, 0x1000, 0x1000, "nl_NL", "mainnld.clx", "custnld.tlx", "hunspell-nl"},
    {"fin", 26217, 0x1000, 0x1000, "fi_FI", "mainfin.clx", "custfin.tlx", nullptr},
    {"nor", 25442, 0x1000, 0x1000, "nb_NO", "mainnor.clx", "custnor.tlx", "hunspell-no"},
    {"ptg", 28783, 0, 0, "pt_PT", "mainptg.clx", "custptg.tlx", "hunspell-pt-pt"},
    {"sve", 29559, 0x1000, 0x1000, "sv_SE", "mainsve.clx", "custsve.tlx", "hunspell-sv"},
};

// Makes the keys of the language table, so that "enu" and "ENU" find the same entry. The cast
// keeps bytes above 127 from being passed as negative numbers.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(platform::AnsiToUpper((unsigned char)c));
    return s;
}

// Empty fields are kept: "a,,b" gives three strings, and an empty line gives one empty string, so
// the result has at least one element.
std::vector<std::string> SplitCommas(const std::string& line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool HasDirectory(const std::string& name) { return name.find('/') != std::string::npos; }

// The whole user dictionary replaced through a temporary file renamed over the old
// one (platform/FileReplace.h): a failed or cut-short write leaves the words the
// file had; an existing file keeps its mode and a link to it stays. 0 or the error.
uint32_t WriteDictionaryFile(const std::string& path, const std::string& text)
{
    return platform::ReplaceWholeFile(path, text, platform::kReplaceKeepMode | platform::kReplaceFollowLink);
}

// The point of the language ids in the checking results: the kit's.
bool GetBit(uint32_t bits, uint32_t bit) { return (bits & bit) != 0; }

} // namespace spelldir

using namespace spelldir;

// ---- the built-in table ------------------------------------------------------------

const std::vector<BuiltinSpellLanguage>& BuiltinSpellLanguages() { return kBuiltin; }

uint32_t SpellLanguageNameMsg(size_t row) { return kFirstNameMsg + uint32_t(row); }

std::string DefaultLexiconLine(size_t row)
{
    const BuiltinSpellLanguage& b = kBuiltin[row];
    // "frc" shares the files of "frn": French spelling is the same on both sides of
    // the ocean.
    const char* fileCode = std::string(b.code) == "frc" ? "frn" : b.code;
    // The base string is written, not the translated one, so the line does not depend on the
    // interface language; the "#" tells GetDisplayName to translate it. For enu the line is the
    // name, then "#,24941,c000,c000,custenu5.tlx,/usr/share/hunspell/en_US.dic".
    return Format("%s#,%d,%" PRIx32 ",%" PRIx32 ",cust%s5.tlx,/usr/share/hunspell/%s.dic",
                  Resources::GetBaseString(SpellLanguageNameMsg(row)).c_str(), b.languageId, b.mask, b.values,
                  fileCode, b.dictionary);
}

// ---- one language ----------------------------------------------------------------

SpellLanguage::SpellLanguage(const std::string& code, const std::string& line) : m_code(code)
{
    std::vector<std::string> f = SplitCommas(line);
    // Padding to five fields lets a short line be read without range checks. Missing numbers then
    // become 0, and a missing user dictionary stays empty, which makes IsInstalled refuse the
    // language.
    f.resize(std::max<size_t>(f.size(), 5));
    m_nameToken = f[0];
    m_languageId = int(std::strtol(f[1].c_str(), nullptr, 10) & 0xFFFF);
    m_optionMask = uint32_t(std::strtoul(f[2].c_str(), nullptr, 16));
    m_optionValues = uint32_t(std::strtoul(f[3].c_str(), nullptr, 16));
    m_userFile = f[4];
    // Reading stops at the first empty field or after twelve names, so of "a.dic,,b.dic" only
    // a.dic is kept.
    for (size_t i = 5; i < f.size() && m_mainFiles.size() < kMaxMainDictionaries && !f[i].empty(); ++i)
        m_mainFiles.push_back(f[i]);
}

std::string SpellLanguage::GetDisplayName() const
{
    // Only a token ending in "#" is translated; a name the user typed without it is shown as it
    // stands.
    if (m_nameToken.empty() || m_nameToken.back() != '#')
        return m_nameToken;
    std::string base = m_nameToken.substr(0, m_nameToken.size() - 1);
    for (size_t row = 0; row < kBuiltin.size(); ++row)
        if (Resources::GetBaseString(SpellLanguageNameMsg(row)) == base) {
            std::string shown = Resources::GetString(SpellLanguageNameMsg(row));
            return shown.empty() ? base : shown;
        }
    // No built-in language has this base name, so the token is shown whole, with its "#".
    return m_nameToken;
}

std::string SpellLanguage::UserPath() const { return HasDirectory(m_userFile) ? m_userFile : HomePath(m_userFile); }

std::string SpellLanguage::MainPath(size_t i) const
{
    return HasDirectory(m_mainFiles[i]) ? m_mainFiles[i] : SharedPath(m_mainFiles[i]);
}

bool SpellLanguage::IsInstalled() const
{
    if (m_code.empty() || GetDisplayName().empty() || m_userFile.empty())
        return false;
    // One main dictionary found on disk is enough; a line that lists none never counts as
    // installed.
    for (size_t i = 0; i < m_mainFiles.size(); ++i)
        if (platform::SpellKitMainDictionaryExists(MainPath(i)))
            return true;
    return false;
}

// Brings the language into use from whichever state it was left in. The session is made once and
// then kept; the change list is emptied only in a session that already existed, since a new one
// starts with a new list. Dictionaries are opened again if CloseDictionaries has closed them.
void SpellLanguage::Open(bool clearChangeAll)
{
    if (m_session < 0)
        OpenSession();
    else if (clearChangeAll)
        platform::SpellKitClearLex(m_session, m_changeAll);
    if (!m_dictionariesOpen) {
        OpenUserDictionary();
        m_mains.clear();
        for (size_t i = 0; i < m_mainFiles.size(); ++i) {
            int lex = platform::SpellKitOpenLex(m_session, MainPath(i));
            CheckSpellResult(lex, MainPath(i));
            m_mains.push_back(lex);
        }
        // Set last: when a main dictionary raises an error the flag stays false, and the next Open
        // tries the files again.
        m_dictionariesOpen = true;
    }
}

void SpellLanguage::OpenSession()
{
    int session = platform::SpellKitOpenSession();
    CheckSpellResult(session, std::string());
    // Stored only after the check, so a session that failed to open leaves -1 and the next use
    // makes another attempt.
    m_session = session;
    m_ignoreAll = platform::SpellKitCreateLex(m_session, std::string(), m_languageId);
    CheckSpellResult(m_ignoreAll, std::string());
    m_changeAll = platform::SpellKitCreateLex(m_session, std::string(), m_languageId);
    CheckSpellResult(m_changeAll, std::string());
    ApplyOptions();
}

// Pushes the current settings into the open session and does nothing without one. OpenSession
// calls it for a new session; settings changed later reach an open session only through another
// call.
void SpellLanguage::ApplyOptions()
{
    if (m_session < 0)
        return;
    // Split-word suggestions are asked for only while the language's own 0x1000 flag is off. In
    // the loop below, bits outside the mask keep what the settings chose: frc, with mask 80800 and
    // values 800, switches 0x800 on and 0x80000 off and leaves the rest alone.
    auto set = [this](uint32_t bit, bool on) { platform::SpellKitSetOption(m_session, bit, on); };
    set(0x2000, GetParamBool(PRM_Spelling_SuggestSplitWords) && !SplitWords());
    set(4, GetParamBool(PRM_Spelling_IgnoreNumeric));
    set(8, GetParamBool(PRM_Spelling_IgnoreUpperCase));
    set(1, GetParamBool(PRM_Spelling_IgnoreCapitalized));
    set(2, GetParamBool(PRM_Spelling_IgnoreMixedCase));
    set(0x200, GetParamBool(PRM_Spelling_CaseSensitive));
    set(0x10, true);
    // The language's own line has the last word.
    for (int bit = 0; bit < 32; ++bit)
        if (GetBit(m_optionMask, 1u << bit))
            set(1u << bit, GetBit(m_optionValues, 1u << bit));
}

// Needs an open session. A missing file is created, and its first creation also tries to take over
// the words of an older dictionary; a dictionary that is already open is left as it is.
void SpellLanguage::OpenUserDictionary()
{
    if (m_user >= 0)
        return;
    const std::string path = UserPath();
    int lex = platform::SpellKitOpenLex(m_session, path);
    if (lex == platform::kSpellNoFile) {
        lex = platform::SpellKitCreateLex(m_session, path, m_languageId);
        CheckSpellResult(lex, path);
        m_user = lex;
        if (!m_oldUserConverted) {
            // Raised before the call, because the conversion closes the new dictionary and comes
            // back into this method. If the file were missing again by then, the conversion would
            // otherwise start over and recurse.
            m_oldUserConverted = true;
            ConvertOldUserDictionary();
        }
        return;
    }
    // Another failure leaves the user dictionary closed: words added to it go nowhere.
    m_user = lex >= 0 ? lex : -1;
}

void SpellLanguage::ConvertOldUserDictionary()
{
    // The third field of the code's [Languages] line names the old dictionary. Only when that is
    // blank does the built-in table supply a name, found by comparing codes without regard to
    // case.
    std::string old;
    std::vector<std::string> fields = SplitCommas(GetIniString(kLanguages, m_code, ""));
    if (fields.size() >= 3 && !Trimmed(fields[2]).empty())
        old = Trimmed(fields[2]);
    for (size_t row = 0; old.empty() && row < kBuiltin.size(); ++row)
        if (platform::AnsiCompareNoCase(kBuiltin[row].code, m_code.c_str()) == 0)
            old = kBuiltin[row].oldUser;
    if (old.empty())
        return;
    if (!HasDirectory(old))
        old = HomePath(old);
    std::ifstream in(platform::ToOsPath(old), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return;
    // The three numbers are read only to recognise the old format. A header with a single number,
    // such as the one written below, does not match, so a file already in the new format is not
    // converted.
    unsigned a, b, c;
    if (std::sscanf(line.c_str(), "#LID %u %u %u", &a, &b, &c) != 3)
        return;
    std::string text = "#LID " + std::to_string(m_languageId) + "\r\n";
    while (std::getline(in, line)) {
        // The file is read in binary, so getline leaves the carriage return, which Trimmed
        // removes. Blank lines are dropped, and the old line "hello" becomes the entry "hello", a
        // tab and "i".
        line = Trimmed(line);
        if (!line.empty())
            text += line + "\ti\r\n";
    }
    // The kit still holds the newly created dictionary. It is closed and m_user set to -1 before
    // the file is replaced; otherwise OpenUserDictionary would return at once and the converted
    // words would not be read in.
    platform::SpellKitCloseLex(m_session, m_user);
    m_user = -1;
    WriteDictionaryFile(UserPath(), text);
    OpenUserDictionary();
}

void SpellLanguage::CloseDictionaries()
{
    if (m_session < 0)
        return;
    if (m_user >= 0)
        platform::SpellKitCloseLex(m_session, m_user);
    m_user = -1;
    for (int lex : m_mains)
        if (lex >= 0)
            platform::SpellKitCloseLex(m_session, lex);
    m_mains.clear();
    // With this flag down and m_user at -1, the next Open opens the files again in the session
    // that stayed, where the ignore and change lists still exist.
    m_dictionariesOpen = false;
}

void SpellLanguage::CloseSession()
{
    if (m_session < 0)
        return;
    // The dictionaries go first, because closing them needs the session's handle.
    CloseDictionaries();
    platform::SpellKitCloseSession(m_session);
    // The two word lists ended with the session, so their handles are dropped as well. The next
    // Open starts a new session with new lists.
    m_session = m_ignoreAll = m_changeAll = -1;
}

// Returns the kit's verdict on a word, unless the punctuation setting lets the word pass unasked.
// Needs an open session with its dictionaries, which SelectLanguage provides.
int SpellLanguage::CheckWord(const std::string& word, std::string& other)
{
    // Built once, on the first call, and indexed by byte value. With the setting on, a single
    // marked byte accepts the whole word: "don't" contains 0x27, which lies in the first range, so
    // the kit is not asked about it.
    static const auto punctuation = [] {
        std::array<bool, 256> t{};
        auto mark = [&t](int from, int to) {
            for (int c = from; c <= to; ++c)
                t[size_t(c)] = true;
        };
        mark(0x21, 0x2F), mark(0x3A, 0x40), mark(0x5B, 0x60), mark(0x7B, 0x7F);
        mark(0x92, 0x99), mark(0x9B, 0x9B), mark(0xA1, 0xBF), mark(0xD7, 0xD7), mark(0xF7, 0xF7);
        return t;
    }();
    other.clear();
    if (GetParamBool(PRM_Spelling_IgnorePunctuaton))
        for (unsigned char c : word)
            if (punctuation[c])
                return kSpellWordOk;
    int r = platform::SpellKitCheckWord(m_session, word, other);
    // Holds the replacement to the same 80 bytes that Suggest allows for a suggestion.
    if (other.size() > kMaxSpellWord)
        other.resize(kMaxSpellWord);
    return r;
}

bool SpellLanguage::Suggest(const std::string& word, std::vector<std::string>& out)
{
    int r = platform::SpellKitSuggest(m_session, word, SuggestSearchDepth(), out, kMaxSuggestions);
    for (std::string& s : out)
        if (s.size() > kMaxSpellWord)
            s.resize(kMaxSpellWord);
    // Finding no suggestion is still a success; only a negative result from the kit is a failure.
    return r >= 0;
}

void SpellLanguage::AddIgnoreAll(const std::string& word)
{
    platform::SpellKitAddToLex(m_session, m_ignoreAll, word, platform::kSpellActionAccept);
}

void SpellLanguage::AddToUser(const std::string& word)
{
    platform::SpellKitAddToLex(m_session, m_user, word, platform::kSpellActionAccept);
}

void SpellLanguage::AddChangeAll(const std::string& word, const std::string& replacement)
{
    platform::SpellKitAddToLex(m_session, m_changeAll, word, platform::kSpellActionChange, replacement);
}

// Works for a language that is not in use, opening a session and the user dictionary as needed.
// When the words cannot be read, loaded is not set, which keeps SaveUserWords from replacing the
// file with an empty list.
void SpellLanguage::LoadUserWords(UserWords& words)
{
    if (m_session < 0)
        OpenSession();
    const bool wasOpen = m_user >= 0;
    OpenUserDictionary();
    if (m_user >= 0 && platform::SpellKitGetLex(m_session, m_user, words.entries) >= 0)
        words.loaded = true;
    words.splitWords = SplitWords();
    // Closes only what this call opened: a dictionary that was open before, or one belonging to a
    // language in use, stays open.
    if (!m_dictionariesOpen && !wasOpen && m_user >= 0) {
        platform::SpellKitCloseLex(m_session, m_user);
        m_user = -1;
    }
}

bool SpellLanguage::SaveUserWords(UserWords& words, wxWindow* parent)
{
    bool ok = true;
    // Both flags are needed: entries that were never read must not overwrite the file, and
    // unchanged ones need no writing.
    if (words.loaded && words.changed) {
        // The kit lets go of the old file before it is replaced, and m_user at -1 allows it to be
        // opened again below.
        if (m_user >= 0) {
            platform::SpellKitCloseLex(m_session, m_user);
            m_user = -1;
        }
        std::string text = "#LID " + std::to_string(m_languageId) + "\r\n";
        // The entries already have the form of the file's lines, word, tab and action, so they are
        // copied unaltered under the header, which for enu is "#LID 24941".
        for (const std::string& e : words.entries)
            text += e + "\r\n";
        const std::string path = UserPath();
        const uint32_t error = WriteDictionaryFile(path, text);
        if (error) {
            // The changed flag stays set here, so a later save tries to write the words again.
            ok = false;
            MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, kSaveFailedMsg, path.c_str());
        } else {
            words.changed = false;
        }
        // Reopened whether or not the write succeeded, since the handle was closed above. A
        // language whose dictionaries were not open stays closed.
        if (m_dictionariesOpen)
            OpenUserDictionary();
    }
    if (words.splitWords != SplitWords()) {
        // The mask bit says that the language's line decides this option, the value bit says how.
        // For enu, with c000 in both, switching it on gives d000 in both; switching it off again
        // leaves mask d000 and values c000.
        m_optionMask |= 0x1000;
        m_optionValues = words.splitWords ? m_optionValues | 0x1000 : m_optionValues & ~0x1000u;
        // This gives a built-in language a [Lexicons] line of its own, which the next Load reads
        // ahead of the built-in row.
        SetIniString(kLexicons, m_code, FormatLine());
    }
    return ok;
}

// The inverse of the constructor: the name token goes out untranslated with its "#", the id in
// decimal, mask and values in hexadecimal. Changing the format here means changing the parsing
// there.
std::string SpellLanguage::FormatLine() const
{
    std::string line = Format("%s,%d,%" PRIx32 ",%" PRIx32 ",%s", m_nameToken.c_str(), m_languageId, m_optionMask,
                              m_optionValues, m_userFile.c_str());
    for (const std::string& f : m_mainFiles)
        line += "," + f;
    return line;
}

bool SpellLanguage::HasIgnoredWords()
{
    std::vector<std::string> entries;
    return m_session >= 0 && platform::SpellKitGetLex(m_session, m_ignoreAll, entries) >= 1;
}

void SpellLanguage::ClearIgnoreAll()
{
    if (m_session >= 0)
        platform::SpellKitClearLex(m_session, m_ignoreAll);
}

// ---- the directory ---------------------------------------------------------------

SpellDir::SpellDir() { Bind(EVT_DESTROY_SPELL_DLG, &SpellDir::OnDestroySpellDlg, this); }

SpellDir& SpellDir::Get()
{
    static SpellDir dir;
    return dir;
}

void SpellDir::Reset()
{
    SpellDir& dir = Get();
    // SpellLanguage has no destructor that closes its session, so this must happen before the
    // objects are destroyed. Pointers obtained earlier from FindLanguage, Languages or GetCurrent
    // are invalid afterwards.
    for (auto& [code, language] : dir.m_languages)
        language->CloseSession();
    dir.m_languages.clear();
    dir.m_current = nullptr;
    dir.m_loaded = false;
}

void SpellDir::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    int considered = 0;
    char keys[1000];
    ReadIniSection(kLexicons, nullptr, "", keys, sizeof keys);
    // The names lie one after another, each ended by a zero byte, and an empty name ends the list:
    // from "enu" to the next name is a step of four bytes.
    for (const char* key = keys; *key && considered < kMaxLexiconLines; key += std::strlen(key) + 1) {
        ++considered;
        std::string value = GetIniString(kLexicons, key, "");
        if (value.size() > 999)
            value.resize(platform::AnsiCutLength(value, 999));
        AddLanguage(key, value);
    }
    // Settings lines use up the limit of sixteen even when their language is not installed. Five
    // such lines leave room for eleven built-in rows, enu to fin; sixteen leave none.
    for (size_t row = 0; row < kBuiltin.size() && considered < kMaxLexiconLines; ++row, ++considered)
        AddLanguage(kBuiltin[row].code, DefaultLexiconLine(row));
}

void SpellDir::AddLanguage(const std::string& code, const std::string& line)
{
    auto language = std::make_unique<SpellLanguage>(code, line);
    if (!language->IsInstalled())
        return;
    // An existing entry is left alone, so a settings line, being loaded first, wins over the
    // built-in row of the same code. A settings line that was refused above left no entry, and the
    // built-in row can still supply that code.
    m_languages.emplace(Upper(code), std::move(language));
}

// An unknown code yields the ENU language, so null means that neither is installed. Use
// HasLanguage to learn whether the code itself is there.
SpellLanguage* SpellDir::FindLanguage(const std::string& code)
{
    Load();
    auto it = m_languages.find(Upper(code));
    if (it == m_languages.end())
        it = m_languages.find("ENU");
    return it == m_languages.end() ? nullptr : it->second.get();
}

bool SpellDir::HasLanguage(const std::string& code)
{
    Load();
    return m_languages.count(Upper(code)) != 0;
}

// Returns whether the current language changed. If neither the code nor ENU is installed it throws
// before touching anything, and the previous language stays current.
bool SpellDir::SelectLanguage(const std::string& code, bool clearChangeAll)
{
    SpellLanguage* language = FindLanguage(code);
    if (!language)
        throw XError(kNoLanguageCode, kNoLanguageMsg);
    const bool changed = language != m_current;
    if (changed && m_current)
        m_current->CloseDictionaries();
    // Open may throw. With m_current cleared beforehand, a failure leaves no current language
    // instead of one that is only partly open, and the next successful selection reports a change.
    m_current = nullptr;
    language->Open(clearChangeAll);
    m_current = language;
    return changed;
}

std::string SpellDir::GetCurrentCode() { return m_current ? m_current->GetCode() : std::string(); }
std::string SpellDir::GetCurrentName() { return m_current ? m_current->GetDisplayName() : std::string(); }

// Without a current language each word counts as misspelled and no replacement is offered.
int SpellDir::CheckWord(const std::string& word, std::string& other)
{
    if (!m_current) {
        other.clear();
        return kSpellWordMisspelled;
    }
    return m_current->CheckWord(word, other);
}

bool SpellDir::Suggest(const std::string& word, std::vector<std::string>& out)
{
    // Emptied here so that no suggestions for an earlier word remain when there is no current
    // language.
    out.clear();
    return m_current && m_current->Suggest(word, out);
}

// This and the two methods below drop the word silently when no language is current.
void SpellDir::AddIgnoreAll(const std::string& word)
{
    if (m_current)
        m_current->AddIgnoreAll(word);
}

void SpellDir::AddToUser(const std::string& word)
{
    if (m_current)
        m_current->AddToUser(word);
}

void SpellDir::AddChangeAll(const std::string& word, const std::string& replacement)
{
    if (m_current)
        m_current->AddChangeAll(word, replacement);
}

// The operation must not call Reset, which would empty the map during this loop.
void SpellDir::ForEachLanguage(const std::function<void(SpellLanguage&)>& op)
{
    Load();
    for (auto& [code, language] : m_languages)
        op(*language);
}

std::vector<SpellLanguage*> SpellDir::Languages()
{
    Load();
    std::vector<SpellLanguage*> out;
    for (auto& [code, language] : m_languages)
        out.push_back(language.get());
    // The map delivers the languages by code, and the stable sort keeps that order for names that
    // compare equal, so FRC would stay ahead of FRN.
    std::stable_sort(out.begin(), out.end(), [](SpellLanguage* a, SpellLanguage* b) {
        return platform::AnsiCompareNoCase(a->GetDisplayName().c_str(), b->GetDisplayName().c_str()) < 0;
    });
    return out;
}

int SuggestSearchDepth() { return std::clamp(GetParamInt(PRM_Spelling_SuggestSearchDepth), 0, 100); }

// The kit returns handles and errors in the same int, so zero and above pass as good.
void CheckSpellResult(int result, const std::string& fileName)
{
    if (result >= 0)
        return;
    static const std::pair<int, uint32_t> kMessages[] = {{-4, 11051},  {-9, 11052},  {-12, 11053}, {-22, 11054},
                                                         {-23, 11055}, {-24, 11056}, {-26, 11057}};
    const std::string name = fileName.empty() ? "unknown" : fileName;
    for (const auto& [code, msg] : kMessages)
        if (code == result)
            throw XError(kKitErrorCode, int32_t(msg), FormatMsg(msg, name.c_str()));
    // A code without a message of its own is reported by number: -5 gives "Internal error S-5".
    throw XError(kKitErrorCode, 0, Format("Internal error S%d", result));
}

namespace Speller {

// Loads the table if nothing has done so yet; languages that never had a session are passed over
// by CloseSession. The table itself stays, unlike after Reset, so a later Open can start new
// sessions.
void CloseAll()
{
    SpellDir::Get().ForEachLanguage([](SpellLanguage& l) { l.CloseSession(); });
}

void EnumLanguages(const Iterator& it)
{
    for (SpellLanguage* l : SpellDir::Get().Languages())
        it(l->GetDisplayName(), l->GetCode());
}

} // namespace Speller

namespace spelldir {

// A new settings file lists the built-in languages, so that a user sees the lines to
// change.
class SpellerParamsInitializer : public ParamsInitializer {
public:
    void Write(std::ostream& out) override
    {
        out << "\r\n[" << kLexicons << "]\r\n";
        // All rows are written, installed or not, because Load does the sorting out. They take
        // fourteen of the sixteen lines it considers, which leaves two for languages the user
        // adds.
        for (size_t row = 0; row < kBuiltin.size(); ++row)
            out << kBuiltin[row].code << "=" << DefaultLexiconLine(row) << "\r\n";
    }
};
SpellerParamsInitializer g_initializer;

// The message locales list the installed languages.
struct Registrar {
    Registrar()
    {
        // Hands over a function instead of a finished list, so each call returns the languages
        // installed according to the table at that moment.
        SetSpellLanguageList([] {
            std::vector<std::pair<std::string, std::string>> out;
            Speller::EnumLanguages(
                [&out](const std::string& name, const std::string& code) { out.emplace_back(name, code); });
            return out;
        });
    }
};
Registrar g_registrar;

} // namespace spelldir

// Appends to what the choice already holds; LanguageComboBox::Fill clears it first. The item data
// is the bare pointer that GetSelectedLanguage casts back, and ownership stays with the table.
void SpellDir::FillLanguageChoice(LanguageComboBox& choice)
{
    for (SpellLanguage* l : Languages())
        choice.AppendWithData(l->GetDisplayName(), reinterpret_cast<ItemValue>(l));
}
