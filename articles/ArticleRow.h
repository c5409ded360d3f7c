// One row of a folder's message list as the list hands it out (under its lock): the
// row's head line and the values the message list shows of it.
#pragma once

#include "base/Ptr.h"
#include "content/MsgHeader.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <string>

// The caption of an outgoing row's recipient ("To: %s").
inline constexpr uint32_t kRecipientCaptionMsg = 10651;

// Row states beyond the record's status 0-7.
enum ArticleRowState : int {
    ARS_Sending = 7,   // in the second send set
    ARS_Marked = 8,    // marked for retrieval
    ARS_Queued = 9,    // queued for retrieval
    ARS_NoRow = 10,    // no such row
};

// One row as handed out under the list lock.
class ArticleRow {
public:
    ArticleRow() : header(new MsgHeader) {}

    // Copies the record's locations text into buffer and parses it with the record's
    // old group as the current group and the row's article number.
    void GetLocations(XrefList& list, std::string& buffer) const;
    // The author as the list shows it: the whole text when [Article] ShowFullAddress
    // is on, else its display name.
    std::string GetAuthorText() const;
    std::string GetAuthorDisplayName() const;
    // GetAuthorText, for an outgoing row formatted as the recipient caption.
    std::string GetAuthorCaption() const;

    // What the message list shows of the row.
    int GetBodyState() const { return rowState; }
    // Stored body (1) or an outgoing message (4-7).
    bool HasBody() const { return rowState == 1 || (rowState >= 4 && rowState <= 7); }
    // Outgoing and not sent yet: it opens for editing.
    bool IsEditableOutgoing() const { return outgoing && rowState != 5; }
    // The two attachment flags of the stored body's lead block.
    bool AttachFlag0() const { return leadFlags[0]; }
    bool AttachFlag1() const { return leadFlags[1]; }
    bool IsPriorityQueued() const { return rowState == ARS_Queued && active; }
    // The deletion time a Trash copy carries in its lead block; 0 when none.
    int32_t GetDeletedDate() const { return int32_t(time); }

    Ptr<MsgHeader> header;
    uint32_t articleNumber = 0;
    int32_t date = 0;
    int32_t size = 0;
    bool unread = false;
    bool retrievalMarked = false;
    bool leadFlags[3] = {false, false, false};
    bool mail = false;
    bool outgoing = false;
    bool option2 = false;
    bool incomplete = false;
    bool hasSections = false;
    bool outgoingOption1 = false;
    bool active = false;
    // Outgoing, and a send attempt failed (the record's third outgoing option).
    bool sendFailed = false;
    int32_t mark = 0;  // 0, 1 watched, 2 ignored
    bool kept = false;
    int32_t rowState = ARS_NoRow;
    int32_t depth = 0;
    FolderId formerFolder = 0;
    uint32_t time = 0;
    // The locale whose local charset the row's subject and author are in (the low byte
    // of its id); 0: the folder's own.
    uint8_t locale = 0;
};

// The display name of the first address of an author text, or the whole text when
// it has none.
std::string AuthorDisplayName(const std::string& author);
// The text unchanged when [Article] ShowFullAddress is on, else AuthorDisplayName.
std::string AuthorText(const std::string& author);

