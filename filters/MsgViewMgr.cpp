/*
 * Loads the named views from the settings file, hands out their filters, names and menu commands,
 * and writes the list back when it changes. The free functions translate between a command, which
 * is a position and shifts with the list, and an id, which stays with its view. An id of 0, or one
 * no longer in the list, means no view. SetViews raises a generation number, which each view menu
 * compares with the one it last showed. Static objects at the end connect the list to the folder
 * manager, the message list and the menus.
 */
#include "filters/MsgViewMgr.h"
#include "filters/ui/ViewDialogs.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/list/MessageListServices.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/frame/DynamicMenu.h"
#include "store/FolderServices.h"

#include <cstdio>
#include <cstdlib>

#include <wx/clntdata.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace msgviewmgr {

GModuleStatics<MsgViewMgrX> g_statics;
constexpr const char* Section = "ViewFilters";
constexpr size_t EntryBuffer = 1000;
constexpr size_t KeyListBuffer = 64 * 1024;

std::string ReadValue(const std::string& key)
{
    char value[EntryBuffer];
    ReadIniSection(Section, key.c_str(), "", value, sizeof value);
    return value;
}

std::vector<std::string> ReadKeys()
{
    // The names come one after another, each ended by a zero, so after "View0" the next one starts
    // at 6. An empty name or the returned length ends the list.
    std::vector<char> buffer(KeyListBuffer);
    const size_t length = ReadIniSection(Section, nullptr, "", buffer.data(), buffer.size());
    std::vector<std::string> keys;
    for (size_t at = 0; at < length && buffer[at];) {
        keys.emplace_back(&buffer[at]);
        at += keys.back().size() + 1;
    }
    return keys;
}

// A decimal id starts with neither mark, which is what lets an entry leave its id out.
bool IsModeField(const std::string& field) { return !field.empty() && (field[0] == '-' || field[0] == '*'); }

} // namespace msgviewmgr

ViewDef ViewDef::FromText(const std::string& entry)
{
    ViewDef view;
    // name | [id |] mode | expression; the expression may hold '|' itself.
    size_t bar = entry.find('|');
    view.name = entry.substr(0, bar);
    std::string rest = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
    bar = rest.find('|');
    std::string field = rest.substr(0, bar);
    if (!msgviewmgr::IsModeField(field) && bar != std::string::npos) {
        // Here the field is an id with more behind it. From "Unread|5|-|a|b" rest becomes "-|a|b",
        // and as only its first bar is cut, the expression is "a|b".
        view.id = uint32_t(std::strtoul(field.c_str(), nullptr, 10));
        rest = rest.substr(bar + 1);
        bar = rest.find('|');
        field = rest.substr(0, bar);
    } else if (!msgviewmgr::IsModeField(field)) {
        // Nothing follows this field: "Unread|5" gives id 5, a bare "Unread" gives 0, and both
        // have an empty expression.
        view.id = uint32_t(std::strtoul(field.c_str(), nullptr, 10));
        field.clear();
        bar = std::string::npos;
    }
    view.expressionMode = !field.empty() && field[0] == '*';
    view.expression = bar == std::string::npos ? std::string() : ViewTextToLocal(rest.substr(bar + 1));
    view.Compile();
    return view;
}

std::string ViewDef::ToText() const
{
    char text[VIEW_NAME_MAX + VIEW_EXPRESSION_MAX + 32];
    std::snprintf(text, sizeof text, "%.150s|%lu|%c|%.250s", name.c_str(), static_cast<unsigned long>(id),
                  expressionMode ? '*' : '-', ViewTextToBase(expression).c_str());
    return text;
}

std::string ViewDef::DisplayName() const
{
    std::string shown;
    // For "&&" the first mark is kept and the extra step in i passes its twin; a single mark is
    // dropped. "R&&D &list" gives "R&D list".
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '&')
            shown += name[i];
        else if (i + 1 < name.size() && name[i + 1] == '&')
            shown += name[i++];
    }
    return shown;
}

// The filter does not follow the expression by itself: after a change to the expression this must
// run again.
void ViewDef::Compile() { filter.Compile(expression, nullptr); }

bool ViewDef::SameName(const ViewDef& other) const { return ToLower(name) == ToLower(other.name); }

