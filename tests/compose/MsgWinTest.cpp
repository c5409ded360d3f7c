// The composition window under Xvfb: the rows each kind opens with, the focus, the
// title, the row toggles and go-to commands, adding addresses, the keyboard order and
// shortcuts, the editor settings and what a change of settings does.
#include "tests/compose/MsgWinFixture.h"

#include "addressbook/store/ZabMgr.h"
#include "compose/window/MsgWinSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/ClickKeyOrder.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Controls.h"

#include <fstream>
#include <wx/uiaction.h>

namespace msgwintest {

// Starts from a message without subject or recipient and follows one window from opening to
// destruction. Each state is read twice where it can be, from the control and from the menu, since
// a command must be greyed in both places.
TEST_F(MsgWinTest, AMailWindowOpensWithItsRowsAndTheFocusInTo)
{
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    EXPECT_TRUE(window->IsMail());
    for (int id : {IDC_TO, IDC_SUBJECT, IDC_CC, IDC_BCC, IDC_FROM, IDC_PERSONA, IDC_SIGNATURE})
        EXPECT_TRUE(Visible(client, id)) << id;
    // Other fields are off by default; the advice line waits for the advisor.
    EXPECT_FALSE(Visible(client, IDC_OTHER_FIELDS));
    EXPECT_FALSE(Visible(client, IDC_ADVISOR));
    EXPECT_FALSE(client->HasControl(IDC_NEWSGROUPS));
    EXPECT_TRUE(FocusOn(client, IDC_TO));
    EXPECT_TRUE(Enabled(client, IDC_SUBJECT));
    EXPECT_FALSE(Enabled(client, IDC_SEND_NOW));
    EXPECT_FALSE(Enabled(client, IDC_SEND_LATER));
    EXPECT_TRUE(Enabled(client, IDC_CLOSE));
    // What is not built yet is greyed, never silent.
    EXPECT_FALSE(Enabled(client, IDC_PICK_FIRST));
    // The attachment button in the form its row asks for.
    const bool buttons = client->GetRows().IsVisible(ROW_BUTTONS);
    // The large and the small attachment button exclude each other: with the button row shown the
    // large one is visible and enabled and the small one neither, and with the row hidden it is
    // the other way round. The row's state is read, not assumed, so the checks hold for either
    // default.
    EXPECT_EQ(Enabled(client, IDC_ATTACH_LARGE), buttons);
    EXPECT_EQ(Visible(client, IDC_ATTACH_LARGE), buttons);
    EXPECT_EQ(Enabled(client, IDC_ATTACH_SMALL), !buttons);
    EXPECT_EQ(Visible(client, IDC_ATTACH_SMALL), !buttons);
    EXPECT_FALSE(MenuState(client, CM_MSGPICKADDRESSES).first);
    // The speller checks the body in the message's language.
    EXPECT_EQ(MenuState(client, CM_CHECKSPELLING).first, !client->GetEditor()->GetSpellLanguage().empty());
    // Saving and the properties need no recipient; sending does.
    EXPECT_TRUE(Enabled(client, IDC_SAVE));
    EXPECT_TRUE(Enabled(client, IDC_PROPERTIES));
    for (int id : {CM_ARTICLESENDNOW, CM_ARTICLEQUEUE})
        EXPECT_FALSE(MenuState(client, id).first) << id;
    // CanSend is the rule behind the greyed buttons and commands above: with no recipient in any
    // field it stays false, although the body already has text.
    EXPECT_FALSE(client->CanSend());
    // The body is the message's text.
    EXPECT_EQ(client->GetBodyBuffer().Text(), "Body text\r\n");
    // Opening enters the window in the map and adds one subscriber to the address book. Both are
    // checked again after the window is destroyed, when neither may be left.
    EXPECT_EQ(MsgWinMap::Get().LastWindow(), window);
    EXPECT_EQ(book.subscribers.size(), 1u);

    // The title follows the Subject.
    EXPECT_EQ(WxToAnsi(window->GetTitle()), Resources::GetString(10643));
    // SetValue sends a text event, unlike ChangeValue, and the title is updated while that event
    // is handled. It can therefore be compared at once, without running the event loop.
    client->FindControlOf<wxTextCtrl>(IDC_SUBJECT)->SetValue("Lunch on Friday");
    EXPECT_EQ(WxToAnsi(window->GetTitle()), "Lunch on Friday");
    // An emptied Subject must bring back the string a new window starts with, not leave the last
    // title or an empty one.
    client->FindControlOf<wxTextCtrl>(IDC_SUBJECT)->SetValue("");
    EXPECT_EQ(WxToAnsi(window->GetTitle()), Resources::GetString(10643));
    // A recipient makes it sendable.
    EXPECT_FALSE(client->IsModified());
    auto* to = client->FindControlOf<wxTextCtrl>(IDC_TO);
    to->SetValue("ann@example.com");
    EXPECT_TRUE(client->CanSend());
    EXPECT_TRUE(Enabled(client, IDC_SEND_NOW));
    EXPECT_TRUE(Enabled(client, IDC_SEND_LATER));
    for (int id : {CM_ARTICLESENDNOW, CM_ARTICLEQUEUE})
        EXPECT_TRUE(MenuState(client, id).first) << id;
    // SetValue leaves the control's own modified flag clear, because wxWidgets counts the text as
    // set by the program. The flag has to be set by hand before IsModified can be expected to
    // report an edit.
    to->MarkDirty(); // as typing leaves it
    EXPECT_TRUE(client->IsModified());

    // Destroy may only queue the window for deletion, and the idle pass then carries it out. The
    // map and the book's subscribers can be checked only after that pass.
    window->Destroy();
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(MsgWinMap::Get().IsEmpty());
    EXPECT_TRUE(book.subscribers.empty());
}

TEST_F(MsgWinTest, ANewsWindowOpensWithTheFocusInNewsgroups)
{
    // Switches off the Cc row for news before the window opens, because the rows are chosen on
    // opening. Bcc keeps its own setting, so the checks below see To and Bcc but no Cc.
    SetParamBool(PRM_Message_ShowCcNews, false);
    MsgWin* window = OpenNew(false, {{"Subject", "Question"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    EXPECT_FALSE(window->IsMail());
    EXPECT_TRUE(FocusOn(client, IDC_NEWSGROUPS));
    EXPECT_TRUE(Visible(client, IDC_TO));
    EXPECT_FALSE(Visible(client, IDC_CC));
    EXPECT_TRUE(Visible(client, IDC_BCC));
    // HasControl asks whether the control exists at all, which says more than Visible: a news
    // window is built without the advice line, not with a hidden one.
    EXPECT_FALSE(client->HasControl(IDC_ADVISOR));
    EXPECT_EQ(WxToAnsi(window->GetTitle()), "Question");
    EXPECT_EQ(client->FindControlOf<wxTextCtrl>(IDC_SUBJECT)->GetValue(), "Question");
    // Typing newsgroups makes it sendable (the buttons wait for sending itself).
    client->FindControlOf<wxTextCtrl>(IDC_NEWSGROUPS)->SetValue("alt.test");
    // A newsgroup alone is enough to send: To, Cc and Bcc are all empty here.
    EXPECT_TRUE(client->CanSend());
}

TEST_F(MsgWinTest, WithTheSystemMailClientNewsHasNoMailRowsAndMailOpensNoWindow)
{
    // The switch must be on before the windows are opened. The news message asks for To, Cc and
    // Bcc in its own display header, so the test also shows that the system mail client outweighs
    // that request.
    MapiMgrX::SetMapiEnabled(true);
    MapiMgrX::SetSendHandler(&RecordMapiSend);
    MsgWin* news = OpenNew(false, {{"X-Pelbo-Display-Fields", "To,Cc,Bcc"}});
    ASSERT_NE(news, nullptr);
    MsgWinClient* client = news->GetMsgClient();
    for (int id : {IDC_TO, IDC_CC, IDC_BCC})
        EXPECT_FALSE(Visible(client, id)) << id;
    // MenuState returns two flags, enabled first and checked second. The three mail rows are
    // neither, so the user can't bring them back by hand; the button row below is still both,
    // which shows that just the mail rows are locked.
    for (int id : {CM_SHOWEMAILTO, CM_SHOWCC, CM_SHOWBCC})
        EXPECT_EQ(MenuState(client, id), (std::pair<bool, bool>{false, false})) << id;
    EXPECT_EQ(MenuState(client, CM_SHOWBUTTONS), (std::pair<bool, bool>{true, true}));

    Ptr<MsgFields> fields(new MsgFields);
    fields->Set(MsgField::To, "bob@example.com", 0);
    // With the system mail client on, opening a mail message hands it to the send handler and
    // returns null. The handler has counted one send, and the map still holds the news window
    // alone.
    EXPECT_EQ(MsgWin::Open(true, fields, Ptr<std::string>(new std::string), 0), nullptr);
    EXPECT_EQ(g_mapiSends, 1);
    EXPECT_EQ(MsgWinMap::Get().Windows().size(), 1u);
}

// After the Subject was typed, a real click into the body sends the keys that follow
// it to the body: 50 ms later, and at once when a change of the keymap after the
// Subject's keys keeps the window manager busy and it holds the click back meanwhile
// (the keys reach the program before the click then).
TEST_F(MsgWinTest, AClickIntoTheBodyTakesTheKeysThatFollowIt)
{
    // Installed as the program does at its start, and removed again.
    struct Installed {
        // Constructor and destructor pair the two calls, so the click order is removed again even
        // when a failed ASSERT returns from the middle of the test.
        Installed() { InstallClickKeyOrder(); }
        ~Installed() { RemoveClickKeyOrder(); }
    } installed;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the window manager holds the click" : "the click goes through at once");
        MsgWin* window = OpenNew(true);
        ASSERT_NE(window, nullptr);
        MsgWinClient* client = window->GetMsgClient();
        // The simulator works on the real pointer and keyboard of the display, so its keys go to
        // whichever window is active. The frame must be active before the first click, or the text
        // would go elsewhere.
        m_frame->Raise();
        ASSERT_TRUE(uitest::PumpUntil([&] { return m_frame->IsActive(); }));
        auto* subject = client->FindControlOf<wxTextCtrl>(IDC_SUBJECT);
        MsgEdit* body = client->GetEditor();
        ASSERT_NE(subject, nullptr);
        ASSERT_NE(body, nullptr);
        wxUIActionSimulator input;
        const auto pointAt = [&](wxWindow* target) {
            // Aims 20 pixels in from the left edge at half the height. A control at (100, 200)
            // that is 300 pixels high is hit at (120, 350). The short pump lets the pointer's
            // motion arrive before the click that follows.
            input.MouseMove(target->GetScreenRect().GetLeftTop() + wxPoint(20, target->GetSize().y / 2));
            uitest::Pump(30);
        };
        pointAt(subject);
        input.MouseClick();
        ASSERT_TRUE(FocusOn(client, IDC_SUBJECT));
        input.Text("Lunch");
        // Waits until the whole word has arrived. Otherwise keys still under way from this step
        // could mix with those typed after the click into the body.
        ASSERT_TRUE(uitest::PumpUntil([&] { return subject->GetValue() == "Lunch"; })) << subject->GetValue();
        pointAt(body);
        if (held) {
            ASSERT_TRUE(uitest::ChangeKeymapAndBack());
            // From here to the end of the block this object grabs the clicks in place of a window
            // manager. The grab is confirmed before clicking, because without it the click would
            // go straight through and this pass would repeat the first one.
            uitest::ClickHoldingManager manager(m_frame);
            ASSERT_TRUE(manager.IsGrabbing());
            input.MouseClick();
            ASSERT_TRUE(manager.WaitForHeldPress());
            // Typed while the press is still held, so these keys reach the program ahead of the
            // click. LetThrough then releases the press, and the keys must still end up in the
            // body.
            input.Text("soon");
            manager.LetThrough();
        } else {
            input.MouseClick();
            uitest::Pump(50);
            input.Text("soon");
        }
        EXPECT_TRUE(uitest::PumpUntil([&] { return client->GetBodyBuffer().Text().find("soon") != std::string::npos; }))
            << client->GetBodyBuffer().Text();
        // The keys must have moved, not been copied: a Subject of "Lunchsoon", or one with a few
        // extra letters, would mean that some of them went to the old focus.
        EXPECT_EQ(subject->GetValue().ToStdString(), "Lunch");
        EXPECT_TRUE(FocusOn(client, IDC_BODY));
        window->Destroy();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(MsgWinTest, HidingTheFocusedRowMovesTheFocusAndStoresTheDefault)
{
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Subject", "Hi"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // The focus is put into Cc on purpose, since a hidden control can't keep it. Hiding the row
    // must find it a new place, which is the Subject in this message.
    client->FindControl(IDC_CC)->SetFocus();
    ASSERT_TRUE(FocusOn(client, IDC_CC));
    EXPECT_EQ(MenuState(client, CM_SHOWCC), (std::pair<bool, bool>{true, true}));
    EXPECT_TRUE(Command(client, CM_SHOWCC));
    EXPECT_FALSE(Visible(client, IDC_CC));
    EXPECT_TRUE(FocusOn(client, IDC_SUBJECT));
    // The toggle also writes the setting for mail windows. That is why the next window opens
    // without Cc, although nothing else was told of the change.
    EXPECT_FALSE(GetParamBool(PRM_Message_ShowCcMail));
    EXPECT_EQ(MenuState(client, CM_SHOWCC), (std::pair<bool, bool>{true, false}));

    MsgWin* next = OpenNew(true);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(Visible(next->GetMsgClient(), IDC_CC));
    EXPECT_EQ(MsgWinMap::Get().LastWindow(), next);

    // The go-to command shows it for this message only and selects its text.
    next->GetMsgClient()->FindControlOf<wxTextCtrl>(IDC_CC)->ChangeValue("cc@example.com");
    // Unlike the toggle, the go-to command leaves the stored setting false. The row is recorded as
    // shown for this message instead, so a window opened later would still follow the setting.
    EXPECT_TRUE(Command(next->GetMsgClient(), CM_GOTOCC));
    EXPECT_TRUE(Visible(next->GetMsgClient(), IDC_CC));
    EXPECT_TRUE(FocusOn(next->GetMsgClient(), IDC_CC));
    EXPECT_FALSE(GetParamBool(PRM_Message_ShowCcMail));
    EXPECT_TRUE(next->GetMsgClient()->GetRows().IsShownForMessage(ROW_CC));
}

TEST_F(MsgWinTest, AllFieldsShowsEveryFieldRowAndLocksTheirToggles)
{
    // Bcc is off in the settings so that its row can come only from the message's display header.
    // With "Bcc,+" both Bcc and the other fields appear, yet the all-fields box stays clear; with
    // "*" further down the box is ticked as well.
    SetParamBool(PRM_Message_ShowBccMail, false);
    MsgWin* window = OpenNew(true, {{"X-Pelbo-Display-Fields", "Bcc,+"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    EXPECT_TRUE(Visible(client, IDC_BCC));
    EXPECT_TRUE(Visible(client, IDC_OTHER_FIELDS));
    EXPECT_FALSE(client->FindControlOf<wxCheckBox>(IDC_ALL_FIELDS)->GetValue());

    MsgWin* all = OpenNew(true, {{"X-Pelbo-Display-Fields", "*"}});
    ASSERT_NE(all, nullptr);
    MsgWinClient* allClient = all->GetMsgClient();
    for (int id : {IDC_CC, IDC_BCC, IDC_OTHER_FIELDS})
        EXPECT_TRUE(Visible(allClient, id)) << id;
    EXPECT_TRUE(allClient->FindControlOf<wxCheckBox>(IDC_ALL_FIELDS)->GetValue());
    EXPECT_EQ(MenuState(allClient, CM_ALLFIELDS), (std::pair<bool, bool>{true, true}));
    // While all fields are shown the single toggles are greyed, as they would have no effect on
    // rows that are shown anyway. Turning all fields off below enables them again.
    for (int id : {CM_SHOWCC, CM_SHOWBCC, CM_SHOWOTHERFIELDS})
        EXPECT_FALSE(MenuState(allClient, id).first) << id;
    // Turning all fields off falls back to the settings, not to the rows last seen: Bcc disappears
    // because its setting was made false at the start.
    EXPECT_TRUE(Command(allClient, CM_ALLFIELDS));
    EXPECT_FALSE(Visible(allClient, IDC_BCC));
    EXPECT_FALSE(allClient->FindControlOf<wxCheckBox>(IDC_ALL_FIELDS)->GetValue());
    EXPECT_TRUE(MenuState(allClient, CM_SHOWBCC).first);
}

TEST_F(MsgWinTest, FocusFieldAndAddToField)
{
    MsgWin* window = OpenNew(true, {{"Organization", "Example Ltd"}, {"Keywords", "lunch"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // Organization has no row of its own, so the call returns the id of the other-fields list,
    // makes the list visible and selects the field's line in it.
    EXPECT_EQ(window->FocusField(MsgField::FindId("Organization")), IDC_OTHER_FIELDS);
    auto* list = client->FindControlOf<wxListCtrl>(IDC_OTHER_FIELDS);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsShown());
    const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(list->GetItemText(selected), "Organization");
    EXPECT_EQ(list->GetItemText(selected, 1), "Example Ltd");

    // Moving the focus to a field, and even revealing its row, does not count as a change to the
    // message. Adding an address below does.
    EXPECT_FALSE(client->IsModified());
    // An unknown field falls to To. The second address must then be appended behind the first, not
    // replace it, which the comparison of the two positions checks.
    window->AddToField(MsgField::Unknown, "ann@example.com", true);
    window->AddToField(MsgField::To, "Bob <bob@example.com>", true);
    const std::string to = WxToAnsi(client->FindControlOf<wxTextCtrl>(IDC_TO)->GetValue());
    EXPECT_NE(to.find("ann@example.com"), std::string::npos) << to;
    EXPECT_NE(to.find("Bob <bob@example.com>"), std::string::npos) << to;
    EXPECT_LT(to.find("ann@"), to.find("Bob"));
    EXPECT_TRUE(client->IsModified());
    EXPECT_TRUE(client->CanSend());
    // The text in the control and the field kept by the client must agree, because sending and
    // saving need the message's fields, not only what is on the screen.
    EXPECT_EQ(client->GetFields().Get(MsgField::To), to);
}

TEST_F(MsgWinTest, ComposeToOpensAWindowOrAddsToTheFirst)
{
    // No window is open yet, so this creates a mail window with the address in the field named.
    // The later call finds that window and returns the same pointer, the map still holding one,
    // and its unknown field again means To.
    MsgWin* opened = MsgWin::ComposeTo(MsgField::Cc, "carol@example.com", true);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsMail());
    EXPECT_EQ(opened->GetMsgClient()->FindControlOf<wxTextCtrl>(IDC_CC)->GetValue(), "carol@example.com");
    EXPECT_EQ(MsgWinMap::Get().Windows().size(), 1u);

    MsgWin* again = MsgWin::ComposeTo(MsgField::Unknown, "dan@example.com", false);
    EXPECT_EQ(again, opened);
    EXPECT_EQ(MsgWinMap::Get().Windows().size(), 1u);
    EXPECT_EQ(opened->GetMsgClient()->FindControlOf<wxTextCtrl>(IDC_TO)->GetValue(), "dan@example.com");
}

TEST_F(MsgWinTest, ShortcutsFollowTheToLabelSetting)
{
    // Either letter is tried as the starting value, and the setting is flipped while the window is
    // open. With false the label goes from "&To:" to "T&o:", and with true the other way. Each
    // round writes the setting anew, so the flip does not carry over.
    for (bool accelO : {false, true}) {
        SCOPED_TRACE(accelO);
        SetParamBool(PRM_Message_ToAccelIsO, accelO);
        MsgWin* window = OpenNew(false);
        ASSERT_NE(window, nullptr);
        MsgWinClient* client = window->GetMsgClient();
        EXPECT_EQ(client->GetControlText(IDC_TO_LABEL), accelO ? "T&o:" : "&To:");
        std::vector<std::pair<int, int>> entries;
        for (const wxAcceleratorEntry& entry : client->GetAccelerators()) {
            EXPECT_EQ(entry.GetFlags(), wxACCEL_ALT);
            entries.emplace_back(entry.GetKeyCode(), entry.GetCommand());
        }
        // The shortcut must use the letter underlined in the label, T or O, and lead to the go-to
        // command for To. A label and a table that disagree would show the user a key that does
        // nothing.
        EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(int(accelO ? 'O' : 'T'), CM_GOTOTO)),
                  entries.end());
        // The address picker's Alt+Z is the last entry, and the whole list must fit within
        // kMaxShortcuts. An added shortcut therefore has to go before this entry and stay within
        // the limit.
        EXPECT_EQ(entries.back(), std::make_pair(int('Z'), CM_MSGPICKADDRESSES));
        EXPECT_LE(entries.size(), kMaxShortcuts);

        // A change of the setting rebuilds them in an open window.
        SetParamBool(PRM_Message_ToAccelIsO, !accelO);
        // The new value is stored before the client is told which setting changed, so that it
        // finds the new value when it rebuilds the label and the keys.
        Changed(client, {PRM_Message_ToAccelIsO});
        EXPECT_EQ(client->GetControlText(IDC_TO_LABEL), accelO ? "&To:" : "T&o:");
        window->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// The controls of the order that the panel holds, in the panel's Tab order.
std::vector<int> TabWalk(MsgWinClient* client, const std::vector<int>& order)
{
    std::vector<int> walked;
    // wxWidgets keeps a window's children in Tab order, so their sequence can be read without
    // moving the focus. Ids outside the given order, such as labels, are skipped, while a hidden
    // or disabled control of the order still counts.
    for (wxWindow* child : client->GetChildren())
        if (std::find(order.begin(), order.end(), child->GetId()) != order.end())
            walked.push_back(child->GetId());
    return walked;
}

TEST_F(MsgWinTest, TabOrdersAAndB)
{
    for (bool tabToText : {true, false}) {
        SCOPED_TRACE(tabToText);
        SetParamBool(PRM_Message_TabToText, tabToText);
        for (bool mail : {true, false}) {
            MsgWin* window = OpenNew(mail);
            ASSERT_NE(window, nullptr);
            MsgWinClient* client = window->GetMsgClient();
            const Layout& layout = LayoutFor(mail);
            std::vector<int> expected;
            // A layout may list controls that this window was not built with, so those are left
            // out first. The comparison is then exact and catches a missing control as well as a
            // wrong order.
            for (int id : tabToText ? layout.tabOrderA : layout.tabOrderB)
                if (client->HasControl(id))
                    expected.push_back(id);
            EXPECT_EQ(TabWalk(client, expected), expected) << mail;
            // The setting changes an open window's order.
            SetParamBool(PRM_Message_TabToText, !tabToText);
            Changed(client, {PRM_Message_TabToText});
            std::vector<int> other;
            for (int id : tabToText ? layout.tabOrderB : layout.tabOrderA)
                if (client->HasControl(id))
                    other.push_back(id);
            EXPECT_EQ(TabWalk(client, other), other) << mail;
            // Puts the outer loop's value back before the next kind of window opens. In the round
            // with true, the mail window starts in order A and is switched to B; without this line
            // the news window would then open in B and fail against A.
            SetParamBool(PRM_Message_TabToText, tabToText);
            window->Destroy();
            wxTheApp->ProcessIdle();
        }
    }
}

TEST_F(MsgWinTest, ShiftTabLeavesTheBody)
{
    struct Case {
        bool tabToText;
        bool showOther;
        int expected;
    } cases[] = {
        {true, false, IDC_SUBJECT},
        // Walking back from the body: the attachment row's last button, just above
        // it, whether the other-fields list shows or not.
        {false, true, IDC_ATTACH},
        {false, false, IDC_ATTACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SetParamBool(PRM_Message_TabToText, c.tabToText);
        SetParamBool(PRM_Message_ShowOtherMail, c.showOther);
        MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Subject", "Hi"}});
        ASSERT_NE(window, nullptr);
        MsgWinClient* client = window->GetMsgClient();
        MsgEdit* editor = client->GetEditor();
        ASSERT_NE(editor, nullptr);
        // With both To and Subject filled the window opens with its focus in the body, which is
        // where the key below has to start from.
        ASSERT_TRUE(FocusOn(client, IDC_BODY));
        // The key is handed to the editor's own event handler instead of being typed through the
        // display. The test thus depends neither on an active window nor on the timing of real
        // input.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_TAB;
        key.SetShiftDown(true);
        key.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(key);
        EXPECT_TRUE(FocusOn(client, c.expected));

        window->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// Tab walks the window as a person reads it: the To row, Cc, Bcc, the other fields,
// the Subject, then on down to the body, never back up; Shift+Tab walks the same way
// back, and Shift+Tab typed in the body lands where the walk comes from. With "Tab
// moves to the text" the body follows the Subject at once. Both kinds, with the
// optional rows as they open and with every row shown.
TEST_F(MsgWinTest, TabWalksTheWindowInTheOrderItReads)
{
    // Two values in each of three loops give eight windows, every one opened afresh, since the
    // rows and the order are taken from the settings on opening.
    for (bool allRows : {false, true})
        for (bool tabToText : {false, true})
            for (bool mail : {true, false}) {
                const std::string name = std::string(mail ? "mail" : "news") + (allRows ? ", every row" : "") +
                                         (tabToText ? ", Tab moves to the text" : "");
                SCOPED_TRACE(name);
                SetParamBool(PRM_Message_TabToText, tabToText);
                // Mail and news keep separate settings for the same rows, so both sets are written
                // whichever kind is being opened.
                for (ParamId row : {PRM_Message_ShowOtherMail, PRM_Message_ShowOtherNews, PRM_Message_ShowButtonsMail,
                                    PRM_Message_ShowButtonsNews, PRM_Message_ShowEmailTo})
                    SetParamBool(row, allRows);
                MsgWin* window = OpenNew(mail, {{"To", "ann@example.com"}, {"Subject", "Hi"}});
                ASSERT_NE(window, nullptr);
                MsgWinClient* client = window->GetMsgClient();
                // The order is judged by where the controls stand on the screen. The layout must
                // be done and its events handled before those positions are read.
                client->Layout();
                uitest::Pump(100);
                wxWindow* subject = client->FindControl(IDC_SUBJECT);
                wxWindow* body = client->GetEditor();
                ASSERT_NE(subject, nullptr);
                ASSERT_NE(body, nullptr);
                std::vector<wxWindow*> walked;
                // Reading order can be demanded only when Tab does not jump to the text. Otherwise
                // the body comes straight after the Subject, ahead of whatever lies between them,
                // so just that pair is checked.
                if (!tabToText) {
                    walked = uitest::ExpectTabFollowsReading(client, name);
                } else {
                    walked = uitest::WalkTabOrder(client);
                    auto at = std::find(walked.begin(), walked.end(), subject);
                    // A stop must follow the Subject before at[1] may be read, hence an ASSERT,
                    // which leaves the test, and not an EXPECT.
                    ASSERT_TRUE(at != walked.end() && at + 1 != walked.end());
                    EXPECT_EQ(at[1], body);
                }
                auto first =
                    std::find(walked.begin(), walked.end(), client->FindControl(LayoutFor(mail).firstFieldControl));
                EXPECT_TRUE(first == walked.begin());
                auto inBody = std::find(walked.begin(), walked.end(), body);
                // The body must be in the walk and not first in it, because the step back at the
                // end reads the stop before it through inBody[-1].
                ASSERT_TRUE(inBody != walked.end() && inBody != walked.begin());
                EXPECT_LT(std::find(walked.begin(), walked.end(), subject), inBody);
                // Every stop from the Subject down to the body lies lower in the window.
                for (auto stop = std::find(walked.begin(), walked.end(), subject); stop != inBody; ++stop)
                    EXPECT_LE((*stop)->GetScreenRect().y, stop[1]->GetScreenRect().y) << (*stop)->GetId();

                body->SetFocus();
                ASSERT_TRUE(FocusOn(client, IDC_BODY));
                wxKeyEvent key(wxEVT_KEY_DOWN);
                key.m_keyCode = WXK_TAB;
                key.SetShiftDown(true);
                key.SetEventObject(body);
                body->GetEventHandler()->ProcessEvent(key);
                // The target is taken from the walk just made, not from a fixed id, so it fits all
                // eight cases. When Tab moves to the text it is the Subject, as checked above.
                wxWindow* before = inBody[-1];
                EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(before); }, 3000)) << before->GetId();

                window->Destroy();
                wxTheApp->ProcessIdle();
            }
}

TEST_F(MsgWinTest, EditorSettingsAndSettingChanges)
{
    SetParamInt(PRM_Message_LineLength, 66);
    SetParamBool(PRM_Message_WrapQP, false);
    MsgWin* plain = OpenNew(true, {{"X-Pelbo-Format", "0 0 0 0 0 0 0 1 1"}});
    ASSERT_NE(plain, nullptr);
    // The wrap length is the line length setting as it stands. After the change to 70 the editor's
    // model is checked too, since it keeps its own wrap column, which has to be brought up to date
    // when the client is told.
    EXPECT_EQ(plain->GetMsgClient()->GetWrapLength(), 66);
    SetParamInt(PRM_Message_LineLength, 70);
    Changed(plain->GetMsgClient(), {PRM_Message_LineLength});
    EXPECT_EQ(plain->GetMsgClient()->GetEditor()->Model().options.wrapColumn, 70);

    // A quoted-printable body is not wrapped unless asked for.
    MsgWin* qp = OpenNew(true, {{"X-Pelbo-Format", "0 0 0 0 0 0 0 1 2"}});
    ASSERT_NE(qp, nullptr);
    // Zero means that lines are not wrapped. The line length is already 70 at this point, so the
    // zero comes from the WrapQP setting and not from a missing length.
    EXPECT_EQ(qp->GetMsgClient()->GetWrapLength(), 0);
    SetParamBool(PRM_Message_WrapQP, true);
    // No change was announced to this window, yet the answer goes from 0 to 70: the length is
    // worked out from the settings at the time of the call.
    EXPECT_EQ(qp->GetMsgClient()->GetWrapLength(), 70);

    // Font commands: the fixed-font flag, stored for the next window.
    MsgWinClient* client = plain->GetMsgClient();
    // The starting value is read, not assumed, so the toggle is checked against its opposite
    // whatever the default is.
    const bool fixed = client->GetFixedFont();
    EXPECT_EQ(MenuState(client, CM_FIXEDFONTTOGGLE).second, fixed);
    EXPECT_TRUE(Command(client, CM_FIXEDFONTTOGGLE));
    EXPECT_EQ(client->GetFixedFont(), !fixed);
    EXPECT_EQ(GetParamBool(PRM_Message_UseFixedFont), !fixed);
    // This command sets the font instead of flipping it, so the flag ends up false from either
    // state. The two font items behave as a pair, with exactly one of them checked.
    EXPECT_TRUE(Command(client, CM_PROPORTIONALFONT));
    EXPECT_FALSE(client->GetFixedFont());
    EXPECT_EQ(MenuState(client, CM_PROPORTIONALFONT).second, true);
    EXPECT_EQ(MenuState(client, CM_FIXEDFONT).second, false);
    const bool wrap = client->GetWordWrap();
    EXPECT_TRUE(Command(client, CM_WORDWRAP));
    EXPECT_EQ(GetParamBool(PRM_Message_WordWrap), !wrap);

    // Completion is rebuilt when either the picker's or completion's switches change.
    struct Case {
        ParamId id;
        int refreshes;
    } cases[] = {{PRM_Message_PickerShowRoutes, 1},
                 {PRM_Message_PickerShowExcluded, 1},
                 {PRM_Message_AutoCompleteShowRoutes, 1},
                 {PRM_Message_AutoCompleteShowExcluded, 1},
                 {PRM_Message_LineLength, 0}};
    for (const Case& c : cases) {
        // The counter is cleared for each case so that a refresh is put down to the setting that
        // caused it. The line length is the counterexample: it must leave completion alone.
        book.refreshes = 0;
        Changed(client, {c.id});
        EXPECT_EQ(book.refreshes, c.refreshes) << c.id;
    }
}

TEST_F(MsgWinTest, TheEditMenuNamesTheLastEdit)
{
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    std::string undo, redo;
    // Nothing has been edited yet, so both labels must be the general strings from the resources,
    // without the name of an edit.
    window->GetEditMenuLabels(undo, redo);
    EXPECT_EQ(undo, Resources::GetString(10965));
    EXPECT_EQ(redo, Resources::GetString(10976));
}

TEST_F(MsgWinTest, LeavingARecipientFieldACompletionAndBookChangesReanalyse)
{
    std::vector<std::string> calls;
    // Both recorders replace the services before the window opens, so the calls made during
    // opening are logged as well. In the log the first digit is the persona argument and the
    // second the folder argument.
    GetMsgWinServices().reanalyse = [&](MsgWinClient&, bool persona, bool folder) {
        calls.push_back(std::string("reanalyse ") + (persona ? "1" : "0") + (folder ? "1" : "0"));
    };
    GetMsgWinServices().completion = [&](MsgWinClient&, int id, bool attach) {
        calls.push_back((attach ? "attach " : "detach ") + std::to_string(id));
    };
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    // Attached to the three recipient fields; the advice once with the data shown
    // (choices fixed) and once as the window stands (free to choose).
    EXPECT_EQ(calls,
              (std::vector<std::string>{"attach 7026", "attach 7028", "attach 7039", "reanalyse 00", "reanalyse 11"}));
    calls.clear();
    MsgWinClient* client = window->GetMsgClient();
    auto field = [&](int id) { return client->FindControlOf<FEdit>(id); };
    auto leave = [&](int id, wxWindow* into) {
        // Imitates the loss of focus without moving it. The window passed to SetWindow is the one
        // about to receive the focus, and it is what lets the handler tell a real departure from a
        // step into the completion list.
        wxFocusEvent left(wxEVT_KILL_FOCUS, id);
        left.SetEventObject(field(id));
        left.SetWindow(into);
        field(id)->GetEventHandler()->ProcessEvent(left);
    };
    wxWindow* subject = client->FindControl(IDC_SUBJECT);
    // Leaving To reanalyses, then the send buttons follow the field.
    field(IDC_TO)->ChangeValue("ann@example.com");
    // ChangeValue sends no text event, so the button still shows the state from before the address
    // was put in. Leaving the field is what brings it up to date.
    EXPECT_FALSE(Enabled(client, IDC_SEND_NOW));
    leave(IDC_TO, subject);
    EXPECT_EQ(calls, std::vector<std::string>{"reanalyse 11"});
    EXPECT_TRUE(Enabled(client, IDC_SEND_NOW));
    calls.clear();
    // Into its own completion list (To completing as the book's supplier makes it), or
    // while its handler runs: nothing.
    field(IDC_TO)->EnableAutoComplete(nullptr);
    // The recorder above took the place of the real completion service, so To has no list until it
    // is enabled here by hand. The next step needs that list as the window receiving the focus.
    ASSERT_NE(field(IDC_TO)->GetAutoCompleteHandler().GetPopupList(), nullptr);
    leave(IDC_TO, field(IDC_TO)->GetAutoCompleteHandler().GetPopupList());
    {
        // Holds the flag that marks the handler for leaving To as running, for the length of this
        // block. The departure inside it must be ignored, or a handler that moves the focus itself
        // would start over.
        ReentrySectionLocker held(MsgWinReentryFlag(MsgWinReentry::LeaveTo));
        leave(IDC_TO, subject);
    }
    EXPECT_TRUE(calls.empty());
    // Cc and Bcc reanalyse too, From does not.
    for (int id : {IDC_CC, IDC_BCC, IDC_FROM})
        leave(id, subject);
    // Three fields were left but only two calls are logged. From is the last in the loop, so a
    // third entry would be its own.
    EXPECT_EQ(calls, (std::vector<std::string>{"reanalyse 11", "reanalyse 11"}));
    calls.clear();

    // A completion taken into Cc: reanalysed, the caret left where it was.
    field(IDC_CC)->ChangeValue("ann@example.com, bob@example.com");
    // Position 5 lies inside the first address, between "ann@e" and "xample.com". A caret moved to
    // the start or the end by rewriting the text would be noticed.
    field(IDC_CC)->SetInsertionPoint(5);
    static_cast<Publisher<AutoCompleteHandler>&>(field(IDC_CC)->GetAutoCompleteHandler())
        .Notify(AutoCompleteHandler::kTextCompleted);
    EXPECT_EQ(calls, std::vector<std::string>{"reanalyse 11"});
    EXPECT_EQ(field(IDC_CC)->GetInsertionPoint(), 5);
    calls.clear();
    // The book changed: completion is attached again and the advice runs.
    book.TellChange(1);
    // Compared with the opening of the window, the pass with both arguments false is missing:
    // after a change of the book the advice runs once, free to choose.
    EXPECT_EQ(calls, (std::vector<std::string>{"attach 7026", "attach 7028", "attach 7039", "reanalyse 11"}));
    calls.clear();

    window->Destroy();
    wxTheApp->ProcessIdle();
    // The fields may lose the focus while the window goes.
    calls.erase(std::remove(calls.begin(), calls.end(), "reanalyse 11"), calls.end());
    // Each of the three fields is detached exactly once. Only the "reanalyse 11" entries were
    // dropped beforehand, so any other late call would still break this comparison.
    EXPECT_EQ(calls, (std::vector<std::string>{"detach 7028", "detach 7026", "detach 7039"}));
    // No longer told of the book's changes.
    book.TellChange(1);
    // A change of the book after the window has gone must not reach it. The count stays at the
    // three detachments instead of growing by new attachments.
    EXPECT_EQ(calls.size(), 3u);
}

// WalkRoot takes no arguments, so the test passes the root of the window tree to it through this
// variable.
wxWindow* g_walkRoot = nullptr;
wxWindow* WalkRoot() { return g_walkRoot; }

TEST_F(MsgWinTest, MovingTheMainWindowOrADocumentWindowTellsTheWindowTree)
{
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    g_walkRoot = m_frame;
    // Takes out the current hook and keeps it, so that it can be put back at the end. This has to
    // come before the walk is installed, or the walk itself would be saved as the previous hook.
    BroadcastHook previous = SetBroadcastHook(nullptr);
    InstallBroadcastWalk(&WalkRoot);
    int heard = 0;
    // The listener sits below the client, several levels under the frame, so the event reaches it
    // only if the walk goes down the tree. Its parent owns it, so the test does not delete it.
    auto* listener = new wxPanel(window->GetMsgClient());
    listener->Bind(PELBO_EVT_FRAME_MOVE, [&](FrameMoveEvent& event) {
        // wxWidgets clones an event to queue it, so the copy has to keep its full type. A Clone
        // inherited from a base class would return a plainer event, and the cast would give null.
        std::unique_ptr<wxEvent> copy(event.Clone());
        EXPECT_NE(dynamic_cast<FrameMoveEvent*>(copy.get()), nullptr);
        ++heard;
    });
    wxMoveEvent frameMoved(wxPoint(20, 20));
    frameMoved.SetEventObject(m_frame);
    m_frame->GetEventHandler()->ProcessEvent(frameMoved);
    EXPECT_EQ(heard, 1);
    wxMoveEvent childMoved(wxPoint(0, 0));
    childMoved.SetEventObject(window);
    // A document window that moves is announced in the same way as the frame. The count rises from
    // 1 to 2, so each move is heard exactly once.
    window->GetEventHandler()->ProcessEvent(childMoved);
    EXPECT_EQ(heard, 2);
    SetBroadcastHook(previous);
    // Cleared so that the variable does not keep pointing to a frame that goes with this test.
    g_walkRoot = nullptr;
}

// Returns whether the window really went, since a close can be refused. The idle pass completes
// the deletion first; after that the pointer is only compared with those in the map and not
// followed, as the window may no longer exist.
bool CloseWindow(MsgWin* window)
{
    window->Close();
    wxTheApp->ProcessIdle();
    const auto& open = MsgWinMap::Get().Windows();
    return std::find(open.begin(), open.end(), window) == open.end();
}

TEST_F(MsgWinTest, ClosingAChangedWindowAsksToKeepItAsADraft)
{
    // Unchanged: it closes without a question.
    MsgWin* unchanged = OpenNew(false);
    ASSERT_NE(unchanged, nullptr);
    EXPECT_TRUE(CloseWindow(unchanged));
    EXPECT_TRUE(boxes.empty());

    // The rows are the outbox's total after each case, so the order matters: Cancel and No leave
    // it at 0 and Yes raises it to 1. Yes comes last because its draft is the one opened again
    // below.
    struct Case {
        int answer;
        bool closes;
        int32_t rows;
    } cases[] = {{ID_RESULT_CANCEL, false, 0}, {ID_RESULT_NO, true, 0}, {ID_RESULT_YES, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        boxes.clear();
        MsgWin* window = OpenNew(false, {{"Newsgroups", "alt.test"}});
        ASSERT_NE(window, nullptr);
        window->GetMsgClient()->FindControlOf<wxTextCtrl>(IDC_SUBJECT)->SetValue("My draft");
        window->GetMsgClient()->AddToField(MsgField::Cc, "cc@example.com", false);
        answer = c.answer;
        EXPECT_EQ(CloseWindow(window), c.closes);
        // Exactly one question is expected. A second entry would mean that the user was asked
        // twice for one close.
        EXPECT_EQ(boxes, std::vector<uint32_t>{11162});
        GetOutboxMgr().Open();
        ASSERT_NE(GetOutboxMgr().GetList(), nullptr);
        EXPECT_EQ(GetOutboxMgr().GetList()->GetRowCount(), c.rows);
        // After Cancel the window is still open. It is closed with No here, so that it neither
        // adds a draft nor spoils the count of open windows checked later.
        if (!c.closes) {
            answer = ID_RESULT_NO;
            EXPECT_TRUE(CloseWindow(window));
        }
    }

    // The draft opens again with its fields and body; a second edit finds the window.
    ArticleList* outbox = GetOutboxMgr().GetList();
    MsgWin* draft = MsgWin::EditStored(outbox, 0);
    ASSERT_NE(draft, nullptr);
    MsgWinClient* client = draft->GetMsgClient();
    EXPECT_EQ(client->GetControlText(IDC_SUBJECT), "My draft");
    EXPECT_EQ(client->GetControlText(IDC_NEWSGROUPS), "alt.test");
    EXPECT_EQ(client->GetControlText(IDC_CC), "cc@example.com");
    EXPECT_NE(client->GetBodyBuffer().Text().find("Body text"), std::string::npos) << client->GetBodyBuffer().Text();
    EXPECT_TRUE(draft->IsSavable());
    // Two windows on one draft could overwrite each other's text, so a second request must return
    // the window already open. The map finds it by the outbox and the row.
    EXPECT_EQ(MsgWin::EditStored(outbox, 0), draft);
    EXPECT_EQ(MsgWinMap::Get().Windows().size(), 1u);
    EXPECT_EQ(MsgWinMap::Get().FindWindow(kOutbox, 0), draft);

    // Kept again: the draft's row is replaced, not joined by a second one.
    client->FindControlOf<wxTextCtrl>(IDC_SUBJECT)->SetValue("My second draft");
    // The text was set by the program, which does not mark the control as edited. The message is
    // therefore marked as changed directly, so that closing asks its question.
    client->SetModified(true);
    boxes.clear();
    answer = ID_RESULT_YES;
    EXPECT_TRUE(CloseWindow(draft));
    EXPECT_EQ(boxes, std::vector<uint32_t>{11162});
    EXPECT_EQ(outbox->GetRowCount(), 1);
    MsgWin* again = MsgWin::EditStored(outbox, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetMsgClient()->GetControlText(IDC_SUBJECT), "My second draft");

    // A row the list does not have: the tip, and no window.
    boxes.clear();
    // The outbox holds a single row, so 5 is out of range. The call shows a message and returns
    // null, and the one window counted below is the draft opened just before.
    EXPECT_EQ(MsgWin::EditStored(outbox, 5), nullptr);
    EXPECT_EQ(boxes, std::vector<uint32_t>{20533});
    EXPECT_EQ(MsgWinMap::Get().Windows().size(), 1u);
}

TEST_F(MsgWinTest, TheIntroductionOnTheFirstWindowOnly)
{
    // Puts the settings back to those of a user who has not seen the introduction. Both lines come
    // before the first window opens, since opening is what sets it off.
    SetParamBool(PRM_Profile_CompWindow32IntroShown, false);
    SetParamString(PRM_Misc_DisabledTips, "");
    MsgWin* first = OpenNew(true);
    ASSERT_NE(first, nullptr);
    // Both introduction tips are silenced at once and the full introduction shows.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !boxes.empty(); }, 3000));
    EXPECT_EQ(boxes, std::vector<uint32_t>{20777});
    EXPECT_TRUE(GetParamBool(PRM_Profile_CompWindow32IntroShown));
    EXPECT_FALSE(IsTipEnabled(20776));
    EXPECT_FALSE(IsTipEnabled(20780));
    boxes.clear();
    MsgWin* second = OpenNew(false);
    ASSERT_NE(second, nullptr);
    // The introduction of the first window came through the event loop, not at once. Waiting a
    // moment gives a second one time to appear before its absence is taken as proof.
    uitest::Pump(100);
    EXPECT_TRUE(boxes.empty());
    // The Help menu's command shows it again, as a dialog now that the tip is silenced.
    EXPECT_TRUE(Command(second->GetMsgClient(), CM_COMPWINDOWINTRO));
    EXPECT_EQ(boxes, std::vector<uint32_t>{20777});
    for (const char* name : {"DLG_COMPWINDOWINTRO", "DLG_COMPWINDOW32INTRO"}) {
        // Builds both dialogs from their templates without showing them, and checks that each has
        // the control for the text and that it is filled.
        FDialog dialog(nullptr, name, 0);
        EXPECT_TRUE(dialog.HasControl(8676)) << name;
        EXPECT_FALSE(dialog.GetControlText(8676).empty()) << name;
    }
}

// Builds a settings file with the persona Home, uid 1, and on request Work, uid 2. Leaving Work
// out of a second file is how the test below makes a persona disappear. The introduction is marked
// as shown, so its window does not come up in between.
std::string PersonaFile(bool withWork)
{
    std::string text = "[Profile]\nBuild=32.1218\nCompWindow32IntroShown=1\n[Misc]\nDisabledTips=20780\n"
                       "<Personas>\n<Persona>\n<Uid>1</Uid>\n<Name>Home</Name>\n<Address>me@home.example</Address>\n"
                       "<Types>1</Types>\n</Persona>\n";
    if (withWork)
        text += "<Persona>\n<Uid>2</Uid>\n<Name>Work</Name>\n<Address>me@work.example</Address>\n"
                "<Types>1</Types>\n</Persona>\n";
    return identitytest::Crlf(text + "</Personas>\n");
}

TEST_F(MsgWinTest, ChangedPersonasRefillTheChoiceAndAGoneOneGivesWay)
{
    Restart(PersonaFile(true));
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    auto* choice = client->FindControlOf<PersonaChoice>(IDC_PERSONA);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetCount(), 3u); // Home, Work and none
    // Zero is the value for no persona chosen by hand, in which case the message's own applies. It
    // is also what the choice returns to when the selected persona is gone.
    EXPECT_EQ(client->GetSelectedPersona(), 0u);
    // Items are found by the data they carry, made from the persona's uid, and not by their place
    // in the list, which shifts when personas come or go.
    choice->SelectItemData(ItemValue(2));
    EXPECT_TRUE(client->IsModified());
    std::vector<std::string> advice;
    GetMsgWinServices().reanalyse = [&](MsgWinClient&, bool persona, bool folder) {
        advice.push_back(std::string(persona ? "1" : "0") + (folder ? "1" : "0"));
    };

    // Settings that do not name the personas change nothing.
    Changed(client, {ParamId(816)});
    EXPECT_EQ(client->GetSelectedPersona(), 2u);
    // Even a change that does not concern the personas runs the advice once. What must stay as it
    // was is the choice, still on uid 2.
    EXPECT_EQ(advice, std::vector<std::string>{"11"});

    // Work goes: the choice loses it and falls back to the message's own persona.
    Restart(PersonaFile(false));
    advice.clear();
    // The new personas are loaded first and the client is told afterwards, since it refills the
    // choice from what is loaded at that moment.
    Changed(client, {ParamId(815)});
    EXPECT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(client->GetSelectedPersona(), 0u);
    EXPECT_EQ(advice, std::vector<std::string>{"11"});
    // A persona that stays keeps its selection.
    choice->SelectItemData(ItemValue(1));
    // The choice is filled again here as well, but uid 1 is still in the list, so the selection is
    // found again and not reset to 0.
    Changed(client, {ParamId(815)});
    EXPECT_EQ(client->GetSelectedPersona(), 1u);
}

TEST_F(MsgWinTest, ToCompletesFromTheLoadedBookMostRecentlyUsedFirst)
{
    const std::string dir = testsupport::MakeTempDir("msgwinbook");
    // The contacts stand in the file in a different order from the one expected: the older use
    // first, then the newer, then one without a date. File order alone would therefore fail the
    // comparison below.
    std::ofstream(dir + "/contact.xml")
        << "<addressbook version=\"19\"><metadata><layout/></metadata>"
           "<contact id=\"old\" mru=\"2026-01-02T03:04:05.0\"><fn>Lee "
           "Older</fn><email>older@example.com</email></contact>"
           "<contact id=\"new\" mru=\"2026-06-02T03:04:05.0\"><fn>Leo "
           "Newer</fn><email>newer@example.com</email></contact>"
           "<contact id=\"never\"><fn>Lea Never</fn><email>never@example.com</email></contact>"
           "</addressbook>";
    // The window's services over the program's own book, as at start-up.
    ZabMgr& program = ZabMgr::Program();
    program.Load(dir, nullptr, nullptr);
    // The program's book is put in place first, then the fixture's services are cleared, and
    // InstallMsgWin fills them in again. The window must open after that, because it attaches
    // completion while opening.
    SetZabMgr(&program);
    GetMsgWinServices() = MsgWinServices();
    InstallMsgWin();

    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    auto* to = window->GetMsgClient()->FindControlOf<FEdit>(IDC_TO);
    ASSERT_NE(to, nullptr);
    ASSERT_TRUE(FocusOn(window->GetMsgClient(), IDC_TO));
    AutoCompleteHandler& handler = to->GetAutoCompleteHandler();
    // The keys go straight to the completion handler, with both the key code and the character
    // set. They are capitals while the names have "Le", so the match must ignore case.
    for (char c : std::string("LE")) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = c;
        key.m_uniChar = wxChar(c);
        key.SetEventObject(to);
        handler.OnKey(to, key);
    }
    ASSERT_TRUE(handler.IsListShown());
    AcListCtrl* list = handler.GetListWindow()->GetListCtrl();
    std::vector<std::string> shown;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        shown.push_back(WxToAnsi(list->GetString(i)));
    // All three names match, so the order rests on the dates of use: June before January, and the
    // contact without a date last.
    EXPECT_EQ(shown, (std::vector<std::string>{"Leo Newer <newer@example.com>", "Lee Older <older@example.com>",
                                               "Lea Never <never@example.com>"}));
    // The list is a window of its own, so it is taken down before the composition window goes.
    handler.HidePopup();
}

TEST_F(MsgWinTest, Screenshots)
{
    MsgWin* mail = OpenNew(true, {{"To", "Ann <ann@example.com>"}, {"Subject", "Lunch on Friday"}});
    ASSERT_NE(mail, nullptr);
    // Gives the window time to be laid out and painted, or the picture could show it half drawn.
    // The pictures are not compared with anything; the test fails only if a window does not open.
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "DLG_MSGWINMAIL");
    // The picture is taken of the whole frame, so the mail window has to be gone before the news
    // window is opened and photographed.
    mail->Destroy();
    wxTheApp->ProcessIdle();
    MsgWin* news = OpenNew(false, {{"Newsgroups", "alt.test"}, {"Subject", "A question"}});
    ASSERT_NE(news, nullptr);
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "DLG_MSGWINARTICLE");
}

} // namespace msgwintest
