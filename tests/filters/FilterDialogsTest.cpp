// The filter dialogs: editing several filters at once, the enable rules, the add
// dialogs' defaults, pasting and the full set, and a mail filter made from a message.
#include "filters/ui/FilterDialogs.h"

#include "base/BitSet.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "content/MsgFields.h"
#include "filters/FilterRuns.h"
#include "filters/PasteModes.h"
#include "filters/FilterLanguage.h"
#include "settings/IniFile.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "tests/support/BitSetSupport.h"
#include "tests/browser/TreeFixture.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/OptionControls.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobut.h>

namespace filterdialogstest {

// Works the add and edit dialogs of news and mail filters as a user would, then checks the
// controls, the working filter, the stored filters or the saved parameters. MsgFiltersView(0)
// gives the news set and MsgFiltersView(1) the mail set; a dialog is built on one of them. The
// helpers set a control's state and, for radio buttons and three-state boxes, also send the event,
// because wxWidgets sends none when code changes the state. The fixture supplies three folders and
// puts the parameters back. The last test takes a filter all the way from a message through the
// dialog to a run over new mail.
constexpr FolderId kDlgFiled = 1;
constexpr FolderId kDlgJunk = 2;
constexpr FolderId kDlgTrash = 3;

// A radio button chosen as the user chooses it: its state, then its notice.
void Choose(wxWindow* dialog, int id)
{
    auto* button = dynamic_cast<wxRadioButton*>(dialog->FindWindow(id));
    // A failed ASSERT leaves only this helper. The calling test records the failure and carries
    // on.
    ASSERT_TRUE(button) << id;
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(button);
    event.SetInt(1);
    button->HandleWindowEvent(event);
}

// A number typed by the user: the edit is marked changed.
void Type(wxWindow* dialog, int id, const std::string& text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
    ASSERT_TRUE(edit) << id;
    edit->ChangeValue(text);
    // Must follow ChangeValue, which sends no text event and resets the modified flag. Without the
    // mark the dialog would take the number for one it had filled in itself.
    edit->MarkDirty();
}

// A box of three states set as the user sets it: its state, then its notice.
void Tick3(BaseFilterDlg* dialog, int id, int state)
{
    dialog->SetCheck3State(id, state);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    // The event carries the new state as its int, as a real click does, and travels from the box
    // up to the dialog.
    event.SetInt(state);
    event.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->ProcessWindowEvent(event);
}

// False for a missing control as well as a hidden one. IsShown reads the control's own flag, so
// this also works on a dialog that was never shown.
bool Shown(wxWindow* dialog, int id) { return dialog->FindWindow(id) && dialog->FindWindow(id)->IsShown(); }

// wxWidgets counts a control as disabled when its parent is, so the dialog itself has to be
// enabled for this to be true.
bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id) && dialog->FindWindow(id)->IsEnabled(); }

