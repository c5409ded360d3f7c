// The persona dialog and the extra-field dialogs under Xvfb: the checks that keep a
// dialog open, what is stored on OK, the field rows, a persona made from a model or
// from an address.
#include "compose/identity/PersonaDialogs.h"
#include "content/MsgProps.h"
#include "base/StringUtil.h"
#include "settings/Params.h"
#include "tests/compose/IdentityTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace personadialogstest {

// A persona list with one persona, "Work", and three fields.
const char* const kList = "<Persona><Uid>3</Uid><Name>Work</Name><Address>me@work.example</Address>"
                          "<FullName>Me</FullName><Types>3</Types><Organization>Work Ltd</Organization>"
                          "<MailServer>77</MailServer><NewSignature>0</NewSignature>"
                          "<Fields><Field><Name>X-A</Name><Value>a</Value><Types>124</Types></Field>"
                          "<Field><Name>X-B</Name><Value>b</Value><Types>12</Types></Field>"
                          "<Field><Name>X-C</Name><Value>c</Value><Types>4</Types></Field></Fields></Persona>";

// A persona bound to no list and no element, given to the dialog when there is neither a persona
// to edit nor a model. The cast gives the null its pointer type and so selects the constructor.
Persona Unbound() { return Persona(nullptr, static_cast<XmlElement*>(nullptr)); }

// Finds the dialog that a callback has to work on while a modal loop is running. Null means that
// no dialog of type D is modal at that moment, so callers check the result before using it.
template <class D>
D* ShownDialog()
{
    // The modal test matters because a dialog object can exist without running: the persona
    // dialogs built on a test's stack are top-level windows too, but nobody called ShowModal on
    // them.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<D*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Reads one column from top to bottom, so that a single comparison checks both the row order and
// the texts. A null list gives an empty vector, which makes the comparison fail instead of
// crashing.
std::vector<std::string> Column(FListCtrl* list, int column)
{
    std::vector<std::string> cells;
    for (long row = 0; list && row < list->GetItemCount(); ++row)
        cells.push_back(list->GetCellText(row, column));
    return cells;
}

// Gives each test the persona list of kList in memory and replaces the message boxes with a table
// of answers, so that no box waits for a user. What was asked is recorded for comparison.
class PersonaDialogsTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
        // The earlier access is kept because TearDown has to put it back; the test's own archive
        // is set up only after Install.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        m_savedMapi = IsMapiMailEnabled();
        m_personas.Load(kList);
        m_personas.UpdateNextUid(1);
        // Each request is recorded before it is answered, so the asked list holds the ids in the
        // order in which they came up, the field dialog's request included.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            const uint32_t id = uint32_t(request.MessageId());
            asked.push_back(id);
            if (request.IsModalRun() && request.dialogName == "DLG_ADDEDITFIELD") {
                // runDialog returns only when the dialog closes, so the callback must be queued
                // before it and then runs inside the modal loop. A test that opens the field
                // dialog must set fieldDialog first, and that function must close the dialog or
                // the loop goes on.
                wxTheApp->CallAfter([this] { fieldDialog(); });
                return request.runDialog();
            }
            auto it = answers.find(id);
            // A box that the test did not foresee is a failure, but it still gets Cancel as its
            // answer, so the run goes on and names the id instead of hanging.
            if (it == answers.end()) {
                ADD_FAILURE() << "nobody answered " << id << " " << request.dialogName;
                return int(ID_RESULT_CANCEL);
            }
            return it->second;
        });
    }
    // The hook captures this fixture, so it has to be replaced before the object goes away. The
    // base class is torn down last because it was set up first.
    void TearDown() override
    {
        SetMessageBoxHook(m_previousBoxes);
        SetMapiMailEnabled(m_savedMapi);
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }

    Persona Work() { return m_personas.GetItemByUid(3); }
    // Assigns the fields of persona 3 to the member again on each call and returns that same
    // member. A reference from an earlier call therefore sees the new content, and a count must be
    // read after the call.
    FieldSetBase& WorkFields()
    {
        Persona work = Work();
        m_workFields.Assign(work.GetFields());
        return m_workFields;
    }

    Personas m_personas;
    Signatures m_signatures;
    FieldSetBase m_workFields;
    // Message ids in the order asked. Tests with several cases clear it for each case, otherwise
    // the ids of earlier cases would be compared too.
    std::vector<uint32_t> asked;
    // Message id to button result. An id without an entry makes the hook report a failure.
    std::map<uint32_t, int> answers;
    std::function<void()> fieldDialog;

private:
    MessageBoxHook m_previousBoxes;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
    bool m_savedMapi = false;
};

