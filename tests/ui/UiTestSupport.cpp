#include "tests/ui/UiTestSupport.h"

#include "tests/support/TestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/wfstream.h>
#include <wx/statbox.h>
#include <wx/window.h>
#include <wx/zipstrm.h>

// Two functions of the toolkit's native layer, declared here: its headers clash with
// the program's names in the test programs' unity builds.
extern "C" {
struct _GtkWindow;
GtkWidget* gtk_window_get_focus(_GtkWindow* window);
GtkWidget* gtk_widget_get_parent(GtkWidget* widget);
}

namespace uitest {

void WriteArchive(const std::string& path, const std::map<std::string, std::string>& members)
{
    wxFFileOutputStream out(AnsiToWx(path));
    wxZipOutputStream zip(out);
    for (const auto& [name, data] : members) {
        zip.PutNextEntry(AnsiToWx(name));
        zip.Write(data.data(), data.size());
    }
    zip.Close();
}

std::string VersionXml(const std::string& language, const std::string& build, const std::string& name)
{
    return "<?xml version=\"1.0\"?><resource><object class=\"VersionInfo\" name=\"VersionInfo\">"
           "<ProgramName>" + name + "</ProgramName><ProgramVersion>7.20</ProgramVersion>"
           "<ProgramBuild>" + build + "</ProgramBuild><OperatingSystem>Win32</OperatingSystem>"
           "<Language>" + language + "</Language><LanguageDescription>" + language + " text</LanguageDescription>"
           "<ResourceBuild>77</ResourceBuild></object></resource>";
}

void UseLayouts(const std::string& objects, const std::string& strings)
{
    std::string dir = testsupport::MakeTempDir("layouts");
    WriteArchive(dir + "/PELBO.XRS",
                 {{"version.xml", VersionXml("exe")},
                  {"dialogs.xrc", "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\">" + objects + "</resource>"},
                  {"menus.xrc", "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\"/>"},
                  {"accels.xrc", "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\"/>"},
                  {"strings.xsr", strings}});
    Resources::InitFrom({dir}, "");
}

void UseBuiltArchive() { Resources::InitFrom({testsupport::BuildDir()}, ""); }

void Pump(int milliseconds)
{
    wxMilliClock_t end = wxGetLocalTimeMillis() + milliseconds;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

namespace {

// The control a focused window is part of: the outermost window around it below a
// panel, a box or a notebook (a list control's row window, a grid's cell window).
wxWindow* FocusUnit(wxWindow* focus, wxWindow* top)
{
    if (!focus || focus == top || !top->IsDescendant(focus))
        return nullptr;
    wxWindow* unit = focus;
    for (wxWindow* p = focus->GetParent(); p && p != top && !p->IsTopLevel(); p = p->GetParent())
        if (!dynamic_cast<wxPanel*>(p) && !dynamic_cast<wxStaticBox*>(p) && !dynamic_cast<wxBookCtrlBase*>(p))
            unit = p;
    return unit;
}

wxWindow* WindowOfWidget(wxWindow* parent, GtkWidget* widget)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->GetHandle() == widget)
            return child;
        if (wxWindow* inside = WindowOfWidget(child, widget))
            return inside;
    }
    return nullptr;
}

GtkWidget* NativeFocus(wxWindow* top)
{
    wxWindow* window = wxGetTopLevelParent(top);
    GtkWidget* native = window ? window->GetHandle() : nullptr;
    return native ? gtk_window_get_focus(reinterpret_cast<_GtkWindow*>(native)) : nullptr;
}

// The window the keyboard focus is in: the nearest around the widget that holds the
// native focus. The toolkit's own record lags behind a choice control, whose focus is
// on a button inside it.
wxWindow* FocusedWindow(wxWindow* top)
{
    wxWindow* window = wxGetTopLevelParent(top);
    for (GtkWidget* widget = NativeFocus(top); widget; widget = gtk_widget_get_parent(widget))
        if (wxWindow* found = WindowOfWidget(window, widget))
            return found;
    return wxWindow::FindFocus();
}

// Whether two controls stand in one row. The tolerance is half the height of the
// shorter one, and at least 4 pixels: a label centred on a taller field, or a button
// whose top meets a list's top, is off by less than that; a control on the next line
// is at least its own height lower. Either the tops or the middles may meet.
bool SameRow(const wxRect& a, const wxRect& b)
{
    const int tolerance = std::max(4, std::min(a.height, b.height) / 2);
    const int middles = std::abs((a.y + a.height / 2) - (b.y + b.height / 2));
    return std::abs(a.y - b.y) <= tolerance || middles <= tolerance;
}

