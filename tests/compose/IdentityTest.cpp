/*
 * Gives each persona or signature test its own folder and a clean start, and records the change
 * notices sent while it runs. SetUp drops lists and parameters left by an earlier test before it
 * hooks the broadcasts; StartWith goes through StartWithFile, which writes the file first and
 * loads it after. RecordChange is a plain function, so it reaches the members of the running test
 * through file-wide pointers, which allows one such test at a time. TearDown undoes the hook
 * before it clears those pointers.
 */
#include "tests/compose/IdentityTest.h"

#include "base/Broadcast.h"
#include "compose/identity/IdentityServices.h"
#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "sessions/ServerMgrs.h"
#include "settings/DataDirectory.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"

#include <sys/stat.h>

namespace identitytest {

namespace {

std::vector<ParamsChangedEvent>* g_changes = nullptr;
std::function<void()>* g_onChange = nullptr;
BroadcastHook g_previousHook = nullptr;

void RecordChange(wxEvent& event)
{
    auto* changed = dynamic_cast<ParamsChangedEvent*>(&event);
    if (!changed || !g_changes)
        return;
    // Copied before the callback runs, so onChange already finds this notice in the list.
    g_changes->push_back(*changed);
    if (*g_onChange)
        (*g_onChange)();
}

void DropMasterLists()
{
    PersonaMgrX::Unload();
    SignatureMgrX::Unload();
    UnloadServerLists();
}

} // namespace

void IdentityTest::SetUp()
{
    m_dir = testsupport::MakeTempDir("identity");
    m_program = ProgramFilePath();
    DropMasterLists();
    ResetParams();
    InstallIniFileWriter();
    InstallIdentityServices();
    g_changes = &changes;
    g_onChange = &onChange;
    g_previousHook = SetBroadcastHook(RecordChange);
}

void IdentityTest::TearDown()
{
    SetBroadcastHook(g_previousHook);
    g_changes = nullptr;
    g_onChange = nullptr;
    DropMasterLists();
    ResetParams();
    SetProgramFilePath(m_program);
}

void IdentityTest::StartWithFile(const std::string& text)
{
    testsupport::WriteFileText(PathOf("PELBO.INI"), text);
    // Clears what was loaded before, so that the values come from the file just written.
    ResetParams();
    InitProgramPaths(m_program, m_dir.c_str());
}

void IdentityTest::StartWith(const std::string& lines)
{
    StartWithFile(Crlf("[Profile]\nBuild=32.1218\n" + lines));
}

std::string IdentityTest::Fixture(const std::string& name) const
{
    std::string text =
        testsupport::ReadFileText(testsupport::SourceDir() + "/tests/compose/fixtures/identity/" + name);
    // Each pass searches from the start again, so m_dir must not contain the marker itself; 5 is
    // the marker's length.
    for (size_t at; (at = text.find("@DIR@")) != std::string::npos;)
        text.replace(at, 5, m_dir);
    return text;
}

int64_t ModifiedAt(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    // The cast comes before the multiplication to keep it in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace identitytest
