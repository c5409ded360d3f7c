// The message-list pane of a browse window: one row per message of a folder, threads
// as indented trees that open and close. The pane owns the list control, its model
// (ArticleListWinView) and the column header, paints the rows (it is the list's
// painter), lays the five columns out and keeps their layout in [Browser]
// ArticleListCols, and opens the current message.
#pragma once

#include "browser/framework/Pane.h"
#include "browser/list/ArticleListWinView.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListPainter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArticleListPane;
class BitmapStrip;
class FrameMoveEvent;
class ParamsChangedEvent;

// Posted to the pane when the current row moved: the previewer follows once the list
// has finished its own work.
wxDECLARE_EVENT(EVT_SET_PREVIEW_IMAGE, wxCommandEvent);

// The list control: Left/Right and the numeric pad's arrows and signs close and open
// threads (with Shift all of them); "+" and "-" the current one.
class ArticleListBrowser : public ListBrowser {
public:
    ArticleListBrowser(ArticleListPane* pane, ArticleListWinView* view);
    // A key as the key-down handler passes it on: true when it was used.
    bool HandleThreadKey(int key, bool shift);
    bool HandleThreadChar(int code);

private:
    void OnThreadKeyDown(wxKeyEvent& event);
    void OnThreadChar(wxKeyEvent& event);

    ArticleListPane* m_pane;
};

// The column header: made by a function, so that the header with sort arrows and
// view buttons can take its place.
using ArticleListHeaderMaker = std::function<HeaderWin*(ArticleListPane* pane, wxWindow* list)>;
ArticleListHeaderMaker SetArticleListHeaderMaker(ArticleListHeaderMaker maker);

// Draws a row's subject in its cell (the shortening of long binary subjects can take
// this place): the text from the cell's left at the given text top, clipped to it.
using SubjectDrawer = std::function<void(wxDC& dc, const wxRect& cell, int textTop, const std::string& subject,
                                         bool mail, bool shrink)>;
SubjectDrawer SetSubjectDrawer(SubjectDrawer drawer);

// What the list's commands act on: the view's chosen rows, its current row and its
// focus row; while the list runs a command for one message (RunForMessage), that
// message is all three.
class ListCommandTargets {
public:
    explicit ListCommandTargets(ArticleListWinView& view) : m_view(view) {}
    ArticleList* GetArticleList() const { return m_view.GetArticleList(); }
    BitSet SelectedPositions();
    bool HasSelection();
    bool HasSingleSelection();
    int32_t CurrentPosition();
    int32_t FocusPosition();
    bool GetCurrentRowData(ArticleRow& row, bool withHeader);
    bool GetFocusRowData(ArticleRow& row, bool withHeader);
    // The one message's position; -1: the view's rows.
    int32_t message = -1;

private:
    ArticleListWinView& m_view;
};

class ArticleListPane : public Pane, public ListPainter, public BrowseHeaderMsgHandler, public ListPaneRole {
public:
    // The five columns from left to right.
    enum Column { ColStatus = 0, ColSize, ColSubject, ColAuthor, ColDate, ColumnCount };
    // The colour slots, in order: backgrounds 0-1, texts 2-5.
    static const uint32_t kColourIds[6];
    // The column table: label ids and speed menus (rows 5-7: extra header menus).
    struct ColumnEntry {
        uint32_t labelId;
        const char* speedMenu;
    };
    static const ColumnEntry kColumns[8];
    static constexpr int kRecordInts = 7;

    explicit ArticleListPane(BrowseWinClient* client);
    ~ArticleListPane() override;

    ArticleListWinView* GetView() const { return m_view.get(); }
    ArticleListBrowser* GetBrowser() const { return m_browser; }
    HeaderWin* GetListHeader() const { return m_header; }
    BitmapStrip& GetIconStrip() const { return *m_iconStrip; }
    BitmapStrip& GetGlyphStrip() const { return *m_glyphStrip; }

    // ---- showing folders ----
    bool ShowFolder(const DocKey& key, bool gotoUnread, bool openIt, bool requireBody, bool restoreState);
    bool OpenFolderAt(const DocKey& key, int32_t position, int topRow);
    void GoToPosition(const DocKey& key, int32_t position);
    void GoToPositionAndAct(int action, const DocKey& key, int32_t position);
    void GoToRow(int row, bool notify, bool scroll, int top);
    void OnListChanged(int kind, int arg, const RowMap* map);
    // How many changes of the rows (kind 1) the list has been told: operations on
    // many threads at once must tell it once.
    int GetRowsChangedCount() const { return m_rowsChanged; }

