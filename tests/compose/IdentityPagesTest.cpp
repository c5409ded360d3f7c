// The personas and signature pages in the real Options dialog: the list and the
// default choices, adding, editing and deleting through the persona dialog, what OK
// saves; the signature list, the text of a typed file, the checks that keep the page
// and the question before a used signature goes.
#include "compose/identity/PersonaDialogs.h"
#include "compose/identity/PersonasPanel.h"
#include "compose/identity/SigPanel.h"
#include "tests/compose/ConfigPagesFixture.h"
#include "ui/controls/ListCtrl.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace identitypagestest {

using configpagestest::kPersonasPage;
using configpagestest::kSignaturesPage;

// The types add up bits: 1 for mail, 2 for news, 4 for e-mail replies to news. So Groups with 6
// serves the last two, All with 7 serves all three and Quiet none. Groups also names signature 2,
// which makes "Long" a used signature. The next uids lie above those in use, so a new persona's 10
// can be told from a simple highest plus one, which would be 5.
const char* const kFourPersonas =
    "[Uids]\nNextPersonaUid=10\nNextSignatureUid=5\n<Personas>\n"
    "<Persona><Uid>1</Uid><Name>Home</Name><Address>me@home.example</Address><Types>1</Types></Persona>\n"
    "<Persona><Uid>2</Uid><Name>Groups</Name><Address>me@news.example</Address><Types>6</Types>"
    "<NewSignature>2</NewSignature></Persona>\n"
    "<Persona><Uid>3</Uid><Name>Quiet</Name><Address>q@x.example</Address><Types>0</Types></Persona>\n"
    "<Persona><Uid>4</Uid><Name>All</Name><Address>all@x.example</Address><Types>7</Types></Persona>\n"
    "</Personas>\n"
    "<Signatures>\n"
    "<Signature><Uid>1</Uid><Name>Short</Name><Body>Me</Body></Signature>\n"
    "<Signature><Uid>2</Uid><Name>Long</Name><Body>A longer text</Body></Signature>\n"
    "</Signatures>\n";

// A null list gives an empty column, so a missing control shows up as a failed comparison instead
// of a crash.
std::vector<std::string> Column(FListCtrl* list, int column)
{
    std::vector<std::string> cells;
    for (long row = 0; list && row < list->GetItemCount(); ++row)
        cells.push_back(list->GetCellText(row, column));
    return cells;
}

// Each test stores its settings first, then hands Run a body that works on the open dialog and the
// button that ends it. The bodies copy what they see into locals, and the tests compare these and
// the saved master lists after Run has returned.
class IdentityPagesTest : public configpagestest::ConfigPagesTest {
protected:
    void StartWithPersonas(const std::string& lines = kFourPersonas)
    {
        Start(lines);
        // The order is mail, news, e-mail replies to news, the same as the use index of Choice.
        // The defaults are therefore Home, Groups and All, each a persona that serves the use.
        const uint32_t refs[GROUPPROPS_IDENTITY_COUNT] = {1, 2, 4};
        SetDefaultIdentityRefs(refs);
    }
    // The persona dialog ticks or clears the use boxes given, takes the name when
    // one is given, then OK.
    void PersonaDialogDoes(std::map<int, bool> uses, std::string name = std::string())
    {
        // The script runs later, when the dialog of that name opens, so it holds copies of the
        // arguments. It stays in place until another call replaces it. Boxes missing from the map
        // keep the state the dialog gave them.
        scripts["DLG_ADDEDITPERSONA"] = [uses, name](FDialog& persona) {
            for (auto [id, on] : uses)
                persona.FindControlOf<wxCheckBox>(id)->SetValue(on);
            if (!name.empty())
                persona.SetControlText(AddEditPersonaDlg::ID_NAME, name);
            uitest::ClickIn(&persona, wxID_OK);
        };
    }
    // The use is an index from 0 to 2 into the page's control ids, not one of the type bits: news
    // is index 1 but bit 2.
    static FChoice* Choice(PersonasPanel* page, int use)
    {
        return page->FindControlOf<FChoice>(PersonasPanel::kChoices[use]);
    }
    static std::string Chosen(PersonasPanel* page, int use)
    {
        FChoice* choice = Choice(page, use);
        return choice ? WxToAnsi(choice->GetStringSelection()) : std::string();
    }
    static void SelectRow(PersonasPanel* page, long row)
    {
        // Sets the state of each row, not just the wanted one, so that a row selected earlier does
        // not stay selected beside it.
        for (long other = 0; other < page->GetList()->GetItemCount(); ++other)
            page->GetList()->SelectRow(other, other == row);
    }
    static bool Enabled(OptionsPanel* page, int id) { return page->FindControl(id)->IsEnabled(); }
};

