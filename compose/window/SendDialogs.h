// The questions a composition window asks on its way to sending: the charset that
// can carry the text, and which new recipients become contacts.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <vector>

class Charset;
class MimeMapRef;
struct RecipientInfo;
namespace msgwin {
using Recipient = RecipientInfo;
}
class wxCheckListBox;
class wxFont;

// The text uses characters the message's charset cannot carry: Yes sends it in the
// charset chosen from the list, No sends it as it is.
class CharsetQueryDlg : public FDialog {
public:
    enum { ID_TEXT = 8387, ID_SAMPLE = 8388, ID_LIST = 8389 };
    static constexpr int kHelpId = 20337;

    // map: the scanned text's charset map (not owned); localeName: the message
    // locale's name for the text; font: the one the sample characters show in.
    CharsetQueryDlg(wxWindow* parent, MimeMapRef& map, const std::string& localeName, const wxFont& font);

    // The charset chosen with Yes (none when nothing was selected).
    const Charset* GetChosenCharset() const { return m_chosen; }

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);

    MimeMapRef& m_map;
    const Charset* m_chosen = nullptr;
};

// The recipients the address book does not know, each with a check mark: OK adds the
// checked ones (the unchecked leave the list), No adds none.
class MemorizeContactsDlg : public FDialog {
public:
    enum { ID_LIST = 9113 };
    static constexpr int kHelpId = 13361;

    MemorizeContactsDlg(wxWindow* parent, std::vector<msgwin::Recipient>& records);

private:
    void OnCheck(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);

    std::vector<msgwin::Recipient>& m_records;
    wxCheckListBox* m_list = nullptr;
};

// 5100 OK (the list keeps the checked records), 5104 No, 5101 Cancel.
int RunMemorizeContactsDlg(std::vector<msgwin::Recipient>& records);
