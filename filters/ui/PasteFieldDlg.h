// Picks one header field of a message and turns it into a term of the filter language
// (the field's name, a colon, a blank and its value as filter words), for a filter or
// a search text. Address fields are offered reduced in each paste mode under the name
// "Any-Sender". The label last chosen is remembered in a string parameter the caller
// names and chosen again next time.
#pragma once

#include "settings/Params.h"
#include "ui/resources/Dialog.h"

#include <string>
#include <vector>

class FListCtrl;
class MsgFields;
class wxListEvent;

class PasteFieldDlg : public FDialog {
public:
    enum { ID_LIST = 8305 };
    static constexpr int kHelpId = 20356;

    // The fields are read, never changed; `remember` holds the label last chosen.
    PasteFieldDlg(wxWindow* parent, const MsgFields& fields, ParamId remember);

    // "name: words" of the chosen row; empty until OK chose one.
    const std::string& GetText() const { return m_text; }

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The offered rows: label and value as "label: value", in list order.
    const std::vector<std::string>& GetFullTexts() const { return m_fullTexts; }
    long GetSelectedRow() const;
    void SelectRow(long row);

private:
    void Fill();
    void AddRow(const std::string& label, const std::string& value);
    void OnActivated(wxListEvent& event);

    const MsgFields& m_fields;
    ParamId m_remember;
    FListCtrl* m_list = nullptr;
    std::vector<std::string> m_labels;
    std::vector<std::string> m_fullTexts;
    std::string m_text;

    wxDECLARE_EVENT_TABLE();
};

// The first non-empty of the sender fields a filter's "Any-Sender" stands for (From,
// Apparently-From, Reply-To, X-Sender); empty when none is set.
std::string AnySenderValue(const MsgFields& fields);