// Filed 1, Junk 2, Trash 3 in a folder manager of their own.
class FilterDialogsTest : public browsertest::FolderTreeTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because m_mgr and m_root used below belong to it.
        browsertest::FolderTreeTest::SetUp();
        uitest::UseBuiltArchive();
        SetIniString("Debugging", "FailWrite", "");
        // Reads the setting in again, so that the file arrays follow the value just written and
        // not one from an earlier test.
        FileArrayBase::ReloadFailWrite();
        for (auto [id, name] : std::vector<std::pair<FolderId, const char*>>{
                 {kDlgFiled, "Filed"}, {kDlgJunk, "Junk"}, {kDlgTrash, "Trash"}}) {
            Add(id, name);
            m_root->AddFolder(id);
        }
        // The two roles matter to the junk options: of the three folders only Filed, which has
        // none, counts as a real destination there.
        m_mgr->SetSpecialFolder(SFR_Junk, kDlgJunk);
        m_mgr->SetSpecialFolder(SFR_Trash, kDlgTrash);
        // Numbers are saved as strings too, so one loop can save and restore parameters of either
        // kind.
        for (size_t i = 0; i < std::size(kParams); ++i)
            m_params[i] = GetParamString(kParams[i]);
    }
    void TearDown() override
    {
        // Runs before the base class takes its own set-up down.
        for (size_t i = 0; i < std::size(kParams); ++i)
            SetParamString(kParams[i], m_params[i]);
        browsertest::FolderTreeTest::TearDown();
    }

    static MsgFilter Filter(const std::string& text, int action, int priority)
    {
        // Fields not named here keep the defaults of MsgFilter; a test that needs others, such as
        // an expiry, sets them on the copy it gets.
        MsgFilter f;
        f.text = text;
        f.action = action;
        f.priority = priority;
        f.train = false;
        return f;
    }
    // The filter defaults of a news folder: kill and watch priorities, the subject
    // pasted into a kill filter, the author into a watch filter.
    static GroupPropsBase NewsDefaults()
    {
        // Kill and watch get different values, action 1 with priority 111 against action 3 with
        // 222, so a test can tell from a dialog which of the two it was filled from.
        GroupPropsBase props;
        props.Set16(514, 1);
        props.Set8(516, 3);
        props.Set16(520, 111);
        props.Set16(522, 222);
        props.Set16(534, 0);
        props.Set16(536, 1);
        props.Set16(518, 0);
        return props;
    }

    // The parameters that the fixture saves and restores. A test that changes another one must add
    // it here, or the change stays for the tests after it. m_params holds the old values in the
    // same order.
    static constexpr ParamId kParams[] = {
        PRM_EMailFilters_KillDefaults, PRM_EMailFilters_WatchDefaults, PRM_EMailFilters_LastPasteField,
        PRM_EMailFilters_ApplyNow,     PRM_EMailFilters_ApplyThisMsgOnly, PRM_Filters_AuthorPasteMode,
        PRM_Filters_ApplyNow,          PRM_Filters_ApplyThisMsgOnly,
    };
    std::string m_params[std::size(kParams)];
};

