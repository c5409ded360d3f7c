// The check of address fields before sending (under Xvfb): what each mode accepts,
// how short names are looked up in a small address book, the quiet questions, and
// the bad-address dialog's proposals, buttons and rebuilt field text.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "compose/address/AdrsValidator.h"
#include "compose/address/BadAdrsDlg.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace addressvalidationtest {

// Kim has a nickname; three contacts share the name Sam; Team's members all lead to
// one entry, Crew's "Stranger" to none.
constexpr const char* kBook =
    "<addressbook version=\"19\"><metadata><layout/></metadata>"
    "<contact id=\"kim\"><fn>Kim Park</fn><nickname>kimmy</nickname><email>kim@example.com</email></contact>"
    "<contact id=\"s1\"><fn>Sam</fn><email>sam1@example.com</email></contact>"
    "<contact id=\"s2\"><fn>Sam</fn><email>sam2@example.com</email></contact>"
    "<contact id=\"s3\"><fn>Sam</fn><email>sam3@example.com</email></contact>"
    "<contact id=\"team\" type=\"outboundmailinglist\"><fn>Team</fn>"
    "<outboundaddresslist>kim@example.com, kimmy</outboundaddresslist></contact>"
    "<contact id=\"crew\" type=\"outboundmailinglist\"><fn>Crew</fn>"
    "<outboundaddresslist>kimmy, Stranger</outboundaddresslist></contact>"
    "</addressbook>";

// What the dialog showed when it came up.
struct Shown {
    // Holds the field's name and the item in question, as in "To: Sam".
    std::string item;
    std::string proposal;
    std::string caption;
    // The button's text depends on the item: for a list with an unknown member it reads "&Edit
    // List...".
    std::string localLabel;
    std::vector<std::string> candidates;
    int selected = wxNOT_FOUND;
    bool listEnabled = false;
    bool changeEnabled = false;
    bool localEnabled = false;
    bool dropEnabled = false;
    int defaultId = 0;
};

