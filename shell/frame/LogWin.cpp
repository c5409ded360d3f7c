#include "shell/frame/LogWin.h"

#include "base/DateTime.h"
#include "content/FontMgr.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "tasks/TaskMgr.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"

#include <algorithm>

#include <wx/wupdlock.h>

namespace logwin {

LogWin* g_window = nullptr;

constexpr MenuBarRow kMenuBar[] = {
    {"MENU_FILE", 10083},   {"MENU_EDIT", 10084},    {"MENU_VIEW", 12210}, {"MENU_ACTION", 12211},
    {"MENU_OPTIONS", 10087}, {"MENU_HELP", 10089}, {nullptr, 0},
};

MDIDocWindow* CreateLogWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement*, bool,
                           std::shared_ptr<void>)
{
    // One at a time, also when the saved windows name two.
    if (LogWin::Get())
        return nullptr;
    auto* window = new LogWin();
    if (!window->Create(position, size, maximised)) {
        delete window;
        return nullptr;
    }
    return window;
}

MDIWinClass g_class("LogWin", &CreateLogWin);

// What the task manager hands to the screen reaches the open window.
class Bridge : public LogWindowSink {
public:
    void AddLine(time_t time, const std::string& line) override { AddLogLine(time, line); }
};
Bridge g_bridge;

// Tenth in the start-up order of the global handlers.
struct RegisterHandler {
    RegisterHandler()
    {
        RegisterGlobalCmdHandlerMaker(10, []() -> GlobalCmdEvtHandler* { return new LogWinEvtHandler; });
    }
} g_registerHandler;

} // namespace logwin

// ---- LogList ------------------------------------------------------------------------

LogList::LogList(wxWindow* parent)
    : wxListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                wxLB_SINGLE | wxLB_ALWAYS_SB | wxBORDER_NONE, wxDefaultValidator, "listBox")
{
    ApplyFont();
    Bind(PELBO_EVT_PARAMS_CHANGED, &LogList::OnParamsChanged, this);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        m_keptTop = -1;
        event.Skip();
    });
}

wxString LogList::FormatRow(time_t when, const std::string& text)
{
    std::tm local{};
    localtime_r(&when, &local);
    const DateTime date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
    // Cut by characters, never inside one: the toolkit's string holds whole ones.
    return AnsiToWx(date.FormatPattern("")) + "   " + AnsiToWx(text).Left(kMaxText);
}

void LogList::AddRow(time_t when, const std::string& text)
{
    wxWindowUpdateLocker freeze(this);
    const int count = int(GetCount());
    const int selected = GetSelection();
    const bool followTail = count == 0 ? selected == wxNOT_FOUND : selected == count - 1;
    // The toolkit scrolls when it next lays the rows out: until then the row asked
    // for is the top one.
    const int top = followTail ? 0 : m_keptTop >= 0 ? m_keptTop : GetTopItem();
    int dropped = 0;
    for (; int(GetCount()) >= kMaxRows; ++dropped)
        Delete(0);
    const int row = Append(FormatRow(when, text));
    if (followTail) {
        SetSelection(row);
    } else if (dropped > 0) {
        // The toolkit loses the selection with the rows above it and keeps its scroll
        // offset in pixels: the same row stays selected and the same rows in view.
        if (selected != wxNOT_FOUND && selected >= dropped)
            SetSelection(selected - dropped);
        m_keptTop = std::max(0, top - dropped);
        SetFirstItem(m_keptTop);
    }
}

void LogList::ApplyFont()
{
    wxFont font;
    GetUiFontSpec(UFK_Normal).CreateFont(font);
    if (font.IsOk())
        SetFont(font);
    Refresh();
}

void LogList::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_Browser_NormalFont))
        ApplyFont();
    event.Skip();
}

// ---- LogWin -------------------------------------------------------------------------

LogWin::LogWin() { logwin::g_window = this; }

LogWin::~LogWin()
{
    Unregister();
    if (logwin::g_window == this)
        logwin::g_window = nullptr;
}

LogWin* LogWin::Get() { return logwin::g_window; }

bool LogWin::Create(const wxPoint& position, const wxSize& size, bool maximised)
{
    if (!NewsMDIChild::Create(kTitle, kToolbar, "ICON_LOG", logwin::kMenuBar, "ACCEL_TASKLOG", maximised, position,
                              size))
        return false;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_list)
            m_list->SetSize(GetClientSize());
        event.Skip();
    });
    if (m_list) {
        m_list->SetSize(GetClientSize());
        m_list->SetFocus();
    }
    TaskMgr::Get()->SetLogWindow(&logwin::g_bridge);
    m_registered = true;
    return true;
}

void LogWin::CreateClient()
{
    m_list = new LogWinClient(this);
    SetClient(m_list);
}

MDIWinClass* LogWin::GetMDIWinClass() const { return &logwin::g_class; }

bool LogWin::Destroy()
{
    // Closed: no further lines are built for it, and a new window may open at once.
    Unregister();
    if (logwin::g_window == this)
        logwin::g_window = nullptr;
    return NewsMDIChild::Destroy();
}

void LogWin::Unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    TaskMgr::Get()->SetLogWindow(nullptr);
}

void AddLogLine(time_t when, const std::string& text)
{
    if (LogWin* window = LogWin::Get())
        if (LogList* list = window->GetList())
            list->AddRow(when, text);
}

bool IsLogWindowOpen() { return LogWin::Get() != nullptr; }

void OpenLogWindow()
{
    if (LogWin* window = LogWin::Get())
        window->Activate();
    else
        logwin::g_class.OpenWindow();
}

LogWinEvtHandler::LogWinEvtHandler()
{
    Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenLogWindow(); }, CM_WINDOWLOG);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_WINDOWLOG);
}