void SortByReading(std::vector<wxWindow*>& windows)
{
    std::stable_sort(windows.begin(), windows.end(),
                     [](wxWindow* a, wxWindow* b) { return a->GetScreenRect().y < b->GetScreenRect().y; });
    std::vector<std::vector<wxWindow*>> rows;
    for (wxWindow* window : windows) {
        if (rows.empty() || !SameRow(rows.back().front()->GetScreenRect(), window->GetScreenRect()))
            rows.emplace_back();
        rows.back().push_back(window);
    }
    windows.clear();
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](wxWindow* a, wxWindow* b) { return a->GetScreenRect().x < b->GetScreenRect().x; });
        windows.insert(windows.end(), row.begin(), row.end());
    }
}

// Every shown window under the parent, each container's children in reading order.
void CollectInReadingOrder(wxWindow* parent, std::vector<wxWindow*>& out)
{
    // What takes no focus and holds nothing is left out: a frame drawn round a group
    // of controls, beside them rather than around them, would make one row of all.
    std::vector<wxWindow*> children;
    for (wxWindow* child : parent->GetChildren())
        if (child->IsShown() && !child->IsTopLevel() &&
            (child->CanAcceptFocusFromKeyboard() || !child->GetChildren().empty()))
            children.push_back(child);
    SortByReading(children);
    for (wxWindow* child : children) {
        out.push_back(child);
        CollectInReadingOrder(child, out);
    }
}

std::string Describe(const std::vector<wxWindow*>& windows)
{
    std::string text;
    for (wxWindow* w : windows) {
        const wxRect r = w->GetScreenRect();
        std::string label = WxToAnsi(w->GetLabel());
        if (label.size() > 24)
            label.resize(24);
        text += "  " + WxToAnsi(w->GetClassInfo()->GetClassName()) + " " + std::to_string(w->GetId()) + " \"" + label +
                "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                std::to_string(r.height) + "\n";
    }
    return text;
}

} // namespace

