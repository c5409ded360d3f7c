// The message document: construction, the list's notices, row data, display text and
// the attachment operations.
#include "display/article/Article.h"

#include "base/ProgramLaunch.h"
#include "base/XError.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "display/article/ArticlePictures.h"
#include "base/Path.h"
#include "settings/Params.h"
#include "store/GroupProps.h"
#include "store/UniqueName.h"

#include <algorithm>

namespace articledoc {

// The error an attachment folder command that cannot start raises.
constexpr XErrorCode kOpenFolderError = 0x23C827F;

// Links the DK_Article kind to this class: the document index gets its Article objects from here.
class ArticleIndexEntry : public DocIndexEntry {
public:
    ArticleIndexEntry() : DocIndexEntry(DK_Article) {}
    Document* CreateDocument(const DocKey& key) override { return new Article(key); }
};

ArticleIndexEntry g_indexEntry;

// Null until a book is registered, so each use tests it first. The pointer does not own the book.
ArticleSenderBook* g_senderBook = nullptr;

// The list of an article key: the folder and the opener's token.
DocKey ListKeyOf(const DocKey& key) { return ArticleList::MakeKey(key[2], key[4], -1); }

} // namespace articledoc

// The swap leaves the previous book in the parameter, so the caller gets it back and can restore
// it later. Nothing is deleted here.
ArticleSenderBook* SetArticleSenderBook(ArticleSenderBook* book)
{
    std::swap(book, articledoc::g_senderBook);
    return book;
}

ArticleSenderBook* GetArticleSenderBook() { return articledoc::g_senderBook; }

// ---- ArticleStatics -------------------------------------------------------------------

ArticleStatics::ArticleStatics()
    : m_newsBase(PRM_Article_NewsBaseFields), m_mailBase(PRM_Article_MailBaseFields),
      m_newsAll(PRM_Article_NewsAllFields), m_mailAll(PRM_Article_MailAllFields),
      m_attachedAll(PRM_Article_AttachedAllFields), m_attachedBase(PRM_Article_AttachedBaseFields)
{
}

// Built on the first call, which is when the constructor reads the six parameters. The references
// that Select hands out point into this one object and stay valid while it lives.
ArticleStatics& ArticleStatics::Get()
{
    static ArticleStatics statics;
    return statics;
}

// With showAll set, a news message and an empty m_newsAll, mode becomes 2; once that list has
// entries it is 1. Without showAll the mode is 1 even for an empty list.
HeaderFieldChoice& ArticleStatics::Select(bool showAll, bool isMail, int& mode)
{
    HeaderFieldChoice& list = showAll ? (isMail ? m_mailAll : m_newsAll) : (isMail ? m_mailBase : m_newsBase);
    mode = showAll && list.IsEmpty() ? 2 : 1;
    return list;
}

HeaderFieldChoice& ArticleStatics::SelectAttached(bool showAll, int& mode)
{
    HeaderFieldChoice& list = showAll ? m_attachedAll : m_attachedBase;
    mode = showAll && list.IsEmpty() ? 2 : 1;
    return list;
}

// ---- construction and the list's notices ----------------------------------------------

Article::Article(const DocKey& key)
    : ArticleListView(articledoc::ListKeyOf(key), true, true), m_row(int32_t(key[6]))
{
    // The message has to be in place before the pictures object is made, since that object works
    // on this document. From here until the destructor m_message is never null, which is why the
    // other methods use it without a test.
    LoadMessage();
    m_pictures = std::make_unique<ArticlePictures>(*this);
}

Article::~Article()
{
    // Set before the pictures are shut down, so that code asking IsClosing() already sees it
    // during the shutdown.
    m_closing = true;
    if (m_pictures)
        m_pictures->Shutdown();
    m_pictures.reset();
    // Taken only after Shutdown, not around it, because the picture workers need this lock to read
    // the message.
    CritSectLock lock(m_messageLock);
    m_message.reset();
}

