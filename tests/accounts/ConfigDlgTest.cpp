// The program's Options dialog as Options > Options… opens it, with every page the
// program registers, over a private PELBO.INI and folder store: the tree, the
// bindings of every page, the pages' own rules and values, and the commit.
#include "ui/options/ConfigDlg.h"
#include "articles/ui/SortPanel.h"
#include "base/ModalHook.h"
#include "browser/BrowserOptionPages.h"
#include "browser/DeskMgr.h"
#include "content/MimeTypes.h"
#include "options/OptionPages.h"
#include "routing/RoutingPanel.h"
#include "sessions/ServerMgrs.h"
#include "settings/ParamValues.h"
#include "shell/frame/MainWindowPanel.h"
#include "store/FolderMgr.h"
#include "tasks/TaskChannel.h"
#include "tests/browser/TreeFixture.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <functional>
#include <set>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

namespace {

using sessionstest::ServerListTest;
using Script = std::function<void(FDialog&)>;

// RecordNotice is a plain function with no object behind it, so the fixture lends it its notices
// vector through this pointer. It is set between SetUp and TearDown and null otherwise, when a
// late event is simply dropped.
std::vector<ParamsChangedEvent>* g_notices = nullptr;

// Keeps a copy of the event, because the event object itself does not outlast its dispatch.
void RecordNotice(ParamsChangedEvent& event)
{
    // Without Skip, wxWidgets would end the search at this handler, and handlers bound earlier to
    // the same event would not see the change the test means to observe.
    event.Skip();
    if (g_notices)
        g_notices->push_back(event);
}

// Drives the real dialog without a user. Run files a script under DLG_CONFIG and opens the dialog;
// the message box hook from SetUp finds the script by the dialog's name, queues it and starts the
// modal loop, where it runs. Scripts move about with Show and change controls with Set and Type.
// What the dialog did is then read from the parameters, boxes and notices, usually after Run has
// returned.
class ConfigDlgTest : public ServerListTest {
protected:
    // The base fixture comes first. The folders must stand before a test opens the dialog, since
    // its pages may ask for them, and each global that is replaced here has its old value kept for
    // TearDown.
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        // Drops a manager left from an earlier test, so that the folder ids added below cannot
        // meet old records.
        browsertest::DestroyFolderMgr();
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        // The global takes a bare pointer; m_root stays the owner and must outlive its use as the
        // root.
        m_previousRoot = SetFolderTreeRoot(m_root.get());
        // Each folder needs both a record in the manager and a node in the tree. The ids are
        // repeated in the SetSpecialFolder calls below, so the two lists must be changed together.
        for (auto [id, name] :
             {std::pair<FolderId, const char*>{1, "Inbox"}, {2, "Trash"}, {3, "Files"}, {4, "Junk"}}) {
            browsertest::AddFolderRecord(folders, id, name);
            m_root->AddFolder(id);
        }
        folders->SetSpecialFolder(SFR_Trash, 2);
        folders->SetSpecialFolder(SFR_Inbox, 1);
        folders->SetSpecialFolder(SFR_Junk, 4);
        folders->SetSpecialFolder(SFR_Download, 3);
        // Two kinds of request arrive here. A plain message box is noted by its text id and
        // answered with its default without being shown; a modal dialog is run, but only if a
        // script waits under its name.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (!request.IsModalRun()) {
                boxes.push_back(request.textId);
                return DefaultMessageBoxAnswer(request.style);
            }
            auto it = scripts.find(request.dialogName);
            // A dialog nobody scripted is not opened at all: its caller gets Cancel at once.
            // Otherwise the test would hang in a modal loop with no one to end it.
            if (it == scripts.end())
                return int(ID_RESULT_CANCEL);
            // A copy, so that the queued call keeps its own script even if the map entry is
            // replaced meanwhile.
            Script script = it->second;
            // For a modal run the request's parent is the very dialog about to be shown, and that
            // is what the script receives.
            auto* dialog = dynamic_cast<FDialog*>(request.parent);
            // Only the Options dialog is remembered. A dialog opened on top of it, such as the
            // retry settings, leaves the member pointing at the one below.
            if (request.dialogName == "DLG_CONFIG")
                this->dialog = dynamic_cast<ConfigDlg*>(dialog);
            // Must be queued before runDialog, which does not return until the dialog ends; the
            // modal loop then picks the call up. The same happens for a nested dialog, so a click
            // that opens one returns to the outer script only after the inner script is through.
            wxTheApp->CallAfter([script, dialog] {
                script(*dialog);
                // A script may have closed the dialog already. If not, or if its OK was refused,
                // this Cancel ends the loop so that the test fails on its checks and does not
                // hang.
                if (dialog->IsModal())
                    dialog->EndModal(ID_RESULT_CANCEL);
            });
            return request.runDialog();
        });
        g_notices = &notices;
        wxTheApp->Bind(PELBO_EVT_PARAMS_CHANGED, &RecordNotice);
    }
    // Undoes SetUp. Recording stops first, because the notices vector dies with the fixture while
    // the application object lives on.
    void TearDown() override
    {
        wxTheApp->Unbind(PELBO_EVT_PARAMS_CHANGED, &RecordNotice);
        g_notices = nullptr;
        SetMessageBoxHook(m_previousHook);
        // The global root has to let go of the tree before the next line frees it.
        SetFolderTreeRoot(m_previousRoot);
        m_root.reset();
        browsertest::DestroyFolderMgr();
        UnloadServerLists();
        ServerListTest::TearDown();
    }
    // The dialog opened at the page key; the script runs while it is open, then the
    // button (OK or Cancel) ends it.
    void Run(std::function<void()> script, int button, const std::string& page = std::string())
    {
        // Replaces the script of any earlier Run. The button is pressed only if the script left
        // the dialog open; if the press is refused, the hook still cancels the dialog afterwards.
        scripts["DLG_CONFIG"] = [script, button](FDialog& shown) {
            script();
            if (shown.IsModal())
                uitest::ClickIn(&shown, button);
        };
        // Blocks until the dialog has ended, which is why the scripts may capture the test's
        // locals by reference.
        RunConfigDlg(nullptr, page);
        // The pointer is for scripts only; after this a leftover use fails at once and does not
        // reach an old dialog.
        dialog = nullptr;
    }
    // Selects the item at the path and returns the page now in front, or null if there is no such
    // item. When the page being left refuses to go, the old page is still current, so the
    // comparison below fails and the test hears of it.
    OptionsPanel* Show(const std::string& path)
    {
        wxTreeItemId item = dialog->FindItem(path);
        EXPECT_TRUE(item.IsOk()) << path;
        if (!item.IsOk())
            return nullptr;
        dialog->SelectItem(item);
        OptionsPanel* page = dialog->GetCurrentPage();
        EXPECT_EQ(page, dialog->GetPage(item)) << path;
        return page;
    }
    // Every item's path, depth first.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        // A std::function, since the lambda has to call itself by name.
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
            // Each level needs its own cookie: the recursive call walks another list of children
            // while this one is half done.
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = dialog->GetTree()->GetFirstChild(parent, cookie); child.IsOk();
                 child = dialog->GetTree()->GetNextChild(parent, cookie)) {
                // Added before its children, so a category precedes its pages, as in 10371 and
                // then 10371|10408. The root itself is not listed.
                paths.push_back(dialog->GetItemPath(child));
                walk(child);
            }
        };
        walk(dialog->GetRoot());
        return paths;
    }
    // Sets a control as the user does: a check box's state, a choice's or radio box's
    // item by its value, then the control's notice.
    static void Set(OptionsPanel* page, int id, int value)
    {
        // The ASSERT leaves only this function, not the test: a missing control is reported and
        // the calling script goes on.
        wxWindow* control = page->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        if (dynamic_cast<wxCheckBox*>(control)) {
            uitest::TickIn(page->GetWindow(), id, value != 0);
        } else if (auto* choice = dynamic_cast<FChoice*>(control)) {
            // Selecting an item from code raises no event in wxWidgets, so one is built by hand.
            // Without it the page would not run the rules that hang on the choice, such as
            // enabling other controls.
            choice->SelectItemData(value);
            wxCommandEvent changed(wxEVT_CHOICE, id);
            changed.SetEventObject(choice);
            choice->ProcessWindowEvent(changed);
        } else if (auto* radio = dynamic_cast<FRadioBox*>(control)) {
            // As with the choice, the value is set first and the event sent after, because the
            // page's handler reads the control as it then stands.
            radio->SelectValue(value);
            wxCommandEvent changed(wxEVT_RADIOBOX, id);
            changed.SetEventObject(radio);
            radio->ProcessWindowEvent(changed);
        } else {
            FAIL() << id << " is no check box, choice or radio box";
        }
    }
    static void Type(OptionsPanel* page, int id, const std::string& text)
    {
        // Numeric fields are filled through here too, with the number as text. No event is sent by
        // hand, unlike in Set, because a wxWidgets text control raises its own when SetValue is
        // called.
        auto* edit = page->FindControlOf<FEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->SetValue(AnsiToWx(text));
    }
    // What the notices name among the parameters of the pages bound to settings: their
    // tables and the values they keep beside them. (The dialog keeps its own state,
    // and pages of other kinds have their own ways of storing.)
    std::set<ParamId> Named() const
    {
        // Intersects the notices with pageParams, so CollectPageParams must have run before; with
        // pageParams empty the result would be empty whatever was announced. A parameter named in
        // several notices counts once.
        std::set<ParamId> named;
        for (const ParamsChangedEvent& notice : notices)
            for (ParamId id : pageParams)
                if (notice.IsChanged(id))
                    named.insert(id);
        return named;
    }
    // Collects them while the dialog is open.
    void CollectPageParams()
    {
        // An assignment, so each call starts afresh. These are parameters that pages store outside
        // their tables and that the loop below would not find; a new one of that kind has to be
        // added by hand.
        pageParams = {PRM_Online_RetryMaxDuration,  PRM_Online_RetryMethod,         PRM_Online_RetryFixedPeriod,
                      PRM_Online_RetryPeriodFactor, PRM_Online_RetryPeriodExponent, PRM_Online_MinBodyTaskPeriod,
                      PRM_View_UILanguage,          PRM_View_HideAllFoldersDesk,    PRM_Sort_StatusDefault,
                      PRM_Sort_SizeDefault,         PRM_Sort_SubjectDefault,        PRM_Sort_AuthorDefault,
                      PRM_Sort_DateDefault,         PRM_Sort_DateDelDefault,        PRM_Sort_GroupDefault,
                      PRM_Sort_FolderDefault,       PRM_JunkFilter_MinJunkProb,     PRM_JunkFilter_MinJunkScore};
        // Pages are looked up without being selected. One that is no ConfigPanel or has no table
        // is passed over, and a table ends at the row whose copier is null.
        for (const std::string& path : Paths())
            if (auto* page = dynamic_cast<ConfigPanel*>(dialog->GetPage(dialog->FindItem(path)));
                page && page->GetBindings())
                for (const ConfigPanelBinding* row = page->GetBindings(); row->copier; ++row)
                    pageParams.insert(row->param);
    }

    // Set by the hook when DLG_CONFIG opens and cleared by Run; usable only inside a script.
    ConfigDlg* dialog = nullptr;
    // Keyed by dialog name and looked up at the moment a dialog opens, so a script may add or
    // replace the entry for a dialog it is about to open.
    std::map<std::string, Script> scripts;
    // Text ids of the plain message boxes, in the order they came up.
    std::vector<uint32_t> boxes;
    // Only grows, over several runs too; a test that compares a later run clears it in between.
    std::vector<ParamsChangedEvent> notices;
    std::set<ParamId> pageParams;

