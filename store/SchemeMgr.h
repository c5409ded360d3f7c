// Property schemes: named folder property records that folders refer to by number.
// A folder's effective properties come from three levels: the default record, the
// folder's scheme (0: none) and the folder's own record; each property of a lower
// level either has its own value or takes the one of the level above.
//
// Stored form: one file "<name>.ffs" per scheme in the data directory, holding one
// property record as "grpprops.dat" does; the list of schemes (number and name) in
// the settings file's XML block "Schemes", and the newsgroup rules that give new
// newsgroups their scheme in the block "NewsSchemes". The files are the truth: at
// load a listed scheme without a file is dropped and a file without an entry is
// adopted under a new number.
//
// Threads: the schemes are loaded, read and changed on the UI thread. Other threads
// (the folder manager, under its own lock) only read the display cache, which has a
// lock of its own that is never held while anything else is called.
#pragma once

#include "base/CritSect.h"
#include "base/ModuleStatics.h"
#include "store/GroupProps.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using SchemeUid = uint32_t;

struct Scheme {
    std::string name;  // also the file's name
    GroupPropsBase props;
};

// A newsgroup rule: a new newsgroup whose name contains the pattern (ignoring case)
// gets the scheme; 0 gives it none.
struct NewsScheme {
    std::string pattern;
    SchemeUid uid = 0;
};

using SchemeMap = std::map<SchemeUid, Scheme>;

// Case-insensitive order of scheme names (the file system may keep both spellings;
// the schemes never do).
struct SchemeNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using SchemeFileSet = std::set<std::string, SchemeNameLess>;

// What the folder list shows of a folder that does not set these itself.
struct SchemeDisplayInfo {
    uint32_t icon = 0;
    uint16_t trainingValue = 0;
    bool displaySwitch = false;
};

// The built-in schemes, in the order they are made on a first start.
enum BuiltinSchemeRow : int {
    BUILTIN_GENERAL = 0,  // new general folders
    BUILTIN_EMAIL = 1,    // new e-mail folders
    BUILTIN_NZB = 2,      // new NZB folders
    BUILTIN_NEWS = 3,     // newsgroups no rule matches
    BUILTIN_BINARY = 4,   // the rule "alt.binaries"
    BUILTIN_ROW_COUNT = 5,
};

// A set of schemes: the program's (SchemeMgrX) or a working copy that the scheme
// dialog edits and hands back whole (ApplySchemeCopy). Records edited against a
// working copy name it as their baseScheme.
class SchemeSet {
public:
    SchemeMap schemes;
    uint32_t nextUid = 1;
    std::vector<NewsScheme> newsSchemes;

    const Scheme* Find(SchemeUid uid) const;
    // A number no scheme has, never 0 nor 0x7FFFFFFF or above; the counter moves on.
    SchemeUid NewSchemeUid();
    // Inserts the scheme under a new number and returns it.
    SchemeUid AddScheme(const Scheme& scheme);
    // False when another scheme than `except` (0 for a new one) has the name,
    // ignoring case.
    bool IsNameFree(const std::string& name, SchemeUid except) const;
    // The name; empty for a number that names no scheme.
    std::string GetSchemeName(SchemeUid uid) const;
    // The scheme of the first rule whose pattern occurs in the group name (both
    // lower-cased; an empty pattern matches every name), else defaultUid.
    SchemeUid FindNewsScheme(const std::string& group, SchemeUid defaultUid) const;
    // The scheme's record completed from the default record; a number that names no
    // scheme (0 too) gives a record equal to the default record.
    void GetSchemeFolderProps(GroupPropsBase& out, SchemeUid uid) const;
};

class SchemeMgrX : public SchemeSet {
public:
    // Loads the schemes (see Load); raises the record writer's XError when a list
    // must be saved and a scheme file cannot be written.
    SchemeMgrX();
    SchemeMgrX(const SchemeMgrX&) = delete;
    SchemeMgrX& operator=(const SchemeMgrX&) = delete;

    // Writes the counter and both blocks (CommitParams saves them) and rebuilds the
    // display cache.
    void Save();
    // The counter and the block "Schemes" only, and the display cache.
    void SaveSchemes();

    // The name, or UI string 12410 ("none") for a number that names no scheme.
    std::string GetSchemeNameOrNone(SchemeUid uid) const;
    // From the display cache: a number it does not hold gives the entry of no scheme.
    SchemeDisplayInfo GetSchemeDisplayInfo(SchemeUid uid) const;
    // Rebuilds the display cache and has the folder list forget the display values it
    // computed (the default record changed).
    void RefreshSchemeDisplay();

    void GetSchemeCopy(SchemeSet& copy) const;
    // Takes the working copy in place of the schemes: renames the files of schemes
    // whose name changed only in case, writes every scheme's file, deletes the files
    // of schemes that are gone, saves the lists and announces the change (parameter
    // 801). A name that cannot be a file name raises XError before anything changes.
    void ApplySchemeCopy(const SchemeSet& copy);

    // Built-in rows: the number kept in the row's parameter (0 none).
    static SchemeUid GetBuiltinSchemeUid(int row);
    static void SetBuiltinSchemeUid(int row, SchemeUid uid);
    // A scheme made for binary groups (built-in rows 2 and 4).
    static bool IsBinaryScheme(SchemeUid uid);
    // FindNewsScheme with the scheme of built-in row 3 as the default.
    SchemeUid FindNewsScheme(const std::string& group) const;

private:
    void Load();
    void ReadSchemes(const std::string& text, SchemeFileSet& files);
    void ReadNewsSchemes(const std::string& text);
    void AddBuiltinScheme(int row);
    void RebuildDisplayCache();

    bool m_changed = false;
    mutable FCriticalSection m_displayLock;  // guards the two members below
    std::unordered_map<SchemeUid, SchemeDisplayInfo> m_display;
    SchemeDisplayInfo m_noSchemeDisplay;
};

// Created and loaded on first use; the application installs it before the folder
// manager loads.
extern GModuleStatics<SchemeMgrX> g_schemeMgr;

// The scheme's record completed from the default record, from the set (the
// program's schemes when null).
void GetSchemeFolderProps(GroupPropsBase& out, const SchemeSet* set, SchemeUid uid);

// The file of a scheme name in the data directory ("%.300s.ffs").
std::string SchemeFilePath(const std::string& name);
// The name can be a file name in the data directory: the file system takes it as it
// is (nothing to replace) and "<name>.ffs" fits 255 bytes of UTF-8.
bool IsValidSchemeName(const std::string& name);

// The scheme manager for the folder list (SchemeMgrInterface) and the property
// records (SchemeServices); a change of the default record rebuilds the display
// cache. Registering loads the schemes. Unregistering puts back what was there.
void InstallSchemeServices();
void UninstallSchemeServices();

// The scheme names in number order (item data: the number) and last the none item
// (12410, no data), as a choice control lists them; `selected` gets the index of the
// number's item, or the none item's.
struct SchemeChoiceItem {
    std::string text;
    SchemeUid uid = 0;
    bool isNone = false;
};
std::vector<SchemeChoiceItem> SchemeChoiceItems(const SchemeSet& set, SchemeUid uid, size_t& selected);