// Runs the validator on the small address book with a hook in place of the user. Quiet questions
// are recorded in boxes and texts and answered with boxAnswer; a run of the bad-address dialog is
// recorded in shown and then driven by onDialog. A test sets boxAnswer or onDialog, calls Check,
// and compares the rebuilt text and the records. The records grow until a test clears them.
class AddressValidationTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
        // The access in place before the test is kept here, ahead of Install and UseBuiltArchive,
        // so that TearDown can put it back.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        m_dir = testsupport::MakeTempDir("adrsvalid");
        // The file must be written before Load, which is given only the directory.
        testsupport::WriteFileText(m_dir + "/contact.xml", kBook);
        book.Load(m_dir, nullptr, nullptr);
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            // A request that is no modal run is a plain question: it is noted and answered at
            // once, without a window.
            if (!request.IsModalRun()) {
                boxes.push_back(request.textId);
                texts.push_back(request.text);
                return boxAnswer;
            }
            auto* dialog = dynamic_cast<BadAdrsDlg*>(request.parent);
            // Another dialog, or one for which the test has set no handler, is cancelled here;
            // running it would wait for a user who never comes.
            if (!dialog || !onDialog)
                return int(ID_RESULT_CANCEL);
            // Read before the dialog runs, so the record shows the opening state and not what the
            // handler changes. PressInTurn also relies on the record being there before the
            // handler is called.
            shown.push_back(Read(*dialog));
            // The handler is only queued here and runs once runDialog has started the event loop.
            // Called directly, it would press buttons on a dialog that is not modal yet and could
            // not be ended.
            dialog->CallAfter([this, dialog] { onDialog(*dialog); });
            return request.runDialog();
        });
    }
    void TearDown() override
    {
        // The hook's lambda holds this fixture's pointer, so it must be gone before the fixture
        // is. The contact editor runner is cleared for a like reason: a test's runner refers to
        // that test's local variables.
        SetMessageBoxHook(m_previousBoxes);
        SetContactEditorRunner(nullptr);
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }

    // Copies the state of the controls into plain values, since the dialog is gone when the test
    // compares them. Without a list box the candidates stay empty and the selection is
    // wxNOT_FOUND; the three buttons must exist.
    static Shown Read(BadAdrsDlg& dialog)
    {
        Shown s;
        s.item = dialog.GetControlText(BadAdrsDlg::ID_ITEM);
        s.proposal = dialog.GetControlText(BadAdrsDlg::ID_PROPOSAL);
        s.caption = dialog.GetControlText(BadAdrsDlg::ID_PROPOSAL_CAPTION);
        s.localLabel = dialog.GetControlText(BadAdrsDlg::ID_LOCAL);
        auto* list = dialog.FindControlOf<wxListBox>(BadAdrsDlg::ID_LIST);
        for (unsigned i = 0; list && i < list->GetCount(); ++i)
            s.candidates.push_back(WxToAnsi(list->GetString(i)));
        s.selected = list ? list->GetSelection() : wxNOT_FOUND;
        s.listEnabled = list && list->IsEnabled();
        s.changeEnabled = dialog.FindControl(BadAdrsDlg::ID_CHANGE)->IsEnabled();
        s.localEnabled = dialog.FindControl(BadAdrsDlg::ID_LOCAL)->IsEnabled();
        s.dropEnabled = dialog.FindControl(BadAdrsDlg::ID_DROP)->IsEnabled();
        s.defaultId = dialog.GetDefaultId();
        return s;
    }
    // Hands the click straight to the dialog, which handles it before this returns. Nothing here
    // looks at whether the button is enabled, so a disabled one can be pressed too, and callers
    // that want a user's limits must check IsEnabled themselves.
    static void Press(BadAdrsDlg& dialog, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog.FindControl(id));
        dialog.ProcessWindowEvent(click);
    }
    // The user types into the proposal.
    static void Type(BadAdrsDlg& dialog, const std::string& text)
    {
        // SetValue sends a text event, unlike ChangeValue, so the dialog reacts as it would to
        // typing.
        dialog.FindControlOf<wxTextCtrl>(BadAdrsDlg::ID_PROPOSAL)->SetValue(AnsiToWx(text));
    }
    // Presses the buttons in turn, one per showing of the dialog.
    void PressInTurn(std::vector<int> ids)
    {
        // The list is captured by value because the handler outlives this call. The turn is
        // derived from shown, so clear shown beforehand: with one old record the first showing
        // would count as turn 1, and a list of one button would give Cancel.
        onDialog = [this, ids](BadAdrsDlg& dialog) {
            const size_t turn = shown.size() - 1;
            Press(dialog, turn < ids.size() ? ids[turn] : int(ID_RESULT_CANCEL));
        };
    }
    bool Check(int field, std::string& text, uint32_t mode, bool quiet = false)
    {
        // A new validator for each check, so WasReported speaks of this call alone. The text goes
        // in as the field's content and comes back rebuilt.
        AdrsValidatorX validator(nullptr, 10656, quiet, &book);
        const bool ok = validator.Validate(field, text, mode);
        reported = validator.WasReported();
        return ok;
    }

    ZabMgr book;
    std::vector<uint32_t> boxes;
    std::vector<std::string> texts;
    // No refuses the item in a quiet question; Yes keeps it as written.
    int boxAnswer = ID_RESULT_NO;
    std::function<void(BadAdrsDlg&)> onDialog;
    std::vector<Shown> shown;
    bool reported = false;

private:
    std::string m_dir;
    MessageBoxHook m_previousBoxes;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
};

