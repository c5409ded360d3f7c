// The folder property pages of the name and icon, display, HTML, locale, message
// view, introductions, posting, sending and receiving files, attachments, personas,
// filing, header fields and the news plan, in the tree dialog of the defaults, one
// folder, several folders, a folder list's folders and schemes: what each shows and
// stores, what a page left alone keeps, and the checks that keep a page open.
#include "tests/groups/PropPagesFixture.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "compose/identity/Personas.h"
#include "compose/props/MsgPropsDlg.h"
#include "content/EncodingControls.h"
#include "content/FontMgr.h"
#include "content/LocaleControls.h"
#include "store/DefGroupProps.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/NumEdit.h"
#include "ui/options/OverrideCheck.h"

#include <filesystem>
#include <wx/checkbox.h>

namespace browsertest {
namespace {

// Tests how the folder property pages move values between their controls and the data behind them.
// A test seeds the shared record and globals, calls Build to make all sixteen panels over them,
// then passes Run a lambda that works the open dialog. In the lambda Show brings a page up,
// CheckData checks and stores that one page, and dialog->Apply does so for the dialog as a whole.
// What was stored is read back from the record and globals, and message boxes raised on the way
// are found by number in asked. Because the record outlives a dialog, a test that builds several
// either resets it or builds on what the last one left.
class FolderPagesTest : public PropPagesFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before HOME is replaced, and record.folderName is set last so
        // that a name is there when a test builds its pages.
        PropPagesFixture::SetUp();
        // The documents directory is the home directory: a private one.
        home = testsupport::MakeTempDir("pages-home");
        m_env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"HOME", home}});
        record.folderName = "Work";
    }
    void TearDown() override
    {
        // The base fixture is torn down while HOME still points to the private directory. The
        // override is dropped only afterwards.
        PropPagesFixture::TearDown();
        m_env.reset();
    }

    // These are page indexes, so their order must match the order of the panels in Build. A new
    // page goes into both lists at the same place. PAGES comes last and serves as the count in the
    // loops over all pages.
    enum {
        NAMEICON,
        DISPLAY,
        HTML,
        LOCALE,
        MSGVIEW,
        INTROS,
        POSTUSENET,
        SENDNEWS,
        SENDMAIL,
        RECEIVE,
        SAVEATTACH,
        ATTACH,
        PERSONAS,
        FILING,
        FIELDS,
        NEWSPLAN,
        PAGES
    };
    // Every page of the kind of dialog: the defaults, or a mode 0 to 5.
    void Build(bool defaults, int mode, FolderId folder = 0)
    {
        // Only the name, persona, header field and news plan panels take the mode, and only the
        // name panel takes the folder's id. SENDNEWS and SENDMAIL are the same class, told apart
        // by the last argument, false for news and true for mail.
        BuildPages({new NameIconPanel(record, globals, defaults, mode, folder),
                    new DisplayPanel(record, globals, defaults),
                    new HTMLPanel(record, globals, defaults),
                    new LocalePanel(record, globals, defaults),
                    new MsgViewPanel(record, globals, defaults),
                    new IntrosPanel(record, globals, defaults),
                    new PostUsenetPanel(record, globals, defaults),
                    new SendFilePanel(record, globals, defaults, false),
                    new SendFilePanel(record, globals, defaults, true),
                    new ReceiveFilePanel(record, globals, defaults),
                    new SaveAttachPanel(record, globals, defaults),
                    new AttachPanel(record, globals, defaults),
                    new GrpPersonasPanel(record, globals, defaults, mode),
                    new PostFilingPanel(record, globals, defaults),
                    new MsgFieldsPanel(record, globals, defaults, mode),
                    new NewsPlanPanel(record, globals, defaults, mode)});
    }
    FComboBox* Combo(int page, int id) const { return Page(page)->FindControlOf<FComboBox>(id); }
    std::string Globals() const
    {
        // Nine program-wide values are joined into one string, so a single comparison before and
        // after shows whether any of them moved. A value missing from this list could change
        // unnoticed by the test that uses it.
        return Format("%d|%s|%d|%d|%d|%s|%d|%d|%d", globals.tempRoot, globals.tempDir.c_str(),
                      int(globals.downloadImagesWhenOnline), globals.minSubjectFilenameWidth,
                      globals.replyNewPersonaAction, globals.replyNewPersonaPattern.c_str(),
                      globals.replyNewPersonaPatternIndex, globals.nameConversionMode,
                      int(globals.requireFilenameWithTag));
    }

    std::string home;
    std::unique_ptr<testsupport::ScopedEnvironment> m_env;
};

TEST_F(FolderPagesTest, EveryPageFillsAndLeavesTheRecordAsItWasInEveryMode)
{
    // Each row is one kind of dialog. The name goes into failure messages and starts the names of
    // the screenshots, so it has to differ from row to row.
    const struct {
        bool defaults;
        int mode;
        const char* name;
    } kinds[] = {{true, 0, "DEF"},      {false, 0, "FOLDER"},  {false, 1, "FOLDERS"},
                 {false, 2, "LISTED"},  {false, 3, "LISTEDS"}, {false, 4, "SCHEME"},
                 {false, 5, "SCHEMES"}};
    // The pages whose whole content is under the page's box.
    const std::set<int> boxed = {NAMEICON, DISPLAY,  HTML,       LOCALE,  MSGVIEW,  POSTUSENET,
                                 SENDNEWS, SENDMAIL, RECEIVE,    SAVEATTACH, ATTACH, PERSONAS, NEWSPLAN};
    for (const auto& kind : kinds) {
        // Each kind starts from a fresh record with an introduction and an icon set on purpose.
        // The pages must carry such values back unchanged, not just the built-in ones.
        record = GroupPropsBase(true);
        record.folderName = "Work";
        record.introStrings[3] = "Yours, %name%";
        record.Set32(GP_ICON, 7);
        // The snapshot is taken after the record was seeded, so the comparison below reports only
        // what the dialog wrote.
        const std::string before = RecordBytes(record);
        const std::string globalsBefore = Globals();
        Build(kind.defaults, kind.mode);
        Run([&] {
            // Pages never shown store nothing.
            EXPECT_TRUE(dialog->Apply()) << kind.name;
            EXPECT_EQ(ChangedOffsets(RecordBytes(record), before), "") << kind.name;
            for (int n = 0; n < PAGES; ++n) {
                Show(n);
                // An ASSERT inside the lambda leaves the lambda alone. The checks after Run are
                // still made when a page has no window.
                ASSERT_NE(Page(n)->GetWindow(), nullptr) << kind.name << " " << n;
                // A page has the box only in a folder's dialog and only when it is in the set.
                // DISPLAY in FOLDER must have it; DISPLAY in DEF must not, and neither must
                // INTROS, FILING or FIELDS in any kind.
                EXPECT_EQ(Page(n)->HasControl(GroupPropPanel::ID_OWN_SETTINGS), !kind.defaults && boxed.count(n) > 0)
                    << kind.name << " " << Page(n)->GetLayoutName();
                uitest::Screenshot(dialog, std::string(kind.name) + "_" + Page(n)->GetLayoutName());
            }
            // By now every page has been shown and has controls to store from. This second Apply
            // therefore tests the way from record to controls and back, where the first tested
            // pages without a window.
            EXPECT_TRUE(dialog->Apply()) << kind.name;
        });
        EXPECT_EQ(ChangedOffsets(RecordBytes(record), before), "") << kind.name;
        EXPECT_EQ(Globals(), globalsBefore) << kind.name;
        EXPECT_TRUE(asked.empty()) << kind.name << " " << (asked.empty() ? "" : asked[0]);
    }
}