TEST_F(FilterDialogsTest, EachLayoutHoldsTheControlsOfItsKind)
{
    const std::vector<int> common = {FD_DISABLED, FD_TEXT_LABEL, FD_FOLDER_LABEL, FD_TEXT, FD_ACTION0, FD_ACTION1, FD_ACTION2,
                                     FD_ACTION3, FD_ACTION5, FD_PRIORITY, FD_EXPIRES, FD_EXPIRY_DAYS,
                                     FD_EXTRA_MARK, FD_LOWER_CASE, FD_RENEW, FD_FOLDER, FD_BROWSE};
    const std::vector<int> news = {FD_SCOPE_ALL, FD_SCOPE_FOLDER, FD_ACTION4};
    const std::vector<int> mail = {FD_NEW_FOLDER, FD_DELETE_FROM_SERVER, FD_TRAIN, FD_CHECK_JUNK};
    const std::vector<int> add = {FD_APPLY_NOW, FD_THIS_MESSAGE_ONLY};
    const std::vector<int> fromMessage = {FD_PASTE_SUBJECT, FD_PASTE_AUTHOR, FD_PASTE_MODE};
    // Each layout names all five groups above, either under has or under lacks, so a control that
    // strays into the wrong layout is reported by its id. The ids in more are only checked for
    // being there.
    struct Case {
        const char* layout;
        std::vector<std::vector<int>> has;
        std::vector<std::vector<int>> lacks;
        std::vector<int> more;
    } cases[] = {
        {"DLG_ADDMSGFILTER", {common, news, add}, {mail, fromMessage}, {}},
        {"DLG_ADDMSGFILTERFROMMSG", {common, news, add, fromMessage}, {mail}, {}},
        {"DLG_ADDMAILFILTER", {common, mail, add}, {news, fromMessage}, {FD_PASTE_FIELD}},
        {"DLG_EDITMSGFILTER", {common, news}, {mail, add, fromMessage}, {FD_DAYS_LEFT}},
        {"DLG_EDITMAILFILTER", {common, mail}, {news, add, fromMessage}, {FD_DAYS_LEFT}},
    };
    for (const Case& c : cases) {
        // Built from the layout name alone, without the filter dialogs' own classes, so the checks
        // see what the layout holds before any code hides or fills a control.
        FDialog dialog(nullptr, c.layout, 0);
        for (const auto& ids : c.has)
            for (int id : ids)
                EXPECT_TRUE(dialog.FindWindow(id)) << c.layout << " lacks " << id;
        for (int id : c.more)
            EXPECT_TRUE(dialog.FindWindow(id)) << c.layout << " lacks " << id;
        for (const auto& ids : c.lacks)
            for (int id : ids)
                EXPECT_FALSE(dialog.FindWindow(id)) << c.layout << " has " << id;
        // Layout texts that are formats take what the dialogs pass: the days left,
        // the Junk folder's name.
        if (dialog.FindWindow(FD_DAYS_LEFT)) {
            // The result lists the conversions in the text, so "d" means exactly one number and
            // nothing else. A layout text with another conversion would not fit the argument the
            // dialog passes.
            EXPECT_EQ(FormatConversions(dialog.GetControlText(FD_DAYS_LEFT)), "d") << c.layout;
        }
        if (dialog.FindWindow(FD_CHECK_JUNK)) {
            EXPECT_EQ(FormatConversions(dialog.GetControlText(FD_CHECK_JUNK)), "s") << c.layout;
        }
    }
    EXPECT_EQ(FormatConversions(Resources::GetString(11264)), "d");  // the set's limit
    EXPECT_EQ(FormatConversions(Resources::GetString(10538)), "s");  // the folder's path
    // The news dialogs as they open, for a look at them.
    MsgFiltersView set(0);
    const uint32_t id = set.X().AddFilter(Filter("subject: shown", 3, 50));
    EditFilterDlg edit(nullptr, set.X(), {id}, testsupport::BitSetOf({0}));
    edit.Show();
    uitest::Screenshot(&edit, "DLG_EDITMSGFILTER");
    AddUsenetFilterDlg plain(nullptr, set.X(), false, nullptr, 0, NewsDefaults(), false, "", "");
    plain.Show();
    uitest::Screenshot(&plain, "DLG_ADDMSGFILTER");
}

