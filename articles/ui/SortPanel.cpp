/*
 * Eight sort codes are edited through a working copy, m_codes: loading fills it from the settings,
 * UpdateControls shows it in the choices, CheckData reads the choices back into it and
 * SaveControls writes it out. kRows ties each index of m_codes to its setting and controls, so its
 * order must match the one GetCodes promises. The radio box is bound through kTable instead, by
 * the base class.
 */
#include "articles/ui/SortPanel.h"

#include "articles/sort/SortOrder.h"
#include "ui/controls/Controls.h"
#include "ui/options/ConfigDlg.h"
#include "ui/resources/XmlHandlers.h"

namespace sortpanel {

using namespace binding;

const ConfigPanelBinding kTable[] = {
    Radio(PRM_Sort_ColumnDefault, SortPanel::ID_COLUMN_DEFAULT, true),
    End(),
};

struct CodeRow {
    ParamId param;
    int companion; // the column's label; 0 for the first orders
    int choice;
};

// The six columns, then the two first orders.
const CodeRow kRows[8] = {
    {PRM_Sort_StatusDefault, 8480, 8486},
    {PRM_Sort_SizeDefault, 8481, 8487},
    {PRM_Sort_SubjectDefault, 8482, 8488},
    {PRM_Sort_AuthorDefault, 8483, 8489},
    {PRM_Sort_DateDefault, 8484, 8490},
    {PRM_Sort_DateDelDefault, 8485, 8491},
    {PRM_Sort_GroupDefault, 0, SortPanel::ID_GROUP_ORDER},
    {PRM_Sort_FolderDefault, 0, SortPanel::ID_FOLDER_ORDER},
};
// Rows below this index are columns, which have a label and can be disabled; the rows from it on
// are first orders, which stay outside the column mode. A new column must stand before those two
// and raise this count.
constexpr size_t kColumns = 6;

const ConfigPageRegistrar g_row(configrow::SORT, [](ConfigPageContext&) -> OptionsPanel* { return new SortPanel(); });

} // namespace sortpanel

using namespace sortpanel;

SortPanel::SortPanel() : ConfigPanel("DLG_CONFIG_SORT", PAGE_ID, PAGE_ID, sortpanel::kTable) {}

void SortPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    for (size_t i = 0; i < std::size(kRows); ++i)
        m_codes[i] = i < kColumns ? GetParamInt(kRows[i].param) : SortOrder::FromParam(kRows[i].param).GetCode();
}

void SortPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    for (size_t i = 0; i < std::size(kRows); ++i)
        SetParamInt(kRows[i].param, m_codes[i]);
}

void SortPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    for (size_t i = 0; i < std::size(kRows); ++i) {
        // A column's code that names no order shows the default order.
        const int32_t code = i < kColumns ? SortOrder(m_codes[i]).GetCode() : m_codes[i];
        if (auto* choice = FindControlOf<FChoice>(kRows[i].choice))
            choice->SelectItemData(code);
    }
    UpdateEnabling();
}

bool SortPanel::CheckData()
{
    if (!ConfigPanel::CheckData())
        return false;
    // A choice that is not found leaves its code as loaded, so a later save writes the old value
    // back.
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (auto* choice = FindControlOf<FChoice>(kRows[i].choice))
            m_codes[i] = int32_t(choice->GetSelectedItemData());
    return true;
}

// Follows the radio box's current selection rather than the stored setting; without the radio box
// the column choices are disabled.
void SortPanel::UpdateEnabling()
{
    auto* mode = FindControlOf<FRadioBox>(ID_COLUMN_DEFAULT);
    const bool byColumn = mode && mode->GetSelectedValue() == kByColumnChoice;
    for (size_t i = 0; i < kColumns; ++i) {
        EnableControl(kRows[i].companion, byColumn);
        EnableControl(kRows[i].choice, byColumn);
    }
}
