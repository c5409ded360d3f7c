/*
 * Runs numbered checking sessions, each a list of dictionaries and word lists around one Hunspell
 * object. Session and dictionary ids are positions in vectors, and FindSession and FindLex refuse
 * closed ones. Opening a dictionary drops the Hunspell object; Engine builds it again when a check
 * or suggestion next needs it. A check asks the word lists, then the options, then Hunspell, then
 * other capitalisations and splits. The sessions share one static vector without a lock, and
 * opening one may move the others, so a Session pointer must not be kept between calls.
 */
#include "platform/SpellKit.h"

#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "platform/UserFiles.h"

#include <hunspell.h>

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <unordered_map>

namespace platform {
namespace spellkit {

// One dictionary or word list. A main one keeps no words here, since Hunspell reads its files
// itself. Entries are appended or all cleared, not removed singly, so the positions stored in
// index stay right.
struct Lex {
    enum Kind { Memory, User, Main };
    Kind kind = Memory;
    bool open = false;
    std::string path;
    int languageId = 0;
    // Entries in the order added; the index finds an entry by its word.
    std::vector<std::pair<std::string, std::string>> entries;  // word, action and other word
    std::unordered_map<std::string, size_t> index;
};

// The converters and utf8 belong to the engine's encoding and are set when Engine creates it.
// Nothing but DropEngine closes the converters, so it must run before a session is given up.
struct Session {
    bool open = false;
    std::vector<Lex> lexes;
    uint32_t options = 0;
    // Made from the open main dictionaries when a check needs it; dropped whenever a
    // dictionary closes, since Hunspell cannot take a dictionary or a word back.
    std::unique_ptr<Hunhandle, void (*)(Hunhandle*)> engine{nullptr, &Hunspell_destroy};
    bool utf8 = true;
    iconv_t toDict = iconv_t(-1);
    iconv_t fromDict = iconv_t(-1);