TEST_F(FilterDialogsTest, EditingSeveralFiltersChangesOnlyWhatTheUserSets)
{
    MsgFiltersView set(0);
    // The two filters differ in action (1 and 3), priority (100 and 200) and expiry, so any value
    // written to both by mistake shows up afterwards.
    MsgFilter first = Filter("subject: alpha", 1, 100);
    first.expires = true;
    first.expiryDays = 10;
    const uint32_t a = set.X().AddFilter(first);
    const uint32_t b = set.X().AddFilter(Filter("subject: beta", 3, 200));
    const MsgFilterIndex index{a, b};
    {
        // One bit is set for each of the two ids in the index, so both filters are being edited.
        EditFilterDlg dialog(nullptr, set.X(), index, testsupport::BitSetOf({0, 1}));
        dialog.Show();
        // No action button is chosen: -1 stands for leaving each filter's action alone.
        EXPECT_EQ(dialog.GetAction(), -1);
        for (int id : {FD_DISABLED, FD_EXTRA_MARK, FD_EXPIRES, FD_RENEW})
            EXPECT_EQ(dialog.GetCheck3State(id), wxCHK_UNDETERMINED) << id;
        EXPECT_EQ(dialog.GetControlText(FD_PRIORITY), "");
        // One text cannot stand for two filters, so it is closed for editing.
        EXPECT_FALSE(Enabled(&dialog, FD_TEXT));
        EXPECT_FALSE(Shown(&dialog, FD_DAYS_LEFT));
        // Expiry controls stay usable: the days are set for all of them or left.
        EXPECT_TRUE(Enabled(&dialog, FD_EXPIRY_DAYS));
        Tick3(&dialog, FD_DISABLED, wxCHK_CHECKED);
        // Validate and then TransferDataFromWindow is the order wxDialog uses for its OK button.
        // Apply comes after them, since the transfer collects what it writes.
        ASSERT_TRUE(dialog.Validate());
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        // The mask names the fields the user has set. With only FC_DISABLED in it, Apply must
        // leave all the others as they were.
        EXPECT_EQ(dialog.GetKnown(), uint32_t(FC_DISABLED));
        dialog.Apply();
    }
    const MsgFilter afterA = set.X().GetFilter(a), afterB = set.X().GetFilter(b);
    EXPECT_TRUE(afterA.disabled);
    EXPECT_TRUE(afterB.disabled);
    // The differences survive: actions 1 and 3, priorities 100 and 200, both texts and the ten
    // days of the first filter.
    EXPECT_EQ(afterA.action, 1);
    EXPECT_EQ(afterB.action, 3);
    EXPECT_EQ(afterA.priority, 100);
    EXPECT_EQ(afterB.priority, 200);
    EXPECT_EQ(afterA.text, "subject: alpha");
    EXPECT_EQ(afterB.text, "subject: beta");
    EXPECT_TRUE(afterA.expires);
    EXPECT_EQ(afterA.expiryDays, 10);
}

TEST_F(FilterDialogsTest, MarkingADeletingMailFilterMakesItFileAndOpensTheFolder)
{
    MsgFiltersView set(1);
    const uint32_t id = set.X().AddFilter(Filter("subject: spam", 0, 300));
    EditFilterDlg dialog(nullptr, set.X(), {id}, testsupport::BitSetOf({0}));
    dialog.Show();
    uitest::Screenshot(&dialog, "DLG_EDITMAILFILTER");
    EXPECT_EQ(dialog.GetAction(), 0);
    // A filter with action 0 deletes, so there is no folder to choose, and training is closed for
    // the same reason.
    EXPECT_FALSE(Enabled(&dialog, FD_FOLDER));
    EXPECT_FALSE(Enabled(&dialog, FD_TRAIN));
    // A deleted message cannot carry a mark. Ticking the box therefore moves the action from 0 to
    // 3, which files, and that opens the folder controls.
    Tick3(&dialog, FD_EXTRA_MARK, wxCHK_CHECKED);
    EXPECT_EQ(dialog.GetAction(), 3);
    EXPECT_TRUE(Enabled(&dialog, FD_FOLDER));
    EXPECT_TRUE(Enabled(&dialog, FD_BROWSE));
    // Deleting again clears the mark and closes the folder controls.
    Choose(&dialog, FD_ACTION0);
    EXPECT_FALSE(dialog.GetCheck(FD_EXTRA_MARK));
    EXPECT_FALSE(Enabled(&dialog, FD_FOLDER));
}

TEST_F(FilterDialogsTest, TheJunkOptionsNeedARealDestination)
{
    MsgFiltersView set(1);
    SetParamString(PRM_EMailFilters_KillDefaults, "");
    AddMailFilterDlg dialog(nullptr, set.X(), false, nullptr, 0, nullptr);
    dialog.Show();
    uitest::Screenshot(&dialog, "DLG_ADDMAILFILTER");
    // Filing is chosen first, because only then does the folder decide whether the junk options
    // are open.
    Choose(&dialog, FD_ACTION3);
    struct Case {
        FolderId folder;
        // Filed comes twice: the second time shows that the options open again after Junk and
        // Trash have closed them.
        bool enabled;
    } cases[] = {{kDlgFiled, true}, {kDlgJunk, false}, {kDlgTrash, false}, {kDlgFiled, true}};
    auto* folder = dynamic_cast<FolderList*>(dialog.FindWindow(FD_FOLDER));
    ASSERT_TRUE(folder);
    for (const Case& c : cases) {
        // The test sends no event of its own here, so the two boxes have to follow the list's
        // change of folder by themselves.
        folder->SetFolder(c.folder);
        EXPECT_EQ(Enabled(&dialog, FD_TRAIN), c.enabled) << c.folder;
        EXPECT_EQ(Enabled(&dialog, FD_CHECK_JUNK), c.enabled) << c.folder;
    }
    // Deleting has no destination at all.
    Choose(&dialog, FD_ACTION0);
    EXPECT_FALSE(Enabled(&dialog, FD_TRAIN));
}

