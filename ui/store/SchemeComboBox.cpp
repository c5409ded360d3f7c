/*
 * Offers the schemes in a choice control and reads and sets the selection by scheme number, not by
 * position.
 */
#include "ui/store/SchemeComboBox.h"

#include "base/UiStrings.h"
#include "ui/Resources.h"
#include "ui/resources/XmlHandlers.h"
#include "ui/store/SchemeUi.h"

namespace schemecombobox {
XmlRegistrar<SchemeComboBox, FChoiceXmlHandler> g_registrar("SchemeComboBox");
constexpr uint32_t kMsgKeepSchemes = 12045;
} // namespace schemecombobox

SchemeComboBox* SchemeComboBox::Attach(wxWindow* window, int id, const SchemeSet* set, bool keepItem)
{
    auto* box = dynamic_cast<SchemeComboBox*>(window ? window->FindWindow(id) : nullptr);
    if (box)
        box->Fill(set, keepItem);
    return box;
}

void SchemeComboBox::Fill(const SchemeSet* set, bool keepItem)
{
    // Both forms clear the control first, so the keep item has to be appended afterwards, and Fill
    // can be repeated without doubling items.
    if (set)
        FillSchemeChoice(*this, *set, 0);
    else
        FillSchemeChoice(*this, 0);
    if (keepItem)
        AppendWithData(Resources::GetString(schemecombobox::kMsgKeepSchemes), kKeepItem);
}

void SchemeComboBox::Select(SchemeUid uid)
{
    // This also catches kKeepItem when the control was filled without that item.
    if (FindItemData(uid) >= 0)
        SelectItemData(uid);
    else
        SelectItemData(0);
}

SchemeUid SchemeComboBox::GetSelectedScheme() const { return SchemeUid(GetSelectedItemData()); }
