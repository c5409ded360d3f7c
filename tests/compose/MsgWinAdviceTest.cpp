// The persona and filing advice in a mail window (under Xvfb) over a real address
// book: what the recipients agree on becomes the message's persona and filing folder
// when the user leaves To, unless the folder properties or the user's own choice
// forbid it; and the pick-address command with a dialog double.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/PickAddressDialog.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "browser/FolderChoosers.h"
#include "browser/FolderTree.h"
#include "compose/window/MsgWinSupport.h"
#include "content/MsgProps.h"
#include "options/Colors.h"
#include "store/DefGroupProps.h"
#include "tests/compose/FolderTestSupport.h"
#include "tests/compose/MsgWinFixture.h"
#include "ui/controls/Controls.h"

#include <wx/button.h>
#include <wx/textctrl.h>

namespace msgwinadvicetest {

using namespace msgwin;

// These uids must match the mempersonauid attributes in the contact file SetUp writes: Ann and Bob
// carry 1, Cal carries 2.
constexpr uint32_t kWork = 1;
constexpr uint32_t kClub = 2;
// Written as 0000000A in the contacts' folder elements, so the constant and that text have to
// change together.
constexpr FolderId kFriends = 0xA;
// No contact names this folder, so a window that files here can only have got it from the choice
// the test makes for the user.
constexpr FolderId kOffice = 0xB;

// Swaps the base fixture's recording book for a real ZabMgr loaded from a file, so that the advice
// is worked out from actual contacts. The tests lean on four global pieces set up here: the
// personas, the folders with their tree, the installed book and the default folder properties.
class MsgWinAdviceTest : public msgwintest::MsgWinTest {
protected:
    void SetUp() override
    {
        // The base goes first: it makes the folder manager that AddFolder fills below, and
        // installs the recording book that is replaced further down.
        MsgWinTest::SetUp();
        Personas personas;
        PersonaMgrX::GetPersonas(personas);
        for (auto [uid, name, address] :
             {std::tuple{kWork, "Work", "me@work.example"}, std::tuple{kClub, "Club", "me@club.example"}}) {
            Persona persona = personas.GetItem(personas.NewItemElement(uid));
            persona.SetName(name);
            persona.SetAddress(address);
            persona.SetTypes(1);
        }
        PersonaMgrX::SetPersonas(personas);
        for (auto [id, name] : {std::pair{kFriends, "Friends"}, std::pair{kOffice, "Office"}}) {
            composetest::AddFolder(id, name);
            // The filing control names folders by their paths in the tree.
            m_root.AddFolder(id);
        }
        // The tree is a member of the fixture, so the root from before is kept and goes back in
        // TearDown, ahead of m_root's destruction.
        m_previousRoot = SetFolderTreeRoot(&m_root);
        m_dir = testsupport::MakeTempDir("msgwinadvice");
        // Ann and Bob agree on Work and Friends; Cal names Club.
        testsupport::WriteFileText(m_dir + "/contact.xml",
                                   "<addressbook version=\"19\"><metadata><layout/></metadata>"
                                   "<contact id=\"ann\" mempersonauid=\"1\"><fn>Ann</fn>"
                                   "<email>ann@example.com</email><folder>0000000A</folder></contact>"
                                   "<contact id=\"bob\" mempersonauid=\"1\"><email>bob@example.com</email>"
                                   "<folder>0000000A</folder></contact>"
                                   "<contact id=\"cal\" mempersonauid=\"2\"><email>cal@example.com</email>"
                                   "<folder>0000000A</folder></contact>"
                                   "</addressbook>");
        zab.Load(m_dir, nullptr, nullptr);
        // The pointer to the recording book is dropped on purpose: the base TearDown puts back the
        // book that was installed before either of them.
        SetZabMgr(&zab);
        // Kept as the starting point for SetSwitches and as the state TearDown restores, since the
        // record is global and would leak into later tests.
        g_defGroupProps->Get(m_defaults);
    }
    void TearDown() override
    {
        g_defGroupProps->Set(m_defaults);
        // The base destroys the windows and takes the book out while zab and m_root still exist.
        // The tree root changes only afterwards, when no window of the test is left to look a
        // folder up in it.
        MsgWinTest::TearDown();
        SetFolderTreeRoot(m_previousRoot);
    }

