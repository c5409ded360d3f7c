/*
 * Loads the small and medium bitmaps of the folder icons together into two parallel arrays and
 * hands out references into them, so a caller holds no copy of its own.
 */
#include "ui/store/FolderIcons.h"

#include "base/ModuleStatics.h"
#include "ui/ResourceBitmap.h"

namespace foldericonsui {

struct FolderIconBitmaps {
    FolderIconBitmaps()
    {
        // Icon numbers start at 1 and array slots at 0: icon 9 goes into slot 8, and
        // GetFolderIconBitmap subtracts the same 1.
        for (uint32_t number = 1; number <= FolderIconPool::kCount; ++number) {
            const FolderIconEntry& icon = FolderIconPool::Get(number);
            small[number - 1] = LoadResourceBitmap(icon.smallBitmap);
            medium[number - 1] = LoadResourceBitmap(icon.mediumBitmap);
        }
    }

    wxBitmap small[FolderIconPool::kCount];
    wxBitmap medium[FolderIconPool::kCount];
};

GModuleStatics<FolderIconBitmaps> g_bitmaps;

} // namespace foldericonsui

const wxBitmap& GetFolderIconBitmap(const FolderIconEntry& icon, FolderIconSize size)
{
    foldericonsui::FolderIconBitmaps* bitmaps = foldericonsui::g_bitmaps.Get();
    // The entry's own number: entries come from the pool, whose numbers are 1 to 9.
    uint32_t index = FolderIconPool::Get(icon.number).number - 1;
    return size == FolderIconSize::Medium ? bitmaps->medium[index] : bitmaps->small[index];
}
