/*
 * Sizes and paints a box for one message part: either an icon beside text lines, or a thumbnail
 * (or a status text in its place) between two bands of text. The work runs in a fixed order,
 * Measure, Layout, Paint, because each step reads members the one before it stored. A picture may
 * still be loading when the box is measured; the box then takes the size of its status text, and a
 * later Measure picks the picture up. The same box serves a plain list, which creates boxes on
 * demand by part number, and an HTML cell, which finds its part through the page registry.
 */
#include "display/article/AttachmentIconBox.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "content/Attachment.h"
#include "display/article/ArticlePictures.h"
#include "display/article/PageRegistry.h"
#include "settings/Params.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlwin.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace attachmenticonbox {

// Rounds to the nearest whole number, halves away from zero: 7 / 2 gives 4. The 64-bit numerator
// lets callers multiply two ints without overflow before the division.
int RoundDiv(int64_t numerator, int64_t denominator)
{
    if (denominator == 0)
        return 0;
    return int(std::llround(double(numerator) / double(denominator)));
}

int TextWidth(wxDC& dc, const std::string& text)
{
    if (text.empty())
        return 0;
    return dc.GetTextExtent(AnsiToWx(text)).GetWidth();
}

// Limits a size by the maximum as the resize mode says: 0 only shrinks, 1 only
// enlarges, others take the maximum.
int Limit(int size, int maximum, int resizeMode)
{
    switch (resizeMode) {
    case 0:
        return std::min(size, maximum);
    case 1:
        return std::max(size, maximum);
    default:
        return maximum;
    }
}

} // namespace attachmenticonbox

using namespace attachmenticonbox;

// ---- sizing rules ----------------------------------------------------------------------

ThumbnailRule ThumbnailRule::Read(bool inlinePicture)
{
    // Layout reads the rule again each time it sizes a thumbnail; no copy is kept in the box.
    ThumbnailRule rule;
    rule.mode = GetParamInt(inlinePicture ? PRM_Images_InlineMode : PRM_Images_AttachMode);
    rule.width = GetParamInt(inlinePicture ? PRM_Images_InlineWidth : PRM_Images_AttachWidth);
    rule.widthUnits = GetParamInt(inlinePicture ? PRM_Images_InlineWidthUnits : PRM_Images_AttachWidthUnits);
    rule.height = GetParamInt(inlinePicture ? PRM_Images_InlineHeight : PRM_Images_AttachHeight);
    rule.heightUnits = GetParamInt(inlinePicture ? PRM_Images_InlineHeightUnits : PRM_Images_AttachHeightUnits);
    rule.resizeMode = GetParamInt(inlinePicture ? PRM_Images_InlineResizeMode : PRM_Images_AttachResizeMode);
    return rule;
}

// Units of 1 mean a percentage of the available length: 50 of 800 gives 400, and up to 10000
// percent is accepted. Other units take the value as pixels and ignore the available length.
int ThumbnailRule::Extent(int available, int value, int units)
{
    if (units == 1)
        return RoundDiv(int64_t(available) * std::clamp(value, 0, 10000), 100);
    return std::max(value, 0);
}

// Mode 1 sets the width and lets the height follow, mode 2 does the reverse, mode 3 regards both,
// and other modes keep the picture's own size. With mode 1 and resize mode 0, a 400x300 picture
// and a maximum width of 200 give 200x150; the maximum height plays no part.
wxSize ThumbnailRule::Fit(const wxSize& picture, const wxSize& maximum) const
{
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    // The divisions below use the width and the height as divisors, so an empty picture must leave
    // here.
    if (w <= 0 || h <= 0)
        return wxSize(std::max(w, 0), std::max(h, 0));
    const int maxW = maximum.GetWidth();
    const int maxH = maximum.GetHeight();
    switch (mode) {
    case 1: {
        const int width = Limit(w, maxW, resizeMode);
        return wxSize(width, RoundDiv(int64_t(h) * width, w));
    }
    case 2: {
        const int height = Limit(h, maxH, resizeMode);
        return wxSize(RoundDiv(int64_t(w) * height, h), height);
    }
    case 3: {
        bool resize;
        if (resizeMode == 0)
            resize = w > maxW || h > maxH;
        else if (resizeMode == 1)
            resize = w < maxW || h < maxH;
        else
            resize = w != maxW || h != maxH;
        if (!resize)
            return picture;
        // Both proportional sizes, then the one that overshoots its maximum is cut to
        // it: the other of the pair already keeps the proportions.
        int width = RoundDiv(int64_t(w) * maxH, h);
        int height = RoundDiv(int64_t(h) * maxW, w);
        // A 400x200 picture with a 100x100 maximum has width 200 and height 50 here. The width is
        // cut to 100, the height of 50 already belongs to it, and the result is 100x50.
        if (width > maxW)
            width = maxW;
        else if (height > maxH)
            height = maxH;
        return wxSize(width, height);
    }
    default:
        return picture;
    }
}

