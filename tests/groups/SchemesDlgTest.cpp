// The scheme dialog over the five schemes of a first start and a few folders whose
// records a double keeps: adding, copying a folder, renaming and deleting schemes,
// the newsgroup rules, and what OK and Cancel leave in the settings, the scheme
// files and the folders. Sub-dialogs and questions are answered through the
// message-box hook by layout name and message id.
#include "tests/browser/DeskFixture.h"

#include "base/ModalHook.h"
#include "browser/FolderChoosers.h"
#include "groups/props/FolderPropsRows.h"
#include "groups/props/SchemeDialogs.h"
#include "groups/props/SchemesDlg.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/SchemeMgr.h"
#include "tests/store/PropsDoubles.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/store/SchemeComboBox.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <wx/listctrl.h>

namespace browsertest {
namespace {

// Numbers of the schemes a first start makes.
constexpr SchemeUid kGeneral = 1, kEmail = 2, kNzb = 3, kNews = 4, kBinary = 5;

// The bytes a record is stored as.
std::string Stored(GroupPropsBase record)
{
    // Comparing written bytes covers everything Write puts out, so a test need not name the fields
    // it expects to be equal.
    std::ostringstream out;
    record.Write(out);
    return out.str();
}

// Runs the real scheme dialog and its sub-dialogs without a user. Run registers a test's script
// under the main dialog's layout name; each dialog or question then goes through the message-box
// hook to Answer, which either runs a script inside the dialog or returns a prepared result and
// notes the id in `asked`. Folder records live in a double, so tests can see which were stored.
// Scheme changes stay in the dialog's working copy until OK.
class SchemesDlgTest : public DeskTest {
protected:
    void SetUp() override
    {
        ResetParams();
        DeskTest::SetUp();
        uitest::UseBuiltArchive();
        // Drops a manager left from before, so the first Get in a test starts again from the five
        // schemes numbered 1 to 5.
        g_schemeMgr.Destroy();
        InstallSchemeServices();
        // The double is built on the desk manager, so it can only be made after DeskTest::SetUp,
        // and TearDown has to release it before DeskTest::TearDown.
        m_folderProps = std::make_unique<storetest::FakeFolderProps>(*m_mgr);
        Load("", DeskXml(1, "All", 1, {}));
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it is taken out before anything it uses
        // goes away.
        SetMessageBoxHook(m_previousHook);
        m_folderProps.reset();
        UninstallSchemeServices();
        g_schemeMgr.Destroy();
        DeskTest::TearDown();
        ResetParams();
    }