TEST_F(FolderPagesTest, SwitchesShowTheirBytesBuiltInAndStoreWhatIsTicked)
{
    // The box that governs each switch is ticked first, as the user must.
    const struct {
        // A control id is unique only within its page: 7497 is kept at 564 on the news page and at
        // 578 on the mail page. The page must therefore be part of each row.
        int page, id;
        size_t offset;
        int width;  // 8 or 16 bits
        int builtIn;
        bool inverted;  // checked while the byte is 0
    } switches[] = {
        {POSTUSENET, 7468, 468, 16, 0, false}, {POSTUSENET, 7500, 501, 8, 0, false},
        {POSTUSENET, 7501, 503, 8, 0, false},  {SENDNEWS, 7497, 564, 16, 1, false},
        {SENDNEWS, 7492, 568, 16, 0, false},   {SENDNEWS, 7496, 570, 8, 1, false},
        {SENDNEWS, 7499, 571, 8, 0, false},    {SENDMAIL, 7497, 578, 16, 0, false},
        {SENDMAIL, 7496, 584, 8, 0, false},    {RECEIVE, 7533, 602, 8, 0, false},
        {RECEIVE, 7534, 600, 8, 1, false},     {RECEIVE, 7535, 598, 8, 1, false},
        {RECEIVE, 7538, 603, 8, 1, false},     {RECEIVE, 7539, 601, 8, 0, false},
        {RECEIVE, 7540, 599, 8, 1, false},     {RECEIVE, 7542, 611, 8, 1, false},
        {RECEIVE, 7541, 595, 8, 0, true},      {SAVEATTACH, 7532, 594, 8, 0, false},
        {SAVEATTACH, 7527, 458, 16, 0, false}, {PERSONAS, 7611, 513, 8, 1, false},
        {PERSONAS, 7612, 610, 8, 1, false},    {PERSONAS, 7615, 634, 16, 1, false},
        {FILING, 7484, 61, 8, 1, false},       {FILING, 7476, 71, 8, 0, false},
        {FILING, 7616, 636, 16, 1, false},
    };
    Build(false, 0);
    Run([&] {
        for (int n = 0; n < PAGES; ++n) {
            Show(n);
            // The same four ids are tried on every page, and HasControl skips those a page lacks.
            // Without this step the switches below a box would be disabled and the Enabled check
            // further down would fail.
            for (int box : {int(GroupPropPanel::ID_OWN_SETTINGS), int(GroupPropPanel::ID_OWN_SETTINGS2), 7477, 7469})
                if (Page(n)->HasControl(box))
                    uitest::TickIn(Page(n)->GetWindow(), box, true);
        }
        for (const auto& s : switches) {
            Show(s.page);
            // The state found on the page is checked against the built-in value and then becomes
            // the base for the flip, so one loop serves switches that start on and switches that
            // start off.
            const bool shown = Page(s.page)->GetCheck(s.id);
            EXPECT_EQ(shown, s.inverted ? s.builtIn == 0 : s.builtIn != 0) << s.id;
            EXPECT_TRUE(Enabled(s.page, s.id)) << s.id;
            // SetCheck changes the box without the page's reaction to a click. That matters for
            // 7611: the persona test shows that switching it off with TickIn disables 7612, which
            // is the next row here and must still be enabled.
            Page(s.page)->SetCheck(s.id, !shown);
            ASSERT_TRUE(Page(s.page)->CheckData()) << s.id;
            const int stored = s.width == 8 ? record.Get8(s.offset) : record.Get16(s.offset);
            // Two rows traced: 7497 on the news page is built in as 1, so it shows ticked, is
            // unticked and must store 0. The inverted 7541 is built in as 0, also shows ticked,
            // and must store 1 once it is unticked.
            EXPECT_EQ(stored, s.inverted ? (shown ? 1 : 0) : (shown ? 0 : 1)) << s.id;
        }
        // The display page's two choices: the first item stands for a value not 0.
        Show(DISPLAY);
        for (auto [box, item, offset] : {std::tuple{7577, 7579, size_t(688)}, std::tuple{7581, 7579, size_t(692)}}) {
            auto* radio = Page(DISPLAY)->FindControlOf<FRadioBox>(box);
            ASSERT_NE(radio, nullptr) << box;
            // The two items of a choice have the ids right after the box's own. For 7577 item 7578
            // is selected at first, and picking 7579 stores 0 at 688; for 7581 the items are 7582
            // and 7583, with the value at 692.
            EXPECT_EQ(radio->GetSelectedItemId(), box + 1) << box;
            radio->SelectItemId(box + 2);
            (void)item;
            ASSERT_TRUE(Page(DISPLAY)->CheckData());
            EXPECT_EQ(record.Get16(offset), 0) << box;
        }
        // The first item of the page and every other box are the page's.
        EXPECT_EQ(record.Get16(686), 0);
        EXPECT_EQ(record.Get16(690), 0);
    });
}

