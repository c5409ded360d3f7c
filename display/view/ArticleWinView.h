// The message pane's view of the displayed message: a view attached to the Article
// document of the browse window's current row. It keeps what the pane needs between
// messages: the display options in a normal and a raw set (each backed by program
// parameters), the text buffer of the plain form and the pictures drawn in it, the
// back and forward history of visited messages, the viewers' speed menus (loaded on
// first use), the advice line's sender data and the per-message flags. Every message
// command of the pane goes through it to the article, and every move to another
// message goes through GoTo, which records the history.
#pragma once

#include "articles/ArticleRow.h"
#include "base/BitSet.h"
#include "content/FontMgr.h"
#include "display/view/ArticleViewHost.h"
#include "display/view/ArticleViewerBase.h"
#include "store/Document.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class Article;
class ArticleList;
class AttachmentIconBoxList;
class HtmlPageFormatter;
class ITextBufStream;
class TextBuf;
class wxMenu;
class wxPoint;
class wxWindow;

// The speed menus of the viewers, by index.
enum ArticleSpeedMenu {
    SPEED_ArticleIcon = 0,  // an attachment selection
    SPEED_ArticleSel = 1,   // a text selection
    SPEED_ArticleUrl = 2,   // the caret in a URL
    SPEED_TrashMsg = 3,     // a message of the Trash folder
    SPEED_JunkMsg = 4,      // a message of the Junk folder
    SPEED_Article = 5,      // any other message
    SPEED_Count = 6,
};
// Their resource names.
extern const char* const kArticleSpeedMenuNames[SPEED_Count];

// A visited message: the browse window's position text and the pane that was current
// (0 folders, 1 list, 2 message), so that going back can make it current again.
struct ArticleHistoryEntry {
    std::string position;
    int32_t pane = 0;
};

class ArticleWinView : public View {
public:
    // A view without a document; the options come from their parameters.
    ArticleWinView(ArticleViewHost* pane, ArticleListNavigator* listPane);
    ~ArticleWinView() override;

    // The article's notices: a renumbered or removed row shows the display anew;
    // bit 1 of the value (bit 4 in raw display) reformats; bit 8 (pictures arrived)
    // keeps the scroll position and the picture list, so that the boxes the text
    // names stay drawable and measure themselves again.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    // The view's document as an article; null without one.
    Article* GetArticle() const;

    // ---- options (a setter stores the option of the active set, writes its
    // parameter and answers whether the value changed) ----
    bool GetFullHeader() const { return Active()[kFullHeader]; }
    bool SetFullHeader(bool on) { return SetOption(kFullHeader, on); }
    bool GetWordWrap() const { return Active()[kWordWrap]; }
    bool SetWordWrap(bool on) { return SetOption(kWordWrap, on); }
    bool GetFixedFont() const { return Active()[kFixedFont]; }
    bool SetFixedFont(bool on) { return SetOption(kFixedFont, on); }
    bool GetHideQuoted() const { return Active()[kHideQuoted]; }
    bool SetHideQuoted(bool on) { return SetOption(kHideQuoted, on); }
    bool IsRaw() const { return m_raw; }
    // Only the field: the pane writes the parameter.
    void SetRaw(bool on) { m_raw = on; }
    // [Article] AllowHTML and the view's own HTML flag.
    bool IsShowHtml() const;
    // Stored only while AllowHTML is on.
    void SetShowHtml(bool on);
    bool IsShownAsHtml() const { return m_shownAsHtml; }
    void SetShownAsHtml(bool on) { m_shownAsHtml = on; }
    // Fills the two flags; true when the shown-as-HTML state changed.
    bool UpdateHtmlState(bool* showAsHtml, bool* hasHtml);

    // ---- fonts ----
    // Fixed (kind 3) when the fixed-font option is on, else kind 2, for the message's
    // locale.
    void GetBodyFont(FontSpec& out);
    // Kind 3 when fixed is set, else kind 2, whatever the option says.
    void GetFont(bool fixed, FontSpec& out);
    // Kind 6.
    void GetHeaderFont(FontSpec& out);

    // ---- the message and its row ----
    bool HasMessage() const;
    // An empty row of body state 10 when there is no message.
    ArticleRow GetRow(bool full) const;
    int GetBodyState() const;
    ArticleList* GetArticleList() const;
    DocKey GetListKey() const;
    // Refreshed from the article; the formatter may replace it.
    uint32_t& GetLocaleRef();

    // ---- text ----
    // The buffer holding the plain form of the message (defined with the display
    // composition).
    TextBuf* FormatPlainText(MsgSectionIndeces& sections);
    void FormatHtml(HtmlPageFormatter& formatter);
    void ClearText();
    TextBuf* GetText() const { return m_text.get(); }
    AttachmentIconBoxList& GetPictures() { return *m_pictures; }

