// The folder property pages of retrieval, purging, NZB files, filters, cross-posts
// and training in the tree dialog, for the default record, a folder and a scheme:
// which boxes each shows, that filling and leaving them untouched changes nothing,
// the purge warning, and the switches that enable the rest of a page.
#include "tests/groups/PropPagesFixture.h"

#include "ui/options/OverrideCheck.h"
#include "ui/options/PropPageEnums.h"

#include <wx/radiobut.h>

namespace browsertest {
namespace {

std::string Bytes(GroupPropsBase record) { return RecordBytes(std::move(record)); }

class PropPagesTest : public PropPagesFixture {
protected:
    // The eight pages in a tree dialog, for the default record or a folder's (a
    // scheme's when scheme is set).
    void Build(bool defaults, bool scheme = false)
    {
        BuildPages({new TrainingPanel(record, globals, defaults, scheme), new RetrievePanel(record, globals, defaults),
                    new MarkReadPanel(record, globals, defaults), new FiltersPanel(record, globals, defaults),
                    new XpostPanel(record, globals, defaults), new GrpNzbPanel(record, globals, defaults),
                    new PurgePanel(record, globals, defaults), new PurgeWhenPanel(record, globals, defaults)});
    }

    enum { TRAINING, RETRIEVE, MARKREAD, FILTERS, XPOST, NZB, PURGE, PURGEWHEN };
};

TEST_F(PropPagesTest, EveryPageFillsAndLeavesTheRecordAsItWasInEachDialog)
{
    const struct {
        bool defaults, scheme;
        const char* name;
    } dialogs[] = {{true, false, "DEF"}, {false, false, "FOLDER"}, {false, true, "SCHEME"}};
    for (const auto& kind : dialogs) {
        record = GroupPropsBase(true);
        record.nzbTypes = "p[0-9][0-9] vol[0-9]+\\+[0-9]+\\.par2 nzb vob";
        record.Set32(660, 1); // the cross-post desk: one that exists (0 is shown as the fallback desk)
        const std::string before = Bytes(record);
        Build(kind.defaults, kind.scheme);
        Run([&] {
            for (size_t n = 0; n < pages.size(); ++n) {
                Show(int(n));
                ASSERT_NE(Page(int(n))->GetWindow(), nullptr) << kind.name << " " << n;
                // The own-settings box: folders and schemes only, never the purge timing.
                const bool box = !kind.defaults && n != PURGEWHEN;
                EXPECT_EQ(Page(int(n))->HasControl(GroupPropPanel::ID_OWN_SETTINGS), box) << kind.name << " " << n;
                EXPECT_FALSE(dialog->FindControl(wxID_APPLY)->IsEnabled()) << kind.name << " " << n;
                // The training page's own switch only for a folder.
                if (n == TRAINING) {
                    EXPECT_EQ(Page(TRAINING)->HasControl(TrainingPanel::ID_TRAINING_OWN),
                              !kind.defaults && !kind.scheme)
                        << kind.name;
                }
                uitest::Screenshot(dialog, std::string(kind.name) + "_" + Page(int(n))->GetLayoutName());
            }
            EXPECT_TRUE(dialog->Apply());
        });
        EXPECT_EQ(Bytes(record), before) << kind.name;
        EXPECT_TRUE(asked.empty()) << kind.name;
        DestroyDialog();
    }
}

TEST_F(PropPagesTest, SwitchingOnEmailPurgingAsksOncePerLeaveWithTheDialogsTip)
{
    const struct {
        bool defaults;
        uint16_t mark;
        const char* layout;
    } cases[] = {{true, 1, "DLG_PURGEEMAILPROPWARNINGDEF"},
                 {false, 0, "DLG_PURGEEMAILPROPWARNINGSINGLE"},
                 {false, 2, "DLG_PURGEEMAILPROPWARNINGMULTI"}};
    for (const auto& c : cases) {
        record = GroupPropsBase(true);
        record.Set16(180, c.mark);
        record.Set8(551, 0);
        Build(c.defaults);
        asked.clear();
        Run([&] {
            Show(PURGE);
            PurgePanel* purge = static_cast<PurgePanel*>(Page(PURGE));
            purge->SetCheck(7424, true);
            // Declined: the page stays and stores nothing.
            answer = ID_RESULT_CANCEL;
            EXPECT_FALSE(purge->CheckData());
            EXPECT_EQ(record.Get8(551), 0);
            // Confirmed: stored; leaving again asks no more.
            answer = ID_RESULT_OK;
            EXPECT_TRUE(purge->CheckData());
            EXPECT_EQ(record.Get8(551), 1);
            EXPECT_TRUE(purge->CheckData());
        });
        EXPECT_EQ(asked, (std::vector<std::string>{c.layout, c.layout})) << c.layout;
        DestroyDialog();
    }
    // A suppressed warning counts as confirmed, unseen; the defaults' warning apart.
    SuppressTip(12196);
    record = GroupPropsBase(true);
    record.Set16(180, 0);
    Build(false);
    asked.clear();
    answer = ID_RESULT_CANCEL;
    Run([&] {
        Show(PURGE);
        Page(PURGE)->SetCheck(7425, true);
        EXPECT_TRUE(Page(PURGE)->CheckData());
    });
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(record.Get8(552), 1);
    EXPECT_TRUE(IsTipEnabled(20561));
}

TEST_F(PropPagesTest, CrossPostHandlingOffLeavesOnlyItsSwitch)
{
    globals.xpostEnable = false;
    record.Set16(604, 0);
    Build(false);
    Run([&] {
        EXPECT_FALSE(Page(XPOST)->IsItemOverridden());
        Show(XPOST);
        EXPECT_TRUE(Enabled(XPOST, 7546));
        for (int id : {int(GroupPropPanel::ID_OWN_SETTINGS), 7547, 7548, 7551, 7554, 7556, 7558, 7559})
            EXPECT_FALSE(Enabled(XPOST, id)) << id;
        // Switched on, the folder's own settings are in force and marked.
        uitest::TickIn(Page(XPOST)->GetWindow(), 7546, true);
        EXPECT_TRUE(Enabled(XPOST, 7554));
        EXPECT_FALSE(Enabled(XPOST, 7548)); // the limit's number waits for its switch
        EXPECT_TRUE(Page(XPOST)->IsItemOverridden());
    });
}

TEST_F(PropPagesTest, TrainingOfASchemeIsInForceAndItsFirstChoiceDisablesMovedMail)
{
    record.Set16(614, 0);
    record.Set16(GP_TRAINING_VALUE, 1);
    Build(false, true);
    Run([&] {
        Show(TRAINING);
        EXPECT_FALSE(Page(TRAINING)->HasControl(TrainingPanel::ID_TRAINING_OWN));
        EXPECT_TRUE(Enabled(TRAINING, 7627));
        EXPECT_TRUE(Enabled(TRAINING, 7629));
        auto* notTrained = Page(TRAINING)->FindControlOf<wxRadioButton>(7627);
        notTrained->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, 7627);
        click.SetEventObject(notTrained);
        notTrained->ProcessWindowEvent(click);
        EXPECT_FALSE(Enabled(TRAINING, 7629));
        EXPECT_TRUE(dialog->FindControl(wxID_APPLY)->IsEnabled());
        EXPECT_TRUE(dialog->Apply());
    });
    EXPECT_EQ(record.Get16(GP_TRAINING_VALUE), 0);
}

TEST_F(PropPagesTest, TheNzbTextFollowsBothSwitchesAtOnce)
{
    Build(false);
    Run([&] {
        Show(NZB);
        FPanel* window = Page(NZB)->GetWindow();
        const struct {
            bool newsgroup, folder;
            int text;
            bool folderEnabled;
        } cases[] = {{false, false, 9181, false},
                     {true, false, 9182, true},
                     {true, true, 9183, true},
                     {false, true, 9181, false}};
        for (const auto& c : cases) {
            uitest::TickIn(window, 9166, c.folder);
            uitest::TickIn(window, 9165, c.newsgroup);
            EXPECT_EQ(Page(NZB)->GetControlText(9167), window->GetStringResource(c.text)) << c.text;
            EXPECT_FALSE(window->GetStringResource(c.text).empty());
            EXPECT_EQ(Enabled(NZB, 9166), c.folderEnabled) << c.text;
        }
    });
}

} // namespace
} // namespace browsertest