    // ---- opening ----
    void OpenCurrent(bool openMode, bool fromKey, int part);
    // Enter and double-click: an unsent outgoing message opens for editing, any
    // other the usual way.
    void RunOpenCommand();
    void ShowMessageRequest(const MessageOpenRequest& request, int part = -1);
    void OnCurrentMessageChanged();
    void SingleKeyView();
    void ActivateInWindow();
    void ActivatePaneById(int id);
    wxWindow* GetProgressOwner();
    // The thread glyph of the row under x (client coordinates): toggles a thread and
    // makes its head current; true when x lies on the glyph's area.
    bool OnRowClick(int row, int x, bool isDouble);
    bool HitsGlyph(int row, int x) const;

    // ---- columns ----
    void ReadColumnLayouts();
    void LayoutColumns(bool rereadFlags);
    void OnColumnsResized() override;
    const int* GetColumnRecords() const { return m_cols; }
    const int* GetColumnPixels() const { return m_columnPixels; }
    int GetDigitWidth() const { return m_digitWidth; }
    int GetFrameWidth() const { return m_frameWidth; }
    // The header's minimum width of a column, in its units.
    int ColumnMinUnits(int column) const;

    // ---- settings ----
    void OnParamsChangedIds(const std::vector<int>& changedIds);

    // ---- painting (ListPainter) ----
    std::string GetRowText(int row) override;
    void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected, bool active, const wxRect& rect,
                       const wxRect& updateBox) override;
    void AdjustRowSize(wxDC& dc, ListRowSize& size, int lineHeight0, int lineHeight1) override;
    // The icon of each of the four status groups (-1: none) for a row.
    static void StatusIcons(const ArticleRow& row, int icons[4]);
    static int BodyIcon(const ArticleRow& row);
    // The size column's text for a row: the thread count of a collapsed head, else
    // the size in as much room as there is.
    std::string SizeText(const ArticleRow& row, int rowKind, int threadCount, int room, wxDC& dc) const;
    // The follow-up's author text and its x in the subject cell.
    std::string FollowUpText(const ArticleRow& row, const wxRect& cell, int& x) const;
    int GetIndentStep() const { return m_indentStep; }
    std::string DateText(const ArticleRow& row) const;
    // The list's sort order as rows are painted by it (the date column shows the
    // deletion date under that order); refreshed whenever the pane shows a folder.
    void SetSortCode(int code) { m_sortCode = code; }
    int GetSortCode() const { return m_sortCode; }
    // The subject cell of a thread head or single message, through the subject
    // drawer when one is installed.
    void DrawSubject(wxDC& dc, const wxRect& cell, const std::string& subject, bool mail, bool shrink);

    // ---- HeaderMsgHandler ----
    void OnColumnClick(wxMouseEvent& event, int column, int offset, bool right) override;

    // ---- ListPaneRole ----
    void ShowFolder(FolderId folder, bool firstUnread, bool open, bool requireBody, bool restoreState) override;
    bool OpenFolderAt(FolderId folder, const DocKey& key, int32_t topRow) override;
    int32_t GetTopRow() override;
    void GetItemCounts(long& current, long& total) override;
    DocKey GetCurrentMessage(int32_t& position) override;
    void SelectMessage(const DocKey& key, int32_t position) override;
    void OnLayoutChanged(int index) override;
    void RefreshRows() override;
    // The browse window is shown (active) or hidden: the previewer follows the list of
    // the active one.
    void SetWindowActive(bool active) override;
    // Image Preview and Enlarge Preview.
    bool GetListCommandState(int id, bool& checked) override;
    void RunListCommand(int id) override;
    void ShowHitRows(FolderId folder, const BitSet& positions, const std::string& title) override;
    bool HasHitRows() override;
    void ClearHitRows() override;
    // The list's commands of messages, for the message at the position: those that
    // move through rows and threads, Escape and the message views stay the list's own.
    bool RunForMessage(wxEvent& event, ArticleList* list, int32_t position) override;

    // ---- the image previewer (ImagePreviewer.cpp) ----
    // The previewer belongs to this list while it is the active one.
    void SetPreviewOwner(bool active);
    // The view's switch, stored as [Preview] Show; the first switching on in this list
    // shows a tip.
    void SetShowPreview(bool on);
    bool IsPreviewShown() const;
    bool IsPreviewEnlarged() const;
    void SetPreviewEnlarged(bool on);

    // ---- Pane ----
    FolderId GetFolder() override;
    ArticleList* GetArticleListView() override { return m_view->GetArticleList(); }
    bool GetFilterFolder(FolderId& folder) override;
    bool CanFind() override;
    bool DoFind(bool fromStart, const std::string& text, FindMonitor* monitor) override;
    void GetFindParams(uint32_t& titleId, uint32_t& notFoundId, int& helpId) override;
    bool TransferDataFromWindow() override;
    // Read marks of the selection (ArticleListPaneCommands.cpp).
    void OnMarkRead(wxCommandEvent& event) override;
    void OnMarkUnread(wxCommandEvent& event) override;
    void OnToggleRead(wxCommandEvent& event) override;
    void OnUpdateMarkRead(wxUpdateUIEvent& event) override;
    void OnUpdateMarkUnread(wxUpdateUIEvent& event) override;
    // The message locale of the selection, chosen in a dialog.
    void OnChooseLocale(wxCommandEvent& event) override;
    void OnUpdateChooseLocale(wxUpdateUIEvent& event) override;
    // Every message of the folder, after the confirmation the user may turn off.
    void OnMarkAllRead(wxCommandEvent& event) override;
    void OnMarkAllUnread(wxCommandEvent& event) override;
    void OnUpdateMarkAllRead(wxUpdateUIEvent& event) override;
    void OnUpdateMarkAllUnread(wxUpdateUIEvent& event) override;
    void SetFocusState(PaneBase* current, bool zoomed) override;
    // A new article started in the list's folder; without a list the command goes on
    // to the program's handler (a message without a folder).
    void OnNewMessage(wxCommandEvent& event) override;
    void OnUpdateNewMessage(wxUpdateUIEvent& event) override;
    // The current message, when it is a single outgoing one, in a composition window.
    void OnEditOutgoing(wxCommandEvent& event) override;
    void OnUpdateEditOutgoing(wxUpdateUIEvent& event) override;
    // Replies, follow-ups and forwards of the current message (ArticleListPaneReply.cpp):
    // Reply follows up a news article and answers a mail (to all with Shift held).
    void OnReply(wxCommandEvent& event) override;
    void OnUpdateReply(wxUpdateUIEvent& event) override;
    void OnReplyDefault(wxCommandEvent& event) override;
    void OnReplyByMail(wxCommandEvent& event) override;
    void OnUpdateReplyByMail(wxUpdateUIEvent& event) override;
    void OnReplyKind1(wxCommandEvent& event) override;
    void OnUpdateReplyKind1(wxUpdateUIEvent& event) override;
    void OnReplyKind2(wxCommandEvent& event) override;
    void OnReplyKind3(wxCommandEvent& event) override;
    void OnUpdateReplyKind2(wxUpdateUIEvent& event) override;
    void OnReplyKind5(wxCommandEvent& event) override;
    // The selection as attached messages.
    void OnForward(wxCommandEvent& event) override;
    void OnUpdateForward(wxUpdateUIEvent& event) override;
    // A cancel article for the current news article.
    void OnCancelArticle(wxCommandEvent& event);
    // Which reply 10185 runs: Shift held on a mail answers all (a seam for tests).
    static bool (*s_shiftHeld)();

    // ---- reading on, threads, marks, deletion, copying and moving, junk ----
    // (ArticleListPaneActions.cpp)
    // The next unread message after the current one (outside its thread with
    // skipThread, with a body with requireBody), opened when open is set; at the end
    // of the list the browse window moves on to the next folder (asking first when
    // ask is set).
    void NextUnread(bool open, bool skipThread, bool requireBody, bool ask);
    // With ask, the question whether to mark the folder read (Cancel stays); then the
    // next folder with unread messages.
    void AtEndOfList(bool ask, bool force, bool open, bool requireBody);
    void OnNextUnread(wxCommandEvent& event) override;
    void OnViewNextUnread(wxCommandEvent& event) override;
    void OnNextUnreadRestricted(wxCommandEvent& event) override;
    void OnViewNextUnreadRestricted(wxCommandEvent& event) override;
    void OnSkipFolder(wxCommandEvent& event) override;
    void OnUpdateNextUnread(wxUpdateUIEvent& event) override;
    void OnUpdateViewNextUnread(wxUpdateUIEvent& event) override;
    void OnUpdateNextUnreadRestricted(wxUpdateUIEvent& event) override;
    void OnUpdateViewNextUnreadRestricted(wxUpdateUIEvent& event) override;
    void OnUpdateSkipFolder(wxUpdateUIEvent& event) override;
    void OnCopyToFolder(wxCommandEvent& event) override;
    void OnMoveToFolder(wxCommandEvent& event) override;
    void OnUpdateCopyMoveToFolder(wxUpdateUIEvent& event) override;
    void OnMoveToJunk(wxCommandEvent& event) override;
    void OnExplainFilterAndRouting(wxCommandEvent& event) override;
    void OnTrainJunk(wxCommandEvent& event) override;
    void OnTrainArticle(wxCommandEvent& event) override;
    void OnUpdateExplain(wxUpdateUIEvent& event) override;
    void OnUpdateTrainArticle(wxUpdateUIEvent& event) override;
    void OnAddBookmark(wxCommandEvent& event) override;
    void OnUpdateAddBookmark(wxUpdateUIEvent& event) override;
    void OnMessageIndex(wxCommandEvent& event) override;
    void OnUpdateMessageIndex(wxUpdateUIEvent& event) override;

