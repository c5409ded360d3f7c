// The questions of a follow-up or reply, answered through the modal hook: what each
// answer gives the command, and what each dialog remembers in the parameters.
#include "compose/window/ReplyDialogs.h"

#include "articles/ReplyServices.h"
#include "base/ModalHook.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "tests/compose/IdentityTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"
#include "ui/resources/XmlHandlers.h"
#include "compose/identity/IdentityChoices.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <functional>

namespace {

// Walks wxWidgets' list of top-level windows for a D that is running modally. The IsModal test
// passes over a dialog of the same class that has ended but still exists. Gives null when there is
// none, so callers check the pointer first.
template <class D>
D* Shown()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<D*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

// A missing control gives an empty string, so it shows up as a failed text expectation and not as
// a crash.
std::string LabelOf(wxWindow* window) { return window ? WxToAnsi(window->GetLabel()) : std::string(); }

// Cancel, as Escape or the close box end a dialog.
void Escape(wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); }

// Each test sets answer and then asks its question through m_services. The hook records the
// request, queues answer and runs the dialog, whose modal loop calls answer. That callback reads
// the controls and must end the dialog, or the question never returns. Locals that answer fills by
// reference are ready to check once the question has returned.
class ReplyDialogsTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
        // The access in place is kept for TearDown. It is cleared before Install, and the built
        // archive, with the dialogs' layouts, is chosen after that.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        // The hook captures this fixture, so TearDown has to put the previous one back before the
        // object goes.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            seen.push_back(request);
            // A plain message box has no dialog to run: it is answered with OK at once, and answer
            // is not called for it.
            if (!request.IsModalRun())
                return int(ID_RESULT_OK);
            // Queued before runDialog blocks, so the call is handled inside the dialog's own event
            // loop, when Shown can find it. Called directly here, answer would run before the
            // dialog is up.
            wxTheApp->CallAfter([this] { answer(); });
            return request.runDialog();
        });
        InstallReplyDialogs(m_services);
    }
    void TearDown() override
    {
        // The last row of the poster test leaves this switched on, so it is reset for whatever
        // runs next.
        SetMapiMailEnabled(false);
        SetMessageBoxHook(m_previousBoxes);
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }
    // Personas 1 "Work" (ann@work.example, mail), 2 "News" (news only), 3 "Home"
    // (ann@home.example, mail), 4 "Other" (bob@work.example, mail).
    void UsePersonas()
    {
        Personas personas;
        const struct {
            const char* name;
            const char* address;
            // Bits for the uses of a persona: 1 is mail, 2 is news.
            uint32_t types;
        } specs[] = {{"Work", "ann@work.example", 1},
                     {"News", "ann@news.example", 2},
                     {"Home", "ann@home.example", 1},
                     {"Other", "bob@work.example", 1}};
        // Uids follow the order of adding, so a row's place in specs is its uid. The tests use the
        // numbers 1 to 4 directly and expect 5 for the next persona made, so new rows or another
        // order would change what they mean.
        for (const auto& spec : specs) {
            Persona persona = personas.AddItem();
            persona.SetName(spec.name);
            persona.SetAddress(spec.address);
            persona.SetTypes(spec.types);
        }
        PersonaMgrX::SetPersonas(personas);
    }

    ReplyServices m_services;
    // Must be set before a question is asked, as calling an empty std::function throws. It runs
    // once for each modal dialog and has to close it.
    std::function<void()> answer;
    std::vector<MessageBoxRequest> seen;

private:
    MessageBoxHook m_previousBoxes;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
};