// The message is fetched before the lock is taken, so workers are held up only for the swap.
// Without a list, a valid row or a stored message an empty Message takes its place. The old
// message is destroyed here, so a reference from GetMessage() must not be kept across a reload.
void Article::LoadMessage()
{
    std::unique_ptr<Message> message;
    if (ArticleList* list = GetList(); list && m_row >= 0)
        message = list->GetMessage(m_row);
    if (!message)
        message = std::make_unique<Message>();
    CritSectLock lock(m_messageLock);
    m_message = std::move(message);
}

void Article::ReplaceMessageEmpty()
{
    CritSectLock lock(m_messageLock);
    m_message = std::make_unique<Message>();
    // Cleared under the same lock as the swap, so a worker holding the lock does not meet the
    // empty message together with the old table.
    if (m_pictures)
        m_pictures->ClearTable();
}

// The meaning of data depends on the hint: a row number for ALH_Row, a RowMap pointer for
// ALH_Renumbered and the image task's result for kArticleImagesArrived. Views are told last, after
// the row, key and message have been brought up to date.
void Article::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    ArticleList* list = GetList();
    if (hint == ALH_Row || hint == ALH_All) {
        // A document whose row was deleted stays empty: a later notice for row 0
        // must not turn it into another message.
        if (m_closing)
            return;
        // A document made without a row takes over row 0 when a notice with data 0 arrives.
        if (m_row < 0 && data == 0)
            m_row = 0;
        if (hint == ALH_Row && data != m_row)
            return;
        if (list)
            SetKey(list->GetPosition(m_row));
        // Dropped on each notice for this row, so the next GetBodyState reads the row again.
        m_bodyState = kBodyStateUnread;
        // Other changes to a single row leave the stored message as it is; only a status change or
        // a notice for the whole list reads it again.
        if ((value & ALC_Status) != 0 || hint == ALH_All)
            LoadMessage();
        UpdateAllViews(hint, value, data);
    } else if (hint == ALH_Renumbered) {
        const RowMap* map = reinterpret_cast<const RowMap*>(data);
        m_bodyState = kBodyStateUnread;
        if (!map || m_row < 0)
            return;
        // The map gives the new number for the old one, negative for a deleted row. If it gives 3
        // for row 5, the document goes on as row 3 with a fresh key and the same message, and its
        // views are not notified.
        m_row = map->Get(m_row);
        if (m_row >= 0) {
            if (list)
                SetKey(list->GetPosition(m_row));
            return;
        }
        // The message is gone: the key keeps its identity, and the row says so.
        DocKey key = GetKey();
        key[6] = uint32_t(-1);
        SetKey(key);
        // From now on row, list and image notices are ignored, and IsClosing() is true although
        // the document still exists.
        m_closing = true;
        ReplaceMessageEmpty();
        UpdateAllViews(hint, value, data);
    } else if (hint == kArticleImagesArrived) {
        if (m_pictures && !m_closing)
            m_pictures->OnImagesArrived(data);
    }
}

// The callers in this class release the message lock before they come here, because the list's
// notice can lead back to OnDocChange, which takes that lock to replace the message.
void Article::NotifyList(int32_t kind)
{
    if (ArticleList* list = GetList(); list && m_row >= 0)
        list->NotifyRow(m_row, kind);
}

int32_t Article::GetPartCount()
{
    CritSectLock lock(m_messageLock);
    // GetTotal is also the bound in IsPartViewable, while FindAttachmentFolder stops at GetCount.
    return m_message->GetParts().GetTotal();
}

// ---- row data ---------------------------------------------------------------------------

ArticleRow Article::GetRow(bool detail)
{
    ArticleList* list = GetList();
    return list ? list->GetRow(m_row, detail) : ArticleRow();
}

// The value 11 marks the cache as unread. The row is asked once and the answer kept until
// OnDocChange resets it.
int32_t Article::GetBodyState()
{
    if (m_bodyState == kBodyStateUnread)
        m_bodyState = GetRow(false).GetBodyState();
    return m_bodyState;
}

