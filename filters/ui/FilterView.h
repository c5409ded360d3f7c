// What a filter window lists and how it says so: the two kinds of filter window
// (Usenet and mail) as constant tables, the description of a window's view that
// heads its list, the rules of the view dialog's check boxes (kept apart from the
// dialog so that they are tested without a display), the view dialog and the find
// dialog of a filter window.
#pragma once

#include "filters/FilterRecords.h"
#include "settings/Params.h"
#include "ui/find/FindDlg.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class FolderList;

// The constant description of a kind of filter window.
struct FilterWinKind {
    const char* className;      // the window class's name ("UsenetFiltersWin")
    const char* viewLayout;     // the view dialog
    int viewHelpId;
    uint32_t rowKinds;          // 1 Usenet, 2 mail: which view dialog rows it offers
    uint32_t titleId;
    int secondId;
    const char* icon;
    const char* defaultView;    // the view of a first window
    ParamId viewParam;          // the view new windows start with
    int setType;                // the filter set (0 Usenet, 1 mail)
    ParamId confirmParam;       // whether deleting asks first
    const char* speedMenu;
    bool mail;
    int iconColumns;            // 2: disabled and global; 1: disabled
    uint32_t killMask;
    uint32_t watchMask;
    uint32_t allMask;
    uint32_t actionNames[6];    // by action 0 to 5
};

const FilterWinKind& UsenetFilterWinKind();
const FilterWinKind& MailFilterWinKind();
const FilterWinKind& FilterWinKindOf(int setType);

// The texts of a filter window.
namespace filterview {
constexpr uint32_t kFilters = 10994;
constexpr uint32_t kAllActions = 10995;
constexpr uint32_t kAllKill = 10996;
constexpr uint32_t kAllWatch = 10997;
constexpr uint32_t kAllGroups = 10998;
constexpr uint32_t kScoped = 10999;
constexpr uint32_t kAnyFolder = 11001;
constexpr uint32_t kOnlyDeleting = 11002;
constexpr uint32_t kMarked = 11011;
constexpr uint32_t kDeletesFromServer = 11012;
constexpr uint32_t kMailNoFolder = 11067;
constexpr uint32_t kFindTitle = 10451;
constexpr uint32_t kNotFound = 10452;
constexpr int kFindMaxLength = 100;
} // namespace filterview

// The folder path a description names; the folder manager's by default.
using FolderPathFn = std::function<std::string(FilterFolderId)>;

// The header of a filter window's list: message 10994, then the actions, the
// folder or scopes the view shows, each in brackets.
std::string DescribeFilterListView(const FilterWinKind& kind, const FilterListView& view,
                                   const FolderPathFn& folderPath = nullptr);

// The check boxes of the view dialog and the rules that keep each of their groups
// from going empty.
class FilterViewBoxes {
public:
    enum Box : int {
        ALL_GROUPS = 7966,
        SCOPED = 7967,
        THIS_GROUP = 7968,
        ACTION0 = 7969,
        ACTION1 = 7970,
        ACTION2 = 7971,
        ACTION3 = 7972,
        ACTION4 = 7973,
        ACTION5 = 7974,
        MARKED = 7975,
        FOLDER_LABEL = 7976,
        FOLDER = 7977,
        BROWSE = 7978,
        ONLY_DELETING = 7979,
    };
    struct Row {
        uint32_t bit;
        int box;
        uint32_t kinds;
        int group;
    };
    static const Row kRows[11];

    explicit FilterViewBoxes(const FilterWinKind& kind) : m_kind(kind) {}

    // Every offered box from its bit.
    void Load(uint32_t flags);
    // The bits of the checked offered boxes.
    uint32_t Flags() const;
    bool IsOffered(int box) const;
    bool IsChecked(int box) const;
    void SetChecked(int box, bool on);
    // The user changed the box (already set to its new state): the rules run.
    void Clicked(int box);
    // Whether the folder chooser takes part (the one-folder box of a Usenet view).
    bool FolderEnabled() const;

private:
    bool GroupEmpty(int group) const;

    const FilterWinKind& m_kind;
    std::map<int, bool> m_checked;
};

// Edits a filter window's view: which actions, scopes and folder it lists.
class MsgFilterViewDlg : public FDialog {
public:
    MsgFilterViewDlg(wxWindow* parent, const FilterWinKind& kind, const FilterListView& view);

    // The edited record (its kind unchanged).
    const FilterListView& GetView() const { return m_view; }
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void OnCheck(wxCommandEvent& event);
    void ShowBoxes();
    void EnableFolder();

    const FilterWinKind& m_kind;
    FilterListView m_view;
    FilterViewBoxes m_boxes;
    FolderList* m_folder = nullptr;
};

class UsenetMsgFilterViewDlg : public MsgFilterViewDlg {
public:
    UsenetMsgFilterViewDlg(wxWindow* parent, const FilterListView& view)
        : MsgFilterViewDlg(parent, UsenetFilterWinKind(), view)
    {
    }
};

class MailMsgFilterViewDlg : public MsgFilterViewDlg {
public:
    MailMsgFilterViewDlg(wxWindow* parent, const FilterListView& view)
        : MsgFilterViewDlg(parent, MailFilterWinKind(), view)
    {
    }
};

// What the find dialog searches: a filter window's list.
class FilterFindTarget {
public:
    virtual ~FilterFindTarget() = default;
    // From the top or from the row after the current one; false when nothing was
    // found (after saying so, unless cancelled).
    virtual bool FindFilter(bool fromTop, const std::string& text, FindMonitor* monitor) = 0;
    virtual void SetLastSearch(const std::string& text) = 0;
};

// Finds a filter of a window by a text of its expression.
class MsgFilterFindDlg : public FindDlg {
public:
    MsgFilterFindDlg(FilterFindTarget& target, const std::string& lastText);

protected:
    bool DoFind(bool fromTop, const std::string& text) override;

private:
    FilterFindTarget& m_target;
};