private:
    // False for the commands of the list itself rather than of its messages.
    static bool IsMessageCommand(int id);
    void BindListCommands();
    void OnListCommand(wxCommandEvent& event);
    void OnUpdateListCommand(wxUpdateUIEvent& event);
    void CopyOrMove(int id, bool move);
    void ToggleWatch(bool ignore);


    void OnParamsChanged(ParamsChangedEvent& event);
    void OnPaneSize(wxSizeEvent& event);
    void OnPreviewEvent(wxCommandEvent& event);
    void OnFrameMove(FrameMoveEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnUpdateOpen(wxUpdateUIEvent& event);
    void OnUpdateCancelArticle(wxUpdateUIEvent& event);
    // Attachments of the selection (save, save to a chosen folder, launch, the folder
    // of the current message's saved files), the retrieval of its bodies and its marks for retrieval, and the restore of Trash
    // rows, joining parts by hand and splitting messages of sections
    // (ArticleListPaneCommands.cpp).
    void BindSelectionCommands();
    void MarkAll(bool read);
    void UpdateMarkAll(wxUpdateUIEvent& event, bool read);
    void OnRetrieveBodies(wxCommandEvent& event);
    void OnToggleRetrievalMark(wxCommandEvent& event);
    void OnSaveAttachments(wxCommandEvent& event);
    void OnLaunchAttachments(wxCommandEvent& event);
    void OnRestoreMessages(wxCommandEvent& event);
    void OnJoinParts(wxCommandEvent& event);
    void OnSplitSections(wxCommandEvent& event);
    void OnOpenAttachmentFolder(wxCommandEvent& event);
    void OnUpdateOpenAttachmentFolder(wxUpdateUIEvent& event);
    void OnUpdateSelectionCommand(wxUpdateUIEvent& event);
    void OnUpdateRestoreMessages(wxUpdateUIEvent& event);
    // Sets the selection's mark for retrieval to the opposite of the current
    // message's; when that set the mark and skipToNext and [Browser]
    // MarkSkipsToNextUnread are on, goes on to the next unread message.
    void ToggleRetrievalMark(bool skipToNext);
    void ComputeRecord(int* record, int width);
    void CopyColumnPixels();
    void DrawCellText(wxDC& dc, const wxRect& cell, const std::string& text);

    HeaderWin* m_header = nullptr;
    ArticleListBrowser* m_browser = nullptr;
    std::unique_ptr<ArticleListWinView> m_view;
    std::unique_ptr<ListCommandTargets> m_targets;
    int m_cols[2 * kRecordInts] = {};
    bool m_colsValid[2] = {false, false};
    int m_frameWidth = 4;
    int m_digitWidth = 0;
    int m_firstColumnStart = 0;
    int m_sortCode = 60;
    int m_indentStep = -1;
    int m_charWidth = 1;
    int m_rowsChanged = 0;
    int m_columnPixels[ColumnCount + 1] = {};
    std::unique_ptr<BitmapStrip> m_iconStrip;
    std::unique_ptr<BitmapStrip> m_glyphStrip;
    bool m_previewTipShown = false;
};