TEST_F(FolderPagesTest, TheMessageViewAndHtmlChoicesAndTheProgramWideValues)
{
    // The seeded 1 must select item 7575, the second one. Picking 7574 then has to bring the value
    // down to 0, which differs from the seed and so proves that the page wrote it.
    record.Set8(GP_VIEW_MODE, 1);
    globals.minSubjectFilenameWidth = 40;
    globals.downloadImagesWhenOnline = true;
    Build(true, 0);
    Run([&] {
        Show(MSGVIEW);
        auto* view = Page(MSGVIEW)->FindControlOf<FRadioBox>(7573);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetSelectedItemId(), 7575);
        view->SelectItemId(7574);
        Show(HTML);
        EXPECT_EQ(Page(HTML)->FindControlOf<FRadioBox>(7647)->GetSelectedItemId(), 7650); // built-in 2
        EXPECT_EQ(Page(HTML)->FindControlOf<FRadioBox>(7641)->GetSelectedItemId(), 7642); // built-in 0
        EXPECT_TRUE(Page(HTML)->GetCheck(7639));
        // The item's distance from the first one is the value stored: 7642 stands for 0, so 7645
        // gives 3, which is read back from offset 656.
        Page(HTML)->FindControlOf<FRadioBox>(7641)->SelectItemId(7645);
        Page(HTML)->SetCheck(7639, false);
        Show(DISPLAY);
        EXPECT_EQ(Page(DISPLAY)->GetControlText(7584), "40");
        Page(DISPLAY)->SetControlText(7584, "1000");
        // One Apply stores all three pages shown. The view mode and the HTML choice go to the
        // record, the image switch and the width to the globals.
        EXPECT_TRUE(dialog->Apply());
    });
    EXPECT_EQ(record.Get8(GP_VIEW_MODE), 0);
    EXPECT_EQ(record.Get16(656), 3);
    EXPECT_FALSE(globals.downloadImagesWhenOnline);
    EXPECT_EQ(globals.minSubjectFilenameWidth, 1000);
}

TEST_F(FolderPagesTest, TheLocaleShownIsStoredOnlyWhenAnotherIsChosen)
{
    // The font manager's locales are shared beyond this test, so they are copied before the list
    // is replaced and put back at the end. A failed ASSERT in the lambda returns only from the
    // lambda, so the restoring line is still reached.
    const FontMgrX saved(TheFontMgr());
    FontMgrX copy(TheFontMgr());
    // At least two locales are needed, or there would be no other one to choose below.
    while (copy.Locales().size() < 2)
        copy.AddLocale("Locale " + std::to_string(copy.Locales().size()), "enu", nullptr);
    TheFontMgr().ReplaceLocales(copy);
    record.Set32(GP_LOCALE, 0);
    Build(false, 0);
    Run([&] {
        Show(LOCALE);
        auto* locales = Page(LOCALE)->FindControlOf<LocaleComboBox>(7545);
        ASSERT_NE(locales, nullptr);
        ASSERT_GE(locales->GetCount(), 2u);
        // The combo displays a locale although the record holds 0. Storing the page without a
        // choice must leave that 0 alone and not write the locale on display.
        ASSERT_TRUE(Page(LOCALE)->CheckData());
        EXPECT_EQ(record.Get32(GP_LOCALE), 0u);  // none still follows the defaults
        const std::optional<uint32_t> shown = locales->GetSelectedLocale();
        // Whichever entry is selected, this moves to another: from 0 to 1, from any other to 0.
        // The check that the two locales differ keeps the test from passing on a selection that
        // did not really change.
        locales->SetSelection(locales->GetSelection() == 0 ? 1 : 0);
        const std::optional<uint32_t> chosen = locales->GetSelectedLocale();
        ASSERT_TRUE(chosen.has_value());
        ASSERT_NE(chosen, shown);
        ASSERT_TRUE(Page(LOCALE)->CheckData());
        EXPECT_EQ(record.Get32(GP_LOCALE), *chosen);
    });
    TheFontMgr().ReplaceLocales(saved);
}

TEST_F(FolderPagesTest, TheFolderNameIsCheckedInOrderAndARefusalStoresNothing)
{
    // The folder under test is 0x11 and its sibling is 0x12, so the duplicate rule has a name to
    // collide with.
    Add(0x11, "Work");
    Add(0x12, "Other");
    Load("<Folder><U>11</U></Folder><Folder><U>12</U></Folder>", DeskXml(1, "All", 1, {}));
    const struct {
        // Blanks are refused at either end but accepted inside, as in "In ner". "OTHER" collides
        // with the sibling whatever its case, while "WORK" is stored, because the folder's own
        // name in other letters is no duplicate.
        const char* name;
        uint32_t message;  // 0: stored
    } names[] = {{"", 10990},         {"a,b", 13846},  {"a/b", 13846},     {"a\\b", 13846}, {" Mail", 13862},
                 {"Mail ", 13862},    {"Other", 10991}, {"OTHER", 10991},  {"In ner", 0},   {"WORK", 0},
                 {"Grüße", 0}};
    for (const auto& c : names) {
        record = GroupPropsBase(true);
        record.folderName = "Work";
        record.Set16(646, 1);
        record.Set32(GP_ICON, 7);
        // The folder's id tells the page which of the siblings is the folder itself. Without it
        // "WORK" could not be told from a second folder of that name.
        Build(false, 0, 0x11);
        asked.clear();
        Run([&] {
            Show(NAMEICON);
            // The scheme's icon and the icon choice, then the name.
            Page(NAMEICON)->SetControlText(NameIconPanel::ID_NAME, c.name);
            EXPECT_EQ(Page(NAMEICON)->CheckData(), c.message == 0) << c.name;
        });
        if (c.message) {
            EXPECT_EQ(asked, std::vector<std::string>{std::to_string(c.message)}) << c.name;
            EXPECT_EQ(record.folderName, "Work") << c.name;
        } else {
            EXPECT_TRUE(asked.empty()) << c.name;
            EXPECT_EQ(record.folderName, c.name);
        }
        // The icon must still be 7 in both outcomes: a refused name stores nothing else from the
        // page, and an accepted one does not disturb the icon.
        EXPECT_EQ(record.Get32(GP_ICON), 7u) << c.name;
    }
    // A name changed only in case is no change: its siblings are not asked.
    NameIconPanel page(record, globals, false, 0, 0x11);
    // CheckName returns the message number, or 0 if the name is accepted. Its second argument says
    // whether the name counts as changed: with true "other" is compared with the siblings and
    // gives 10991, with false it is let through.
    EXPECT_EQ(page.CheckName("other", true), 10991u);
    EXPECT_EQ(page.CheckName("other", false), 0u);
    EXPECT_EQ(page.CheckName("Work", true), 0u);  // the folder itself
}

