// The message document of one row as the list's attachment commands use it: saving,
// launching and deleting the files saved from its sections. The message display
// lives above the lists and registers the opener here (its document, Article, is
// what an opened row is); without one no row opens, so the commands act on no
// stored message.
//
// The transfer of rows between folders (copy, move, delete to the Trash, restore) is
// reached the same way until the list has it itself.
#pragma once

#include "base/BitSet.h"
#include "store/Document.h"

#include <cstdint>
#include <memory>
#include <string>

class ArticleList;
class ProgressDlg;

// Answers of the article's attachment operations.
enum ArticleAnswer : int {
    ARTICLE_DONE = 0,      // something was saved or launched
    ARTICLE_CONTINUE = 1,  // nothing to do here: go on with the next message
    // any other value stops the command at this message
};

// Every section of a message, as a section range's end.
inline constexpr int32_t kAllSections = 2147483647;

// What one save leaves for the saves of the following messages of the same command:
// whether the duplicate-name and error questions are still asked (an answer "for
// all" stops them) and the modes they chose, which start as the folder's (property
// bytes 596 and 597).
struct AttachmentSaveCarry {
    bool askOnDuplicate = true;
    bool askOnError = true;
    int dupMode = 0;
    int errorMode = 0;
};

// How one message's attachments are saved.
struct AttachmentSaveRequest {
    int32_t firstSection = 0;
    int32_t endSection = kAllSections;
    uint8_t locale = 0;          // the row's message locale
    std::string directory;       // where the files go
    bool saveOption = false;     // the dialog's check box 8703 or the folder's switch (byte 594)
    uint16_t folderValue = 0;    // the folder's attachment-saving setting (bytes 458-459)
    std::string subject;
};

class ArticleAttachmentOps {
public:
    virtual ~ArticleAttachmentOps() = default;
    // Saves the sections' attachments; on ARTICLE_DONE the list's views hear that the
    // row changed (kind 4).
    virtual int SaveAttachmentsTo(const AttachmentSaveRequest& request, AttachmentSaveCarry& carry) = 0;
    // Opens the sections with their programs; answers as SaveAttachmentsTo.
    virtual int LaunchAttachments(int32_t firstSection, int32_t endSection, bool severalMessages, bool alternative,
                                  bool activate) = 0;
    // Deletes the files saved from the sections and clears their saved state; true
    // when a file was deleted.
    virtual bool DeleteSavedFile(int32_t firstSection, int32_t endSection) = 0;
    // Opens the folder that holds the sections' saved files (the folder's attachment
    // directory when none is saved) with the configured program; XError when it
    // cannot be started.
    virtual void OpenAttachmentFolder(int32_t firstSection, int32_t endSection) = 0;
};

class ArticleOpener {
public:
    virtual ~ArticleOpener() = default;
    // The message of the row (the list is loaded); null when it cannot be opened.
    virtual std::unique_ptr<ArticleAttachmentOps> OpenArticle(ArticleList& list, int32_t row) = 0;
};

ArticleOpener* GetArticleOpener();
// Registers (not owned) and returns the previous one.
ArticleOpener* SetArticleOpener(ArticleOpener* opener);

// The transfer mode that takes rows of the Trash back to the folders they came from
// (0 copy, 1 move, 2 delete to the Trash, 4 move back are the others).
inline constexpr int kTransferRestore = 3;

class MessageTransfer {
public:
    virtual ~MessageTransfer() = default;
    // Transfers the rows of the source list to the list of the target key; true when
    // anything changed. progress may be null.
    virtual bool MoveMessages(ArticleList& source, const BitSet& rows, const DocKey& target, int mode,
                              bool alwaysAsk, bool confirm, uint32_t trashMask, ProgressDlg* progress) = 0;
};

MessageTransfer* GetMessageTransfer();
MessageTransfer* SetMessageTransfer(MessageTransfer* transfer);
