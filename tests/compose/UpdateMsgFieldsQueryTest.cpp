// The question of a folder, persona or filing change: its three layouts, the list it
// shows, and what Yes, No and Cancel leave in [Message] UpdateFieldsAction.
#include "compose/props/UpdateMsgFieldsQueryDlg.h"
#include "settings/Params.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/stattext.h>

#include <functional>

namespace updatemsgfieldsquerytest {

using Dlg = UpdateMsgFieldsQueryDlg;

// Finds the query while its modal loop runs. A dialog that exists but is not modal is passed over,
// and the result is null when none is up.
Dlg* ShownQuery()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dlg*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Runs the real dialog without a user. The message box hook records every request in seen, and for
// a modal one it queues answer, which then works the controls from inside the dialog's own event
// loop.
class UpdateMsgFieldsQueryTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
        // The earlier archive access is kept so that TearDown can put it back.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            seen.push_back(request);
            // A request that runs no modal dialog is answered with OK at once, so nothing waits
            // for input.
            if (!request.IsModalRun())
                return int(ID_RESULT_OK);
            // This must be queued before runDialog, which returns only when the dialog ends. A
            // test has to set answer before it causes a modal request, since calling an empty
            // std::function throws.
            wxTheApp->CallAfter([this] { answer(); });
            return request.runDialog();
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it has to be taken out before the fixture is destroyed.
        SetMessageBoxHook(m_previousBoxes);
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }

    std::function<void()> answer;
    std::vector<MessageBoxRequest> seen;

private:
    MessageBoxHook m_previousBoxes;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
};

TEST_F(UpdateMsgFieldsQueryTest, EachQueryShowsItsListAndOnlyYesOrNoRememberTheChoice)
{
    using Q = MessageProps;
    struct Case {
        Q::UpdateQuery query;
        const char* layout;
        int choice;   // the radio box's value picked before the button
        int button;   // 5103, 5104 or 5101
        Q::UpdateAnswer result;
        int remembered;  // [Message] UpdateFieldsAction afterwards
    };
    // The radio box decides what is remembered: picking Yes and pressing Yes stores 2, No with No
    // stores 1. The third row picks Yes but cancels, and the fourth answers No with the box left
    // on Ask, so both keep 0.
    const Case cases[] = {
        {Q::QUERY_FOLDER, "DLG_UPDATEMSGFIELDSQUERY_PROPS", Dlg::ACTION_YES, ID_RESULT_YES, Q::UPDATE_YES, 2},
        {Q::QUERY_PERSONA, "DLG_UPDATEMSGFIELDSQUERY_PERSONA", Dlg::ACTION_NO, ID_RESULT_NO, Q::UPDATE_NO, 1},
        {Q::QUERY_FILING, "DLG_UPDATEMSGFIELDSQUERY_SENTFLD", Dlg::ACTION_YES, ID_RESULT_CANCEL, Q::UPDATE_CANCEL, 0},
        {Q::QUERY_FOLDER, "DLG_UPDATEMSGFIELDSQUERY_PROPS", Dlg::ACTION_ASK, ID_RESULT_NO, Q::UPDATE_NO, 0},
    };
    const std::string list = "You chose another signature for this message.\nX-Face & Co (typed or changed by you)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // Without this reset the 2 stored by the first row would answer the second one, and no
        // dialog would appear.
        SetParamInt(PRM_Message_UpdateFieldsAction, 0);
        seen.clear();
        std::string shown;
        int preset = -1;
        // Runs inside AskUpdate below, so the loop's locals it captures by reference are still
        // alive. It copies out what the dialog showed for the checks that follow.
        answer = [&] {
            Dlg* dialog = ShownQuery();
            ASSERT_NE(dialog, nullptr);
            auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(Dlg::ID_TEXT));
            ASSERT_NE(text, nullptr);
            // GetLabelText leaves out mnemonic marks, so an unescaped '&' in the list would be
            // missing from this text.
            shown = WxToAnsi(text->GetLabelText());
            auto* box = dialog->FindControlOf<EnumRadioBox<Dlg::ACTION>>(Dlg::ID_ACTION);
            ASSERT_NE(box, nullptr);
            // Read before SelectValue changes it, as this is the choice the dialog opened with.
            preset = box->GetSelectedValue();
            uitest::Screenshot(dialog, c.layout);
            box->SelectValue(c.choice);
            uitest::ClickIn(dialog, c.button);
        };
        EXPECT_EQ(MessageProps::AskUpdate(c.query, list), c.result);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].dialogName, c.layout);
        EXPECT_EQ(seen[0].helpId, Dlg::kHelpId);
        EXPECT_EQ(seen[0].text, list);
        // The list is shown as it is: no '&' turns into a mnemonic.
        EXPECT_EQ(shown, list);
        EXPECT_EQ(preset, Dlg::ACTION_ASK);
        EXPECT_EQ(GetParamInt(PRM_Message_UpdateFieldsAction), c.remembered);
    }
    // Once an answer is remembered, no question is shown.
    seen.clear();
    SetParamInt(PRM_Message_UpdateFieldsAction, 2);
    EXPECT_EQ(MessageProps::AskUpdate(MessageProps::QUERY_FOLDER, list), MessageProps::UPDATE_YES);
    SetParamInt(PRM_Message_UpdateFieldsAction, 1);
    EXPECT_EQ(MessageProps::AskUpdate(MessageProps::QUERY_PERSONA, list), MessageProps::UPDATE_NO);
    // An empty list proves that both answers came from the setting, 2 as Yes and 1 as No, without
    // the hook being called.
    EXPECT_TRUE(seen.empty());
}

TEST_F(UpdateMsgFieldsQueryTest, TheChoicesAreTheRegisteredEnumeration)
{
    // Built by layout class name: item ids 8852 to 8854 are the values 0 to 2.
    Dlg dialog(nullptr, MessageProps::QUERY_PERSONA, "x");
    // The dialog is only constructed here, never shown, so the hook and answer play no part.
    auto* box = dialog.FindControlOf<EnumRadioBox<Dlg::ACTION>>(Dlg::ID_ACTION);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FindValue(Dlg::ACTION_ASK), 0);
    EXPECT_EQ(box->FindValue(Dlg::ACTION_NO), 1);
    EXPECT_EQ(box->FindValue(Dlg::ACTION_YES), 2);
    EXPECT_EQ(box->GetCount(), 3u);
}

} // namespace updatemsgfieldsquerytest
