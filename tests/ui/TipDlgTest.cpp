// Tips and questions the user can silence: silenced ids answer OK unseen through every
// entry point, the box records the tip id (and a question's help id), texts show '&'
// literally and an ownerless tip sits over the main window.
#include "settings/Params.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

namespace {

// What RunTip notes down while the dialog is still open, because the action then closes it. When
// no dialog opens nothing here is written, so a check that shown is false needs a fresh object.
struct TipSeen {
    bool shown = false;
    std::string label;  // the text control's label as set (mnemonic form)
    wxWindow* parent = nullptr;
};

// Runs the call; a tip dialog that opens is handed to the action, which closes it.
int RunTip(const std::function<int()>& call, const std::function<void(TipDlg&)>& act, TipSeen& seen)
{
    bool pending = true;
    // Queued before the call because the call blocks in the dialog's modal loop, and it is that
    // loop which then runs this block. The block holds references to locals of RunTip, so it has
    // to run before RunTip returns.
    wxTheApp->CallAfter([&] {
        pending = false;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* tip = dynamic_cast<TipDlg*>(window);
            if (!tip || !tip->IsModal())
                continue;
            seen.shown = true;
            if (auto* label = tip->FindControlOf<wxStaticText>(TipDlg::ID_TEXT))
                seen.label = WxToAnsi(label->GetLabel());
            seen.parent = tip->GetParent();
            act(*tip);
            return;
        }
    });
    int result = call();
    // For a silenced tip the call returns with the block above still queued. Pumping for up to 5
    // seconds lets it run here, find no dialog and clear pending, rather than during a later call.
    wxMilliClock_t deadline = wxGetLocalTimeMillis() + 5000;
    while (pending && wxGetLocalTimeMillis() < deadline)
        uitest::Pump(5);
    EXPECT_FALSE(pending);
    return result;
}

// Closes the tip with the given button after setting the box, since the tick has to be in place
// when the dialog ends. OK ends the modal loop directly; Yes and No go to the dialog as a button
// event, and the tests expect ID_RESULT_YES or ID_RESULT_NO back for them.
void Click(TipDlg& tip, int id, bool tick)
{
    tip.SetCheck(TipDlg::ID_DONT_SHOW_AGAIN, tick);
    if (id == wxID_OK) {
        tip.EndModal(wxID_OK);  // OK closes it as any dialog
        return;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(tip.FindControl(id));
    tip.ProcessWindowEvent(click);
}

// The list of silenced ids is a parameter that outlives a single test, so each test starts with it
// empty and puts the old value back afterwards. A tip silenced by one test would otherwise not
// open in the next.
class TipDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_saved = GetParamString(PRM_Misc_DisabledTips);
        SetParamString(PRM_Misc_DisabledTips, "");
    }
    void TearDown() override { SetParamString(PRM_Misc_DisabledTips, m_saved); }
    std::string m_saved;
};

} // namespace

// Where the two ids differ, the help id is 9 and the tip id 42. As 9 is not in the list, it is the
// tip id alone that silences the call.
TEST_F(TipDialogs, SilencedIdsAnswerOkWithoutAWindowThroughEveryEntryPoint)
{
    SetParamString(PRM_Misc_DisabledTips, "3,042");  // fields are numbers: 042 is 42
    for (int kind : {int(TIP_KIND_INFO), int(TIP_KIND_QUERY), 7}) {
        const std::function<int()> calls[] = {
            [&] { return RunTipDlg(nullptr, GenericTipLayout(kind), 42, 42, "text"); },
            [&] { return RunTipDlgSimple(nullptr, GenericTipLayout(kind), 42); },
            [&] { return RunTipDlgNoText(nullptr, GenericTipLayout(kind), 9, 42); },
            [&] { return RunTipDlgF(nullptr, GenericTipLayout(kind), 9, 42, "%d files", 3); },
            [&] { return RunGenericTip(nullptr, kind, 9, 42, "text"); },
            [&] { return ShowTipDlg(nullptr, kind, 9, 42, 13383); },
            [&] { return ShowGenericTipF(nullptr, kind, 9, 42, "%s", "text"); },
            [&] { return ShowTip(42); },
        };
        int n = 0;
        for (const auto& call : calls) {
            TipSeen seen;
            // Should a dialog open after all, the action closes it with Cancel, so the test fails
            // instead of hanging in the modal loop.
            EXPECT_EQ(RunTip(call, [](TipDlg& tip) { tip.EndModal(wxID_CANCEL); }, seen), ID_RESULT_OK)
                << kind << " " << n;
            EXPECT_FALSE(seen.shown) << kind << " " << n;
            ++n;
        }
    }
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "3,042");
}

