/*
 * Ties each icon number to its text ids and bitmap names in one constant table, and answers
 * questions from it. The table holds ids, not texts, so each call for a name or description asks
 * the UI texts again.
 */
#include "store/FolderIcons.h"

#include "base/UiStrings.h"

namespace foldericons {

// Get finds a row by position, so the rows must stay in number order without gaps: number 4 is
// read from index 3.
const FolderIconEntry g_icons[FolderIconPool::kCount] = {
    {FOLDER_ICON_GENERIC, 11890, 13494, "BITMAP_FOLDER_GENERICS", "BITMAP_FOLDER_GENERICM"},
    {FOLDER_ICON_NEWSGROUP, 11891, 13495, "BITMAP_FOLDER_GROUPS", "BITMAP_FOLDER_GROUPM"},
    {FOLDER_ICON_MAIL, 11892, 13496, "BITMAP_FOLDER_MAILS", "BITMAP_FOLDER_MAILM"},
    {FOLDER_ICON_TRASH, 11893, 13497, "BITMAP_FOLDER_TRASHS", "BITMAP_FOLDER_TRASHM"},
    {FOLDER_ICON_DRAFTS, 12041, 13498, "BITMAP_FOLDER_DRAFTSS", "BITMAP_FOLDER_DRAFTSM"},
    {FOLDER_ICON_OUTBOX, 12042, 13499, "BITMAP_FOLDER_OUTBOXS", "BITMAP_FOLDER_OUTBOXM"},
    {FOLDER_ICON_SENT, 12049, 13500, "BITMAP_FOLDER_SENTS", "BITMAP_FOLDER_SENTM"},
    {FOLDER_ICON_JUNK, 13119, 13502, "BITMAP_FOLDER_JUNKS", "BITMAP_FOLDER_JUNKM"},
    {FOLDER_ICON_BINARIES, 13539, 13540, "BITMAP_FOLDER_BINARYS", "BITMAP_FOLDER_BINARYM"},
};

} // namespace foldericons

std::string FolderIconEntry::GetName() const { return Resources::GetString(nameId); }

std::string FolderIconEntry::GetDescription() const { return Resources::GetString(descriptionId); }

const FolderIconEntry& FolderIconPool::Get(uint32_t number)
{
    // The check comes before the subtraction, where 0 would wrap round. A negative number
    // converted to unsigned is above kCount and is caught too.
    if (number < 1 || number > kCount)
        number = FOLDER_ICON_GENERIC;
    return foldericons::g_icons[number - 1];
}

void FolderIconPool::FillChoice(const std::function<void(const std::string& name, uint32_t number)>& append)
{
    for (const FolderIconEntry& entry : foldericons::g_icons)
        append(entry.GetName(), entry.number);
}
