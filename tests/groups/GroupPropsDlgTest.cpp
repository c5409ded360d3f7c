// The folder property dialog as the program opens it: the page tree of each kind of
// dialog, what Apply, OK and Cancel write, and the runners of the scheme and
// new-folder dialogs against it. The dialog is driven from inside its modal loop
// through the message-box hook (by layout name); other questions are answered by id.
#include "tests/groups/PropPagesFixture.h"

#include "browser/framework/BrowserServices.h"
#include "browser/FolderChoosers.h"
#include "browser/desks/NewFolderDlg.h"
#include "groups/props/GroupPropsDlg.h"
#include "groups/props/SchemesDlg.h"
#include "settings/IniFile.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/SchemeMgr.h"
#include "tests/store/PropsDoubles.h"
#include "ui/controls/Controls.h"

#include <filesystem>
#include <wx/button.h>

namespace browsertest {
namespace {

// Opens the real dialog and looks at it from a script. A test sets propsScript, starts the dialog
// through a runner or RunDefaultGroupPropsDlg, and afterwards reads opened, which gains one path
// list per dialog. The script has to be set first, because the opening call returns only when the
// dialog has closed.
class GroupPropsDlgTest : public PropPagesFixture {
protected:
    void SetUp() override
    {
        PropPagesFixture::SetUp();
        home = testsupport::MakeTempDir("propdlg-home");
        m_env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"HOME", home}});
        // The defaults and the schemes are global, so they are dropped here and again in TearDown
        // to keep one test's changes out of the next.
        g_defGroupProps.Destroy();
        g_schemeMgr.Destroy();
        InstallSchemeServices();
        m_folderProps = std::make_unique<storetest::FakeFolderProps>(*m_mgr);
        // The special folders the information page names.
        Add(0x31, "Deleted");
        Add(0x32, "Spam");
        m_mgr->SetSpecialFolder(SFR_Trash, 0x31);
        m_mgr->SetSpecialFolder(SFR_Junk, 0x32);
        scripts["DLG_GROUPPROP"] = [this](const MessageBoxRequest& request) {
            auto* shown = dynamic_cast<GroupPropsDlgBase*>(request.parent);
            EXPECT_NE(shown, nullptr);
            if (!shown)
                return int(ID_RESULT_CANCEL);
            // Queued before runDialog, which blocks until the dialog closes; the modal loop then
            // picks the call up while the dialog is on screen.
            shown->CallAfter([this, shown] {
                // Recorded before the script runs, so the first path is the page the dialog opened
                // at, not one the script selected.
                opened.push_back(Tree(*shown));
                if (propsScript)
                    propsScript(*shown);
                // A script that clicked OK or Cancel has already ended the modal loop, and
                // wxWidgets asserts on a second EndModal. A script that only looks around gets its
                // dialog cancelled here, without which the test would hang.
                if (shown->IsModal())
                    shown->EndModal(wxID_CANCEL);
            });
            return request.runDialog();
        };
    }
    void TearDown() override
    {
        // Undone roughly in reverse: the folder double was built on *m_mgr, so it goes before the
        // base fixture is torn down, and the changed environment is given up last.
        m_folderProps.reset();
        UninstallSchemeServices();
        g_schemeMgr.Destroy();
        g_defGroupProps.Destroy();
        PropPagesFixture::TearDown();
        m_env.reset();
    }

    // The tree as its items' paths, depth-first, with the shown page's path first.
    static std::vector<std::string> Tree(GroupPropsDlgBase& dialog)
    {
        std::vector<std::string> paths;
        wxTreeCtrl* tree = dialog.GetTree();
        paths.push_back(dialog.GetItemPath(tree->GetSelection()));
        // A std::function, because the lambda has to call itself by name. Each level has its own
        // cookie, since GetNextChild continues from it and a shared one would lose the parent's
        // place. An item is added before its children, so "12424" precedes "12424|10571"; the root
        // is not listed.
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
                 item = tree->GetNextChild(parent, cookie)) {
                paths.push_back(dialog.GetItemPath(item));
                walk(item);
            }
        };
        walk(dialog.GetRoot());
        return paths;
    }
    static std::vector<std::string> Items(const std::vector<std::string>& tree)
    {
        // Drops the selected page's path, which Tree puts first. The list must not be empty, and
        // Tree ensures that by adding the selection even before it walks the items.
        return {tree.begin() + 1, tree.end()};
    }
    static std::string Bytes(const std::string& path)
    {
        // The marker lets a file that does not exist be compared like any other, and keeps it
        // distinct from an empty file.
        return std::filesystem::exists(path) ? testsupport::ReadFileText(path) : std::string("<none>");
    }
    std::string DefaultsFile() const { return HomePath() + "grpprops.dat"; }

    std::string home;
    std::unique_ptr<testsupport::ScopedEnvironment> m_env;
    std::unique_ptr<storetest::FakeFolderProps> m_folderProps;
    std::function<void(GroupPropsDlgBase&)> propsScript;
    std::vector<std::vector<std::string>> opened;
};

