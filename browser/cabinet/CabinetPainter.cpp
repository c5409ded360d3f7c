/*
 * Measures and paints the folder pane's rows one at a time from the DeskRowInfo that the model
 * supplies. GetRowCount picks the number, GetRowTexts turns it into strings, colour slot and
 * weight, and PaintContents lays these out from left to right, moving x along as it goes. Colours,
 * settings and special folders are cached by three methods that the constructor runs once; a later
 * change shows only after the matching method has run again and the rows are repainted.
 * SetPaintedModel has to be called before painting, because PaintContents relies on the model
 * being there.
 */
#include "browser/cabinet/CabinetPainter.h"

#include "browser/cabinet/DeskView.h"
#include "articles/folder/OutboxMgr.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "shell/frame/BitmapStrip.h"
#include "store/FolderMgr.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/store/FolderIcons.h"

#include <cinttypes>

#include <wx/dc.h>
#include <wx/settings.h>

namespace cabinetpainter {

// Background (normal, highlighted), folder name, desk name, name with unread
// messages, count text, separator and insertion marker.
const uint32_t kColours[11] = {23, 24, 27, 28, 25, 26, 29, 30, 31, 32, 33};
// CabinetPane keeps its own copy of this gap to place the drop mark; change the two together.
constexpr int kTextMargin = 3;

// Without the colour manager (tests, early start) the desktop's colours stand in,
// with blue for names and counts of folders with unread messages.
wxColour FallbackColour(int slot)
{
    // The slot is an index into kColours. From slot 2 to 9 the normal colour is even and its
    // highlighted partner is one higher, which is why PaintContents can simply add high.
    switch (slot) {
    case 0: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    case 1: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    case 6: return wxColour(0, 0, 160);
    case 8: return wxColour(0, 0, 255);
    case 3:
    case 5:
    case 7:
    case 9: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    default: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    }
}

} // namespace cabinetpainter

CabinetPainter::CabinetPainter() : ListPainter(cabinetpainter::kColours, 11)
{
    m_frameWidth = GetFrameBorderX(nullptr);
    m_showIds = GetParamBool(PRM_Debugging_ShowUID);
    m_deskStrip = std::make_unique<BitmapStrip>(
        std::vector<int>{2}, std::vector<std::string>{"BITMAP_DESKCOLLAPSEDS", "BITMAP_DESKCOLLAPSEDM",
                                                      "BITMAP_DESKEXPANDEDS", "BITMAP_DESKEXPANDEDM"},
        false);
    // Seven states in columns of 2, 3 and 2 take fourteen bitmaps, two for each state. The states
    // vector in PaintContents follows this column order: marker, flag, icon.
    m_folderStrip = std::make_unique<BitmapStrip>(
        std::vector<int>{2, 3, 2},
        std::vector<std::string>{"BITMAP_DESKCOLLAPSEDS", "BITMAP_DESKCOLLAPSEDM", "BITMAP_DESKEXPANDEDS",
                                 "BITMAP_DESKEXPANDEDM", "BITMAP_MARKS", "BITMAP_MARKM", "BITMAP_RBIADRSS",
                                 "BITMAP_RBIADRSM", "BITMAP_RBIDOMS", "BITMAP_RBIDOMM", "BITMAP_TRASHS",
                                 "BITMAP_TRASHM", "BITMAP_FOLDER_ZONES", "BITMAP_FOLDER_ZONEM"},
        false);
    ReloadCabinetColours();
    ReadSettings();
    ReadSpecialFolders();
}

CabinetPainter::~CabinetPainter() = default;

void CabinetPainter::ReloadCabinetColours()
{
    for (int i = 0; i < 11; ++i)
        m_colours[size_t(i)] = LookupListColour(cabinetpainter::kColours[i], cabinetpainter::FallbackColour(i));
}

void CabinetPainter::ReadSettings()
{
    m_countColumn = GetParamInt(PRM_FolderPane_UnreadPosition) == 1;
    m_boldCounts = GetParamInt(PRM_FolderPane_UnreadStyle) == 0;
    m_boldNames = GetParamInt(PRM_FolderPane_FolderUnreadStyle) == 0;
}

void CabinetPainter::ReadSpecialFolders()
{
    FolderMgrX* mgr = GetFolderMgr();
    m_special[0] = mgr->GetSpecialFolder(5);
    m_special[1] = mgr->GetSpecialFolder(7);
    m_special[2] = mgr->GetSpecialFolder(1);
}

uint64_t CabinetPainter::GetRowCount(const DeskRowInfo& info) const
{
    const FolderId id = info.id;
    // m_special starts as zeros, so without the id test a row with id 0 could match an entry that
    // is not set. The special folders come before the collapsed test: a collapsed one shows its
    // own number, not the sum of its subtree.
    if (id && (id == m_special[0] || id == m_special[1]))
        return info.folder.counters[0];
    if (id && id == m_special[2])
        return uint64_t(GetOutboxMgr().QueuedCount());
    if (info.collapsed)
        return info.subtreeUnread;
    return info.folder.counters[1];
}

CabinetPainter::RowTexts CabinetPainter::GetRowTexts(const DeskRowInfo& info) const
{
    RowTexts texts;
    texts.name = info.name;
    if (info.kind != 1)
        return texts;
    texts.count = GetRowCount(info);
    if (m_showIds)
        texts.idText = Format(" %08" PRIx32, info.id);
    // With the count column on, the text stays empty and PaintContents draws the number from
    // count.
    if (!m_countColumn && texts.count)
        texts.countText = Format(" (%" PRIu32 ")", uint32_t(texts.count));
    texts.nameSlot = texts.count ? 6 : 2;
    texts.boldName = texts.count && m_boldNames;
    return texts;
}

