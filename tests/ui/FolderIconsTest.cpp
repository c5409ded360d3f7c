/*
 * Loads both bitmaps of each folder icon from the built archive and checks their sizes, and that
 * the small one has transparency. Icon numbers start at 1 and include kCount.
 */
#include "base/UiStrings.h"
#include "tests/support/TestSupport.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/store/FolderIcons.h"

#include <gtest/gtest.h>

TEST(FolderIcons, EveryIconHasItsTwoBitmapsInTheArchive)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");  // the built PELBO.XRS
    for (uint32_t number = 1; number <= FolderIconPool::kCount; ++number) {
        const FolderIconEntry& icon = FolderIconPool::Get(number);
        const wxBitmap& small = GetFolderIconBitmap(icon, FolderIconSize::Small);
        const wxBitmap& medium = GetFolderIconBitmap(icon, FolderIconSize::Medium);
        // Stops the test here, as the size and alpha checks need a valid bitmap.
        ASSERT_TRUE(small.IsOk()) << icon.smallBitmap;
        ASSERT_TRUE(medium.IsOk()) << icon.mediumBitmap;
        EXPECT_EQ(small.GetSize(), wxSize(16, 16)) << icon.smallBitmap;
        EXPECT_EQ(medium.GetSize(), wxSize(32, 32)) << icon.mediumBitmap;
        EXPECT_TRUE(small.HasAlpha()) << icon.smallBitmap;
    }
    // An unknown name gives an invalid bitmap, so IsOk does tell a loaded picture from a missing
    // one.
    EXPECT_FALSE(LoadResourceBitmap("BITMAP_NO_SUCH_THING").IsOk());
}
