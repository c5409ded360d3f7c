// The global search's dialog: modeless, one per browse window. The user writes an
// expression of the filter language, chooses the scope and the kinds of messages and
// starts one of five modes; while the search runs, each idle call tests messages for
// a few milliseconds, lists the hits, and ends at a hit (the first three modes) or
// after the last folder (the other two).
#pragma once

#include "filters/SearchTarget.h"
#include "filters/search/Searcher.h"
#include "settings/ParamValues.h"
#include "ui/Idle.h"
#include "ui/lists/ListSet.h"
#include "ui/resources/Dialog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxListEvent;

namespace searchdlg {
constexpr uint32_t kCountFormat = 11276;
constexpr uint32_t kNoKind = 13859;
constexpr uint32_t kTooManyHits = 11278;
constexpr uint32_t kSearching = 11058;
constexpr uint32_t kFound = 11059;
constexpr uint32_t kFinished = 11060;
constexpr size_t kMaxHits = 1048576;
constexpr int kExpressionMax = 1000;
// How long one idle call tests messages (at least one).
constexpr std::chrono::microseconds kIdleSlice{5000};
} // namespace searchdlg

// The dialog's placement from a saved one: the flags cleared, a minimised window
// shown normal, the rectangle at least the dialog's own size. False without a
// saved placement (the dialog is then centred).
bool SearchDialogRect(const WindowPlacement& saved, const wxSize& ownSize, wxRect& rect);

class SearchDlg : public FDialog, public IdleFunctor {
public:
    enum {
        ID_LABEL = 8310,
        ID_EXPRESSION = 8311,
        ID_PASTE = 8312,
        ID_HISTORY = 8313,
        ID_LOWER = 8314,
        ID_SCOPE_LABEL = 8315,
        ID_SCOPE = 8316,
        ID_SUBFOLDERS = 8320,
        ID_USENET = 8321,
        ID_MAIL = 8322,
        ID_FILTERED = 8323,
        ID_AUTO_CLOSE = 8324,
        ID_MODE0 = 8325,
        ID_MODE1 = 8326,
        ID_MODE2 = 8327,
        ID_MODE3 = 8328,
        ID_MODE4 = 8329,
        ID_STOP = 8330,
        ID_BUSY = 8332,
        ID_FOLDER = 8333,
        ID_COUNTS = 8335,
        ID_RESULTS = 8336,
        ID_GO = 8337,
        ID_MARK = 8338,
        ID_CLEAR_MARKS = 8339,
        ID_HIDDEN1 = 8341,
        ID_SKIP_IDLE_LABEL = 8342,
        ID_SKIP_SEARCHING_LABEL = 8343,
        ID_CLOSE = 5101,
        HELP_ID = 20358,
    };

    // Shows itself over the main window.
    explicit SearchDlg(Searcher& searcher);
    ~SearchDlg() override;

    // Restores it from an icon, raises it and focuses the hits when there are any.
    void Bring();
    // The run goes first: the dialog ends without touching it.
    void Abandon();
    // Keeps the settings and the history, then goes.
    void SaveAndClose();

    // The start buttons (mode 0 to 4; 8327 while searching skips to the next folder).
    void StartSearch(int mode);
    // Search Next with no hit left to show: the expression in the dialog (the last
    // one searched when it just opened) from after the message shown, to the next
    // hit; closeWhenFound closes the dialog at that hit. False when there is no
    // expression to search for.
    bool RepeatSearch(bool closeWhenFound);
    void StopSearch(uint32_t status);
    bool IsSearching() const { return m_searching; }
    int GetMode() const { return m_mode; }
    uint32_t GetStatus() const { return m_status; }
    uint64_t GetTested() const { return m_tested; }
    const std::vector<std::string>& GetHistory() const { return m_history; }
    int GetDefaultButton() const { return m_default; }
    SearchResultList* GetResults() const { return m_results; }
    void UpdateResultButtons();

    // One idle call's work.
    bool OnIdle() override;

    // Tests replace the clock of the idle slice.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static Clock SetClock(Clock clock);

private:
    void UpdateControls();
    void UpdateDefaultButton();
    void MakeDefault(int id);
    bool ControlEnabled(int id) const
    {
        wxWindow* control = FindControl(id);
        return control && control->IsEnabled();
    }
    int StoredModeButton(bool stopping) const;
    void UpdateTitle();
    void ShowCounts();
    void EndFound();
    void EndFinished();
    // The work of one message or one folder step; false when the search ended.
    bool Step();
    void TakeFlags();

    void OnStart(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnGo(wxCommandEvent& event);
    void OnMark(wxCommandEvent& event);
    void OnClearMarks(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnHistory(wxCommandEvent& event);
    void OnLower(wxCommandEvent& event);
    void OnFlag(wxCommandEvent& event);
    void OnResultSelected(wxListEvent& event);
    void OnResultActivated(wxListEvent& event);
    void AfterGo(int button);

    Searcher* m_searcher;
    SearchResultList* m_results = nullptr;
    std::string m_countFormat;
    ArticleListView m_listView;
    ListSet m_rows;
    bool m_searching = false;
    bool m_closed = false;
    // The running search was started by Search Next on a dialog it opened.
    bool m_closeWhenFound = false;
    int m_mode = 0;
    bool m_usenet = true;
    bool m_mail = true;
    bool m_subfolders = true;
    bool m_includeFiltered = true;
    bool m_firstFolder = false;
    std::string m_expression;
    std::unique_ptr<StoredMessageMatcher> m_matcher;
    uint64_t m_tested = 0;
    bool m_newFolderPending = false;
    std::vector<std::string> m_history;
    std::string m_baseTitle;
    uint32_t m_status = 0;
    bool m_updating = false;
    long m_selectionFrom = 0;
    long m_selectionTo = 0;
    int m_default = 0;
};
