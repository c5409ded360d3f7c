// The message document: one row of a folder's message list together with the stored
// message read for it. Every window that shows or acts on the current message (the
// message pane and its viewers, the header strip, printing, drag and drop) attaches an
// ArticleView to the document of that row and asks it for data or hands it commands.
//
// The document follows its list: it keeps its row when rows are renumbered, reads its
// message again when the row's content changes, and empties itself when the row is
// deleted (row -1, an empty message, closing set) while views still hold it.
//
// Key (kind DK_Article, made by ArticleList::GetPosition): word 2 the folder, word 3
// the message's store block (it stays with the message when rows move), word 4 the
// list key's token, word 6 the row. The list's key is derived back from it.
//
// Threads: everything here runs on the UI thread except the picture workers of the
// pictures object, which read the message only under the message lock; the UI
// thread replaces the message only under the same lock.
#pragma once

#include "articles/ArticleList.h"
#include "articles/ArticleRow.h"
#include "base/BitSet.h"
#include "base/CritSect.h"
#include "content/Attachment.h"
#include "content/HeaderFieldChoice.h"
#include "content/MessageText.h"
#include "store/Document.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class Article;
class ArticlePictures;
class Message;

// Ends of a section range meaning "every counted part".
inline constexpr int32_t kArticleAllParts = 2147483647;
// The body state cached before it was read from the row.
inline constexpr int32_t kBodyStateUnread = 11;

// Notices an Article sends its own views (hint 0, kind, row), beside the list's.
inline constexpr int32_t kArticlePicturesReady = 8;
// The list notice code the image task's results arrive with (data: the task's result
// message).
inline constexpr int32_t kArticleImagesArrived = 6;

// The module's six header-field lists, read once from their parameters on first use.
class ArticleStatics {
public:
    static ArticleStatics& Get();

    // The list for the message's header block and its list mode: 2 (every field)
    // when showAll is set and the chosen list is empty, else 1 (the list's fields).
    HeaderFieldChoice& Select(bool showAll, bool isMail, int& mode);
    // The same for the header blocks of attached messages.
    HeaderFieldChoice& SelectAttached(bool showAll, int& mode);

    ArticleStatics();

private:
    HeaderFieldChoice m_newsBase;
    HeaderFieldChoice m_mailBase;
    HeaderFieldChoice m_newsAll;
    HeaderFieldChoice m_mailAll;
    HeaderFieldChoice m_attachedAll;
    HeaderFieldChoice m_attachedBase;
};

// The HTML page formatter the display registers (it stands on this document, so it
// is reached through this interface). Called under the message lock.
class ArticleHtmlFormatter {
public:
    virtual ~ArticleHtmlFormatter() = default;
    // Writes the display page of the message. headerMode/attachedMode as
    // ArticleStatics::Select gives them.
    virtual bool FormatMessage(Article& article, Message& message, int headerMode, HeaderFieldChoice& headers,
                               int attachedMode, HeaderFieldChoice& attached) = 0;
};

// What the address book says of a sender (the address book registers it; without one
// nobody is found).
class ArticleSenderBook {
public:
    // Contact types the book answers with.
    enum ContactType { kUnknown = 0, kRoute = 1, kContact = 2, kInboundList = 3 };
    virtual ~ArticleSenderBook() = default;
    // The type of the contact that matches the author or the recipients (", "
    // joined To, Cc and Bcc); false when nobody matches.
    virtual bool ClassifySender(const std::string& author, const std::string& recipients, ContactType& type,
                                std::string& name) = 0;
    virtual bool AddSender(const std::string& author, const std::string& folderName, ContactType type) = 0;
};
ArticleSenderBook* SetArticleSenderBook(ArticleSenderBook* book);
ArticleSenderBook* GetArticleSenderBook();

class Article : public Document, public ArticleListView {
public:
    // Made by the document index for a key of kind DK_Article.
    explicit Article(const DocKey& key);
    ~Article() override;

    // The list's notice (hint 0/2 a row / the whole list, 1 renumbered, 6 images).
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    // ---- the message and its lock ----
    // The stored message (empty once the row is gone). On the UI thread; a worker
    // holds the message lock while it reads it.
    Message& GetMessage() { return *m_message; }
    FCriticalSection& GetMessageLock() { return m_messageLock; }
    bool IsClosing() const { return m_closing.load(); }
    // The number of parts, downloaded images included (under the message lock).
    int32_t GetPartCount();
    // The pictures object (image table, picture states, worker threads).
    ArticlePictures& GetPictures() { return *m_pictures; }

