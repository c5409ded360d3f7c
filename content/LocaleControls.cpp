/*
 * Fills a drop-down with the message locales of a font manager, reads the choice back as a locale
 * id, and wraps that control in a small modal dialog. Attach sets the manager and the optional
 * folder default and then runs Fill, so it has to come before Select or SetDefault. Inside the
 * control an empty optional stands for the default row; the dialog translates it to and from the
 * id 0.
 */
#include "content/LocaleControls.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "ui/XmlRegistrar.h"

#include <wx/sizer.h>
#include <wx/window.h>

namespace localecontrols {

XmlRegistrar<LocaleComboBox, FChoiceXmlHandler> g_registrar("LocaleComboBox");

} // namespace localecontrols

void LocaleComboBox::Attach(FontMgrX* manager, const GroupPropsBase* folderProps)
{
    m_manager = manager;
    m_hasDefault = folderProps != nullptr;
    m_folderLocaleId = folderProps ? folderProps->Get32(GP_LOCALE) : 0;
    Fill();
}

void LocaleComboBox::AppendDefaultRow()
{
    const std::string name = Manager().Find(m_defaultUid, 0).name;
    m_defaultRow = AppendWithData(Format(Resources::GetString(10639).c_str(), name.c_str()), 0);
}

bool LocaleComboBox::Fill()
{
    FontMgrX& manager = Manager();
    if (manager.ChangeCount() == m_shownCount)
        return false;
    if (m_hasDefault)
        m_defaultUid = manager.Find(m_folderLocaleId, GetDefaultLocaleId()).uid;
    const std::optional<uint32_t> selected = GetSelectedLocale();
    // Clear loses the selection, so it is recorded first. GetSelectedLocale gives no value both
    // for the default row and for no selection at all, hence this separate test to tell the two
    // apart.
    const bool defaultSelected = m_hasDefault && GetSelection() != wxNOT_FOUND && GetSelection() == m_defaultRow;
    Clear();
    m_defaultRow = -1;
    for (const MsgLocale& locale : manager.Locales())
        AppendWithData(locale.name, ItemValue(locale.uid));
    if (m_hasDefault)
        AppendDefaultRow();
    if (selected)
        SelectItemData(ItemValue(*selected));
    else if (defaultSelected)
        SetSelection(m_defaultRow);
    m_shownCount = manager.ChangeCount();
    return true;
}

void LocaleComboBox::Select(std::optional<uint32_t> id)
{
    if (GetCount() == 0)
        return;
    if (!id) {
        SetSelection(m_defaultRow >= 0 ? m_defaultRow : 0);
        return;
    }
    // Going through Find first lets an id without a locale of its own select the fallback's row.
    // The search passes over the default row, whose value 0 is not a locale's id.
    const uint32_t uid = Manager().Find(*id, m_defaultUid).uid;
    for (int row = 0; row < int(GetCount()); ++row)
        if (row != m_defaultRow && GetItemDataAt(row) == ItemValue(uid)) {
            SetSelection(row);
            return;
        }
    SetSelection(0);
}

void LocaleComboBox::SetDefault(uint32_t id)
{
    if (!m_hasDefault)
        return;
    m_defaultUid = id;
    // The default row is the last one, so deleting and appending it moves no other row: with
    // locales in rows 0 to 2 it goes from 3 back to 3, and the saved index still fits.
    const int selected = GetSelection();
    if (m_defaultRow >= 0)
        Delete(m_defaultRow);
    AppendDefaultRow();
    if (selected != wxNOT_FOUND)
        SetSelection(selected);
}

std::optional<uint32_t> LocaleComboBox::GetSelectedLocale() const
{
    const int row = GetSelection();
    if (row == wxNOT_FOUND || row == m_defaultRow)
        return std::nullopt;
    return uint32_t(GetItemDataAt(row));
}

LocaleComboBox* FindLocaleComboBox(wxWindow* window, int id)
{
    return window ? dynamic_cast<LocaleComboBox*>(window->FindWindow(id)) : nullptr;
}

LocaleComboBox* AttachLocaleComboBox(wxWindow* window, int id, FontMgrX* manager, const GroupPropsBase* folderProps)
{
    LocaleComboBox* choice = FindLocaleComboBox(window, id);
    if (choice)
        choice->Attach(manager, folderProps);
    return choice;
}

// ---- the choice of a message locale ----------------------------------------------------

namespace localecontrols {
constexpr int kSelectLocaleHelp = 20283;
} // namespace localecontrols

SelectLocaleDlg::SelectLocaleDlg(FontMgrX* manager, uint32_t id, const GroupPropsBase* folderProps)
    : FDialog(nullptr, "DLG_MESSAGELOCALE", localecontrols::kSelectLocaleHelp)
{
    if (LocaleComboBox* choice = AttachLocaleComboBox(this, ID_LOCALE, manager, folderProps))
        choice->Select(id ? std::optional<uint32_t>(id) : std::nullopt);
    if (GetSizer())
        GetSizer()->Fit(this);
}

uint32_t SelectLocaleDlg::GetChosenLocale() const
{
    auto* choice = dynamic_cast<LocaleComboBox*>(FindWindow(ID_LOCALE));
    return choice ? choice->GetSelectedLocale().value_or(0) : 0;
}

bool RunSelectLocaleDlg(FontMgrX* manager, uint32_t& id, const GroupPropsBase* folderProps)
{
    SelectLocaleDlg dialog(manager, id, folderProps);
    if (dialog.RunModal() != wxID_OK)
        return false;
    // Written only after OK, so a cancelled dialog leaves the caller's id as it was.
    id = dialog.GetChosenLocale();
    return true;
}
