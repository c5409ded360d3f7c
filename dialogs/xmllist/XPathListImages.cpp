// The pictures of XPath lists, drawn in code: check boxes, the header's sort arrows,
// and the row icons chosen by a node's element name (and, for contacts, by the
// program the contact came from). Every list gets the same positions.
#include "base/Format.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

namespace xpathlistimages {

// The positions of the small image list.
enum Position {
    // RowImages fills its vector by these positions and LoadImages adds the pictures in that
    // order, so each value is also the index in m_smallImages that GetNodeImage and the sort arrow
    // getters answer. Changing a value moves the picture along with it, but the two arrows are
    // expected at 0 and 1.
    kArrowUp = 0,
    kArrowDown = 1,
    kFolderCopy = 2,
    kOutlook = 3,
    kMapi = 4,
    kWab = 5,
    kFolder = 6,
    kContact = 7,
    kMsg = 8,
    kYahoo = 9,
    kGmail = 10,
    kPelbo = 11,
    kCsv = 12,
    kAccount = 13,
    kHead = 14,
    kProxyData = 15,
    kProxyServer = 16,
    kProxyClient = 17,
    kPopClient = 18,
    kLocalData = 19,
    kLocalServer = 20,
    kLocalClient = 21,
    // The number of positions, not a picture. A new position goes before it, raises it by one and
    // needs its own assignment in RowImages, or its slot keeps an empty bitmap.
    kImageCount = 22,
};

// The server objects and threads a "proxythread" element names by its "type".
struct ThreadClass {
    const char* name;
    int image;
};
// GetNodeImage compares the whole name, so the order of the entries does not matter and
// "PopClientThread" cannot be taken for "PopProxyClientThread".
const ThreadClass kThreadClasses[] = {
    {"ProxyDataThread", kProxyData},        {"NntpProxyDataThread", kProxyData},
    {"PopProxyDataThread", kProxyData},     {"SmtpProxyDataThread", kProxyData},
    {"HttpProxyDataThread", kProxyData},    {"ProxyServer", kProxyServer},
    {"NntpProxyServer", kProxyServer},      {"PopProxyServer", kProxyServer},
    {"SmtpProxyServer", kProxyServer},      {"HttpProxyServer", kProxyServer},
    {"ProxyClientThread", kProxyClient},    {"NntpProxyClientThread", kProxyClient},
    {"PopProxyClientThread", kProxyClient}, {"SmtpProxyClientThread", kProxyClient},
    {"HttpProxyClientThread", kProxyClient}, {"PopClientThread", kPopClient},
    {"LocalServerDataThread", kLocalData},  {"LocalServer", kLocalServer},
    {"LocalServerClientThread", kLocalClient},
};

struct ContactSource {
    const char* name;
    int image;
};
// The values of a contact's "source" attribute that have a badge of their own; a source not listed
// here gets the plain kContact figure.
const ContactSource kContactSources[] = {
    {"wab", kWab},     {"outlook", kOutlook}, {"mapi", kMapi}, {"yahoo", kYahoo},
    {"gmail", kGmail}, {"pelbo", kPelbo},     {"csv", kCsv},
};

// Finish makes each pixel of exactly this colour transparent, so no picture may use it for
// something that should be seen.
const wxColour kMaskColour(255, 0, 255);

// One 16 × 16 picture in the making: the constructor floods it with the mask colour, the caller
// draws through dc(), and Finish, called once at the end, turns whatever was left undrawn into
// transparency.
class Canvas {
public:
    Canvas() : m_bitmap(16, 16, 24)
    {
        m_dc.SelectObject(m_bitmap);
        m_dc.SetBackground(wxBrush(kMaskColour));
        m_dc.Clear();
    }
    wxDC& dc() { return m_dc; }
    wxBitmap Finish()
    {
        // The bitmap has to leave the device context before a mask is made from it and it is
        // handed out; wxWidgets does not allow other use of a bitmap that is still selected.
        m_dc.SelectObject(wxNullBitmap);
        // The bitmap takes ownership of the mask, so nothing here deletes it.
        m_bitmap.SetMask(new wxMask(m_bitmap, kMaskColour));
        return m_bitmap;
    }

private:
    // Declared before the device context so that it is destroyed after it; the context never
    // outlives the bitmap selected into it.
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

// The brush fills shapes and the pen draws outlines and lines. Both stay set until the next call,
// so shapes drawn one after another share their colours.
void Fill(wxDC& dc, const wxColour& colour, const wxColour& line)
{
    dc.SetBrush(wxBrush(colour));
    dc.SetPen(wxPen(line));
}

wxBitmap Triangle(bool up)
{
    Canvas canvas;
    Fill(canvas.dc(), wxColour(96, 96, 96), wxColour(64, 64, 64));
    // The y axis runs downwards: the upward arrow has its tip at y 4 above a base at y 10, the
    // downward one its tip at y 11 below a base at y 5.
    const wxPoint upward[3] = {wxPoint(4, 10), wxPoint(11, 10), wxPoint(7, 4)};
    const wxPoint downward[3] = {wxPoint(4, 5), wxPoint(11, 5), wxPoint(7, 11)};
    canvas.dc().DrawPolygon(3, up ? upward : downward);
    return canvas.Finish();
}

wxBitmap FolderPicture()
{
    Canvas canvas;
    Fill(canvas.dc(), wxColour(240, 200, 80), wxColour(150, 110, 20));
    canvas.dc().DrawRectangle(1, 3, 6, 3);
    canvas.dc().DrawRectangle(1, 5, 14, 9);
    return canvas.Finish();
}

wxBitmap Person(const wxColour& badge, bool withBadge)
{
    Canvas canvas;
    wxDC& dc = canvas.dc();
    Fill(dc, wxColour(250, 215, 170), wxColour(120, 80, 40));
    dc.DrawCircle(7, 5, 3);
    Fill(dc, wxColour(90, 120, 180), wxColour(40, 60, 110));
    dc.DrawRoundedRectangle(2, 9, 11, 6, 2);
    // The badge is drawn last so that it lies over the figure, in the top right corner. Without a
    // badge the colour passed in is ignored. A lightness of 60 is below 100 and so gives a darker
    // outline.
    if (withBadge) {
        Fill(dc, badge, badge.ChangeLightness(60));
        dc.DrawRectangle(10, 1, 5, 5);
    }
    return canvas.Finish();
}

wxBitmap Envelope()
{
    Canvas canvas;
    wxDC& dc = canvas.dc();
    Fill(dc, *wxWHITE, wxColour(80, 80, 80));
    dc.DrawRectangle(1, 3, 14, 10);
    dc.DrawLine(1, 3, 8, 9);
    dc.DrawLine(8, 9, 15, 3);
    return canvas.Finish();
}

wxBitmap AccountPicture()
{
    Canvas canvas;
    wxDC& dc = canvas.dc();
    Fill(dc, wxColour(200, 200, 210), wxColour(70, 70, 90));
    dc.DrawRectangle(3, 1, 10, 14);
    dc.DrawLine(5, 4, 11, 4);
    dc.DrawLine(5, 7, 11, 7);
    Fill(dc, wxColour(60, 180, 60), wxColour(30, 100, 30));
    dc.DrawRectangle(5, 11, 2, 2);
    return canvas.Finish();
}

wxBitmap Arrow(const wxColour& colour, bool twoWays)
{
    Canvas canvas;
    wxDC& dc = canvas.dc();
    Fill(dc, colour, colour.ChangeLightness(60));
    // The shaft runs from x 1 to 9 between y 6 and 10; the head widens to y 3 and 13 at x 9 and
    // ends in the tip at (14, 8).
    const wxPoint right[7] = {wxPoint(1, 6), wxPoint(9, 6), wxPoint(9, 3), wxPoint(14, 8),
                              wxPoint(9, 13), wxPoint(9, 10), wxPoint(1, 10)};
    if (!twoWays) {
        dc.DrawPolygon(7, right);
    } else {
        // Two triangles in one array: the first three points have their tip on the left at (1, 8),
        // the last three on the right at (14, 8), which is why the second polygon starts at both +
        // 3. The bar between them is drawn first.
        const wxPoint both[6] = {wxPoint(1, 8), wxPoint(5, 4), wxPoint(5, 12),
                                 wxPoint(14, 8), wxPoint(10, 4), wxPoint(10, 12)};
        dc.DrawRectangle(5, 7, 6, 3);
        dc.DrawPolygon(3, both);
        dc.DrawPolygon(3, both + 3);
    }
    return canvas.Finish();
}

wxBitmap Ring(const wxColour& colour)
{
    Canvas canvas;
    wxDC& dc = canvas.dc();
    // With no fill the inside keeps the mask colour, so the ring's middle ends up transparent like
    // its surroundings.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(colour, 3));
    dc.DrawCircle(8, 8, 5);
    return canvas.Finish();
}

// Drawn for each list (a few hundred microseconds), so that no bitmap outlives the
// toolkit at the program's end.
std::vector<wxBitmap> RowImages()
{
    std::vector<wxBitmap> images;
    const wxColour blue(40, 90, 210), green(30, 150, 60);
    // All slots exist before they are filled, so the assignments below may stand in any order.
    images.resize(kImageCount);
    images[kArrowUp] = Triangle(true);
    images[kArrowDown] = Triangle(false);
    images[kFolderCopy] = FolderPicture();
    images[kOutlook] = Person(wxColour(30, 100, 200), true);
    images[kMapi] = Person(wxColour(0, 150, 150), true);
    images[kWab] = Person(wxColour(230, 130, 20), true);
    images[kFolder] = FolderPicture();
    images[kContact] = Person(*wxLIGHT_GREY, false);
    images[kMsg] = Envelope();
    images[kYahoo] = Person(wxColour(120, 40, 170), true);
    images[kGmail] = Person(wxColour(210, 40, 40), true);
    images[kPelbo] = Person(wxColour(40, 160, 60), true);
    images[kCsv] = Person(wxColour(130, 90, 40), true);
    images[kAccount] = AccountPicture();
    images[kHead] = Person(*wxLIGHT_GREY, false);
    images[kProxyData] = Arrow(blue, false);
    images[kProxyServer] = Ring(blue);
    images[kProxyClient] = Arrow(blue, true);
    images[kPopClient] = Envelope();
    images[kLocalData] = Arrow(green, false);
    images[kLocalServer] = Ring(green);
    images[kLocalClient] = Arrow(green, true);
    return images;
}

// 0 empty box, 1 grey tick, 2 black tick, 3 blank.
wxBitmap CheckBox(int kind)
{
    Canvas canvas;
    wxDC& dc = canvas.dc();
    if (kind != 3) {
        Fill(dc, *wxWHITE, *wxBLACK);
        dc.DrawRectangle(2, 2, 11, 11);
    }
    // Kind 0 stops at the empty box, and kind 3 has drawn nothing at all, so its picture is
    // transparent throughout. The tick is two strokes that meet at (6, 10).
    if (kind == 1 || kind == 2) {
        dc.SetPen(wxPen(kind == 1 ? wxColour(128, 128, 128) : *wxBLACK, 2));
        dc.DrawLine(4, 7, 6, 10);
        dc.DrawLine(6, 10, 11, 4);
    }
    return canvas.Finish();
}

} // namespace xpathlistimages

wxBitmap DrawXPathListPerson() { return xpathlistimages::Person(*wxLIGHT_GREY, false); }

int XPathListCtrl::GetSortAscendingImage() { return xpathlistimages::kArrowUp; }
int XPathListCtrl::GetSortDescendingImage() { return xpathlistimages::kArrowDown; }

void XPathListCtrl::LoadImages()
{
    m_checkImages = std::make_unique<wxImageList>(16, 16, true, 4);
    // The images are added in order of kind, so a kind is also its index in the list.
    for (int kind = 0; kind < 4; ++kind)
        m_checkImages->Add(xpathlistimages::CheckBox(kind));
    m_normalImages = std::make_unique<wxImageList>(32, 32, true, 0);
    m_smallImages = std::make_unique<wxImageList>(16, 16, true, xpathlistimages::kImageCount);
    for (const wxBitmap& bitmap : xpathlistimages::RowImages())
        m_smallImages->Add(bitmap);
    // The control receives plain pointers while the members keep ownership, so the image lists
    // have to live as long as the control draws with them.
    SetImageLists(m_normalImages.get(), m_smallImages.get());
    SetCheckImages(m_checkImages.get());
}

int XPathListCtrl::OnGetItemImage(long row) const
{
    // The node's attributes are read under the document's lock too.
    XPathListLock lock(this);
    // A row outside the result, or a list without one, gives a null node and so -1, no image.
    xmlNodePtr node = GetRowNode(row);
    return node ? GetNodeImage(node) : -1;
}

// Chooses by element name first and by an attribute only for contacts and proxy threads. It takes
// no lock itself; OnGetItemImage holds it around the call. A contact whose source is "gmail", for
// example, gets kGmail, position 10.
int XPathListCtrl::GetNodeImage(xmlNodePtr node) const
{
    using namespace xpathlistimages;
    if (!node || !node->name)
        return -1;
    const char* name = reinterpret_cast<const char*>(node->name);
    if (StrICmp(name, "folder") == 0)
        return kFolder;
    if (StrICmp(name, "msg") == 0)
        return kMsg;
    if (StrICmp(name, "account") == 0)
        return kAccount;
    if (StrICmp(name, "contact") == 0) {
        const std::string source = XmlGetAttrString(node, "source");
        for (const ContactSource& known : kContactSources)
            if (StrICmp(source.c_str(), known.name) == 0)
                return known.image;
        // An absent or unknown source still shows a contact, whereas a "proxythread" of unknown
        // type falls through to -1 below.
        return kContact;
    }
    if (StrICmp(name, "proxythread") == 0) {
        const std::string type = XmlGetAttrString(node, "type");
        for (const ThreadClass& known : kThreadClasses)
            if (StrICmp(type.c_str(), known.name) == 0)
                return known.image;
    }
    return -1;
}