TEST_F(AddressValidationTest, ModesAndShortNamesAskTheRightQuestion)
{
    struct Case {
        const char* what;
        int field;
        const char* text;
        // In the rows, mode 0 looks names up in the book, mode 1 wants a domain on each address,
        // and mode 2 takes exactly one address.
        uint32_t mode;
        int answer;           // the quiet question's answer
        bool localAddresses;  // ValidateLocalAddresses
        bool ok;
        const char* result;
        // The rows expect 11163 for an empty field, 11171 for a text that does not parse or suit
        // the mode, 11261 for an unknown name, and 11260 for a name with several matches or a list
        // with an unknown member.
        uint32_t box;         // the question or notice shown, 0 none
        const char* asked;    // the item the question names
    } cases[] = {
        {"an empty To", MsgField::To, "", 0, ID_RESULT_NO, true, true, "", 0, ""},
        {"an empty From", MsgField::From, "", 2, ID_RESULT_NO, true, false, "", 11163, "From"},
        {"an empty Subject", MsgField::Subject, "", 0, ID_RESULT_NO, true, false, "", 11163, "Subject"},
        {"full addresses need no look-up", MsgField::To, "Ann <ann@example.com>, bob@example.org", 0, ID_RESULT_NO,
         true, true, "Ann <ann@example.com>, bob@example.org", 0, ""},
        {"a nickname known once stays", MsgField::To, "kimmy", 0, ID_RESULT_NO, true, true, "kimmy", 0, ""},
        {"a list whose members all resolve", MsgField::Cc, "Team", 0, ID_RESULT_NO, true, true, "Team", 0, ""},
        {"two addresses in mode 2", MsgField::From, "a@example.com, b@example.com", 2, ID_RESULT_NO, true, false,
         "", 11171, "a@example.com, b@example.com"},
        {"a bare word in mode 2", MsgField::From, "nobody", 2, ID_RESULT_NO, true, false, "", 11171, "nobody"},
        {"mode 2 kept with Yes", MsgField::From, "a@example.com, b@example.com", 2, ID_RESULT_YES, true, true,
         "a@example.com, b@example.com", 11171, "a@example.com, b@example.com"},
        {"mode 1 needs a domain", MsgField::FindId("Reply-To"), "ann@example.com, nobody", 1, ID_RESULT_NO, true, false,
         "ann@example.com", 11171, "nobody"},
        {"an unknown name refused", MsgField::To, "ann@example.com, nobody", 0, ID_RESULT_NO, true, false,
         "ann@example.com", 11261, "nobody"},
        {"an unknown name kept", MsgField::To, "nobody, ann@example.com", 0, ID_RESULT_YES, true, true,
         "nobody, ann@example.com", 11261, "nobody"},
        {"local names allowed", MsgField::To, "nobody", 0, ID_RESULT_NO, false, true, "nobody", 0, ""},
        {"a name of three contacts", MsgField::To, "Sam", 0, ID_RESULT_NO, true, false, "", 11260, "Sam"},
        {"a list with an unknown member", MsgField::To, "Crew", 0, ID_RESULT_NO, true, false, "", 11260, "Crew"},
        // After the first refusal the rest of the field is kept unchecked.
        {"later items after a refusal", MsgField::To, "nobody, Sam", 0, ID_RESULT_NO, true, false, "Sam", 11261,
         "nobody"},
        {"a text that does not parse", MsgField::To, "ann@example.com, <<bad", 0, ID_RESULT_NO, true, false,
         "ann@example.com", 11171, "<<bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        texts.clear();
        boxAnswer = c.answer;
        // Set for every row, or the one row that allows local names would pass its setting on to
        // the rows after it.
        SetParamInt(PRM_Message_ValidateLocalAddresses, c.localAddresses ? 1 : 0);
        std::string text = c.text;
        EXPECT_EQ(Check(c.field, text, c.mode, true), c.ok);
        EXPECT_EQ(text, c.result);
        // Being reported means that a question was put, not that the check failed: the rows
        // answered with Yes pass and are reported all the same.
        EXPECT_EQ(reported, c.box != 0);
        if (c.box == 0) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // One question per field even with two doubtful items: "nobody, Sam" asks about nobody
        // only, although Sam alone would raise 11260. ASSERT also guards the indexing below.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        EXPECT_NE(texts[0].find(c.asked), std::string::npos) << texts[0];
    }
}

TEST_F(AddressValidationTest, TheDialogOffersWhatTheBookKnows)
{
    // Three matches: all listed, the first selected and proposed, Change the default.
    PressInTurn({BadAdrsDlg::ID_CHANGE});
    std::string text = "Sam";
    EXPECT_TRUE(Check(MsgField::To, text, 0));
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<std::string> three = {"Sam <sam1@example.com>", "Sam <sam2@example.com>",
                                            "Sam <sam3@example.com>"};
    EXPECT_EQ(shown[0].candidates, three);
    EXPECT_EQ(shown[0].selected, 0);
    EXPECT_EQ(shown[0].proposal, three[0]);
    EXPECT_TRUE(shown[0].listEnabled);
    EXPECT_TRUE(shown[0].changeEnabled);
    EXPECT_EQ(shown[0].defaultId, BadAdrsDlg::ID_CHANGE);
    EXPECT_EQ(shown[0].item, "To: Sam");
    // Change puts the selected candidate in the place of the short name.
    EXPECT_EQ(text, three[0]);

    // A list with an unknown member proposes the member; the candidates and Change
    // stay off, also when the proposal is edited: a member put in the list's place
    // would drop the list and its other members.
    shown.clear();
    // Starts as true, so the EXPECT_FALSE below also fails if the handler never ran.
    bool changeAfterEdit = true;
    onDialog = [&](BadAdrsDlg& dialog) {
        Type(dialog, "kim@example.com");
        changeAfterEdit = dialog.FindControl(BadAdrsDlg::ID_CHANGE)->IsEnabled();
        // Pressed although it is disabled, to show that the press does not put the typed address
        // in the list's place.
        Press(dialog, BadAdrsDlg::ID_CHANGE);
        // The dialog must still be closed, or Check would not return. The test for IsModal keeps
        // Remove from being pressed on a dialog that Change has already ended.
        if (dialog.IsModal())
            Press(dialog, BadAdrsDlg::ID_DROP);
    };
    text = "Crew, kim@example.com";
    EXPECT_TRUE(Check(MsgField::Cc, text, 0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].proposal, "Stranger");
    EXPECT_EQ(shown[0].caption, "Ambiguous:");
    EXPECT_EQ(shown[0].localLabel, "&Edit List...");
    EXPECT_FALSE(shown[0].listEnabled);
    EXPECT_FALSE(shown[0].changeEnabled);
    EXPECT_FALSE(changeAfterEdit);
    EXPECT_TRUE(shown[0].localEnabled);
    EXPECT_EQ(shown[0].defaultId, BadAdrsDlg::ID_LOCAL);
    // Remove took out Crew as a whole; the address after it stays.
    EXPECT_EQ(text, "kim@example.com");

    // A bad text: keep is the default, nothing to look up or choose.
    shown.clear();
    PressInTurn({BadAdrsDlg::ID_KEEP});
    text = "<<bad";
    // Keep makes the check succeed even for a text that does not parse.
    EXPECT_TRUE(Check(MsgField::To, text, 0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].defaultId, BadAdrsDlg::ID_KEEP);
    EXPECT_FALSE(shown[0].listEnabled);
    EXPECT_FALSE(shown[0].localEnabled);
    EXPECT_FALSE(shown[0].changeEnabled);
    EXPECT_EQ(text, "<<bad");
}

TEST_F(AddressValidationTest, EachButtonRebuildsTheField)
{
    struct Case {
        const char* what;
        const char* text;
        uint32_t mode;
        // Buttons to try in order; disabled ones are passed over. In the mode 2 row Remove is
        // disabled, so the loop moves on to Cancel.
        std::vector<int> presses;
        bool ok;
        const char* result;
    } cases[] = {
        {"Remove drops the item", "ann@example.com, nobody, bob@example.org", 0, {BadAdrsDlg::ID_DROP}, true,
         "ann@example.com, bob@example.org"},
        {"Local mailbox quotes the name and adds @", "Ann Lee, bob@example.org", 0, {BadAdrsDlg::ID_LOCAL}, true,
         "\"Ann Lee\"@, bob@example.org"},
        {"a plain local name is not quoted", "nobody", 0, {BadAdrsDlg::ID_LOCAL}, true, "nobody@"},
        {"Cancel fails and keeps the item", "nobody, bob@example.org", 0, {ID_RESULT_CANCEL}, false,
         "nobody, bob@example.org"},
        {"Keep keeps it as written", "nobody", 0, {BadAdrsDlg::ID_KEEP}, true, "nobody"},
        // Remove cannot leave a field that needs exactly one address empty.
        {"Remove does nothing in mode 2", "a@example.com, b@example.com", 2,
         {BadAdrsDlg::ID_DROP, ID_RESULT_CANCEL}, false, "a@example.com, b@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        std::vector<int> presses = c.presses;
        size_t next = 0;
        onDialog = [&](BadAdrsDlg& dialog) {
            for (; next < presses.size(); ++next) {
                const int id = presses[next];
                if (!dialog.FindControl(id)->IsEnabled())
                    continue;
                // The return below skips the loop's own increment, so the position moves on here;
                // another showing would then go on with the next button.
                ++next;
                Press(dialog, id);
                return;
            }
        };
        std::string text = c.text;
        EXPECT_EQ(Check(MsgField::To, text, c.mode), c.ok);
        // Cancel returns false but leaves the field whole, unlike No in a quiet question, which
        // takes the refused item out.
        EXPECT_EQ(text, c.result);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].dropEnabled, c.mode != 2);
    }
}