TEST_F(FolderPagesTest, SeveralOrListedFoldersKeepTheirNamesAndHideTheirFiles)
{
    // A folder's files are named after its id in eight hexadecimal digits, so 0x11 gives
    // 00000011.IDX. The 2,048 bytes are the size the page is expected to show.
    testsupport::WriteFileText(HomePath("00000011.IDX"), std::string(2048, 'x'));
    const struct {
        int mode;
        bool nameEnabled, filesShown;
        const char* shown;
    } modes[] = {{0, true, true, "Work"}, {1, false, false, "(several folders)"}, {2, true, false, "Work"},
                 {3, false, false, "(several folders)"}};
    for (const auto& c : modes) {
        record = GroupPropsBase(true);
        record.folderName = "Work";
        Build(false, c.mode, 0x11);
        Run([&] {
            Show(NAMEICON);
            EXPECT_EQ(Enabled(NAMEICON, NameIconPanel::ID_NAME), c.nameEnabled) << c.mode;
            EXPECT_EQ(Page(NAMEICON)->GetControlText(NameIconPanel::ID_NAME), c.shown) << c.mode;
            wxWindow* path = Page(NAMEICON)->FindControl(NameIconPanel::ID_INDEX_PATH);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->IsShown(), c.filesShown) << c.mode;
            if (c.filesShown) {
                EXPECT_NE(Page(NAMEICON)->GetControlText(NameIconPanel::ID_INDEX_PATH).find("00000011.IDX"),
                          std::string::npos);
                EXPECT_EQ(Page(NAMEICON)->GetControlText(NameIconPanel::ID_INDEX_SIZE), FormatByteSize(2048, true, 0));
            }
            Page(NAMEICON)->SetControlText(NameIconPanel::ID_NAME, "");
            // An empty name is refused only where the name can be edited, in modes 0 and 2. In
            // modes 1 and 3 the name is not looked at, so the check passes, and in all four modes
            // the record still says "Work".
            EXPECT_EQ(Page(NAMEICON)->CheckData(), c.mode != 0 && c.mode != 2) << c.mode;
        });
        EXPECT_EQ(record.folderName, "Work") << c.mode;
    }
}

TEST_F(FolderPagesTest, IntroductionsOfferTheInheritedTextAndTakeATypedOne)
{
    GroupPropsBase inherited(true);
    // Each introduction has a 16-bit flag, so slot n lies at GP_INTRO_FLAGS + 2 * n. 1 means
    // inherited, 2 means the folders differ, and 0 means the text in introStrings is used.
    record.Set16(GP_INTRO_FLAGS + 0, 1);
    record.Set16(GP_INTRO_FLAGS + 2, 2);
    record.Set16(GP_INTRO_FLAGS + 4, 0);
    record.introStrings[2] = "Own text";
    Build(false, 1);
    Run([&] {
        // The page is asked before it is shown, so the answer must come from the record and not
        // from its controls.
        EXPECT_TRUE(Page(INTROS)->IsItemOverridden());
        Show(INTROS);
        FComboBox* first = Combo(INTROS, 7595);
        ASSERT_EQ(first->GetCount(), 2u);
        EXPECT_EQ(first->GetSelectedItemData(), ItemValue(IntrosPanel::ITEM_INHERITED));
        EXPECT_EQ(first->GetItemText(0), Format(Resources::GetString(12431).c_str(), inherited.introStrings[0].c_str()));
        FComboBox* second = Combo(INTROS, 7596);
        // The slot in which the folders differ has one entry more than the inherited one. Its
        // mixed entry is selected, and storing the page with it leaves the flag at 2.
        ASSERT_EQ(second->GetCount(), 3u);
        EXPECT_EQ(second->GetItemText(0), Resources::GetString(12045));
        EXPECT_EQ(second->GetSelectedItemData(), ItemValue(IntrosPanel::ITEM_MIXED));
        EXPECT_EQ(Combo(INTROS, 7597)->GetSelectedItemData(), ItemValue(IntrosPanel::ITEM_OWN));
        // Typed over the default entry: the folder's own text.
        first->SetValue("Typed, %name%");
        ASSERT_TRUE(Page(INTROS)->CheckData());
        EXPECT_EQ(record.Get16(GP_INTRO_FLAGS + 0), 0);
        EXPECT_EQ(record.introStrings[0], "Typed, %name%");
        EXPECT_EQ(record.Get16(GP_INTRO_FLAGS + 2), 2);
        EXPECT_EQ(record.Get16(GP_INTRO_FLAGS + 4), 0);
        EXPECT_EQ(record.introStrings[2], "Own text");
        // The default entry again: inherited, the own text kept.
        first->SelectItemData(IntrosPanel::ITEM_INHERITED);
        ASSERT_TRUE(Page(INTROS)->CheckData());
        // Going back to the inherited entry changes only the flag. The typed text stays in the
        // record, where flag 1 keeps it out of use.
        EXPECT_EQ(record.Get16(GP_INTRO_FLAGS + 0), 1);
        EXPECT_EQ(record.introStrings[0], "Typed, %name%");
        EXPECT_TRUE(Page(INTROS)->HasOwnSettingsChecked());
    });
    // The defaults offer their own texts alone.
    Build(true, 0);
    Run([&] {
        Show(INTROS);
        for (int id : IntrosPanel::kCombos)
            EXPECT_EQ(Combo(INTROS, id)->GetCount(), 1u) << id;
        Combo(INTROS, 7604)->SetValue("Last");
        ASSERT_TRUE(Page(INTROS)->CheckData());
        // The combos' ids do not run in step with the slots: 7595, 7596 and 7597 are slots 0, 1
        // and 2, but 7604 is slot 7. The slot cannot be worked out by subtracting the first id.
        EXPECT_EQ(record.introStrings[7], "Last");
        EXPECT_FALSE(Page(INTROS)->HasOwnSettingsChecked());
    });
}

