// The repair wizard on the built layouts and strings: the configuration page's
// dependent controls, a report-only run that changes no file, an applied run, Back
// and Finish after a run, errors of one folder, a stop during the run, and the
// options kept only when the page was left with Next.
#include "articles/folder/FolderStore.h"
#include "articles/ui/RepairWizard.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "tests/articles/FolderFixture.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"
#include "ui/resources/XmlHandlers.h"

#include <functional>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/utils.h>

namespace repairwizardtest {

using articlestest::FolderTest;
using articlestest::MessageSpec;

// Opens the test folder; any other folder cannot be opened.
class TestAccess : public FolderStoreAccess {
public:
    // Notes the request, runs the hook, then either throws or lends the work a store. The order
    // matters: a refused folder is still counted in opened, and the hook runs before there is any
    // store.
    void Run(FolderId id, const std::function<void(FolderStore&)>& work) override
    {
        opened.push_back(id);
        if (beforeWork)
            beforeWork();
        // For id 7 the %08X gives "Folder 00000007 cannot be opened.", the text the folder error
        // test expects in the box.
        if (id != kGood)
            throw XError(MakeXErrorCode(2, 141, 1), -1, Format("Folder %08X cannot be opened.", id));
        // The store lives on the stack for this one call, so the work must not keep the reference
        // after it returns.
        articlestest::TestFolderStore store(id);
        work(store);
    }
    BlkFile* GetOpenDataFile(FolderId) override { return nullptr; }

