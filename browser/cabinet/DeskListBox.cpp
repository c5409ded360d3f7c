/*
 * Turns ticks in a list of desk names into a set of desk uids and back. Row i of the list stands
 * for m_uids[i], so whatever adds or clears rows must change m_uids in step. The dialog fills its
 * list first, then ticks it from the caller's set or a stored parameter, and on OK writes the
 * ticks back to the set and, when one is given, the parameter.
 */
#include "browser/cabinet/DeskListBox.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "settings/ParamValues.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"
#include "ui/controls/Controls.h"
#include "ui/resources/ControlPanel.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace desklistbox {

// The list box styles are the plain list box's; only the object made differs.
class DeskListBoxXmlHandler : public FListBoxXmlHandler {
public:
    using FListBoxXmlHandler::FListBoxXmlHandler;
    wxObject* DoCreateResource() override
    {
        auto* list = dynamic_cast<DeskListBox*>(CreateInstance());
        // The layout may have made an object of another class, so the cast is checked before
        // Create is called on it.
        wxCHECK_MSG(list, nullptr, "a DeskListBox layout object needs a DeskListBox");
        list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, nullptr, GetStyle(),
                     wxDefaultValidator, GetName());
        SetupWindow(list);
        return list;
    }
};

XmlRegistrar<DeskListBox, DeskListBoxXmlHandler> g_registrar("DeskListBox");

} // namespace desklistbox

void DeskListBox::Fill(bool includeAllFolders)
{
    Clear();
    // FillDeskControl is handed m_uids to fill along with the rows; uids left from an earlier fill
    // would put rows and desks out of step.
    m_uids.clear();
    m_includeAllFolders = includeAllFolders;
    FillDeskControl(this, false, includeAllFolders, &m_uids);
}

void DeskListBox::AddDesk(uint32_t uid)
{
    const int index = int(Append(AnsiToWx(GetDeskName(uid))));
    m_uids.push_back(uid);
    SetSelection(index);
    Check(unsigned(index), true);
}

void DeskListBox::SetChecked(const std::set<uint32_t>& desks)
{
    int current = -1;
    for (size_t i = 0; i < m_uids.size(); ++i) {
        const bool on = desks.count(m_uids[i]) != 0;
        Check(unsigned(i), on);
        // A std::set is sorted, so begin() is its lowest uid. With rows for desks 4, 9, 2 and the
        // set {2, 9}, rows 1 and 2 are ticked and row 2 becomes current; with {9} alone, row 1 is
        // ticked but row 0 becomes current.
        if (on && desks.size() > 1 && m_uids[i] == *desks.begin())
            current = int(i);
    }
    // Also reached when the lowest desk of the set has no row in this list.
    if (current < 0 && !m_uids.empty())
        current = 0;
    if (current >= 0)
        SetSelection(current);
}

void DeskListBox::GetChecked(std::set<uint32_t>& desks) const
{
    desks.clear();
    for (size_t i = 0; i < m_uids.size(); ++i)
        if (IsChecked(unsigned(i)))
            desks.insert(m_uids[i]);
}

void DeskListBox::CheckEvery(bool check)
{
    for (unsigned i = 0; i < GetCount(); ++i)
        Check(i, check);
}

void DeskListBox::ToggleCurrent()
{
    const int current = GetSelection();
    if (current != wxNOT_FOUND)
        Check(unsigned(current), !IsChecked(unsigned(current)));
}

std::string FormatDeskLabel(const std::string& text, const std::string& name)
{
    // The text itself becomes the format string, with a single string argument, so it is scanned
    // first. "%%" is skipped as a pair: "50%% of %s" counts one string and is formatted, while "%d
    // of %s" or a text ending in a lone "%" comes back as it was.
    int strings = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == 's') {
            ++strings;
            ++i;
            continue;
        }
        return text;  // another conversion: the text is not this label's format
    }
    if (strings != 1)
        return text;
    return Format(text.c_str(), name.c_str());
}

DeskListBox* InitDeskListBox(wxWindow* window, int id, int labelId, bool includeAllFolders)
{
    auto* list = dynamic_cast<DeskListBox*>(window->FindWindow(id));
    if (!list)
        return nullptr;
    list->Fill(includeAllFolders);
    if (labelId) {
        if (wxWindow* label = window->FindWindow(labelId)) {
            // A label takes '&' for a mnemonic: the name's own is doubled to show.
            const std::string text = WxToAnsi(label->GetLabel());
            label->SetLabel(AnsiToWx(FormatDeskLabel(text, EscapeAmpersands(GetAllFoldersDeskName()))));
        }
    }
    return list;
}

SelectDesksDlg::SelectDesksDlg(wxWindow* parent, uint32_t titleId, uint32_t labelId, bool includeAllFolders,
                               bool allowNone, ParamId paramId, std::set<uint32_t>& desks)
    : FDialog(int(titleId)), m_allowNone(allowNone), m_paramId(paramId), m_desks(desks)
{
    Load(parent, "DLG_SELECTDESKS", int(titleId));
    if (titleId)
        SetTitle(AnsiToWx(Resources::GetString(titleId)));
    if (labelId)
        SetControlTextRes(ID_SELECTDESKS_LABEL, labelId);
    m_list = InitDeskListBox(this, ID_SELECTDESKS_LIST, 0, includeAllFolders);
    // m_desks refers to the caller's set, so a stored choice replaces its contents here, before
    // the dialog is answered. An empty parameter leaves the caller's desks as the starting ticks.
    if (paramId != PRM_Null && !GetParamString(paramId).empty()) {
        std::set<uint32_t> stored;
        GetParamULongList(paramId, stored);
        m_desks = stored;
    }
    if (m_list)
        m_list->SetChecked(m_desks);
    Bind(wxEVT_BUTTON, &SelectDesksDlg::OnAll, this, ID_SELECTDESKS_ALL);
    Bind(wxEVT_BUTTON, &SelectDesksDlg::OnNone, this, ID_SELECTDESKS_NONE);
    Bind(wxEVT_BUTTON, &SelectDesksDlg::OnToggle, this, ID_SELECTDESKS_TOGGLE);
    if (GetSizer())
        GetSizer()->Fit(this);
}

void SelectDesksDlg::OnAll(wxCommandEvent&)
{
    if (m_list)
        m_list->CheckAll();
}

void SelectDesksDlg::OnNone(wxCommandEvent&)
{
    if (m_list)
        m_list->UncheckAll();
}

void SelectDesksDlg::OnToggle(wxCommandEvent&)
{
    if (m_list)
        m_list->ToggleCurrent();
}

bool SelectDesksDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    // The ticks are read into a local set, so that a refused OK leaves the caller's set and the
    // parameter as they were. A missing list counts as nothing ticked.
    std::set<uint32_t> ticked;
    if (m_list)
        m_list->GetChecked(ticked);
    if (ticked.empty() && !m_allowNone) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, MSG_SELECTDESKS_NONE);
        return false;
    }
    m_desks = ticked;
    if (m_paramId != PRM_Null)
        SetParamULongList(m_paramId, m_desks);
    return true;
}

bool RunSelectDesksDlg(wxWindow* parent, uint32_t titleId, uint32_t labelId, bool includeAllFolders, bool allowNone,
                       ParamId paramId, std::set<uint32_t>& desks)
{
    SelectDesksDlg dialog(parent, titleId, labelId, includeAllFolders, allowNone, paramId, desks);
    return dialog.RunModal() == ID_RESULT_OK;
}