TEST_F(AddressValidationTest, ChangeFollowsTheProposal)
{
    std::vector<std::pair<bool, int>> states;  // Change enabled, the default button
    // The handler refers to local variables by reference. That works because Check does not return
    // before the dialog has closed.
    onDialog = [&](BadAdrsDlg& dialog) {
        auto note = [&] {
            states.push_back({dialog.FindControl(BadAdrsDlg::ID_CHANGE)->IsEnabled(), dialog.GetDefaultId()});
        };
        note();  // the unknown name itself is proposed
        Type(dialog, "kim@example.com");
        note();
        Type(dialog, "");
        note();
        Type(dialog, "nobody");
        // The same text as at the start, yet the default is now Keep and not Local: once the
        // proposal has been edited, a disabled Change leaves Keep as the default.
        note();
        // A proposal that fails its own check keeps the dialog open.
        Type(dialog, "still bad <<");
        // Change was enabled by the edit alone; the proposal is checked only when the button is
        // pressed.
        Press(dialog, BadAdrsDlg::ID_CHANGE);
        note();
        Type(dialog, "kim@example.com");
        Press(dialog, BadAdrsDlg::ID_CHANGE);
    };
    // With No the bad proposal is refused and the dialog stays open, which the fifth noted state
    // shows. Yes would accept it.
    boxAnswer = ID_RESULT_NO;
    std::string text = "nobody";
    EXPECT_TRUE(Check(MsgField::To, text, 0));
    EXPECT_EQ(text, "kim@example.com");
    const std::vector<std::pair<bool, int>> expected = {
        {false, BadAdrsDlg::ID_LOCAL},
        {true, BadAdrsDlg::ID_CHANGE},
        {false, BadAdrsDlg::ID_KEEP},
        {false, BadAdrsDlg::ID_KEEP},
        {true, BadAdrsDlg::ID_CHANGE},
    };
    EXPECT_EQ(states, expected);
    // The bad proposal was put as the quiet question.
    EXPECT_EQ(boxes, std::vector<uint32_t>{11171});
}