    // Written with eight hex digits this id is 0000002A, which is how it appears in the list rows
    // the tests compare.
    static constexpr FolderId kGood = 0x2A;
    std::vector<FolderId> opened;
    std::function<void()> beforeWork;
};

class RepairWizardTest : public FolderTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because its strings are released on the next line, before
        // the built resources are loaded in their place.
        FolderTest::SetUp();
        m_strings.reset();  // the built archive's strings instead
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        SetParamString(PRM_View_RepairWizardPosition, "");
        SetParamString(PRM_View_RepairWizardSize, "");
        // The tests rely on these starting values: the applied run needs repair and apply switched
        // on, and the options test needs the recover option off so that a kept tick shows.
        SetParamBool(PRM_Repair_RepairDamagedFolders, true);
        SetParamBool(PRM_Repair_RecoverDeletedMessages, false);
        SetParamBool(PRM_Repair_ApplyChanges, true);
        SetParamBool(PRM_Repair_MarkNewUnread, false);
        // The setter returns the access it replaces. TearDown puts that one back, since the
        // replacement is a member of this fixture and goes away with it.
        m_previousAccess = SetFolderStoreAccess(&access);
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            // The hook sees modal dialogs as well as message boxes. The wizard's own modal run has
            // to pass through, or no script would ever run; a message box is noted and answered
            // with boxAnswer without showing.
            if (request.IsModalRun())
                return request.runDialog();
            boxes.push_back(request.text);
            boxStyles.push_back(request.style);
            return boxAnswer;
        });
        // Three messages; the middle one has no index record.
        std::vector<MessageSpec> specs(3);
        for (size_t i = 0; i < 3; ++i)
            specs[i].msgId = "<" + std::to_string(i) + "@x>";
        Build(specs, {1});
    }
    void TearDown() override
    {
        // The wizard outlives its modal run, so it is destroyed here while the hooks are still in
        // place. A test that destroys it earlier must set the pointer to null, or it would be
        // destroyed twice.
        if (wizard)
            wizard->Destroy();
        SetMessageBoxHook(m_previousBoxes);
        SetFolderStoreAccess(m_previousAccess);
        FolderTest::TearDown();
    }

    // Runs the wizard over the folders modally; the script runs inside the modal loop.
    int Run(const std::vector<FolderId>& list, std::function<void()> script)
    {
        // The list is kept in a member because the wizard stays alive after this method and its
        // local arguments are gone.
        folders = list;
        wizard = new RepairWizard(nullptr, folders);
        // CallAfter queues the script until events are processed, which happens inside RunModal. A
        // failed ASSERT in a script returns from the script alone, so the dialog is then ended
        // here if it is still modal; otherwise the test would hang in the loop.
        wizard->CallAfter([this, script] {
            script();
            if (wizard->IsModal())
                wizard->EndModal(wxID_CANCEL);
        });
        return wizard->RunModal();
    }
    ControlPanel& Page() { return *wizard->GetCurrentPage(); }
    int PageId() { return wizard->GetCurrentPage()->GetPageId(); }
    void Click(int id)
    {
        wxWindow* button = wizard->FindControl(id);
        ASSERT_NE(button, nullptr) << id;
        // The event goes straight to the button's handler, with no mouse involved. A disabled
        // button can therefore be clicked too, which the first test uses to show that Next does
        // nothing with both boxes cleared.
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    void Tick(int id, bool on)
    {
        auto* box = Page().FindControlOf<wxCheckBox>(id);
        ASSERT_NE(box, nullptr) << id;
        // SetValue changes the box without sending an event, so the checkbox event is built by
        // hand; without it the page would not update its dependent controls.
        box->SetValue(on);
        wxCommandEvent change(wxEVT_CHECKBOX, id);
        change.SetEventObject(box);
        change.SetInt(on);
        box->GetEventHandler()->ProcessEvent(change);
    }
    // A control that cannot be found counts as disabled, so an expected "disabled" alone does not
    // prove that the control exists.
    bool Enabled(int id) { return wizard->FindWindow(id) && wizard->FindWindow(id)->IsEnabled(); }
    std::string Text(int id) { return wizard->FindWindow(id) ? WxToAnsi(wizard->FindWindow(id)->GetLabel()) : ""; }
    // Leaves the configuration page and lets the run finish.
    void RunToEnd()
    {
        Click(WizardDlg::ID_NEXT);
        ASSERT_EQ(PageId(), 20811);
        // The run needs events to go on, so they are pumped here until it has run and is no longer
        // running. The loop gives up after 400 rounds of 5 ms, about two seconds of sleeping, and
        // the ASSERT below then fails.
        for (int i = 0; i < 400 && !(wizard->HasRun() && !wizard->GetState().running); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        ASSERT_TRUE(wizard->HasRun());
    }
    std::vector<std::string> Row(long row)
    {
        std::vector<std::string> cells;
        auto* list = Page().FindControlOf<FListCtrl>(8954);
        // Without the list the result stays empty rather than crashing, and the comparison in the
        // test fails.
        for (int column = 0; list && column < 6; ++column)
            cells.push_back(list->GetCellText(row, column));
        return cells;
    }
    int RowImage(long row)
    {
        wxListItem item;
        item.SetId(row);
        // GetItem fills in what the mask asks for, so the image has to be requested before the
        // call.
        item.SetMask(wxLIST_MASK_IMAGE);
        Page().FindControlOf<FListCtrl>(8954)->GetItem(item);
        return item.GetImage();
    }
    long RowCount() { return Page().FindControlOf<FListCtrl>(8954)->GetItemCount(); }

    TestAccess access;
    std::vector<std::string> boxes;
    std::vector<long> boxStyles;
    int boxAnswer = ID_RESULT_OK;
    std::vector<FolderId> folders;
    RepairWizard* wizard = nullptr;

private:
    FolderStoreAccess* m_previousAccess = nullptr;
    MessageBoxHook m_previousBoxes;
};

TEST_F(RepairWizardTest, NextNeedsOneOfTheTwoBoxes)
{
    const int dependent[] = {8942, 8945, 8946, 8947, 8948};
    Run({TestAccess::kGood}, [&] {
        ASSERT_EQ(PageId(), 20810);
        EXPECT_EQ(Text(WizardDlg::ID_NEXT), Resources::GetString(11785));
        EXPECT_TRUE(Enabled(wxID_CANCEL));
        struct Case {
            bool damaged, deleted;
        } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
        // The last case clears both boxes again after they were set. It checks that the controls
        // go back to disabled, and it leaves the page in the state the click below needs.
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.damaged << c.deleted);
            Tick(8940, c.damaged);
            Tick(8941, c.deleted);
            bool on = c.damaged || c.deleted;
            EXPECT_EQ(wizard->IsNextEnabled(), on);
            EXPECT_EQ(Enabled(WizardDlg::ID_NEXT), on);
            for (int id : dependent)
                EXPECT_EQ(Enabled(id), on) << id;
            // The default button follows the state: Next while it can be used, Cancel otherwise,
            // so that Enter never lands on a disabled button.
            auto* defaultButton = dynamic_cast<wxButton*>(wizard->wxDialog::GetDefaultItem());
            ASSERT_NE(defaultButton, nullptr);
            EXPECT_EQ(defaultButton->GetId(), on ? int(WizardDlg::ID_NEXT) : int(wxID_CANCEL));
        }
        // Both cleared: Next does nothing and nothing is repaired.
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(PageId(), 20810);
        EXPECT_TRUE(access.opened.empty());
    });
}

