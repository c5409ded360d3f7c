// The desk check list and the select-desks dialog: names, ticks and the current item,
// the empty choice, and the remembered parameter.
#include "tests/browser/DeskFixture.h"

#include "base/ModalHook.h"
#include "browser/cabinet/DeskListBox.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/ShownText.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <wx/frame.h>

namespace browsertest {
namespace {

// Checks the desk check list and the dialog built on it against a fixed set of four desks. Each
// test starts from the desks that SetUp loads, drives the control or the dialog directly, and
// reads the outcome back as tick-and-name strings, UID sets or the stored parameter. The desks lie
// in the order 1, 4, 9, 6, so sorting by UID would give another row order. SetUp keeps the purge
// parameter and TearDown puts it back, because the dialog test overwrites it.
class DeskListBoxTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        m_oldPurge = GetParamString(PRM_Groups_PurgeDesks);
        Add(1, "A");
        Load("", DeskXml(1, "All", 1, {1}) + DeskXml(4, "R&D", 0, {1}) + DeskXml(9, "Nine", 0, {}) +
                     DeskXml(6, "Six", 0, {}));
    }
    void TearDown() override
    {
        SetParamString(PRM_Groups_PurgeDesks, m_oldPurge);
        DeskTest::TearDown();
    }
    // Each row's tick and the name the toolkit draws for it.
    static std::vector<std::string> Items(DeskListBox& list)
    {
        const std::vector<std::string> shown = uitest::ShownRows(&list);
        std::vector<std::string> items;
        // A row that ShownRows does not return comes out as "?", so a short answer fails the
        // comparison instead of being read past its end.
        for (unsigned i = 0; i < list.GetCount(); ++i)
            items.push_back((list.IsChecked(i) ? "x " : "  ") + (i < shown.size() ? shown[i] : "?"));
        return items;
    }
    std::string m_oldPurge;
};

TEST_F(DeskListBoxTest, NamesTicksAndTheCurrentItem)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "desks");
    auto* list = new DeskListBox();
    list->Create(frame, 8678);
    auto* label = new wxStaticText(frame, 8677, "Folders of %s:");
    // With the last argument false the all-folders desk gets no row, so four desks give three
    // rows; the label still takes its name.
    EXPECT_EQ(InitDeskListBox(frame, 8678, 8677, false), list);
    EXPECT_EQ(WxToAnsi(label->GetLabel()), "Folders of All:");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"  R&D", "  Nine", "  Six"}));
    EXPECT_EQ(list->GetUids(), (std::vector<uint32_t>{4, 9, 6}));
    EXPECT_EQ(list->GetBestSize(), wxSize(10, 10));

    // The current item is a row index: 4, the lowest of {4, 9}, is at row 0, while 6, the lowest
    // of {6, 9}, is at row 2.
    list->SetChecked({4, 9});
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"x R&D", "x Nine", "  Six"}));
    EXPECT_EQ(list->GetSelection(), 0);
    list->SetChecked({6, 9});  // the lowest UID's item is current
    EXPECT_EQ(list->GetSelection(), 2);
    list->SetChecked({9});     // one desk: the first item
    EXPECT_EQ(list->GetSelection(), 0);
    // The stray 77 must vanish: GetChecked replaces the set's content and does not add to it.
    std::set<uint32_t> checked{77};
    list->GetChecked(checked);
    EXPECT_EQ(checked, std::set<uint32_t>{9});

    list->ToggleCurrent();
    list->CheckAll();
    list->GetChecked(checked);
    EXPECT_EQ(checked, (std::set<uint32_t>{4, 6, 9}));
    list->UncheckAll();
    list->SetSelection(1);
    list->ToggleCurrent();
    list->GetChecked(checked);
    EXPECT_EQ(checked, std::set<uint32_t>{9});

    // UID 4 has row 0 already; it still gets a second row, at index 3.
    list->AddDesk(4);  // shown as the fill shows it, current and ticked
    EXPECT_EQ(Items(*list).back(), "x R&D");
    EXPECT_EQ(list->GetSelection(), 3);
    EXPECT_EQ(list->GetUids().back(), 4u);
    frame->Destroy();
}