bool Article::HasBody()
{
    const int32_t state = GetBodyState();
    return state == 1 || (state >= 4 && state <= 7);
}

// Goes to the list's data under the list lock and bypasses the cached body state, so it does not
// depend on a notice having arrived.
bool Article::HasStoredBody()
{
    ArticleList* list = GetList();
    if (!list || !IsRowValid())
        return false;
    ArticleListLock lock(*list);
    return list->GetData() && list->GetData()->RowHasBody(m_row);
}

// Returns 0 when there is no valid row or no data. It takes the list lock, so the save, write and
// launch methods call it before they take the message lock and do not hold one while asking for
// the other.
uint8_t Article::GetLocale()
{
    ArticleList* list = GetList();
    if (!list || !IsRowValid())
        return 0;
    ArticleListLock lock(*list);
    return list->GetData() ? list->GetData()->GetLocale(m_row) : 0;
}

bool Article::IsMail() { return GetRow(false).mail; }

bool Article::IsRowValid()
{
    ArticleList* list = GetList();
    return list && m_row >= 0 && m_row < list->GetRowCount();
}

BitSet Article::GetRowSelection()
{
    BitSet rows;
    if (IsRowValid())
        rows.Set(m_row);
    return rows;
}

// ---- display text -----------------------------------------------------------------------

bool Article::FormatText(bool showAll, bool raw, std::ostream& out, uint32_t& locale, std::vector<int64_t>* sections,
                         const RenderReference& reference)
{
    // Read from the row before the message lock is taken, like the locale in the save methods.
    const bool mail = IsMail();
    RenderOptions options;
    options.raw = raw;
    options.plainSeparators = false;
    // Select also fills options.headerMode, and SelectAttached below does the same for the nested
    // mode. The addresses stay valid because the lists live in the shared statics object.
    options.headerFormatter = &ArticleStatics::Get().Select(showAll, mail, options.headerMode);
    options.nestedHeaderFormatter = &ArticleStatics::Get().SelectAttached(showAll, options.nestedHeaderMode);
    options.offsets = sections;
    options.reference = reference;
    CritSectLock lock(m_messageLock);
    return m_message->DecodePart(options, out, locale);
}

// The formatter runs from start to end under the message lock, so picture workers wait until the
// page is written. A message that is not stored gives false without calling it.
bool Article::FormatHtml(ArticleHtmlFormatter& formatter, bool showAll)
{
    int mode = 1;
    int attachedMode = 1;
    HeaderFieldChoice& headers = ArticleStatics::Get().Select(showAll, IsMail(), mode);
    HeaderFieldChoice& attached = ArticleStatics::Get().SelectAttached(showAll, attachedMode);
    CritSectLock lock(m_messageLock);
    if (!m_message->IsStored())
        return false;
    return formatter.FormatMessage(*this, *m_message, mode, headers, attachedMode, attached);
}

bool Article::IsHtml(bool& isHtml)
{
    CritSectLock lock(m_messageLock);
    bool found = false;
    // For a message that is not stored HasHtmlPart is skipped, so both the flag and the returned
    // value are false.
    isHtml = m_message->IsStored() && m_message->HasHtmlPart(found);
    return found;
}

// The result is IsHtml's return value, whether an HTML part was met; the flag it sets is not used.
// The body state is tested first, which avoids looking into the message when there is no body.
bool Article::HasHtmlBody()
{
    if (!HasBody())
        return false;
    bool isHtml = false;
    return IsHtml(isHtml);
}

bool Article::IsPartViewable(int32_t index)
{
    CritSectLock lock(m_messageLock);
    const AttachmentList& parts = m_message->GetParts();
    if (index < 0 || index >= parts.GetTotal())
        return false;
    // A part that can only be opened as a file is not shown in the page.
    return !parts.GetAtConst(index).IsRealAttachment();
}