    // ---- row data ----
    int32_t GetRowNumber() const { return m_row; }
    ArticleList* GetList() const { return GetArticleList(); }
    ArticleRow GetRow(bool detail);
    int32_t GetBodyState();
    // Body states 1, 4, 5, 6 and 7.
    bool HasBody();
    // The same test made on the list's index record.
    bool HasStoredBody();
    uint8_t GetLocale();
    bool IsMail();
    bool IsRowValid();
    // Only the row when it is valid, else empty.
    BitSet GetRowSelection();

    // ---- display text ----
    // The message's display text (header block through the module's lists, parts,
    // directive lines). locale: in the locale to start from, out the one chosen.
    // sections receives each part's start offset in out. False when not stored.
    bool FormatText(bool showAll, bool raw, std::ostream& out, uint32_t& locale,
                    std::vector<int64_t>* sections = nullptr, const RenderReference& reference = RenderReference());
    // The page through the HTML formatter, with the same choice of lists.
    bool FormatHtml(ArticleHtmlFormatter& formatter, bool showAll);
    // Whether the body is HTML; the return value tells whether any HTML part was met.
    bool IsHtml(bool& isHtml);
    bool HasHtmlBody();
    bool IsPartViewable(int32_t index);

    // ---- parts and attachments ----
    // Part `index` decoded into the file; the list hears hint 4 on success.
    bool SavePart(int32_t index, const std::string& fileName, bool overwrite);
    // The section decoded into the file the user chose (replaced when it exists); with
    // removeText its text in the stored message gives way to the saved note. True when
    // the file was written.
    bool SaveAttachment(int32_t index, const std::string& path, bool removeText);
    // A copy of the message's sections.
    AttachmentList GetAttachments();
    // Message::SaveParts for [first, end): 0 saved (hint 4), 1 nothing to save, other
    // values stop the caller.
    int SaveAttachments(int32_t first, int32_t end, bool several, bool autoSave, PartSaveChoices& choices,
                        const std::string& directory, bool replace, bool useName, const std::string& name);
    // Part `index` decoded into the stream (XError on failure).
    void WritePart(int32_t index, std::ostream& out);
    // Opens the first part of [first, end) that qualifies (see the .cpp); without a
    // body the list retrieves it first and launches then. 0 launched, 1 nothing to
    // launch, other values stop the caller.
    int LaunchAttachments(bool any, int32_t first, int32_t end, bool several, bool inlineParts,
                          bool retrieveOption);
    // Deletes the saved files of [first, end); the whole message of a kept row is
    // left alone. True when something was deleted (the list hears hint 2).
    bool DeleteAttachments(int32_t first, int32_t end);
    bool SaveAllAttachments(bool ask, bool activate);
    // Opens the folder of the decoded attachments of [first, end) with
    // [Attachment] OpenFoldersCmd; XError 0x23C827F when it cannot be run.
    void OpenAttachmentFolder(int32_t first, int32_t end);
    // The folder OpenAttachmentFolder opens ("" when none is known).
    std::string FindAttachmentFolder(int32_t first, int32_t end);

    // ---- row commands (the list's notice changes the document, not these) ----
    // Retrieval mark flipped; false exactly when the call has just marked the row.
    bool ToggleMarked();
    // Watch (ignore) on or off; ToggleWatched false exactly when watched afterwards,
    // ToggleIgnored true when the row was ignored before.
    bool ToggleWatched(bool subthread);
    bool ToggleIgnored(bool subthread);
    void ToggleKept();
    // Deletes the row from the list.
    bool Delete(bool force);
    // Only for a valid row; returns whether it was.
    bool RetrieveBody(bool urgent, bool option);
    void CancelRetrieval();
    void SetRead(bool read);
    void RestoreReadState();
    void DeleteSavedFiles();

    // ---- the sender and the address book ----
    // Sender classes: 1 route, 2 contact, 4 inbound list, 0 anything else.
    bool ClassifySender(int& senderClass, std::string& name);
    bool AddSenderAs(int senderClass);

private:
    void LoadMessage();
    void ReplaceMessageEmpty();
    void NotifyList(int32_t kind);

    int32_t m_row = -1;
    std::unique_ptr<Message> m_message;
    int32_t m_bodyState = kBodyStateUnread;
    std::unique_ptr<ArticlePictures> m_pictures;
    std::atomic<bool> m_closing{false};
    FCriticalSection m_messageLock;
};

// A plain view of an article.
class ArticleView : public View {
public:
    ArticleView() = default;
    explicit ArticleView(const DocKey& key) : View(key) {}
    // The view's document as an Article; null for another kind.
    Article* GetArticle() const;
};

// What the application does with a ViewBinaryEvent: kind 1 saves every attachment of
// the key's message, kind 2 opens them (a bell when there is nothing to open).
struct ViewBinaryEventProcess {
    static void Process(uint32_t kind, const DocKey& key);
};
