// The program's table of MIME types and its list of safe attachment types.
//
// Both live in the settings file as list sections: "MIMETypes" holds one stored line
// per row ("type|subtype|program|extensions|showInline|showInlineAttached") under keys
// "Type%u", "SafeTypes" holds extensions and type texts joined by commas in values of
// at most 80 characters. The table says which extensions belong to a type, which
// program opens it and whether its text parts show inside the message window; the
// safe types may be opened without asking.
//
// What the desktop knows about a file kind (the program that opens it, its description
// and icon) comes from a MimeRegistry: by default the shared MIME database and desktop
// files through wxWidgets; tests install their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class wxIcon;

// One row of the table.
struct MimeTypeRec {
    bool builtIn = false;
    std::string type;
    std::string subtype;
    std::string program;     // the user's program; empty: the desktop's registration
    std::string extensions;  // blanks and/or commas between them, dots optional
    bool isText = false;     // the main type is "text"
    bool showInline = false;
    bool showInlineAttached = false;

    // A stored line; missing fields read as empty. Text rows default to shown inline.
    static MimeTypeRec ParseLine(std::string_view line, bool builtIn);
    static MimeTypeRec Make(bool builtIn, std::string_view type, std::string_view subtype, std::string_view program,
                            std::string_view extensions, bool showInline, bool showInlineAttached);

    // "%.60s/%.60s" of type and subtype.
    std::string GetTypeText() const;
    // "%.60s|%.60s|%.256s|%.60s|%d|%d".
    std::string FormatLine() const;
    // The first extension with a leading '.', or empty.
    std::string GetPrimaryExtension() const;
    // One of the row's extensions equals it, case-blind, leading dots ignored.
    bool MatchesExtension(std::string_view extension) const;
    bool SameType(const MimeTypeRec& other) const;
    bool Equals(const MimeTypeRec& other) const;
    // The program's name, or what the desktop calls the primary extension's handler.
    std::string GetProgramDescription() const;
    // The icon of the row's program, else of the file's or the primary extension's
    // registration, else the program's own icon.
    wxIcon GetIcon(const std::string& fileName) const;
    bool IsShownInline(bool notMarkedAsAttachment) const
    {
        return notMarkedAsAttachment ? showInline : showInlineAttached;
    }
};

// What the desktop knows about file kinds, by extension (without the dot).
class MimeRegistry {
public:
    virtual ~MimeRegistry() = default;
    // The command that opens files of the extension, "%1" standing for the file; empty
    // when none is registered.
    virtual std::string GetOpenCommand(const std::string& extension) = 0;
    // The name the desktop shows for the kind; empty when unknown.
    virtual std::string GetDescription(const std::string& extension) = 0;
    // An icon file for the kind; empty when unknown.
    virtual std::string GetIconFile(const std::string& extension) = 0;
};

// Installs a registry (not owned; null: the desktop's) and returns the previous one.
MimeRegistry* SetMimeRegistry(MimeRegistry* registry);
MimeRegistry& GetMimeRegistry();

class GlobalMimeMgrX {
public:
    GlobalMimeMgrX();

    // Reads both sections (every key and the whole value); built-in rows are added or
    // marked, and a settings file from before build 1060 gets text/html shown inline.
    void Load();
    // Rewrites "MIMETypes" from the table and marks the MIME-types change.
    void SaveTypes();
    // Takes the page's copy of the table when it differs; the safe types stay.
    void Apply(const GlobalMimeMgrX& copy);
    // Appends the row unless one of its type exists; the stored row, or null.
    MimeTypeRec* AddType(const MimeTypeRec& row);
    bool HasType(const MimeTypeRec& row) const { return FindType(row.GetTypeText()) != nullptr; }
    // Case-blind; "text" alone means "text/plain".
    MimeTypeRec* FindType(std::string_view typeText);
    const MimeTypeRec* FindType(std::string_view typeText) const;

    std::vector<MimeTypeRec>& GetTypes() { return m_types; }
    const std::vector<MimeTypeRec>& GetTypes() const { return m_types; }

    const std::vector<std::string>& GetSafeTypes() const { return m_safeTypes; }
    // Replaces and saves the list when it differs.
    void SetSafeTypes(const std::vector<std::string>& list);
    bool IsSafeType(std::string_view key) const;
    // Appends the key when absent. Executable kinds never become safe: false for them.
    bool AddSafeType(std::string_view key);
    void AddSafeTypeAndSave(std::string_view key);
    void SaveSafeTypes() const;

private:
    void LoadSafeTypes();
    void ParseSafeTypes(const std::string& text);

    std::vector<MimeTypeRec> m_types;
    std::vector<std::string> m_safeTypes;
};

// The one manager, loaded on first use.
GlobalMimeMgrX& GetGlobalMimeMgr();
// Drops the manager so that the next use loads it again (tests).
void ResetGlobalMimeMgrForTest();

// The built-in rows as stored lines, in order (the last has four fields).
const std::vector<const char*>& BuiltInMimeLines();
// The default safe types.
extern const char kDefaultSafeTypes[];

// The type text of the first row that has the file's extension; empty when none.
std::string GetMimeTypeForFile(const std::string& fileName);

struct MimeProgram {
    std::string program;
    std::string extension;
    std::string queryKey;
    bool needsQuery = false;
};
// How a file of the type opens: the row's program, else the desktop's registration of
// the file's extension, else that of the row's primary extension. False when none is
// found. The fields the chosen way does not set keep what the caller put there.
bool ResolveMimeProgram(const std::string& typeText, const std::string& fileName, MimeProgram& out);
wxIcon GetMimeTypeIcon(const std::string& typeText, const std::string& fileName);
// Unknown types are never shown inline.
bool IsMimeTypeShownInline(const std::string& typeText, bool notMarkedAsAttachment);

// Runs the launch question: returns 5103 (yes), 5104 (no) or 5101 (cancel) and sets
// askAgain to the state of the "ask again" box when the dialog closed. The dialog
// installs it; without one nothing is launched (5104, or 5101 when cancel is allowed).
using LaunchQueryRunner = int (*)(const std::string& displayName, const std::string& queryKey, bool allowCancel,
                                  bool& askAgain);
LaunchQueryRunner SetLaunchQueryRunner(LaunchQueryRunner runner);

// Whether the file may be opened: 5103 without asking when the launch question is
// switched off or the key is a safe type, else the question's answer. An unticked
// "ask again" makes the key safe, whatever the answer. Programs and scripts are always
// asked and never become safe: the key, the file's extension and the file's first
// bytes are checked (fileName may be empty).
int QueryLaunch(const std::string& displayName, const std::string& queryKey, bool allowCancel,
                const std::string& fileName = std::string());

// The file's extension is one of the executable extensions (parameters 294 and 295).
bool IsExecutableFile(const std::string& fileName);
// A key (an extension without dot, or a type text) or file that runs code when opened:
// the executable extensions, the desktop's program and script kinds, and files that
// start as ELF programs or "#!" scripts.
bool IsExecutableKind(std::string_view queryKey, const std::string& fileName = std::string());

// The confirmation page's editing copy of the safe types.
class SafeTypesEdit {
public:
    static std::unique_ptr<SafeTypesEdit> Create();
    const std::vector<std::string>& GetList() const { return m_list; }
    // What a list box shows and what it held when the page closed.
    std::vector<std::string> FillListBox() const { return m_list; }
    void ReadListBox(const std::vector<std::string>& items) { m_list = items; }
    void Apply() const;

private:
    std::vector<std::string> m_list;
};
