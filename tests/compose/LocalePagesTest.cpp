// The Locales and Fonts pages in the real Options dialog: adding, renaming and
// deleting locales with their rules, what a locale's settings become, the font
// dialog with Apply, what OK, Apply and Cancel leave behind.
#include "content/LocalePages.h"
#include "content/FontDialog.h"
#include "content/LocaleControls.h"
#include "tests/compose/ConfigPagesFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <wx/checkbox.h>

namespace localepagestest {

using configpagestest::kFontsPage;
using configpagestest::kLocalesPage;

// Reads the live list and not the page's copy, so it shows what OK or Apply has stored and nothing
// that is still being edited.
std::vector<std::string> LiveNames()
{
    std::vector<std::string> names;
    for (const MsgLocale& locale : TheFontMgr().Locales())
        names.push_back(locale.name);
    return names;
}

class LocalePagesTest : public configpagestest::ConfigPagesTest {
protected:
    void SetUp() override
    {
        ConfigPagesTest::SetUp();
        Start("");
        // The tests pick rows 0, 1 and 2 by number. A fatal failure in SetUp keeps the test body
        // from running without them.
        ASSERT_GE(TheFontMgr().Locales().size(), 3u);
    }
    // The add dialog gets each name in turn and OK; stays records whether it was
    // still open after each.
    void AddNames(const std::vector<std::string>& names)
    {
        // The names are captured by value because the script runs later, when the dialog opens,
        // and the caller's list is gone by then.
        scripts["DLG_ADDLOCALE"] = [this, names](FDialog& add) {
            uitest::Screenshot(&add, "DLG_ADDLOCALE");
            for (const std::string& name : names) {
                add.SetControlText(AddLocaleDlg::ID_NAME, name);
                uitest::ClickIn(&add, wxID_OK);
                // True means that the name was refused and the dialog waits for another; false
                // means that OK closed it.
                stays.push_back(add.IsModal());
            }
        };
    }
    void RenameTo(const std::vector<std::string>& names)
    {
        scripts["DLG_RENAMELOCALE"] = [this, names](FDialog& rename) {
            uitest::Screenshot(&rename, "DLG_RENAMELOCALE");
            // Read before the first new name is typed, to check what the dialog shows on opening.
            oldNameShown = rename.GetControlText(RenameLocaleDlg::ID_OLD_NAME);
            for (const std::string& name : names) {
                rename.SetControlText(RenameLocaleDlg::ID_NAME, name);
                uitest::ClickIn(&rename, wxID_OK);
                stays.push_back(rename.IsModal());
            }
        };
    }
    static std::vector<std::string> Rows(LocalesConfigPanel* page) { return Items(page->GetList()); }