private:
    std::unique_ptr<FolderTree> m_root;
    FolderTree* m_previousRoot = nullptr;
    MessageBoxHook m_previousHook;
};

// Every row is registered; the dial-up and mail-client rows explain that the system
// has no such thing.
TEST_F(ConfigDlgTest, TheTreeHoldsTheRegisteredRowsInOrder)
{
    StartWith("");
    // Each path is the chain of ids from the category down, joined by a bar. As the walk is depth
    // first, comparing the lists checks nesting and order together.
    const std::vector<std::string> full = {
        "11581",       "11581|10392", "11581|13633", "11581|10402", "11581|13436", "10375",       "10375|12401",
        "10375|10394", "10375|13310", "10375|10401", "10375|10357", "10375|12490", "10373",       "10373|10387",
        "10373|13291", "10373|10389", "10373|10391", "10373|10390", "10381",       "10381|10399", "10381|10413", "10381|11601",
        "10381|10396", "10381|10407", "10381|10411", "10371",       "10371|10408", "10371|12057", "10371|10400",
        "10371|10409", "10371|13442", "10371|13376", "10371|10397", "10371|10393", "10379",       "10379|10405",
        "10379|10406", "10379|10404", "13762",       "10398",       "10412",
    };
    std::vector<std::string> paths;
    std::vector<std::string> categoryTexts;
    Run(
        [&] {
            paths = Paths();
            for (const char* path : {"11581|10402", "10375|12490"}) {
                auto* page = dynamic_cast<PelboOnlyPanel*>(Show(path));
                ASSERT_NE(page, nullptr) << path;
                std::string text = page->GetControlText(PelboOnlyPanel::ID_DESCRIPTION);
                std::replace(text.begin(), text.end(), '\n', ' '); // wrapped to the page's width
                categoryTexts.push_back(text);
            }
        },
        wxID_CANCEL);
    EXPECT_EQ(paths, full);
    EXPECT_EQ(categoryTexts, (std::vector<std::string>{Resources::GetString(11767), Resources::GetString(12491)}));

    // With only two makers left every category stays, and the two pages keep their places.
    std::map<int, ConfigPageFactory> all = ReplaceConfigPageFactories({});
    // The call hands back the factories it replaces, so the empty call before this one took out
    // the full set. Both entries are copied from it, since the whole map is needed again to
    // restore it.
    ReplaceConfigPageFactories(
        {{configrow::NEWS_TASKS, all.at(configrow::NEWS_TASKS)}, {configrow::TRASH, all.at(configrow::TRASH)}});
    Run([&] { paths = Paths(); }, wxID_CANCEL);
    // The factories are global: without this, the tests that follow would open a dialog with two
    // pages.
    ReplaceConfigPageFactories(std::move(all));
    EXPECT_EQ(paths,
              (std::vector<std::string>{"11581", "11581|13633", "10375", "10373", "10381", "10371", "10379", "10412"}));
}

