// Doubles for the message view and the plain viewer: a pane that records what it is
// asked, a viewer over a fixed section table, and a list pane that hands out rows.
#pragma once

#include "display/view/ArticleViewHost.h"
#include "display/view/ArticleViewerBase.h"

#include <wx/event.h>

#include <string>
#include <vector>

namespace articleviewtest {

// Stands in for the pane, the viewer and the article list, so that code driving them can run
// without windows. The host and the viewer log requests in public fields and do no work on them,
// while the navigator answers from fields set beforehand. The doubles aren't wired together: a row
// step in the navigator reaches neither the host nor its viewer pointer, which stays null until
// assigned.
class RecordingHost : public ArticleViewHost {
public:
    // The defaulted comparison lets a whole recorded call be checked against one braced value.
    struct Show {
        bool reformat, keepPosition, fetchImages;
        bool operator==(const Show&) const = default;
    };

    Pane* GetHostPane() override { return nullptr; }
    ArticleViewerBase* GetCurrentViewer() override { return viewer; }
    void ShowArticle(bool reformat, bool keepPosition, bool fetchImages) override
    {
        shows.push_back({reformat, keepPosition, fetchImages});
    }
    int GetCurrentPaneIndex() override { return paneIndex; }
    std::string GetPositionText() override { return position; }
    void ActivateListPane() override { ++listActivations; }
    void OnViewerFocus() override { ++focuses; }
    void OnViewerDoubleClick() override { ++doubleClicks; }
    void OnWheelButton(bool pageDown) override { wheelButtons.push_back(pageDown); }
    void OnViewerKeyDown(wxKeyEvent& event) override
    {
        keys.push_back(event.GetKeyCode());
        // With takeKeys false the event is skipped, so wx goes on handling the key; true consumes
        // it. The key code is recorded either way.
        event.Skip(!takeKeys);
    }
    void OnViewerChar(wxKeyEvent& event) override { event.Skip(); }

    ArticleViewerBase* viewer = nullptr;
    int paneIndex = 2;
    std::string position;
    std::vector<Show> shows;
    int listActivations = 0;
    int focuses = 0;
    int doubleClicks = 0;
    std::vector<bool> wheelButtons;
    std::vector<int> keys;
    bool takeKeys = false;
};

// A viewer whose sections start at the given positions.
class TableViewer : public ArticleViewerBase {
public:
    explicit TableViewer(std::vector<TextPos> positions) { table.Positions() = std::move(positions); }

    wxWindow* GetWindow() override { return nullptr; }
    bool PageDown() override { return true; }
    // Equal offsets mean no selection, so the initial 0 and 0 is an empty one.
    bool HasSelection() override { return caret != anchor; }
    std::unique_ptr<ITextBufStream> OpenSelectionStream() override { return nullptr; }
    bool IsAttachmentSelection() override { return false; }
    void ScrollToSection(int32_t index) override { scrolledTo.push_back(index); }
    void GetSelection(int* c, int* a) override
    {
        *c = caret;
        *a = anchor;
    }
    // Hands out the member itself, so changes made through the reference stay in this viewer.
    MsgSectionIndecesBase& GetSectionTable() override { return table; }
    void Refresh() override {}

    MsgSectionIndeces table;
    int caret = 0;
    int anchor = 0;
    std::vector<int32_t> scrolledTo;
};

class ScriptedNavigator : public ArticleListNavigator {
public:
    int32_t StepRow(bool forward) override { return forward ? next : previous; }
    // Ids are one above the row: row 0 gives 1, and row -1 wraps round to 0.
    DocKey KeyOfRow(int32_t row) override { return DocKey(kind, uint32_t(row) + 1); }
    bool IsCurrentRow(const DocKey& key) override { return key == current; }
    bool FindNextUnread(bool, bool, DocKey& key) override
    {
        // An empty key means nothing is unread; the caller's key is then left untouched.
        if (unread.IsEmpty())
            return false;
        // The field isn't cleared, so repeated searches find the same article until it is changed.
        key = unread;
        return true;
    }
    bool FindNextUnreadInThread(DocKey& key) override { return FindNextUnread(false, false, key); }

    uint32_t kind = 0;
    int32_t next = kNoArticleRow;
    int32_t previous = -1;
    DocKey current;
    DocKey unread;
};

} // namespace articleviewtest
