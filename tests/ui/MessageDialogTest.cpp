#include "base/XError.h"
#include "ui/MessageDialog.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

TEST(MessageDialog, TitleFromTheParentsLabel)
{
    InstallMessageDialogHooks();  // the real dialog and the window-label titles
    std::vector<MessageBoxRequest> seen;
    MessageBoxHook real = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return int(ID_RESULT_OK);
    });
    ASSERT_TRUE(real);
    SetAppTitleHook([] { return std::string("App"); });
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Caf\xC3\xA9 window"));
    MessageBoxFmt(frame, wxOK, nullptr, "%s", "with parent");
    MessageBoxFmt(nullptr, wxOK, nullptr, "%s", "without parent");
    MessageBoxFmt(frame, wxOK, "Given", "%s", "titled");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Caf\xE9 window");  // the label, in the ANSI code page
    EXPECT_EQ(seen[1].title, "App");
    EXPECT_EQ(seen[2].title, "Given");
    frame->Destroy();
    SetAppTitleHook(nullptr);
    SetMessageBoxHook(nullptr);
}
