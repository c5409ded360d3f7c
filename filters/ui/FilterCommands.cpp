// The add-filter commands of the message list and the message pane (Add Kill Filter,
// Add Watch Filter): a mail message opens the mail filter dialog, a news article the
// news filter dialog, both made from the message.
#include "articles/ArticleList.h"
#include "browser/list/MessageListServices.h"
#include "filters/ui/FilterDialogs.h"

namespace filtercommands {

void AddFilterForRow(ArticleList& list, int32_t position, int kind, wxWindow* owner)
{
    const bool mail = list.GetRow(position, false).mail;
    const FilterSource source{&list, position};
    if (mail)
        AddMailFilter(kind == 1, source, owner);
    else
        AddUsenetFilter(kind == 1, source, owner);
}

// The program links the filters folder whole, so every program with the dialogs has
// the commands.
const bool g_registered = (GetMessageListServices().addFilter = AddFilterForRow, true);

} // namespace filtercommands