TEST_F(ConfigDlgTest, AGivenPageWinsOverTheSavedSelectionWhichComesBackOtherwise)
{
    // The first run names no page, so the saved path 10371|10409 decides and the message display
    // page is shown. The second names 11581|10392, which leads to the online page.
    StartWith("[View]\nOptionsState=10371|10409,10371\n");
    std::vector<int> shown;
    Run([&] { shown.push_back(dialog->GetCurrentPage()->GetPageId()); }, wxID_CANCEL);
    Run([&] { shown.push_back(dialog->GetCurrentPage()->GetPageId()); }, wxID_CANCEL, "11581|10392");
    EXPECT_EQ(shown, (std::vector<int>{MsgDisplayPanel::PAGE_ID, OnlinePanel::PAGE_ID}));
}

// Every row of every page's table: the control shows the stored value, a changed
// control reaches its parameter on OK, and the one notice names exactly those.
TEST_F(ConfigDlgTest, EveryBindingShowsItsValueAndOkStoresTheChange)
{
    StartWith("");
    struct Row {
        // Points into the page's own table and is read after the dialog has closed, so the tables
        // must outlive the pages.
        const ConfigPanelBinding* binding;
        std::string path;
        std::string expected; // as a text, whatever the kind
    };
    std::vector<Row> rows;
    std::set<ParamId> changed;
    // Reads a row's parameter with the getter that fits its copier and turns it into text, so that
    // all kinds compare alike. Integer fields, choices and radio boxes share the last line.
    auto stored = [](const ConfigPanelBinding& row) {
        if (row.copier == &CheckBoxConfigPanelCopier)
            return std::string(GetParamBool(row.param) ? "1" : "0");
        if (row.copier == &FEditConfigPanelCopier)
            return GetParamString(row.param);
        if (row.copier == &LongEditConfigPanelCopier)
            return std::to_string(GetParamNumber(row.param));
        return std::to_string(GetParamInt(row.param));
    };
    Run(
        [&] {
            CollectPageParams();
            for (const std::string& path : Paths()) {
                auto* page = dynamic_cast<ConfigPanel*>(Show(path));
                if (!page || !page->GetBindings())
                    continue;
                for (const ConfigPanelBinding* row = page->GetBindings(); row->copier; ++row) {
                    SCOPED_TRACE(path + " " + std::to_string(row->control));
                    wxWindow* control = page->FindControl(row->control);
                    ASSERT_NE(control, nullptr);
                    // Nothing is written before OK, so this is still the value the dialog was
                    // opened with.
                    std::string value = stored(*row);
                    std::string next;
                    if (row->copier == &CheckBoxConfigPanelCopier) {
                        EXPECT_EQ(page->GetCheck(row->control), value == "1");
                        next = value == "1" ? "0" : "1";
                        Set(page, row->control, next == "1");
                    } else if (row->copier == &FEditConfigPanelCopier) {
                        auto* edit = dynamic_cast<FEdit*>(control);
                        ASSERT_NE(edit, nullptr);
                        if (row->param != PRM_View_Title) { // shows the product's name when empty
                            EXPECT_EQ(edit->GetText(), value);
                        }
                        // Built from the text shown, not the stored one. For an empty title that
                        // gives the product's name plus x, which differs from the bare name and is
                        // therefore stored as a title.
                        next = edit->GetText() + "x";
                        Type(page, row->control, next);
                    } else if (row->copier == &IntEditConfigPanelCopier || row->copier == &LongEditConfigPanelCopier) {
                        auto* edit = dynamic_cast<NumEdit*>(control);
                        ASSERT_NE(edit, nullptr);
                        EXPECT_EQ(std::to_string(edit->GetNumber()), value);
                        // The new number has to differ from the old, or the notice would rightly
                        // leave the parameter out. With limit1 at 1, a field showing 5 gets 1, and
                        // a field showing 1 gets 2.
                        next = std::to_string(edit->GetNumber() == row->limit1 ? row->limit1 + 1 : row->limit1);
                        Type(page, row->control, next);
                    } else if (row->copier == &FChoiceConfigPanelCopier) {
                        auto* choice = dynamic_cast<FChoice*>(control);
                        ASSERT_NE(choice, nullptr);
                        // With a single item the step below would land on the same item and change
                        // nothing.
                        ASSERT_GT(choice->GetCount(), 1u);
                        EXPECT_EQ(std::to_string(choice->GetSelectedItemData()), value);
                        // Steps to the next item and wraps at the end: of three items, index 2
                        // goes to (2 + 1) % 3 = 0. No event is sent here, so OK has to read the
                        // control itself.
                        choice->SetSelection((choice->GetSelection() + 1) % int(choice->GetCount()));
                        next = std::to_string(choice->GetSelectedItemData());
                    } else {
                        // Whatever copier is left must belong to a radio box; a row of a new kind
                        // stops here until it gets a branch of its own.
                        auto* radio = dynamic_cast<FRadioBox*>(control);
                        ASSERT_NE(radio, nullptr);
                        ASSERT_GT(radio->GetCount(), 1u);
                        EXPECT_EQ(std::to_string(radio->GetSelectedValue()), value);
                        radio->SetSelection((radio->GetSelection() + 1) % int(radio->GetCount()));
                        next = std::to_string(radio->GetSelectedValue());
                    }
                    rows.push_back({row, path, next});
                    // A set, so a parameter bound on two rows is expected once.
                    changed.insert(row->param);
                }
                // The proxies now in use have hosts, so the page may be left.
                if (path == "11581|13436")
                    for (int id : {HttpProxyPanel::ID_HTTP_HOST, HttpProxyPanel::ID_HTTPS_HOST})
                        Type(page, id, "proxy.test");
            }
        },
        wxID_OK);
    // Keeps the loop below from passing on nothing. An ASSERT that fails in the script leaves only
    // the script, so a run cut short turns up here as too few rows.
    ASSERT_GT(rows.size(), 150u);
    for (const Row& row : rows) {
        std::string expected = row.expected;
        // Both hosts got an x in the loop and were then overwritten so that the page could be
        // left; the last text typed is what counts.
        if (row.binding->param == PRM_Online_HttpProxyHost || row.binding->param == PRM_Online_HttpsProxyHost)
            expected = "proxy.test";
        EXPECT_EQ(stored(*row.binding), expected) << row.path << " " << row.binding->control;
    }
    // Equality works both ways: a change that is not announced fails, and so does an announced
    // parameter that nobody changed.
    EXPECT_EQ(Named(), changed);
}