// Leaves out the filter, which Compile derives from the expression. Unlike in SameName the case
// counts, so renaming "new" to "New" is a change that gets saved.
bool ViewDef::operator==(const ViewDef& other) const
{
    return name == other.name && expression == other.expression && expressionMode == other.expressionMode &&
           id == other.id;
}

MsgViewMgrX::MsgViewMgrX()
{
    m_noView.all = true;
    bool save = false;
    const std::vector<std::string> keys = msgviewmgr::ReadKeys();
    // Key 0 is the placeholder that Save writes. Of views whose names differ only in case the
    // first one wins.
    for (size_t k = 1; k < keys.size() && m_views.size() < MAX_VIEWS; ++k) {
        ViewDef view = ViewDef::FromText(msgviewmgr::ReadValue(keys[k]));
        bool known = false;
        for (const ViewDef& held : m_views)
            known = known || held.SameName(view);
        if (!known)
            m_views.push_back(std::move(view));
    }
    // Only a section without a single key gets the default views; a list saved empty still has the
    // placeholder and stays empty.
    if (keys.empty()) {
        for (uint32_t id : MSG_DEFAULT_VIEWS)
            m_views.push_back(ViewDef::FromText(Resources::GetString(id)));
        save = true;
    }
    // NewId looks at all other positions, so of two views with id 5 the earlier gets a new id and
    // the later, now alone with 5, keeps it.
    for (size_t p = 0; p < m_views.size(); ++p) {
        const uint32_t id = NewId(m_views[p].id, int(p));
        if (id != m_views[p].id) {
            m_views[p].id = id;
            save = true;
        }
    }
    if (save)
        Save();
}

void MsgViewMgrX::Save()
{
    // Without this, the entries of a longer earlier list would remain behind the new last one and
    // be loaded again.
    ClearIniSection(msgviewmgr::Section);
    SetIniString(msgviewmgr::Section, "View0", "dummy");
    for (size_t p = 0; p < m_views.size(); ++p)
        SetIniString(msgviewmgr::Section, "View" + std::to_string(p + 1), m_views[p].ToText());
}

int MsgViewMgrX::IndexOfId(uint32_t id) const
{
    if (id == 0)
        return -1;
    for (size_t p = 0; p < m_views.size(); ++p)
        if (m_views[p].id == id)
            return int(p);
    return -1;
}

// Keeps the wanted id unless it is 0 or held at another position; the view's own position is left
// out, or it would clash with itself.
uint32_t MsgViewMgrX::NewId(uint32_t id, int position) const
{
    auto freeFor = [&](uint32_t candidate) {
        for (size_t p = 0; p < m_views.size(); ++p)
            if (int(p) != position && m_views[p].id == candidate)
                return false;
        return true;
    };
    if (id != 0 && freeFor(id))
        return id;
    // Starts from the time in seconds, so two views added in the same second get neighbouring ids,
    // such as 1000 and 1001. Zero is stepped over because it means no view.
    uint32_t candidate = uint32_t(AbsDate::NowUtc().ToTimeT());
    while (candidate == 0 || !freeFor(candidate))
        ++candidate;
    return candidate;
}

// False covers a refused list as well as an unchanged one; the held list stays as it was in both
// cases.
bool MsgViewMgrX::SetViews(const std::vector<ViewDef>& views)
{
    if (views.size() > size_t(MAX_VIEWS))
        return false;
    // The entry cuts a longer name or expression: refuse it before the view would
    // change on its way through the settings file.
    for (const ViewDef& view : views) {
        if (view.name.size() > VIEW_NAME_MAX) {
            MessageBoxMsg(nullptr, wxOK | wxICON_ERROR, 0, MSG_VIEW_NAME_TOO_LONG, view.DisplayName().c_str(),
                          unsigned(VIEW_NAME_MAX));
            return false;
        }
        if (ViewTextToBase(view.expression).size() > VIEW_EXPRESSION_MAX) {
            MessageBoxMsg(nullptr, wxOK | wxICON_ERROR, 0, MSG_VIEW_TEXT_TOO_LONG, view.DisplayName().c_str(),
                          unsigned(VIEW_EXPRESSION_MAX));
            return false;
        }
    }
    // Held views have ids other than 0, so a view that still carries 0 makes the lists differ.
    if (views == m_views)
        return false;
    m_views = views;
    // Ids that came with the views are kept, so a message list still finds its view after a rename
    // or a move.
    for (size_t p = 0; p < m_views.size(); ++p)
        if (m_views[p].id == 0)
            m_views[p].id = NewId(0, int(p));
    Save();
    // Raised before the windows are told, or a menu filled in answer would take itself for
    // current.
    ++m_generation;
    MarkParamModified(PRM_Notify_MessageViews);
    MarkParamModified(PRM_Notify_MenusAndToolbars);
    CommitParams();
    return true;
}