TEST_F(FolderPagesTest, SendingPagesOfferYencByKindAndDescribeThePartSize)
{
    // The expected text depends on the encoding as well as the size. Encoding 2 uses a string of
    // its own with two numbers, while 1 and 0 share a string that takes one.
    const struct {
        int encoding;
        long size;
        std::string text;
    } parts[] = {{2, 500000, Format(Resources::GetString(10695).c_str(), 1937, 3846)},
                 {1, 500000, Format(Resources::GetString(10694).c_str(), 7936)},
                 {0, 500000, Format(Resources::GetString(10694).c_str(), 6410)}};
    for (const auto& p : parts)
        EXPECT_EQ(SplitDescription(p.encoding, p.size), p.text) << p.encoding;

    for (bool yenc : {false, true}) {
        // The setting decides only what mail is offered: three formats with it, two without. News
        // lists all three either way. The dialog is built anew for each value so that its lists
        // are filled under the setting being tested.
        SetParamBool(PRM_EMail_AllowYencFormat, yenc);
        record = GroupPropsBase(true);
        Build(true, 0);
        Run([&] {
            Show(SENDNEWS);
            auto* news = Page(SENDNEWS)->FindControlOf<MsgFmtComboBox>(SendFilePanel::ID_FORMAT);
            ASSERT_EQ(news->GetCount(), 3u);
            EXPECT_EQ(news->GetItemDataAt(2), ItemValue(2));
            Show(SENDMAIL);
            auto* mail = Page(SENDMAIL)->FindControlOf<MsgFmtComboBox>(SendFilePanel::ID_FORMAT);
            ASSERT_EQ(mail->GetCount(), yenc ? 3u : 2u);
            EXPECT_EQ(mail->GetItemDataAt(1), ItemValue(1));
            EXPECT_EQ(Page(SENDMAIL)->GetControlText(SendFilePanel::ID_PART_TEXT), parts[2].text);
            if (yenc) {
                mail->SelectEnum(EncodingMgr::MSGFMT(2));
                // The test sends the choice event itself, as a user's pick would, and the page
                // then has to rewrite its part size text from the one for encoding 0 to the one
                // for encoding 2.
                wxCommandEvent chosen(wxEVT_CHOICE, SendFilePanel::ID_FORMAT);
                chosen.SetEventObject(mail);
                mail->ProcessWindowEvent(chosen);
                EXPECT_EQ(Page(SENDMAIL)->GetControlText(SendFilePanel::ID_PART_TEXT), parts[0].text);
                // The part size follows the split switch.
                EXPECT_FALSE(Enabled(SENDMAIL, SendFilePanel::ID_PART_SIZE));
                uitest::TickIn(Page(SENDMAIL)->GetWindow(), SendFilePanel::ID_SPLIT, true);
                EXPECT_TRUE(Enabled(SENDMAIL, SendFilePanel::ID_PART_SIZE));
                Page(SENDMAIL)->SetControlText(SendFilePanel::ID_PART_SIZE, "260000");
                EXPECT_TRUE(dialog->Apply());
            }
        });
        if (yenc) {
            EXPECT_EQ(record.Get16(576), 2);
            EXPECT_EQ(record.Get16(582), 1);
            // 260,000 does not fit into 16 bits, whose limit is 65,535, so the size is read as a
            // 32-bit value, unlike the format and the split switch above.
            EXPECT_EQ(record.Get32(586), 260000u);
        }
    }
}

TEST_F(FolderPagesTest, SavingAttachmentsTakesPatternsOnlyForListedTypes)
{
    Build(true, 0);
    Run([&] {
        Show(SAVEATTACH);
        EXPECT_EQ(Page(SAVEATTACH)->GetControlText(7526),
                  "[0-9]+ ace avi c[0-9]+ img mpg mp4 par par2 rar r[0-9]+ vob wma wmv zip");
        // The built-in patterns are visible but locked until the mode for listed types is chosen.
        // The event sent below makes the page unlock the field; setting the radio box alone is not
        // relied on for that.
        EXPECT_FALSE(Enabled(SAVEATTACH, 7526));
        auto* mode = Page(SAVEATTACH)->FindControlOf<FRadioBox>(7521);
        mode->SelectValue(2);
        wxCommandEvent chosen(wxEVT_RADIOBOX, 7521);
        chosen.SetEventObject(mode);
        mode->ProcessWindowEvent(chosen);
        EXPECT_TRUE(Enabled(SAVEATTACH, 7526));
        Page(SAVEATTACH)->SetControlText(7526, "zip rar");
        EXPECT_TRUE(dialog->Apply());
    });
    EXPECT_EQ(record.Get16(GP_AUTOSAVE_MODE), 2);
    EXPECT_EQ(record.saveTypes, "zip rar");
}