TEST_F(RepairWizardTest, ReportOnlyRunChangesNoFile)
{
    // Both files are read before the run, as the comparison at the end needs the bytes from before
    // it.
    std::vector<uint8_t> index = Bytes("IDX"), data = Bytes("DAT");
    int result = Run({TestAccess::kGood}, [&] {
        ASSERT_TRUE(Page().FindControlOf<wxRadioBox>(8942));
        Page().FindControlOf<EnumRadioBox<RepairState::OP>>(8942)->SelectEnum(RepairState::OP_REPORT);
        RunToEnd();
        EXPECT_TRUE(Page().FindControl(8955)->IsShown());
        ASSERT_EQ(RowCount(), 1);
        // The index has records for two of the three messages, hence 2, 2 and one found. The dash
        // stands where deleted messages were not looked for; with that option on the cell holds a
        // number.
        EXPECT_EQ(Row(0), (std::vector<std::string>{" (0000002A.IDX/DAT)", "2", "2", "1", "-", "3"}));
        EXPECT_EQ(RowImage(0), 1);  // something was found
        EXPECT_EQ(Text(8949), Resources::GetString(12568));
        EXPECT_EQ(Text(8952), FormatMsg(12567, 1));
        EXPECT_EQ(Text(WizardDlg::ID_NEXT), Resources::GetString(12536));
        EXPECT_TRUE(Enabled(WizardDlg::ID_NEXT));
        EXPECT_FALSE(Enabled(wxID_CANCEL));
        EXPECT_TRUE(Enabled(WizardDlg::ID_BACK));
        EXPECT_FALSE(Page().FindControl(8953)->IsShown());
        Click(WizardDlg::ID_NEXT);  // Finish
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(index, Bytes("IDX"));
    EXPECT_EQ(data, Bytes("DAT"));
    EXPECT_FALSE(testsupport::FileExists(PathOf("RID")));
    EXPECT_FALSE(GetParamBool(PRM_Repair_ApplyChanges));  // kept on closing
}

TEST_F(RepairWizardTest, AppliedRunThenBackAndFinish)
{
    Run({TestAccess::kGood}, [&] {
        RunToEnd();
        EXPECT_FALSE(Page().FindControl(8955)->IsShown());
        // The row tells what was found, not what is left after mending, so it equals the row of
        // the report-only run.
        EXPECT_EQ(Row(0), (std::vector<std::string>{" (0000002A.IDX/DAT)", "2", "2", "1", "-", "3"}));

        // Back to the options and on again: the finished run is shown, not repeated.
        Click(WizardDlg::ID_BACK);
        ASSERT_EQ(PageId(), 20810);
        EXPECT_TRUE(Enabled(wxID_CANCEL));
        Click(WizardDlg::ID_NEXT);
        ASSERT_EQ(PageId(), 20811);
        // The extra rounds of events give a second run the chance to start, so the count of one
        // opened folder below means something.
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
        EXPECT_EQ(access.opened.size(), 1u);
        EXPECT_EQ(RowCount(), 1);
        EXPECT_EQ(Text(8949), Resources::GetString(12568));
        EXPECT_TRUE(Enabled(WizardDlg::ID_NEXT));
        EXPECT_FALSE(Enabled(wxID_CANCEL));
        Click(WizardDlg::ID_NEXT);
    });
    EXPECT_EQ(Open().ReadRecords().size(), 4u);  // the lost message has its record
    Close();

    // The mended folder again: nothing found, the blank image.
    wizard->Destroy();
    wizard = nullptr;
    Run({TestAccess::kGood}, [&] {
        RunToEnd();
        EXPECT_EQ(Row(0), (std::vector<std::string>{" (0000002A.IDX/DAT)", "3", "3", "0", "-", "3"}));
        EXPECT_EQ(RowImage(0), 0);
    });
}

TEST_F(RepairWizardTest, FolderErrorAsksWhetherToGoOn)
{
    for (int answer : {ID_RESULT_OK, ID_RESULT_CANCEL}) {
        SCOPED_TRACE(answer);
        boxAnswer = answer;
        boxes.clear();
        boxStyles.clear();
        access.opened.clear();
        // The folder that fails comes first. With OK the run reaches the second folder, giving two
        // opened and one row; with Cancel it ends after one opened and no row.
        Run({7, TestAccess::kGood}, [&] {
            RunToEnd();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "Folder 00000007 cannot be opened.");
            EXPECT_EQ(boxStyles[0], wxOK | wxCANCEL | wxICON_WARNING);
            bool goOn = answer == ID_RESULT_OK;
            EXPECT_EQ(access.opened.size(), goOn ? 2u : 1u);
            EXPECT_EQ(RowCount(), goOn ? 1 : 0);
            EXPECT_EQ(Text(8949), Resources::GetString(12569));  // not every folder has its row
            EXPECT_EQ(Text(8952), FormatMsg(12567, goOn ? 1 : 0));
        });
        wizard->Destroy();
        wizard = nullptr;
    }
}

TEST_F(RepairWizardTest, StopDuringTheRunChangesNothing)
{
    std::vector<uint8_t> index = Bytes("IDX"), data = Bytes("DAT");
    // The same folder is listed twice, so a run that went on after the stop would show up as a
    // second entry in opened.
    Run({TestAccess::kGood, TestAccess::kGood}, [&] {
        // The stop button pressed while the first folder is opened.
        access.beforeWork = [this] {
            EXPECT_EQ(Text(wxID_CANCEL), Resources::GetString(12566));
            EXPECT_FALSE(Enabled(WizardDlg::ID_BACK));
            Click(wxID_CANCEL);
        };
        RunToEnd();
        // Cancel is the stop button while the run goes on, so it must end the run and not the
        // dialog.
        EXPECT_TRUE(wizard->IsModal());  // stopping does not close the wizard
        EXPECT_EQ(access.opened.size(), 1u);
        EXPECT_EQ(RowCount(), 0);
        EXPECT_EQ(Text(8949), Resources::GetString(12569));
    });
    EXPECT_EQ(index, Bytes("IDX"));
    EXPECT_EQ(data, Bytes("DAT"));
}

TEST_F(RepairWizardTest, OptionsKeptOnlyWhenLeftWithNext)
{
    int result = Run({TestAccess::kGood}, [&] {
        // The box is ticked on the page and the page is then left with Cancel, so the stored
        // option must still be the false from SetUp.
        Tick(8941, true);
        Click(wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FALSE(GetParamBool(PRM_Repair_RecoverDeletedMessages));
    EXPECT_TRUE(access.opened.empty());

    wizard->Destroy();
    wizard = nullptr;
    Run({TestAccess::kGood}, [&] {
        Tick(8941, true);
        Tick(8948, true);
        RunToEnd();
        // The fifth cell is "0" here, where the runs without this option have a dash: looked for
        // and none found differs from not looked for.
        EXPECT_EQ(Row(0)[4], "0");  // deleted messages were looked for
        Click(WizardDlg::ID_NEXT);
    });
    EXPECT_TRUE(GetParamBool(PRM_Repair_RecoverDeletedMessages));
    EXPECT_TRUE(GetParamBool(PRM_Repair_MarkNewUnread));
}

TEST(RepairWizardStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        const char* conversions;
    } cases[] = {{12536, ""}, {12551, ""}, {12554, ""}, {12557, ""}, {12558, "dds"},
                 {12565, "s"}, {12566, ""}, {12567, "d"}, {12568, ""}, {12569, ""},
                 // A folder whose map is damaged: path, copy sentence; the copy; the store's
                 // and the folder's refusals of a block (path, block).
                 {14973, "ss"}, {14974, "s"}, {14971, "ss"}, {14972, "ss"}};
    // FormatConversions reduces a text to its conversion letters in order, so "dds" asks for two
    // numbers and then a string. A changed text with another order or count would no longer match
    // the arguments its caller passes.
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace repairwizardtest
