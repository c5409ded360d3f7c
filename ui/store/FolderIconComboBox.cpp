/*
 * Fills a choice control with folder icon names whose item data is the icon number, and converts
 * between the selection and that number.
 */
#include "ui/store/FolderIconComboBox.h"

#include "base/UiStrings.h"
#include "store/FolderIcons.h"
#include "ui/XmlRegistrar.h"

#include <wx/window.h>

namespace foldericoncombobox {
XmlRegistrar<FolderIconComboBox, FChoiceXmlHandler> g_registrar("FolderIconComboBox");
} // namespace foldericoncombobox

void FolderIconComboBox::Init(bool withDefault)
{
    // Items are appended to whatever the control already holds, so a control is to be initialised
    // once.
    m_hasDefault = withDefault;
    if (withDefault)
        AppendWithData(Resources::GetString(12045), 0);
    FolderIconPool::FillChoice([this](const std::string& name, uint32_t number) { AppendWithData(name, number); });
}

FolderIconComboBox* FolderIconComboBox::FromDialog(wxWindow* dialog, int id, bool withDefault)
{
    auto* choice = dialog ? dynamic_cast<FolderIconComboBox*>(dialog->FindWindow(id)) : nullptr;
    if (choice)
        choice->Init(withDefault);
    return choice;
}

void FolderIconComboBox::SetIcon(uint32_t icon)
{
    // Without the default item there is no entry with data 0, so 0 is replaced before the lookup.
    if (!m_hasDefault && icon == 0)
        icon = FOLDER_ICON_GENERIC;
    SelectItemData(icon);
}

uint32_t FolderIconComboBox::GetIcon() const { return uint32_t(GetSelectedItemData()); }