TEST_F(FolderPagesTest, AttachmentDirectoriesAreCreatedAskedAboutOrRefused)
{
    using attachdir::ABSOLUTE;
    const std::string docs = home + "/";
    // A directory unchanged since the page opened is made without a question.
    record.Set16(GP_ATTACH_DIR_MODE, 0);
    record.SetText(GP_ATTACH_DIR, 256, "Files");
    // The two directories hang on different bases. Mode 0 places the attachments' "Files" below
    // the documents directory, and root 1 places "tmp-files" below the directory HomePath gives.
    globals.tempRoot = 1;
    globals.tempDir = "tmp-files";
    Build(true, 0);
    Run([&] {
        Show(ATTACH);
        EXPECT_TRUE(Page(ATTACH)->CheckData());
    });
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(std::filesystem::is_directory(docs + "Files"));
    EXPECT_TRUE(std::filesystem::is_directory(HomePath("tmp-files")));

    // A changed one is asked about: No keeps the setting and makes nothing, Yes makes it.
    for (int reply : {ID_RESULT_NO, ID_RESULT_YES}) {
        asked.clear();
        answers["13527"] = reply;
        const std::string name = reply == ID_RESULT_NO ? "Later" : "Now";
        Build(true, 0);
        Run([&] {
            Show(ATTACH);
            Page(ATTACH)->SetControlText(7506, name);
            EXPECT_TRUE(Page(ATTACH)->CheckData());
        });
        EXPECT_EQ(asked, std::vector<std::string>{"13527"});
        // The name is stored with either answer. No only prevents the directory from being made,
        // which the next line checks.
        EXPECT_EQ(record.GetText(GP_ATTACH_DIR, 256), name);
        EXPECT_EQ(std::filesystem::is_directory(docs + name), reply == ID_RESULT_YES);
    }

    // A folder's page with its box unchecked stores the folder's directory unchecked;
    // the temporary directory is checked all the same.
    asked.clear();
    // A 1 in this word leaves the page's box unchecked, so the attachment directory is disabled.
    // The calls below go straight to the item and work all the same.
    record.Set16(194, 1);
    Build(false, 0);
    Run([&] {
        Show(ATTACH);
        AttachPanel* page = PageOf<AttachPanel>(ATTACH);
        EXPECT_FALSE(Enabled(ATTACH, 7506));
        page->Attachments()->TakeChosen("/nowhere/at/all/");
        EXPECT_EQ(page->Attachments()->GetMode(), ABSOLUTE);
        // With the mode now absolute, a path without a leading slash is not valid. It must be
        // stored without a message because the box is unchecked, whereas "relative" in the
        // temporary directory is what fails the page.
        page->SetControlText(7506, "not/rooted");
        page->Temporary()->TakeChosen("/");
        page->SetControlText(7515, "relative");
        EXPECT_FALSE(page->CheckData());
        // CheckData returned false, yet the attachment directory was stored, since its part came
        // before the refusal. On this page a refusal protects only the item refused, here the
        // temporary directory.
        EXPECT_EQ(record.GetText(GP_ATTACH_DIR, 256), "not/rooted");
        EXPECT_EQ(record.Get16(GP_ATTACH_DIR_MODE), ABSOLUTE);
        EXPECT_EQ(globals.tempDir, "tmp-files");
    });
    EXPECT_EQ(asked, std::vector<std::string>{"13532"});
}

TEST_F(FolderPagesTest, BrowsingKeepsADirectoryRelativeOnlyBelowItsBase)
{
    using attachdir::ABSOLUTE;
    const struct {
        // Mode 0 is tried against /home/ann/ and mode 1 against /data/pelbo/. "/home/ann/Files" in
        // mode 0 loses its base and gains a slash, giving "Files/". The same path in mode 1 lies
        // outside that mode's base and becomes absolute, not mode 0. The base is compared with
        // case, so "/home/Ann/Files" is outside it too.
        int mode;
        const char* chosen;
        int newMode;
        const char* text;
    } cases[] = {{0, "/home/ann/Files", 0, "Files/"},
                 {0, "/home/ann/", 0, ""},
                 {0, "/home/Ann/Files", ABSOLUTE, "/home/Ann/Files/"},
                 {0, "/srv/files", ABSOLUTE, "/srv/files/"},
                 {1, "/data/pelbo/att", 1, "att/"},
                 {1, "/home/ann/Files", ABSOLUTE, "/home/ann/Files/"},
                 {2, "/home/ann/Files", ABSOLUTE, "/home/ann/Files/"}};
    for (const auto& c : cases) {
        // The mode starts at -1, which no row expects, so a call that failed to set its result
        // would show up.
        int mode = -1;
        std::string text;
        attachdir::SettingForChosen(c.mode, c.chosen, "/home/ann/", "/data/pelbo/", mode, text);
        EXPECT_EQ(mode, c.newMode) << c.chosen;
        EXPECT_EQ(text, c.text) << c.chosen;
    }
    EXPECT_TRUE(attachdir::IsAbsolute("/x"));
    // Only a leading slash makes a path absolute. A drive letter or a leading backslash does not.
    EXPECT_FALSE(attachdir::IsAbsolute("C:\\x"));
    EXPECT_FALSE(attachdir::IsAbsolute("\\x"));
    EXPECT_EQ(attachdir::FullPath(0, "Files", "/home/ann/", "/d/"), "/home/ann/Files/");
    EXPECT_EQ(attachdir::FullPath(1, "att", "/home/ann/", "/d/"), "/d/att/");
    EXPECT_EQ(attachdir::FullPath(2, "/x/y", "/home/ann/", "/d/"), "/x/y/");

    // On the page: outside the documents directory in mode 0 the item becomes absolute,
    // its label and choice follow, and the subfolder shows in the resolved path.
    Build(true, 0);
    Run([&] {
        Show(ATTACH);
        AttachPanel* page = PageOf<AttachPanel>(ATTACH);
        page->Attachments()->TakeChosen("/srv/files/");
        EXPECT_EQ(page->GetControlText(7506), "/srv/files/");
        EXPECT_EQ(page->GetControlText(7505), Resources::GetString(13520));
        EXPECT_EQ(page->FindControlOf<FChoice>(7504)->GetSelectedItemData(), ItemValue(ABSOLUTE));
        // The subfolder appears only in the path put together for display. The directory in the
        // edit field is not expected to contain it.
        uitest::TickIn(page->GetWindow(), AttachPanel::AttachEditItem::ID_SUBFOLDER, true);
        EXPECT_EQ(page->Attachments()->FullPathForDisplay(), "/srv/files/" + Resources::GetString(13523) + "/");
        page->Attachments()->TakeChosen(home + "/Deep/Er");
        EXPECT_EQ(page->Attachments()->GetMode(), ABSOLUTE);  // absolute stays absolute
    });
}