std::vector<wxWindow*> WalkTabOrder(wxWindow* top, bool forward, wxWindow* start)
{
    std::vector<wxWindow*> walked;
    if (!start) {
        std::vector<wxWindow*> all;
        CollectInReadingOrder(top, all);
        for (wxWindow* w : all)
            // A panel or a box hands the focus on to a control inside.
            if (w->IsEnabled() && w->CanAcceptFocusFromKeyboard() && w == FocusUnit(w, top) &&
                !dynamic_cast<wxPanel*>(w) && !dynamic_cast<wxStaticBox*>(w)) {
                start = w;
                break;
            }
    }
    if (!start)
        return walked;
    // Without a window manager a window holds the focus only once it is raised and
    // given it.
    top->Raise();
    start->SetFocus();
    if (!PumpUntil([&] { return FocusUnit(FocusedWindow(top), top) == start; }, 2000)) {
        ADD_FAILURE() << "the focus does not go to the first control:\n" << Describe({start});
        return walked;
    }
    walked.push_back(start);
    for (int step = 0; step < 300; ++step) {
        // The toolkit moves the focus as Tab does, from the native focus: a control
        // made of several widgets (a combo's field and button) may take more than one.
        GtkWidget* before = NativeFocus(top);
        start->Navigate(forward ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
        if (!PumpUntil([&] { return NativeFocus(top) != before; }, 1000))
            break;  // the only control that takes the focus
        wxWindow* next = FocusUnit(FocusedWindow(top), top);
        if (!next || next == walked.back())
            continue;  // outside the window, or still in the same control
        if (std::find(walked.begin(), walked.end(), next) != walked.end())
            break;
        walked.push_back(next);
    }
    return walked;
}

std::vector<wxWindow*> ExpectTabFollowsReading(wxWindow* top, const std::string& name)
{
    std::vector<wxWindow*> all;
    CollectInReadingOrder(top, all);
    std::vector<wxWindow*> walked = WalkTabOrder(top, true);
    // The walk is a circle: it is read from the control a person reads first.
    auto first = std::find_first_of(all.begin(), all.end(), walked.begin(), walked.end());
    if (first != all.end())
        std::rotate(walked.begin(), std::find(walked.begin(), walked.end(), *first), walked.end());
    // Every control that takes the focus is on the way. Of a group of radio buttons
    // the toolkit visits the chosen one only, and a choice with nothing to choose
    // (its button greyed by the toolkit) not at all.
    for (wxWindow* w : all) {
        auto* choice = dynamic_cast<wxChoice*>(w);
        if (w == FocusUnit(w, top) && w->IsShownOnScreen() && w->IsEnabled() && w->CanAcceptFocusFromKeyboard() &&
            !dynamic_cast<wxPanel*>(w) && !dynamic_cast<wxStaticBox*>(w) && !dynamic_cast<wxRadioButton*>(w) &&
            !(choice && choice->IsEmpty())) {
            EXPECT_NE(std::find(walked.begin(), walked.end(), w), walked.end())
                << name << ": Tab never reaches\n" << Describe({w}) << "on its way\n" << Describe(walked);
        }
    }
    // Each step goes on as a person reads: right within a row, else down, or up only
    // into a column that stands to the right (the next column of a page in columns).
    for (size_t i = 1; i < walked.size(); ++i) {
        const wxRect from = walked[i - 1]->GetScreenRect(), to = walked[i]->GetScreenRect();
        const bool back = SameRow(from, to) ? to.x < from.x : to.y < from.y && to.x < from.GetRight() - 4;
        EXPECT_FALSE(back) << name << ": Tab goes back from\n" << Describe({walked[i - 1]}) << "to\n"
                           << Describe({walked[i]}) << "on its way\n" << Describe(walked);
    }
    if (walked.size() > 1) {
        std::vector<wxWindow*> back = WalkTabOrder(top, false, walked.front());
        std::vector<wxWindow*> expected = {walked.front()};
        expected.insert(expected.end(), walked.rbegin(), walked.rend() - 1);
        EXPECT_EQ(back, expected) << name << ": Shift+Tab walks\n" << Describe(back) << "but Tab\n" << Describe(walked);
    }
    return walked;
}

void ClickIn(wxWindow* window, int id)
{
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

void TickIn(wxWindow* window, int id, bool on)
{
    auto* box = dynamic_cast<wxCheckBox*>(window->FindWindow(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(on);
    wxCommandEvent changed(wxEVT_CHECKBOX, id);
    changed.SetInt(on);
    changed.SetEventObject(box);
    box->ProcessWindowEvent(changed);
}

void Screenshot(wxWindow* window, const std::string& name)
{
    const char* dir = getenv("PELBO_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    // Without a window manager a window is active only once it holds the X focus,
    // and an inactive one is drawn greyed. Where the focus already lies inside, it
    // stays there: a completion list closes when its field loses it.
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || (focus != window && !window->IsDescendant(focus))) {
        window->Raise();
        window->SetFocus();
    }
    uitest::Pump(300);
    wxRect r = window->GetScreenRect();
    wxString crop = wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y);
    wxString file = AnsiToWx(std::string(dir) + "/" + name + ".png");
    const wxString args[] = {"import", "-window", "root", "-crop", crop, "+repage", file};
    const wchar_t* argv[std::size(args) + 1];
    for (size_t i = 0; i < std::size(args); ++i)
        argv[i] = args[i].wc_str();
    argv[std::size(args)] = nullptr;
    EXPECT_EQ(wxExecute(argv, wxEXEC_SYNC | wxEXEC_NODISABLE), 0) << name;
}

void ScreenshotFileDialog(wxDialog& dialog, const std::string& name)
{
    const char* dir = getenv("PELBO_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const wxString file = AnsiToWx(std::string(dir) + "/" + name + ".png");
        EXPECT_EQ(wxExecute("import -window root \"" + file + "\"", wxEXEC_SYNC | wxEXEC_NODISABLE), 0) << name;
        dialog.EndModal(wxID_CANCEL);
    });
    timer.StartOnce(1500);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << name;
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    wxMilliClock_t end = wxGetLocalTimeMillis() + milliseconds;
    for (;;) {
        wxTheApp->Yield(true);
        if (done())
            return true;
        if (wxGetLocalTimeMillis() >= end)
            return false;
        wxMilliSleep(1);
    }
}

ClipboardRead ReadClipboard(const std::string& target)
{
    ClipboardRead result;
    const std::string out = testsupport::MakeTempDir("clip") + "/out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"xclip", "-o", "-selection", "clipboard", "-t", target};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "xclip (package xclip) could not be started";
        return result;
    }
    int status = 0;
    bool ended = PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.bytes = testsupport::ReadFileText(out);
    return result;
}

bool FocusIsIn(const wxWindow* window)
{
    for (const wxWindow* at = wxWindow::FindFocus(); at; at = at->GetParent())
        if (at == window)
            return true;
    return false;
}

BoxRecorder::BoxRecorder(int answer)
    : m_previous(SetMessageBoxHook([this, answer](const MessageBoxRequest& request) {
          if (request.IsModalRun())
              return request.runDialog();  // dialogs run: the tests drive them
          seen.push_back(request);
          return answer;
      }))
{
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHook(m_previous); }

bool SendCharHook(wxWindow* dialog, int keyCode, int modifiers)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    key.SetEventObject(dialog);
    return dialog->GetEventHandler()->ProcessEvent(key);
}

ClickRecorder::ClickRecorder(wxWindow* window)
{
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { ids.push_back(event.GetId()); });
}

} // namespace uitest