// ---- the box -------------------------------------------------------------------------

AttachmentIconBox::AttachmentIconBox(ArticlePictures* pictures, int32_t section)
    : m_pictures(pictures), m_section(section), m_frameWidth(GetFrameBorderX()), m_frameHeight(GetFrameBorderY())
{
}

// Collects all that depends on the part and the font: lines, icon, picture and status. The members
// are reset first because a box is measured again on each new layout. Without pictures or without
// the part, what remains is a box with one blank line. With `queue` set, the load waits for
// StartPendingLoads.
void AttachmentIconBox::Measure(wxDC& dc, bool queue)
{
    m_lineHeight = dc.GetCharHeight();
    m_margin = m_lineHeight / 2;
    // Paint draws the icon form's outline this far inside the box at top and bottom. A line height
    // of 16 and a frame of 2 give a margin of 8 and an inset of 6.
    m_topInset = std::max(0, m_margin - m_frameHeight);
    m_thumbnail = m_inline = false;
    m_picture = wxImage();
    m_status.clear();
    m_statusWidth = 0;
    for (std::string& line : m_lines)
        line.clear();
    m_lineCount = 1;  // the details line always counts
    m_widest = 0;

    Attachment part;
    if (!m_pictures || !m_pictures->GetPart(m_section, part))
        return;
    m_icon = part.GetIcon();
    // Each disposition other than DISP_ATTACHMENT counts as inline and follows the inline
    // settings.
    const bool inlinePart = part.disposition != DISP_ATTACHMENT;
    m_thumbnail = IsShowablePicture(part) &&
                  GetParamBool(inlinePart ? PRM_Images_InlineShow : PRM_Images_AttachShow);
    if (m_thumbnail) {
        m_inline = inlinePart;
        int32_t size = 0;
        const int32_t state = m_pictures->GetSectionImage(queue, m_section, m_picture, size);
        if (state != PICTURE_READY) {
            // From here on, m_picture.IsOk() alone decides between picture and status text in
            // Layout and Paint, so it must not hold an image that is not ready.
            m_picture = wxImage();
            m_status = Resources::GetString(state == PICTURE_PENDING       ? kPicturePendingMsg
                                            : state == PICTURE_NOT_PICTURE ? kPictureUnreadableMsg
                                                                           : kPictureMissingMsg);
            m_statusWidth = TextWidth(dc, m_status);
        }
    }

    const wxIcon* icon = nullptr;
    part.DescribeForList(icon, m_lines[kTitle], m_lines[kName], m_lines[kDetails], m_lines[kNote]);
    // The pixel size goes before the details, as in "640x480 / " and the text. It is added before
    // the widths are measured, so the box is wide enough for it.
    if (m_picture.IsOk())
        m_lines[kDetails] =
            Format("%dx%d / %s", m_picture.GetWidth(), m_picture.GetHeight(), m_lines[kDetails].c_str());
    for (int i = 0; i < kLineKinds; ++i) {
        if (m_lines[i].empty())
            continue;
        // The details line was counted at the start, so counting it here would add a row twice.
        // Title, name and details together give 3.
        if (i != kDetails)
            ++m_lineCount;
        m_widest = std::max(m_widest, TextWidth(dc, m_lines[i]));
    }
}