TEST_F(IdentityPagesTest, ThePersonasShowWithTheirUsesAndTheDefaultsInTheirChoices)
{
    StartWithPersonas();
    std::vector<std::string> names, uses, choices[3], chosen;
    long selected = -1;
    Run(
        [&] {
            auto* page = ShowPage<PersonasPanel>(kPersonasPage);
            // An ASSERT inside the body leaves only the lambda; the test goes on after Run with
            // the locals as they were.
            ASSERT_NE(page, nullptr);
            uitest::Screenshot(dialog, "Options_PERSONAS");
            names = Column(page->GetList(), 0);
            uses = Column(page->GetList(), 2);
            for (int use = 0; use < 3; ++use) {
                choices[use] = Items(Choice(page, use));
                chosen.push_back(Chosen(page, use));
            }
            selected = page->GetList()->GetFirstSelected();
        },
        wxID_CANCEL);
    const std::string none = Resources::GetString(12410);
    EXPECT_EQ(names, (std::vector<std::string>{"Home", "Groups", "Quiet", "All"}));
    // Types 0 and 7 have texts of their own instead of a list of uses; the sets between them are
    // spelled out and joined by commas.
    EXPECT_EQ(uses, (std::vector<std::string>{"mail", "news, e-mail replies to news", Resources::GetString(12419),
                                              Resources::GetString(12405)}));
    // A choice lists the personas that have its bit, in list order, with the none item last. Home
    // has 1 and All has 7, so both serve mail; Groups with 6 and Quiet with 0 do not.
    EXPECT_EQ(choices[0], (std::vector<std::string>{"Home", "All", none}));
    EXPECT_EQ(choices[1], (std::vector<std::string>{"Groups", "All", none}));
    EXPECT_EQ(choices[2], (std::vector<std::string>{"Groups", "All", none}));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Home", "Groups", "All"}));
    // The settings name no remembered persona, so the first row is selected.
    EXPECT_EQ(selected, 0);
}

