// The HTML viewer's section table: the anchor cell of each section in the laid-out
// page. The page formatter sizes it with empty entries before the page is parsed; the
// anchor tag handler fills an entry when it makes the section's cell. The cells belong
// to the page, so the table is sized anew for every page set.
#pragma once

#include "display/view/ArticleViewerBase.h"

#include <cstdint>
#include <vector>

class wxHtmlCell;

class HtmlSectionIndeces : public MsgSectionIndecesBase {
public:
    int32_t GetCount() const override { return int32_t(m_cells.size()); }
    // The anchor cell's vertical position in the page; 0 for a number outside the
    // table or a section whose anchor was never laid out.
    int32_t GetPosition(int32_t index) const override;

    void Clear() { m_cells.clear(); }
    void Resize(int32_t count) { m_cells.assign(count > 0 ? size_t(count) : 0u, nullptr); }
    // Ignored for a number outside the table (a page may name any number).
    void SetCell(int32_t index, wxHtmlCell* cell);
    wxHtmlCell* GetCell(int32_t index) const;

private:
    std::vector<wxHtmlCell*> m_cells;
};