    // The folder properties' switches that let the advice choose.
    void SetSwitches(bool persona, bool filing)
    {
        // Each call starts from the saved defaults and not from the current record, so the
        // switches of one case do not carry over into the next and the other properties keep their
        // values.
        GroupPropsBase record = m_defaults;
        record.Set16(GP_AUTO_PERSONA, persona);
        record.Set16(GP_AUTO_FILING, filing);
        g_defGroupProps->Set(record);
    }
    // Types the recipients into To and moves on to the Subject, as a user does.
    static void TypeToAndLeave(MsgWinClient* client, const std::string& to)
    {
        auto* field = client->FindControlOf<FEdit>(IDC_TO);
        field->SetValue(AnsiToWx(to));
        // The focus event is built by hand and sent straight to the field, so the step does not
        // depend on the display server really moving the focus.
        wxFocusEvent left(wxEVT_KILL_FOCUS, IDC_TO);
        left.SetEventObject(field);
        // For a kill-focus event this is the window that gains the focus, here the Subject field
        // of the same mail window.
        left.SetWindow(client->FindControl(IDC_SUBJECT));
        field->GetEventHandler()->ProcessEvent(left);
    }
    static FolderId Filing(MsgWinClient* client)
    {
        // Read from the control, so it is the folder the user sees chosen.
        return client->FindControlOf<MsgSentFolderList>(IDC_FOLDER)->GetFolder();
    }

