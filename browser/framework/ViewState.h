// A saved place of a browse window: a location in the folder tree (desk, folder,
// Message-ID) and the window, pane, desk-view and zoom choices to show it with. Both
// have text forms: a location "d<desk>,<folder>,<Message-ID>", a view state
// "<window>,<pane>,<deskview>,<zoom>,<desk>,<folder>,<Message-ID>". Message-IDs may
// hold commas: they are the rest of the text.
#pragma once

#include "store/Document.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <string>

class MessageLocation {
public:
    enum Kind { NONE = 0, DESK = 1, FOLDER = 2, MESSAGE = 3 };

    MessageLocation() = default;
    MessageLocation(uint32_t desk, FolderId folder, const std::string& messageId) { Set(desk, folder, messageId); }

    void Clear();
    // New fields: the cached key is dropped.
    void Set(uint32_t desk, FolderId folder, const std::string& messageId);
    // From a document key of the desks (desk and folder words) and a Message-ID.
    void FromKey(const DocKey& key, const std::string& messageId);
    // Resolves at once; an empty text gives the empty location.
    void FromText(const std::string& text);
    std::string ToText() const;

    // The document the location names (cached): a vanished desk falls back to the
    // newsgroups or all-folders desk; a vanished folder gives the empty key.
    const DocKey& Resolve() const;
    bool IsEmpty() const { return Resolve().IsEmpty(); }

    // Whether this location lies within the other one.
    bool IsWithin(const MessageLocation& other) const;
    // Same kind, and within.
    bool MatchesKind(const MessageLocation& other) const;

    int GetKind() const { return m_kind; }
    uint32_t GetDesk() const { return m_desk; }
    FolderId GetFolder() const { return m_folder; }
    const std::string& GetMessageId() const { return m_messageId; }

    bool operator==(const MessageLocation& other) const
    {
        return m_desk == other.m_desk && m_folder == other.m_folder && m_messageId == other.m_messageId;
    }

private:
    int m_kind = NONE;
    uint32_t m_desk = 0;
    FolderId m_folder = 0;
    std::string m_messageId;
    mutable DocKey m_key;
    mutable bool m_resolved = false;
};

class BrowserViewState {
public:
    // Where to show: the most recent browser, one that shows the location already, a
    // new one.
    enum WINDOW { WINDOW_RECENT = 0, WINDOW_SHOWING = 1, WINDOW_NEW = 2 };
    enum FOCUSPANE { FOCUS_KEEP = 0, FOCUS_FOLDERS = 1, FOCUS_LIST = 2, FOCUS_MESSAGE = 3 };
    enum DESKVIEW { DESKVIEW_KEEP = 0, DESKVIEW_ALL = 1, DESKVIEW_SINGLE = 2 };
    enum ZOOM { ZOOM_KEEP = 0, ZOOM_OFF = 1, ZOOM_ON = 2 };

    void Clear();
    void SetNumbers(int window, int focusPane, int deskView, int zoom);
    static BrowserViewState FromLocation(const MessageLocation& location);
    // The numbers of one, the location of another.
    static BrowserViewState Combine(const BrowserViewState& numbers, const MessageLocation& location);
    static BrowserViewState FromParts(const BrowserViewState& numbers, uint32_t desk, FolderId folder,
                                      const std::string& messageId);
    static BrowserViewState WithTopRow(const BrowserViewState& numbers, const MessageLocation& location,
                                       int32_t topRow);
    std::string ToText() const;
    void FromText(const std::string& text);

    int window = 0;
    int focusPane = 0;
    int deskView = 0;
    int zoom = 0;
    MessageLocation location;
    int32_t topRow = -1;
};