    // Both helpers add to this list and neither clears it, so a test that opens a second dialog
    // has to clear it in between.
    std::vector<bool> stays;
    std::string oldNameShown;
};

TEST_F(LocalePagesTest, AddRenameAndDeleteKeepTheirRulesAndOkStoresTheCopy)
{
    const std::vector<std::string> before = LiveNames();
    const std::string first = before[0];
    std::string upper = first;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Filled while the dialog is open and compared after Run, when the controls no longer need to
    // exist.
    std::vector<std::string> rowsAfterRename;
    std::string headingAfterDelete;
    bool deleteSelectedNothing = false;
    // Run takes the steps to do inside the open dialog and the button that then closes it; that
    // button decides whether the page's copy is stored or dropped.
    Run(
        [&] {
            auto* page = ShowPage<LocalesConfigPanel>(kLocalesPage);
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(Rows(page), before);
            uitest::Screenshot(dialog, "Options_LOCALES");
            // A name is required; one another locale has (without case) is refused.
            AddNames({"   ", upper, "  E2E  "});
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_ADD);
            // The blank name and the taken one keep the dialog open, the third closes it. There is
            // one message for two refusals, so the blank name is turned down silently. The blanks
            // around "E2E" are cut off.
            EXPECT_EQ(stays, (std::vector<bool>{true, true, false}));
            EXPECT_EQ(asked, (std::vector<std::string>{"11174"}));
            EXPECT_EQ(Rows(page).back(), "E2E");
            // Rows count from 0, so the old row count is the index of the added row, which must be
            // the chosen one.
            EXPECT_EQ(page->GetList()->GetSelection(), int(before.size()));
            EXPECT_EQ(page->GetControlText(LocalesConfigPanel::ID_HEADING), "Settings for E2E");

            // Renaming the first locale to a taken name is refused; to a new one moves
            // its row to the end.
            Pick(page, LocalesConfigPanel::ID_LIST, 0);
            // Cleared so that the checks below see the results of the rename dialog alone.
            stays.clear();
            asked.clear();
            // "e2e" clashes with the locale added a moment ago, which is not live before OK. The
            // check for taken names must therefore look at the page's own copy.
            RenameTo({"e2e", "Zeta"});
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_RENAME);
            EXPECT_EQ(oldNameShown, first);
            EXPECT_EQ(stays, (std::vector<bool>{true, false}));
            EXPECT_EQ(asked, (std::vector<std::string>{"11174"}));
            rowsAfterRename = Rows(page);
            EXPECT_EQ(page->GetList()->GetStringSelection(), "Zeta");

            // Deleting asks; No keeps the locale, Yes removes it and leaves no row chosen.
            Pick(page, LocalesConfigPanel::ID_LIST, page->GetList()->FindString("E2E"));
            asked.clear();
            // The answer is looked up by the full text of the question, name included, so it must
            // be set before the click.
            answers[FormatMsg(11173, "E2E")] = ID_RESULT_NO;
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_DELETE);
            // The old rows and "E2E"; the rename did not change the number.
            EXPECT_EQ(Rows(page).size(), before.size() + 1);
            answers[FormatMsg(11173, "E2E")] = ID_RESULT_YES;
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_DELETE);
            EXPECT_EQ(asked, (std::vector<std::string>{FormatMsg(11173, "E2E"), FormatMsg(11173, "E2E")}));
            deleteSelectedNothing = page->GetList()->GetSelection() == wxNOT_FOUND;
            headingAfterDelete = page->GetControlText(LocalesConfigPanel::ID_HEADING);
        },
        wxID_OK);
    // With rows A, B and C at the start, the list now shows B, C, E2E, Zeta.
    std::vector<std::string> shownOrder(before.begin() + 1, before.end());
    shownOrder.push_back("E2E");
    shownOrder.push_back("Zeta");
    EXPECT_EQ(rowsAfterRename, shownOrder);
    EXPECT_TRUE(deleteSelectedNothing);
    // With no row chosen the heading falls back to the locale that Find gives for uid 0.
    EXPECT_EQ(headingAfterDelete, "Settings for " + TheFontMgr().Find(0, 0).name);
    // The stored order is the list's: the renamed locale stays first.
    std::vector<std::string> stored = before;
    // "E2E" is missing here, as it was deleted again before OK.
    stored[0] = "Zeta";
    EXPECT_EQ(LiveNames(), stored);
    EXPECT_NE(IniText().find("Name=Zeta\r\n"), std::string::npos);
}

