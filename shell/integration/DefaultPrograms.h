// Which program the desktop starts for mailto:, news: and nntp: links and .nzb files,
// and the program's entries as a mail and news client. Each association is an item
// with a [Defaults] parameter (greater than 0 wanted, 0 not, negative undecided); at
// start-up the check takes back what the user wants and asks when another program
// holds it. A program started by the desktop finds the data directory that
// registered the association through the Paths key of the registry store
// ("-home:MailtoUrlIniFile" names a value there).
//
// On this system the associations are freedesktop ones: the items write desktop
// entries into $XDG_DATA_HOME/applications and ask and set the desktop's defaults
// (mimeapps.list) in-process, so that neither start-up nor the options page waits
// for a helper program. The client items are menu entries only: the desktop keeps no
// default mail or news client apart from the link types.
#pragma once

#include "settings/Params.h"

#include <array>
#include <functional>
#include <string>

class ParamsChangedEvent;

// Who holds an association.
enum DefPgmState : int {
    DefPgmNone = 0,           // nobody
    DefPgmOther = 1,          // another program
    DefPgmOursElsewhere = 2,  // this program, for another data directory
    DefPgmOurs = 3,           // this program and this data directory
};

// The desktop's side: in the program the freedesktop defaults; tests install a double.
class DefPgmAssociations {
public:
    virtual ~DefPgmAssociations() = default;
    // The desktop id that opens the type ("" when none); status 0 when the question
    // could be asked.
    virtual std::string QueryDefault(const std::string& mimeType, int& status) = 0;
    // 0 when the desktop took the id as the type's default.
    virtual int SetDefault(const std::string& desktopId, const std::string& mimeType) = 0;
    // Puts the entry's bytes under its desktop id (a file name) when they differ.
    virtual void WriteEntry(const std::string& desktopId, const std::string& bytes) = 0;
};
// The associations in use; null puts the desktop's back. Returns the previous one
// (null for the desktop's).
DefPgmAssociations* SetDefPgmAssociations(DefPgmAssociations* associations);
DefPgmAssociations& GetDefPgmAssociations();

// The registry store's key of the installations' paths, below the current user.
extern const char* const kDefPgmPathsKey;

class DefPgmItem {
public:
    DefPgmItem(ParamId param, const char* iniValue, const char* exeValue, int boxId)
        : m_param(param), m_iniValue(iniValue), m_exeValue(exeValue), m_boxId(boxId)
    {
    }
    virtual ~DefPgmItem() = default;

    // Who holds the association: DefPgmNone, DefPgmOther or DefPgmOursElsewhere.
    virtual int QueryState() = 0;
    virtual void SetDefault(const std::string& programPath) = 0;
    virtual void ClearDefault() = 0;
    // The program's own entry for the association.
    virtual void WriteRegistration(const std::string& programPath) = 0;

    // QueryState, with DefPgmOursElsewhere made DefPgmOurs when the Paths key names
    // the settings file in use (exactly: paths differ by case here).
    int GetState();
    // The start-up's look at one item: its state (kept for Apply) and whether to ask.
    bool Check(int& state);
    void Apply(int state);
    void ApplyWanted(bool wanted);
    void SetWanted(bool wanted) { SetParamBool(m_param, wanted); }
    bool IsWanted() const { return GetParamInt(m_param) > 0; }

    ParamId GetParam() const { return m_param; }
    const char* GetIniValueName() const { return m_iniValue; }
    const char* GetExeValueName() const { return m_exeValue; }
    int GetBoxId() const { return m_boxId; }

private:
    ParamId m_param;
    const char* m_iniValue;
    const char* m_exeValue;
    int m_boxId;
};

class DefPgmItemClient : public DefPgmItem {
public:
    DefPgmItemClient(ParamId param, const char* iniValue, const char* exeValue, int boxId, const char* typeName,
                     const char* desktopId, const char* categories)
        : DefPgmItem(param, iniValue, exeValue, boxId), m_typeName(typeName), m_desktopId(desktopId),
          m_categories(categories)
    {
    }
    int QueryState() override { return DefPgmNone; }
    void SetDefault(const std::string&) override {}
    void ClearDefault() override {}
    void WriteRegistration(const std::string& programPath) override;