    // Three ways out. A plain message box is noted and answered by id, OK if none is set. A dialog
    // with a script is really run and is not noted in `asked`. A dialog without one is not shown:
    // it is noted and answered by id, Cancel if none is set.
    int Answer(const MessageBoxRequest& request)
    {
        if (!request.IsModalRun()) {
            asked.push_back(request.MessageId());
            auto it = answers.find(request.MessageId());
            return it != answers.end() ? it->second : int(ID_RESULT_OK);
        }
        // For a modal run the request's parent is the dialog itself, which is what the script
        // receives.
        auto* dialog = dynamic_cast<FDialog*>(request.parent);
        auto it = scripts.find(request.dialogName);
        if (!dialog || it == scripts.end()) {
            // Tips and questions of their own layout: answered by help id, unseen.
            asked.push_back(request.MessageId());
            auto answer = answers.find(request.MessageId());
            return answer != answers.end() ? answer->second : int(ID_RESULT_CANCEL);
        }
        // The script is copied because it runs later, from the event loop, and a test may by then
        // have put another one under the same layout name.
        auto script = it->second;
        // Queued before runDialog, so it is carried out once the modal loop is running. A script
        // that leaves the dialog open has it cancelled here; otherwise the test would wait
        // forever.
        dialog->CallAfter([dialog, script] {
            script(*dialog);
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return request.runDialog();
    }

    // A folder at the top level whose record names the scheme.
    FolderId AddFolder(const std::string& name, SchemeUid scheme)
    {
        GroupPropsBase props(true);
        props.folderName = name;
        std::set<uint32_t> desks;
        int row = -1;
        // The folder is created before the scheme is set on the record, so the scheme number is
        // found only in the copy that the double keeps.
        FolderId id = GetDeskMgr()->CreateFolder(props, 60, false, desks, 0, row, 0);
        props.Set32(GP_SCHEME, scheme);
        m_folderProps->records[id] = props;
        return id;
    }
    // A missing folder is reported as a test failure, and the empty static row gives the caller
    // something valid to refer to, so the rest of the test can go on.
    static const FolderPropsRow& RowOf(SchemesDlg& dialog, FolderId id)
    {
        for (const FolderPropsRow& row : dialog.Rows())
            if (row.folder == id)
                return row;
        static FolderPropsRow none;
        ADD_FAILURE() << "no row of " << id;
        return none;
    }

    // Runs the scheme dialog with the script inside; its closing id.
    int Run(const std::function<void(SchemesDlg&)>& script, SchemeUid preselected = 0)
    {
        // RunModal leads to the hook, which finds this entry by layout name. The cast holds
        // because the dialog run under that name is the SchemesDlg made on the next line.
        scripts["DLG_FOLDERSCHEMES"] = [script](FDialog& dialog) { script(static_cast<SchemesDlg&>(dialog)); };
        SchemesDlg dialog(nullptr, preselected);
        return dialog.RunModal();
    }

    // Names in list order, with "*" after each selected one, so a single comparison checks
    // content, order and selection.
    static std::vector<std::string> Names(SchemesDlg& dialog)
    {
        std::vector<std::string> names;
        auto* list = dialog.FindControlOf<FListBox>(SchemesDlg::ID_SCHEMES);
        for (unsigned i = 0; i < list->GetCount(); ++i)
            names.push_back(list->GetItemText(int(i)) + (list->IsSelected(int(i)) ? "*" : ""));
        return names;
    }
    // Replaces the selection by the given schemes, which must be in the list; an empty vector
    // leaves nothing selected.
    static void SelectSchemes(SchemesDlg& dialog, const std::vector<SchemeUid>& uids)
    {
        auto* list = dialog.FindControlOf<FListBox>(SchemesDlg::ID_SCHEMES);
        list->DeselectAll();
        for (SchemeUid uid : uids)
            list->SetSelection(list->FindItemData(uid));
        // Selecting from code sends no event. One event after the last change lets the dialog
        // update its buttons for the finished selection.
        wxCommandEvent event(wxEVT_LISTBOX, SchemesDlg::ID_SCHEMES);
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }
    static wxListCtrl* Rules(SchemesDlg& dialog) { return dialog.FindControlOf<wxListCtrl>(SchemesDlg::ID_RULES); }
    static void SelectRule(SchemesDlg& dialog, long row)
    {
        // No event is built by hand here: unlike the list box, a wxListCtrl reports a selection
        // made from code by itself.
        Rules(dialog)->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // One line for the whole table, as "pattern:scheme" joined by " | ". The row for any other
    // newsgroup comes last.
    static std::string RuleText(SchemesDlg& dialog)
    {
        std::string text;
        wxListCtrl* rules = Rules(dialog);
        for (long i = 0; i < rules->GetItemCount(); ++i)
            text += (i ? " | " : "") + WxToAnsi(rules->GetItemText(i, 0)) + ":" + WxToAnsi(rules->GetItemText(i, 1));
        return text;
    }
    // Scheme files in the home folder, each name followed by a space, so the result ends in one
    // too.
    static std::string Files()
    {
        std::string names;
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(HomePath()))
            if (entry.path().extension() == ".ffs")
                found.push_back(entry.path().filename().string());
        // The directory gives no fixed order. The sort goes by character code, which puts "NZB
        // downloads" before "Newsgroups", as 'Z' is less than 'e'.
        std::sort(found.begin(), found.end());
        for (const std::string& name : found)
            names += name + " ";
        return names;
    }

    std::map<std::string, std::function<void(FDialog&)>> scripts;
    std::map<long, int> answers;
    std::vector<long> asked;
    std::unique_ptr<storetest::FakeFolderProps> m_folderProps;
    MessageBoxHook m_previousHook;
};

// The script only looks and closes nothing, so the Cancel result comes from the hook. The star on
// "NZB downloads" comes from the preselected scheme passed to Run.
TEST_F(SchemesDlgTest, ShowsTheSchemesDefaultsAndRulesItOpensWith)
{
    g_schemeMgr.Get();
    EXPECT_EQ(Run(
                  [](SchemesDlg& dialog) {
                      EXPECT_EQ(Names(dialog), (std::vector<std::string>{"General", "E-mail", "NZB downloads*",
                                                                         "Newsgroups", "Binary newsgroups"}));
                      EXPECT_EQ(dialog.DefaultChoice(SchemesDlg::ID_DEFAULT_GENERAL), kGeneral);
                      EXPECT_EQ(dialog.DefaultChoice(SchemesDlg::ID_DEFAULT_EMAIL), kEmail);
                      EXPECT_EQ(dialog.DefaultChoice(SchemesDlg::ID_DEFAULT_NZB), kNzb);
                      EXPECT_EQ(RuleText(dialog), "alt.binaries:Binary newsgroups | (any other newsgroup):Newsgroups");
                      uitest::Screenshot(&dialog, "DLG_FOLDERSCHEMES");
                  },
                  kNzb),
              wxID_CANCEL);
    // The menu command's dialog is this one.
    EXPECT_TRUE(HasSchemesDlg());
}

TEST_F(SchemesDlgTest, NamesAreCheckedInOrder)
{
    SchemeSet set;
    set.schemes[kGeneral] = Scheme{"General", GroupPropsBase(true)};
    set.schemes[kEmail] = Scheme{"E-mail", GroupPropsBase(true)};
    // Renaming is 0 for a new scheme, and message 0 means the name is accepted. Names are compared
    // without regard to case, but a scheme does not clash with itself: "GENERAL" is refused for
    // the e-mail scheme and allowed for General.
    const struct {
        const char* name;
        SchemeUid renaming;
        uint32_t message;
    } cases[] = {
        {"", 0, 13470},           {"a/b", 0, 13472},      {"general", 0, 13471}, {"GENERAL", kEmail, 13471},
        {"GENERAL", kGeneral, 0}, {"Mail folders", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddRenameSchemeDlg::CheckName(set, c.renaming, c.name), c.message) << c.name << " " << c.renaming;
}

TEST_F(SchemesDlgTest, AddsFromABaseAndFromNothingAndOkWritesThemOut)
{
    g_schemeMgr.Get();
    // Copied before the dialog runs, so the new scheme is compared with the base as it was at the
    // start.
    GroupPropsBase email = g_schemeMgr.Get()->Find(kEmail)->props;
    std::string base;
    // One script serves both additions and tells them apart by `base`: with a base it makes "Mail
    // copy", with an empty one "Plain".
    scripts["DLG_ADDSCHEME"] = [&](FDialog& add) {
        // A taken name is refused and the dialog stays; then a free one.
        add.SetControlText(AddRenameSchemeDlg::ID_NAME, "e-MAIL");
        // The refusal is a plain message box, which the hook answers with OK and notes as 13471.
        // Both additions go through it, hence two entries at the end.
        uitest::ClickIn(&add, wxID_OK);
        EXPECT_TRUE(add.IsModal());
        add.SetControlText(AddRenameSchemeDlg::ID_NAME, base.empty() ? "Plain" : "Mail copy");
        auto* choice = add.FindControlOf<FChoice>(AddSchemeDlg::ID_BASE);
        if (!base.empty())
            EXPECT_EQ(choice->GetItemText(choice->GetSelection()), base); // the selected scheme is offered
        else
            choice->SetSelection(int(choice->GetCount()) - 1); // the none item
        uitest::ClickIn(&add, wxID_OK);
    };
    EXPECT_EQ(Run([&](SchemesDlg& dialog) {
                  SelectSchemes(dialog, {kEmail});
                  // Must be set before the click, because the add dialog opens, runs its script
                  // and closes within it.
                  base = "E-mail";
                  uitest::ClickIn(&dialog, SchemesDlg::ID_ADD);
                  SelectSchemes(dialog, {});
                  base.clear();
                  uitest::ClickIn(&dialog, SchemesDlg::ID_ADD);
                  EXPECT_EQ(Names(dialog).back(), "Plain*");
                  uitest::ClickIn(&dialog, wxID_OK);
              }),
              wxID_OK);
    EXPECT_EQ(asked, (std::vector<long>{13471, 13471}));
    SchemeMgrX* mgr = g_schemeMgr.Get();
    // The five first schemes and two new ones; the new ones take the next numbers, 6 and 7, in the
    // order they were added.
    ASSERT_EQ(mgr->schemes.size(), 7u);
    EXPECT_EQ(mgr->schemes.at(6).name, "Mail copy");
    EXPECT_EQ(Stored(mgr->schemes.at(6).props), Stored(email));
    EXPECT_EQ(mgr->schemes.at(7).name, "Plain");
    // Made from the none item, a scheme holds exactly what a fresh record holds.
    EXPECT_EQ(Stored(mgr->schemes.at(7).props), Stored(GroupPropsBase(true)));
    EXPECT_EQ(Files(), "Binary newsgroups.ffs E-mail.ffs General.ffs Mail copy.ffs NZB downloads.ffs Newsgroups.ffs "
                       "Plain.ffs ");
}

// The copy draws on two sources. The folder's own value for the group it has switched to its own
// settings must win, while the icon, which it does not set, must come from its e-mail scheme.
TEST_F(SchemesDlgTest, ACopyOfAFolderTakesItsValuesInForce)
{
    g_schemeMgr.Get();
    const FolderId lists = AddFolder("Lists", kEmail);
    // Flag 0 marks the settings group as the folder's own. Without it the value set on the next
    // line would not be in force and the scheme's would be copied.
    m_folderProps->records[lists].SetGroupFlag(0, 0);
    m_folderProps->records[lists].Set16(2, 2); // own: how new messages are marked read
    scripts["DLG_CLONEFOLDERSCHEME"] = [lists](FDialog& clone) {
        clone.SetControlText(AddRenameSchemeDlg::ID_NAME, "From lists");
        clone.FindControlOf<FolderList>(CloneFolderSchemeDlg::ID_FOLDER)->SetFolder(lists);
        uitest::ClickIn(&clone, wxID_OK);
    };
    Run([](SchemesDlg& dialog) {
        uitest::ClickIn(&dialog, SchemesDlg::ID_FROM_FOLDER);
        // Read from the working copy, since this dialog is never confirmed. The new scheme is
        // number 6, the first after the five.
        const Scheme* made = dialog.WorkingCopy().Find(6);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->name, "From lists");
        EXPECT_EQ(made->props.Get16(2), 2);
        EXPECT_EQ(made->props.GetGroupFlag(0), 0);
        // The e-mail scheme's own icon is the copy's own too.
        EXPECT_EQ(made->props.Get32(GP_ICON), dialog.WorkingCopy().Find(kEmail)->props.Get32(GP_ICON));
    });
}

TEST_F(SchemesDlgTest, RenamingKeepsTheNumberAndMovesTheFileOnlyOnOk)
{
    g_schemeMgr.Get();
    scripts["DLG_RENAMESCHEME"] = [](FDialog& rename) {
        EXPECT_EQ(rename.GetControlText(RenameSchemeDlg::ID_OLD_NAME), "General");
        // The first click is refused and leaves the dialog open, so the same script can try again.
        // The second name differs from the old one only in case, which is allowed for the scheme
        // itself.
        rename.SetControlText(AddRenameSchemeDlg::ID_NAME, "newsgroups"); // another's, in other case
        uitest::ClickIn(&rename, wxID_OK);
        rename.SetControlText(AddRenameSchemeDlg::ID_NAME, "GENERAL"); // its own, in other case
        uitest::ClickIn(&rename, wxID_OK);
    };
    Run([this](SchemesDlg& dialog) {
        SelectSchemes(dialog, {kGeneral});
        uitest::ClickIn(&dialog, SchemesDlg::ID_RENAME);
        // The renamed scheme moves to the end of the list and stays selected; its number does not
        // change.
        EXPECT_EQ(Names(dialog).back(), "GENERAL*");
        EXPECT_EQ(dialog.WorkingCopy().GetSchemeName(kGeneral), "GENERAL");
        // Before OK the file still has its old name. The searches are case-sensitive, so
        // "General.ffs" and "GENERAL.ffs" count as different files here and below.
        EXPECT_NE(Files().find("General.ffs"), std::string::npos);
        uitest::ClickIn(&dialog, wxID_OK);
    });
    EXPECT_EQ(asked, (std::vector<long>{13471}));
    EXPECT_EQ(g_schemeMgr.Get()->GetSchemeName(kGeneral), "GENERAL");
    EXPECT_NE(Files().find("GENERAL.ffs"), std::string::npos);
    EXPECT_EQ(Files().find("General.ffs"), std::string::npos);
}

TEST_F(SchemesDlgTest, DeletingAsksByUseAndHandsTheUsesToTheReplacement)
{
    g_schemeMgr.Get();
    // Work uses the scheme to be deleted. Home uses another one and shows that unrelated folders
    // are neither marked as changed nor stored.
    const FolderId work = AddFolder("Work", kBinary);
    const FolderId home = AddFolder("Home", kGeneral);
    // A scheme nothing uses.
    g_schemeMgr.Get()->AddScheme(Scheme{"Spare", GroupPropsBase(true)});
    SchemeUid replacement = 0;
    uint32_t queryText = 0;
    scripts["DLG_DELETESCHEMEQUERY"] = [&](FDialog& query) {
        auto* choice = query.FindControlOf<FChoice>(DeleteSchemeQueryDlg::ID_REPLACEMENT);
        EXPECT_EQ(choice->GetItemDataAt(choice->GetSelection()), ItemValue(0)); // none is offered first
        // Finds out which of three texts was shown. 13481 and 13483 are compared directly; 13482
        // is what remains when neither matches.
        queryText = query.GetControlText(DeleteSchemeQueryDlg::ID_TEXT) == Resources::GetString(13481)   ? 13481
                    : query.GetControlText(DeleteSchemeQueryDlg::ID_TEXT) == Resources::GetString(13483) ? 13483
                                                                                                         : 13482;
        // `replacement` is captured by reference, so each deletion below sets it before its click.
        choice->SelectItemData(replacement);
        uitest::ClickIn(&query, wxID_OK);
    };
    Run([&](SchemesDlg& dialog) {
        // Unused: a Yes/No question; No keeps the scheme.
        SelectSchemes(dialog, {6});
        // The question for an unused scheme is a plain message box, answered by id, so the
        // replacement dialog does not appear.
        answers[13484] = ID_RESULT_NO;
        uitest::ClickIn(&dialog, SchemesDlg::ID_DELETE);
        EXPECT_EQ(asked, (std::vector<long>{13484}));
        EXPECT_NE(dialog.WorkingCopy().Find(6), nullptr);

        // Used by a folder and a rule: replaced by none, the folder takes no scheme.
        replacement = 0;
        SelectSchemes(dialog, {kBinary});
        uitest::ClickIn(&dialog, SchemesDlg::ID_DELETE);
        EXPECT_EQ(queryText, 13482u);
        EXPECT_EQ(dialog.WorkingCopy().Find(kBinary), nullptr);
        EXPECT_EQ(RowOf(dialog, work).Scheme(), 0u);
        EXPECT_TRUE(RowOf(dialog, work).changed);
        EXPECT_FALSE(RowOf(dialog, home).changed);
        // The rule itself survives the deletion and now points to no scheme.
        EXPECT_EQ(RuleText(dialog), "alt.binaries:(none) | (any other newsgroup):Newsgroups");

        // Named only by the default row: a use all the same, which takes the replacement.
        replacement = kEmail;
        SelectSchemes(dialog, {kNews});
        uitest::ClickIn(&dialog, SchemesDlg::ID_DELETE);
        EXPECT_EQ(queryText, 13483u);
        EXPECT_EQ(RuleText(dialog), "alt.binaries:(none) | (any other newsgroup):E-mail");
        // After the deletion the selection has moved on to Spare, the scheme that followed the
        // deleted one.
        EXPECT_EQ(Names(dialog), (std::vector<std::string>{"General", "E-mail", "NZB downloads", "Spare*"}));
        uitest::ClickIn(&dialog, wxID_OK);
    });
    // The default row is not kept among the rules: its scheme is stored as the built-in news
    // scheme. That is why only the alt.binaries rule is counted below.
    EXPECT_EQ(SchemeMgrX::GetBuiltinSchemeUid(BUILTIN_NEWS), kEmail);
    EXPECT_EQ(g_schemeMgr.Get()->newsSchemes.size(), 1u);
    EXPECT_EQ(g_schemeMgr.Get()->newsSchemes[0].uid, 0u);
    // The folder got its new scheme, stored against the program's schemes.
    EXPECT_EQ(m_folderProps->records[work].Get32(GP_SCHEME), 0u);
    EXPECT_EQ(m_folderProps->records[work].baseScheme, nullptr);
    // Only Work's record was written; Home was not changed.
    EXPECT_EQ(m_folderProps->stored.size(), 1u);
    // The files of both deleted schemes are gone, and Spare has got one.
    EXPECT_EQ(Files(), "E-mail.ffs General.ffs NZB downloads.ffs Spare.ffs ");
}

TEST_F(SchemesDlgTest, RuleButtonsFollowTheSelectedRow)
{
    g_schemeMgr.Get();
    scripts["DLG_EDITNEWSSCHEME"] = [](FDialog& rule) {
        rule.SetControlText(AddEditNewsSchemeDlg::ID_PATTERN, "comp.");
        uitest::ClickIn(&rule, wxID_OK);
    };
    Run([](SchemesDlg& dialog) {
        SelectSchemes(dialog, {kGeneral});
        SelectRule(dialog, 0);
        // The new rule has no scheme, although General is selected in the scheme list: that
        // selection does not carry over.
        uitest::ClickIn(&dialog, SchemesDlg::ID_RULE_ADD); // goes in at the selected row
        EXPECT_EQ(RuleText(dialog), "comp.:(none) | alt.binaries:Binary newsgroups | (any other newsgroup):Newsgroups");
        // Rows: 0 comp., 1 alt.binaries, 2 the default row.
        const struct {
            // Moves stay among the ordinary rules. Row 0 cannot go up, and row 1 cannot go down
            // because the default row below it must stay last. The default row can only be edited.
            long row;
            bool edit, remove, up, down;
        } cases[] = {{0, true, true, false, true}, {1, true, true, true, false}, {2, true, false, false, false}};
        for (const auto& c : cases) {
            SelectRule(dialog, c.row);
            EXPECT_EQ(dialog.FindControl(SchemesDlg::ID_RULE_EDIT)->IsEnabled(), c.edit) << c.row;
            EXPECT_EQ(dialog.FindControl(SchemesDlg::ID_RULE_DELETE)->IsEnabled(), c.remove) << c.row;
            EXPECT_EQ(dialog.FindControl(SchemesDlg::ID_RULE_UP)->IsEnabled(), c.up) << c.row;
            EXPECT_EQ(dialog.FindControl(SchemesDlg::ID_RULE_DOWN)->IsEnabled(), c.down) << c.row;
        }
        SelectRule(dialog, 0);
        uitest::ClickIn(&dialog, SchemesDlg::ID_RULE_DOWN);
        EXPECT_EQ(RuleText(dialog), "alt.binaries:Binary newsgroups | comp.:(none) | (any other newsgroup):Newsgroups");
        // The default row neither moves nor goes.
        SelectRule(dialog, 2);
        uitest::ClickIn(&dialog, SchemesDlg::ID_RULE_UP);
        // Both clicks go to greyed buttons; the count of three shows that nothing was removed.
        uitest::ClickIn(&dialog, SchemesDlg::ID_RULE_DELETE);
        EXPECT_EQ(Rules(dialog)->GetItemCount(), 3);
    });
}

TEST_F(SchemesDlgTest, APatternMayNotRepeatButCaseCountsAndTheDefaultRowKeepsItsText)
{
    g_schemeMgr.Get();
    std::vector<std::string> patterns = {"alt.binaries", "ALT.binaries"};
    size_t next = 0;
    scripts["DLG_EDITNEWSSCHEME"] = [&](FDialog& rule) {
        // Tries the names in turn while the dialog stays open. "alt.binaries" is a repeat and is
        // refused with 13476; "ALT.binaries" is accepted and closes the dialog, which ends the
        // loop.
        for (; next < patterns.size() && rule.IsModal(); ++next) {
            rule.SetControlText(AddEditNewsSchemeDlg::ID_PATTERN, patterns[next]);
            uitest::ClickIn(&rule, wxID_OK);
        }
    };
    Run([&](SchemesDlg& dialog) {
        SelectSchemes(dialog, {kGeneral});
        // Row 1 is the default row, so the new rule goes in just before it and the default row
        // becomes row 2.
        SelectRule(dialog, 1);
        uitest::ClickIn(&dialog, SchemesDlg::ID_RULE_ADD);
        EXPECT_EQ(RuleText(dialog),
                  "alt.binaries:Binary newsgroups | ALT.binaries:(none) | (any other newsgroup):Newsgroups");
        // The default row: its text cannot be edited, its scheme can.
        scripts["DLG_EDITNEWSSCHEME"] = [](FDialog& rule) {
            EXPECT_FALSE(rule.FindControl(AddEditNewsSchemeDlg::ID_PATTERN)->IsEnabled());
            rule.FindControlOf<FChoice>(AddEditNewsSchemeDlg::ID_SCHEME)->SelectItemData(kGeneral);
            uitest::ClickIn(&rule, wxID_OK);
        };
        SelectRule(dialog, 2);
        uitest::ClickIn(&dialog, SchemesDlg::ID_RULE_EDIT);
        EXPECT_EQ(RuleText(dialog),
                  "alt.binaries:Binary newsgroups | ALT.binaries:(none) | (any other newsgroup):General");
        uitest::ClickIn(&dialog, wxID_OK);
    });
    EXPECT_EQ(asked, (std::vector<long>{13476}));
    EXPECT_EQ(SchemeMgrX::GetBuiltinSchemeUid(BUILTIN_NEWS), kGeneral);
    // Two ordinary rules; the default row's new scheme went to the built-in setting checked above.
    ASSERT_EQ(g_schemeMgr.Get()->newsSchemes.size(), 2u);
    EXPECT_EQ(g_schemeMgr.Get()->newsSchemes[1].pattern, "ALT.binaries");
}

TEST_F(SchemesDlgTest, OkStoresTheDefaultChoices)
{
    g_schemeMgr.Get();
    Run([](SchemesDlg& dialog) {
        // Only the boxes are set and no event is sent, so this relies on OK reading the choices
        // from them.
        dialog.FindControlOf<SchemeComboBox>(SchemesDlg::ID_DEFAULT_GENERAL)->Select(kBinary);
        dialog.FindControlOf<SchemeComboBox>(SchemesDlg::ID_DEFAULT_EMAIL)->Select(0);
        uitest::ClickIn(&dialog, wxID_OK);
    });
    EXPECT_EQ(GetParamInt(PRM_Schemes_NewGeneral), int(kBinary));
    // 0 stands for no scheme. The two settings after it were not touched and must keep their first
    // values.
    EXPECT_EQ(GetParamInt(PRM_Schemes_NewEmail), 0);
    EXPECT_EQ(GetParamInt(PRM_Schemes_NewNzb), int(kNzb));
    EXPECT_EQ(GetParamInt(PRM_Schemes_NewNews), int(kNews));
}

TEST_F(SchemesDlgTest, CancelAppliesNothingAndAsksOnlyAfterFolderChanges)
{
    g_schemeMgr.Get();
    const FolderId work = AddFolder("Work", kGeneral);
    // Everything OK could write is recorded beforehand: both settings blocks, the file names, one
    // scheme file's text and the folder's record. A missing block counts as empty text in both
    // readings.
    const std::string schemes = GetIniXmlBlock("Schemes").value_or("");
    const std::string rules = GetIniXmlBlock("NewsSchemes").value_or("");
    const std::string files = Files();
    const std::string general = testsupport::ReadFileText(HomePath() + "General.ffs");
    const std::string folder = Stored(m_folderProps->records[work]);

    // Scheme changes only: closes without a question.
    EXPECT_EQ(Run([](SchemesDlg& dialog) {
                  // Changes the working copy directly instead of through the buttons. The second
                  // run below starts from the manager's schemes again, so General is still there
                  // to be selected.
                  dialog.WorkingCopy().schemes.erase(kEmail);
                  dialog.WorkingCopy().schemes[kGeneral].name = "Renamed";
                  uitest::ClickIn(&dialog, wxID_CANCEL);
              }),
              wxID_CANCEL);
    EXPECT_TRUE(asked.empty());

    // A folder's scheme changed: the question; declining keeps the dialog open.
    scripts["DLG_DELETESCHEMEQUERY"] = [](FDialog& query) { uitest::ClickIn(&query, wxID_OK); };
    // The first attempt to cancel is declined. The script changes the answer while the dialog
    // runs, which works because Answer looks it up anew for each question.
    answers[13505] = ID_RESULT_CANCEL;
    EXPECT_EQ(Run([this](SchemesDlg& dialog) {
                  SelectSchemes(dialog, {kGeneral});
                  // Work uses General, so this deletion changes a folder's scheme, and that is
                  // what makes closing ask.
                  uitest::ClickIn(&dialog, SchemesDlg::ID_DELETE);
                  uitest::ClickIn(&dialog, wxID_CANCEL);
                  EXPECT_TRUE(dialog.IsModal());
                  answers[13505] = ID_RESULT_OK;
                  uitest::ClickIn(&dialog, wxID_CANCEL);
              }),
              wxID_CANCEL);
    // One entry for each attempt to cancel. The delete dialog is missing because it was run by a
    // script, and those are not noted.
    EXPECT_EQ(asked, (std::vector<long>{13505, 13505}));

    EXPECT_EQ(GetIniXmlBlock("Schemes").value_or(""), schemes);
    EXPECT_EQ(GetIniXmlBlock("NewsSchemes").value_or(""), rules);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(testsupport::ReadFileText(HomePath() + "General.ffs"), general);
    EXPECT_EQ(Stored(m_folderProps->records[work]), folder);
    EXPECT_TRUE(m_folderProps->stored.empty());
    EXPECT_EQ(GetParamInt(PRM_Schemes_NewGeneral), int(kGeneral));
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// The small dialogs load with the controls their code reaches (and are pictured for
// the screenshots).
TEST_F(SchemesDlgTest, TheSmallDialogsHaveTheirControls)
{
    SchemeSet& set = *g_schemeMgr.Get();
    // These dialogs are built but never run, so the hook plays no part. Their order must match the
    // control ids below, and index 3, the delete question, is used again further down.
    const std::vector<FDialog*> dialogs = {
        new AddSchemeDlg(nullptr, set, kEmail),
        new CloneFolderSchemeDlg(nullptr, set),
        new RenameSchemeDlg(nullptr, set, kGeneral),
        new DeleteSchemeQueryDlg(nullptr, 13482, set, std::set<SchemeUid>{kNews}),
        new AddEditNewsSchemeDlg(nullptr, set, true, false, "", 0, std::set<std::string>{}),
    };
    const std::vector<std::vector<int>> controls = {
        {9041, 9040}, {9041, 9040, 9042}, {9041, 9043}, {9046, 9047}, {9044, 9045}};
    for (size_t i = 0; i < dialogs.size(); ++i) {
        for (int id : controls[i])
            EXPECT_TRUE(dialogs[i]->HasControl(id)) << dialogs[i]->GetLayoutName() << " " << id;
        // Pictures are taken only when a folder for them is set; the dialog is shown just for
        // that.
        if (getenv("PELBO_SCREENSHOT_DIR")) {
            dialogs[i]->Show();
            uitest::Screenshot(dialogs[i], dialogs[i]->GetLayoutName());
            dialogs[i]->Hide();
        }
    }
    // The replacement offers every scheme not deleted, then none.
    auto* replacement = dialogs[3]->FindControlOf<FChoice>(DeleteSchemeQueryDlg::ID_REPLACEMENT);
    // Five schemes less the deleted one leave four, and none makes five. It stands last, at index
    // 4, and is preselected.
    EXPECT_EQ(replacement->GetCount(), 5u);
    EXPECT_EQ(replacement->FindItem("Newsgroups"), wxNOT_FOUND);
    EXPECT_EQ(replacement->GetSelection(), 4); // none
    // Destroy only queues a top-level window for deletion. Pumping events afterwards lets that
    // happen before TearDown removes the schemes the dialogs were given.
    for (FDialog* dialog : dialogs)
        dialog->Destroy();
    uitest::Pump(10);
}

} // namespace
} // namespace browsertest