TEST_F(LocalePagesTest, ALocaleKeepsItsChangesUntilARenameShowsItsStoredSettings)
{
    // A copy and not a reference: OK changes the live locales, and the old values are needed for
    // the comparison afterwards.
    const MsgLocale second = TheFontMgr().Locales()[1];
    std::string chosenCharset, shownAgain, spellBefore, spellEdited, spellAfterRename;
    Run(
        [&] {
            auto* page = ShowPage<LocalesConfigPanel>(kLocalesPage);
            ASSERT_NE(page, nullptr);
            Pick(page, LocalesConfigPanel::ID_LIST, 1);
            auto* local = page->FindControlOf<wxChoice>(LocalesConfigPanel::ID_LOCAL_CHARSET);
            ASSERT_NE(local, nullptr);
            ASSERT_GT(local->GetCount(), 2u);
            const auto* news = page->FindControlOf<wxChoice>(LocalesConfigPanel::ID_NEWS_LIST);
            const std::vector<std::string> listsBefore = Items(news);
            // Steps to the next charset and from the last back to the first: with 5 entries, row 4
            // leads to row 0. The count checked above makes sure that this is a different row.
            Pick(page, LocalesConfigPanel::ID_LOCAL_CHARSET, (local->GetSelection() + 1) % int(local->GetCount()));
            chosenCharset = WxToAnsi(local->GetStringSelection());
            EXPECT_NE(Items(news), listsBefore);  // the news lists of the new charset
            // Going to another locale and back makes the page show its kept state again, so the
            // charset must come from its copy and not from a control left untouched.
            Pick(page, LocalesConfigPanel::ID_LIST, 2);
            Pick(page, LocalesConfigPanel::ID_LIST, 1);
            shownAgain = WxToAnsi(local->GetStringSelection());

            // The spelling language changed and then a rename: the stored one comes back.
            auto* spell = page->FindControlOf<wxChoice>(LocalesConfigPanel::ID_SPELL);
            ASSERT_NE(spell, nullptr);
            spellBefore = WxToAnsi(spell->GetStringSelection());
            Pick(page, LocalesConfigPanel::ID_SPELL, int(spell->GetCount()) - 1); // (none)
            spellEdited = WxToAnsi(spell->GetStringSelection());
            // No other row is chosen between the spelling change and this rename. That is the
            // difference from the charset, whose change was followed by a change of row and
            // survives.
            RenameTo({"Renamed"});
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_RENAME);
            spellAfterRename = WxToAnsi(spell->GetStringSelection());
        },
        wxID_OK);
    EXPECT_EQ(shownAgain, chosenCharset);
    EXPECT_EQ(spellEdited, Resources::GetString(12410));
    EXPECT_EQ(spellAfterRename, spellBefore);
    // Looked up by uid, which stays the same when the name changes.
    const MsgLocale& stored = TheFontMgr().Find(second.uid, 0);
    EXPECT_EQ(stored.name, "Renamed");
    EXPECT_NE(stored.charset.local, second.charset.local);
    EXPECT_EQ(stored.spell, second.spell);
}

TEST_F(LocalePagesTest, TheLastLocaleCannotBeDeleted)
{
    // Both start with the opposite of the expected value, so the test fails if the steps never
    // reach the assignments.
    bool enabledWithTwo = false, enabledWithOne = true;
    Run(
        [&] {
            auto* page = ShowPage<LocalesConfigPanel>(kLocalesPage);
            ASSERT_NE(page, nullptr);
            while (page->GetList()->GetCount() > 1) {
                Pick(page, LocalesConfigPanel::ID_LIST, 0);
                // Overwritten on each pass; the value left at the end was read with two rows in
                // the list.
                enabledWithTwo = page->FindControl(LocalesConfigPanel::ID_DELETE)->IsEnabled();
                answers[FormatMsg(11173, page->GetList()->GetString(0).utf8_str().data())] = ID_RESULT_YES;
                const unsigned count = page->GetList()->GetCount();
                uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_DELETE);
                // Also ends the loop: a delete that did nothing would otherwise keep it running
                // for ever.
                ASSERT_EQ(page->GetList()->GetCount(), count - 1);
            }
            enabledWithOne = page->FindControl(LocalesConfigPanel::ID_DELETE)->IsEnabled();
            // Even pressed, the button does nothing then.
            Pick(page, LocalesConfigPanel::ID_LIST, 0);
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_DELETE);
            EXPECT_EQ(page->GetList()->GetCount(), 1u);
        },
        wxID_CANCEL);
    EXPECT_TRUE(enabledWithTwo);
    EXPECT_FALSE(enabledWithOne);
}

