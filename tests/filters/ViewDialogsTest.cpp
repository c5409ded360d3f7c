// The views dialogs: the add button at twenty views, the name rules, the simple page's
// ranges, the expression page's compile error shown as it is, and the choice of a
// list's view.
#include "filters/ui/ViewDialogs.h"

#include "base/ModalHook.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace viewdialogstest {

class ViewDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            texts.push_back(request.text);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousBoxes);
        ResetMsgViewMgr();
        ResetViewKeywords();
        ResetParams();
    }
    void LoadViews(int count)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i)
            names.push_back("View " + std::to_string(i));
        LoadNamedViews(names);
    }
    void LoadNamedViews(const std::vector<std::string>& names)
    {
        const int count = int(names.size());
        std::string ini = "[ViewFilters]\nView0=dummy\n";
        for (int i = 1; i <= count; ++i)
            ini += "View" + std::to_string(i) + "=" + names[size_t(i - 1)] + "|" + std::to_string(100 + i) +
                   "|-|not read\n";
        ResetMsgViewMgr();
        ResetViewKeywords();
        ResetParams();
        const std::string path = testsupport::MakeTempDir("viewdlg") + "/PELBO.INI";
        testsupport::WriteFileText(path, ini);
        ASSERT_TRUE(GetParamsStatics().Ini().Read(path));
        GetParamsStatics().Ini().SetPath("");
        BindParams();
        ASSERT_EQ(int(GetMsgViewMgrX().Views().size()), count);
    }
    static bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id) && dialog->FindWindow(id)->IsEnabled(); }

    std::vector<uint32_t> boxes;
    std::vector<std::string> texts;
    int answer = ID_RESULT_OK;

private:
    MessageBoxHook m_previousBoxes;
};

TEST_F(ViewDialogsTest, TwentyViewsDisableAdd)
{
    LoadViews(19);
    {
        ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 18);
        dialog.TransferDataToWindow();
        EXPECT_TRUE(Enabled(&dialog, ManageViewsPanel::ID_ADD));
        EXPECT_TRUE(Enabled(&dialog, ManageViewsPanel::ID_UP));
        EXPECT_FALSE(Enabled(&dialog, ManageViewsPanel::ID_DOWN));
        dialog.Show();
        uitest::Pump(100);
        uitest::Screenshot(&dialog, "DLG_MANAGEVIEWS");
        dialog.Hide();
    }
    LoadViews(20);
    ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 0);
    dialog.TransferDataToWindow();
    EXPECT_FALSE(Enabled(&dialog, ManageViewsPanel::ID_ADD));
    EXPECT_FALSE(Enabled(&dialog, ManageViewsPanel::ID_UP));
    dialog.GetPanel()->AddView();
    EXPECT_EQ(boxes, (std::vector<uint32_t>{viewdlg::kTooManyViews}));
    // Deleting asks nothing and frees a place.
    dialog.GetPanel()->DeleteView();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dialog.GetPanel()->GetViews().size(), 19u);
    EXPECT_TRUE(Enabled(&dialog, ManageViewsPanel::ID_ADD));
}

// The list shows each name as its menu item reads, without the mnemonic marks; the
// names keep them.
TEST_F(ViewDialogsTest, TheListShowsTheNamesWithoutTheirMnemonicMarks)
{
    testsupport::ScopedAnsiCodePage utf8(65001);
    LoadNamedViews({"&Unread messages", "Tom && Jerry", "\xD0\x9D\xD0\xBE&\xD0\xB2\xD1\x8B\xD0\xB5 \xF0\x9F\x93\xAC"});
    ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 0);
    dialog.TransferDataToWindow();
    auto* list = dynamic_cast<FListBox*>(dialog.FindWindow(ManageViewsPanel::ID_LIST));
    ASSERT_NE(list, nullptr);
    auto shown = [&] {
        std::vector<std::string> names;
        for (unsigned i = 0; i < list->GetCount(); ++i)
            names.push_back(WxToAnsi(list->GetString(i)));
        return names;
    };
    const std::string cyrillic = "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB5 \xF0\x9F\x93\xAC";
    EXPECT_EQ(shown(), (std::vector<std::string>{"Unread messages", "Tom & Jerry", cyrillic}));
    dialog.GetPanel()->MoveView(1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Tom & Jerry", "Unread messages", cyrillic}));
    EXPECT_EQ(dialog.GetPanel()->GetViews()[1].name, "&Unread messages");
}

