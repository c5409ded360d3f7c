// The URL manager: opens every URL the user follows in a message, that another
// program or a second start hands over, or that a menu command names.
//
// It keeps one URL type per scheme ("urltype.dat" in the data directory): whether the
// program handles the scheme itself (mailto, news, nntp), which application opens it
// (the desktop's handler of the scheme, or a command line the user gave), or whether
// it opens like http. Applications are always started from an argument vector, never
// through a shell, and the URL stays one argument whatever it holds.
//
// The desktop's handlers are the desktop entries that name "x-scheme-handler/<scheme>"
// in $XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/*/applications; the scan is
// kept and made again only when one of those folders changed.
//
// A second start hands its URL over through the instance socket; such URLs wait until
// start-up ends (ProcessPendingUrls) and then open on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <ostream>
#include <string>
#include <vector>
#include <wx/event.h>

class LineCopier;
class wxDataObject;

namespace urlmgr {
// Message ids of the errors the manager raises.
enum : uint32_t {
    kNoHandler = 11315,
    kTypeDisabled = 11316,
    kNoApplication = 11317,
    kBadNntpUrl = 11321,
    kNotNewsUrl = 11325,
    kNotMailUrl = 11326,
    kNoGroupName = 11327,
    kNotSubscribed = 11328,
    kArticleNotHeld = 11324,
    kCannotCreate = 11117,
    kCannotWrite = 11118,
    kOverwriteShortcut = 11102,
    // "Open this link?" for schemes from outside the program's own list.
    kAskOpenLink = 11348,
};
} // namespace urlmgr

// A scheme's handler as the desktop registered it.
struct SystemSchemeHandler {
    std::string name;  // the desktop entry's Name=
    std::string app;   // its Exec= with the URL as "%1"
};

// One row of the fixed table of schemes the program knows.
struct BuiltinUrlScheme {
    const char* name;
    uint32_t stringId;
    int32_t mode;
    bool (*handler)(const std::string& text);
    bool useHttp;
    bool listed;
};

class UrlMgrX;

struct UrlType {
    std::string Type;
    std::string Name;
    std::string App;
    std::string DdeMsg;
    std::string DdeApp;
    std::string DdeTopic;
    bool UseHttp = false;
    bool Enable = false;
    int32_t Mode = 0;
    bool RemovePrefix = false;
    bool UseDde = false;
    int32_t DdeMethod = 1;

    bool operator==(const UrlType& other) const = default;

    // One record of "urltype.dat"; a fresh type with an empty Type at the end.
    static UrlType Read(LineCopier& reader);
    void Write(std::ostream& out) const;
    static UrlType FromBuiltin(const BuiltinUrlScheme& row);
    // From the desktop's handler of the scheme (none: a type without application).
    static UrlType FromSystem(const std::string& scheme, const SystemSchemeHandler* handler, bool removePrefix);

    // "%.100s: %.400s" of Type and Name: the options page's row.
    std::string GetLabel() const;
};

class ParsedUrl {
public:
    // Completes a text into a URL: a text with a scheme stays; a bare address with
    // '@' becomes a mailto: or news: URL as the context says (0 [URL]
    // AmbigiousAction, 1 a message reference, 2 a mail address, 3 a guess), asking
    // when interactive and the setting says so; anything else gets "ftp://", "icq:"
    // or "http://" in front.
    void Parse(const std::string& text, bool interactive, int context);

    const std::string& GetUrl() const { return m_url; }
    bool IsCancelled() const { return m_cancelled; }
    std::string GetScheme() const;
    // The whole URL, or without its scheme, colon and up to two slashes.
    std::string GetText(bool withoutPrefix) const;

private:
    std::string m_url;
    bool m_cancelled = false;
};

// Whether the local part of a bare address looks like a message-id's.
bool LooksLikeMessageId(const std::string& text);

const BuiltinUrlScheme* FindBuiltinScheme(const std::string& scheme, bool ownOnly);
bool HasOwnHandler(const std::string& scheme);
bool IsHttpScheme(const std::string& scheme);
const std::vector<BuiltinUrlScheme>& BuiltinUrlSchemes();

// The built-in handlers: the text is the URL after its scheme, colon and up to two
// slashes. Each returns true when it acted and raises XError on a malformed URL.
bool HandleMailtoUrl(const std::string& text);
bool HandleNewsUrl(const std::string& text);
bool HandleNntpUrl(const std::string& text);
bool HandleNzbFileUrl(const std::string& text);
// An "nzbfile:" URL whose path is relative made absolute against the directory (the
// running instance that takes it over works elsewhere); any other text as it is.
std::string AbsoluteNzbFileUrl(const std::string& text, const std::string& directory);

// What the handlers reach in folders above this one, registered by them: the browse
// windows' look-ups of a message by Message-ID and by server, group and number (each
// returns whether a message was shown), the NZB import, and the address book.
struct UrlServices {
    std::function<void(const std::string& messageId)> openMessageById;
    // Shows the folder subscribed to the newsgroup; false when none is.
    std::function<bool(const std::string& group)> openGroup;
    std::function<bool(const std::string& host, const std::string& group, uint32_t number)> openMessageByNumber;
    std::function<void(const std::string& path)> importNzbFile;
};
UrlServices& GetUrlServices();
void SetAddSenderToAddressBook(std::function<void(const std::string& address)> add);

