// The main window's address-book commands through the program's global handlers, and
// what the address book registers for the start-up and the address-book window.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/AddressBookWindow.h"
#include "routing/ZoneModule.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Resources.h"
#include "ui/dialogs/FileDialog.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the real window: it never reports unsaved editors or refuses to close, and counts
// how often it is raised.
class StubWindow : public AddressBookWindow {
public:
    void BringToFront() override { ++raised; }
    bool HasUnsavedEditors() override { return false; }
    bool CloseEditors(bool) override { return true; }
    void QueryCloseEditors() override {}
    void SaveDividers() override {}
    void DestroyWindow() override {}
    int raised = 0;
};

class AddressBookCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = testsupport::MakeTempDir("commands");
        book.Load(dir, nullptr, nullptr);
        // Each setter hands back what it replaced; TearDown puts that back, since the book and the
        // hook's captured state belong to this fixture.
        m_previousBook = SetZabMgr(&book);
        // Takes the place of the file dialogs: the title is recorded and a default answer
        // returned, so no test waits for a user.
        m_previousDialogs = SetFileDialogHook([this](const FileDialogRun& run) {
            titles.push_back(run.title);
            return FileDialogAnswer();
        });
        CreateGlobalCmdHandlers();
    }
    void TearDown() override
    {
        // The handlers go first, while the book they were created over is still installed.
        DestroyGlobalCmdHandlers();
        SetFileDialogHook(m_previousDialogs);
        SetZabMgr(m_previousBook);
    }
    static bool Enabled(int id)
    {
        wxUpdateUIEvent update(id);
        // True only if a handler took the event, set the enabled state itself and set it to on; an
        // unhandled id therefore also counts as disabled.
        return GlobalCmdEvtHandler::DispatchToAll(update) && update.GetSetEnabled() && update.GetEnabled();
    }
    static bool Run(int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        return GlobalCmdEvtHandler::DispatchToAll(command);
    }

    ZabMgr book;
    std::vector<std::string> titles;

private:
    ZabMgrInterface* m_previousBook = nullptr;
    FileDialogHook m_previousDialogs;
};

TEST_F(AddressBookCommandsTest, ImportAndExportOpenTheirFileDialogs)
{
    uitest::UseBuiltArchive();
    EXPECT_TRUE(Enabled(CM_IMPORTADDRESSES));
    EXPECT_TRUE(Enabled(CM_EXPORTADDRESSES));
    EXPECT_TRUE(Run(CM_IMPORTADDRESSES));
    EXPECT_TRUE(Run(CM_EXPORTADDRESSES));
    // Import ran before export, so the exact list also shows that each command opened one dialog
    // and no more.
    EXPECT_EQ(titles, (std::vector<std::string>{Resources::GetString(10422), Resources::GetString(10423)}));
    // Without a book there is nothing to import into or export.
    SetZabMgr(nullptr);
    EXPECT_FALSE(Enabled(CM_IMPORTADDRESSES));
    EXPECT_FALSE(Enabled(CM_EXPORTADDRESSES));
}

TEST_F(AddressBookCommandsTest, TheWindowCommandWorksOnceTheWindowCanBeMade)
{
    AddressBookWindowMaker previous = SetAddressBookWindowMaker(nullptr);
    EXPECT_FALSE(Enabled(CM_WINDOWADRSBOOK));
    StubWindow window;
    int made = 0;
    // The maker returns a window owned by this test, and counts its calls to tell making from
    // raising.
    SetAddressBookWindowMaker([&](ZabMgr&, const AddressBookWindowPlace&) -> AddressBookWindow* {
        ++made;
        return &window;
    });
    EXPECT_TRUE(Enabled(CM_WINDOWADRSBOOK));
    EXPECT_TRUE(Run(CM_WINDOWADRSBOOK));
    EXPECT_TRUE(Run(CM_WINDOWADRSBOOK));
    // The first run makes the window without raising it; the second finds it and raises it, giving
    // one of each.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window.raised, 1);
    // The closing notice must clear the shared pointer, which would otherwise outlive the local
    // window.
    window.Notify(AddressBookWindow::kClosing, nullptr);
    EXPECT_EQ(GetZonePelboStatics().addressBookWindow, nullptr);
    SetAddressBookWindowMaker(previous);
}

// No fixture here: the hooks have to be registered before the test body starts.
TEST(AddressBookWiring, TheStartUpStepsAndTheWindowsDialogsAreRegistered)
{
    for (StartupStep step :
         {StartupStep::AddressBookImport, StartupStep::AddressBookUpgrade, StartupStep::AutoAddressImport}) {
        // Swapping in null is how the registered hook is read, so it is put back at once for later
        // tests.
        StartupHook hook = SetStartupHook(step, nullptr);
        EXPECT_TRUE(bool(hook)) << StartupStepName(step);
        SetStartupHook(step, hook);
    }
    // The runners are read by the same swap, and both are restored at the end.
    AddressTransferRunner importer = SetAddressImportRunner(nullptr);
    AddressTransferRunner exporter = SetAddressExportRunner(nullptr);
    EXPECT_TRUE(bool(importer));
    EXPECT_TRUE(bool(exporter));
    SetAddressImportRunner(importer);
    SetAddressExportRunner(exporter);
}

} // namespace