TEST_F(ReplyDialogsTest, ThePosterQuestionGivesTheButtonsAnswer)
{
    struct Case {
        const char* name;
        int button;  // 0: Escape
        bool mapi;
        int answer;
    };
    const Case cases[] = {
        {"mail only", FollowupPosterDlg::ID_MAIL_ONLY, false, FOLLOWUP_POSTER_MAIL_ONLY},
        {"post only", FollowupPosterDlg::ID_POST_ONLY, false, FOLLOWUP_POSTER_POST_ONLY},
        {"post and mail", FollowupPosterDlg::ID_POST_AND_MAIL, false, FOLLOWUP_POSTER_POST_AND_MAIL},
        {"closed", 0, false, FOLLOWUP_POSTER_NONE},
        // Mail through another program cannot go beside a post: that button is off.
        {"mail through another program", FollowupPosterDlg::ID_POST_AND_MAIL, true, FOLLOWUP_POSTER_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMapiMailEnabled(c.mapi);
        bool postAndMail = false;
        answer = [&] {
            auto* dialog = Shown<FollowupPosterDlg>();
            ASSERT_NE(dialog, nullptr);
            // Read while the dialog is still up, and in each row, whichever button the row goes on
            // to press.
            postAndMail = dialog->FindWindow(FollowupPosterDlg::ID_POST_AND_MAIL)->IsEnabled();
            if (c.button == FollowupPosterDlg::ID_MAIL_ONLY)
                uitest::Screenshot(dialog, "DLG_FOLLOWUPPOSTER");
            // A disabled button cannot be pressed, so such a row falls through to Escape. In the
            // last row mapi is true, ID_POST_AND_MAIL is off, the dialog is cancelled and the
            // answer is FOLLOWUP_POSTER_NONE.
            if (c.button && dialog->FindWindow(c.button)->IsEnabled())
                uitest::ClickIn(dialog, c.button);
            else
                Escape(dialog);
        };
        EXPECT_EQ(m_services.askFollowupPoster(), c.answer);
        EXPECT_EQ(postAndMail, !c.mapi);
    }
}

TEST_F(ReplyDialogsTest, TheCrossPostQuestionRemembersTheButtonAndTheChoice)
{
    struct Case {
        const char* name;
        int currentOnly;  // [Message] CurrentGroupOnly before
        int button;       // 0: Escape
        int choice;       // the radio box's value picked first
        int answer;
        // Follows currentOnly as it was before the question: 0 makes ID_ALL the default button, 1
        // makes it ID_CURRENT.
        int defaultButton;
        int action, currentAfter;  // the parameters afterwards
    };
    const Case cases[] = {
        {"all groups", 0, XpostActionDlg::ID_ALL, 2, XPOST_ALL_GROUPS, XpostActionDlg::ID_ALL, 2, 0},
        {"the current group, from now on", 0, XpostActionDlg::ID_CURRENT, 1, XPOST_CURRENT_GROUP,
         XpostActionDlg::ID_ALL, 1, 1},
        {"the last answer is the default", 1, XpostActionDlg::ID_ALL, 0, XPOST_ALL_GROUPS, XpostActionDlg::ID_CURRENT,
         0, 0},
        {"escape saves nothing", 1, 0, 0, XPOST_NONE, XpostActionDlg::ID_CURRENT, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parameters are set again for each row, as the row before may have saved its own.
        // With 2 as the start, a choice of 0 or 1 that gets saved can be told from one that does
        // not.
        SetParamInt(PRM_Message_XpostAction, 2);
        SetParamInt(PRM_Message_CurrentGroupOnly, c.currentOnly);
        std::string text;
        // Values the dialog is not expected to give, so an answer that never ran fails the checks
        // below.
        int preset = -1, defaultButton = 0;
        answer = [&] {
            auto* dialog = Shown<XpostActionDlg>();
            ASSERT_NE(dialog, nullptr);
            text = LabelOf(dialog->FindWindow(XpostActionDlg::ID_TEXT));
            auto* box = dialog->FindControlOf<EnumRadioBox<XpostActionDlg::XPOSTACTION>>(XpostActionDlg::ID_ACTION);
            ASSERT_NE(box, nullptr);
            preset = box->GetSelectedValue();
            wxWindow* item = dialog->GetDefaultItem();
            defaultButton = item ? item->GetId() : 0;
            if (c.button == XpostActionDlg::ID_CURRENT)
                uitest::Screenshot(dialog, "DLG_XPOSTACTION");
            // Picked before Escape too. The last row picks 0 and cancels, and the parameter must
            // still be 2, which shows that the choice is saved only with a button.
            box->SelectValue(c.choice);
            if (c.button)
                uitest::ClickIn(dialog, c.button);
            else
                Escape(dialog);
        };
        // The 3 is the number of newsgroups, looked for again in the dialog's text. In the third
        // row CurrentGroupOnly starts at 1, so ID_CURRENT is the default; choosing 0 and pressing
        // ID_ALL then stores 0 in both parameters.
        EXPECT_EQ(m_services.askXpostAction(3), c.answer);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.back().helpId, XpostActionDlg::kHelpId);
        // Emptied for each row, so that the size check above counts this row's requests alone.
        seen.clear();
        EXPECT_NE(text.find("3 newsgroups"), std::string::npos) << text;
        EXPECT_EQ(preset, 2);
        EXPECT_EQ(defaultButton, c.defaultButton);
        EXPECT_EQ(GetParamInt(PRM_Message_XpostAction), c.action);
        EXPECT_EQ(GetParamInt(PRM_Message_CurrentGroupOnly), c.currentAfter);
    }
}

TEST_F(ReplyDialogsTest, TheNewAddressQuestionOffersTheAddressUnlessThePersonaHasIt)
{
    UsePersonas();
    struct Case {
        const char* name;
        uint32_t pick;  // the persona chosen in the dialog
        bool check;     // the check box as left (when it can be changed)
        bool ok;
        // Whether the check box can be changed after the pick; it is off when the picked persona
        // already has the address.
        bool enabled;
        uint32_t persona;
        bool use;
    };
    const Case cases[] = {
        {"another persona, the address used", 3, true, true, true, 3, true},
        {"the address unchecked", 1, false, true, true, 1, false},
        // That persona has the address already, in another letter case.
        {"the persona with the address", 4, true, true, false, 4, false},
        {"cancelled", 3, true, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamInt(PRM_Message_ReplyNewPersonaAction, 1);
        std::string text, check;
        bool enabled = false, checked = false;
        int preset = -1;
        answer = [&] {
            auto* dialog = Shown<ReplyNewPersonaQueryDlg>();
            ASSERT_NE(dialog, nullptr);
            text = LabelOf(dialog->FindWindow(ReplyNewPersonaQueryDlg::ID_TEXT));
            check = LabelOf(dialog->FindWindow(ReplyNewPersonaQueryDlg::ID_USE_ADDRESS));
            // Taken before another persona is picked: the question starts from persona 1, whose
            // address differs, so the box is expected to be checked.
            checked = dialog->GetCheck(ReplyNewPersonaQueryDlg::ID_USE_ADDRESS);
            auto* box = dialog->FindControlOf<EnumRadioBox<ReplyNewPersonaQueryDlg::REPLYNEWPERSONAACTION>>(
                ReplyNewPersonaQueryDlg::ID_ACTION);
            ASSERT_NE(box, nullptr);
            preset = box->GetSelectedValue();
            auto* choice = dialog->FindControlOf<PersonaChoice>(ReplyNewPersonaQueryDlg::ID_PERSONA);
            ASSERT_NE(choice, nullptr);
            choice->SelectItemData(c.pick);
            // The selection was made in code, so the event a user's pick would send is made by
            // hand; the dialog updates its check box on it.
            wxCommandEvent changed(wxEVT_CHOICE, ReplyNewPersonaQueryDlg::ID_PERSONA);
            changed.SetEventObject(choice);
            choice->GetEventHandler()->ProcessEvent(changed);
            enabled = dialog->FindWindow(ReplyNewPersonaQueryDlg::ID_USE_ADDRESS)->IsEnabled();
            // A disabled box is left alone. In the third row it is off for persona 4, so use must
            // come back false although the row's check is true.
            if (enabled)
                dialog->SetCheck(ReplyNewPersonaQueryDlg::ID_USE_ADDRESS, c.check);
            // The choice below is remembered however the dialog closes.
            box->SelectValue(2);
            if (c.ok)
                uitest::Screenshot(dialog, "DLG_REPLYNEWPERSONAQUERY");
            uitest::ClickIn(dialog, c.ok ? wxID_OK : wxID_CANCEL);
        };
        uint32_t persona = 0;
        bool use = false;
        EXPECT_EQ(m_services.askReplyNewPersona(1, "Bob@Work.Example", persona, use), c.ok);
        EXPECT_NE(text.find("Bob@Work.Example"), std::string::npos) << text;
        EXPECT_NE(check.find("Bob@Work.Example"), std::string::npos) << check;
        EXPECT_TRUE(checked);
        EXPECT_EQ(preset, 1);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(persona, c.persona);
        EXPECT_EQ(use, c.use);
        // Goes from 1 to 2 in the cancelled row as well, unlike the cross-post question, where
        // Escape saves nothing.
        EXPECT_EQ(GetParamInt(PRM_Message_ReplyNewPersonaAction), 2);
    }
}

TEST_F(ReplyDialogsTest, ANewPersonaMadeFromTheQuestionIsChosen)
{
    UsePersonas();
    // Static, so that the creator below can write to it without a capture.
    static std::string s_address;
    // Takes the place of the step that makes a persona: it adds one with the address it was given
    // and returns its uid, which the dialog then selects.
    auto previous = ReplyNewPersonaQueryDlg::SetPersonaCreator(
        [](wxWindow*, uint32_t, uint32_t useBits, const std::string& address) -> uint32_t {
            s_address = address;
            Personas personas;
            // Starts from the four personas in use, so the added one gets uid 5 and the others
            // stay when the set is replaced.
            PersonaMgrX::GetPersonas(personas);
            Persona made = personas.AddItem();
            made.SetName("Made");
            made.SetAddress(address);
            made.SetTypes(useBits);
            const uint32_t uid = made.GetUid();
            PersonaMgrX::SetPersonas(personas);
            return uid;
        });
    // Starts as the opposite of what is expected, as use does below, so a value that was never
    // written fails the test.
    bool enabled = true;
    answer = [&] {
        auto* dialog = Shown<ReplyNewPersonaQueryDlg>();
        ASSERT_NE(dialog, nullptr);
        uitest::ClickIn(dialog, ReplyNewPersonaQueryDlg::ID_CREATE);
        // Read straight after the click: by then the creator has run and the new persona is the
        // one selected.
        enabled = dialog->FindWindow(ReplyNewPersonaQueryDlg::ID_USE_ADDRESS)->IsEnabled();
        uitest::ClickIn(dialog, wxID_OK);
    };
    uint32_t persona = 0;
    bool use = true;
    EXPECT_TRUE(m_services.askReplyNewPersona(1, "new@work.example", persona, use));
    ReplyNewPersonaQueryDlg::SetPersonaCreator(previous);
    EXPECT_EQ(s_address, "new@work.example");
    EXPECT_EQ(persona, 5u);
    // The new persona has the address: nothing is left to switch to.
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(use);
}

TEST_F(ReplyDialogsTest, TheAmbiguousPersonaListShowsTheMatchedMailPersonas)
{
    UsePersonas();
    struct Case {
        const char* name;
        bool replyAll, leaveAll;
        uint32_t pick;
        bool ok;
        uint32_t persona;
        // What the matched set should hold afterwards. Leaving the others' addresses in a reply to
        // all cuts it to the chosen persona, {3}; in the other rows it stays {1, 2, 3}.
        std::set<uint32_t> after;
    };
    const Case cases[] = {
        {"a reply", false, false, 3, true, 3, {1, 2, 3}},
        {"reply to all, the others' addresses left in", true, true, 3, true, 3, {3}},
        {"reply to all, all taken out", true, false, 1, true, 1, {1, 2, 3}},
        {"cancelled", true, true, 3, false, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, since a dialog closed with OK stores what was picked in it.
        SetParamBool(PRM_Message_ShowAllPersonas, false);
        SetParamBool(PRM_Message_LeaveAllPersonasInReply, true);
        std::vector<uint32_t> shown, all;
        uint32_t selected = 0, keptSelected = 0;
        int leaveItem = 0;
        answer = [&] {
            auto* dialog = Shown<AmbiguousReplyPersonaDlg>();
            ASSERT_NE(dialog, nullptr);
            auto* list = dialog->FindControlOf<FListCtrl>(AmbiguousReplyPersonaDlg::ID_LIST);
            ASSERT_NE(list, nullptr);
            // Gives the uids in the order of the rows, read from each row's item data, so the
            // checks cover order as well as content.
            auto rows = [list] {
                std::vector<uint32_t> uids;
                for (long row = 0; row < list->GetItemCount(); ++row)
                    uids.push_back(uint32_t(list->GetItemData(row)));
                return uids;
            };
            shown = rows();
            // The selection before anything is picked: the folder's persona, 3.
            selected = uint32_t(list->GetSelectedData());
            list->SelectItemData(c.pick);
            // Showing every mail persona keeps the one picked.
            auto* showAll = dynamic_cast<wxCheckBox*>(dialog->FindWindow(AmbiguousReplyPersonaDlg::ID_SHOW_ALL));
            ASSERT_NE(showAll, nullptr);
            showAll->SetValue(true);
            // SetValue sends no event, so the toggle is sent by hand to make the dialog fill its
            // list again.
            wxCommandEvent toggled(wxEVT_CHECKBOX, AmbiguousReplyPersonaDlg::ID_SHOW_ALL);
            toggled.SetEventObject(showAll);
            showAll->GetEventHandler()->ProcessEvent(toggled);
            all = rows();
            keptSelected = uint32_t(list->GetSelectedData());
            // The choice about the others' addresses is looked for only in a reply to all. Its
            // preset is read before it is changed.
            if (c.replyAll) {
                FRadioBox* box = FRadioBox::Find(dialog, AmbiguousReplyPersonaDlg::ID_LEAVE);
                ASSERT_NE(box, nullptr);
                leaveItem = box->GetSelectedItemId();
                box->SelectItemId(c.leaveAll ? AmbiguousReplyPersonaDlg::ID_LEAVE_ALL
                                             : AmbiguousReplyPersonaDlg::ID_LEAVE_CHOSEN);
                if (c.ok)
                    uitest::Screenshot(dialog, "DLG_AMBIGUOUSREPLYPERSONAMULTI");
            } else {
                uitest::Screenshot(dialog, "DLG_AMBIGUOUSREPLYPERSONA");
            }
            uitest::ClickIn(dialog, c.ok ? wxID_OK : wxID_CANCEL);
        };
        // Matched: Work, News (no mail use) and Home; the folder's mail persona is Home.
        std::set<uint32_t> matched = {1, 2, 3};
        uint32_t persona = 0;
        EXPECT_EQ(m_services.askAmbiguousPersona(matched, c.replyAll, 3, persona), c.ok);
        // News is matched but has no mail use, so it is left out. Showing all adds Other, 4, which
        // has mail use but was not matched.
        EXPECT_EQ(shown, (std::vector<uint32_t>{1, 3}));
        EXPECT_EQ(all, (std::vector<uint32_t>{1, 3, 4}));
        EXPECT_EQ(selected, 3u);
        // The third row picks 1, so it tells a selection that was kept from one set back to the
        // folder's persona, 3.
        EXPECT_EQ(keptSelected, c.pick);
        EXPECT_EQ(persona, c.persona);
        EXPECT_EQ(matched, c.after);
        if (c.replyAll) {
            EXPECT_EQ(leaveItem, AmbiguousReplyPersonaDlg::ID_LEAVE_ALL);
        }
        // The stored parameters are checked only after OK; the cancelled row checks just the
        // results.
        if (c.ok) {
            EXPECT_TRUE(GetParamBool(PRM_Message_ShowAllPersonas));
            if (c.replyAll) {
                EXPECT_EQ(GetParamBool(PRM_Message_LeaveAllPersonasInReply), c.leaveAll);
            }
        }
    }
}

TEST_F(ReplyDialogsTest, TheRadioBoxesAreTheRegisteredEnumerations)
{
    // Built by their layouts' class names: each item id carries its value.
    answer = [] {
        auto* dialog = Shown<XpostActionDlg>();
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->FindControlOf<EnumRadioBox<XpostActionDlg::XPOSTACTION>>(XpostActionDlg::ID_ACTION);
        ASSERT_NE(box, nullptr);
        for (unsigned n = 0; n < 3; ++n) {
            // Ids and values run in step: 8275 carries 0, 8276 carries 1 and 8277 carries 2.
            EXPECT_EQ(box->GetItemId(n), int(8275 + n));
            EXPECT_EQ(box->GetItemValue(n), int(n));
        }
        Escape(dialog);
    };
    // The result is not looked at: the dialog is asked for only so that answer can inspect its
    // radio box.
    m_services.askXpostAction(2);
    answer = [] {
        auto* dialog = Shown<ReplyNewPersonaQueryDlg>();
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->FindControlOf<EnumRadioBox<ReplyNewPersonaQueryDlg::REPLYNEWPERSONAACTION>>(
            ReplyNewPersonaQueryDlg::ID_ACTION);
        ASSERT_NE(box, nullptr);
        for (unsigned n = 0; n < 3; ++n) {
            // The same rule with another base: 8962 to 8964 carry 0 to 2.
            EXPECT_EQ(box->GetItemId(n), int(8962 + n));
            EXPECT_EQ(box->GetItemValue(n), int(n));
        }
        Escape(dialog);
    };
    // Needed only as places for the results; the dialog is cancelled and neither is checked.
    uint32_t persona = 0;
    bool use = false;
    m_services.askReplyNewPersona(0, "a@b.example", persona, use);
}

} // namespace
