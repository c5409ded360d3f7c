/*
 * Decides what opens a URL or bare address and starts it. ParsedUrl gives the text a scheme,
 * OpenUrl finds that scheme's entry in m_types, and OpenType saves, copies, handles or launches
 * the URL. Init has to fill m_types first; PublishSchemes then keeps a locked copy of its schemes
 * for IsKnownScheme. URLs handed over by a second start wait in m_pending until ProcessPendingUrls
 * and come back through the event queue to OnUrlEvent.
 */
#include "shell/url/UrlMgr.h"

#include "base/ModalHook.h"
#include "base/ProgramLaunch.h"
#include "base/Regexp.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/Format.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "platform/ShellExecute.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/MainWin.h"
#include "shell/url/UrlCoding.h"
#include "ui/WxText.h"
#include "ui/dnd/DataObject.h"

#include <algorithm>
#include <cctype>
#include <wx/clipbrd.h>
#include <wx/utils.h>

wxDEFINE_EVENT(PELBO_EVT_URL_HANDOVER, wxCommandEvent);

namespace urlmgr {

constexpr XErrorCode kError = MakeXErrorCode(2, 310, 1);
constexpr XErrorCode kLaunchError = MakeXErrorCode(2, 310, 2);

// New entries are appended to the list in this order. A string number must stay unique, as
// IsHttpScheme knows http by its number alone.
const std::vector<BuiltinUrlScheme> kSchemes = {
    {"http", 10907, 0, nullptr, false, true},
    {"https", 10908, 0, nullptr, true, true},
    {"ftp", 10906, 0, nullptr, true, true},
    {"gopher", 10909, 0, nullptr, true, true},
    {"mailto", 10910, 2, &HandleMailtoUrl, false, true},
    {"news", 10911, 2, &HandleNewsUrl, false, true},
    {"snews", 10912, 0, nullptr, true, true},
    {"nntp", 10913, 2, &HandleNntpUrl, false, true},
    {"telnet", 10914, 0, nullptr, true, true},
    {"wais", 10915, 0, nullptr, true, true},
    {"file", 10916, 0, nullptr, true, true},
    {"icq", 10917, 0, nullptr, true, true},
    {"nzbfile", 13707, 2, &HandleNzbFileUrl, false, false},
};

std::unique_ptr<UrlMgrX>& Instance()
{
    static std::unique_ptr<UrlMgrX> manager;
    return manager;
}
bool g_initialized = false;

bool SameNoCase(const std::string& a, const std::string& b)
{
    return platform::AnsiCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// Works byte by byte and keeps the length, so HandOver can use positions found in the lowered text
// on the original one.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    return text.size() >= n && platform::AnsiCompareNoCase(text.substr(0, n).c_str(), prefix) == 0;
}

// Whether every character of the text is one of the class.
template <typename Pred>
bool All(const std::string& text, Pred pred)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return pred(static_cast<unsigned char>(c)); });
}

bool IsBase32Char(unsigned char c)
{
    return std::isdigit(c) || (c >= 'a' && c <= 'v') || (c >= 'A' && c <= 'V');
}

// The bare address dialog: Mail (1), News (2) or closed (0). The remembered choice
// goes to [URL] AmbigiousAction.
int AskAmbiguous(const std::string& text, bool messageId);

} // namespace urlmgr

// ---- the built-in schemes ----

const std::vector<BuiltinUrlScheme>& BuiltinUrlSchemes() { return urlmgr::kSchemes; }

const BuiltinUrlScheme* FindBuiltinScheme(const std::string& scheme, bool ownOnly)
{
    for (const BuiltinUrlScheme& row : urlmgr::kSchemes) {
        if (!urlmgr::SameNoCase(scheme, row.name))
            continue;
        if (ownOnly && row.mode != UrlMgrX::Internal)
            continue;
        return &row;
    }
    return nullptr;
}

bool HasOwnHandler(const std::string& scheme) { return FindBuiltinScheme(scheme, true) != nullptr; }

bool IsHttpScheme(const std::string& scheme)
{
    const BuiltinUrlScheme* row = FindBuiltinScheme(scheme, false);
    return row && row->stringId == 10907;
}