TEST_F(AddressValidationTest, EditListRunsTheContactEditorAndStoresTheMetadata)
{
    // Without an editor the dialog stays open and nothing is appended.
    onDialog = [&](BadAdrsDlg& dialog) {
        Press(dialog, BadAdrsDlg::ID_LOCAL);
        EXPECT_TRUE(dialog.IsModal());
        // Closes the dialog that the press above left open, and empties the field, as Crew was its
        // only item.
        Press(dialog, BadAdrsDlg::ID_DROP);
    };
    std::string text = "Crew";
    EXPECT_TRUE(Check(MsgField::To, text, 0));
    EXPECT_EQ(text, "");

    for (int answer : {int(ID_RESULT_OK), int(ID_RESULT_CANCEL)}) {
        SCOPED_TRACE(answer);
        std::string edited;
        // Stands in for the editor window and returns the answer at once. It notes the id of the
        // contact it was given, so the test can tell that the list itself was opened and not its
        // unknown member.
        SetContactEditorRunner([&](wxWindow*, ZabMgr&, xmlNodePtr contact, ContactMetaData&, bool) {
            edited = XmlGetAttrString(contact, "id");
            return answer;
        });
        // Taken before the check, since the save count runs on from one pass to the next.
        const unsigned saves = book.GetSaveCount();
        bool openAfter = false;
        onDialog = [&](BadAdrsDlg& dialog) {
            Press(dialog, BadAdrsDlg::ID_LOCAL);
            openAfter = dialog.IsModal();
            // After OK the dialog has already ended; after Cancel it is still running and needs
            // another button to let Check return.
            if (openAfter)
                Press(dialog, BadAdrsDlg::ID_KEEP);
        };
        text = "Crew";
        EXPECT_TRUE(Check(MsgField::To, text, 0));
        EXPECT_EQ(edited, "crew");
        // Both passes succeed, but by different ways: OK in the editor ends the dialog and drops
        // the item from the field, while Cancel returns to the dialog, where Keep retains "Crew".
        EXPECT_EQ(openAfter, answer != ID_RESULT_OK);
        // OK stores the metadata (one save) and appends nothing; Cancel leaves the book.
        EXPECT_EQ(book.GetSaveCount(), saves + (answer == ID_RESULT_OK ? 1 : 0));
        EXPECT_EQ(text, answer == ID_RESULT_OK ? "" : "Crew");
    }
}

TEST_F(AddressValidationTest, Screenshot)
{
    onDialog = [&](BadAdrsDlg& dialog) {
        // Taken inside the handler, while the dialog is up; the press after it ends the dialog
        // with the first of the three candidates.
        uitest::Screenshot(&dialog, "DLG_BADADRS");
        Press(dialog, BadAdrsDlg::ID_CHANGE);
    };
    std::string text = "Sam";
    EXPECT_TRUE(Check(MsgField::To, text, 0));
    EXPECT_EQ(text, "Sam <sam1@example.com>");
}

} // namespace addressvalidationtest
