// Joining the parts of a binary by hand: the user puts the selected parts in order
// and joins them (and may have the joined message's attachments saved or opened
// next). The rows are checked first: only rows of one kind (all with bodies, or all
// holding section lines only) that add up to more than one part are joined.
#pragma once

#include "articles/ArticleList.h"
#include "base/Arena.h"
#include "base/BitSet.h"
#include "ui/resources/Dialog.h"

#include <cstdint>

class FListBox;

class JoinDlg : public FDialog, public ArticleListView {
public:
    enum {
        ID_PARTS = 7656,
        ID_UP = 7657,
        ID_DOWN = 7658,
        ID_JOIN = 7659,
        ID_JOIN_LAUNCH = 7660,
        ID_JOIN_SAVE = 7661,
    };
    // What the caller does with the joined message next.
    enum Result { kNone = 0, kJoined = 1, kSave = 2, kLaunch = 3 };

    // The parts of the rows, in row order (a row of sections in its section order);
    // the list stays open and pinned while the dialog lives.
    JoinDlg(wxWindow* parent, ArticleList& list, const BitSet& rows);
    ~JoinDlg() override;

    void MoveSelected(int delta);
    void UpdateButtons();
    // Joins the parts in the order shown and ends the dialog (OK); with no part left
    // nothing is joined and the result stays none.
    void DoJoin(int code);
    // Rows renumbered while the dialog is open: the parts follow their rows, and a
    // part whose row is gone leaves the list.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    int32_t GetResultRow() const { return m_resultRow; }
    int GetResultCode() const { return m_resultCode; }
    FListBox& GetPartsList() const { return *m_parts; }
    // The row and part number of the item at n.
    ArticleListData::JoinItem GetItemPair(int n) const;

private:
    Arena m_arena;
    BitSet m_rows;
    FListBox* m_parts = nullptr;
    int32_t m_resultRow = 0;
    int m_resultCode = kNone;
    bool m_joined = false;
};

// Checks the rows and runs the dialog: 0 when nothing was joined, else the dialog's
// result code with the surviving row in resultRow.
int RunJoinDlg(ArticleList& list, const BitSet& rows, int32_t& resultRow);