TEST_F(FilterDialogsTest, ATypedPriorityOutlivesActionChangesAnUntouchedOneFollowsTheKind)
{
    MsgFiltersView set(0);
    // The third argument picks the defaults: true takes the kill values and false the watch
    // values.
    AddUsenetFilterDlg dialog(nullptr, set.X(), true, nullptr, 0, NewsDefaults(), true, "Re: Hello there",
                              "Jo <jo@example.com>");
    dialog.Show();
    uitest::Screenshot(&dialog, "DLG_ADDMSGFILTERFROMMSG");
    // The kill defaults: action 1, its priority, the subject without its prefix.
    EXPECT_EQ(dialog.GetAction(), 1);
    EXPECT_EQ(dialog.GetControlText(FD_PRIORITY), "111");
    // The reply prefix is dropped and the field name put in front, so "Re: Hello there" becomes
    // "Subject: Hello there".
    EXPECT_EQ(dialog.GetControlText(FD_TEXT), "Subject: Hello there");
    Choose(&dialog, FD_ACTION3);
    // An untouched priority follows the kind of action: 3 takes the watch value 222, and going to
    // 2 brings back the kill value 111.
    EXPECT_EQ(dialog.GetControlText(FD_PRIORITY), "222");
    Choose(&dialog, FD_ACTION2);
    EXPECT_EQ(dialog.GetControlText(FD_PRIORITY), "111");
    // From here on the number belongs to the user: 333 stays through actions 5 and 0.
    Type(&dialog, FD_PRIORITY, "333");
    Choose(&dialog, FD_ACTION5);
    Choose(&dialog, FD_ACTION0);
    EXPECT_EQ(dialog.GetControlText(FD_PRIORITY), "333");
    // The working filter gets the typed text as a number only in this call, so it is read
    // afterwards.
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetWorkingFilter().priority, 333);
    EXPECT_EQ(dialog.GetWorkingFilter().action, 0);
}

TEST_F(FilterDialogsTest, ANewsFilterFromAMessagePastesWhatTheFolderDefaultsNameInTheLastPasteMode)
{
    MsgFiltersView set(0);
    struct Case {
        bool kill;
        int mode;  // [Filters] AuthorPasteMode
        const char* text;
    } cases[] = {
        {true, MsgFilter::PASTE_ADDRESS, "Subject: Hello there"},  // kill filters paste the subject
        {false, MsgFilter::PASTE_ADDRESS, "From: jo@example.com"},
        {false, MsgFilter::PASTE_NAME, "From: Jo Smith"},
        {false, MsgFilter::PASTE_WHOLE, "From: Jo Smith <jo@example.com>"},
    };
    for (const Case& c : cases) {
        // Set before the dialog is built, so that it opens with this mode, and set again in each
        // round, because the round before left PASTE_WHOLE behind.
        SetParamInt(PRM_Filters_AuthorPasteMode, c.mode);
        AddUsenetFilterDlg dialog(nullptr, set.X(), c.kill, nullptr, 0, NewsDefaults(), true, "Re: Hello there",
                                  "Jo Smith <jo@example.com>");
        dialog.Show();
        EXPECT_EQ(dialog.GetControlText(FD_TEXT), c.text) << c.mode;
        EXPECT_EQ(dialog.GetAction(), c.kill ? 1 : 3) << c.mode;
        // The author's mode chosen now is the one offered next time.
        auto* modes = dynamic_cast<PasteModeComboBox*>(dialog.FindWindow(FD_PASTE_MODE));
        ASSERT_TRUE(modes);
        modes->SelectEnum(MsgFilter::PASTE_WHOLE);
        dialog.Hide();
        // Read while the dialog still exists: hiding it is enough to save the mode.
        EXPECT_EQ(GetParamInt(PRM_Filters_AuthorPasteMode), MsgFilter::PASTE_WHOLE);
    }
}