TEST_F(LocalePagesTest, CancelLeavesTheFileAndTheLiveLocalesAsTheyWere)
{
    const std::string before = IniText();
    const std::vector<std::string> names = LiveNames();
    // A copy, so that it still holds the old font if the live one is changed by mistake.
    const FontSpec variable = TheFontMgr().Locales()[0].fonts[FK_Variable];
    Run(
        [&] {
            auto* page = ShowPage<LocalesConfigPanel>(kLocalesPage);
            ASSERT_NE(page, nullptr);
            AddNames({"Added"});
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_ADD);
            auto* fonts = ShowPage<FontsConfigPanel>(kFontsPage);
            ASSERT_NE(fonts, nullptr);
            // The cast is sound because the script is bound to the name of this one dialog.
            scripts["DLG_FONTCHOOSER"] = [](FDialog& chooser) {
                static_cast<FontChooserDlg&>(chooser).SelectFont("Sans", 3, 21);
                uitest::ClickIn(&chooser, wxID_OK);
            };
            uitest::ClickIn(fonts->GetWindow(), FontsConfigPanel::ID_VARIABLE_FONT);
            // Sizes are kept in tenths, so 21 becomes 210. The check proves that the page really
            // held a change for Cancel to drop.
            EXPECT_EQ(fonts->GetFont(FK_Variable).size, 210);
        },
        wxID_CANCEL);
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(LiveNames(), names);
    EXPECT_EQ(TheFontMgr().Locales()[0].fonts[FK_Variable], variable);
    // No notice at all: listeners must not be told of edits that were given up.
    EXPECT_TRUE(changes.empty());
}

TEST_F(LocalePagesTest, OkAndApplyAnnounceLocalesAndFontsEvenWithoutAChange)
{
    size_t afterApply = 0;
    Run(
        [&] {
            ShowPage<LocalesConfigPanel>(kLocalesPage);
            uitest::ClickIn(dialog, wxID_APPLY);
            // Read between Apply and OK to tell their notices apart: one after Apply, two at the
            // end.
            afterApply = changes.size();
        },
        wxID_OK);
    EXPECT_EQ(afterApply, 1u);
    ASSERT_EQ(changes.size(), 2u);
    // Each notice must name both, although nothing was edited and the Fonts page was not opened by
    // the test.
    for (const ParamsChangedEvent& change : changes) {
        EXPECT_TRUE(change.IsChanged(PRM_Notify_MessageLocales));
        EXPECT_TRUE(change.IsChanged(PRM_Notify_Fonts));
    }
}

TEST_F(LocalePagesTest, ALocaleAddedOnThePageIsOfferedByTheMessageLocaleDialog)
{
    Run(
        [&] {
            auto* page = ShowPage<LocalesConfigPanel>(kLocalesPage);
            ASSERT_NE(page, nullptr);
            AddNames({"E2E"});
            uitest::ClickIn(page->GetWindow(), LocalesConfigPanel::ID_ADD);
        },
        wxID_OK);
    std::vector<std::string> offered;
    // Capturing by reference is fine here, since the dialog runs and closes while these locals are
    // alive.
    scripts["DLG_MESSAGELOCALE"] = [&](FDialog& choose) {
        offered = Items(FindLocaleComboBox(&choose, SelectLocaleDlg::ID_LOCALE));
        choose.FindControlOf<wxChoice>(SelectLocaleDlg::ID_LOCALE)->SetSelection(int(offered.size()) - 1);
        uitest::ClickIn(&choose, wxID_OK);
    };
    uint32_t chosen = 0;
    EXPECT_TRUE(RunSelectLocaleDlg(nullptr, chosen, nullptr));
    // Stops before back() is called on an empty list, as it would be if the script had not run.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.back(), "E2E");
    // The dialog hands back a uid; looking it up proves that it belongs to the new locale and not
    // just to a row of that name.
    EXPECT_EQ(TheFontMgr().Find(chosen, 0).name, "E2E");
}