std::string MsgViewMgrX::CommandText(int command) const
{
    const int p = command - CM_MSGVIEW1;
    const std::string name = p >= 0 && p < int(m_views.size()) ? m_views[size_t(p)].DisplayName()
                                                               : Resources::GetString(MSG_NO_VIEW_COMMAND);
    return FormatMsg(MSG_VIEW_COMMAND, name.c_str(), name.c_str());
}

// Answers for all MAX_VIEWS commands, not just those in use; one past the end of the list gets the
// no-view text.
bool MsgViewMgrX::GetCommandText(int command, std::string& text) const
{
    if (command < CM_MSGVIEW1 || command >= CM_MSGVIEW1 + MAX_VIEWS)
        return false;
    text = CommandText(command);
    return true;
}

void MsgViewMgrX::FillMenu(wxMenu& menu, int& builtGeneration) const
{
    if (builtGeneration == m_generation)
        return;
    builtGeneration = m_generation;
    const int n = int(m_views.size());
    const int m = int(menu.GetMenuItemCount());
    const bool first = m > 0 && menu.FindItemByPosition(0)->GetId() == CM_MSGVIEWALL;
    const int f = first ? 1 : 0;
    // Derives the number of view items from the menu's size, so the fixed items must number two,
    // or five when the no-view item leads. With three views and their separator, 2 + 1 + 3 = 6
    // less 3 and 5 + 1 + 3 = 9 less 6 both give 3.
    const int present = m > 3 + 2 * f ? m - 3 - 3 * f : 0;
    auto label = [](const std::string& text) { return wxString::FromUTF8(text.c_str()); };
    if (present == n) {
        for (int p = 0; p < n; ++p)
            if (wxMenuItem* item = menu.FindItem(CM_MSGVIEW1 + p))
                item->SetItemLabel(label(m_views[size_t(p)].name));
        return;
    }
    // Removes the views and their one separator, hence present + 1. Each removal moves the next
    // item up, so the position stays f.
    if (present != 0)
        for (int i = 0; i < present + 1 && f < int(menu.GetMenuItemCount()); ++i)
            menu.Destroy(menu.FindItemByPosition(size_t(f)));
    if (n == 0)
        return;
    if (first)
        menu.InsertSeparator(1);
    // Behind the no-view item and the separator, view p goes to p + 2. Otherwise the views start
    // at 0 and the separator follows them at n.
    for (int p = 0; p < n; ++p) {
        std::string help = CommandText(CM_MSGVIEW1 + p);
        help = help.substr(0, help.find('\n'));
        menu.InsertCheckItem(size_t(first ? p + 2 : p), CM_MSGVIEW1 + p, label(m_views[size_t(p)].name), label(help));
    }
    if (!first)
        menu.InsertSeparator(size_t(n));
}

MsgViewMgrX& GetMsgViewMgrX() { return *msgviewmgr::g_statics.Get(); }

void ResetMsgViewMgr() { msgviewmgr::g_statics.Destroy(); }

// On entry viewId is the current view; it is left alone when the dialog returns no command, the
// one case that gives false.
bool SelectView(int command, uint32_t& viewId)
{
    MsgViewMgrX& mgr = GetMsgViewMgrX();
    if (command == CM_MSGVIEWSELECT) {
        command = RunSelectViewDlg(nullptr, CommandOfView(viewId));
        if (command == 0)
            return false;
    }
    // Command 0 asks for the current view again; the way through its position turns the id of a
    // deleted view into 0.
    if (command == 0)
        command = CommandOfView(viewId);
    const int p = command - CM_MSGVIEW1;
    viewId = p >= 0 && p < int(mgr.Views().size()) ? mgr.Views()[size_t(p)].id : 0;
    return true;
}