    void DropEngine()
    {
        engine.reset();
        if (toDict != iconv_t(-1))
            iconv_close(toDict);
        if (fromDict != iconv_t(-1))
            iconv_close(fromDict);
        toDict = fromDict = iconv_t(-1);
    }
};

std::vector<Session>& Sessions()
{
    static std::vector<Session> sessions;
    return sessions;
}

Session* FindSession(int id)
{
    auto& all = Sessions();
    // The sign test comes first, as a negative id cast to size_t would become a huge number. An
    // error code passed on as an id therefore finds nothing.
    if (id < 0 || size_t(id) >= all.size() || !all[size_t(id)].open)
        return nullptr;
    return &all[size_t(id)];
}

Lex* FindLex(Session& s, int id)
{
    if (id < 0 || size_t(id) >= s.lexes.size() || !s.lexes[size_t(id)].open)
        return nullptr;
    return &s.lexes[size_t(id)];
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(ToOsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Turns "de.dic" into "de.aff". The path must have passed IsMainPath, because the subtraction
// would wrap round for a length under 4.
std::string AffixPathOf(const std::string& dicPath) { return dicPath.substr(0, dicPath.size() - 4) + ".aff"; }

bool IsMainPath(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".dic") == 0;
}

std::string Iconv(iconv_t cd, const std::string& in)
{
    // Room for four bytes out per byte in, plus 8: a 5-byte word gets 28. The resize at the end
    // cuts this to the bytes written.
    std::string out(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // A call without input puts the converter back in its initial state, since one converter
    // serves many words.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        // Only bad or cut-off characters are stepped over, one byte at a time, so the remaining
        // bytes of a multi-byte character go in further rounds. Another error, such as a full
        // buffer, ends with what is done.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A character the other side has no form for: dropped (and never matches).
        ++src;
        --srcLeft;
    }
    out.resize(out.size() - dstLeft);
    return out;
}

std::string ToDict(Session& s, const std::string& ansi)
{
    std::string utf8 = AnsiToUtf8(ansi);
    // Without a converter, because the dictionary is UTF-8 or iconv_open failed, the UTF-8 text
    // goes in as it is.
    return s.utf8 || s.toDict == iconv_t(-1) ? utf8 : Iconv(s.toDict, utf8);
}

std::string FromDict(Session& s, const std::string& text)
{
    return Utf8ToAnsi(s.utf8 || s.fromDict == iconv_t(-1) ? text : Iconv(s.fromDict, text));
}

bool IsAccepting(const std::string& action) { return !action.empty() && action[0] == kSpellActionAccept; }

// The Hunspell object of the open main dictionaries, with the accepted words of the
// open word lists; null without a main dictionary.
Hunhandle* Engine(Session& s)
{
    if (s.engine)
        return s.engine.get();
    for (const Lex& lex : s.lexes) {
        if (!lex.open || lex.kind != Lex::Main)
            continue;
        // The first open main dictionary gives the affix rules and the encoding; later ones add
        // their words under those same rules, so the order of opening matters.
        if (!s.engine) {
            s.engine.reset(Hunspell_create(ToOsPath(AffixPathOf(lex.path)).c_str(), ToOsPath(lex.path).c_str()));
            if (!s.engine)
                return nullptr;
            const char* dictEncoding = Hunspell_get_dic_encoding(s.engine.get());
            const std::string enc = dictEncoding ? dictEncoding : "";
            s.utf8 = enc == "UTF-8" || enc == "utf-8" || enc.empty();
            if (!s.utf8) {
                s.toDict = iconv_open(enc.c_str(), "UTF-8");
                s.fromDict = iconv_open("UTF-8", enc.c_str());
            }
        } else {
            Hunspell_add_dic(s.engine.get(), ToOsPath(lex.path).c_str());
        }
    }
    if (!s.engine)
        return nullptr;
    // Only user lists feed Hunspell; the words of memory lists are matched in SpellKitCheckWord
    // alone. Entries with another action stay out, since Hunspell would accept their words.
    for (const Lex& lex : s.lexes)
        if (lex.open && lex.kind == Lex::User)
            for (const auto& [word, action] : lex.entries)
                if (IsAccepting(action))
                    Hunspell_add(s.engine.get(), ToDict(s, word).c_str());
    return s.engine.get();
}

std::string FileText(const Lex& lex)
{
    std::string text = "#LID " + std::to_string(lex.languageId) + "\r\n";
    for (const auto& [word, action] : lex.entries)
        text += word + "\t" + action + "\r\n";
    return text;
}

// The whole file replaced through a temporary file renamed over it, so that a write
// that fails or is cut short leaves the old words; an existing file keeps its mode
// and a link to it stays a link.
int WriteLexFile(const std::string& path, const std::string& text)
{
    return ReplaceWholeFile(path, text, kReplaceKeepMode | kReplaceFollowLink) ? kSpellFileError : 0;
}

int ReadUserLex(Lex& lex)
{
    std::ifstream in(ToOsPath(lex.path), std::ios::binary);
    if (!in)
        return kSpellFileError;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // getline removes only the LF, so the CR of a CR LF ending is taken off here; otherwise it
        // would become part of the action.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (first) {
            first = false;
            // Only the first line can be the header: "#LID 1031" sets 1031, as atoi skips the
            // blank. A first line of another form is read as a word.
            if (line.compare(0, 4, "#LID") == 0) {
                lex.languageId = std::atoi(line.c_str() + 4);
                continue;
            }
        }
        if (line.empty())
            continue;
        size_t tab = line.find('\t');
        std::string word = line.substr(0, tab);
        // A line without a tab is a plain accepted word; tab is then npos, and substr(0, npos)
        // gives the whole line.
        std::string action = tab == std::string::npos ? std::string(1, kSpellActionAccept) : line.substr(tab + 1);
        // Skipping empty actions keeps the rule that SpellKitCheckWord relies on when it reads
        // action[0].
        if (word.empty() || action.empty())
            continue;
        // The first of two lines for the same word wins; the second is left out of both
        // containers, so they stay in step.
        if (lex.index.emplace(word, lex.entries.size()).second)
            lex.entries.emplace_back(word, action);
    }
    if (in.bad())
        return kSpellFileError;
    return 0;
}

int AddLex(Session& s, Lex lex)
{
    lex.open = true;
    s.lexes.push_back(std::move(lex));
    return int(s.lexes.size() - 1);
}

bool HasLetter(const std::string& w)
{
    for (unsigned char c : w)
        if (AnsiToLower(c) != AnsiToUpper(c))
            return true;
    return false;
}

bool IsUpper(unsigned char c) { return AnsiToLower(c) != c; }
bool IsLower(unsigned char c) { return AnsiToUpper(c) != c; }

std::string Lowered(std::string w)
{
    for (char& c : w)
        c = char(AnsiToLower((unsigned char)c));
    return w;
}

std::string Uppered(std::string w)
{
    for (char& c : w)
        c = char(AnsiToUpper((unsigned char)c));
    return w;
}

// The checks the program makes before it asks the dictionaries.
bool PassesOptions(uint32_t options, const std::string& w)
{
    // Digits are looked for before letters, so "B2" and "42" both pass with this option.
    if ((options & kSpellIgnoreNumeric) && w.find_first_of("0123456789") != std::string::npos)
        return true;
    // Without this test "--" would pass as all capitals, because it has no lower-case letter.
    if (!HasLetter(w))
        return false;
    bool anyLower = false, laterUpper = false;
    // "ABC" leaves anyLower false; "Abc" sets anyLower alone; "aBc" sets both. The three options
    // below accept them in that order.
    for (size_t i = 0; i < w.size(); ++i) {
        anyLower |= IsLower((unsigned char)w[i]);
        laterUpper |= i > 0 && IsUpper((unsigned char)w[i]);
    }
    const bool firstUpper = IsUpper((unsigned char)w[0]);
    if ((options & kSpellIgnoreAllCaps) && !anyLower)
        return true;
    if ((options & kSpellIgnoreCapitalized) && firstUpper && !laterUpper)
        return true;
    if ((options & kSpellIgnoreMixedCase) && anyLower && laterUpper)
        return true;
    return false;
}

bool Spells(Session& s, Hunhandle* engine, const std::string& w)
{
    return Hunspell_spell(engine, ToDict(s, w).c_str()) != 0;
}

} // namespace spellkit