TEST_F(ConfigDlgTest, OkUntouchedNamesNothingAndCancelLeavesTheFileAsItWas)
{
    // A fraction kept as text: if a page rewrote it in another form while loading or storing, it
    // would show up as a change.
    StartWith("[Online]\nRetryPeriodFactor=2.5\n");
    Run(
        [&] {
            CollectPageParams();
            for (const std::string& path : Paths())
                Show(path);
        },
        wxID_OK);
    // The dialog's own state does get stored. This shows that notices were recorded at all, so the
    // empty set below means something.
    EXPECT_FALSE(notices.empty());
    EXPECT_EQ(Named(), std::set<ParamId>());

    // Taken after the first OK, which may itself have written to the file; only the cancelled run
    // is measured against it.
    const std::string before = IniText();
    notices.clear();
    Run(
        [&] {
            OptionsPanel* page = Show("11581|10392");
            Set(page, 7109, false);
            Type(page, 7117, "500");
            // Leaving the changed page must neither store nor forget its edits: the dialog still
            // counts as modified, and Cancel then drops them.
            Show("10412");
            EXPECT_TRUE(dialog->IsModified());
        },
        wxID_CANCEL);
    EXPECT_EQ(IniText(), before);
    EXPECT_TRUE(notices.empty());
}

// The enabling rules read the controls as they stand, not the stored values.
TEST_F(ConfigDlgTest, EnablingFollowsTheControls)
{
    StartWith("");
    // The settings are applied in order, then the two lists are checked; a control in neither list
    // is not looked at. The cases share one open dialog, so controls keep what earlier cases gave
    // them and the order matters. With 8410 at 0 and 8411 at 1, for example, 8413 stays disabled
    // although 8411 alone would enable it.
    struct Case {
        const char* page;
        std::vector<std::pair<int, int>> set; // control, value
        std::vector<int> enabled;
        std::vector<int> disabled;
    } cases[] = {
        {"10371|13442", {{8985, 1}, {8987, 0}}, {8986, 8987}, {8988, 8989, 8990, 8991, 8992, 8993, 8994, 8995}},
        {"10371|13442", {{8985, 1}, {8987, 1}}, {8988, 8989, 8990, 8994, 8995}, {8991, 8992, 8993}},
        {"10371|13442", {{8985, 1}, {8987, 2}}, {8991, 8992, 8993, 8994, 8995}, {8988, 8989, 8990}},
        {"10371|13442", {{8985, 1}, {8987, 3}}, {8988, 8989, 8990, 8991, 8992, 8993, 8994, 8995}, {}},
        {"10371|13442", {{8985, 0}, {8987, 3}}, {}, {8986, 8987, 8988, 8990, 8991, 8993, 8995}},
        {"10371|13442", {{8996, 1}, {8998, 2}}, {8997, 8998, 9002, 9003, 9004, 9005, 9006}, {8999, 9000, 9001}},
        {"11581|13436", {{8974, 1}, {8979, 1}, {8980, 1}}, {8976, 8980, 8984}, {8981, 8982}},
        {"11581|13436", {{8974, 1}, {8979, 1}, {8980, 0}}, {8976, 8980, 8982}, {}},
        {"11581|13436", {{8974, 0}, {8979, 1}, {8980, 1}}, {8982, 8984}, {8976, 8980}},
        {"11581|13436", {{8974, 0}, {8979, 0}}, {}, {8976, 8978, 8980, 8982, 8984}}, // the page may be left
        {"13762", {}, {9188, 9192}, {}},
        {"10412", {{8410, 1}, {8411, 0}}, {8411, 8412}, {8413}},
        {"10412", {{8410, 1}, {8411, 1}}, {8411, 8412, 8413}, {}},
        {"10412", {{8410, 0}, {8411, 1}}, {}, {8411, 8412, 8413}},
        {"10412", {{8423, 1}, {8424, 1}, {8419, 0}}, {8426}, {8420, 8421, 8422}},
        {"10381|11601", {{8476, 2}}, {8480, 8485, 8486, 8491, 8492, 8493}, {}},
        {"10381|11601", {{8476, 1}}, {8492, 8493}, {8480, 8481, 8482, 8483, 8484, 8485, 8486, 8491}},
        {"10371|13376", {{8967, 0}}, {8970, 8971, 8972}, {}},
        {"10371|13376", {{8967, 1}}, {}, {8970, 8971, 8972}},
        {"10371|10409", {{7144, 0}, {7145, 0}, {7160, 0}}, {}, {7148, 7161, 7162, 7159, 7167}},
        {"10371|10409", {{7144, 0}, {7145, 1}, {7160, 1}}, {7148, 7162}, {}},
        {"10371|10408", {{7130, 0}, {7139, 1}}, {}, {7149, 7150, 7151, 7142}},
        {"10371|10408", {{7130, 1}, {7139, 0}}, {7150, 7142}, {}},
        {"11581|10392", {{7109, 0}, {7116, 1}}, {7117, 7121}, {7110, 7111, 7112}},
        {"11581|13633", {{7127, 0}, {7122, 1}}, {7124}, {7128}},
        {"10373|13291", {{8066, 0}, {8078, 1}}, {8079}, {8067, 8068, 8073, 8075, 8077}},
        {"10379|10405", {{8169, 0}}, {}, {8170, 8171, 8172}},
        {"10375|13310", {{8080, 0}}, {}, {8081}},
        {"10381|10399", {{7187, 0}, {7174, 1}}, {7175}, {7186}},
    };
    Run(
        [&] {
            for (const Case& c : cases) {
                OptionsPanel* page = Show(c.page);
                ASSERT_NE(page, nullptr);
                // Names the case in a failure message, for example "10371|13442 8985=1 8987=0".
                std::string trace = c.page;
                for (auto [id, value] : c.set) {
                    Set(page, id, value);
                    trace += " " + std::to_string(id) + "=" + std::to_string(value);
                }
                SCOPED_TRACE(trace);
                for (int id : c.enabled) {
                    ASSERT_NE(page->FindControl(id), nullptr) << id;
                    EXPECT_TRUE(page->FindControl(id)->IsEnabled()) << id;
                }
                for (int id : c.disabled) {
                    ASSERT_NE(page->FindControl(id), nullptr) << id;
                    // IsEnabled in wxWidgets is also false when a parent window is disabled, so a
                    // control inside a disabled group counts as disabled.
                    EXPECT_FALSE(page->FindControl(id)->IsEnabled()) << id;
                }
            }
        },
        wxID_CANCEL);
}