TEST_F(IdentityPagesTest, DeletingADefaultLeavesNoneAndOkSavesZeroForIt)
{
    StartWithPersonas();
    std::string replyChosen, mailChosen;
    std::vector<std::string> rows;
    Run(
        [&] {
            auto* page = ShowPage<PersonasPanel>(kPersonasPage);
            ASSERT_NE(page, nullptr);
            // Row 3 is All, uid 4, the default for e-mail replies to news. It is also listed in
            // the mail and news choices, whose own selections must survive its removal.
            SelectRow(page, 3);
            uitest::ClickIn(page->GetWindow(), PersonasPanel::ID_DELETE);
            rows = Column(page->GetList(), 0);
            replyChosen = Chosen(page, PERSONAUSE_NEWS_REPLY_BY_MAIL);
            mailChosen = Chosen(page, PERSONAUSE_MAIL);
            EXPECT_EQ(page->GetList()->GetFirstSelected(), 2); // the last row left
        },
        wxID_OK);
    EXPECT_TRUE(asked.empty()); // no question
    EXPECT_EQ(rows, (std::vector<std::string>{"Home", "Groups", "Quiet"}));
    EXPECT_EQ(replyChosen, Resources::GetString(12410));
    EXPECT_EQ(mailChosen, "Home");
    uint32_t refs[GROUPPROPS_IDENTITY_COUNT] = {};
    GetDefaultIdentityRefs(refs);
    // Uid 4 has become 0, the value for none, while the other two defaults are kept. No other
    // persona moves up into the freed place, although Groups serves that use too.
    EXPECT_EQ(std::vector<uint32_t>(refs, refs + 3), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_FALSE(PersonaMgrX::HasPersona(4));
    EXPECT_TRUE(PersonaMgrX::HasPersona(3));
    EXPECT_TRUE(Notified(PRM_Notify_Personas));
}

TEST_F(IdentityPagesTest, EditingMovesThePersonaBetweenTheChoicesOfItsUses)
{
    StartWithPersonas();
    std::vector<std::string> newsAfterGain, newsAfterLoss, uses;
    std::string chosenAfterGain, chosenAfterLoss;
    Run(
        [&] {
            auto* page = ShowPage<PersonasPanel>(kPersonasPage);
            ASSERT_NE(page, nullptr);
            // Home gains the news use: it joins the end of the news choice, whose
            // selection stays.
            SelectRow(page, 0);
            // Home had types 1 and gains 2, which makes the 3 checked at the end. It is renamed in
            // the same step, so the new name must reach the choice as well.
            PersonaDialogDoes({{AddEditPersonaDlg::ID_USE_NEWS, true}}, "Home page");
            uitest::ClickIn(page->GetWindow(), PersonasPanel::ID_EDIT);
            newsAfterGain = Items(Choice(page, PERSONAUSE_NEWS));
            chosenAfterGain = Chosen(page, PERSONAUSE_NEWS);
            // Groups, the news default, loses the news use: none is chosen instead.
            SelectRow(page, 1);
            // Only the news box is cleared, so Groups goes from 6 to 4 and still serves e-mail
            // replies to news.
            PersonaDialogDoes({{AddEditPersonaDlg::ID_USE_NEWS, false}});
            uitest::ClickIn(page->GetWindow(), PersonasPanel::ID_EDIT);
            newsAfterLoss = Items(Choice(page, PERSONAUSE_NEWS));
            chosenAfterLoss = Chosen(page, PERSONAUSE_NEWS);
            uses = Column(page->GetList(), 2);
        },
        wxID_OK);
    const std::string none = Resources::GetString(12410);
    // The persona is appended behind the none item. The choice is changed in place and not filled
    // again, which would put none last and could lose the selection.
    EXPECT_EQ(newsAfterGain, (std::vector<std::string>{"Groups", "All", none, "Home page"}));
    EXPECT_EQ(chosenAfterGain, "Groups");
    EXPECT_EQ(newsAfterLoss, (std::vector<std::string>{"All", none, "Home page"}));
    EXPECT_EQ(chosenAfterLoss, none);
    EXPECT_EQ(uses[0], "mail, news");
    EXPECT_EQ(uses[1], "e-mail replies to news");
    uint32_t refs[GROUPPROPS_IDENTITY_COUNT] = {};
    GetDefaultIdentityRefs(refs);
    // News is saved as 0 since Groups no longer serves it. Home keeps uid 1 through the renaming,
    // so the mail default still points to it.
    EXPECT_EQ(std::vector<uint32_t>(refs, refs + 3), (std::vector<uint32_t>{1, 0, 4}));
    Personas saved;
    PersonaMgrX::GetPersonas(saved);
    EXPECT_EQ(saved.GetItemByUid(1).GetName(), "Home page");
    EXPECT_EQ(saved.GetItemByUid(1).GetTypes(), 3u);
}

TEST_F(IdentityPagesTest, AnEmptyListOffersOnlyAddAndTheNoneItems)
{
    // The default references still name uids 1, 2 and 4 here although no persona exists, and the
    // choices must show just the none item all the same.
    StartWithPersonas("");
    struct State {
        std::vector<std::string> choice;
        bool choiceEnabled, add, copy, edit, remove;
        long selected;
    };
    std::vector<State> states;
    // Takes one picture of the page; it is called before and after the first persona is added, so
    // states[0] and states[1] are those two moments.
    auto look = [&](PersonasPanel* page) {
        states.push_back({Items(Choice(page, PERSONAUSE_NEWS)), Enabled(page, PersonasPanel::kChoices[1]),
                          Enabled(page, PersonasPanel::ID_ADD), Enabled(page, PersonasPanel::ID_ADD_COPY),
                          Enabled(page, PersonasPanel::ID_EDIT), Enabled(page, PersonasPanel::ID_DELETE),
                          page->GetList()->GetFirstSelected()});
    };
    Run(
        [&] {
            auto* page = ShowPage<PersonasPanel>(kPersonasPage);
            ASSERT_NE(page, nullptr);
            look(page);
            scripts["DLG_ADDEDITPERSONA"] = [](FDialog& persona) {
                persona.SetControlText(AddEditPersonaDlg::ID_NAME, "First");
                persona.SetControlText(AddEditPersonaDlg::ID_ADDRESS, "first@x.example");
                persona.FindControlOf<wxCheckBox>(AddEditPersonaDlg::ID_USE_NEWS)->SetValue(true);
                uitest::ClickIn(&persona, wxID_OK);
            };
            uitest::ClickIn(page->GetWindow(), PersonasPanel::ID_ADD);
            look(page);
        },
        wxID_OK);
    const std::string none = Resources::GetString(12410);
    // The checks below index both states, so a body that ended early must stop the test here.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].choice, std::vector<std::string>{none});
    // With nothing but the none item there is nothing to choose, so the choice is disabled; the
    // first persona enables it.
    EXPECT_FALSE(states[0].choiceEnabled);
    EXPECT_TRUE(states[0].add);
    EXPECT_FALSE(states[0].copy || states[0].edit || states[0].remove);
    EXPECT_EQ(states[0].selected, -1);
    // As with editing, the new persona lands behind the none item, which was there first.
    EXPECT_EQ(states[1].choice, (std::vector<std::string>{none, "First"}));
    EXPECT_TRUE(states[1].choiceEnabled && states[1].copy && states[1].edit && states[1].remove);
    // The added persona becomes the selected row, which is what makes copy, edit and delete
    // available.
    EXPECT_EQ(states[1].selected, 0);
    // The lookup gives a uid, and 0 means that no persona has the name.
    EXPECT_NE(PersonaMgrX::FindPersonaByName("First"), 0u);
}

TEST_F(IdentityPagesTest, TheRememberedPersonaIsSelectedAndTheOneLeftSelectedRemembered)
{
    // The remembered value is a uid, the expected one a row: uid 2 sits in row 1 and uid 4 in row
    // 3. An unknown uid such as 99, and 0, fall back to the first row.
    struct Case {
        int remembered;
        long selected;
    } cases[] = {{2, 1}, {4, 3}, {99, 0}, {0, 0}};
    for (const Case& c : cases) {
        StartWithPersonas(std::string(kFourPersonas) + "[View]\nSelectedPersona=" + std::to_string(c.remembered) +
                          "\n");
        // -2 is neither a row nor the -1 of an empty selection, so a body that ended early cannot
        // pass for a result.
        long selected = -2;
        Run(
            [&] {
                auto* page = ShowPage<PersonasPanel>(kPersonasPage);
                ASSERT_NE(page, nullptr);
                selected = page->GetList()->GetFirstSelected();
                // Row 2 is Quiet, uid 3. The number is stored when the page closes, so it is kept
                // even though the dialog is then cancelled.
                SelectRow(page, 2);
                Show(kSignaturesPage); // the page closes
            },
            wxID_CANCEL);
        EXPECT_EQ(selected, c.selected) << c.remembered;
        EXPECT_EQ(GetParamNumber(PRM_View_SelectedPersona), 3) << c.remembered;
        m_locales.reset();
    }
}

TEST_F(IdentityPagesTest, AddACopyStartsFromTheSelectedPersona)
{
    StartWithPersonas();
    std::string shownAddress;
    Run(
        [&] {
            auto* page = ShowPage<PersonasPanel>(kPersonasPage);
            ASSERT_NE(page, nullptr);
            SelectRow(page, 1);
            scripts["DLG_ADDEDITPERSONA"] = [&](FDialog& persona) {
                uitest::Screenshot(&persona, "DLG_ADDEDITPERSONA_copy");
                shownAddress = persona.GetControlText(AddEditPersonaDlg::ID_ADDRESS);
                // Only the name is changed here, so the types and the signature checked after
                // saving can have come from no place but the copied persona, Groups.
                persona.SetControlText(AddEditPersonaDlg::ID_NAME, "Groups 2");
                uitest::ClickIn(&persona, wxID_OK);
            };
            uitest::ClickIn(page->GetWindow(), PersonasPanel::ID_ADD_COPY);
            EXPECT_EQ(Column(page->GetList(), 0).back(), "Groups 2");
            EXPECT_EQ(page->GetList()->GetFirstSelected(), 4);
            EXPECT_EQ(Items(Choice(page, PERSONAUSE_NEWS)).back(), "Groups 2");
            // The copy has types 6, without the mail bit, so the mail choice still ends with the
            // none item.
            EXPECT_EQ(Items(Choice(page, PERSONAUSE_MAIL)).back(), Resources::GetString(12410));
        },
        wxID_OK);
    EXPECT_EQ(shownAddress, "me@news.example");
    Personas saved;
    PersonaMgrX::GetPersonas(saved);
    Persona copy = saved.GetItemByUid(PersonaMgrX::FindPersonaByName("Groups 2"));
    EXPECT_EQ(copy.GetTypes(), 6u);
    EXPECT_EQ(copy.GetNewSignature(), 2u);
    // The number comes from NextPersonaUid in the settings and not from the highest uid in the
    // list, which is 4.
    EXPECT_EQ(copy.GetUid(), 10u); // the next persona uid, never one used before
}

// ---- the signature page --------------------------------------------------------------------

class SignaturePageTest : public IdentityPagesTest {
protected:
    // Keeps the order of the ids given, so the result can be compared directly with rowControls
    // when all of them are enabled.
    static std::vector<int> EnabledOf(SigPanel* page, const std::vector<int>& ids)
    {
        std::vector<int> on;
        for (int id : ids)
            if (page->FindControl(id)->IsEnabled())
                on.push_back(id);
        return on;
    }
    static void TypePath(SigPanel* page, const std::string& path)
    {
        // Each keystroke changes the text: the text follows the path as it is typed.
        auto* edit = page->FindControlOf<wxTextCtrl>(SigPanel::ID_FILE);
        // SetValue sends the text-changed event that typing would send, and the page reacts to
        // that; ChangeValue would set the path silently.
        edit->SetValue(AnsiToWx(path));
    }
    static std::string Text(SigPanel* page) { return page->GetControlText(SigPanel::ID_TEXT); }

    // Without a signature just ID_ADD of these may stay enabled. A control added to the page that
    // depends on the selected row belongs in this list.
    const std::vector<int> rowControls = {SigPanel::ID_LIST,   SigPanel::ID_ADD,  SigPanel::ID_DELETE,
                                          SigPanel::ID_RENAME, SigPanel::ID_FILE, SigPanel::ID_BROWSE,
                                          SigPanel::ID_TEXT,   SigPanel::ID_NAME, SigPanel::ID_FILE_LABEL};
};

TEST_F(SignaturePageTest, WithoutSignaturesOnlyAddIsOfferedAndTakesTheFocus)
{
    Start("<Signatures>\n<Signature><Uid>1</Uid><Name>Only</Name><Body>x</Body></Signature>\n</Signatures>\n");
    std::vector<int> withOne, withNone;
    bool focusOnAdd = false;
    Run(
        [&] {
            auto* page = ShowPage<SigPanel>(kSignaturesPage);
            ASSERT_NE(page, nullptr);
            withOne = EnabledOf(page, rowControls);
            // The focus is put on the list because deleting the last signature disables it. The
            // focus must then move to a control that can still take it.
            page->FindControl(SigPanel::ID_LIST)->SetFocus();
            uitest::ClickIn(page->GetWindow(), SigPanel::ID_DELETE);
            withNone = EnabledOf(page, rowControls);
            // A focus change may need pending events to be handled first, so the events are pumped
            // until it arrives instead of being asked for once.
            focusOnAdd = uitest::PumpUntil([&] { return uitest::FocusIsIn(page->FindControl(SigPanel::ID_ADD)); });
        },
        wxID_OK);
    EXPECT_EQ(withOne, rowControls);
    EXPECT_EQ(withNone, std::vector<int>{SigPanel::ID_ADD});
    EXPECT_TRUE(focusOnAdd);
    EXPECT_TRUE(asked.empty()); // no persona uses it: no question
    Signatures saved;
    SignatureMgrX::GetSignatures(saved);
    EXPECT_EQ(saved.GetCount(), 0u);
}

TEST_F(SignaturePageTest, ATypedPathShowsItsFileAndAMissingOneKeepsThePage)
{
    Start(kFourPersonas);
    const std::string file = PathOf("work.sig");
    // The file has CR LF line ends on purpose: the text edit shows plain line feeds, and the end
    // of the test checks that the file still has its own.
    testsupport::WriteFileText(file, "From the file\r\nsecond line\r\n");
    // The kernel's own settings are files nobody may write, root neither.
    const std::string locked = "/proc/sys/kernel/ostype";
    // One record for each typed path, taken right after the page has reacted to it. The kind stays
    // 0 if the page shows none of the three known messages.
    struct Step {
        std::string path;
        std::string text; // the body edit then
        uint32_t kind;    // message of 7014
        bool editable;
    };
    std::vector<Step> seen;
    bool stayed = false, leftAfterFix = false;
    Run(
        [&] {
            auto* page = ShowPage<SigPanel>(kSignaturesPage);
            ASSERT_NE(page, nullptr);
            auto* text = page->FindControlOf<wxTextCtrl>(SigPanel::ID_TEXT);
            auto look = [&](const std::string& path) {
                TypePath(page, path);
                seen.push_back({path, Text(page), 0, text->IsEditable() && text->IsEnabled()});
                const std::string kind = page->GetControlText(SigPanel::ID_KIND);
                for (uint32_t id : {10633u, 10634u, 10635u})
                    if (kind == Resources::GetString(id))
                        seen.back().kind = id;
            };
            // The path without its last letter, "work.si", is what the field holds one keystroke
            // before the whole name is typed.
            look(file.substr(0, file.size() - 1)); // not yet a file
            look(file);
            // Emptying the path while a file's text is shown must bring back the signature's own
            // body and not leave the file's text in the edit.
            look("");
            look(locked);
            look(PathOf("missing.sig"));
            // The missing file cannot be stored: the page stays, the path keeps the focus.
            asked.clear();
            // Choosing another page asks this one to store itself first. The messages were cleared
            // just before, so the list compared below holds only what this step asked.
            dialog->SelectItem(dialog->FindItem(configpagestest::kPersonasPage));
            stayed = dialog->GetCurrentPage() == page;
            EXPECT_EQ(asked, std::vector<std::string>{"11160"});
            // With a path that can be read the same step to the other page goes through, which
            // shows that the missing file was what held it.
            look(file);
            dialog->SelectItem(dialog->FindItem(configpagestest::kPersonasPage));
            leftAfterFix = dialog->GetCurrentPage() != page;
        },
        wxID_OK);
    const std::string lockedText = testsupport::ReadFileText("/proc/sys/kernel/ostype");
    // Five paths before the attempt to leave and one after it.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].text, "");
    // A missing file and an empty path share message 10635. What tells them apart is the edit:
    // locked and empty for the missing file, open with the signature's own text for the empty
    // path.
    EXPECT_EQ(seen[0].kind, 10635u);
    EXPECT_FALSE(seen[0].editable);
    EXPECT_EQ(seen[1].text, "From the file\nsecond line\n");
    EXPECT_EQ(seen[1].kind, 10633u);
    EXPECT_TRUE(seen[1].editable);
    EXPECT_EQ(seen[2].text, "Me"); // the signature's own text again
    EXPECT_EQ(seen[2].kind, 10635u);
    EXPECT_TRUE(seen[2].editable);
    EXPECT_FALSE(seen[3].text.empty());
    // A file that can be read but not written has its own message, and its text is shown without
    // being editable.
    EXPECT_EQ(seen[3].kind, 10634u);
    EXPECT_FALSE(seen[3].editable);
    EXPECT_EQ(seen[4].kind, 10635u);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(leftAfterFix);
    EXPECT_FALSE(lockedText.empty());
    Signatures saved;
    SignatureMgrX::GetSignatures(saved);
    Signature first = saved.GetItemByUid(1);
    // The path is stored with the signature, while its text stays in the file.
    EXPECT_EQ(first.GetFile(), file);
    EXPECT_EQ(testsupport::ReadFileText(file), "From the file\r\nsecond line\r\n"); // unchanged: not rewritten
}

TEST_F(SignaturePageTest, DeletingAUsedSignatureAsksAndNoKeepsIt)
{
    Start(kFourPersonas);
    std::vector<std::string> rows;
    Run(
        [&] {
            auto* page = ShowPage<SigPanel>(kSignaturesPage);
            ASSERT_NE(page, nullptr);
            Pick(page, SigPanel::ID_LIST, 1); // "Long", the Groups persona's
            // The answers are keyed by message number. The No must leave both rows in the list;
            // the Yes then lets the same deletion go through on the page.
            answers["12411"] = ID_RESULT_NO;
            uitest::ClickIn(page->GetWindow(), SigPanel::ID_DELETE);
            rows = Items(page->FindControlOf<wxListBox>(SigPanel::ID_LIST));
            answers["12411"] = ID_RESULT_YES;
            uitest::ClickIn(page->GetWindow(), SigPanel::ID_DELETE);
        },
        wxID_CANCEL);
    // The question comes again on the second try: an earlier No is not remembered.
    EXPECT_EQ(asked, (std::vector<std::string>{"12411", "12411"}));
    EXPECT_EQ(rows, (std::vector<std::string>{"Short", "Long"}));
    Signatures saved;
    SignatureMgrX::GetSignatures(saved);
    // The Yes removed the signature only from the page's working copy. Cancel drops that copy, so
    // the master list keeps both.
    EXPECT_EQ(saved.GetCount(), 2u); // cancelled
}

TEST_F(SignaturePageTest, AddRenameAndAnUnchangedOk)
{
    Start(kFourPersonas);
    // OK with the page merely opened and nothing changed still sends the signatures notification.
    Run([&] { ShowPage<SigPanel>(kSignaturesPage); }, wxID_OK);
    EXPECT_TRUE(Notified(PRM_Notify_Signatures));

    std::vector<bool> stays;
    std::vector<std::string> rows;
    Run(
        [&] {
            auto* page = ShowPage<SigPanel>(kSignaturesPage);
            ASSERT_NE(page, nullptr);
            uitest::Screenshot(dialog, "Options_SIGNATURES");
            scripts["DLG_ADDSIGNATURE"] = [&](FDialog& add) {
                uitest::Screenshot(&add, "DLG_ADDSIGNATURE");
                // "short" differs from the existing "Short" only in case and is refused; "  Third
                // " is taken and loses the spaces around it.
                for (const char* name : {"short", "  Third  "}) {
                    add.SetControlText(AddSigDlg::ID_NAME, name);
                    uitest::ClickIn(&add, wxID_OK);
                    // Tells whether OK was accepted: a refused name leaves the dialog modal, an
                    // accepted one ends that state while the dialog object still exists for this
                    // script.
                    stays.push_back(add.IsModal());
                }
            };
            uitest::ClickIn(page->GetWindow(), SigPanel::ID_ADD);
            // The text takes at most 4000 characters, however it comes in.
            page->SetControlText(SigPanel::ID_TEXT, std::string(4100, 'x'));
            EXPECT_EQ(page->GetControlText(SigPanel::ID_TEXT).size(), 4000u);
            // Goes to Third, since a new signature is selected right after it is added. The next
            // line picks another row, so this text must be kept through the change of selection.
            page->SetControlText(SigPanel::ID_TEXT, "Third\nline");
            Pick(page, SigPanel::ID_LIST, 0);
            scripts["DLG_RENAMESIGNATURE"] = [&](FDialog& rename) {
                uitest::Screenshot(&rename, "DLG_RENAMESIGNATURE");
                // Another signature's name is refused, its own in other letters taken.
                for (const char* name : {"third", "SHORT"}) {
                    rename.SetControlText(RenameSigDlg::ID_NAME, name);
                    uitest::ClickIn(&rename, wxID_OK);
                    stays.push_back(rename.IsModal());
                }
            };
            uitest::ClickIn(page->GetWindow(), SigPanel::ID_RENAME);
            rows = Items(page->FindControlOf<wxListBox>(SigPanel::ID_LIST));
        },
        wxID_OK);
    // The first pair is from the add dialog and the second from the rename dialog, each with a
    // refused name and then an accepted one. Each refusal shows message 12408 once, which gives
    // the two entries below.
    EXPECT_EQ(stays, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(asked, (std::vector<std::string>{"12408", "12408"}));
    // A renamed row moves to the end of the list box, though the order of the signatures
    // themselves is kept: SHORT is still the first one saved.
    EXPECT_EQ(rows, (std::vector<std::string>{"Long", "Third", "SHORT"}));
    Signatures saved;
    SignatureMgrX::GetSignatures(saved);
    EXPECT_EQ(saved.List()[0].GetName(), "SHORT");
    // The edit works with plain line feeds; the stored body has CR LF.
    EXPECT_EQ(saved.GetItemByName("Third").GetBody(), "Third\r\nline");
}

// Keys typed into the page as a person types them: Return in the signature's text
// breaks the line and the dialog stays; Return in the one-line file field presses OK,
// which keeps the text with its line break.
TEST_F(SignaturePageTest, ReturnBreaksTheSignaturesLineAndPressesOkInTheFileField)
{
    Start(kFourPersonas);
    std::string typed, name;
    bool openAfterReturn = false;
    bool closedByReturn = false;
    // The dialog is scripted directly and not through Run, which would end it with a button of its
    // own; here the Return key has to close it.
    scripts["DLG_CONFIG"] = [&](FDialog& shown) {
        auto* page = ShowPage<SigPanel>(kSignaturesPage);
        ASSERT_NE(page, nullptr);
        Pick(page, SigPanel::ID_LIST, 0);
        // The name is noted now because the saved signature is looked up by it after the dialog is
        // gone.
        name = Items(page->FindControlOf<wxListBox>(SigPanel::ID_LIST))[0];
        auto* text = page->FindControlOf<wxTextCtrl>(SigPanel::ID_TEXT);
        text->SetFocus();
        // The simulator sends keys to whatever window has the focus, so typing before the focus
        // has arrived would put them in another control.
        ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(text); }));
        // The typed text must come after the whole existing body, since the checks look at how the
        // text ends.
        text->SetInsertionPointEnd();
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
        keys.Text("second");
        // The keys come in as events, so the text is read only once they have been handled or the
        // waiting has run out; the check on typed after the dialog then decides.
        uitest::PumpUntil([&] { return WxToAnsi(text->GetValue()).ends_with("\nsecond"); });
        typed = WxToAnsi(text->GetValue());
        // Read before the second Return, so it shows that the first one broke the line and did not
        // press the default button.
        openAfterReturn = shown.IsModal();
        auto* file = page->FindControl(SigPanel::ID_FILE);
        file->SetFocus();
        uitest::PumpUntil([&] { return uitest::FocusIsIn(file); });
        keys.Char(WXK_RETURN);
        // The end of the modal state is the sign that Return in the file field has pressed OK.
        closedByReturn = uitest::PumpUntil([&] { return !shown.IsModal(); });
    };
    RunConfigDlg(nullptr, std::string());
    // The dialog is over once RunConfigDlg returns, so the fixture's pointer must not go on naming
    // it.
    dialog = nullptr;
    EXPECT_TRUE(openAfterReturn);
    // If the keys never arrived, the check of the saved body would say nothing about storing, so
    // the test stops here and prints what was typed.
    ASSERT_TRUE(typed.ends_with("\nsecond")) << typed;
    EXPECT_TRUE(closedByReturn);
    Signatures saved;
    SignatureMgrX::GetSignatures(saved);
    const std::string body = saved.GetItemByName(name).GetBody();
    // The typed line feed is stored as CR LF, like the line break set from code in the test
    // before.
    EXPECT_TRUE(body.ends_with("\r\nsecond")) << body;
}

} // namespace identitypagestest