using namespace spellkit;

int SpellKitOpenSession()
{
    auto& all = Sessions();
    for (size_t i = 0; i < all.size(); ++i)
        if (!all[i].open) {
            // A closed slot is used again, so an old id may come back for a new session; the fresh
            // Session clears the options left in it.
            all[i] = Session();
            all[i].open = true;
            return int(i);
        }
    all.emplace_back();
    all.back().open = true;
    return int(all.size() - 1);
}

int SpellKitCloseSession(int session)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    s->DropEngine();
    s->lexes.clear();
    s->open = false;
    return 0;
}

int SpellKitOpenLex(int session, const std::string& path)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Lex lex;
    lex.path = path;
    if (IsMainPath(path)) {
        if (!SpellKitMainDictionaryExists(path))
            return kSpellNoFile;
        lex.kind = Lex::Main;
        s->DropEngine();
        return AddLex(*s, std::move(lex));
    }
    if (!FileExists(path))
        return kSpellNoFile;
    lex.kind = Lex::User;
    // The list joins the session only after it was read, so a failed read uses up no id.
    if (int r = ReadUserLex(lex))
        return r;
    s->DropEngine();
    return AddLex(*s, std::move(lex));
}

int SpellKitCreateLex(int session, const std::string& path, int languageId)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Lex lex;
    lex.languageId = languageId;
    if (!path.empty()) {
        if (IsMainPath(path))
            return kSpellReadOnly;
        lex.kind = Lex::User;
        lex.path = path;
        // Written before the list is added, so a failure leaves the session as it was. The engine
        // can stay, because a new list has no words for it.
        if (int r = WriteLexFile(path, FileText(lex)))
            return r;
    }
    return AddLex(*s, std::move(lex));
}

int SpellKitCloseLex(int session, int id)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Lex* lex = FindLex(*s, id);
    if (!lex)
        return kSpellBadLex;
    *lex = Lex();
    s->DropEngine();
    return 0;
}

int SpellKitClearLex(int session, int id)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Lex* lex = FindLex(*s, id);
    if (!lex)
        return kSpellBadLex;
    if (lex->kind == Lex::Main)
        return kSpellReadOnly;
    lex->entries.clear();
    lex->index.clear();
    // The words of a memory list were not given to Hunspell, so clearing one needs neither a
    // rebuild nor a file.
    if (lex->kind == Lex::User) {
        s->DropEngine();
        return WriteLexFile(lex->path, FileText(*lex));
    }
    return 0;
}