void AttachmentIconBox::Layout(const wxSize& available)
{
    // The icon form has one frame width at each side and one more between icon and text. With text
    // 100 wide, an icon 32 wide and a frame of 2, the box is 100 + 34 + 4 = 138 wide.
    if (!m_thumbnail) {
        const bool icon = m_icon.IsOk();
        m_area = wxSize(0, 0);
        m_textHeight = 0;
        m_box.SetWidth(m_widest + (icon ? m_icon.GetWidth() + m_frameWidth : 0) + 2 * m_frameWidth);
        m_box.SetHeight(std::max(m_lineCount * m_lineHeight, icon ? m_icon.GetHeight() : 0) + 2 * m_margin);
        return;
    }
    const ThumbnailRule rule = ThumbnailRule::Read(m_inline);
    // The 2 pixels are the one-pixel frame at the left and right of the picture.
    const int maxWidth = std::max(0, ThumbnailRule::Extent(available.GetWidth(), rule.width, rule.widthUnits) - 2);
    // Everything in the box's height except the picture: the lines, two margins and the 2 pixels
    // of the picture's frame, then a frame height for each text band in use. Paint places the
    // bands by the same sums, so a change here needs the matching change there.
    m_textHeight = m_lineHeight * m_lineCount + 2 * m_margin + 2;
    if (!m_lines[kTitle].empty())
        m_textHeight += m_frameHeight;
    if (!m_lines[kName].empty() || !m_lines[kDetails].empty() || !m_lines[kNote].empty())
        m_textHeight += m_frameHeight;
    // The text is taken off first, so the height limit applies to the whole box and not to the
    // picture alone. A limit smaller than the text leaves 0 for the picture.
    const int maxHeight =
        std::max(0, ThumbnailRule::Extent(available.GetHeight(), rule.height, rule.heightUnits) - m_textHeight);
    if (m_picture.IsOk())
        m_area = rule.Fit(m_picture.GetSize(), wxSize(maxWidth, maxHeight));
    else
        m_area = wxSize(m_statusWidth + 2 * m_frameWidth, m_lineHeight + 2 * m_frameHeight);
    m_box.SetWidth(std::max(m_widest + m_rule + m_frameWidth, m_area.GetWidth() + 2));
    m_box.SetHeight(m_area.GetHeight() + m_textHeight);
}

void AttachmentIconBox::MeasureLines(wxDC& dc, const wxSize& available, int& width, int& rows)
{
    // With queue false the picture starts loading at once; nothing in this path calls
    // StartPendingLoads.
    Measure(dc, false);
    Layout(available);
    width = m_box.GetWidth();
    // Rounds up to whole text rows: a box of 50 pixels with lines of 16 takes 4. A line height of
    // 0 gives one row instead of a division by zero.
    rows = m_lineHeight == 0 ? 1 : (m_box.GetHeight() + m_lineHeight - 1) / m_lineHeight;
}