TEST_F(FolderPagesTest, PersonaChoicesFollowTheirMarksAndAChoiceOfOneItemIsDisabled)
{
    // The personas are unloaded here and again at the end, so the test starts without a list
    // loaded earlier and leaves Ann to no other test.
    PersonaMgrX::Unload();
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    Persona ann = personas.AddItem();
    ann.SetName("Ann");
    ann.SetTypes(1 | 2);  // mail and news, no replies by mail to articles
    const uint32_t annUid = ann.GetUid();
    PersonaMgrX::SetPersonas(personas);

    // The three choices have 16-bit flags two bytes apart and 32-bit references four bytes apart.
    // The third choice is therefore at GP_IDENTITY_FLAGS + 4 and at GP_IDENTITY_REFS + 8.
    record.Set16(GP_IDENTITY_FLAGS + 0, 1);
    record.Set16(GP_IDENTITY_FLAGS + 2, 2);
    record.Set16(GP_IDENTITY_FLAGS + 4, 1);
    Build(false, 1);
    Run([&] {
        EXPECT_TRUE(Page(PERSONAS)->IsItemOverridden());
        Show(PERSONAS);
        auto* mail = Page(PERSONAS)->FindControlOf<FChoice>(7606);
        auto* news = Page(PERSONAS)->FindControlOf<FChoice>(7608);
        auto* replies = Page(PERSONAS)->FindControlOf<FChoice>(7610);
        EXPECT_EQ(mail->GetCount(), 3u);  // none, default, Ann
        EXPECT_EQ(mail->GetSelectedItemData(), ItemValue(GrpPersonasPanel::kDefaultItem));
        EXPECT_EQ(mail->GetItemText(1), MarkedItemLabel(""));
        EXPECT_EQ(news->GetCount(), 4u);  // none, default, mixed, Ann
        EXPECT_EQ(news->GetSelectedItemData(), ItemValue(GrpPersonasPanel::kMixedItem));
        // Ann's types leave out replies, so only the entries for none and for the default remain.
        // Two entries are still a choice, and the control stays enabled.
        EXPECT_EQ(replies->GetCount(), 2u);
        EXPECT_TRUE(Enabled(PERSONAS, 7610));
        // The switches are the page box's; the choices are not.
        for (int id : {7611, 7612, 7615})
            EXPECT_FALSE(Enabled(PERSONAS, id)) << id;
        mail->SelectItemData(annUid);
        // Choosing none is not the same as following the default. It clears the flag to 0 and
        // stores reference 0, where the default would keep the flag at 1.
        replies->SelectItemData(0);
        ASSERT_TRUE(Page(PERSONAS)->CheckData());
    });
    EXPECT_EQ(record.Get16(GP_IDENTITY_FLAGS + 0), 0);
    EXPECT_EQ(record.Get32(GP_IDENTITY_REFS + 0), annUid);
    EXPECT_EQ(record.Get16(GP_IDENTITY_FLAGS + 2), 2);  // the mixed item changes nothing
    EXPECT_EQ(record.Get16(GP_IDENTITY_FLAGS + 4), 0);
    EXPECT_EQ(record.Get32(GP_IDENTITY_REFS + 8), 0u);

    // The defaults: no default item, so a type no persona serves leaves one item.
    Build(true, 0);
    Run([&] {
        Show(PERSONAS);
        EXPECT_EQ(Page(PERSONAS)->FindControlOf<FChoice>(7606)->GetCount(), 2u);
        // With no default entry and no persona for replies only the entry for none is left. The
        // control is then disabled, and 7609 with it.
        EXPECT_EQ(Page(PERSONAS)->FindControlOf<FChoice>(7610)->GetCount(), 1u);
        EXPECT_FALSE(Enabled(PERSONAS, 7610));
        EXPECT_FALSE(Enabled(PERSONAS, 7609));
        EXPECT_TRUE(Enabled(PERSONAS, 7606));
        // The reply switch governs its companion.
        uitest::TickIn(Page(PERSONAS)->GetWindow(), 7611, false);
        EXPECT_FALSE(Enabled(PERSONAS, 7612));
    });
    PersonaMgrX::Unload();
}

TEST_F(FolderPagesTest, TheAdvancedReplyPersonaDialogPutsTheDefaultsBackAndCancelKeepsAll)
{
    globals.replyNewPersonaPattern = "^(.+)@";
    globals.replyNewPersonaPatternIndex = 3;
    {
        ReplyNewAdvancedDlg dlg(nullptr, globals);
        EXPECT_EQ(dlg.GetControlText(ReplyNewAdvancedDlg::ID_PATTERN), "^(.+)@");
        EXPECT_EQ(dlg.GetControlText(ReplyNewAdvancedDlg::ID_INDEX), "3");
        // The button refills the dialog's fields only. This dialog is then destroyed without its
        // data being transferred, so the globals must keep the old pattern.
        uitest::ClickIn(&dlg, ReplyNewAdvancedDlg::ID_DEFAULTS);
        EXPECT_EQ(dlg.GetControlText(ReplyNewAdvancedDlg::ID_PATTERN), "@(.+)");
        EXPECT_EQ(dlg.GetControlText(ReplyNewAdvancedDlg::ID_INDEX), "1");
        uitest::Screenshot(&dlg, "DLG_REPLYNEWPERSONAADVANCED");
    }
    EXPECT_EQ(globals.replyNewPersonaPattern, "^(.+)@");  // never confirmed
    ReplyNewAdvancedDlg dlg(nullptr, globals);
    dlg.SetControlText(ReplyNewAdvancedDlg::ID_PATTERN, " (x) ");
    dlg.SetControlText(ReplyNewAdvancedDlg::ID_INDEX, "");
    // The pattern is stored exactly as typed, with its blanks, since these can be part of an
    // expression. An empty index is stored as 0.
    EXPECT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(globals.replyNewPersonaPattern, " (x) ");
    EXPECT_EQ(globals.replyNewPersonaPatternIndex, 0);
}

