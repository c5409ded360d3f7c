#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "shell/app/ShellHooks.h"
#include "store/FolderOpsServices.h"

#include <gtest/gtest.h>

// The store's questions are asked in dialogs, except in runs without a person at the
// screen, where they get their safe answers without a window.
TEST(ShellHooks, TheStoresQuestionsAreDialogsUnlessUnattended)
{
    const MessageBoxHook boxes = SetMessageBoxHook(nullptr);
    const ProgressHook progress = SetProgressHook(nullptr);
    InstallShellHooks();
    UpgradeIntroHook intro = SetUpgradeIntroHook(nullptr);
    AttachDirQueryHook query = SetAttachDirQueryHook(nullptr);
    EXPECT_TRUE(intro);
    EXPECT_TRUE(query);
    SetUpgradeIntroHook(intro);
    SetAttachDirQueryHook(query);

    InstallUnattendedHooks();
    EXPECT_EQ(RunUpgradeIntro(), ID_RESULT_CANCEL);
    EXPECT_EQ(AskDeleteAttachDir({"A", "/tmp/A", 3, true}).button, ID_RESULT_CANCEL);
    SetMessageBoxHook(boxes);
    SetProgressHook(progress);
}
