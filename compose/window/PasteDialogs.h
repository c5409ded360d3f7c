// What a composition window pastes from elsewhere: a signature into the body, and
// values of the message replied to or forwarded (kept in its "X-Original-" fields)
// into a field or the body; and the choice of an open window to forward messages
// into. The rules (which values are offered, which is preselected, how several join)
// are plain functions beside the dialogs that show them.
#pragma once

#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class FListCtrl;
class MsgFields;
class MsgWin;
class wxListEvent;
class wxTextCtrl;

// One value the paste dialog offers: its row of the paste table, the name it is shown
// under and the value of its source field.
struct PasteFieldValue {
    size_t tableRow;
    std::string shownName;
    std::string value;
    bool operator==(const PasteFieldValue&) const = default;
};
// The table's rows, in table order, whose kinds share a bit with the allowed kinds
// and whose source field the set holds.
std::vector<PasteFieldValue> PasteFieldValues(const MsgFields& fields, uint32_t kinds);
// The first value whose shown name occurs in the remembered selection (parameter
// PasteMsgFieldsSelection, compared with case); 0 when none does.
size_t PreselectedPasteValue(const std::vector<PasteFieldValue>& values, const std::string& remembered);
// The text the chosen values make: the first as it is; an address after an address
// joins as a further list item, every other value after a blank.
std::string JoinPasteValues(const std::vector<PasteFieldValue>& chosen);
// The text goes into the control: appended as a further address when only addresses
// are pasted, nothing is selected and the insertion point is at the end; otherwise it
// replaces the selection (or goes in at the insertion point).
void InsertPasteText(wxTextCtrl& control, const std::string& text, uint32_t kinds);

class PasteMsgFieldsDlg : public FDialog {
public:
    enum { ID_LIST = 8346 };
    static constexpr int kHelpId = 20334;

    PasteMsgFieldsDlg(wxWindow* parent, const MsgFields& fields, uint32_t kinds);

    bool TransferDataToWindow() override;
    // Builds the text from the selected rows and remembers their names.
    bool TransferDataFromWindow() override;
    const std::string& GetText() const { return m_text; }
    void InsertInto(wxTextCtrl& control) const { InsertPasteText(control, m_text, m_kinds); }
    FListCtrl* GetList() const { return m_list; }

private:
    void OnActivated(wxListEvent& event);

    const MsgFields& m_fields;
    uint32_t m_kinds;
    std::vector<PasteFieldValue> m_values;
    FListCtrl* m_list = nullptr;
    std::string m_text;
};

class PasteSigDlg : public FDialog {
public:
    enum { ID_LIST = 8345 };
    static constexpr int kHelpId = 20328;

    // current: the signature to select at first (0 none).
    explicit PasteSigDlg(uint32_t current);

    bool TransferDataFromWindow() override;
    // The signature chosen on OK; 0 when none was selected.
    uint32_t GetSignature() const { return m_signature; }

private:
    void OnDoubleClick(wxCommandEvent& event);

    uint32_t m_signature;
};

class ForwardVerbatimDlg : public FDialog {
public:
    enum { ID_LIST = 8130, ID_NEW = 8131, ID_ATTACH = 8132 };
    static constexpr int kHelpId = 20290;

    // Lists the open composition windows; selects the one chosen last, else the first.
    ForwardVerbatimDlg();

    // The window to attach to; null for a new one.
    MsgWin* GetChosen() const { return m_chosen; }

private:
    void OnAttach(wxCommandEvent& event);
    void OnNew(wxCommandEvent& event);

    MsgWin* m_chosen = nullptr;
};