// ---- parts and attachments ---------------------------------------------------------------

bool Article::SavePart(int32_t index, const std::string& fileName, bool overwrite)
{
    const uint32_t locale = GetLocale();
    UniqueName target(fileName, true);
    bool askOnError = true;
    int errorMode = 0;
    int result;
    {
        // The block ends the lock before the list is notified. The same pattern is used by the
        // other methods that change saved files.
        CritSectLock lock(m_messageLock);
        result = m_message->SavePart(index, locale, false, false, askOnError, errorMode, false, target, overwrite);
    }
    // Zero is the only success; any other result returns false and the list hears nothing.
    if (result != 0)
        return false;
    NotifyList(ALC_Attachments);
    return true;
}

bool Article::SaveAttachment(int32_t index, const std::string& path, bool removeText)
{
    const uint32_t locale = GetLocale();
    UniqueName target(path, true);
    bool askOnError = true;
    int errorMode = 0;
    int result;
    {
        CritSectLock lock(m_messageLock);
        // Unlike SavePart, this passes removeText on and always allows overwriting.
        result = m_message->SavePart(index, locale, false, false, askOnError, errorMode, removeText, target, true);
    }
    if (result != 0)
        return false;
    NotifyList(ALC_Attachments);
    return true;
}

// The copy is made while the lock is held, so the caller can go through it without the lock and
// even after the message has been replaced. Later changes to the message do not show in it.
AttachmentList Article::GetAttachments()
{
    CritSectLock lock(m_messageLock);
    return m_message->GetParts();
}

int Article::SaveAttachments(int32_t first, int32_t end, bool several, bool autoSave, PartSaveChoices& choices,
                             const std::string& directory, bool replace, bool useName, const std::string& name)
{
    const uint32_t locale = GetLocale();
    int result;
    {
        CritSectLock lock(m_messageLock);
        result = m_message->SaveParts(first, end, locale, several, autoSave, choices, directory, replace, useName, name);
    }
    // Only a result of 0 means that files were written. The other results go back unchanged, so a
    // caller can tell "nothing to save" (1) from a reason to stop.
    if (result == 0)
        NotifyList(ALC_Attachments);
    return result;
}

// An XError from the message passes through to the caller, and the lock is released on the way
// out.
void Article::WritePart(int32_t index, std::ostream& out)
{
    const uint32_t locale = GetLocale();
    CritSectLock lock(m_messageLock);
    m_message->WritePart(index, out, locale);
}

int Article::LaunchAttachments(bool any, int32_t first, int32_t end, bool several, bool inlineParts,
                               bool retrieveOption)
{
    ArticleList* list = GetList();
    if (!list)
        return 1;
    if (!HasBody()) {
        // The list fetches the body first and opens the attachments when it arrives.
        list->LaunchAttachments(GetRowSelection(), any, retrieveOption);
        // Here 0 means only that the list has taken over; no attachment has been opened yet.
        return 0;
    }
    GroupPropsBase props;
    list->GetGroupProps(props, true);
    const FolderSaveSettings folder = GetFolderSaveSettings(props);
    // Everything that comes from the list is collected before the message lock is taken.
    const std::string subject = GetRow(true).header->GetSubject();
    const uint32_t locale = GetLocale();
    bool saved = false;
    int result;
    {
        CritSectLock lock(m_messageLock);
        result = m_message->LaunchParts(any, first, end, several, inlineParts, locale, &folder, &subject, &saved);
    }
    // Only a successful launch marks the message as read, and only while the row is still in the
    // list.
    if (result == 0 && IsRowValid())
        list->SetRead(m_row, true);
    // Depends on saved and not on result: a launch that failed after writing a file must still be
    // announced.
    if (saved)
        NotifyList(ALC_Attachments);
    return result;
}

