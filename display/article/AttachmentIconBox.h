// The box that stands for an attachment in the message body: the part's icon with up to
// four lines of text (title, name, details, note), or, for a picture while pictures are
// shown, a framed thumbnail with the title above and the other lines below it. The HTML
// viewer holds one per attachment marker in an IconHtmlCell; the plain viewer measures
// and draws one per picture directive line through AttachmentIconBoxList.
//
// The [Images] parameters size a thumbnail: per cent of the space available (units 1)
// or pixels; mode 0 keeps the picture's size, 1 fits the width, 2 the height, 3 both;
// resize mode 0 only shrinks, 1 only enlarges, others always fit.
//
// UI thread only.
#pragma once

#include "display/text/DirectiveLines.h"

#include <wx/bitmap.h>
#include <wx/html/htmlcell.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ArticlePictures;
class wxDC;
class wxWindow;

// Status texts in place of a picture.
inline constexpr uint32_t kPicturePendingMsg = 13357;
inline constexpr uint32_t kPictureUnreadableMsg = 13358;
inline constexpr uint32_t kPictureMissingMsg = 13360;

// How one kind of picture (attached or inline) is sized.
struct ThumbnailRule {
    int mode = 3;
    int width = 100;
    int widthUnits = 1;
    int height = 100;
    int heightUnits = 1;
    int resizeMode = 0;

    // From the [Images] parameters of attached or inline pictures.
    static ThumbnailRule Read(bool inlinePicture);
    // The largest extent the rule allows in `available` pixels (per cent or pixels).
    static int Extent(int available, int value, int units);
    // The picture area of a w x h picture within the maximum.
    wxSize Fit(const wxSize& picture, const wxSize& maximum) const;
};

class AttachmentIconBox {
public:
    // pictures null: an empty box (a marker that names no page); nothing is measured.
    AttachmentIconBox(ArticlePictures* pictures, int32_t section);

    // Reads the part and its picture (queue: a load waits for the page's
    // StartPendingLoads) and measures the text with the context's font.
    void Measure(wxDC& dc, bool queue);
    // Sizes the box for the available space.
    void Layout(const wxSize& available);
    // Measure (loading now), Layout, then the box width and the text rows it covers.
    void MeasureLines(wxDC& dc, const wxSize& available, int& width, int& rows);
    // Draws the box with its top left at (x, y) in the context's text colours.
    void Paint(wxDC& dc, int x, int y);

    ArticlePictures* GetPictures() const { return m_pictures; }
    int32_t GetSection() const { return m_section; }
    bool IsThumbnail() const { return m_thumbnail; }
    bool IsInline() const { return m_inline; }
    bool HasPicture() const { return m_picture.IsOk(); }
    const std::string& GetStatusText() const { return m_status; }
    const std::string& GetDetails() const { return m_lines[kDetails]; }
    int GetLineCount() const { return m_lineCount; }
    int GetLineHeight() const { return m_lineHeight; }
    int GetTextHeight() const { return m_textHeight; }
    wxSize GetPictureArea() const { return m_area; }
    wxSize GetBoxSize() const { return m_box; }
    // How many scaled copies of the picture were made (one per area size).
    int GetScaleCount() const { return m_scaleCount; }

private:
    enum { kTitle, kName, kDetails, kNote, kLineKinds };

    ArticlePictures* m_pictures;
    int32_t m_section;
    wxIcon m_icon;
    std::string m_lines[kLineKinds];
    bool m_thumbnail = false;
    bool m_inline = false;
    wxImage m_picture;
    std::string m_status;

    int m_frameWidth;
    int m_frameHeight;
    int m_lineHeight = 0;
    int m_rule = 1;
    int m_margin = 0;
    int m_topInset = 0;
    int m_lineCount = 0;
    int m_widest = 0;
    int m_statusWidth = 0;
    int m_textHeight = 0;

    wxSize m_area;
    wxSize m_box;

    // The picture scaled to the area, made again only when the area or picture changes.
    wxBitmap m_scaled;
    wxImage m_scaledFrom;
    int m_scaleCount = 0;
};

// The boxes of the plain viewer, one per section, made when a picture line first asks.
// The picture lines number their pictures by the section they stand for.
class AttachmentIconBoxList : public AttachmentPictures {
public:
    // The message whose sections the lines name; null: none.
    void SetPictures(ArticlePictures* pictures);
    // The box of the section (a new one replaces an old one); the list owns it.
    AttachmentIconBox& Add(ArticlePictures* pictures, int32_t section);
    void Clear();

    int32_t Count() const override;
    void Measure(int32_t number, wxDC& dc, int sizeLimit, int& width, int& height) override;
    void Draw(int32_t number, wxDC& dc, int x, int y) override;

private:
    AttachmentIconBox& BoxOf(int32_t number);

    ArticlePictures* m_pictures = nullptr;
    std::map<int32_t, std::unique_ptr<AttachmentIconBox>> m_boxes;
};

// The cell of the HTML page's attachment marker. Its source names the page and section
// ("<token>.<section>", PageRegistry.h); one that names no registered page, or a
// section beyond the page's parts, gives an empty box.
class IconHtmlCell : public wxHtmlCell {
public:
    IconHtmlCell(const std::string& source, wxDC* dc, wxWindow* window);

    void Layout(int width) override;
    void Draw(wxDC& dc, int x, int y, int viewY1, int viewY2, wxHtmlRenderingInfo& info) override;
    bool ProcessMouseClick(wxHtmlWindowInterface* window, const wxPoint& pos, const wxMouseEvent& event) override;
    bool IsLinebreakAllowed() const override { return false; }

    // The section of the cell when it is an IconHtmlCell, else -1.
    static int32_t GetSectionOf(const wxHtmlCell* cell);

    const AttachmentIconBox& GetBox() const { return m_box; }
    // Opens the section's attachment (Shift: retrieve the body first); false for an
    // empty box.
    bool Launch(bool shift);

private:
    wxWindow* m_window;
    wxFont m_font;
    AttachmentIconBox m_box;
};
