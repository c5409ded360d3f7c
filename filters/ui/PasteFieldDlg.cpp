/*
 * Offers the header fields of a message as rows of a label and a value, and turns the chosen row
 * into a term of the filter language. Fill builds the rows in two passes: first the names listed
 * in a parameter, in that order, then the message's remaining fields. AddRow keeps a "label:
 * value" text for each row at the same index as the list, and TransferDataFromWindow later cuts
 * that text apart again. The chosen label goes into the caller's parameter, from which the next
 * Fill picks its row.
 */
#include "filters/ui/PasteFieldDlg.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/MsgFields.h"
#include "content/ReplyPrefixes.h"
#include "filters/FilterLanguage.h"
#include "filters/PasteModes.h"
#include "platform/CodePage.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"

#include <cstdio>
#include <wx/listctrl.h>

namespace pastefield {

constexpr const char* kAnySender = "Any-Sender";
// The order is the priority: AnySenderValue stops at the first of these that holds more than
// blanks.
const char* const kSenderFields[] = {"From", "Apparently-From", "Reply-To", "X-Sender"};

bool IsBlankText(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The names of the parameter's list: pieces between commas and blanks.
std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::string name;
    // The added comma flushes the last name. In "From, Subject" the comma ends "From", the blank
    // finds nothing collected, and the added comma ends "Subject".
    for (char c : list + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    return names;
}

// Cut on character boundaries: a value in any script stays whole text.
std::string Printf2(const char* format, const std::string& a, const std::string& b)
{
    return Format(format, a.c_str(), b.c_str());
}

} // namespace pastefield

std::string AnySenderValue(const MsgFields& fields)
{
    for (const char* name : pastefield::kSenderFields) {
        std::string value;
        // A field that is present but blank does not stop the search, so an empty From still lets
        // Reply-To answer.
        if (fields.LookupByName(name, value) && !pastefield::IsBlankText(value))
            return value;
    }
    return std::string();
}

wxBEGIN_EVENT_TABLE(PasteFieldDlg, FDialog)
    EVT_LIST_ITEM_ACTIVATED(PasteFieldDlg::ID_LIST, PasteFieldDlg::OnActivated)
wxEND_EVENT_TABLE()

PasteFieldDlg::PasteFieldDlg(wxWindow* parent, const MsgFields& fields, ParamId remember)
    : FDialog(parent, "DLG_PASTEFIELD", kHelpId), m_fields(fields), m_remember(remember)
{
    m_list = FindControlOf<FListCtrl>(ID_LIST);
    TransferDataToWindow();
}

void PasteFieldDlg::AddRow(const std::string& label, const std::string& value)
{
    // The texts are stored before the list is checked, and rows are appended at the end, so list
    // row n and m_fullTexts[n] belong together.
    m_labels.push_back(label);
    m_fullTexts.push_back(pastefield::Printf2("%.100s: %.400s", label, value));
    if (!m_list)
        return;
    const long row = m_list->InsertItem(m_list->GetItemCount(), AnsiToWx(label + ":"));
    m_list->SetItem(row, 1, AnsiToWx(value));
    m_list->SetItemPtrData(row, wxUIntPtr(m_fullTexts.size() - 1));
}

void PasteFieldDlg::Fill()
{
    using pastefield::IsBlankText;
    using pastefield::Printf2;
    // Clearing first lets Fill run more than once without doubling rows.
    m_labels.clear();
    m_fullTexts.clear();
    if (m_list)
        m_list->DeleteAllItems();

    std::vector<std::string> offered;
    const std::vector<std::string> names = pastefield::SplitNames(GetParamString(PRM_EMailFilters_PasteFields));
    for (const std::string& name : names) {
        if (EqualsAsciiNoCase(name, pastefield::kAnySender)) {
            const std::string sender = AnySenderValue(m_fields);
            if (sender.empty())
                continue;
            auto label = [&](int mode) { return Printf2("%.100s (%.100s)", name, PasteModeName(mode)); };
            AddRow(label(MsgFilter::PASTE_WHOLE), sender);
            // Each reduction gets its own copy, because ReduceAddress writes its result into the
            // string it is given.
            std::string name0 = sender, address = sender, domain = sender;
            const bool hasName = ReduceAddress(MsgFilter::PASTE_NAME, name0);
            // The address row appears only when a name could be split off as well. Address and
            // domain are lowered in the active code page, while the name keeps its case.
            if (hasName && ReduceAddress(MsgFilter::PASTE_ADDRESS, address))
                AddRow(label(MsgFilter::PASTE_ADDRESS), platform::CodePage::Active().Lower(address));
            if (ReduceAddress(MsgFilter::PASTE_DOMAIN, domain))
                AddRow(label(MsgFilter::PASTE_DOMAIN), platform::CodePage::Active().Lower(domain));
            if (hasName)
                AddRow(label(MsgFilter::PASTE_NAME), name0);
            continue;
        }
        const int index = m_fields.IndexOfName(name);
        if (index < 0)
            continue;
        bool already = false;
        for (const std::string& seen : offered)
            already = already || EqualsAsciiNoCase(seen, name);
        if (already)
            continue;
        // The name counts as offered even if its value proves blank below. A Subject that holds
        // nothing but reply prefixes therefore does not come back unstripped in the second pass.
        offered.push_back(name);
        std::string value = m_fields.ValueAt(uint32_t(index));
        if (EqualsAsciiNoCase(name, "Subject"))
            value = SkipReplyPrefixes(value.c_str());
        if (!IsBlankText(value))
            AddRow(m_fields.NameAt(uint32_t(index)), value);
    }
    // Names are not added to the offered ones here, so an unlisted field that occurs twice gets
    // two rows.
    for (uint32_t sequence = 0; sequence < m_fields.Count(); ++sequence) {
        const std::string name = m_fields.NameAt(sequence);
        if (name.empty())
            continue;
        bool already = false;
        for (const std::string& seen : offered)
            already = already || EqualsAsciiNoCase(seen, name);
        const std::string value = m_fields.ValueAt(sequence);
        if (already || IsBlankText(value))
            continue;
        AddRow(name, value);
    }

    // The label remembered last time, else the first row.
    const std::string remembered = GetParamString(m_remember);
    long chosen = m_labels.empty() ? -1 : 0;
    // The search runs to the end: if several rows carry the remembered label, the last one is
    // chosen.
    for (size_t row = 0; row < m_labels.size(); ++row)
        if (platform::CodePage::Active().CompareNoCase(m_labels[row], remembered) == 0)
            chosen = long(row);
    SelectRow(chosen);
}

bool PasteFieldDlg::TransferDataToWindow()
{
    Fill();
    return true;
}

long PasteFieldDlg::GetSelectedRow() const { return m_list ? m_list->GetFirstSelected() : -1; }

void PasteFieldDlg::SelectRow(long row)
{
    if (m_list && row >= 0)
        m_list->SelectAndShowItem(row);
}

bool PasteFieldDlg::TransferDataFromWindow()
{
    const long row = GetSelectedRow();
    // Without a chosen row the dialog still closes, leaving the text and the remembered label as
    // they were.
    if (row < 0 || size_t(row) >= m_fullTexts.size())
        return true;
    const std::string& full = m_fullTexts[size_t(row)];
    const size_t colon = full.find(':');
    std::string label = full.substr(0, colon);
    SetParamString(m_remember, label);
    // The field name ends at the first blank, which drops the paste mode in parentheses from an
    // "Any-Sender" label. For "Subject: Hello" the colon is at 7 and the value starts at 9.
    const std::string fieldName = label.substr(0, label.find(' '));
    // The full text is "label: value".
    const std::string value = colon == std::string::npos || colon + 2 > full.size() ? std::string()
                                                                                    : full.substr(colon + 2);
    m_text = pastefield::Printf2("%.100s: %.400s", fieldName, TextToFilterWords(value));
    return true;
}

void PasteFieldDlg::OnActivated(wxListEvent&)
{
    // Activating a row takes the same steps as OK, so the text is set before the dialog ends.
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_OK);
}