// A runner that keeps a record and counts how often the dialog applied it.
class RecordingRunner : public GroupPropsDlgRunner {
public:
    void Apply() override
    {
        ++applied;
        lastApplied = RecordBytes(m_record);
    }
    int applied = 0;
    std::string lastApplied;
};

// Every item of the tree by path: the name-and-icon page is the icon page where no
// folder is named.
std::vector<std::string> ExpectedTree(const std::string& icon)
{
    // A path joins the numbers from the top item down with "|". Only the first entry varies
    // between dialogs, so the caller passes it in.
    return {icon,
            "11934",
            "12458",
            "12458|13318",
            "12458|13428",
            "12458|10573",
            "12458|10570",
            "12458|10579",
            "12458|10580",
            "12458|10576",
            "12458|13518",
            "12458|10575",
            "12458|13703",
            "12424",
            "12424|10571",
            "12424|10572",
            "12426",
            "12426|12430",
            "12426|12428",
            "12426|12445",
            "12426|12429",
            "12426|12447",
            "12426|12446",
            "12426|12450",
            "10578",
            "12339",
            "13772"};
}

TEST_F(GroupPropsDlgTest, EveryKindOfDialogHasThePagesInTheirOrder)
{
    // Modes 0 to 5 go through RunGroupPropsDlg, while the first row opens by
    // RunDefaultGroupPropsDlg and makes no use of its mode. Apply is expected for the defaults and
    // for modes 0 and 1; the two rows without training expect the information text instead.
    const struct {
        const char* name;
        const char* shot;
        bool defaults;
        int mode;
        bool training;
        bool apply;
    } kinds[] = {{"defaults", "DEF", true, 0, true, true},
                 {"one folder", "FOLDER", false, 0, true, true},
                 {"one Junk", "JUNK", false, 0, false, true},
                 {"several", "FOLDERS", false, 1, false, true},
                 {"listed", "LISTED", false, 2, true, false},
                 {"listed several", "LISTEDS", false, 3, true, false},
                 {"scheme", "SCHEME", false, 4, true, false},
                 {"schemes", "SCHEMES", false, 5, true, false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Cleared for each row, as are the results below, so a dialog that fails to open cannot
        // pass on what the previous row left behind.
        opened.clear();
        bool applyShown = false;
        bool trainingPage = false;
        std::string infoText;
        propsScript = [&](GroupPropsDlgBase& dialog) {
            wxWindow* apply = dialog.FindWindow(wxID_APPLY);
            applyShown = apply && apply->IsShown();
            OptionsPanel* page = dialog.FindPageByPath(dialog.GetRoot(), "12458|13318");
            // The same path leads to a different page class depending on training, so the type of
            // the page tells which one was built.
            trainingPage = dynamic_cast<TrainingPanel*>(page) != nullptr;
            dialog.SelectItem(page->GetTreeItem());
            // The page wraps the text to its width.
            infoText = page->GetControlText(PelboOnlyPanel::ID_DESCRIPTION);
            // Line breaks become spaces again, so that the text can equal the message formatted in
            // one piece below.
            std::replace(infoText.begin(), infoText.end(), '\n', ' ');
            dialog.ExpandAll();
            uitest::Screenshot(&dialog, std::string("DLG_GROUPPROP_") + kind.shot);
        };
        RecordingRunner runner;
        runner.GetRecord().folderName = "Work";
        if (kind.defaults) {
            RunDefaultGroupPropsDlg("");
        } else {
            GroupPropsDlgRunner::Run run;
            run.mode = kind.mode;
            run.training = kind.training;
            runner.RunGroupPropsDlg(run);
        }
        ASSERT_EQ(opened.size(), 1u);
        // Defaults and scheme dialogs begin with 11931, folder dialogs with 11928: mode 3 expects
        // 11928 and mode 4 expects 11931.
        EXPECT_EQ(Items(opened[0]), ExpectedTree(kind.defaults || kind.mode >= 4 ? "11931" : "11928"));
        EXPECT_EQ(applyShown, kind.apply);
        EXPECT_EQ(trainingPage, kind.training);
        if (!kind.training) {
            const std::string trash = m_mgr->GetSpecialFolderName(SFR_Trash);
            const std::string junk = m_mgr->GetSpecialFolderName(SFR_Junk);
            // An empty name would be found at position 0, and the order check below would then
            // pass without showing anything.
            ASSERT_FALSE(trash.empty());
            EXPECT_EQ(infoText, FormatMsg(GroupPropsDlgBase::MSG_TRAINING_INFO, trash.c_str(), junk.c_str()));
            EXPECT_LT(infoText.find(trash), infoText.find(junk));
        }
        EXPECT_EQ(runner.applied, 0) << "Cancel applies nothing";
    }
}

TEST_F(GroupPropsDlgTest, TheTreeStateOfTheDefaultsIsKeptApartFromTheFolders)
{
    propsScript = [](GroupPropsDlgBase& dialog) {
        // The script only selects a page, so the fixture closes the dialog with wxID_CANCEL. The
        // tree state is therefore expected to be stored even when the dialog is cancelled.
        dialog.SelectItem(dialog.FindItem("12424|10572"));
    };
    RunDefaultGroupPropsDlg("");
    const std::string defaultsState = GetParamString(PRM_View_DefGroupPropState);
    // Only the start is compared: "12424|10572" is 11 characters long, and the stored state may go
    // on after the selected path.
    EXPECT_EQ(defaultsState.substr(0, 11), "12424|10572");
    EXPECT_EQ(GetParamString(PRM_View_GroupPropState), "");

    propsScript = [](GroupPropsDlgBase& dialog) { dialog.SelectItem(dialog.FindItem("10578")); };
    RecordingRunner runner;
    runner.GetRecord().folderName = "Work";
    runner.RunGroupPropsDlg({});
    EXPECT_EQ(GetParamString(PRM_View_GroupPropState).substr(0, 5), "10578");
    EXPECT_EQ(GetParamString(PRM_View_DefGroupPropState), defaultsState);

    // Both open where they were left; a page key wins over the saved state.
    propsScript = nullptr;
    // The two runs above also left their trees here, so they are removed for the indexes below to
    // count from the first reopened dialog.
    opened.clear();
    RunDefaultGroupPropsDlg("");
    runner.RunGroupPropsDlg({});
    RunDefaultGroupPropsDlg("12458|13428");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0][0], "12424|10572");
    EXPECT_EQ(opened[1][0], "10578");
    EXPECT_EQ(opened[2][0], "12458|13428");
}