// Runs the OK step of the field dialog without showing it. TransferDataFromWindow returning false
// is what keeps a wxWidgets dialog open on OK, so each refused name must give false, one message
// and an unchanged list.
TEST_F(PersonaDialogsTest, AFieldNameIsCheckedBeforeAnythingIsStored)
{
    struct Case {
        std::string name;
        std::vector<uint32_t> asked;
        bool stored;
    };
    // Blanks around a name are trimmed before the check, while a blank inside it is refused: "
    // X-Trimmed  " is stored, but "X Foo" brings 12416. An empty name has its own message, 12414,
    // and a taken one 12415.
    const Case cases[] = {
        {"X-Foo-1", {}, true},
        {"  X-Trimmed  ", {}, true},
        {"", {12414}, false},
        {"X Foo", {12416}, false},
        {"X:Foo", {12416}, false},
        {"X-\x7F", {12416}, false},  // DEL is a control character
        {"X-\x80", {12416}, false},
        {"x-b", {12415}, false},  // another field has it in other letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answers = {{12414, ID_RESULT_OK}, {12415, ID_RESULT_OK}, {12416, ID_RESULT_OK}};
        FieldSetBase& list = WorkFields();
        const size_t before = list.GetCount();
        // The field value is bound to nothing, so the dialog adds a field instead of changing one,
        // and a stored case raises the count by exactly one. The last argument holds the names
        // already in use.
        PersonaAddEditFieldDlg dialog(nullptr, list, FieldValue(nullptr, static_cast<XmlElement*>(nullptr)),
                                      m_personas, {"X-A", "X-B", "X-C"});
        dialog.SetControlText(PersonaAddEditFieldDlg::ID_NAME, c.name);
        // The value has a line break followed by what would read as a header line of its own. It
        // goes into every case, but only the stored ones can show what became of it.
        dialog.SetControlText(PersonaAddEditFieldDlg::ID_VALUE, "pasted\r\nBcc: someone\0else");
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.stored);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(list.GetCount(), before + (c.stored ? 1 : 0));
        if (c.stored) {
            // The name is stored trimmed, so the lookup must use the trimmed text as well.
            FieldValue added = list.GetItemByName(Trim(c.name));
            ASSERT_TRUE(added.IsValid());
            // A pasted line break cannot start another header line.
            EXPECT_EQ(added.GetValue().find_first_of("\r\n"), std::string::npos);
            EXPECT_EQ(added.GetValue().substr(0, 6), "pasted");
            // 124 is 4 + 8 + 16 + 32 + 64, one bit for each kind.
            EXPECT_EQ(added.GetTypes(), 124u);  // every kind box starts ticked
            EXPECT_FALSE(added.HasAttr("Uid"));
        }
    }
    // Editing a field may keep its own name in other letters.
    asked.clear();
    FieldSetBase& list = WorkFields();
    // With an existing field passed in, its own name does not count as taken. "X-b" was refused
    // above for a new field because of X-B, yet here the same change goes through without a
    // message.
    PersonaAddEditFieldDlg edit(nullptr, list, list.GetItemByName("X-B"), m_personas, {"X-A", "X-B", "X-C"});
    EXPECT_EQ(edit.GetControlText(PersonaAddEditFieldDlg::ID_VALUE), "b");
    // Types 12: the two news kinds.
    EXPECT_TRUE(edit.FindControlOf<wxCheckBox>(8828)->GetValue());
    EXPECT_TRUE(edit.FindControlOf<wxCheckBox>(8829)->GetValue());
    EXPECT_FALSE(edit.FindControlOf<wxCheckBox>(8830)->GetValue());
    edit.SetControlText(PersonaAddEditFieldDlg::ID_NAME, "X-b");
    EXPECT_TRUE(edit.TransferDataFromWindow());
    EXPECT_TRUE(asked.empty());
    // The lookup ignores case: asking for "X-B" finds the field that is now spelled "X-b".
    EXPECT_EQ(list.GetItemByName("X-B").GetName(), "X-b");

    // CR, LF and NUL of a value are blanks, wherever the value comes from.
    EXPECT_EQ(CleanFieldValue(std::string("a\r\nb\0c", 6)), "a  b c");
    EXPECT_TRUE(IsHeaderFieldName("X-Foo-1"));
    EXPECT_FALSE(IsHeaderFieldName("X-Foo\x7F"));
}