TEST_F(ViewDialogsTest, NamesRefuseABarAndATakenName)
{
    LoadViews(2);
    ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 0);
    dialog.TransferDataToWindow();
    const ManageViewsPanel& panel = *dialog.GetPanel();
    struct Case {
        const char* name;
        bool ok;
        uint32_t box;
    };
    for (const Case& c : {Case{"a|b", false, viewdlg::kBarInName}, Case{"VIEW 2", false, viewdlg::kNameTaken},
                          Case{"View 3", true, 0}}) {
        boxes.clear();
        EXPECT_EQ(panel.CheckViewName(c.name, &dialog), c.ok) << c.name;
        EXPECT_EQ(boxes, c.ok ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.box}) << c.name;
    }
    // Renaming a view to its own name in other letters is accepted; names are trimmed.
    RenameViewDlg rename(&dialog, panel, "View 1");
    rename.SetControlText(RenameViewDlg::ID_NAME, "  VIEW 1 ");
    boxes.clear();
    EXPECT_TRUE(rename.Validate());
    ASSERT_TRUE(rename.TransferDataFromWindow());
    EXPECT_EQ(rename.GetViewName(), "VIEW 1");
    EXPECT_TRUE(boxes.empty());
}

// A compile error quotes the expression: "%n%s" in it is shown as typed (a format
// would read arguments that are not there).
TEST_F(ViewDialogsTest, ACompileErrorIsShownVerbatim)
{
    LoadViews(1);
    ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 0);
    dialog.TransferDataToWindow();
    ManageViewsPanel& panel = *dialog.GetPanel();
    ASSERT_TRUE(panel.TurnToPage(1));
    static_cast<wxTextCtrl*>(dialog.FindWindow(ManageViewsPanel::ID_EXPRESSION))->ChangeValue("(%n%s");
    texts.clear();
    EXPECT_FALSE(panel.SavePage(true));
    std::string error;
    ViewFilter scratch;
    ASSERT_FALSE(scratch.Compile("(%n%s", &error));
    EXPECT_EQ(texts, (std::vector<std::string>{error}));
}

// The simple page: a reversed range is refused with its message, and a pair's two
// boxes exclude each other.
TEST_F(ViewDialogsTest, TheSimplePageRefusesReversedRanges)
{
    LoadViews(1);
    ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 0);
    dialog.TransferDataToWindow();
    ManageViewsPanel& panel = *dialog.GetPanel();
    ASSERT_TRUE(panel.TurnToPage(0));
    auto tick = [&](int id, bool on) {
        auto* box = static_cast<wxCheckBox*>(dialog.FindWindow(id));
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(on);
        event.SetEventObject(box);
        box->HandleWindowEvent(event);
    };
    tick(ManageViewsPanel::kPairs[0][0], true);
    tick(ManageViewsPanel::kPairs[0][1], true);
    EXPECT_FALSE(static_cast<wxCheckBox*>(dialog.FindWindow(ManageViewsPanel::kPairs[0][0]))->GetValue());
    tick(ManageViewsPanel::ID_SIZE_LOW, true);
    tick(ManageViewsPanel::ID_SIZE_HIGH, true);
    static_cast<NumEdit*>(dialog.FindWindow(ManageViewsPanel::ID_SIZE_LOW_VALUE))->SetNumber(50);
    static_cast<NumEdit*>(dialog.FindWindow(ManageViewsPanel::ID_SIZE_HIGH_VALUE))->SetNumber(10);
    boxes.clear();
    EXPECT_FALSE(panel.SavePage(true));
    EXPECT_EQ(boxes, (std::vector<uint32_t>{viewdlg::kSizeReversed}));
    static_cast<NumEdit*>(dialog.FindWindow(ManageViewsPanel::ID_SIZE_HIGH_VALUE))->SetNumber(60);
    EXPECT_TRUE(panel.SavePage(true));
}

