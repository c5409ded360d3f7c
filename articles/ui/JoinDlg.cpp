/*
 * Lets the user order the parts of a split message and joins them in that order. RunJoinDlg first
 * sifts the selected rows and refuses selections that cannot be joined; the dialog then lists the
 * parts, and DoJoin passes them to ArticleList::JoinRows in list box order. The dialog is also a
 * view of the list, so OnDocChange keeps its row numbers right when the list is renumbered while
 * it is open. Each list box entry carries a pointer to its JoinItem, which ties the shown order to
 * the data. The outcome is read from the result code and row, not from the modal result.
 */
#include "articles/ui/JoinDlg.h"

#include "base/ModalHook.h"
#include "base/RowMap.h"
#include "base/XError.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"
#include "ui/controls/Controls.h"

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace joindlg {

constexpr int kHelpId = 20236;
constexpr uint32_t kMixedKinds = 11184;
constexpr uint32_t kNoUsableRows = 11185;
constexpr uint32_t kSinglePart = 11186;

void Refuse(uint32_t textId) { MessageBoxMsgHelp(nullptr, wxOK | wxICON_EXCLAMATION, int(textId), 0, textId); }

// Valid only for an index within the list box; GetItemPair is the variant that checks the range.
ArticleListData::JoinItem* PairOf(const wxListBox& parts, int n)
{
    return static_cast<ArticleListData::JoinItem*>(parts.GetClientData(unsigned(n)));
}

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

} // namespace joindlg

JoinDlg::JoinDlg(wxWindow* parent, ArticleList& list, const BitSet& rows)
    : FDialog(parent, "DLG_VIEWATTACHMENT", joindlg::kHelpId), ArticleListView(list.GetDocKey(), true, true),
      m_rows(rows)
{
    m_parts = FindControlOf<FListBox>(ID_PARTS);
    if (!m_parts)
        throw XError(0, -1, "The join dialog has no list of parts.");
    BitSetIterator it(m_rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ArticleListData::JoinItem* items = nullptr;
        std::vector<std::string> subjects;
        const uint32_t n = list.ListJoinParts(row, m_arena, items, subjects);
        // Entries with row -1 are left out. The box gets a bare pointer to each item and does not
        // own it; the items come from m_arena, which must last as long as the entries.
        for (uint32_t i = 0; i < n; ++i)
            if (items[i].row != -1)
                m_parts->Append(AnsiToWx(subjects[i]), static_cast<void*>(&items[i]));
    }
    if (m_parts->GetCount() > 0)
        m_parts->SetSelection(0);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(-1); }, ID_UP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(+1); }, ID_DOWN);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DoJoin(kJoined); }, ID_JOIN);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DoJoin(kLaunch); }, ID_JOIN_LAUNCH);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DoJoin(kSave); }, ID_JOIN_SAVE);
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); }, ID_PARTS);
    UpdateButtons();
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

JoinDlg::~JoinDlg() = default;

ArticleListData::JoinItem JoinDlg::GetItemPair(int n) const
{
    if (n < 0 || unsigned(n) >= m_parts->GetCount())
        return {-1, 0};
    return *joindlg::PairOf(*m_parts, n);
}

void JoinDlg::UpdateButtons()
{
    // With nothing selected the index is -1 and both buttons go grey. With three parts and the
    // first selected, Up is off and Down is on.
    const int selected = m_parts->GetSelection();
    const int last = int(m_parts->GetCount()) - 1;
    // A button about to be greyed while it has the focus hands it to the other.
    EnableControlKeepFocus(ID_UP, selected > 0, ID_DOWN);
    EnableControlKeepFocus(ID_DOWN, selected >= 0 && selected < last, ID_UP);
}

void JoinDlg::MoveSelected(int delta)
{
    const int selected = m_parts->GetSelection();
    const int target = selected + delta;
    // The test for no selection is needed separately: -1 moved down by one gives 0, which would
    // pass as a target.
    if (selected < 0 || target < 0 || target >= int(m_parts->GetCount()))
        return;
    {
        wxWindowUpdateLocker frozen(m_parts);
        // Text and pointer are fetched first because Delete drops both.
        const wxString text = m_parts->GetString(unsigned(selected));
        void* pair = m_parts->GetClientData(unsigned(selected));
        m_parts->Delete(unsigned(selected));
        // The target needs no correction for the deletion: moving A down in A B C leaves B C, and
        // inserting at 1 gives B A C.
        m_parts->Insert(text, unsigned(target), pair);
        m_parts->SetSelection(target);
    }
    UpdateButtons();
}