std::string CabinetPainter::GetRowText(int row)
{
    if (!m_painted)
        return std::string();
    const DeskRowInfo info = m_painted->GetRowInfo(row);
    if (info.kind != 1)
        return info.name;
    // Folders indented under their desk, two spaces a level, with the count drawn beside them.
    const RowTexts texts = GetRowTexts(info);
    // Depth 2 gives four spaces. The maximum keeps a negative depth from becoming a huge size_t.
    return std::string(size_t(std::max(0, int(info.depth))) * 2, ' ') + texts.name +
           (texts.count ? Format(" (%" PRIu32 ")", uint32_t(texts.count)) : std::string());
}

void CabinetPainter::PaintContents(wxDC& dc, int row, bool, bool isSelected, bool active, const wxRect& rect,
                                const wxRect&)
{
    const int high = isSelected && active ? 1 : 0;
    const DeskRowInfo info = m_painted->GetRowInfo(row);
    const int unit = m_deskStrip->Size().x;
    const int textStart = rect.x + unit + 2 * m_frameWidth;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (info.kind == 0) {
        const wxFont& bold = GetSecondFont();
        dc.SetFont(bold);
        dc.SetTextForeground(GetColour(4 + high));
        // The state is -1 for a row with nothing to expand, 0 for collapsed and 1 for expanded, in
        // the order of the strip's bitmaps.
        const int state = !info.hasChildren ? -1 : info.collapsed ? 0 : 1;
        m_deskStrip->Draw(dc, wxPoint(rect.x + m_frameWidth, rect.y), rect.height, {state});
        const std::string name = FitTextToWidth(dc, &bold, rect.GetRight() - textStart + 1, FIT_End, info.name);
        dc.DrawText(AnsiToWx(name), textStart, rect.y + GetTextTop(1));
        return;
    }
    if (info.kind != 1)
        return;
    const RowTexts texts = GetRowTexts(info);
    std::vector<int> states(3, -1);
    states[0] = !info.hasChildren ? -1 : info.collapsed ? 0 : 1;
    // A collapsed folder takes the flag from its subtree as well, since the rows below it are not
    // shown.
    if ((info.collapsed && info.subtreeThird != 0) || info.folder.counters[2] != 0)
        states[1] = 0;
    const wxBitmap* icon = info.folder.icon ? &GetFolderIconBitmap(*info.folder.icon, FolderIconSize::Small) : nullptr;
    // Depth 1 starts at textStart and each further level adds one unit: with a unit of 16, depth 3
    // starts 32 pixels further right. CabinetPane::HitExpander repeats this sum.
    int x = (int(info.depth) - 1) * unit + textStart;
    x = m_folderStrip->Draw(dc, wxPoint(x, rect.y), rect.height, states, {nullptr, nullptr, icon});

    const wxFont& normal = GetNormalFont();
    wxFont countFont = m_boldCounts ? GetSecondFont() : normal;
    if (m_countColumn) {
        dc.SetFont(normal);
        m_columnWidth = 7 * dc.GetTextExtent("0").x + cabinetpainter::kTextMargin;
        // The column takes its width even without a count, so that names of the same depth line
        // up. x is then its right edge, from which the number is set back by its own width.
        x += m_columnWidth;
        if (texts.count) {
            const wxString count = wxString::Format("%" PRIu64, texts.count);
            dc.SetFont(countFont);
            dc.SetTextForeground(GetColour(8 + high));
            dc.DrawText(count, x - dc.GetTextExtent(count).x, rect.y + GetTextTop(m_boldCounts ? 1 : 0));
        }
    }
    x += cabinetpainter::kTextMargin;

    int available = rect.GetRight() - x + 1;
    int idWidth = 0, countWidth = 0;
    if (!texts.idText.empty()) {
        dc.SetFont(normal);
        idWidth = dc.GetTextExtent(AnsiToWx(texts.idText)).x;
    }
    if (!texts.countText.empty()) {
        dc.SetFont(countFont);
        countWidth = dc.GetTextExtent(AnsiToWx(texts.countText)).x;
    }
    // With 100 pixels left, an id of 20 and a count of 30 leave 50 for the name. When the two
    // would use up everything, the name keeps the whole width and they follow after it.
    if (idWidth + countWidth < available)
        available -= idWidth + countWidth;
    const wxFont& nameFont = texts.boldName ? GetSecondFont() : normal;
    dc.SetFont(nameFont);
    dc.SetTextForeground(GetColour(texts.nameSlot + high));
    const std::string name = FitTextToWidth(dc, &nameFont, available,
                                            info.folder.displaySwitch ? FIT_DottedName : FIT_End, texts.name);
    const wxString shown = AnsiToWx(name);
    dc.DrawText(shown, x, rect.y + GetTextTop(texts.boldName ? 1 : 0));
    x += dc.GetTextExtent(shown).x;
    if (idWidth) {
        dc.SetFont(normal);
        dc.SetTextForeground(GetColour(2 + high));
        dc.DrawText(AnsiToWx(texts.idText), x, rect.y + GetTextTop(0));
        x += idWidth;
    }
    if (countWidth) {
        dc.SetFont(countFont);
        dc.SetTextForeground(GetColour(8 + high));
        dc.DrawText(AnsiToWx(texts.countText), x, rect.y + GetTextTop(m_boldCounts ? 1 : 0));
    }
}

void CabinetPainter::AdjustRowSize(wxDC&, ListRowSize& size, int, int)
{
    // The row must hold the taller strip; a greater text height is kept.
    size.height = std::max({size.height, m_deskStrip->Size().y, m_folderStrip->Size().y});
}