// The list grows from empty to 42, then to 42,7, stays so for the silenced repeat, becomes
// 42,7,30,31 after the ticked question and keeps that after the unticked one. Each step builds on
// the one before, so their order matters.
TEST_F(TipDialogs, TheTickedBoxSilencesTheTipOnceAndAQuestionAlsoItsHelpId)
{
    TipSeen seen;
    auto okTicked = [](TipDlg& tip) { Click(tip, wxID_OK, true); };
    EXPECT_EQ(RunTip([] { return RunGenericTip(nullptr, TIP_KIND_INFO, 42, 42, "first"); }, okTicked, seen), wxID_OK);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "42");
    EXPECT_EQ(RunTip([] { return RunGenericTip(nullptr, TIP_KIND_INFO, 7, 7, "second"); }, okTicked, seen), wxID_OK);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "42,7");
    // A separate record, because seen.shown is already true from the two tips above.
    TipSeen again;
    EXPECT_EQ(RunTip([] { return RunGenericTip(nullptr, TIP_KIND_INFO, 42, 42, "first"); }, okTicked, again),
              ID_RESULT_OK);
    EXPECT_FALSE(again.shown);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "42,7");

    // A question closed with No (or Yes) while ticked: the help id, then the tip id.
    EXPECT_EQ(RunTip([] { return RunGenericTip(nullptr, TIP_KIND_QUERY, 30, 31, "ask"); },
                     [](TipDlg& tip) { Click(tip, wxID_NO, true); }, seen),
              ID_RESULT_NO);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "42,7,30,31");
    // Unticked, nothing is recorded.
    EXPECT_EQ(RunTip([] { return RunGenericTip(nullptr, TIP_KIND_QUERY, 50, 51, "ask"); },
                     [](TipDlg& tip) { Click(tip, wxID_YES, false); }, seen),
              ID_RESULT_YES);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "42,7,30,31");
}

// The generic question's own buttons: Yes answers OK and No Cancel, so that a caller
// that takes OK for yes (as a silenced question answers) hears the user's Yes.
TEST_F(TipDialogs, TheGenericQuestionsYesButtonAnswersOkAndNoCancel)
{
    struct Case {
        const char* label;
        int answer;
    } cases[] = {{"&Yes", ID_RESULT_OK}, {"&No", ID_RESULT_CANCEL}};
    for (const Case& c : cases) {
        TipSeen seen;
        int result = RunTip([] { return ShowTipDlg(nullptr, TIP_KIND_QUERY, 12186, 12186, 12186); },
                            [&c](TipDlg& tip) {
                                wxWindow* button = nullptr;
                                // The button is looked up by its label, so the test does not rely
                                // on which id the layout gives to Yes or No.
                                for (int id : {wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO})
                                    if (wxWindow* w = tip.FindControl(id); w && WxToAnsi(w->GetLabel()) == c.label)
                                        button = w;
                                if (!button) {
                                    ADD_FAILURE() << "no button " << c.label;
                                    tip.EndModal(wxID_ABORT);
                                    return;
                                }
                                // Sent with the button's own id and started at the button, from
                                // where a command event travels up to the dialog, as with a real
                                // click.
                                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                                click.SetEventObject(button);
                                button->GetEventHandler()->ProcessEvent(click);
                            },
                            seen);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(result, c.answer) << c.label;
    }
}