// Only the exact pair 0 and kArticleAllParts counts as the whole message. For a kept row a range
// such as 1 to 3 still has its files deleted.
bool Article::DeleteAttachments(int32_t first, int32_t end)
{
    // A kept message keeps its files when the whole message is asked for.
    if (first == 0 && end == kArticleAllParts && GetRow(false).kept)
        return false;
    bool changed;
    {
        CritSectLock lock(m_messageLock);
        changed = m_message->RemoveSavedFiles(first, end);
    }
    if (changed)
        NotifyList(ALC_Attachments);
    return changed;
}

bool Article::SaveAllAttachments(bool ask, bool activate)
{
    ArticleList* list = GetList();
    return list && list->SaveAllAttachments(GetRowSelection(), ask, activate);
}

// The first part in the range that has a path and is a data part or a message decides the folder.
// If there is none, the group's attachment directory is used, and without a list the result is
// empty.
std::string Article::FindAttachmentFolder(int32_t first, int32_t end)
{
    {
        CritSectLock lock(m_messageLock);
        const AttachmentList& parts = m_message->GetParts();
        const int32_t count = parts.GetCount();
        // The range is cut to the counted parts. With 4 parts, an end of 10 or kArticleAllParts
        // becomes 4, and a negative first starts at 0; a first at or beyond the end skips the
        // loop.
        end = end == kArticleAllParts ? count : std::min(end, count);
        for (int32_t i = std::max(first, 0); i < end; ++i) {
            const Attachment& part = parts.GetAtConst(i);
            if (part.path.empty() || !(part.IsDataPart() || part.kind == PART_MESSAGE))
                continue;
            Path path(part.path);
            return path.GetDirectory();
        }
    }
    std::string directory;
    if (ArticleList* list = GetList()) {
        GroupPropsBase props;
        list->GetGroupProps(props, true);
        props.GetAttachmentDir(directory, false, true, false);
    }
    return directory;
}

void Article::OpenAttachmentFolder(int32_t first, int32_t end)
{
    const std::string folder = FindAttachmentFolder(first, end);
    const platform::CommandArgs command =
        platform::BuildCommandLine(GetParamString(PRM_Attachment_OpenFoldersCmd), folder, false);
    std::string errorText;
    // The launcher's error text travels in the exception, so the caller can show it.
    if (!LaunchProgram(command, errorText))
        throw XError(articledoc::kOpenFolderError, -1, errorText);
}

// ---- row commands --------------------------------------------------------------------------

bool Article::ToggleMarked()
{
    ArticleList* list = GetList();
    // Read before MarkRows, which changes it: the method returns the old state, so false means the
    // row was unmarked and has now been marked.
    const bool marked = GetRow(false).retrievalMarked;
    if (list)
        list->MarkRows(GetRowSelection(), !marked, false, nullptr);
    return marked;
}

// The row is read again after SetWatch, so the result describes the new state: a mark of 1
// (watched) gives false. ToggleIgnored answers from the state before its call.
bool Article::ToggleWatched(bool subthread)
{
    ArticleList* list = GetList();
    if (list)
        list->SetWatch(GetRowSelection(), GetRow(false).mark, 1, subthread);
    return GetRow(false).mark != 1;
}

bool Article::ToggleIgnored(bool subthread)
{
    ArticleList* list = GetList();
    // Kept from before the change, because SetWatch may alter the mark. A mark of 2 (ignored)
    // gives true, whatever it is afterwards.
    const int before = GetRow(false).mark;
    if (list)
        list->SetWatch(GetRowSelection(), before, 2, subthread);
    return before == 2;
}

void Article::ToggleKept()
{
    if (ArticleList* list = GetList())
        list->SetKeep(GetRowSelection(), !GetRow(false).kept);
}

bool Article::Delete(bool force)
{
    ArticleList* list = GetList();
    if (!list)
        return false;
    // m_row is not touched here. When the list reports the deletion as a renumbering, OnDocChange
    // empties the document.
    const BitSet rows = GetRowSelection();
    if (rows.IsEmpty())
        return false;
    ArticleListLock lock(*list);
    return list->GetData() && list->GetData()->DeleteRows(rows, force);
}