// A proxy in use needs its host: the page keeps the selection and OK does nothing.
TEST_F(ConfigDlgTest, AProxyWithoutItsHostKeepsThePageAndBlocksOk)
{
    StartWith("");
    bool stayed = false, open = false;
    Run(
        [&] {
            OptionsPanel* page = Show("11581|13436");
            Set(page, HttpProxyPanel::ID_HTTP, true);
            // Not through Show, which reports a failure when the page does not change; here the
            // refusal is what is wanted.
            dialog->SelectItem(dialog->FindItem("10412"));
            stayed =
                dialog->GetCurrentPage() == page && uitest::FocusIsIn(page->FindControl(HttpProxyPanel::ID_HTTP_HOST));
            // The first of two presses. It is refused, so the script goes on in the same open
            // dialog, and Run presses OK again once the hosts are in order.
            uitest::ClickIn(dialog, wxID_OK);
            open = dialog->IsModal();
            // The HTTPS proxy reuses the HTTP one: its own host may stay empty.
            Type(page, HttpProxyPanel::ID_HTTP_HOST, "  proxy.test ");
            Set(page, HttpProxyPanel::ID_HTTPS, true);
            Set(page, HttpProxyPanel::ID_REUSE, true);
        },
        wxID_OK);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(open);
    // One box for the attempt to leave the page and one for the refused OK; the final OK adds
    // none.
    EXPECT_EQ(boxes, (std::vector<uint32_t>{12324, 12324}));
    // The host was typed with blanks around it and is stored without them.
    EXPECT_EQ(GetParamString(PRM_Online_HttpProxyHost), "proxy.test");
    EXPECT_TRUE(GetParamBool(PRM_Online_UseHttpsProxy));
    EXPECT_EQ(GetParamString(PRM_Online_HttpsProxyHost), "");
}

