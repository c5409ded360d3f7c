// The SMTP server choice filled from a server set or the master list.
#include "tests/sessions/SessionsTest.h"

#include "sessions/ServerMgrs.h"
#include "sessions/ui/SmtpServerChoice.h"
#include "settings/Params.h"

#include <wx/frame.h>
#include <wx/stattext.h>

namespace {

using sessionstest::ServerListTest;

// Gives the controls under test a parent window. They are created with new and never deleted here,
// since wxWidgets deletes child windows together with their parent.
class SmtpServerChoiceTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "choices");
    }
    void TearDown() override
    {
        frame->Destroy();
        ServerListTest::TearDown();
    }
    SmtpServerChoice* NewChoice(int id)
    {
        auto* choice = new SmtpServerChoice;
        choice->Create(frame, id);
        return choice;
    }
    // Reads the choice back as pairs of shown text and item data, in list order. The data is the
    // server's uid, or 0 for the default entry, so one comparison checks order, names and uids.
    static std::vector<std::pair<std::string, long>> Items(const SmtpServerChoice* choice)
    {
        std::vector<std::pair<std::string, long>> items;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            items.emplace_back(choice->GetItemText(int(i)), long(choice->GetItemDataAt(int(i))));
        return items;
    }

    wxFrame* frame = nullptr;
};

using ItemList = std::vector<std::pair<std::string, long>>;

TEST_F(SmtpServerChoiceTest, FilledFromASet)
{
    StartWith("[EMail]\nDefaultSMTPServer=7\n");
    SmtpServers set;
    set.CreateServer("Work", "smtp.work.example", 0, "", false, "", false, 0);
    set.CreateServer("Home", "smtp.home.example", 0, "", false, "", false, 0);
    // A child added by name alone must leave no entry: the lists below hold just the two servers.
    set.GetRoot().AddChild("NotAServer");
    // The second server got uid 2. Moving it to 7 makes the uid differ from its place in the list
    // and match DefaultSMTPServer above, so data taken from the position would fail the
    // comparison.
    set.GetItemByUid(2).SetUid(7);

    SmtpServerChoice* plain = NewChoice(5001);
    plain->Fill(set, false, false);
    EXPECT_EQ(Items(plain), (ItemList{{"Work", 1}, {"Home", 7}}));

    // The default item names the default server of the same set, and the master list
    // is never read.
    SmtpServerChoice* withDefault = SetupSmtpServerChoice(frame, 5002, set, true, false);
    EXPECT_EQ(withDefault, nullptr);  // no such control yet
    NewChoice(5002);
    withDefault = SetupSmtpServerChoice(frame, 5002, set, true, false);
    ASSERT_NE(withDefault, nullptr);
    EXPECT_EQ(Items(withDefault), (ItemList{{"Work", 1}, {"Home", 7}, {"Default (Home)", 0}}));
    EXPECT_FALSE(SmtpServerMgrX::HasServers());

    SmtpServerChoice* placeholder = NewChoice(5003);
    // With the second flag set, the servers and the default entry give way to a single entry with
    // data 0.
    placeholder->Fill(set, true, true);
    ASSERT_EQ(placeholder->GetCount(), 1u);
    EXPECT_EQ(placeholder->GetItemDataAt(0), 0);
    EXPECT_EQ(placeholder->GetItemText(0), Resources::GetString(12523));
    // Keeps the comparison above from passing on two empty strings.
    EXPECT_FALSE(placeholder->GetItemText(0).empty());

    // A control of another class is not the choice.
    new wxStaticText(frame, 5004, "label");
    EXPECT_EQ(FindSmtpServerChoice(frame, 5004), nullptr);
}

TEST_F(SmtpServerChoiceTest, FilledFromTheMasterList)
{
    StartWith("[EMail]\nDefaultSMTPServer=0\n");
    SmtpServerChoice* empty = NewChoice(5001);
    empty->FillFromMaster(true, false);
    EXPECT_EQ(Items(empty), (ItemList{{"Default", 0}}));  // no default server: no name

    SmtpServers set;
    set.CreateServer("Out", "smtp.example.com", 0, "", false, "", false, 0);
    SmtpServerMgrX::ReplaceServers(set);
    // The first server of a new set has uid 1, so this makes "Out" the default and puts its name
    // into the last entry.
    SmtpServerMgrX::SetDefaultServer(1);
    NewChoice(5002);
    SmtpServerChoice* filled = SetupSmtpServerChoice(frame, 5002, true, false);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(Items(filled), (ItemList{{"Out", 1}, {"Default (Out)", 0}}));
}

} // namespace