// A field with all kinds unticked is not an error but brings up tip 12443. Cancel leaves the list
// as it was and keeps the dialog open; OK stores the field with types 0.
TEST_F(PersonaDialogsTest, AFieldForNoKindIsStoredOnlyAfterTheTip)
{
    for (int answer : {int(ID_RESULT_CANCEL), int(ID_RESULT_OK)}) {
        asked.clear();
        answers = {{12443, answer}};
        FieldSetBase& list = WorkFields();
        PersonaAddEditFieldDlg dialog(nullptr, list, FieldValue(nullptr, static_cast<XmlElement*>(nullptr)),
                                      m_personas, {});
        dialog.SetControlText(PersonaAddEditFieldDlg::ID_NAME, "X-Never");
        // The boxes start ticked for a new field, so all of them have to be cleared to reach types
        // 0.
        for (int id : AddEditFieldTypesDlg::kKindBoxes)
            dialog.FindControlOf<wxCheckBox>(id)->SetValue(false);
        const bool stored = answer == ID_RESULT_OK;
        EXPECT_EQ(dialog.TransferDataFromWindow(), stored);
        EXPECT_EQ(asked, std::vector<uint32_t>{12443});
        EXPECT_EQ(list.GetItemByName("X-Never").IsValid(), stored);
        if (stored) {
            EXPECT_EQ(list.GetItemByName("X-Never").GetTypes(), 0u);
        }
    }
    // Its row says so, and it is never applied to a message.
    EXPECT_EQ(FieldKindName(0), Resources::GetString(12442));
    // Certain sets of kinds have a text of their own, such as 112 = 16 + 32 + 64 or 36 = 4 + 32.
    // Sets without one share 12466: both 6, which is 2 + 4, and 0x7FFF end there.
    const std::pair<uint32_t, uint32_t> texts[] = {{124, 12463}, {112, 12439}, {12, 12440}, {36, 12464},
                                                   {88, 12465},  {4, 12467},   {8, 12468},  {16, 12476},
                                                   {32, 12470},  {64, 12471},  {6, 12466},  {0x7FFF, 12466}};
    for (const auto& [types, id] : texts)
        EXPECT_EQ(FieldKindName(types), Resources::GetString(id)) << types;
}

// Every refused case has a single defect, so exactly one message is expected and the order of the
// checks among themselves is left open. Having no use ticked is only a tip, which OK lets pass.
TEST_F(PersonaDialogsTest, ThePersonaChecksKeepTheDialogOpen)
{
    struct Case {
        const char* what;
        std::string name, address;
        bool anyUse;
        // Answer to tip 12418 only. It is 0 in the cases where the tip must not come up, and there
        // the asked list would show it.
        int tipAnswer;
        std::vector<uint32_t> asked;
        bool stored;
    };
    const Case cases[] = {
        {"no name", " ", "a@b.example", true, 0, {12409}, false},
        {"no address", "Home", "", true, 0, {12407}, false},
        {"a name taken in other letters", "wORK", "a@b.example", true, 0, {12408}, false},
        {"no use, Cancel", "Home", "a@b.example", false, ID_RESULT_CANCEL, {12418}, false},
        {"no use, go on", "Home", "a@b.example", false, ID_RESULT_OK, {12418}, true},
        {"all well", " Home ", " a@b.example ", true, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        answers = {{12409, ID_RESULT_OK}, {12407, ID_RESULT_OK}, {12408, ID_RESULT_OK}, {12418, c.tipAnswer}};
        // Each case needs a fresh list: "Home" is stored by the fifth case, and the sixth would
        // then be refused with 12408 as a name already taken.
        Personas personas;
        personas.Load(kList);
        personas.UpdateNextUid(1);
        AddEditPersonaDlg dialog(nullptr, personas, Unbound(), 1, "", m_signatures, true, false);
        dialog.SetControlText(AddEditPersonaDlg::ID_NAME, c.name);
        dialog.SetControlText(AddEditPersonaDlg::ID_ADDRESS, c.address);
        // Mail is the only use box the test sets. The types come out as 1 or 0, so no other use is
        // ticked when the dialog opens.
        dialog.FindControlOf<wxCheckBox>(AddEditPersonaDlg::ID_USE_MAIL)->SetValue(c.anyUse);
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.stored);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(personas.GetCount(), c.stored ? 2u : 1u);
        if (c.stored) {
            Persona home = dialog.GetPersona();
            ASSERT_TRUE(home.IsValid());
            EXPECT_EQ(home.GetName(), "Home");
            EXPECT_EQ(home.GetAddress(), "a@b.example");
            EXPECT_EQ(home.GetTypes(), c.anyUse ? 1u : 0u);
            // Uid 3 belongs to Work, so the new persona must have been given a different one.
            EXPECT_NE(home.GetUid(), 3u);
        }
    }
}