TEST_F(ConfigDlgTest, TheRetryDialogChangesTheOnlinePageOnlyWhenConfirmed)
{
    StartWith("[Online]\nRetryMethod=0\nRetryFixedPeriod=120\n");
    std::vector<std::string> previews;
    std::vector<bool> applyEnabled;
    // The Apply button tells whether the dialog considers itself changed.
    auto apply = [this] { return dialog->FindControl(wxID_APPLY)->IsEnabled(); };
    Run(
        [&] {
            OptionsPanel* page = Show("11581|10392");
            // Put in place before the click that opens the dialog. It runs inside that click, so
            // Apply can be read on the line after it.
            scripts["DLG_RETRYADVANCEDSETTINGS"] = [&](FDialog& retry) {
                previews.push_back(retry.GetControlText(RetryAdvancedSettingsDlg::ID_PREVIEW));
                uitest::ClickIn(&retry, RetryAdvancedSettingsDlg::ID_DEFAULTS);
                previews.push_back(retry.GetControlText(RetryAdvancedSettingsDlg::ID_PREVIEW));
                uitest::ClickIn(&retry, wxID_CANCEL);
            };
            uitest::ClickIn(page->GetWindow(), OnlinePanel::ID_ADVANCED);
            applyEnabled.push_back(apply());
            // Confirmed without a change, it still counts as one.
            scripts["DLG_RETRYADVANCEDSETTINGS"] = [](FDialog& retry) { uitest::ClickIn(&retry, wxID_OK); };
            uitest::ClickIn(page->GetWindow(), OnlinePanel::ID_ADVANCED);
            applyEnabled.push_back(apply());
            // A factor out of its range is refused and keeps the dialog open.
            scripts["DLG_RETRYADVANCEDSETTINGS"] = [&](FDialog& retry) {
                uitest::ClickIn(&retry, RetryAdvancedSettingsDlg::ID_DEFAULTS);
                retry.FindControlOf<FloatEdit>(RetryAdvancedSettingsDlg::ID_FACTOR)->SetValue("200");
                uitest::ClickIn(&retry, wxID_OK);
                // The third entry is not about Apply: it records that the retry dialog is still
                // open after the factor 200 was refused.
                applyEnabled.push_back(retry.IsModal());
                retry.FindControlOf<FloatEdit>(RetryAdvancedSettingsDlg::ID_FACTOR)->SetValue("2");
                uitest::ClickIn(&retry, wxID_OK);
            };
            uitest::ClickIn(page->GetWindow(), OnlinePanel::ID_ADVANCED);
            EXPECT_EQ(GetParamInt(PRM_Online_RetryMethod), 0); // not before OK
        },
        wxID_OK);
    // The first preview comes from the file's fixed period of 120, the second from the defaults,
    // which had been set in the controls but were then cancelled.
    EXPECT_EQ(previews, (std::vector<std::string>{
                            "120 120 120 120 120 120 120 120 120 120 120 120 120 120 120 120 120 120 120 120",
                            RetryPreviewText(RetrySettings{})}));
    EXPECT_EQ(applyEnabled, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(boxes, std::vector<uint32_t>{11997});
    // The file held method 0 and period 120. The 1, 60 and 1.5 come from the Defaults button, the
    // factor 2 from the text typed after it.
    EXPECT_EQ(GetParamInt(PRM_Online_RetryMethod), 1);
    EXPECT_EQ(GetParamInt(PRM_Online_RetryFixedPeriod), 60);
    EXPECT_EQ(GetParamString(PRM_Online_RetryPeriodFactor), "2");
    EXPECT_EQ(GetParamString(PRM_Online_RetryPeriodExponent), "1.5");
}

TEST_F(ConfigDlgTest, PagesThatConvertTheirValues)
{
    StartWith("[Online]\nMinBodyTaskPeriod=5\n[View]\nTitle=My reader\n");
    std::string rate, title, label, desk;
    int defaultPosition = -1;
    Run(
        [&] {
            OptionsPanel* tasks = Show("11581|13633");
            rate = tasks->GetControlText(UsenetTaskPanel::ID_RATE);
            Type(tasks, UsenetTaskPanel::ID_RATE, "0.3");
            // The product's own name as the title is no title of the user's.
            OptionsPanel* main = Show("10371|10408");
            Type(main, MainWindowPanel::ID_TITLE, Resources::GetBaseString(11568));
            OptionsPanel* routing = Show("10373|13291");
            auto* slider = routing->FindControlOf<wxSlider>(RoutingPanel::ID_SLIDER);
            // Moved away from the default first, so that the 75 found after the click can only
            // come from the button.
            slider->SetValue(10);
            uitest::ClickIn(routing->GetWindow(), RoutingPanel::ID_DEFAULT);
            defaultPosition = slider->GetValue();
            slider->SetValue(50);
            // Setting a slider from code raises no scroll event, so the page would not hear of the
            // 50; this plays the release of the thumb.
            wxScrollEvent moved(wxEVT_SCROLL_THUMBRELEASE, RoutingPanel::ID_SLIDER, 50);
            moved.SetEventObject(slider);
            slider->ProcessWindowEvent(moved);
            label = routing->GetControlText(RoutingPanel::ID_LABEL);
            // The folder pane's box names the desk it hides.
            OptionsPanel* pane = Show("10371|12057");
            desk = pane->GetControlText(CabWinPanel::ID_HIDE_ALL_FOLDERS);
        },
        wxID_OK);
    EXPECT_EQ(rate, "100");
    // The rate is stored as a period: 1000 / 0.3 is 3333.3, kept as 3333. The 5 in the file would
    // give 1000 / 5 = 200 that way, yet the field showed 100, so the rate shown is bounded.
    EXPECT_EQ(GetParamInt(PRM_Online_MinBodyTaskPeriod), 3333);
    // The file had a title, so the empty string shows that the product's name was turned into
    // none, not merely left alone.
    EXPECT_EQ(GetParamString(PRM_View_Title), "");
    EXPECT_EQ(defaultPosition, 75);
    EXPECT_EQ(label, "Junk score: 50");
    EXPECT_EQ(desk, "&Hide the " + GetAllFoldersDeskName() + " desk");
    EXPECT_EQ(GetParamInt(PRM_JunkFilter_MinJunkScore), 50);
    // One slider position sets two parameters, the score and this probability, which is stored as
    // text.
    EXPECT_EQ(GetParamString(PRM_JunkFilter_MinJunkProb), "0.0001");

    // An empty title shows the product's name again.
    Run(
        [&] {
            OptionsPanel* main = Show("10371|10408");
            title = main->GetControlText(MainWindowPanel::ID_TITLE);
        },
        wxID_CANCEL);
    EXPECT_EQ(title, Resources::GetBaseString(11568));
}

// The page shows the associations as the system's check leaves them; its button ticks
// all six.
TEST_F(ConfigDlgTest, TheDefaultProgramsPageShowsWhatTheCheckFound)
{
    StartWith("");
    // Stands in for the system's check, so the result does not depend on the machine. The check is
    // global, hence the old one is put back before the results are compared.
    DefaultProgramCheck previous = SetDefaultProgramCheck([] {
        SetParamInt(PRM_Defaults_MailtoURL, 1);
        SetParamInt(PRM_Defaults_NewsURL, 0);
    });
    std::vector<bool> shown, afterAll;
    Run(
        [&] {
            OptionsPanel* page = Show("13762");
            for (int id : {9188, 9189, 9190, 9193})
                shown.push_back(page->GetCheck(id));
            uitest::ClickIn(page->GetWindow(), DefPgmPanel::ID_ALL);
            // The six boxes have consecutive ids, 9188 to 9193.
            for (int id = 9188; id <= 9193; ++id)
                afterAll.push_back(page->GetCheck(id));
        },
        wxID_CANCEL);
    SetDefaultProgramCheck(previous);
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(afterAll, std::vector<bool>(6, true));
}

TEST_F(ConfigDlgTest, TheSafeTypesReachTheManagerOnlyOnOk)
{
    StartWith("");
    const std::vector<std::string> before = GetGlobalMimeMgr().GetSafeTypes();
    std::vector<bool> applyEnabled;
    std::vector<std::string> duringDialog;
    Run(
        [&] {
            OptionsPanel* page = Show("10381|10396");
            auto apply = [this] { return dialog->FindControl(wxID_APPLY)->IsEnabled(); };
            scripts["DLG_MANAGESAFETYPES"] = [](FDialog& safe) { uitest::ClickIn(&safe, wxID_CANCEL); };
            uitest::ClickIn(page->GetWindow(), 7279);
            // The inner dialog was cancelled, so the Options dialog must not count as changed.
            applyEnabled.push_back(apply());
            scripts["DLG_MANAGESAFETYPES"] = [](FDialog& safe) {
                uitest::ClickIn(&safe, 8397); // remove all
                uitest::ClickIn(&safe, wxID_OK);
            };
            uitest::ClickIn(page->GetWindow(), 7279);
            applyEnabled.push_back(apply());
            // Read while the Options dialog is still open: the inner OK has emptied the page's
            // list, but the manager must still have the old one.
            duringDialog = GetGlobalMimeMgr().GetSafeTypes();
        },
        wxID_OK);
    // Without any safe types to begin with, the empty list at the end would prove nothing.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(applyEnabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(duringDialog, before);
    EXPECT_TRUE(GetGlobalMimeMgr().GetSafeTypes().empty());
}

TEST_F(ConfigDlgTest, TheOptionsCommandOpensTheDialog)
{
    StartWith("");
    // Not called directly; it only has to exist while the commands are dispatched.
    ConfigCmdEvtHandler handler;
    int opened = 0;
    // Set without Run, since the command itself has to open the dialog. The script does not close
    // it, so the hook cancels it.
    scripts["DLG_CONFIG"] = [&](FDialog&) { ++opened; };
    wxCommandEvent command(wxEVT_MENU, CM_CONFIG);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(command));
    // A command that is not the dialog's: the count must stay at 1.
    wxCommandEvent update(wxEVT_MENU, CM_UPDATESUBSCRIBED);
    GlobalCmdEvtHandler::DispatchToAll(update);
    EXPECT_EQ(opened, 1);
}

