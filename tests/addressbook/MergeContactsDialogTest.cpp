// The merge dialog over contacts that disagree: what it offers for each property
// (values, the union of the folders, the personas in order), what OK writes into the
// merge record, and the folder check that keeps it open.
#include "addressbook/windows/FolderHelper.h"
#include "addressbook/windows/MergeContactsDialog.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>

using namespace bookwindows;

namespace {

class MergeContactsDialogTest : public BookFixture {
protected:
    void SetUp() override
    {
        work = zones.Add("Work");
        family = zones.Add("Family");
        zones.Add("Lists, old");
        personas.personas = {{"1", "Home"}, {"2", "Office"}, {"3", "Club"}};
        LoadBook("<contact id='a' mempersonauid='2' junkdetect='true' imagedownload='yes'><fn>Ann Lee</fn>"
                 "<folder default='true'>" + work + "</folder></contact>"
                 "<contact id='b' mempersonauid='2' imagedownload='1'><fn>ann lee</fn>"
                 "<folder>" + family + "</folder></contact>"
                 "<contact id='c'><fn>Ann Lee</fn><folder>" + work + "</folder><folder>" + family +
                 "</folder></contact>");
        frame = new wxFrame(nullptr, wxID_ANY, "book");
    }
    void TearDown() override
    {
        dialog.reset();
        frame->Destroy();
        uitest::Pump(10);
    }
    void Merge(std::initializer_list<const char*> ids)
    {
        XmlNodePtrList contacts;
        for (const char* id : ids)
            contacts.push_back(Contact(id));
        values = MergeValueMap();
        conflict = BuildMergeValueMap(contacts, values);
        record.SetFromContact(contacts.front());
        dialog.reset();
        dialog = std::make_unique<MergeContactsDialog>(values, record, book, frame);
        dialog->TransferDataToWindow();
    }
    std::vector<std::string> Items(int id)
    {
        std::vector<std::string> items;
        wxComboBox* box = dialog->GetBox(id);
        for (unsigned i = 0; i < box->GetCount(); ++i)
            items.push_back(WxToAnsi(box->GetString(i)));
        return items;
    }
    std::string Text(int id) { return WxToAnsi(dialog->GetBox(id)->GetValue()); }

    std::string work, family;
    wxFrame* frame = nullptr;
    MergeValueMap values;
    bool conflict = false;
    ContactMergeInfo record{nullptr};
    std::unique_ptr<MergeContactsDialog> dialog;
};

TEST_F(MergeContactsDialogTest, TheValuesOfEachPropertyAndTheUnionOfTheFolders)
{
    Merge({"a", "b"});
    EXPECT_TRUE(conflict);
    // The same name in two spellings is one value: the text, no items.
    EXPECT_EQ(Text(MergeContactsDialog::ID_NAME), "Ann Lee");
    EXPECT_TRUE(Items(MergeContactsDialog::ID_NAME).empty());
    // Each contact's folders by name, then their union, which differs from both.
    EXPECT_EQ(Items(MergeContactsDialog::ID_FOLDERS), (std::vector<std::string>{"Family", "Work*", "Work, Family"}));
    EXPECT_EQ(Text(MergeContactsDialog::ID_FOLDERS), "");
    // The contacts' persona first (chosen, as it is the only one), then none, then
    // the others.
    EXPECT_EQ(Items(MergeContactsDialog::ID_PERSONA), (std::vector<std::string>{"Office", "(none)", "Home", "Club"}));
    EXPECT_EQ(dialog->GetBox(MergeContactsDialog::ID_PERSONA)->GetSelection(), 0);
    // Junk detection on one contact only: two values, unticked; image download on
    // both ("yes" and "1"): two values too.
    EXPECT_FALSE(dialog->GetCheck(MergeContactsDialog::ID_JUNK));
    EXPECT_FALSE(dialog->GetCheck(MergeContactsDialog::ID_IMAGES));

    // The union is left out when one contact already has it.
    Merge({"b", "c"});
    EXPECT_EQ(Items(MergeContactsDialog::ID_FOLDERS), (std::vector<std::string>{"Family", "Work, Family"}));
    // A contact without a persona adds no value: the other one's is chosen.
    EXPECT_EQ(dialog->GetBox(MergeContactsDialog::ID_PERSONA)->GetSelection(), 0);
    // With none among them: none first, nothing chosen (the record keeps its own).
    Merge({"c"});
    EXPECT_EQ(Items(MergeContactsDialog::ID_PERSONA), (std::vector<std::string>{"(none)", "Home", "Office", "Club"}));
    EXPECT_EQ(dialog->GetBox(MergeContactsDialog::ID_PERSONA)->GetSelection(), wxNOT_FOUND);
}

TEST_F(MergeContactsDialogTest, OneTrueValueTicksItsBox)
{
    const struct {
        const char* value;
        bool ticked;
    } cases[] = {{"true", true}, {"YES", true}, {"2", true}, {"0", false}, {"false", false}, {"maybe", false}};
    for (const auto& c : cases) {
        MergeValueMap single;
        single["junkdetect"].insert(c.value);
        single["imagedownload"].insert(c.value);
        MergeContactsDialog one(single, record, book, frame);
        one.TransferDataToWindow();
        EXPECT_EQ(one.GetCheck(MergeContactsDialog::ID_JUNK), c.ticked) << c.value;
        EXPECT_EQ(one.GetCheck(MergeContactsDialog::ID_IMAGES), c.ticked) << c.value;
    }
}

TEST_F(MergeContactsDialogTest, OkWritesTheChoicesIntoTheRecord)
{
    Merge({"a", "b"});
    dialog->GetBox(MergeContactsDialog::ID_NAME)->SetValue("Ann B. Lee");
    dialog->GetBox(MergeContactsDialog::ID_FOLDERS)->SetValue("Family*, \"Lists, old\"");
    dialog->GetBox(MergeContactsDialog::ID_PERSONA)->SetSelection(1);  // none
    dialog->SetCheck(MergeContactsDialog::ID_JUNK, true);
    OrderedAnswers none;
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(record.fullName, "Ann B. Lee");
    EXPECT_EQ(record.folders, family + "*, " + zones.IdOf("Lists, old"));
    EXPECT_EQ(record.personaId, "0");
    EXPECT_TRUE(record.junkDetect);
    EXPECT_FALSE(record.imageDownload);

    // The record makes the merged contact.
    xmlNodePtr merged = xmlNewNode(nullptr, BAD_CAST "contact");
    record.WriteToContact(merged);
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), merged, true), "Family*, \"Lists, old\"");
    EXPECT_EQ(XmlGetAttrString(merged, "mempersonauid"), "0");
    EXPECT_EQ(XmlGetAttrString(merged, "junkdetect"), "true");
    EXPECT_FALSE(XmlHasAttrNamed(merged, "imagedownload"));
    xmlFreeNode(merged);

    dialog->GetBox(MergeContactsDialog::ID_PERSONA)->SetSelection(2);
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(record.personaId, "1");
}