TEST_F(DeskListBoxTest, LabelFormats)
{
    // Only a text with exactly one %s and otherwise just %% pairs is formatted. A second %s,
    // another conversion or a lone % at the end brings the text back unchanged.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Folders of %s:", "Folders of All:"},
        {"100%% of %s", "100% of All"},
        {"No format", "No format"},
        {"%s and %s", "%s and %s"},
        {"%d desks of %s", "%d desks of %s"},
        {"%s%", "%s%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDeskLabel(c.text, "All"), c.shown) << c.text;
}

TEST_F(DeskListBoxTest, TheDialogRefusesAnEmptyChoiceAndRemembersTheParameter)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");  // the built layouts
    std::vector<long> boxes;
    MessageBoxHook previous = SetMessageBoxHook([&boxes](const MessageBoxRequest& request) {
        boxes.push_back(request.MessageId());
        return int(ID_RESULT_OK);
    });
    std::set<uint32_t> desks{9};
    {
        // The first flag gives the all-folders desk a row, the second tells whether an empty
        // choice is accepted.
        SelectDesksDlg dialog(nullptr, 20599, 12259, true, false, PRM_Null, desks);
        ASSERT_NE(dialog.GetList(), nullptr);
        EXPECT_EQ(dialog.GetList()->GetCount(), 4u);  // the all-folders desk included
        dialog.GetList()->UncheckAll();
        // Called directly in place of a press on OK; false means the dialog would stay open.
        EXPECT_FALSE(dialog.TransferDataFromWindow());
        EXPECT_EQ(boxes, std::vector<long>{MSG_SELECTDESKS_NONE});
        EXPECT_EQ(desks, std::set<uint32_t>{9});  // the caller's set is kept
        dialog.GetList()->Check(0, true);
        EXPECT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_EQ(desks, std::set<uint32_t>{1});
    }
    // An empty stored list keeps the caller's set; OK stores the choice.
    SetParamString(PRM_Groups_PurgeDesks, "");
    desks = {6};
    {
        SelectDesksDlg dialog(nullptr, 20599, 12259, true, true, PRM_Groups_PurgeDesks, desks);
        std::set<uint32_t> shown;
        dialog.GetList()->GetChecked(shown);
        EXPECT_EQ(shown, std::set<uint32_t>{6});
        // Row 1 is R&D with UID 4. It joins the ticked 6, and the parameter lists the UIDs in
        // ascending order.
        dialog.GetList()->Check(1, true);
        EXPECT_TRUE(dialog.TransferDataFromWindow());
    }
    EXPECT_EQ(desks, (std::set<uint32_t>{4, 6}));
    EXPECT_EQ(GetParamString(PRM_Groups_PurgeDesks), "4,6");
    // A stored list replaces the caller's set; an empty choice is allowed here.
    desks = {9};
    {
        SelectDesksDlg dialog(nullptr, 20599, 12259, true, true, PRM_Groups_PurgeDesks, desks);
        std::set<uint32_t> shown;
        dialog.GetList()->GetChecked(shown);
        EXPECT_EQ(shown, (std::set<uint32_t>{4, 6}));
        dialog.GetList()->UncheckAll();
        EXPECT_TRUE(dialog.TransferDataFromWindow());
    }
    EXPECT_TRUE(desks.empty());
    // Still the one box of the first dialog: the accepted empty choice raised none.
    EXPECT_EQ(boxes.size(), 1u);

    // The dialog as the purge of desks shows it.
    SetParamString(PRM_Groups_PurgeDesks, "4,9");
    {
        // The caller's set is empty by now, so the ticks can only come from the parameter.
        SelectDesksDlg dialog(nullptr, 20599, 12259, true, true, PRM_Groups_PurgeDesks, desks);
        std::set<uint32_t> shown;
        dialog.GetList()->GetChecked(shown);
        EXPECT_EQ(shown, (std::set<uint32_t>{4, 9}));
        EXPECT_EQ(WxToAnsi(dialog.GetTitle()), "Purge Desks");
        dialog.Show();
        uitest::Pump(100);
        uitest::Screenshot(&dialog, "DLG_SELECTDESKS");
    }

    // The modal run answers through the hook.
    SetMessageBoxHook([](const MessageBoxRequest& request) {
        EXPECT_EQ(request.dialogName, "DLG_SELECTDESKS");
        return int(ID_RESULT_CANCEL);
    });
    desks = {9};
    // The hook answers Cancel, so the run returns false and leaves the caller's set alone.
    EXPECT_FALSE(RunSelectDesksDlg(nullptr, 12260, 12261, false, true, PRM_Null, desks));
    EXPECT_EQ(desks, std::set<uint32_t>{9});
    SetMessageBoxHook(previous);
}

} // namespace
} // namespace browsertest