TEST_F(GroupPropsDlgTest, TheBrowseWindowsCommandOpensTheDefaultsAtTheHtmlPage)
{
    // Stops the test here if no command is registered, before the next line would call through it.
    ASSERT_TRUE(GetBrowserServices().runDefaultGroupProps);
    GetBrowserServices().runDefaultGroupProps(nullptr, "12458|13428");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0][0], "12458|13428");
}

TEST_F(GroupPropsDlgTest, AnNzbDefaultFolderThatIsGoneShowsTheInbox)
{
    // Folders of the tree, which the chooser names by path.
    auto create = [](const std::string& name) {
        GroupPropsBase props(true);
        props.folderName = name;
        std::set<uint32_t> desks;
        int row = -1;
        return GetDeskMgr()->CreateFolder(props, 60, false, desks, 0, row, 0);
    };
    const FolderId inbox = create("Incoming");
    const FolderId downloads = create("Downloads");
    // Registered before any dialog opens, because the page takes its fallback from the special
    // folders.
    m_mgr->SetSpecialFolder(SFR_Inbox, inbox);
    // 0x999 stands for a folder that is gone and 0 for no choice, and both show the inbox; the id
    // of an existing folder shows that folder. The fallback is for display only, as the stored
    // number is checked to be unchanged after Cancel.
    const struct {
        uint32_t stored;
        FolderId shown;
    } kCases[] = {{0x999, inbox}, {downloads, downloads}, {0, inbox}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        SetParamNumber(PRM_NZB_DefaultFolderUid, int32_t(c.stored));
        FolderId shown = 0;
        propsScript = [&shown](GroupPropsDlgBase& dialog) {
            dialog.SelectItem(dialog.FindItem("12458|13703"));
            auto* folder = dialog.GetCurrentPage()->FindControlOf<FolderList>(9168);
            // A failed ASSERT leaves only this lambda. The fixture still closes the dialog, and
            // shown keeps its 0 for the comparison after the run.
            ASSERT_NE(folder, nullptr);
            shown = folder->GetFolder();
            EXPECT_NE(folder->GetText(), "") << "the chooser names the folder";
        };
        RunDefaultGroupPropsDlg("");
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(GetParamNumber(PRM_NZB_DefaultFolderUid), int32_t(c.stored)) << "Cancel stores nothing";
    }
}

