#include "tests/sessions/SessionsTest.h"

#include "sessions/ServerMgrs.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"
#include "tasks/TaskMgr.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

namespace sessionstest {

namespace {

// The UI road's end: the task manager binds to its target and never lets go of it,
// so one handler serves the whole run.
wxEvtHandler* g_uiTarget = nullptr;

// The wx base library (thread identity, event queues) around the whole run.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The GUI test main runs an application already.
        if (!wxAppConsole::GetInstance()) {
            ASSERT_TRUE(wxInitialize());
            m_initialised = true;
        }
        g_uiTarget = new wxEvtHandler;
        TaskMgr::Get()->SetUiTarget(g_uiTarget);
        // Month names of the stored dates.
        m_strings = std::make_unique<testsupport::ArchiveStrings>();
    }
    void TearDown() override
    {
        m_strings.reset();
        if (m_initialised)
            wxUninitialize();
    }

private:
    bool m_initialised = false;
    std::unique_ptr<testsupport::ArchiveStrings> m_strings;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

} // namespace

std::string Fixture(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/sessions/ini/" + name);
}

void ServerListTest::SetUp()
{
    m_dir = testsupport::MakeTempDir("servers");
    m_program = ProgramFilePath();
    g_uiTarget->DeletePendingEvents();
    UnloadServerLists();
    ResetParams();
    InstallIniFileWriter();
}

void ServerListTest::TearDown()
{
    UnloadServerLists();
    g_uiTarget->DeletePendingEvents();
    ResetParams();
    SetProgramFilePath(m_program);
}

void ServerListTest::StartWith(const std::string& lines)
{
    // The build line joins the lines' own [Profile] section when they have one.
    std::string source = lines;
    size_t profile = source.find("[Profile]\n");
    if (profile == std::string::npos)
        source = "[Profile]\nBuild=32.1218\n" + source;
    else
        source.insert(profile + 10, "Build=32.1218\n");
    std::string text;
    for (char c : source) {
        if (c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    StartWithFile(text);
}

void ServerListTest::StartWithFile(const std::string& text)
{
    testsupport::WriteFileText(PathOf("PELBO.INI"), text);
    ResetParams();
    InitProgramPaths(m_program, m_dir.c_str());
}

std::string ServerListTest::BlockOf(const std::string& text, const std::string& tag) const
{
    std::string start = "<" + tag + ">\r\n";
    std::string end = "</" + tag + ">\r\n";
    size_t from = text.find(start);
    if (from == std::string::npos)
        return std::string();
    size_t to = text.find(end, from);
    return to == std::string::npos ? std::string() : text.substr(from, to + end.size() - from);
}

void ServerListTest::RunPostedMessages() { g_uiTarget->ProcessPendingEvents(); }

} // namespace sessionstest