// A view kept as an expression the simple page cannot show: a click on the simple
// page's tab asks before converting it; No keeps the expression page in front, its
// text and the view's expression mode, however the toolkit turned the page; Yes turns
// to the simple page.
TEST_F(ViewDialogsTest, NoToTheConversionKeepsTheExpressionPage)
{
    ResetMsgViewMgr();
    ResetViewKeywords();
    ResetParams();
    const std::string path = testsupport::MakeTempDir("viewdlg") + "/PELBO.INI";
    testsupport::WriteFileText(path, "[ViewFilters]\nView0=dummy\nView1=Mixed|101|*|read | kept\n");
    ASSERT_TRUE(GetParamsStatics().Ini().Read(path));
    GetParamsStatics().Ini().SetPath("");
    BindParams();
    ASSERT_EQ(GetMsgViewMgrX().Views().size(), 1u);

    ManageViewsDlg dialog(nullptr, GetMsgViewMgrX().Views(), 0);
    dialog.TransferDataToWindow();
    dialog.Show();
    auto* book = static_cast<wxNotebook*>(dialog.FindWindow(ManageViewsPanel::ID_BOOK));
    ASSERT_TRUE(book);
    ASSERT_TRUE(uitest::PumpUntil([&] { return book->IsShownOnScreen() && book->GetSelection() == 1; }));
    auto* expression = static_cast<wxTextCtrl*>(dialog.FindWindow(ManageViewsPanel::ID_EXPRESSION));
    const wxString text = expression->GetValue();
    ASSERT_FALSE(text.empty());

    // The simple page's tab, found on the screen as a person finds it.
    wxPoint tab = wxDefaultPosition;
    for (int y = 2; y < 40 && tab == wxDefaultPosition; y += 2)
        for (int x = 2; x < book->GetSize().x && tab == wxDefaultPosition; x += 4)
            if (book->HitTest(wxPoint(x, y)) == 0)
                tab = wxPoint(x + 4, y);
    ASSERT_NE(tab, wxDefaultPosition);
    auto clickTab = [&] {
        wxUIActionSimulator mouse;
        const wxPoint at = book->ClientToScreen(tab);
        mouse.MouseMove(at);
        uitest::PumpUntil([&] { return wxGetMousePosition() == at; });
        mouse.MouseClick();
    };

    // The question runs as a modal window of its own, as the program's boxes do: its
    // loop runs inside the notebook's page change. After a No, GTK 3 may turn the page
    // all the same (a user saw it); here the turn is made as the toolkit makes it,
    // without events, once the change is over.
    bool turned = false;
    MessageBoxHook recording = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        boxes.push_back(uint32_t(request.MessageId()));
        wxDialog box(&dialog, wxID_ANY, "question");
        wxTheApp->CallAfter([&box] { box.EndModal(wxID_NO); });
        box.ShowModal();
        if (answer == ID_RESULT_NO)
            book->CallAfter([book, &turned] {
                book->ChangeSelection(0);
                turned = true;
            });
        return answer;
    });
    answer = ID_RESULT_NO;
    boxes.clear();
    clickTab();
    ASSERT_TRUE(uitest::PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes, (std::vector<uint32_t>{viewdlg::kConvertQuestion}));
    // The page turned by the toolkit comes back.
    ASSERT_TRUE(uitest::PumpUntil([&] { return turned; }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return book->GetSelection() == 1; })) << book->GetSelection();
    EXPECT_EQ(expression->GetValue(), text);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    ASSERT_EQ(dialog.GetPanel()->GetViews().size(), 1u);
    EXPECT_TRUE(dialog.GetPanel()->GetViews()[0].expressionMode);

    answer = ID_RESULT_YES;
    boxes.clear();
    clickTab();
    EXPECT_TRUE(uitest::PumpUntil([&] { return book->GetSelection() == 0; })) << book->GetSelection();
    EXPECT_EQ(boxes, (std::vector<uint32_t>{viewdlg::kConvertQuestion}));
    SetMessageBoxHook(recording);
    dialog.Hide();
}

TEST_F(ViewDialogsTest, TheChoiceMapsItemsToViewCommands)
{
    LoadViews(3);
    SelectViewDlg dialog(nullptr, CM_MSGVIEW1 + 1);
    auto* list = dynamic_cast<FListBox*>(dialog.FindWindow(SelectViewDlg::ID_LIST));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 4u);
    EXPECT_EQ(list->GetSelection(), 2);
    list->SetSelection(0);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetCommand(), CM_MSGVIEWALL);
    list->SetSelection(3);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetCommand(), CM_MSGVIEW1 + 2);
    uitest::Screenshot(&dialog, "DLG_SELECTVIEW");
}

} // namespace viewdialogstest