TEST_F(GroupPropsDlgTest, OkAppliesThroughTheRunnerInEveryModeAndApplyOnlyWhereOffered)
{
    for (int mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        RecordingRunner runner;
        runner.GetRecord().folderName = "Work";
        propsScript = [&runner, mode](GroupPropsDlgBase& dialog) {
            EXPECT_EQ(dialog.GetMode(), mode);
            if (GroupPropsDlgBase::ApplyAvailable(mode)) {
                // No control was edited, so the dialog is marked as changed by hand before Apply
                // is clicked.
                dialog.SetModified();
                uitest::ClickIn(&dialog, wxID_APPLY);
                EXPECT_EQ(runner.applied, 1);
            }
            uitest::ClickIn(&dialog, wxID_OK);
        };
        GroupPropsDlgRunner::Run run;
        run.mode = mode;
        run.training = true;
        EXPECT_TRUE(runner.RunGroupPropsDlg(run));
        // OK applies once more after Apply, giving 2 where Apply is offered. Elsewhere OK alone
        // gives 1, although nothing was marked as changed.
        EXPECT_EQ(runner.applied, GroupPropsDlgBase::ApplyAvailable(mode) ? 2 : 1);
    }
}

TEST_F(GroupPropsDlgTest, OkWritesTheGlobalsBeforeTheDefaultsAndCancelWritesNothing)
{
    // Both the defaults and the parameters are written out first, so that a difference in the
    // bytes read below can only come from the dialog.
    SaveDefaultGroupProps();
    CommitParams();
    const std::string ini = Bytes(GetIniFilePath());
    const std::string defaults = Bytes(DefaultsFile());

    // Cancel after changes on pages: nothing written.
    propsScript = [](GroupPropsDlgBase& dialog) {
        dialog.SelectItem(dialog.FindItem("13772"));
        dialog.GetCurrentPage()->SetControlText(7584, "40");
        // Going to another page after the edit also covers leaving a page: the changed value must
        // not reach the files that way either.
        dialog.SelectItem(dialog.FindItem("10578"));
        uitest::ClickIn(&dialog, wxID_CANCEL);
    };
    EXPECT_FALSE(RunDefaultGroupPropsDlg(""));
    EXPECT_EQ(Bytes(GetIniFilePath()), ini);
    EXPECT_EQ(Bytes(DefaultsFile()), defaults);

    // OK: one change notice names both the globals and the defaults, so the globals
    // were in the parameters when the defaults were committed.
    std::vector<std::pair<bool, bool>> notices;
    // Kept in a named variable because Unbind finds a functor by its address; a second, identical
    // lambda would not be removed. Skip lets the other handlers of the event run as well.
    auto onParams = [&notices](ParamsChangedEvent& event) {
        notices.emplace_back(event.IsChanged(PRM_Browser_MinSubjectFilenameWidth),
                             event.IsChanged(PRM_Notify_FolderProperties));
        event.Skip();
    };
    wxTheApp->Bind(PELBO_EVT_PARAMS_CHANGED, onParams);
    propsScript = [](GroupPropsDlgBase& dialog) {
        // No page is selected first, since the call below opens the dialog at 13772, the page that
        // holds this control.
        dialog.GetCurrentPage()->SetControlText(7584, "40");
        uitest::ClickIn(&dialog, wxID_OK);
    };
    GroupPropsBase before(true);
    // Taken before the dialog runs, to show at the end that OK wrote the defaults to their file
    // with the same content, as only a global was edited.
    g_defGroupProps->Get(before);
    EXPECT_TRUE(RunDefaultGroupPropsDlg("13772"));
    wxTheApp->Unbind(PELBO_EVT_PARAMS_CHANGED, onParams);
    EXPECT_EQ(GetParamInt(PRM_Browser_MinSubjectFilenameWidth), 40);
    // Exactly one notice with both flags set. Two separate commits would leave two entries, such
    // as {true, false} followed by {false, true}.
    EXPECT_EQ(notices, (std::vector<std::pair<bool, bool>>{{true, true}}));
    GroupPropsBase stored;
    stored.LoadFromFile(DefaultsFile(), true);
    EXPECT_EQ(RecordBytes(stored), RecordBytes(before));
}