// Draws only from what Measure and Layout stored and does not ask for the part again, so both must
// have run on this box.
void AttachmentIconBox::Paint(wxDC& dc, int x, int y)
{
    const int boxW = m_box.GetWidth();
    const int boxH = m_box.GetHeight();
    if (!m_thumbnail) {
        // Uses the pen and brush the caller left in the dc; IconHtmlCell::Draw sets the brush for
        // a selected cell.
        dc.DrawRectangle(x, y + m_topInset, boxW, std::max(0, boxH - 2 * m_topInset));
        int textX = x + m_frameWidth;
        if (m_icon.IsOk()) {
            dc.DrawIcon(m_icon, textX, y + m_margin);
            textX += m_icon.GetWidth() + m_frameWidth;
        }
        int lineY = y + m_margin;
        for (const std::string& line : m_lines) {
            if (line.empty())
                continue;
            dc.DrawText(AnsiToWx(line), textX, lineY);
            lineY += m_lineHeight;
        }
        return;
    }

    // Saved for the end of the thumbnail form, which changes both. The icon form above returned
    // without touching them.
    const wxBrush oldBrush = dc.GetBrush();
    const wxPen oldPen = dc.GetPen();
    // The bands take the dc's text background, so a caller colours them by setting that before
    // Paint.
    const wxBrush band(dc.GetTextBackground());
    const bool title = !m_lines[kTitle].empty();
    const int titleBand = m_margin + (title ? m_lineHeight + m_frameHeight : 0);

    // The title band.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(band);
    dc.DrawRectangle(x, y, boxW, titleBand);
    if (title)
        dc.DrawText(AnsiToWx(m_lines[kTitle]), x + m_frameWidth, y + m_margin);

    // The framed picture, or its status text.
    const int areaX = x + 1;
    const int areaY = y + titleBand + 1;
    const int areaW = m_area.GetWidth();
    const int areaH = m_area.GetHeight();
    dc.SetPen(wxPen(dc.GetTextForeground()));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(areaX - 1, areaY - 1, areaW + 2, areaH + 2);
    if (m_picture.IsOk() && areaW > 0 && areaH > 0) {
        // High-quality scaling is slow, so the bitmap is kept between paints. IsSameAs compares
        // the shared image data and not the pixels: a new copy of the same picture keeps the
        // bitmap, while another picture or another area size makes a new one.
        if (!m_scaled.IsOk() || m_scaled.GetWidth() != areaW || m_scaled.GetHeight() != areaH ||
            !m_scaledFrom.IsSameAs(m_picture)) {
            const bool same = m_picture.GetWidth() == areaW && m_picture.GetHeight() == areaH;
            m_scaled = wxBitmap(same ? m_picture : m_picture.Scale(areaW, areaH, wxIMAGE_QUALITY_HIGH));
            m_scaledFrom = m_picture;
            ++m_scaleCount;
        }
        dc.DrawBitmap(m_scaled, areaX, areaY, true);
    } else if (!m_picture.IsOk()) {
        dc.DrawRectangle(areaX, areaY, areaW, areaH);
        dc.DrawText(AnsiToWx(m_status), areaX + m_frameWidth, areaY + m_frameHeight);
    }

    // The band of the other lines.
    const int lowerY = areaY + areaH + 1;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(band);
    // Fills whatever height is left down to the bottom of the box, which Layout made large enough
    // for the remaining lines.
    dc.DrawRectangle(x, lowerY, boxW, std::max(0, y + boxH - lowerY));
    int lineY = lowerY + m_frameHeight / 2;
    for (int i = kName; i < kLineKinds; ++i) {
        if (m_lines[i].empty())
            continue;
        dc.DrawText(AnsiToWx(m_lines[i]), x + m_frameWidth, lineY);
        lineY += m_lineHeight;
    }
    dc.SetBrush(oldBrush);
    dc.SetPen(oldPen);
}

// ---- the plain viewer's list ---------------------------------------------------------------

void AttachmentIconBoxList::SetPictures(ArticlePictures* pictures)
{
    // Each box holds a plain pointer to its pictures, so boxes made for another message must go.
    // Setting the same pointer again keeps the boxes and their scaled bitmaps.
    if (pictures != m_pictures)
        m_boxes.clear();
    m_pictures = pictures;
}

// Replaces any box the section already had, so references to the old one become invalid. The list
// keeps ownership of the returned box.
AttachmentIconBox& AttachmentIconBoxList::Add(ArticlePictures* pictures, int32_t section)
{
    auto& box = m_boxes[section];
    box = std::make_unique<AttachmentIconBox>(pictures, section);
    return *box;
}

void AttachmentIconBoxList::Clear()
{
    m_boxes.clear();
    m_pictures = nullptr;
}

int32_t AttachmentIconBoxList::Count() const { return m_pictures ? m_pictures->GetPartCount() : 0; }

// Creates the box on first use; list numbers and section indexes are the same.
AttachmentIconBox& AttachmentIconBoxList::BoxOf(int32_t number)
{
    auto it = m_boxes.find(number);
    if (it != m_boxes.end())
        return *it->second;
    return Add(m_pictures, number);
}

// The one limit serves as both available width and available height, so percentage settings on
// either side refer to it. Call this before Draw for the same number: Draw paints with the stored
// sizes, and a box it had to create would have none.
void AttachmentIconBoxList::Measure(int32_t number, wxDC& dc, int sizeLimit, int& width, int& height)
{
    AttachmentIconBox& box = BoxOf(number);
    int rows = 0;
    box.MeasureLines(dc, wxSize(sizeLimit, sizeLimit), width, rows);
    height = box.GetBoxSize().GetHeight();
}

