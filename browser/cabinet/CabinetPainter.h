// How the folder pane draws its rows: desk rows with their marker and bold name,
// folder rows indented by depth with the expand marker, the marked flag, the folder's
// icon, the name in the unread colour when it has unread messages, and the count
// (the unread count, a collapsed folder's subtree sum, the total of the special
// folders, the Outbox's queued messages) after the name or in a column before it.
#pragma once

#include "browser/DeskMgr.h"
#include "ui/lists/ListPainter.h"

#include <functional>
#include <memory>
#include <string>

class BitmapStrip;
class DeskView;

class CabinetPainter : public ListPainter {
public:
    CabinetPainter();
    ~CabinetPainter() override;

    void SetPaintedModel(DeskView* model) { m_painted = model; }

    std::string GetRowText(int row) override;
    void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected, bool active, const wxRect& rect,
                       const wxRect& updateBox) override;
    void AdjustRowSize(wxDC& dc, ListRowSize& size, int lineHeight0, int lineHeight1) override;

    // The texts a folder row shows and the colour slot and weight of its name.
    struct RowTexts {
        std::string name, idText, countText;
        uint64_t count = 0;
        int nameSlot = 2;
        bool boldName = false;
    };
    RowTexts GetRowTexts(const DeskRowInfo& info) const;
    uint64_t GetRowCount(const DeskRowInfo& info) const;
    bool HasCountColumn() const { return m_countColumn; }
    int GetCountColumnWidth() const { return m_columnWidth; }

    void ReloadCabinetColours();
    void ReadSettings();
    void ReadSpecialFolders();

protected:
    DeskView* m_painted = nullptr;
    std::unique_ptr<BitmapStrip> m_deskStrip, m_folderStrip;
    int m_frameWidth = 4;
    bool m_showIds = false;
    bool m_countColumn = false;
    bool m_boldCounts = false;
    bool m_boldNames = false;
    int m_columnWidth = 0;
    FolderId m_special[3] = {};  // roles 5, 7 and the Outbox
};