TEST_F(GroupPropsDlgTest, TheSchemeAndNewFolderDialogsRunTheirPropertiesThroughIt)
{
    EXPECT_TRUE(GroupPropsDlgRunner::HasDialog());
    EXPECT_TRUE(NewFolderDlgBase::CanRunProperties());

    // The scheme dialog's Properties... and Default Properties... are offered and
    // open the dialog for the selected scheme and for the defaults.
    SchemeSet& set = *g_schemeMgr.Get();
    const SchemeUid general = 1;
    ASSERT_TRUE(set.schemes.count(general));
    // This script runs inside the scheme dialog's modal loop, and each properties dialog opens a
    // further loop within it. ClickIn returns once that inner dialog has closed, so propsScript
    // can be replaced between the two clicks.
    scripts["DLG_FOLDERSCHEMES"] = [this, general](const MessageBoxRequest& request) {
        auto* schemes = dynamic_cast<SchemesDlg*>(request.parent);
        schemes->CallAfter([this, schemes, general] {
            auto* list = schemes->FindControlOf<FListBox>(SchemesDlg::ID_SCHEMES);
            // Clearing the list first leaves exactly one scheme selected, which is what the
            // expected mode 4 stands for; several schemes run as mode 5.
            list->DeselectAll();
            list->SetSelection(list->FindItemData(general));
            // In wxWidgets a selection set from code sends no event, so one is sent by hand for
            // the dialog to react as it would to a click.
            wxCommandEvent select(wxEVT_LISTBOX, SchemesDlg::ID_SCHEMES);
            select.SetEventObject(list);
            list->ProcessWindowEvent(select);
            // Runs the update handlers now instead of waiting for idle time, so that the enabled
            // state of the buttons is current when it is checked.
            schemes->UpdateWindowUI();
            EXPECT_TRUE(schemes->FindWindow(SchemesDlg::ID_PROPERTIES)->IsEnabled());
            EXPECT_TRUE(schemes->FindWindow(SchemesDlg::ID_DEFAULT_PROPERTIES)->IsEnabled());
            propsScript = [](GroupPropsDlgBase& dialog) {
                EXPECT_EQ(dialog.GetMode(), 4);
                dialog.FindPageByPath(dialog.GetRoot(), "11928");
                uitest::ClickIn(&dialog, wxID_OK);
            };
            uitest::ClickIn(schemes, SchemesDlg::ID_PROPERTIES);
            propsScript = [](GroupPropsDlgBase& dialog) {
                EXPECT_NE(dynamic_cast<DefGroupPropsDlg*>(&dialog), nullptr);
                uitest::ClickIn(&dialog, wxID_CANCEL);
            };
            uitest::ClickIn(schemes, SchemesDlg::ID_DEFAULT_PROPERTIES);
            // Ends the outer loop; without it RunModal below would not return.
            uitest::ClickIn(schemes, wxID_CANCEL);
        });
        return request.runDialog();
    };
    SchemesDlg schemes(nullptr, 0);
    schemes.RunModal();
    // One dialog for the scheme's properties and one for the defaults, in the order of the clicks,
    // so opened[0] is the scheme's tree.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(Items(opened[0]), ExpectedTree("11931"));
}

} // namespace
} // namespace browsertest
