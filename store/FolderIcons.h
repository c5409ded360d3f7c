// The nine folder icons. A folder shows the icon whose number (1 to 9) its property
// record holds or inherits from its scheme; each icon has a name and a description
// (UI texts) and a small and a medium bitmap, named here by their resource names.
// The bitmaps themselves are GUI objects: the UI loads them from the resource archive
// by these names (ui/store/FolderIcons.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum FolderIcon : uint32_t {
    FOLDER_ICON_GENERIC = 1,
    FOLDER_ICON_NEWSGROUP = 2,
    FOLDER_ICON_MAIL = 3,
    FOLDER_ICON_TRASH = 4,
    FOLDER_ICON_DRAFTS = 5,
    FOLDER_ICON_OUTBOX = 6,
    FOLDER_ICON_SENT = 7,
    FOLDER_ICON_JUNK = 8,
    FOLDER_ICON_BINARIES = 9,
};

struct FolderIconEntry {
    uint32_t number;
    uint32_t nameId;         // UI text of the icon's name
    uint32_t descriptionId;  // UI text of its description
    const char* smallBitmap;
    const char* mediumBitmap;

    std::string GetName() const;
    std::string GetDescription() const;
};

// The fixed table; its entries never change, so any thread may read them.
class FolderIconPool {
public:
    static constexpr uint32_t kCount = 9;

    // The entry of numbers 1 to 9; any other number gives the generic folder's.
    static const FolderIconEntry& Get(uint32_t number);
    static std::string GetDescription(uint32_t number) { return Get(number).GetDescription(); }
    // Hands every icon's name and number to the append call, in number order.
    static void FillChoice(const std::function<void(const std::string& name, uint32_t number)>& append);
};