TEST_F(FolderPagesTest, HeaderFieldsKeepTheirStatesAndEditedInheritedOnesMoveToTheEnd)
{
    GroupPropsBase defaults(true);
    HeaderFieldEntry organisation{HeaderFieldEntry::OWN, 0x7C, "Organization", "Home"};
    defaults.AddHeaderField(organisation);
    // The program's defaults must hold the field before the pages are built, because the value
    // "Home" is fetched back from them when the override is switched off.
    SetDefaultGroupProps(defaults);

    record.AddHeaderField({HeaderFieldEntry::INHERITED, 0x7C, "Organization", "Home"});
    record.AddHeaderField({HeaderFieldEntry::OWN, 0x04, "X-Mine", "1"});
    record.AddHeaderField({HeaderFieldEntry::REMOVED, 0x7C, "X-Some", "2"});
    // The field dialog is answered with OK and nothing is typed into it, so editing and adding
    // take over whatever the dialog was opened with.
    scripts["DLG_ADDEDITFIELD"] = [](const MessageBoxRequest&) { return ID_RESULT_OK; };
    Build(false, 1);
    Run([&] {
        EXPECT_TRUE(Page(FIELDS)->IsItemOverridden());
        Show(FIELDS);
        MsgFieldsPanel* page = PageOf<MsgFieldsPanel>(FIELDS);
        FListCtrl* list = page->List();
        ASSERT_EQ(list->GetItemCount(), 2);  // the kept field is not shown
        EXPECT_EQ(list->GetCellText(0, 0), "Organization");
        EXPECT_EQ(list->GetCellText(0, 2), Resources::GetString(MsgFieldsPanel::IDS_INHERITED));
        EXPECT_EQ(list->GetCellText(1, 2), Resources::GetString(MsgFieldsPanel::IDS_ADDED));
        // An inherited field can be neither removed nor (yet) overridden off.
        EXPECT_FALSE(Enabled(FIELDS, MsgFieldsPanel::ID_REMOVE));
        EXPECT_TRUE(Enabled(FIELDS, MsgFieldsPanel::ID_OVERRIDE));
        EXPECT_FALSE(page->GetCheck(MsgFieldsPanel::ID_OVERRIDE));
        // Edited: changed, at the end.
        page->EditField();
        // The number of rows is the same because the field moved rather than being copied:
        // "X-Mine" is now row 0 and the edited field is row 1, where the selection follows it.
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetCellText(1, 0), "Organization");
        EXPECT_EQ(list->GetCellText(1, 2), Resources::GetString(MsgFieldsPanel::IDS_CHANGED));
        EXPECT_EQ(list->GetFirstSelected(), 1);
        EXPECT_TRUE(page->GetCheck(MsgFieldsPanel::ID_OVERRIDE));
        // A value typed in by hand, then the override unchecked: the inherited value.
        list->SetItem(1, 3, "Elsewhere");
        uitest::TickIn(page->GetWindow(), MsgFieldsPanel::ID_OVERRIDE, false);
        EXPECT_EQ(list->GetCellText(1, 3), "Home");
        EXPECT_EQ(list->GetCellText(1, 2), Resources::GetString(MsgFieldsPanel::IDS_INHERITED));
        // Only a field of this record goes: the added one.
        list->SelectRow(1, false);
        // The inherited field is deselected first so that only "X-Mine" is removed.
        list->SelectRow(0, true);
        page->RemoveField();
        EXPECT_EQ(list->GetItemCount(), 1);
        // The record checked at the end is the one stored here. The field added afterwards is not
        // among the expected states.
        ASSERT_TRUE(page->CheckData());
        // A new field: added state, every kind.
        page->AddField();
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetCellText(1, 2), Resources::GetString(MsgFieldsPanel::IDS_ADDED));
        // A new field starts with the same flags as 0x7C above: 4 + 8 + 16 + 32 + 64 = 124.
        EXPECT_EQ(page->RowField(1).flags, 124);
    });
    // With several folders, fields no row shows stay for the folders that have them.
    std::map<std::string, uint32_t> states;
    // The fields are collected by name, so the comparison does not depend on their order. "X-Mine"
    // is expected as REMOVED and not as missing, although its row is gone.
    for (const HeaderFieldEntry& field : record.headerFields)
        states[field.name] = field.state;
    EXPECT_EQ(states, (std::map<std::string, uint32_t>{
                          {"Organization", HeaderFieldEntry::INHERITED},
                          {"X-Mine", HeaderFieldEntry::REMOVED}, {"X-Some", HeaderFieldEntry::REMOVED}}));
}

TEST_F(FolderPagesTest, AFieldNameMayNotRepeatAnotherRowsIgnoringCase)
{
    record.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-One", "1"});
    record.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Two", "2"});
    Build(false, 0);
    Run([&] {
        Show(FIELDS);
        MsgFieldsPanel* page = PageOf<MsgFieldsPanel>(FIELDS);
        // The second argument is the row to leave out of the search. "x-two" is found in row 1
        // when row 0 is left out, but not when row 1 itself is; -1 leaves out none.
        EXPECT_TRUE(page->RowHasName("x-two", 0));
        EXPECT_FALSE(page->RowHasName("x-two", 1));  // the row being edited
        EXPECT_FALSE(page->RowHasName("X-Three", -1));
    });
}

TEST_F(FolderPagesTest, FilingChoosersStoreOnlyWhatTheUserChanged)
{
    record.Set16(56, 0);
    record.Set8(60, 0);
    record.Set32(66, 0x999);  // a second folder that is gone
    const std::string before = RecordBytes(record);
    Build(false, 0);
    Run([&] {
        EXPECT_TRUE(Page(FILING)->IsItemOverridden());
        Show(FILING);
        // The function gives 0 for a box that is ticked and 1 for one that is not, the same sense
        // as the words in the record. That is why 7479, below the first box, is enabled and 7471,
        // below the second, is not.
        EXPECT_EQ(GetOverrideCheck(*Page(FILING), 7477), 0);
        EXPECT_EQ(GetOverrideCheck(*Page(FILING), 7469), 1);
        EXPECT_TRUE(Enabled(FILING, 7479));
        EXPECT_FALSE(Enabled(FILING, 7471));
        EXPECT_TRUE(Page(FILING)->HasOwnSettingsChecked());
        EXPECT_TRUE(dialog->Apply());
        EXPECT_EQ(ChangedOffsets(RecordBytes(record), before), "");
        uitest::TickIn(Page(FILING)->GetWindow(), 7469, true);
        EXPECT_TRUE(Enabled(FILING, 7471));
        EXPECT_TRUE(dialog->Apply());
    });
    // Ticking the box clears its word, but no folder was picked in the chooser. The stored id
    // 0x999 must survive even though no such folder exists to be shown.
    EXPECT_EQ(record.Get16(58), 0);
    EXPECT_EQ(record.Get32(66), 0x999u);
}

} // namespace
} // namespace browsertest
