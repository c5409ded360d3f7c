// The message view's commands that act on the message's row, its sections and their
// saved files: each goes to the article document, which goes to its list.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "browser/list/MessageListServices.h"
#include "display/article/Article.h"
#include "display/view/ArticleWinView.h"
#include "display/view/SectionData.h"
#include "store/FolderMgr.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <algorithm>

namespace articlewinviewcommands {

// The holder is a static inside the function, so it is constructed at the first call and can be
// used even while other static objects are still being set up. It returns a reference so that the
// setter can exchange the stored function in place.
SectionDataMaker& Maker()
{
    static SectionDataMaker maker;
    return maker;
}

// The special folder role of the Junk folder.
constexpr int kJunkFolderRole = 3;

} // namespace articlewinviewcommands

SectionDataMaker SetSectionDataMaker(SectionDataMaker maker)
{
    // After the swap the parameter holds the previous maker. A caller that installs one for a
    // while can pass the returned value back to restore it.
    std::swap(articlewinviewcommands::Maker(), maker);
    return maker;
}

bool HasSectionDataMaker()
{
    return bool(articlewinviewcommands::Maker());
}

wxDataObject* MakeSectionData(const DocKey& articleKey, const BitSet& sections)
{
    const SectionDataMaker& maker = articlewinviewcommands::Maker();
    // The test has to come before the call, because calling an empty std::function throws. A null
    // result therefore means either that no maker is installed or that the maker produced nothing.
    return maker ? maker(articleKey, sections) : nullptr;
}

void CopySectionsToClipboard(const DocKey& articleKey, const BitSet& sections)
{
    wxDataObject* data = MakeSectionData(articleKey, sections);
    if (!data) {
        wxBell();
        return;
    }
    // The clipboard owns the object once it took it.
    if (wxTheClipboard->Open()) {
        // From here the object must not be deleted or used by this function.
        wxTheClipboard->SetData(data);
        wxTheClipboard->Close();
    } else {
        // Open failed, so nobody took the object and it would leak if it were not freed here.
        delete data;
    }
}

// ---- sections ----

void ArticleWinView::CopySections(int32_t posA, int32_t posB)
{
    // Without a message this returns silently; the bell belongs to the case where a message exists
    // but gives no data object.
    if (HasMessage())
        CopySectionsToClipboard(GetDocKey(), SectionBits(posA, posB));
}

wxDataObject* ArticleWinView::CreateSectionData(int32_t posA, int32_t posB)
{
    if (!HasMessage())
        return nullptr;
    // Ownership passes from the maker through this method to the caller, which also has to cope
    // with null.
    return MakeSectionData(GetDocKey(), SectionBits(posA, posB));
}

bool ArticleWinView::CanSaveSection(int32_t posA, int32_t posB)
{
    Article* article = GetArticle();
    if (!article || !article->IsRowValid())
        return false;
    int32_t first = 0, end = 0;
    // Asking for a single section makes the range start at the one to test; the end is filled in
    // as well but plays no part in the answer.
    SectionRange(posA, posB, true, first, end);
    return article->IsPartViewable(first);
}

bool ArticleWinView::LaunchSections(int32_t posA, int32_t posB, bool force, bool single)
{
    Article* article = GetArticle();
    if (!article || !article->IsRowValid())
        return false;
    int32_t first = 0, end = 0;
    SectionRange(posA, posB, single, first, end);
    // A result of 1 is the one value reported as failure; 0 or 2, for example, gives true. Shift
    // is sampled while the command runs, not taken from the event that started it.
    return article->LaunchAttachments(force, first, end, false, true, wxGetKeyState(WXK_SHIFT)) != 1;
}

void ArticleWinView::OpenAttachmentFolder(int32_t posA, int32_t posB)
{
    Article* article = GetArticle();
    if (!article || !article->IsRowValid())
        return;
    int32_t first = 0, end = 0;
    // Passing false for the single flag lets the positions cover several sections, where
    // CanSaveSection asks for one.
    SectionRange(posA, posB, false, first, end);
    article->OpenAttachmentFolder(first, end);
}

// ---- the row ----

void ArticleWinView::SetRead(bool read)
{
    if (Article* article = GetArticle(); article && article->IsRowValid())
        article->SetRead(read);
}

void ArticleWinView::ToggleRead()
{
    if (Article* article = GetArticle(); article && article->IsRowValid())
        article->RestoreReadState();
}

void ArticleWinView::MarkAll(bool read)
{
    // This acts on the whole folder through the list's key, so it needs a message but does not
    // look at the article's row.
    if (HasMessage())
        MarkFolderRead(GetListKey(), read);
}

bool ArticleWinView::ToggleMarked()
{
    Article* article = GetArticle();
    // The && chain stops at the first failure, so false can mean no article, no valid row, or a
    // false result from the article itself. The other commands here that return such a chain work
    // the same way.
    return article && article->IsRowValid() && article->ToggleMarked();
}

bool ArticleWinView::ToggleWatched(bool shift)
{
    Article* article = GetArticle();
    return article && article->IsRowValid() && article->ToggleWatched(shift);
}

bool ArticleWinView::ToggleIgnored(bool shift)
{
    Article* article = GetArticle();
    return article && article->IsRowValid() && article->ToggleIgnored(shift);
}

void ArticleWinView::ToggleKept()
{
    if (Article* article = GetArticle(); article && article->IsRowValid())
        article->ToggleKept();
}

bool ArticleWinView::Delete(bool shift)
{
    Article* article = GetArticle();
    return article && article->IsRowValid() && article->Delete(shift);
}

bool ArticleWinView::RetrieveBody(bool launch, bool shift)
{
    Article* article = GetArticle();
    // The two flags change places on the way: launch comes first here, shift comes first in the
    // article's method. Both are bool, so the compiler would not notice a mix-up.
    return article && article->RetrieveBody(shift, launch);
}

void ArticleWinView::CancelRetrieval()
{
    if (Article* article = GetArticle(); article && article->IsRowValid())
        article->CancelRetrieval();
}

bool ArticleWinView::HasStoredBody() const
{
    Article* article = GetArticle();
    return article && article->IsRowValid() && article->HasStoredBody();
}

bool ArticleWinView::SaveAllAttachments(bool all, bool shift)
{
    Article* article = GetArticle();
    return article && article->IsRowValid() && article->SaveAllAttachments(all, shift);
}

bool ArticleWinView::DeleteAllAttachments()
{
    Article* article = GetArticle();
    // Starting at 0 with kAllSections as the end spans the whole message instead of a selection.
    return article && article->IsRowValid() && article->DeleteAttachments(0, kAllSections);
}

bool ArticleWinView::AddSender(int kind)
{
    Article* article = GetArticle();
    return article && article->IsRowValid() && article->AddSenderAs(kind);
}

void ArticleWinView::MoveToJunk()
{
    Article* article = GetArticle();
    ArticleList* list = GetArticleList();
    FolderMgrX* folders = GetFolderMgr();
    // The move is a service that may not be installed, so it is tested with the other requirements
    // before anything is looked up or changed.
    const auto& move = GetMessageListServices().moveMessages;
    if (!article || !article->IsRowValid() || !list || !folders || !move)
        return;
    // A folder id of 0 means that no folder has this role; the message then stays where it is.
    const FolderId junk = folders->GetSpecialFolder(articlewinviewcommands::kJunkFolderRole);
    if (junk == 0)
        return;
    move(*list, article->GetRowSelection(), junk, true, nullptr);
}
