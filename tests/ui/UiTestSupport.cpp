#include "tests/ui/UiTestSupport.h"

#include "tests/support/TestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/wfstream.h>
#include <wx/window.h>
#include <wx/zipstrm.h>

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