TEST_F(FilterDialogsTest, ThisMessageOnlyWaitsForApplyNowAndBothAreRemembered)
{
    MsgFiltersView set(1);
    // Starts with the second choice stored as on while the first is off, the one pairing where a
    // box is ticked but disabled.
    SetParamInt(PRM_EMailFilters_ApplyNow, 0);
    SetParamInt(PRM_EMailFilters_ApplyThisMsgOnly, 1);
    MsgFields fields;
    fields.Add("From", "Jo <jo@example.com>");
    {
        AddMailFilterDlg dialog(nullptr, set.X(), true, nullptr, kDlgFiled, &fields);
        dialog.Show();
        EXPECT_TRUE(Shown(&dialog, FD_APPLY_NOW));
        EXPECT_FALSE(Enabled(&dialog, FD_THIS_MESSAGE_ONLY));
        uitest::TickIn(&dialog, FD_APPLY_NOW, true);
        EXPECT_TRUE(Enabled(&dialog, FD_THIS_MESSAGE_ONLY));
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_TRUE(dialog.GetApplyNow());
        // The test never ticks this box. Its tick comes from the stored 1 and counts as soon as
        // "apply now" is on.
        EXPECT_TRUE(dialog.GetApplyThisMessageOnly());
        uitest::TickIn(&dialog, FD_APPLY_NOW, false);
        EXPECT_FALSE(Enabled(&dialog, FD_THIS_MESSAGE_ONLY));
        dialog.Hide();
    }
    // Hiding saved the boxes as they stood last. "Apply now" is 0 after the second click, and the
    // other keeps its 1 although it was disabled at that moment.
    EXPECT_EQ(GetParamInt(PRM_EMailFilters_ApplyNow), 0);
    EXPECT_EQ(GetParamInt(PRM_EMailFilters_ApplyThisMsgOnly), 1);
    // Without a message nothing is applied, so neither box is offered.
    AddMailFilterDlg plain(nullptr, set.X(), true, nullptr, 0, nullptr);
    EXPECT_FALSE(Shown(&plain, FD_APPLY_NOW));
    EXPECT_FALSE(Shown(&plain, FD_THIS_MESSAGE_ONLY));
    EXPECT_FALSE(Shown(&plain, FD_PASTE_FIELD));
}

TEST_F(FilterDialogsTest, AnInvalidTextKeepsTheDialogOpenWithTheParsersOwnWords)
{
    MsgFiltersView set(0);
    AddUsenetFilterDlg dialog(nullptr, set.X(), true, nullptr, 0, NewsDefaults(), false, "", "");
    // The percent signs are there on purpose: if the parser's words quote the text, a box that
    // took them for a format would show something else.
    const std::string text = "subject: {50%s %n";
    dialog.SetControlText(FD_TEXT, text);
    std::string expected;
    // The expected words come from the parser itself, for the same kind of set and the same text,
    // so the test does not break when the wording changes.
    ASSERT_FALSE(CheckFilterText(0, text, expected));
    uitest::BoxRecorder boxes;
    EXPECT_FALSE(dialog.Validate());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, expected);
    // Only the OK button and the exclamation icon are compared; other style bits may be set.
    EXPECT_EQ(boxes.seen[0].style & (wxOK | wxICON_EXCLAMATION), wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(set.X().Count(), 0);
}