// The desktop's scheme handlers, scanned from the desktop entries and kept until one
// of the folders changes.
class SchemeHandlerScan {
public:
    // The handlers by lower-case scheme, in scheme order.
    const std::map<std::string, SystemSchemeHandler>& Get();
    // Forgets the kept scan.
    void Reset();
    // Scans these folders instead of the desktop's (an empty list: the desktop's).
    void SetFolders(std::vector<std::string> folders);
    uint64_t ScanCount() const { return m_scans; }

private:
    std::vector<std::string> m_folders;
    std::vector<std::pair<std::string, int64_t>> m_stamps;
    std::map<std::string, SystemSchemeHandler> m_handlers;
    uint64_t m_scans = 0;
    bool m_valid = false;
};
// The applications folders in the order they are searched.
std::vector<std::string> DesktopEntryFolders();
// A desktop entry's Exec= line with "%1" for the URL: %u %U %f %F become "%1", "%%" a
// '%', other field codes go.
std::string ExecToCommand(const std::string& exec);

class UrlMgrX : public wxEvtHandler {
public:
    enum MODE : int32_t { SystemDefault = 0, Application = 1, Internal = 2 };
    enum DDEMETHOD : int32_t { Execute = 0, Request = 1 };
    enum AMBIGUOUSURLACTION : int32_t { Ask = 0, Mail = 1, News = 2, Guess = 3 };

    static UrlMgrX& Get();
    // Whether Init has run (the program's manager is in use).
    static bool IsInitialized();
    // Drops the program's manager (tests).
    static void Reset();

    UrlMgrX();
    ~UrlMgrX() override;

    // Loads the types, adds the built-ins around the desktop's schemes and saves the
    // file when a built-in was missing.
    void Init();

    // Actions: 0 open, 1 save as a link file, 2 add the address to the address book,
    // 3 nothing beyond the clipboard copy. Failures raise XError.
    void OpenUrl(const std::string& text, int action, int context, bool copyToClipboard);
    // The message viewer's commands (kind 1 link file, 2 copy, 3 address book, other:
    // open). Opening a URL from message text asks before schemes that are not the
    // program's own list (and before file:), refuses nzbfile: and shows errors.
    void OpenUrlFor(const std::string& text, bool reference, int kind);
    bool CanOpen(const std::string& text);
    wxDataObject* CreateDataObject(const std::string& text);
    // There is no favourites folder on this system: nothing to open.
    bool HasFavorites() const { return false; }
    // Opens the favourites folder with [URL] FoldersCmd; XError when it cannot start.
    void OpenFavoritesFolder();

    UrlType* FindType(const std::string& scheme);
    bool HasType(const std::string& scheme) const;
    // Whether a type or an own handler exists for the scheme: the recognition of URLs
    // in message text, which any thread may ask.
    bool IsKnownScheme(const std::string& scheme) const;
    bool HandleInternally(const ParsedUrl& url);
    bool HandleUnlisted(const ParsedUrl& url);
    // Whether the desktop has a handler of the scheme.
    bool HasSystemHandler(const std::string& scheme);

    // The types after a scan of the desktop's schemes (the options page's copy).
    const std::vector<UrlType>& GetTypes();
    const std::vector<UrlType>& Types() const { return m_types; }
    // Replaces the types and saves them, unless every type is unchanged.
    void SetTypes(const std::vector<UrlType>& types);
    void LoadTypes();
    int AddBuiltinTypes(bool ownHandlers);
    void ScanRegistry();
    void SaveTypes();
    static std::string TypesFilePath();
    SchemeHandlerScan& Scan() { return m_scan; }

    void LaunchWith(const UrlType& type, const ParsedUrl& url, bool fromSystem);

    // The hand-over of a second start: "nop" does nothing; "url <URL>" (any case)
    // hands over the URL as written; any other text is the URL. [Defaults] decides
    // which links the desktop sends here, not what a start asks for by name: a URL
    // handed over opens whatever it says. False when nothing was queued.
    bool HandOver(const std::string& text);
    bool QueueUrl(const std::string& text);
    void ProcessPendingUrls();
    void ShutdownDde();
    bool IsReady() const { return m_ready; }
    const std::vector<std::string>& PendingUrls() const { return m_pending; }

private:
    void OpenType(UrlType type, const std::string& text, const ParsedUrl& url, int action, bool copyToClipboard);
    void SaveShortcut(const std::string& text, const ParsedUrl& url);
    void OnUrlEvent(wxCommandEvent& event);
    // Copies the types' schemes for IsKnownScheme.
    void PublishSchemes();

    std::vector<UrlType> m_types;
    SchemeHandlerScan m_scan;
    bool m_ready = false;
    bool m_shutDown = false;
    std::vector<std::string> m_pending;
    mutable std::mutex m_schemesLock;
    std::set<std::string> m_schemes;  // lower case
};

// The event that carries a handed-over URL to the UI thread (its string).
wxDECLARE_EVENT(PELBO_EVT_URL_HANDOVER, wxCommandEvent);