// The rows and the stored fields have separate orders. An edited row is taken out and appended,
// while the field keeps its place in the persona, and nothing reaches the persona list before the
// final transfer.
TEST_F(PersonaDialogsTest, EditingAFieldMovesItsRowToTheEndButNotTheField)
{
    Persona work = Work();
    // The first flag is false, so the dialog edits the persona it is given; the model tests pass
    // true to get a new one.
    AddEditPersonaDlg dialog(nullptr, m_personas, work, 0, "", m_signatures, false, false);
    auto* rows = dialog.FindControlOf<FListCtrl>(AddEditPersonaDlg::ID_FIELDS);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"X-A", "X-B", "X-C"}));
    EXPECT_EQ(rows->GetFirstSelected(), 0);
    EXPECT_EQ(rows->GetCellText(1, 1), Resources::GetString(12440));
    // Set before the click, because the click enters the field dialog's modal loop and comes back
    // only after this function has closed it.
    fieldDialog = [] {
        auto* field = ShownDialog<PersonaAddEditFieldDlg>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetControlText(PersonaAddEditFieldDlg::ID_NAME), "X-A");
        uitest::Screenshot(field, "DLG_ADDEDITFIELD");
        field->SetControlText(PersonaAddEditFieldDlg::ID_VALUE, "new a");
        uitest::ClickIn(field, wxID_OK);
    };
    // Row 0 is selected from the start, so the edit goes to X-A.
    uitest::ClickIn(&dialog, AddEditPersonaDlg::ID_EDIT_FIELD);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"X-B", "X-C", "X-A"}));
    EXPECT_EQ(Column(rows, 2), (std::vector<std::string>{"b", "c", "new a"}));
    EXPECT_EQ(rows->GetFirstSelected(), 2);

    // A new field: a row at the end, selected; a deleted row's field leaves the list.
    fieldDialog = [] {
        auto* field = ShownDialog<PersonaAddEditFieldDlg>();
        ASSERT_NE(field, nullptr);
        field->SetControlText(PersonaAddEditFieldDlg::ID_NAME, "X-D");
        uitest::ClickIn(field, wxID_OK);
    };
    uitest::ClickIn(&dialog, AddEditPersonaDlg::ID_ADD_FIELD);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"X-B", "X-C", "X-A", "X-D"}));
    EXPECT_EQ(rows->GetFirstSelected(), 3);
    // After the edit and the addition, row 1 is X-C, so that is the field to be deleted.
    rows->SelectAndShowItem(1);
    uitest::ClickIn(&dialog, AddEditPersonaDlg::ID_DELETE_FIELD);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"X-B", "X-A", "X-D"}));

    ASSERT_TRUE(dialog.TransferDataFromWindow());
    std::vector<std::string> stored;
    for (const FieldValue& field : Work().GetFields().List())
        stored.push_back(field.GetName() + "=" + field.GetValue());
    // The rows ended as X-B, X-A, X-D, but X-A is still stored first. X-D has an empty value
    // because only its name was filled in.
    EXPECT_EQ(stored, (std::vector<std::string>{"X-A=new a", "X-B=b", "X-D="}));
    // Server 77 no longer exists: the choice showed the default server, which is stored.
    EXPECT_EQ(Work().GetMailServer(), 0u);
}