    // ---- sections (on the pane's current viewer) ----
    int32_t SectionAt(int32_t position);
    int32_t CurrentSection();
    // end is one past the section of the larger position; with equal positions
    // first + 1 when single is set, else kAllSections.
    void SectionRange(int32_t posA, int32_t posB, bool single, int32_t& first, int32_t& end);
    BitSet SectionBits(int32_t posA, int32_t posB);
    // 0 back, 1 forward.
    void StepSection(int direction);
    void CopySections(int32_t posA, int32_t posB);
    class wxDataObject* CreateSectionData(int32_t posA, int32_t posB);
    bool CanSaveSection(int32_t posA, int32_t posB);
    bool LaunchSections(int32_t posA, int32_t posB, bool force, bool single);
    // The folder of the decoded attachments of the range opened with the folder
    // program (toolbar button 13503).
    void OpenAttachmentFolder(int32_t posA, int32_t posB);

    // ---- navigation ----
    // Moves to the message of the key (mode 0 ordinary, negative going back, positive
    // going forward); false when nothing moved.
    bool GoTo(const DocKey& key, int32_t section, int mode);
    // The row the list gives as the next or previous one.
    int32_t Step(bool forward);
    bool CanStep(bool forward);
    bool StepAndShow(bool forward);
    bool FindNextUnread(bool skipThread, bool bodyOnly);
    bool FindNextUnreadInThread();
    // The newest entry of the back (direction < 0) or forward history, removed; an
    // empty text when that history is empty.
    std::string PopHistory(int direction, int32_t& pane);
    bool HasBackHistory() const { return !m_backHistory.empty(); }
    bool HasForwardHistory() const { return !m_forwardHistory.empty(); }
    void SetHistoryPane(int32_t pane, bool force);
    const std::deque<ArticleHistoryEntry>& GetBackHistory() const { return m_backHistory; }
    const std::deque<ArticleHistoryEntry>& GetForwardHistory() const { return m_forwardHistory; }
    const std::string& GetPosition() const { return m_position; }

    // ---- row commands (to the article) ----
    void SetRead(bool read);
    // Sets the read state to the row's unread flag, which flips it.
    void ToggleRead();
    // Every row of the list.
    void MarkAll(bool read);
    bool ToggleMarked();
    bool ToggleWatched(bool shift);
    bool ToggleIgnored(bool shift);
    void ToggleKept();
    bool Delete(bool shift);
    // Only for a valid row; true when it was.
    bool RetrieveBody(bool launch, bool shift);
    void CancelRetrieval();
    bool HasStoredBody() const;
    bool SaveAllAttachments(bool all, bool shift);
    // The saved files of every section.
    bool DeleteAllAttachments();
    bool AddSender(int kind);
    // Moves the message to the Junk folder.
    void MoveToJunk();
    // The display's marking rule: once per message, only for a message whose body is
    // stored or lost.
    void MarkRead();
    bool IsReadMarked() const { return m_readMarked; }
    bool CanFetchImages();

    // ---- menus and advice ----
    // Loaded on first use; null when the resource is missing.
    wxMenu* GetSpeedMenu(int index);
    bool IsAdviceAllowed() const { return m_adviceAllowed; }
    void SetAdviceAllowed(bool on) { m_adviceAllowed = on; }
    bool& SenderFound() { return m_senderFound; }
    int& SenderClass() { return m_senderClass; }
    std::string& SenderName() { return m_senderName; }
    std::unique_ptr<wxMenu>& AdvisorMenu() { return m_advisorMenu; }

    static constexpr int32_t kAllSections = 2147483647;

private:
    enum { kFullHeader = 0, kWordWrap = 1, kFixedFont = 2, kHideQuoted = 3, kOptionCount = 4 };
    const bool* Active() const { return m_raw ? m_rawOptions : m_normalOptions; }
    bool SetOption(int option, bool on);
    void PushHistory(std::deque<ArticleHistoryEntry>& list, int limit);
    ArticleViewerBase* Viewer() const;

    ArticleViewHost* m_pane;
    ArticleListNavigator* m_listPane;
    bool m_normalOptions[kOptionCount] = {};
    bool m_rawOptions[kOptionCount] = {};
    bool m_raw = false;
    bool m_showHtml = true;
    bool m_shownAsHtml = false;
    bool m_readMarked = false;
    std::unique_ptr<TextBuf> m_text;
    uint32_t m_locale = 0;
    std::unique_ptr<AttachmentIconBoxList> m_pictures;
    std::deque<ArticleHistoryEntry> m_backHistory;
    std::deque<ArticleHistoryEntry> m_forwardHistory;
    int32_t m_historyPane = 0;
    std::string m_position;
    std::unique_ptr<wxMenu> m_advisorMenu;
    bool m_senderFound = false;
    int m_senderClass = 0;
    std::string m_senderName;
    bool m_adviceAllowed = false;
    std::unique_ptr<wxMenu> m_speedMenus[SPEED_Count];
};
