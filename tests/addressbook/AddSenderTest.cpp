// Adding a message's sender to the address book, with a double of the contact editor
// answering OK or Cancel: a shared address, a known one, an unknown one.
#include "addressbook/windows/AddSender.h"

#include "addressbook/windows/ContactEditor.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "tests/support/ScriptedBoxes.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

using namespace bookwindows;

namespace {

// Runs AddSenderToAddressBook against a book of three contacts, with the contact editor replaced
// by a function that notes the contact it is handed and returns the test's answer. The current
// book and the editor runner are settings outside the fixture, so SetUp keeps the previous ones
// and TearDown puts them back.
class AddSenderTest : public BookFixture {
protected:
    void SetUp() override
    {
        family = zones.Add("Family");
        LoadBook("<contact id=\"pat\"><fn>Pat</fn><email>pat@example.com</email></contact>"
                 "<contact id=\"s1\"><fn>Shared one</fn><email>shared@example.com</email></contact>"
                 "<contact id=\"s2\"><fn>Shared two</fn><email>shared@example.com</email></contact>");
        m_previousBook = SetZabMgr(&book);
        // The function captures this, so it must be uninstalled before the fixture dies; TearDown
        // does that.
        m_previousEditor = SetContactEditorRunner(
            [this](wxWindow*, ZabMgr& edited, xmlNodePtr contact, ContactMetaData& metadata, bool) {
                EXPECT_EQ(&edited, &book);
                EXPECT_EQ(contact->parent, nullptr) << "the editor works on a copy";
                seen.push_back(xmltest::Dump(contact));
                if (answer == ID_RESULT_OK) {
                    // This changes only the metadata object handed in and stores nothing. When the
                    // context later shows up in the book's file, the code that called the editor
                    // has stored it after OK.
                    metadata.AddContext("Edited");
                    // The editor stores what it edited, as the real one does.
                    if (book.FindContactNode(XmlGetAttrString(contact, "id")))
                        book.UpdateContact(contact);
                    else
                        book.AddContact(XmlCloneNode(contact));
                }
                return answer;
            });
    }
    void TearDown() override
    {
        SetContactEditorRunner(m_previousEditor);
        SetZabMgr(m_previousBook);
    }
    std::string BookFile() { return xmltest::ReadFile(book.GetFileName()); }

    std::string family;
    std::vector<std::string> seen;
    // Cancel is the default, so a test stores something through the editor only after it sets OK.
    int answer = ID_RESULT_CANCEL;

private:
    ZabMgrInterface* m_previousBook = nullptr;
    ContactEditorRunner m_previousEditor;
};

TEST_F(AddSenderTest, AnAddressTwoContactsShareSendsTheUserToTheBook)
{
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(0, ID_RESULT_OK);
    AddSenderToAddressBook("Someone <shared@example.com>", family, false);
    // With two candidates the editor must not open at all; the message box is the whole reaction.
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Ambiguous Email Address");
    EXPECT_EQ(boxes.seen[0].text, "There is more than one contact with Someone <shared@example.com> address.  You "
                                  "must search the address book to find the right contact.");
    EXPECT_TRUE(boxes.seen[0].style & wxCENTRE);
}

TEST_F(AddSenderTest, AKnownSenderIsEditedOnACopyAndCancelChangesNothing)
{
    const std::string before = BookFile();
    // The save count is compared as well as the file, because a save that wrote the same bytes
    // again would leave the text equal.
    const unsigned saves = book.GetSaveCount();
    AddSenderToAddressBook("pat@example.com", family, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("id=\"pat\""), std::string::npos) << seen[0];
    // The addsender mark belongs to contacts made from a message; one that was already in the book
    // must not gain it.
    EXPECT_EQ(seen[0].find("addsender"), std::string::npos) << seen[0];
    EXPECT_EQ(BookFile(), before);
    EXPECT_EQ(book.GetSaveCount(), saves);

    // OK: the editor stored the contact, the metadata it edited is stored too.
    answer = ID_RESULT_OK;
    AddSenderToAddressBook("Pat <pat@example.com>", family, true);
    EXPECT_NE(BookFile().find("<context name=\"Edited\"/>"), std::string::npos);
}

TEST_F(AddSenderTest, AnUnknownSenderGetsANewContactOnlyThroughOk)
{
    const std::string before = BookFile();
    AddSenderToAddressBook("New Person <new@example.com>", family, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("source=\"addsender\""), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("imagedownload=\"true\""), std::string::npos) << seen[0];
    // Matching from the closing bracket of the opening tag to the end tag checks the folder's
    // whole text against the value zones.Add returned.
    EXPECT_NE(seen[0].find(">" + family + "</folder>"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("<email>new@example.com</email>"), std::string::npos) << seen[0];
    EXPECT_EQ(BookFile(), before);
    // The new contact existed only as the node given to the editor, so after Cancel a lookup of
    // its address still comes back empty.
    EXPECT_EQ(book.FindContactIdForAddress("new@example.com"), "");

    // False and an empty folder leave the imagedownload attribute and the folder element out
    // altogether, instead of writing them as false or empty.
    AddSenderToAddressBook("other@example.com", std::string(), false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].find("imagedownload"), std::string::npos) << seen[1];
    EXPECT_EQ(seen[1].find("<folder"), std::string::npos) << seen[1];

    answer = ID_RESULT_OK;
    AddSenderToAddressBook("New Person <new@example.com>", family, true);
    // The lookup shows the contact in the book in memory, the next check shows that it also
    // reached the file.
    EXPECT_FALSE(book.FindContactIdForAddress("new@example.com").empty());
    EXPECT_NE(BookFile().find("new@example.com"), std::string::npos);
}

// The message is built around the address. If the address became part of the format, %s and %n
// would be taken as conversions; the box has to show them unchanged.
TEST_F(AddSenderTest, TheAddressIsNeverTheFormat)
{
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(0, ID_RESULT_OK);
    // Two contacts share an address with conversions in it.
    for (int i = 0; i < 2; ++i) {
        xmlNodePtr contact = xmlNewNode(nullptr, BAD_CAST "contact");
        xmlNewChild(contact, nullptr, BAD_CAST "email", BAD_CAST "pat%s%n@example.com");
        book.AddContact(contact);
    }
    book.Save();
    AddSenderToAddressBook("pat%s%n@example.com", family, false);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].text.find("with pat%s%n@example.com address."), std::string::npos) << boxes.seen[0].text;
}

} // namespace