void AttachmentIconBoxList::Draw(int32_t number, wxDC& dc, int x, int y) { BoxOf(number).Paint(dc, x, y); }

// ---- the HTML cell ---------------------------------------------------------------------

namespace attachmenticonbox {

ArticlePictures* PicturesOfSource(const std::string& source, int32_t& section)
{
    const PageEntry* page = PageRegistry::Get().Resolve(source, section);
    return page ? page->pictures : nullptr;
}

} // namespace attachmenticonbox

IconHtmlCell::IconHtmlCell(const std::string& source, wxDC* dc, wxWindow* window)
    : m_window(window), m_box(nullptr, -1)
{
    // A source that does not resolve leaves the box without pictures and with section -1. The cell
    // still lays out, as an empty box, and Launch refuses it.
    int32_t section = -1;
    ArticlePictures* pictures = PicturesOfSource(source, section);
    if (pictures) {
        m_box = AttachmentIconBox(pictures, section);
        // Layout measures with a different dc, so the font in force at this point is kept for it
        // and for Draw.
        if (dc)
            m_font = dc->GetFont();
    }
    m_Width = m_Height = 1;
}

void IconHtmlCell::Layout(int width)
{
    // Without a window the height stays 0, and a height setting in percent then comes to 0 as
    // well.
    int height = 0;
    if (m_window)
        height = m_window->GetClientSize().GetHeight();
    auto measure = [&](wxDC& dc) {
        if (m_font.IsOk())
            dc.SetFont(m_font);
        // Queued, so the loads asked for while the page is laid out wait until StartPendingLoads
        // is called.
        m_box.Measure(dc, true);
        m_box.Layout(wxSize(width, height));
    };
    if (m_window) {
        wxClientDC dc(m_window);
        measure(dc);
    } else {
        // A memory dc needs a bitmap selected before it can measure text; one pixel is enough
        // because nothing is drawn.
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        measure(dc);
    }
    m_Width = std::max(1, m_box.GetBoxSize().GetWidth());
    m_Height = std::max(1, m_box.GetBoxSize().GetHeight());
    wxHtmlCell::Layout(width);
}

void IconHtmlCell::Draw(wxDC& dc, int x, int y, int, int, wxHtmlRenderingInfo& info)
{
    // Selection is shown through the dc: the thumbnail form takes its bands from the text
    // background and the icon form fills with the brush, so all of these are set before Paint.
    const bool selected = info.GetState().GetSelectionState() == wxHTML_SEL_IN;
    if (selected) {
        const wxColour foreground = info.GetStyle().GetSelectedTextColour(dc.GetTextForeground());
        const wxColour background = info.GetStyle().GetSelectedTextBgColour(dc.GetTextBackground());
        dc.SetTextForeground(foreground);
        dc.SetTextBackground(background);
        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        dc.SetBrush(wxBrush(background));
    } else {
        // The page's own text colours stay as the containers set them.
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    }
    if (m_font.IsOk())
        dc.SetFont(m_font);
    m_box.Paint(dc, x + m_PosX, y + m_PosY);
}

// Returns whether there was a part to open, not whether opening it worked: the result of
// LaunchSection is dropped.
bool IconHtmlCell::Launch(bool shift)
{
    const int32_t section = m_box.GetSection();
    if (section < 0 || !m_box.GetPictures())
        return false;
    m_box.GetPictures()->GetHost().LaunchSection(section, shift);
    return true;
}

bool IconHtmlCell::ProcessMouseClick(wxHtmlWindowInterface*, const wxPoint&, const wxMouseEvent& event)
{
    return Launch(event.ShiftDown());
}

// Gives -1 for a null cell, for a cell of another class and for an icon cell whose source did not
// resolve.
int32_t IconHtmlCell::GetSectionOf(const wxHtmlCell* cell)
{
    const auto* icon = dynamic_cast<const IconHtmlCell*>(cell);
    return icon ? icon->m_box.GetSection() : -1;
}
