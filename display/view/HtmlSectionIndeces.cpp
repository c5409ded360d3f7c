/*
 * Keeps and looks up section anchor cells, testing each index for a negative value before the
 * unsigned comparison with the table size.
 */
#include "display/view/HtmlSectionIndeces.h"

#include <wx/html/htmlcell.h>

int32_t HtmlSectionIndeces::GetPosition(int32_t index) const
{
    const wxHtmlCell* cell = GetCell(index);
    // GetAbsPos includes the offsets of the enclosing cells.
    return cell ? cell->GetAbsPos().y : 0;
}

void HtmlSectionIndeces::SetCell(int32_t index, wxHtmlCell* cell)
{
    if (index >= 0 && size_t(index) < m_cells.size())
        m_cells[size_t(index)] = cell;
}

wxHtmlCell* HtmlSectionIndeces::GetCell(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_cells.size())
        return nullptr;
    return m_cells[size_t(index)];
}