TEST_F(FilterDialogsTest, AFullSetRefusesTheAddDialogOneBelowOpensIt)
{
    MsgFiltersView set(0);
    // Filled to one below the limit, 49999 filters with the limit of 50000 that the message names,
    // and added in one call.
    std::vector<MsgFilter> many(size_t(MsgFilters::MaxFilters() - 1), Filter("subject: same", 1, 10));
    set.X().AddFilters(many);
    ASSERT_EQ(set.X().Count(), MsgFilters::MaxFilters() - 1);
    {
        testsupport::ScriptedBoxes boxes;
        // Cancelling adds nothing, so the set still has exactly one free place when the next
        // filter goes in.
        boxes.AnswerDialog("DLG_ADDMSGFILTER", ID_RESULT_CANCEL);
        // Takes no set from the test; it finds the news filters by itself, and these must be the
        // ones filled above for the limit to show.
        AddUsenetFilter(true, FilterSource{});
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].dialogName, "DLG_ADDMSGFILTER");
    }
    set.X().AddFilter(Filter("subject: last", 1, 10));
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11264, ID_RESULT_OK);
    AddUsenetFilter(true, FilterSource{});
    ASSERT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11264});
    EXPECT_NE(boxes.seen[0].text.find("50000"), std::string::npos) << boxes.seen[0].text;
    // The limit message is the only box seen, so the dialog never opened on the full set.
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST_F(FilterDialogsTest, AMailFilterMadeFromAMessageFilesTheSendersNextMail)
{
    MsgFiltersView set(1);
    FilterDefaults watch;
    watch.Load(PRM_EMailFilters_WatchDefaults);
    // Save takes no argument, so the parameter it belongs to is set along with the other fields.
    // All this happens before the dialog is built, which takes its paste and folder from here.
    watch.param = PRM_EMailFilters_WatchDefaults;
    watch.fieldName = "Any-Sender";
    watch.pasteMode = MsgFilter::PASTE_ADDRESS;
    watch.action = 3;
    watch.folder = kDlgFiled;
    watch.Save();
    MsgFields message;
    // Only Reply-To names the sender here, while the later mail has only From. The filter can
    // match both because its field is Any-Sender and not one header.
    message.Add("Reply-To", "\"Jo Smith\" <jo@example.com>");
    message.Add("Subject", "first");

    // The dialog as the user leaves it: the defaults' paste and folder.
    AddMailFilterDlg dialog(nullptr, set.X(), false, nullptr, kDlgFiled, &message);
    // The paste mode keeps the address alone: "Jo Smith" and the angle brackets are gone.
    EXPECT_EQ(dialog.GetControlText(FD_TEXT), "Any-Sender: jo@example.com");
    ASSERT_TRUE(dialog.Validate());
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    // The dialog only prepares the filter; the caller adds it to the set, and only after the
    // transfer has filled it.
    set.X().AddFilter(dialog.GetWorkingFilter());

    // Made after the filter was added, so that the run has it to work with.
    MailMsgFiltersProc run(kDlgTrash);
    MsgFields next;
    next.Add("From", "Jo Smith <jo@example.com>");
    next.Add("Subject", "second");
    FilterDecision decision;
    EXPECT_TRUE(run.Process(next, 1, decision, nullptr));
    EXPECT_EQ(decision.action, 3);
    EXPECT_EQ(decision.folder, kDlgFiled);
    MsgFields other;
    other.Add("From", "someone@else.example");
    // A fresh decision, so that nothing from the match above is carried into the mail of another
    // sender, which no filter may take.
    FilterDecision none;
    EXPECT_FALSE(run.Process(other, 1, none, nullptr));
}

} // namespace filterdialogstest