int SpellKitAddToLex(int session, int id, const std::string& word, char action, const std::string& other)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Lex* lex = FindLex(*s, id);
    if (!lex)
        return kSpellBadLex;
    if (lex->kind == Lex::Main)
        return kSpellReadOnly;
    if (word.empty())
        return 0;
    // Action and other word share one string: 'A' with "the" is stored as "Athe", and
    // SpellKitCheckWord takes the word out again with substr(1).
    std::string value = std::string(1, action) + other;
    auto [it, added] = lex->index.emplace(word, lex->entries.size());
    if (added)
        lex->entries.emplace_back(word, value);
    else
        lex->entries[it->second].second = value;
    if (lex->kind == Lex::User)
        if (int r = WriteLexFile(lex->path, FileText(*lex)))
            return r;
    // A living engine is told of the word directly, which saves a rebuild; otherwise Engine picks
    // it up from entries later.
    if (action == kSpellActionAccept && lex->kind == Lex::User && s->engine)
        Hunspell_add(s->engine.get(), ToDict(*s, word).c_str());
    return 0;
}

int SpellKitGetLex(int session, int id, std::vector<std::string>& entries)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Lex* lex = FindLex(*s, id);
    if (!lex)
        return kSpellBadLex;
    entries.clear();
    for (const auto& [word, action] : lex->entries)
        entries.push_back(word + "\t" + action);
    return int(entries.size());
}

int SpellKitSetOption(int session, uint32_t option, bool on)
{
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    s->options = on ? s->options | option : s->options & ~option;
    return 0;
}

int SpellKitCheckWord(int session, const std::string& word, std::string& other)
{
    other.clear();
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    // The word lists first: a word to ignore passes, a word to change gets its
    // replacement, whatever the dictionaries say.
    for (const Lex& lex : s->lexes) {
        if (!lex.open || lex.kind == Lex::Main)
            continue;
        // The match is exact, capitals included. The lists are asked in the order of their ids,
        // and an entry with neither action below lets the search go on to the next list.
        auto it = lex.index.find(word);
        if (it == lex.index.end())
            continue;
        const std::string& action = lex.entries[it->second].second;
        if (action[0] == kSpellActionAccept)
            return kSpellOk;
        if (action[0] == kSpellActionChange) {
            other = action.substr(1);
            return kSpellAutoChange;
        }
    }
    if (word.empty() || PassesOptions(s->options, word))
        return kSpellOk;
    Hunhandle* engine = Engine(*s);
    if (!engine)
        return kSpellMisspelled;
    if (Spells(*s, engine, word))
        return kSpellOk;
    // For "paris" the lowered form equals the word and is skipped. If "Paris" is accepted, the
    // result is 1 | 8 = 9 with kSpellCaseSensitive and 0 without it.
    std::string capitalised = Lowered(word);
    capitalised[0] = char(AnsiToUpper((unsigned char)capitalised[0]));
    for (const std::string& variant : {Lowered(word), capitalised, Uppered(word)})
        if (variant != word && Spells(*s, engine, variant))
            return (s->options & kSpellCaseSensitive) ? kSpellMisspelled | kSpellCapitals : kSpellOk;
    // "teapot" is cut at each place from "t" and "eapot" on; it passes at i = 3 if "tea" and "pot"
    // are both accepted. Neither half is ever empty.
    if (s->options & (kSpellSplitWords | kSpellSplitCompound))
        for (size_t i = 1; i < word.size(); ++i)
            if (Spells(*s, engine, word.substr(0, i)) && Spells(*s, engine, word.substr(i)))
                return kSpellOk;
    return kSpellMisspelled;
}

int SpellKitSuggest(int session, const std::string& word, int, std::vector<std::string>& out, int maxCount)
{
    out.clear();
    Session* s = FindSession(session);
    if (!s)
        return kSpellBadSession;
    Hunhandle* engine = Engine(*s);
    if (!engine || word.empty())
        return 0;
    char** list = nullptr;
    // Hunspell allocates the list, and it is freed below with the full n even when maxCount ends
    // the loop early.
    const int n = Hunspell_suggest(engine, &list, ToDict(*s, word).c_str());
    for (int i = 0; i < n && int(out.size()) < maxCount; ++i) {
        std::string ansi = FromDict(*s, list[i]);
        // A suggestion that converts to nothing is skipped and does not use up maxCount.
        if (!ansi.empty())
            out.push_back(ansi);
    }
    if (list)
        Hunspell_free_list(engine, &list, n);
    return int(out.size());
}

bool SpellKitMainDictionaryExists(const std::string& dicPath)
{
    return IsMainPath(dicPath) && FileExists(dicPath) && FileExists(AffixPathOf(dicPath));
}

} // namespace platform