// True means that the request was passed to the list, not that the body has arrived. Urgent
// requests go out with 2, others with 0.
bool Article::RetrieveBody(bool urgent, bool option)
{
    ArticleList* list = GetList();
    if (!list || !IsRowValid())
        return false;
    list->RetrieveBodies(GetRowSelection(), true, urgent ? 2 : 0, option);
    return true;
}

void Article::CancelRetrieval()
{
    if (ArticleList* list = GetList(); list && IsRowValid())
        list->CancelRetrieval(GetRowSelection());
}

void Article::SetRead(bool read)
{
    if (ArticleList* list = GetList(); list && IsRowValid())
        list->SetRead(m_row, read);
}

// Writes the row's present state back: an unread row gets SetRead(false), a read one
// SetRead(true).
void Article::RestoreReadState()
{
    if (ArticleList* list = GetList(); list && IsRowValid())
        list->SetRead(m_row, !GetRow(false).unread);
}

void Article::DeleteSavedFiles()
{
    if (ArticleList* list = GetList())
        list->DeleteSavedFiles(GetRowSelection());
}

// ---- the sender -------------------------------------------------------------------------------

bool Article::ClassifySender(int& senderClass, std::string& name)
{
    // Both outputs are reset first, so a caller gets class 0 and an empty name when no book is
    // registered.
    senderClass = 0;
    name.clear();
    ArticleSenderBook* book = articledoc::g_senderBook;
    if (!book)
        return false;
    const std::string author = GetRow(true).header->GetAuthor();
    std::string recipients;
    {
        // The recipients are copied under the lock and the book is asked after it is released.
        // With a To of a, no Cc and a Bcc of b the string is "a, b"; for a message that is not
        // stored it stays empty and the author alone is matched.
        CritSectLock lock(m_messageLock);
        if (m_message->IsStored()) {
            MsgFields& fields = m_message->GetFields();
            for (const char* field : {"To", "Cc", "Bcc"}) {
                const std::string value = fields.GetByName(field);
                if (value.empty())
                    continue;
                if (!recipients.empty())
                    recipients += ", ";
                recipients += value;
            }
        }
    }
    ArticleSenderBook::ContactType type = ArticleSenderBook::kUnknown;
    if (!book->ClassifySender(author, recipients, type, name))
        return false;
    // Sender classes are not the book's enum values: kInboundList is 3 there but class 4 here. An
    // unknown type gives class 0 and the method still returns true, since the book did find a
    // match.
    switch (type) {
    case ArticleSenderBook::kRoute:
        senderClass = 1;
        break;
    case ArticleSenderBook::kContact:
        senderClass = 2;
        break;
    case ArticleSenderBook::kInboundList:
        senderClass = 4;
        break;
    default:
        senderClass = 0;
        break;
    }
    return true;
}

// The reverse of the mapping in ClassifySender, with class 3 accepted as a second number for a
// route. A sender added with 3 therefore comes back as 1. Any other number is passed to the book
// as kUnknown and not refused here.
bool Article::AddSenderAs(int senderClass)
{
    ArticleSenderBook* book = articledoc::g_senderBook;
    ArticleList* list = GetList();
    if (!book || !list)
        return false;
    ArticleSenderBook::ContactType type = ArticleSenderBook::kUnknown;
    if (senderClass == 1 || senderClass == 3)
        type = ArticleSenderBook::kRoute;
    else if (senderClass == 2)
        type = ArticleSenderBook::kContact;
    else if (senderClass == 4)
        type = ArticleSenderBook::kInboundList;
    return book->AddSender(GetRow(true).header->GetAuthor(), list->GetFolderName(), type);
}

// ---- views --------------------------------------------------------------------------------------

Article* ArticleView::GetArticle() const { return dynamic_cast<Article*>(GetDocument()); }