TEST_F(LocalePagesTest, TheSubjectRowFollowsItsSwitches)
{
    struct Case {
        bool listUsesText, subjectUsesList;
        int subjectKind; // the font the subject row shows, bold when taken over
        // The switches form a chain. When the subject uses the list's font and the list uses the
        // text font, the subject shows the text font and both buttons are off. When the subject
        // stands alone it shows its own font and its button is on. The list's button depends on
        // the first switch alone.
        bool subjectButton, listButton;
    } cases[] = {
        {false, true, FK_List, false, true},
        {true, true, FK_Variable, false, false},
        {false, false, FK_Subject, true, true},
    };
    Run(
        [&] {
            auto* page = ShowPage<FontsConfigPanel>(kFontsPage);
            ASSERT_NE(page, nullptr);
            uitest::Screenshot(dialog, "Options_FONTS");
            for (const Case& c : cases) {
                // Names the failing case by its two switches, such as "10" for the first on and
                // the second off.
                SCOPED_TRACE(std::to_string(c.listUsesText) + std::to_string(c.subjectUsesList));
                uitest::TickIn(page->GetWindow(), FontsConfigPanel::ID_LIST_USES_VARIABLE, c.listUsesText);
                uitest::TickIn(page->GetWindow(), FontsConfigPanel::ID_SUBJECT_USES_LIST, c.subjectUsesList);
                const MsgLocale& shown = TheFontMgr().Find(page->GetCurrentUid(), 0);
                // A copy, because bold is set on it for the comparison and the live font must stay
                // as it is.
                FontSpec expected = shown.fonts[c.subjectKind];
                if (c.subjectKind != FK_Subject)
                    expected.bold = true;
                EXPECT_EQ(page->GetControlText(FontsConfigPanel::ID_SUBJECT_TEXT), expected.Describe());
                EXPECT_EQ(page->FindControl(FontsConfigPanel::ID_SUBJECT_FONT)->IsEnabled(), c.subjectButton);
                EXPECT_EQ(page->FindControl(FontsConfigPanel::ID_LIST_FONT)->IsEnabled(), c.listButton);
            }
        },
        wxID_OK);
    // The last case left both switches off, and this is the state that OK has to store.
    const MsgLocale& stored = TheFontMgr().Find(GetDefaultLocaleId(), 0);
    EXPECT_FALSE(stored.listUseVariable);
    EXPECT_FALSE(stored.subjectUseList);
}

TEST_F(LocalePagesTest, ApplyInsideTheFontDialogStoresTheFontAndAppliesEverything)
{
    std::string title, shownAtApply, iniAtApply;
    int help = 0;
    bool noticeAtApply = false;
    Run(
        [&] {
            auto* page = ShowPage<FontsConfigPanel>(kFontsPage);
            ASSERT_NE(page, nullptr);
            scripts["DLG_FONTCHOOSER"] = [&](FDialog& chooser) {
                title = WxToAnsi(chooser.GetTitle());
                help = chooser.GetHelpId();
                static_cast<FontChooserDlg&>(chooser).SelectFont("Sans", 1, 13);
                uitest::ClickIn(&chooser, wxID_APPLY);
                // These three are read while the font dialog is still open, so what they show is
                // the work of its Apply and not of any later button.
                shownAtApply = page->GetControlText(FontsConfigPanel::ID_NORMAL_TEXT);
                iniAtApply = IniText();
                noticeAtApply = Notified(PRM_Notify_Fonts);
                // Both dialogs end with Cancel, yet the font checked below must stay: what Apply
                // has stored is not taken back.
                uitest::ClickIn(&chooser, wxID_CANCEL);
            };
            uitest::ClickIn(page->GetWindow(), FontsConfigPanel::ID_NORMAL_FONT);
        },
        wxID_CANCEL);
    EXPECT_EQ(title, Resources::GetString(10364));
    EXPECT_EQ(help, 10364);
    const FontSpec applied = GetUiFontSpec(UFK_Normal);
    // The 13 chosen in the dialog, in tenths.
    EXPECT_EQ(applied.size, 130);
    EXPECT_TRUE(applied.bold);
    EXPECT_EQ(shownAtApply, applied.Describe());
    // The CR LF is part of the search, so the whole value must match and not just its beginning.
    EXPECT_NE(iniAtApply.find("NormalFont=" + applied.ToString() + "\r\n"), std::string::npos);
    EXPECT_TRUE(noticeAtApply);
}

} // namespace localepagestest