// With the first flag true the persona serves as a model: its values fill the controls, the name
// stays empty, and OK adds a new persona. The second flag says whether mail goes through the
// system's client.
TEST_F(PersonaDialogsTest, AModelGivesEverythingButItsName)
{
    for (bool mapi : {false, true}) {
        SCOPED_TRACE(mapi ? "mail through the system's client" : "SMTP");
        Personas personas;
        personas.Load(kList);
        personas.UpdateNextUid(1);
        Persona work = personas.GetItemByUid(3);
        AddEditPersonaDlg dialog(nullptr, personas, work, 0, "", m_signatures, true, mapi);
        EXPECT_EQ(dialog.GetControlText(AddEditPersonaDlg::ID_NAME), "");
        EXPECT_EQ(dialog.GetControlText(AddEditPersonaDlg::ID_ADDRESS), "me@work.example");
        EXPECT_EQ(dialog.GetControlText(AddEditPersonaDlg::ID_ORGANIZATION), "Work Ltd");
        // The model's types are 3, that is 1 for Mail and 2 for News. News replies are bit 4, so
        // that box stays clear.
        EXPECT_TRUE(dialog.FindControlOf<wxCheckBox>(AddEditPersonaDlg::ID_USE_NEWS)->GetValue());
        EXPECT_FALSE(dialog.FindControlOf<wxCheckBox>(AddEditPersonaDlg::ID_USE_NEWSREPLY)->GetValue());
        EXPECT_EQ(dialog.FindWindow(AddEditPersonaDlg::ID_SERVER)->IsEnabled(), !mapi);
        // No signatures: their choices are grey.
        EXPECT_FALSE(dialog.FindWindow(AddEditPersonaDlg::ID_NEWSIG)->IsEnabled());
        // The picture is taken only when a directory for it is set, and only in the SMTP pass. The
        // dialog is shown without a modal loop and hidden again before the checks go on.
        if (!mapi && getenv("PELBO_SCREENSHOT_DIR")) {
            dialog.Show();
            uitest::Screenshot(&dialog, "DLG_ADDEDITPERSONA");
            dialog.Hide();
        }
        // OK would be refused with the name left empty, as it is when made from a model.
        dialog.SetControlText(AddEditPersonaDlg::ID_NAME, "Copy");
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        Persona copy = dialog.GetPersona();
        EXPECT_EQ(copy.GetFields().List().size(), 3u);
        // With mail through the system's client the stored server is left alone.
        EXPECT_EQ(copy.GetMailServer(), 0u);
        // Storing the copy must not touch the model, neither its name nor its server 77.
        EXPECT_EQ(personas.GetItemByUid(3).GetName(), "Work");
        EXPECT_EQ(personas.GetItemByUid(3).GetMailServer(), 77u);
        // Edited with mail through the system's client, a persona keeps its server.
        AddEditPersonaDlg edit(nullptr, personas, work, 0, "", m_signatures, false, mapi);
        ASSERT_TRUE(edit.TransferDataFromWindow());
        // Over SMTP the choice cannot show the missing server 77, so the default, 0, is stored in
        // its place. Through the system's client the choice is disabled and its value is not taken
        // over, so 77 stays.
        EXPECT_EQ(personas.GetItemByUid(3).GetMailServer(), mapi ? 77u : 0u);
    }
}

TEST_F(PersonaDialogsTest, APersonaFromAnAddressIsSavedOnlyOnOk)
{
    int shown = 0;
    // Cancel comes first, while the stored list is still empty. After the OK pass a persona named
    // "someone" exists, and the suggested name would no longer be the plain local part.
    for (bool ok : {false, true}) {
        changes.clear();
        // Queued before the call that opens the dialog, and run inside its modal loop. It captures
        // locals by reference, which holds because the loop ends within the same pass.
        wxTheApp->CallAfter([&] {
            auto* dialog = ShownDialog<AddEditPersonaDlg>();
            ASSERT_NE(dialog, nullptr);
            ++shown;
            // The name is the address's local part, made unique.
            EXPECT_EQ(dialog->GetControlText(AddEditPersonaDlg::ID_NAME), "someone");
            EXPECT_TRUE(dialog->FindControlOf<wxCheckBox>(AddEditPersonaDlg::ID_USE_NEWSREPLY)->GetValue());
            uitest::ClickIn(dialog, ok ? wxID_OK : wxID_CANCEL);
        });
        // The fixture's hook runs only the field dialog, so this one stands in for it and runs any
        // modal request, answering other boxes with OK. The fixture's hook is kept and set again
        // right after the call.
        MessageBoxHook inner = SetMessageBoxHook([](const MessageBoxRequest& request) {
            return request.IsModalRun() ? request.runDialog() : int(ID_RESULT_OK);
        });
        // The 4 is the use to be ticked, the news reply box checked in the callback.
        const uint32_t uid = CreatePersonaFromAddress(nullptr, 0, 4, "Someone <someone@home.example>");
        SetMessageBoxHook(inner);
        Personas master;
        PersonaMgrX::GetPersonas(master);
        if (!ok) {
            EXPECT_EQ(uid, 0u);
            EXPECT_EQ(master.GetCount(), 0u);
            // Other settings may report a change on Cancel; only the personas must not.
            for (const ParamsChangedEvent& change : changes)
                EXPECT_FALSE(change.IsChanged(PRM_Notify_Personas));
            continue;
        }
        ASSERT_NE(uid, 0u);
        EXPECT_EQ(master.GetItemByUid(uid).GetAddress(), "Someone <someone@home.example>");
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                                [](const ParamsChangedEvent& change) { return change.IsChanged(PRM_Notify_Personas); }));
    }
    // Proves that the callback found the dialog in both passes, since its checks say nothing if it
    // never ran.
    EXPECT_EQ(shown, 2);
}

} // namespace personadialogstest