void JoinDlg::DoJoin(int code)
{
    const unsigned n = m_parts->GetCount();
    if (n == 0) {
        // An empty list still closes the dialog with OK; the code kNone tells the caller that
        // nothing was joined.
        m_resultCode = kNone;
    } else {
        // The items are copied in the order shown, because JoinRows takes one contiguous array.
        std::vector<ArticleListData::JoinItem> pairs;
        pairs.reserve(n);
        for (unsigned i = 0; i < n; ++i)
            pairs.push_back(*joindlg::PairOf(*m_parts, int(i)));
        // Row and joined flag are set before JoinRows, so a renumbering that arrives during the
        // join maps the result row and leaves the parts alone.
        m_resultRow = pairs.front().row;
        m_resultCode = code;
        m_joined = true;
        if (ArticleList* list = GetArticleList()) {
            std::vector<std::string> problems;
            {
                BusyCursor busy;
                list->JoinRows(pairs.data(), uint32_t(pairs.size()), 0);
                // The lock covers only the fetching of the problems. The block ends before the
                // message box, so neither the lock nor the busy cursor lasts while the user reads.
                ArticleListLock lock(*list);
                if (ArticleListData* data = list->GetData())
                    problems = data->TakeJoinProblems();
            }
            // The joined text's damaged files are said at once, not only in the
            // error log.
            if (!problems.empty()) {
                std::string text;
                for (const std::string& problem : problems)
                    text += (text.empty() ? "" : "\n") + problem;
                MessageBoxFmt(this, wxOK | wxICON_WARNING, nullptr, "%s", text.c_str());
            }
        }
    }
    EndModal(ID_RESULT_OK);
}

void JoinDlg::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    ArticleListView::OnDocChange(hint, value, data);
    if (hint != ALH_Renumbered || !data)
        return;
    // For this hint the data value is a pointer to the map from old to new row numbers.
    const RowMap& map = *reinterpret_cast<const RowMap*>(data);
    m_resultRow = map.Get(m_resultRow);
    // Once joined, the parts name rows that no longer hold them.
    if (m_joined)
        return;
    int selected = m_parts->GetSelection();
    // Runs from the end so that deleting an entry does not shift those still to be visited.
    for (int i = int(m_parts->GetCount()) - 1; i >= 0; --i) {
        ArticleListData::JoinItem* pair = joindlg::PairOf(*m_parts, i);
        pair->row = map.Get(pair->row);
        if (pair->row >= 0)
            continue;
        m_parts->Delete(unsigned(i));
        // Keeps the selection on the same part when one above it goes: selected 2 becomes 1 after
        // entry 0 is deleted. If the selected entry was the last, the one before it takes over; if
        // it was the only one, the index becomes -1.
        if (i < selected || selected >= int(m_parts->GetCount()))
            --selected;
    }
    if (selected >= 0 && unsigned(selected) < m_parts->GetCount())
        m_parts->SetSelection(selected);
    UpdateButtons();
}

int RunJoinDlg(ArticleList& list, const BitSet& rows, int32_t& resultRow)
{
    // Unusable rows are cleared in this copy, so the set being iterated does not change.
    BitSet kept = rows;
    int kind = -1;  // 1 rows with bodies, 0 rows of section lines
    uint32_t parts = 0;
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        const ArticleRow value = list.GetRow(row, false);
        const int state = value.GetBodyState();
        // Outgoing messages, bodies the servers do not have and rows busy elsewhere
        // take no part.
        if (value.outgoing || state == 2 || state > 8) {
            kept.Clear(row);
            continue;
        }
        const int rowKind = (state == 0 || state == 3) ? 0 : 1;
        if (kind < 0) {
            kind = rowKind;
            // A first row of section lines counts its sections, at least 1, so one row with three
            // sections is enough to join. Later rows add one each, since only more than one part
            // matters: two rows with bodies give 2.
            parts = rowKind == 1 ? 1 : std::max<uint32_t>(list.CountSections(row), 1);
        } else if (rowKind != kind) {
            joindlg::Refuse(joindlg::kMixedKinds);
            return 0;
        } else {
            ++parts;
        }
    }
    // The kind is still unset only if every row was passed over, which gets its own message
    // instead of the one for a single part.
    if (kind < 0) {
        joindlg::Refuse(joindlg::kNoUsableRows);
        return 0;
    }
    if (parts <= 1) {
        joindlg::Refuse(joindlg::kSinglePart);
        return 0;
    }
    JoinDlg dlg(joindlg::MainWindow(), list, kept);
    dlg.RunModal();
    // resultRow is written only here; the refusals above return 0 and leave it as the caller set
    // it.
    resultRow = dlg.GetResultRow();
    return dlg.GetResultCode();
}
