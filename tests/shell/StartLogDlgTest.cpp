/*
 * Checks that a dialog loads three logging parameters into its check boxes and writes them back
 * only when its data is transferred. The parameters are set first, since the dialog is expected to
 * show them once constructed.
 */
#include "settings/Params.h"
#include "shell/frame/StartLogDlg.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

TEST(StartLogDlg, ShowsAndStoresTheThreeSwitches)
{
    Resources::InitFrom({testsupport::BuildDir()}, "");  // the built PELBO.XRS
    SetParamBool(PRM_Debugging_WinsockLog, true);
    SetParamBool(PRM_Debugging_AppendLog, false);
    SetParamBool(PRM_Debugging_FileLog, false);
    {
        StartLogDlg dialog;
        // Gives null both for a missing control and for one of another type, hence the assertions
        // before use.
        auto check = [&](int id) { return dynamic_cast<wxCheckBox*>(dialog.FindWindow(id)); };
        ASSERT_NE(check(StartLogDlg::ID_WINSOCKLOG), nullptr);
        ASSERT_NE(check(StartLogDlg::ID_APPENDLOG), nullptr);
        ASSERT_NE(check(StartLogDlg::ID_FILELOG), nullptr);
        EXPECT_TRUE(check(StartLogDlg::ID_WINSOCKLOG)->GetValue());
        EXPECT_FALSE(check(StartLogDlg::ID_APPENDLOG)->GetValue());
        check(StartLogDlg::ID_WINSOCKLOG)->SetValue(false);
        check(StartLogDlg::ID_FILELOG)->SetValue(true);
        EXPECT_TRUE(GetParamBool(PRM_Debugging_WinsockLog));  // nothing stored before OK
        // Called directly in place of pressing OK, so no modal loop is needed.
        EXPECT_TRUE(dialog.TransferDataFromWindow());
    }
    EXPECT_FALSE(GetParamBool(PRM_Debugging_WinsockLog));
    EXPECT_FALSE(GetParamBool(PRM_Debugging_AppendLog));
    EXPECT_TRUE(GetParamBool(PRM_Debugging_FileLog));
}