// ---- parsing ----

bool LooksLikeMessageId(const std::string& text)
{
    using namespace urlmgr;
    // Two runs of base-32 digits around a '$', maybe a '_' and digits, then '@'.
    size_t dollar = text.find('$');
    if (dollar != std::string::npos) {
        size_t at = text.find('@', dollar);
        if (at != std::string::npos) {
            std::string first = text.substr(0, dollar);
            std::string rest = text.substr(dollar + 1, at - dollar - 1);
            std::string second = rest.substr(0, rest.find('_'));
            std::string tail = rest.size() > second.size() ? rest.substr(second.size() + 1) : std::string();
            bool tailOk = rest.size() == second.size() ||
                          (!tail.empty() && All(tail, [](unsigned char c) { return std::isdigit(c) != 0; }));
            // All parts must fit: "abc123$4de_17@host" splits into "abc123", "4de" and "17" and
            // passes, while "abc123$4de_@host" fails on its empty tail.
            if ((first.size() == 6 || first.size() == 7) && second.size() >= 2 && second.size() <= 7 &&
                All(first, IsBase32Char) && All(second, IsBase32Char) && tailOk)
                return true;
        }
    }
    const std::string local = text.substr(0, text.find('@'));
    if (local.size() == 34 &&
        All(local, [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'z'); }))
        return true;
    if ((local.size() == 27 || local.size() == 28) &&
        All(local, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '='; }))
        return true;
    // At least half of nine or more characters must be digits: "john12345" has 5 of 9 and counts
    // as a message id, while "john1984" is too short for this test.
    if (local.size() >= 9) {
        size_t digits = size_t(std::count_if(local.begin(), local.end(),
                                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
        if (digits * 2 >= local.size())
            return true;
    }
    return false;
}

// Leaves m_url as the text itself or with a scheme put before it. For a bare address, context 1
// means news, 2 mail and 3 a guess; any other value follows the stored choice, which may ask if
// interactive is set.
void ParsedUrl::Parse(const std::string& text, bool interactive, int context)
{
    m_url = text;
    m_cancelled = false;
    Regexp prefix(false);
    // A text that matches the prefix pattern is kept as it stands. If the pattern does not
    // compile, the text goes through the rules for bare text below.
    if (prefix.Compile(GetParamString(PRM_URL_Prefix6).c_str()) && prefix.Match(text.c_str()))
        return;
    if (text.find('@') != std::string::npos) {
        int choice = context == 1   ? UrlMgrX::News
                     : context == 2 ? UrlMgrX::Mail
                     : context == 3 ? UrlMgrX::Guess
                                    : GetParamInt(PRM_URL_AmbigiousAction);
        // Only the mail form is escaped, since HandleMailtoUrl decodes its address while
        // HandleNewsUrl takes the id as it stands: "a b@c" becomes "mailto:a%20b@c" or "news:a
        // b@c".
        const std::string mail = "mailto:" + MailtoEncode(text);
        const std::string news = "news:" + text;
        if (choice == UrlMgrX::Mail) {
            m_url = mail;
        } else if (choice == UrlMgrX::News) {
            m_url = news;
        } else {
            const bool messageId = LooksLikeMessageId(text);
            if (choice == UrlMgrX::Guess) {
                m_url = messageId ? news : mail;
            } else if (interactive) {
                int answer = urlmgr::AskAmbiguous(text, messageId);
                if (answer == 1)
                    m_url = mail;
                else if (answer == 2)
                    m_url = news;
                else
                    m_cancelled = true;
            } else {
                // The text is marked cancelled but still gets the mail form, so OpenUrlFor can
                // judge its scheme before OpenUrl parses again and asks.
                m_url = mail;
                m_cancelled = true;
            }
        }
        return;
    }
    if (urlmgr::StartsWithNoCase(text, "ftp"))
        m_url = "ftp://" + text;
    else if (urlmgr::StartsWithNoCase(text, "icq"))
        m_url = "icq:" + text;
    else
        m_url = "http://" + text;
}

std::string ParsedUrl::GetScheme() const
{
    size_t colon = m_url.find(':');
    return colon == std::string::npos ? m_url : m_url.substr(0, colon);
}

std::string ParsedUrl::GetText(bool withoutPrefix) const
{
    if (!withoutPrefix)
        return m_url;
    size_t colon = m_url.find(':');
    if (colon == std::string::npos)
        return m_url;
    size_t at = colon + 1;
    for (int slash = 0; slash < 2 && at < m_url.size() && m_url[at] == '/'; ++slash)
        ++at;
    return m_url.substr(at);
}

// ---- the types ----

UrlType UrlType::FromBuiltin(const BuiltinUrlScheme& row)
{
    UrlType type;
    type.Type = row.name;
    type.Name = Resources::GetString(row.stringId);
    type.DdeMsg = "\"%1\",,0xFFFFFFFF,,,,,";
    type.DdeTopic = "WWW_OpenURL";
    type.UseHttp = row.useHttp;
    type.Enable = true;
    type.Mode = row.mode;
    type.RemovePrefix = false;
    type.UseDde = false;
    type.DdeMethod = UrlMgrX::Request;
    return type;
}

UrlType UrlType::FromSystem(const std::string& scheme, const SystemSchemeHandler* handler, bool removePrefix)
{
    UrlType type;
    type.Type = scheme;
    type.Enable = true;
    type.Mode = UrlMgrX::SystemDefault;
    type.RemovePrefix = removePrefix;
    type.DdeMethod = UrlMgrX::Execute;
    if (handler) {
        type.Name = handler->name;
        type.App = handler->app;
    }
    return type;
}

std::string UrlType::GetLabel() const
{
    return platform::AnsiTruncate(Type, 100) + ": " + platform::AnsiTruncate(Name, 400);
}

// ---- the manager ----

UrlMgrX& UrlMgrX::Get()
{
    auto& manager = urlmgr::Instance();
    if (!manager)
        manager = std::make_unique<UrlMgrX>();
    return *manager;
}

bool UrlMgrX::IsInitialized() { return urlmgr::g_initialized && urlmgr::Instance(); }

void UrlMgrX::Reset()
{
    urlmgr::Instance().reset();
    urlmgr::g_initialized = false;
}

UrlMgrX::UrlMgrX() { Bind(PELBO_EVT_URL_HANDOVER, &UrlMgrX::OnUrlEvent, this); }

UrlMgrX::~UrlMgrX() = default;

// Stored entries win, as the later steps add a scheme only when it is absent. The program's own
// schemes go in before the scan, so a desktop handler for mailto cannot take their place; the
// other built-in rows come after it and only fill gaps. Scanned entries alone cause no save here.
void UrlMgrX::Init()
{
    LoadTypes();
    int added = AddBuiltinTypes(true);
    ScanRegistry();
    added += AddBuiltinTypes(false);
    PublishSchemes();
    urlmgr::g_initialized = true;
    if (added)
        SaveTypes();
}

void UrlMgrX::PublishSchemes()
{
    // The set is built before the lock is taken, so IsKnownScheme waits only for the swap. The
    // lock guards m_schemes, not m_types.
    std::set<std::string> schemes;
    for (const UrlType& type : m_types)
        schemes.insert(urlmgr::Lower(type.Type));
    std::lock_guard<std::mutex> lock(m_schemesLock);
    m_schemes.swap(schemes);
}

bool UrlMgrX::IsKnownScheme(const std::string& scheme) const
{
    std::lock_guard<std::mutex> lock(m_schemesLock);
    return m_schemes.count(urlmgr::Lower(scheme)) != 0;
}

// The pointer leads into m_types and must not be kept once an entry is added or the list replaced;
// GetTypes can add entries through its scan.
UrlType* UrlMgrX::FindType(const std::string& scheme)
{
    for (UrlType& type : m_types)
        if (urlmgr::SameNoCase(type.Type, scheme))
            return &type;
    return nullptr;
}

bool UrlMgrX::HasType(const std::string& scheme) const
{
    return std::any_of(m_types.begin(), m_types.end(),
                       [&](const UrlType& type) { return urlmgr::SameNoCase(type.Type, scheme); });
}

bool UrlMgrX::HasSystemHandler(const std::string& scheme)
{
    return m_scan.Get().count(urlmgr::Lower(scheme)) != 0;
}

int UrlMgrX::AddBuiltinTypes(bool ownHandlers)
{
    int added = 0;
    for (const BuiltinUrlScheme& row : urlmgr::kSchemes) {
        // With ownHandlers only rows of mode Internal pass, without it only the others. Unlisted
        // rows such as nzbfile are left out and reached through HandleUnlisted or OnUrlEvent.
        if (!row.listed || (row.mode == Internal) != ownHandlers || HasType(row.name))
            continue;
        m_types.push_back(UrlType::FromBuiltin(row));
        ++added;
    }
    return added;
}

void UrlMgrX::ScanRegistry()
{
    for (const auto& [scheme, handler] : m_scan.Get())
        if (!HasType(scheme))
            m_types.push_back(UrlType::FromSystem(scheme, &handler, false));
    PublishSchemes();
}

const std::vector<UrlType>& UrlMgrX::GetTypes()
{
    ScanRegistry();
    return m_types;
}

void UrlMgrX::SetTypes(const std::vector<UrlType>& types)
{
    if (types == m_types)
        return;
    m_types = types;
    PublishSchemes();
    SaveTypes();
}

bool UrlMgrX::HandleInternally(const ParsedUrl& url)
{
    const BuiltinUrlScheme* row = FindBuiltinScheme(url.GetScheme(), true);
    return row && row->handler && row->handler(url.GetText(true));
}

bool UrlMgrX::HandleUnlisted(const ParsedUrl& url)
{
    const BuiltinUrlScheme* row = FindBuiltinScheme(url.GetScheme(), true);
    return row && !row->listed && row->handler && row->handler(url.GetText(true));
}

// A cancelled choice returns quietly; failures leave as XError. action 0 opens, 1 saves a
// shortcut, 2 passes the URL to the g_addSender hook, and any other value does no more than the
// copy, if that is asked for.
void UrlMgrX::OpenUrl(const std::string& text, int action, int context, bool copyToClipboard)
{
    ParsedUrl url;
    url.Parse(text, true, context);
    if (url.IsCancelled())
        return;
    const std::string scheme = url.GetScheme();
    UrlType* type = FindType(scheme);
    if (!type) {
        auto found = m_scan.Get().find(urlmgr::Lower(scheme));
        if (found != m_scan.Get().end()) {
            // push_back may move the entries, so the pointer is looked up again instead of being
            // taken beforehand.
            m_types.push_back(UrlType::FromSystem(found->first, &found->second, false));
            type = FindType(scheme);
            PublishSchemes();
        }
    }
    if (context == 1 && !urlmgr::SameNoCase(scheme, "news"))
        throw XError(urlmgr::kError, urlmgr::kNotNewsUrl, FormatMsg(urlmgr::kNotNewsUrl, text.c_str()));
    if (context == 2 && !urlmgr::SameNoCase(scheme, "mailto"))
        throw XError(urlmgr::kError, urlmgr::kNotMailUrl, FormatMsg(urlmgr::kNotMailUrl, text.c_str()));
    // The http entry now supplies program and mode while the URL keeps its own scheme. The step is
    // taken once, and without an http entry the type's own settings stand.
    if (type && type->UseHttp) {
        if (UrlType* http = FindType("http"))
            type = http;
    }
    if (type) {
        OpenType(*type, text, url, action, copyToClipboard);
        return;
    }
    if (!HandleUnlisted(url))
        throw XError(urlmgr::kError, urlmgr::kNoHandler, FormatMsg(urlmgr::kNoHandler, scheme.c_str()));
}

namespace {
std::function<void(const std::string&)> g_addSender;
}

void SetAddSenderToAddressBook(std::function<void(const std::string& address)> add) { g_addSender = std::move(add); }

// type comes by value, so it stays good even if m_types changes during the call.
void UrlMgrX::OpenType(UrlType type, const std::string& text, const ParsedUrl& url, int action, bool copyToClipboard)
{
    wxBusyCursor busy;
    if (!type.Enable)
        throw XError(urlmgr::kError, urlmgr::kTypeDisabled, FormatMsg(urlmgr::kTypeDisabled, url.GetScheme().c_str()));
    if (copyToClipboard) {
        // When the clipboard cannot be opened, the copy is skipped and the action still goes on.
        // SetData takes ownership of the object.
        wxClipboardLocker lock;
        if (!!lock)
            wxTheClipboard->SetData(new UrlDataObject(text, url.GetText(true), url.GetText(false)));
    }
    if (action == 1) {
        SaveShortcut(text, url);
        return;
    }
    if (action == 2) {
        if (g_addSender)
            g_addSender(url.GetUrl());
        else
            wxBell();
        return;
    }
    if (action != 0)
        return;
    int mode = type.Mode;
    // SystemDefault without a desktop handler falls back to the entry's own App. With that empty
    // too, the last branch builds an entry with no App and LaunchWith throws kNoApplication.
    if (mode == SystemDefault && !HasSystemHandler(type.Type))
        mode = Application;
    if (mode == Application && !type.App.empty()) {
        LaunchWith(type, url, false);
    } else if (mode == Internal) {
        HandleInternally(url);
    } else {
        auto found = m_scan.Get().find(urlmgr::Lower(type.Type));
        UrlType system =
            UrlType::FromSystem(type.Type, found == m_scan.Get().end() ? nullptr : &found->second, type.RemovePrefix);
        LaunchWith(system, url, true);
    }
}

void UrlMgrX::LaunchWith(const UrlType& type, const ParsedUrl& url, bool fromSystem)
{
    // This comes ahead of the desktop's opener too, so a scheme with no known handler fails here
    // with a message naming it.
    if (type.App.empty())
        throw XError(urlmgr::kError, urlmgr::kNoApplication, FormatMsg(urlmgr::kNoApplication, type.Type.c_str()));
    const std::string u = url.GetText(type.RemovePrefix);
    const platform::CommandArgs command = platform::BuildCommandLine(type.App, u, type.UseDde);
    if (fromSystem && GetParamInt(PRM_URL_UseShellExecute) != 0) {
        // The desktop's opener finds the handler itself; the URL is its one argument.
        if (platform::ShellOpen(u) != 0)
            throw XError(urlmgr::kLaunchError, 11138,
                         FormatMsg(11138, platform::CommandLineText({"xdg-open", u}).c_str()));
        return;
    }
    std::string error;
    if (type.UseDde) {
        // There is no conversation to hold with an application here: it gets the URL
        // on its command line, and a failed start is no error of ours to show.
        LaunchProgram(command, error);
        return;
    }
    if (!LaunchProgram(command, error))
        throw XError(urlmgr::kLaunchError, 11138, error);
}

// Shows an XError in a message box instead of passing it on. kind 1 saves a shortcut, 2 only
// copies and 3 hands on a mail address; any other kind opens the link.
void UrlMgrX::OpenUrlFor(const std::string& text, bool reference, int kind)
{
    wxWindow* parent = PelboMainWinX::Get();
    try {
        switch (kind) {
        case 1: OpenUrl(text, 1, 3, false); return;
        case 2: OpenUrl(text, 3, 3, true); return;
        case 3: OpenUrl(text, 2, 2, false); return;
        default: break;
        }
        // A link in a message is outside input: only the program's own list of
        // schemes opens at once; local files and schemes only the desktop knows are
        // asked about, and an NZB import never starts from a message.
        ParsedUrl url;
        // This parse only finds the scheme to judge and asks nothing; OpenUrl parses the text
        // again and may then ask about a bare address.
        url.Parse(text, false, reference ? 1 : 0);
        const std::string scheme = url.GetScheme();
        const BuiltinUrlScheme* row = FindBuiltinScheme(scheme, false);
        if (row && !row->listed)
            throw XError(urlmgr::kError, urlmgr::kNoHandler, FormatMsg(urlmgr::kNoHandler, scheme.c_str()));
        if (!row || urlmgr::SameNoCase(scheme, "file")) {
            if (MessageBoxMsg(parent, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, urlmgr::kAskOpenLink,
                              url.GetUrl().c_str()) != ID_RESULT_YES)
                return;
        }
        OpenUrl(text, 0, reference ? 1 : 0, GetParamBool(PRM_URL_CopyToClipboard));
    } catch (const XError& error) {
        MessageBoxRequest box;
        box.parent = parent;
        box.style = wxOK | wxICON_EXCLAMATION;
        box.title = GetAppTitle();
        box.text = error.GetText();
        box.textId = error.GetMsgId() > 0 ? uint32_t(error.GetMsgId()) : 0;
        RunMessageBox(box);
    }
}

// Context 2 takes a bare address as mail, so neither the stored choice nor a question comes in. No
// scan is made: a scheme without an entry gives false.
bool UrlMgrX::CanOpen(const std::string& text)
{
    ParsedUrl url;
    url.Parse(text, false, 2);
    const UrlType* type = FindType(url.GetScheme());
    return type && type->Enable && !url.GetText(true).empty();
}

wxDataObject* UrlMgrX::CreateDataObject(const std::string& text)
{
    ParsedUrl url;
    url.Parse(text, false, 3);
    return new UrlDataObject(text, url.GetText(true), url.GetText(false));
}

// ---- the hand-over of a second start ----

bool UrlMgrX::HandOver(const std::string& text)
{
    if (text.compare(0, 3, "nop") == 0)
        return false;
    std::string url = text;
    // "url <URL>" in any case; the URL keeps its own.
    const std::string lower = urlmgr::Lower(text);
    // " url  News:A@b" gives "News:A@b", and "url" with nothing after it is refused. Text without
    // that word is taken whole.
    size_t at = lower.find_first_not_of(" \t");
    if (at != std::string::npos && lower.compare(at, 3, "url") == 0) {
        size_t start = lower.find_first_not_of(" \t", at + 3);
        if (start == std::string::npos)
            return false;
        url = text.substr(start);
    }
    StartLog::Write("URL handed over: " + url);
    return QueueUrl(url);
}

// True means the text was taken, not that it opened: errors show up later, in OnUrlEvent. Until
// ProcessPendingUrls has run the text waits in m_pending; after ShutdownDde it is refused.
bool UrlMgrX::QueueUrl(const std::string& text)
{
    if (m_shutDown)
        return false;
    if (!m_ready) {
        m_pending.push_back(text);
        return true;
    }
    auto* event = new wxCommandEvent(PELBO_EVT_URL_HANDOVER);
    event->SetString(AnsiToWx(text));
    // QueueEvent takes ownership of the event and returns at once; OnUrlEvent runs later, from the
    // event loop.
    QueueEvent(event);
    return true;
}

void UrlMgrX::ProcessPendingUrls()
{
    if (m_ready)
        return;
    // Set before the loop, as QueueUrl would otherwise put each text back into m_pending. The
    // texts are queued in the order they arrived.
    m_ready = true;
    std::vector<std::string> pending;
    pending.swap(m_pending);
    for (const std::string& text : pending)
        QueueUrl(text);
}

void UrlMgrX::ShutdownDde()
{
    // Waiting texts are dropped; events already queued are not taken back.
    m_shutDown = true;
    m_pending.clear();
}

void UrlMgrX::OnUrlEvent(wxCommandEvent& event)
{
    const std::string text = WxToAnsi(event.GetString());
    try {
        if (PelboMainWinX* main = PelboMainWinX::Get())
            main->BringForward();
        ParsedUrl url;
        url.Parse(text, false, 0);
        // Own schemes go straight to the program's handler, whatever mode their entry in m_types
        // has. An entry set to the desktop's handler could otherwise send a mailto URL round to
        // this program again.
        if (HasOwnHandler(url.GetScheme()))
            HandleInternally(url);
        else
            OpenUrl(text, 0, 0, false);
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
    }
}