TEST_F(ConfigDlgTest, Screenshots)
{
    StartWith("");
    Run(
        [&] {
            dialog->ExpandAll();
            for (const std::string& path : Paths()) {
                OptionsPanel* page = Show(path);
                if (page && page->GetLayoutName() != "DLG_CONFIG_PELBOONLY") {
                    // Shortens the layout name for the picture: DLG_CONFIG_ABC loses 11 characters
                    // and gives Options_ABC, while any other name loses its first 4, so DLG_ABC
                    // gives Options_ABC too.
                    const std::string name = "Options_" + page->GetLayoutName().substr(
                                                              page->GetLayoutName().starts_with("DLG_CONFIG_") ? 11 : 4);
                    uitest::ExpectTabFollowsReading(dialog, name);
                    uitest::Screenshot(dialog, name);
                }
            }
            Show("11581");
            uitest::ExpectTabFollowsReading(dialog, "DLG_CONFIG");
            uitest::Screenshot(dialog, "DLG_CONFIG");
            // Leaves the retry dialog open after the picture; the hook then cancels it, so the
            // page stays as it was.
            scripts["DLG_RETRYADVANCEDSETTINGS"] = [](FDialog& retry) {
                uitest::ExpectTabFollowsReading(&retry, "DLG_RETRYADVANCEDSETTINGS");
                uitest::Screenshot(&retry, "DLG_RETRYADVANCEDSETTINGS");
            };
            uitest::ClickIn(Show("11581|10392")->GetWindow(), OnlinePanel::ID_ADVANCED);
        },
        wxID_CANCEL);
}

} // namespace