TEST_F(MergeContactsDialogTest, AnUnknownFolderWhoseCreationIsCancelledKeepsTheDialogOpen)
{
    Merge({"a", "b"});
    const ContactMergeInfo before = record;
    dialog->GetBox(MergeContactsDialog::ID_NAME)->SetValue("Changed");
    dialog->GetBox(MergeContactsDialog::ID_FOLDERS)->SetValue("Work, Nowhere");
    {
        // Yes, and the new-folder dialog cancelled.
        zones.newFolders = {""};
        OrderedAnswers answers({wxID_YES});
        EXPECT_FALSE(dialog->TransferDataFromWindow());
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{CreateQuestion("Nowhere")});
    }
    {
        OrderedAnswers answers({wxID_CANCEL});
        EXPECT_FALSE(dialog->TransferDataFromWindow());
    }
    EXPECT_EQ(record.fullName, before.fullName);
    EXPECT_EQ(record.folders, before.folders);
    EXPECT_EQ(record.personaId, before.personaId);
    EXPECT_EQ(Text(MergeContactsDialog::ID_FOLDERS), "Work, Nowhere");
}

TEST_F(MergeContactsDialogTest, TheFolderHelperWorksOnAScratchContact)
{
    Merge({"a", "b"});
    dialog->GetBox(MergeContactsDialog::ID_FOLDERS)->SetValue("Work*");
    OrderedAnswers answers;
    int closeWith = wxID_OK;
    answers.modal = [&](const MessageBoxRequest& request) {
        auto* helper = dynamic_cast<ZoneHelperDialog*>(request.parent);
        EXPECT_NE(helper, nullptr);
        if (!helper)
            return int(wxID_CANCEL);
        EXPECT_EQ(WxToAnsi(helper->GetTitle()), "Folder Helper");
        helper->CallAfter([helper, &closeWith] {
            helper->GetFolderList()->SetChecked(1, true);  // Family
            uitest::ClickIn(helper, closeWith);
        });
        return request.runDialog();
    };
    uitest::ClickIn(dialog.get(), MergeContactsDialog::ID_FOLDER_HELPER);
    EXPECT_EQ(Text(MergeContactsDialog::ID_FOLDERS), "Family, Work*");
    // The book's contacts are not touched.
    EXPECT_EQ(FormatFolderValues(Contact("a"), true), work + "*");

    closeWith = wxID_CANCEL;
    dialog->GetBox(MergeContactsDialog::ID_FOLDERS)->SetValue("Work");
    uitest::ClickIn(dialog.get(), MergeContactsDialog::ID_FOLDER_HELPER);
    EXPECT_EQ(Text(MergeContactsDialog::ID_FOLDERS), "Work");
}

TEST_F(MergeContactsDialogTest, Screenshot)
{
    Merge({"a", "b"});
    dialog->Show();
    uitest::Pump(100);
    uitest::Screenshot(dialog.get(), "DLG_MERGE_CONTACTS");
    EXPECT_TRUE(dialog->HasControl(MergeContactsDialog::ID_FOLDER_HELPER));
    EXPECT_EQ(dialog->GetHelpId(), 13719);
}

} // namespace