int CommandOfView(uint32_t viewId)
{
    const int p = GetMsgViewMgrX().IndexOfId(viewId);
    return p < 0 ? CM_MSGVIEWALL : CM_MSGVIEW1 + p;
}

void GetDefaultViews(uint32_t& groupViewId, uint32_t& folderViewId)
{
    const MsgViewMgrX& mgr = GetMsgViewMgrX();
    // Ignores case but not the '&' marks, so the setting must carry them as the view's name does.
    auto byName = [&](ParamId param) -> uint32_t {
        const std::string name = ToLower(GetParamString(param));
        if (name.empty())
            return 0;
        for (const ViewDef& view : mgr.Views())
            if (ToLower(view.name) == name)
                return view.id;
        return 0;
    };
    groupViewId = byName(PRM_Browser_DefaultGroupView);
    folderViewId = byName(PRM_Browser_DefaultFolderView);
}

// The reference points into the manager's list, which SetViews replaces: fetch it again after a
// change instead of keeping it.
const ViewFilter& GetViewFilter(uint32_t viewId)
{
    const MsgViewMgrX& mgr = GetMsgViewMgrX();
    const int p = mgr.IndexOfId(viewId);
    return p < 0 ? mgr.NoView() : mgr.Views()[size_t(p)].filter;
}

std::string GetViewName(uint32_t viewId)
{
    const MsgViewMgrX& mgr = GetMsgViewMgrX();
    const int p = mgr.IndexOfId(viewId);
    return p < 0 ? Resources::GetString(MSG_NO_VIEW_NAME) : mgr.Views()[size_t(p)].DisplayName();
}

bool IsViewCommand(int command)
{
    return command == CM_MSGVIEWALL ||
           (command >= CM_MSGVIEW1 && command < CM_MSGVIEW1 + int(GetMsgViewMgrX().Views().size()));
}

namespace msgviewmgr {

// The folder manager asks for the views its folder kinds start with by name.
class FolderViews : public MsgViewMgrInterface {
public:
    FolderViews() { SetMsgViewMgr(this); }
    uint32_t FindViewId(const std::string& name) override
    {
        const std::string wanted = ToLower(name);
        for (const ViewDef& view : GetMsgViewMgrX().Views())
            if (ToLower(view.name) == wanted)
                return view.id;
        return 0;
    }
    // Inside the class the plain name would mean this member, hence the "::". An unknown id gives
    // the no-view filter, not null.
    const ViewFilter* GetViewFilter(uint32_t id) override { return &::GetViewFilter(id); }
};
FolderViews g_folderViews;

// The message list names its view in the column header and turns view commands into
// views through this manager.
struct ListViewServices {
    ListViewServices()
    {
        MessageListServices& services = GetMessageListServices();
        services.viewName = ::GetViewName;
        services.viewOfCommand = ::SelectView;
        services.commandOfView = ::CommandOfView;
    }
};
ListViewServices g_listViewServices;

} // namespace msgviewmgr

namespace msgviewmgr {

// The list generation a menu shows, kept with the menu itself.
class MenuGeneration : public wxClientData {
public:
    // Lies below the list's first generation, 1, so a new menu is filled the first time.
    int generation = 0;
};

// Keeps the view items of every view menu current: a view menu ends with the manage
// command.
class MsgViewMenuMgr : public DynamicMenuMgr {
public:
    MsgViewMenuMgr() : DynamicMenuMgr(CM_MSGVIEWMANAGE, true) {}
    void FillMenu(wxMenu* menu) override
    {
        // The cast holds only while nothing else attaches a client object to a view menu.
        auto* shown = static_cast<MenuGeneration*>(menu->GetClientObject());
        if (!shown) {
            shown = new MenuGeneration();
            // From here on the menu owns the object and deletes it with itself.
            menu->SetClientObject(shown);
        }
        GetMsgViewMgrX().FillMenu(*menu, shown->generation);
    }
    bool GetCommandText(int id, std::string& text) const override { return GetMsgViewMgrX().GetCommandText(id, text); }
};
MsgViewMenuMgr g_menuMgr;

} // namespace msgviewmgr