TEST_F(TipDialogs, TextsShowAmpersandsAndFormatTheirArguments)
{
    auto cancel = [](TipDlg& tip) { tip.EndModal(wxID_CANCEL); };
    TipSeen seen;
    RunTip([] { return RunGenericTip(nullptr, TIP_KIND_INFO, 60, 60, "Tom & Jerry"); }, cancel, seen);
    EXPECT_EQ(seen.label, "Tom && Jerry");  // no mnemonic: the ampersand itself shows
    // Here the layout is named directly and the call fills in the arguments: 3 and "five" turn "%d
    // of %s" into "3 of five".
    RunTip([] { return RunTipDlgF(nullptr, "DLG_GENERICTIPQUERY", 61, 61, "%d of %s", 3, "five"); }, cancel, seen);
    EXPECT_EQ(seen.label, "3 of five");
    RunTip([] { return ShowTipDlg(nullptr, TIP_KIND_INFO, 62, 62, 11285, "/tmp/x"); }, cancel, seen);
    EXPECT_EQ(seen.label, "/tmp/x already exists. Do you want to replace it?");
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "");
}

TEST_F(TipDialogs, AnOwnerlessTipSitsOverTheMainWindow)
{
    static wxFrame* s_main = nullptr;
    s_main = new wxFrame(nullptr, wxID_ANY, "main");
    s_main->Show();
    MainWindowHook previous = SetTipMainWindowHook([]() -> wxWindow* { return s_main; });
    TipSeen seen;
    RunTip([] { return ShowGenericTipF(nullptr, TIP_KIND_INFO, 70, 70, "%s", "over the main window"); },
           [](TipDlg& tip) { tip.EndModal(wxID_OK); }, seen);
    EXPECT_EQ(seen.parent, s_main);
    // A given parent is kept.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other");
    RunTip([&] { return RunGenericTip(other, TIP_KIND_INFO, 71, 71, "over the other"); },
           [](TipDlg& tip) { tip.EndModal(wxID_OK); }, seen);
    EXPECT_EQ(seen.parent, other);
    // The hook goes back before the frames are destroyed, so that it cannot hand out a window on
    // its way to deletion.
    SetTipMainWindowHook(previous);
    other->Destroy();
    s_main->Destroy();
    s_main = nullptr;
    // Destroy only queues a top-level window for deletion; the pumping gives that a chance to
    // happen before the next test.
    uitest::Pump(20);
}

// The two generic layouts as callers show them, for the screenshots.
TEST(AuthoredLayouts, TheGenericTipsAsCallersShowThem)
{
    // This test does not use the TipDialogs fixture, so it loads the archive and saves, empties
    // and restores the list of silenced ids itself.
    uitest::UseBuiltArchive();
    std::string savedTips = GetParamString(PRM_Misc_DisabledTips);
    SetParamString(PRM_Misc_DisabledTips, "");
    SetAppTitleHook([] { return std::string("Pelbo"); });
    for (int kind : {int(TIP_KIND_INFO), int(TIP_KIND_QUERY)}) {
        TipSeen seen;
        RunTip([kind] {
                   return RunGenericTip(nullptr, kind, 80, 80,
                                        kind == TIP_KIND_QUERY
                                            ? "Do you want to mark all messages in this folder as read?"
                                            : "New messages are downloaded in the background. You can go on "
                                              "reading while Pelbo works.");
               },
               [kind](TipDlg& tip) {
                   EXPECT_TRUE(tip.HasControl(TipDlg::ID_DONT_SHOW_AGAIN));
                   for (int id : kind == TIP_KIND_QUERY ? std::vector<int>{wxID_OK, wxID_CANCEL} : std::vector<int>{wxID_OK})
                       EXPECT_TRUE(tip.HasControl(id)) << kind << " " << id;
                   EXPECT_EQ(WxToAnsi(tip.GetTitle()), "Pelbo");
                   // Returns at once unless PELBO_SCREENSHOT_DIR is set. Otherwise it pumps events
                   // and grabs the screen, so it has to run while the dialog is still open.
                   uitest::Screenshot(&tip, GenericTipLayout(kind));
                   tip.EndModal(wxID_CANCEL);
               },
               seen);
        EXPECT_TRUE(seen.shown);
    }
    SetAppTitleHook(nullptr);
    SetParamString(PRM_Misc_DisabledTips, savedTips);
}