    ZabMgr zab;
    FolderTree m_root;
    FolderTree* m_previousRoot = nullptr;
    GroupPropsBase m_defaults;
    std::string m_dir;
};

// Each case opens its own window, makes the user's choice if there is one, leaves To and then
// compares selection, mode, colour and advice line. The choice has to come before To is left,
// because the point is that advice arriving later does not override it.
TEST_F(MsgWinAdviceTest, LeavingToSwitchesWhatTheRecipientsAgreeOnUnlessForbidden)
{
    enum Choice { None, UserPersona, UserFolder };
    struct Case {
        const char* what;
        const char* to;
        bool personaSwitch, filingSwitch;
        Choice choice;
        uint32_t persona;
        // In the table 0 goes with nothing chosen, 1 with a choice made by the advice and 2 with
        // the user's own; folderMode runs the same way.
        int personaMode;
        FolderId folder;  // 0: the default filing stays
        int folderMode;
        // Numbers handed to GetColor. The table expects 79 in the ordinary case, 81 on the persona
        // when the recipients name different ones, and 80 on both controls when a recipient is not
        // in the book.
        int personaColour, folderColour;
        // String id of the text in the advice line; 0 means that the line must stay inactive.
        uint32_t advisor;
    };
    // Persona and folder are judged apart. With Ann and Cal the personas are 1 and 2, so none is
    // selected and the mode stays 0, yet both contacts name folder 0xA, so the filing still
    // becomes kFriends with mode 1. An unknown name does not spoil the agreement of the others:
    // Ann alone still gives kWork and kFriends, only with a warning.
    const Case cases[] = {
        {"both agree", "ann@example.com, bob@example.com", true, true, None, kWork, 1, kFriends, 1, 79, 79, 0},
        {"the user's persona stays", "ann@example.com, bob@example.com", true, true, UserPersona, kClub, 2, kFriends,
         1, 79, 79, 0},
        {"the user's folder stays", "ann@example.com, bob@example.com", true, true, UserFolder, kWork, 1, kOffice, 2,
         79, 79, 0},
        {"folder switch off", "ann@example.com, bob@example.com", true, false, None, kWork, 1, 0, 0, 79, 79, 0},
        {"persona switch off", "ann@example.com, bob@example.com", false, true, None, 0, 0, kFriends, 1, 79, 79, 0},
        {"personas differ", "ann@example.com, cal@example.com", true, true, None, 0, 0, kFriends, 1, 81, 79, 13599},
        {"an unknown name", "ann@example.com, nobody", true, true, None, kWork, 1, kFriends, 1, 80, 80, 13606},
        {"nobody yet", "", true, true, None, 0, 0, 0, 0, 79, 79, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSwitches(c.personaSwitch, c.filingSwitch);
        MsgWin* window = OpenNew(true);
        ASSERT_NE(window, nullptr);
        MsgWinClient* client = window->GetMsgClient();
        ASSERT_EQ(client->GetSelectedPersona(), 0u);
        if (c.choice == UserPersona) {
            auto* choice = client->FindControlOf<PersonaChoice>(IDC_PERSONA);
            choice->SelectItemData(ItemValue(kClub));
            // The choice event a user's click would raise is sent by hand after the selection, so
            // that the client's own handler learns of the pick.
            wxCommandEvent chosen(wxEVT_CHOICE, IDC_PERSONA);
            chosen.SetEventObject(choice);
            choice->GetEventHandler()->ProcessEvent(chosen);
        } else if (c.choice == UserFolder) {
            // No event follows here: setting the folder through the control is enough for the case
            // to expect mode 2.
            client->FindControlOf<MsgSentFolderList>(IDC_FOLDER)->SetFolder(kOffice);
        }
        TypeToAndLeave(client, c.to);
        EXPECT_EQ(client->GetSelectedPersona(), c.persona);
        EXPECT_EQ(client->GetPersonaMode(), c.personaMode);
        // The message goes out under the persona shown.
        if (c.persona != 0) {
            EXPECT_EQ(client->GetProps().GetLine().personaId, c.persona);
        }
        // A 0 in the table stands for SENTCOPY_DEFAULT, which is what the control reports while
        // nobody has chosen a folder.
        EXPECT_EQ(Filing(client), c.folder ? c.folder : FolderId(SENTCOPY_DEFAULT));
        EXPECT_EQ(client->GetFolderMode(), c.folderMode);
        EXPECT_EQ(client->FindControl(IDC_PERSONA)->GetBackgroundColour(), GetColor(c.personaColour));
        EXPECT_EQ(client->FindControl(IDC_FOLDER)->GetBackgroundColour(), GetColor(c.folderColour));
        EXPECT_EQ(client->GetRows().AdvisorActive(), c.advisor != 0);
        if (c.advisor) {
            EXPECT_EQ(client->GetControlText(IDC_ADVISOR), Resources::GetString(c.advisor));
        }
        window->Destroy();
        // Destroying a top-level window only queues it for deletion; the idle pass carries that
        // out, so the next case starts without this window.
        wxTheApp->ProcessIdle();
    }
}

TEST_F(MsgWinAdviceTest, NewsWindowsAndFixedChoicesAreLeftAlone)
{
    MsgWin* news = OpenNew(false, {{"Newsgroups", "local.test"}});
    ASSERT_NE(news, nullptr);
    news->GetMsgClient()->SetFieldControl("To", "ann@example.com, bob@example.com");
    // The analysis is called directly, so a persona still at 0 cannot be put down to a focus
    // change that never arrived.
    news->GetMsgClient()->Reanalyse(true, true);
    EXPECT_EQ(news->GetMsgClient()->GetSelectedPersona(), 0u);
    EXPECT_EQ(news->GetMsgClient()->GetPersonaMode(), 0);

    // A message saved with both choices fixed keeps them when it is opened again.
    MsgWin* mail = OpenNew(true);
    ASSERT_NE(mail, nullptr);
    MsgWinClient* client = mail->GetMsgClient();
    // 2 is the mode that the table above expects for a user's own choice. Here it is written into
    // the message's line without touching the controls, so both controls are expected to stay at
    // their defaults.
    client->GetProps().GetLine().extra1 = 2;
    client->GetProps().GetLine().extra2 = 2;
    TypeToAndLeave(client, "ann@example.com, bob@example.com");
    EXPECT_EQ(client->GetSelectedPersona(), 0u);
    EXPECT_EQ(Filing(client), FolderId(SENTCOPY_DEFAULT));
    EXPECT_EQ(client->FindControl(IDC_PERSONA)->GetBackgroundColour(), GetColor(79));
}

// The pick dialog as the address book will make it: records what it was given.
struct PickDouble : IPickAddressDialog {
    // Gives each button info a real wxButton, since Press later needs its id and the handler gets
    // it as the event's object. The infos are shared through Ptr, so buttons set through the
    // parameter also show up in the member copy. The buttons are children of the request's parent
    // and go away with it.
    explicit PickDouble(const PickAddressRequest& request) : request(request)
    {
        for (const Ptr<PickBtnInfo>& info : request.buttons)
            info->button = new wxButton(request.parent, wxID_ANY, AnsiToWx(info->label));
    }
    void ShowAndRaise() override { ++shown; }
    void SetDefaultButton(PickBtnInfo& info) override { defaults.push_back(info.label); }
    // Joins the selection with the separator between entries only: two addresses and ", " give "a,
    // b", and an empty selection gives an empty string.
    std::string GetSelectedAddresses(const std::string& separator) override
    {
        std::string text;
        for (const std::string& address : selected)
            text += (text.empty() ? "" : separator) + address;
        return text;
    }
    // The index follows request.buttons: 0 is To, 1 is Cc, 2 is Bcc. The handler is called
    // directly, without passing through wx event dispatch.
    void Press(size_t button)
    {
        wxCommandEvent click(wxEVT_BUTTON, request.buttons[button]->button->GetId());
        click.SetEventObject(request.buttons[button]->button);
        request.handler->OnPickButton(click);
    }

    // A copy, because the maker gets its request by reference and the test reads it long after
    // that call.
    PickAddressRequest request;
    int shown = 0;
    std::vector<std::string> defaults;
    std::vector<std::string> selected;
};

TEST_F(MsgWinAdviceTest, PickingAddressesWaitsForTheDialogThenFillsTheChosenField)
{
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // No pick dialog yet: the command and both buttons are greyed.
    EXPECT_FALSE(MenuState(client, CM_MSGPICKADDRESSES).first);
    EXPECT_FALSE(Enabled(client, IDC_PICK_FIRST));
    EXPECT_FALSE(Enabled(client, IDC_PICK_SECOND));

    // Not owned: the maker hands the double over in a unique_ptr, so this pointer is good only
    // until the window gives its dialog up.
    PickDouble* dialog = nullptr;
    int made = 0;
    PickAddressDialogMaker previous = SetPickAddressDialogMaker([&](const PickAddressRequest& request) {
        // Counts in the outer variable. This has to stand before the next line, whose local of the
        // same name hides the counter.
        ++made;
        auto made = std::make_unique<PickDouble>(request);
        // Taken before the move, which leaves the local pointer empty.
        dialog = made.get();
        return std::unique_ptr<IPickAddressDialog>(std::move(made));
    });
    // The maker was set after the window was built, so the rows are laid out again before the
    // buttons' state is read.
    client->LayoutRows();
    EXPECT_TRUE(MenuState(client, CM_MSGPICKADDRESSES).first);
    EXPECT_TRUE(Enabled(client, IDC_PICK_FIRST));

    // The Cc field had the focus last: its button is the default.
    client->LayoutRows();
    ASSERT_TRUE(FocusOn(client, IDC_TO));
    // Cc is an optional row, so FocusField brings it up before its control is asked to take the
    // focus.
    client->FocusField(MsgField::Cc);
    client->FindControl(IDC_CC)->SetFocus();
    ASSERT_TRUE(FocusOn(client, IDC_CC));
    Command(client, CM_MSGPICKADDRESSES);
    ASSERT_NE(dialog, nullptr);
    const PickAddressRequest& request = dialog->request;
    EXPECT_EQ(request.prompt, "Pressing To, Cc, or Bcc inserts the:");
    EXPECT_EQ(request.layoutKey, "msgwin");
    EXPECT_EQ(request.title, "Pick Addresses");
    EXPECT_EQ(request.parent, client);
    EXPECT_EQ(request.book, &zab);
    ASSERT_EQ(request.buttons.size(), 3u);
    const std::pair<const char*, int32_t> buttons[] = {{"&To", 2}, {"&Cc", 4}, {"&Bcc", 5}};
    for (size_t i = 0; i < 3; ++i) {
        auto* info = dynamic_cast<MsgWinPickBtnInfo*>(request.buttons[i].Get());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->label, buttons[i].first);
        EXPECT_EQ(info->field, buttons[i].second);
        EXPECT_EQ(info->isDefault, i == 1) << i;
    }
    EXPECT_EQ(dialog->shown, 1);
    EXPECT_EQ(dialog->defaults, std::vector<std::string>{"&Cc"});

    // Bcc's button inserts the selection there; an activated row goes where the
    // default button sends it; nothing selected inserts nothing.
    dialog->selected = {"Ann <ann@example.com>", "bob@example.com"};
    dialog->Press(2);
    EXPECT_EQ(client->GetControlText(IDC_BCC), "Ann <ann@example.com>, bob@example.com");
    dialog->selected = {"cal@example.com"};
    // An activated row passes the dialog itself, and the handler asks it for the selection. With
    // Cc as the default button, the address lands in Cc.
    request.handler->OnAddressesSelected(*dialog);
    EXPECT_EQ(client->GetControlText(IDC_CC), "cal@example.com");
    dialog->selected.clear();
    dialog->Press(0);
    EXPECT_EQ(client->GetControlText(IDC_TO), "");
    // The picked recipients were analysed with changes: Cal's persona is taken.
    EXPECT_EQ(client->GetSelectedPersona(), kClub);

    // Opened again from To's button: the same dialog, To's button the default.
    client->FindControl(IDC_TO)->SetFocus();
    ASSERT_TRUE(FocusOn(client, IDC_TO));
    wxCommandEvent click(wxEVT_BUTTON, IDC_PICK_FIRST);
    client->GetEventHandler()->ProcessEvent(click);
    // The count stays at 1 while shown reaches 2, so the window kept its dialog and only raised
    // it. A second one would also have moved the dialog pointer to a new double.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dialog->shown, 2);
    EXPECT_EQ(dialog->defaults.back(), "&To");

    // While the system's mail program carries the mail there is nothing to pick.
    MapiMgrX::SetMapiEnabled(true);
    MsgWin* mapi = OpenNew(false, {{"Newsgroups", "local.test"}});
    ASSERT_NE(mapi, nullptr);
    EXPECT_FALSE(MenuState(mapi->GetMsgClient(), CM_MSGPICKADDRESSES).first);
    window->Destroy();
    mapi->Destroy();
    wxTheApp->ProcessIdle();
    // The maker captures this test's locals by reference, so it is taken out once the windows are
    // gone and before those locals end.
    SetPickAddressDialogMaker(previous);
}

TEST_F(MsgWinAdviceTest, ThePickDialogOfTheProgramPutsTheBooksAddressIntoTo)
{
    PickAddressDialogMaker previous = SetPickAddressDialogMaker(&MakeProgramPickAddressDialog);
    MsgWin* window = OpenNew(true);
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    client->LayoutRows();
    client->FindControl(IDC_TO)->SetFocus();
    ASSERT_TRUE(FocusOn(client, IDC_TO));
    Command(client, CM_MSGPICKADDRESSES);
    PickAddressDialog* dialog = nullptr;
    // The window keeps its dialog to itself, so the test finds it among the application's
    // top-level windows by its type.
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* found = dynamic_cast<PickAddressDialog*>(top))
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "Pick Addresses");
    // Bob's first letters leave his address alone in the list, selected.
    dialog->GetPanel()->GetSearchBox()->SetValue("bob");
    ASSERT_EQ(dialog->GetPanel()->GetList()->GetItemCount(), 1);
    EXPECT_EQ(dialog->GetPanel()->GetList()->GetSelectedCount(), 1);
    // The first child of the column is taken to be To's button; the label check on the next line
    // confirms it before the click.
    wxWindow* to = dialog->GetPanel()->GetButtonColumn()->GetChildren()[0];
    EXPECT_EQ(static_cast<wxButton*>(to)->GetLabel(), "&To");
    wxCommandEvent click(wxEVT_BUTTON, to->GetId());
    click.SetEventObject(to);
    // Sent through the button's own handler, so the dialog's wiring carries the click to the
    // window, unlike PickDouble::Press.
    to->GetEventHandler()->ProcessEvent(click);
    // Bob's contact has no fn element, so the bare address is what goes in.
    EXPECT_EQ(client->GetControlText(IDC_TO), "bob@example.com");
    window->Destroy();
    wxTheApp->ProcessIdle();
    SetPickAddressDialogMaker(previous);
}

} // namespace msgwinadvicetest