    // IconsVisible in the store, and NoDisplay in the menu entry.
    void SetIconsVisible(bool visible);
    bool GetIconsVisible() const;
    const char* GetTypeName() const { return m_typeName; }
    const char* GetDesktopId() const { return m_desktopId; }
    std::string DesktopEntry(const std::string& programPath) const;

private:
    const char* m_typeName;
    const char* m_desktopId;
    const char* m_categories;
};

// A link type (x-scheme-handler/<protocol>) or a file type opened by the program.
class DefPgmItemMime : public DefPgmItem {
public:
    DefPgmItemMime(ParamId param, const char* iniValue, const char* exeValue, int boxId, uint32_t typeNameId,
                   const char* mimeType, const char* desktopId, const char* urlArgument, int kind, int clientItem)
        : DefPgmItem(param, iniValue, exeValue, boxId), m_typeNameId(typeNameId), m_mimeType(mimeType),
          m_desktopId(desktopId), m_urlArgument(urlArgument), m_kind(kind), m_clientItem(clientItem)
    {
    }
    int QueryState() override;
    void SetDefault(const std::string& programPath) override;
    // The desktop keeps a default until another program takes it.
    void ClearDefault() override {}
    void WriteRegistration(const std::string& programPath) override;

    const char* GetMimeType() const { return m_mimeType; }
    const char* GetDesktopId() const { return m_desktopId; }
    int GetClientItem() const { return m_clientItem; }
    std::string DesktopEntry(const std::string& programPath) const;

private:
    uint32_t m_typeNameId;
    const char* m_mimeType;
    const char* m_desktopId;
    const char* m_urlArgument;  // the Exec word that carries the link or file
    int m_kind;                 // 0 file, 1 link
    int m_clientItem;           // -1 for the file item
};

constexpr size_t kDefPgmItemCount = 6;
// The six items, in the order every loop visits them: the mail and news clients,
// mailto:, news:, nntp:, .nzb files.
DefPgmItem& GetDefPgmItem(size_t index);
DefPgmItemClient& GetDefPgmClient(int index);
using DefPgmStates = std::array<int, kDefPgmItemCount>;

// The check: with registerPaths (start-up) the Paths key is brought up to date first.
void CheckDefaultPrograms(bool registerPaths);
// The question of the check, given the items' states: the dialog, or a test's answer.
using DefPgmQueryRunner = std::function<void(const DefPgmStates& states)>;
DefPgmQueryRunner SetDefPgmQueryRunner(DefPgmQueryRunner runner);
// What the question's close does: with OK each boxed item takes its box's state;
// [Defaults] ForceDefault takes the "do not ask" box; Cancel makes every item held
// elsewhere unwanted. boxes[i] is item i's box (ignored for items without one).
void ApplyDefPgmQueryAnswer(const DefPgmStates& states, int result, const std::array<bool, kDefPgmItemCount>& boxes,
                            bool forceDefault);

// command 0 reinstall, 1 hide icons, 2 show icons, on client item 0 (Mail) or 1 (News).
void RunClientCommand(int command, int clientIndex);
// 0 "Mail", 1 "News" (either case), else -1.
int FindClientItem(const char* name);
// The settings file and program registered under a value of the Paths key (see the
// fallbacks in the .cpp); both empty when none is usable.
void ReadIniPathFromRegistry(const char* valueName, std::string& exePath, std::string& iniPath);
// A settings file that exists, or a folder holding "PELBO.INI".
bool IsUsableIniPath(const std::string& path);
// The main window passes every parameter change: a changed item is applied at once.
void DefaultProgramsParamsChanged(const ParamsChangedEvent& event);

// Registers the switches' look-ups, the hand-over's operation, the options page's
// check and the start-up step; until then the parameter changes do nothing here.
void InstallDefaultPrograms();
// Takes them away again (tests).
void UninstallDefaultPrograms();
