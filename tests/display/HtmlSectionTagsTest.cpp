// The section tags of message pages in an HTML window: anchors that the viewer scrolls
// to, attachment boxes, and markers that message HTML forges.
#include "display/article/AttachmentIconBox.h"
#include "display/article/PageRegistry.h"
#include "display/html/FHtmlWindow.h"
#include "display/html/HtmlSectionTags.h"
#include "display/view/HtmlSectionIndeces.h"
#include "tests/display/PictureTestSupport.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <string>
#include <vector>

namespace {

// The loop takes the siblings and the recursion the children, so each cell is listed before its
// own children, in page order. A null cell ends both, so a null root gives an empty list.
void CollectTagCells(const wxHtmlCell* cell, std::vector<const wxHtmlCell*>& out)
{
    for (; cell; cell = cell->GetNext()) {
        out.push_back(cell);
        CollectTagCells(cell->GetFirstChild(), out);
    }
}

// Filters the flat cell list by dynamic type and keeps its order. The window owns the cells, so
// the pointers hold until its next page is set.
template <class T>
std::vector<const T*> TagCellsOf(wxHtmlWindow* window)
{
    std::vector<const wxHtmlCell*> cells;
    CollectTagCells(window->GetInternalRepresentation(), cells);
    std::vector<const T*> found;
    for (const wxHtmlCell* cell : cells) {
        if (auto* typed = dynamic_cast<const T*>(cell))
            found.push_back(typed);
    }
    return found;
}

// A page of four sections (table of five, so that the part count is the tighter bound)
// registered for a message document.
class HtmlSectionTagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        frame = new wxFrame(nullptr, wxID_ANY, "html", wxDefaultPosition, wxSize(500, 300));
        window = new FHtmlWindow;
        window->Create(frame, wxID_ANY);
        frame->Show();
        sections.Resize(5);
        token = PageRegistry::Get().Register(&doc.Pictures(), &sections, 4);
    }
    // Unregistering comes first because the registry was given the addresses of doc's pictures and
    // of sections. Destroy() puts off deleting a frame until events are handled, so the pump lets
    // it go while the fixture's members still exist.
    void TearDown() override
    {
        PageRegistry::Get().Unregister(token);
        frame->Destroy();
        uitest::Pump(20);
    }
    std::string Source(uint32_t section) const { return PageRegistry::FormatSource(token, section); }
    wxString Anchor(uint32_t section) const
    {
        return wxString::Format("<xmsganchor src=%s/>", Source(section).c_str());
    }

    testsupport::ShippedLocales locales;
    picturetest::PictureDoc doc;
    HtmlSectionIndeces sections;
    uint64_t token = 0;
    wxFrame* frame = nullptr;
    FHtmlWindow* window = nullptr;
};

TEST_F(HtmlSectionTagsTest, AnchorsFillTheSectionTableAndTheViewerScrollsToThem)
{
    // Sixty lines under each anchor make the page far taller than the 300-pixel frame and leave
    // enough text below the last anchor for it to reach the top of the view.
    wxString page;
    for (uint32_t section = 0; section < 4; ++section) {
        page += Anchor(section) + wxString::Format("<b>Section %u</b><br>", section);
        for (int line = 0; line < 60; ++line)
            page += wxString::Format("text %u.%d<br>", section, line);
    }
    window->SetPageWithLocale(page, 0, 0);

    const auto anchors = TagCellsOf<PelboAnchorCell>(window);
    ASSERT_EQ(anchors.size(), 4u);
    for (int32_t section = 0; section < 4; ++section) {
        const auto* cell = dynamic_cast<const PelboAnchorCell*>(sections.GetCell(section));
        ASSERT_TRUE(cell) << section;
        EXPECT_EQ(cell->GetSection(), section);
        EXPECT_EQ(cell->GetAnchorName(), wxString::Format("xmsganchor.%d", section));
        EXPECT_EQ(cell->GetWidth(), 0);
    }
    // The page holds no anchor for row 4, so that row of the table stays empty.
    EXPECT_FALSE(sections.GetCell(4));
    EXPECT_LT(sections.GetPosition(1), sections.GetPosition(2));

    window->OnLinkClicked(wxHtmlLinkInfo("#xmsganchor.3"));
    int stepX = 0, stepY = 0;
    window->GetScrollPixelsPerUnit(&stepX, &stepY);
    ASSERT_GT(stepY, 0);
    // The view start counts scroll units and cell positions count pixels, hence the product.
    // Scrolling goes in whole units, so the bounds accept a top from just below section 2 to one
    // unit past section 3.
    const int top = window->GetViewStart().y * stepY;
    EXPECT_GT(top, sections.GetPosition(2));
    EXPECT_LE(top, sections.GetPosition(3) + stepY);
}

TEST_F(HtmlSectionTagsTest, ForgedAndStaleMarkersRegisterNothing)
{
    // Takes a token and gives it up at once. It was issued for the same pictures, table and part
    // count as the live page, so the missing registration is the one difference.
    const uint64_t stale = PageRegistry::Get().Register(&doc.Pictures(), &sections, 4);
    PageRegistry::Get().Unregister(stale);
    const std::string good = Source(1);
    // The source in good names section 1, so ten zeros behind it make 10000000000, above the
    // 32-bit limit of 4294967295. The entry after that puts a negative number where the section
    // stood.
    const std::string cases[] = {
        "41414141.0",                              // an address as older pages wrote it
        PageRegistry::FormatSource(stale, 1),      // a page that has gone
        Source(4),                                 // inside the table, beyond the part count
        Source(9),                                 // beyond both
        good.substr(1),                            // a token one digit short
        good + "0000000000",                       // a section beyond 32 bits
        good.substr(0, 17) + "-1",
        good + "x",
        "",
    };
    for (const std::string& source : cases) {
        sections.Resize(5);
        // Both markers carry the same source, so one page tries both tags. The quotes, which
        // Anchor() does without, let the empty source stand as a value.
        const wxString page = wxString::Format("<p>a<xmsganchor src=\"%s\"/>b<XMSGSECTION src=\"%s\"/>c</p>",
                                               source.c_str(), source.c_str());
        window->SetPageWithLocale(page, 0, 0);
        for (int32_t section = 0; section < 5; ++section)
            EXPECT_FALSE(sections.GetCell(section)) << source;
        // A refused anchor still leaves a cell in the page, but one with section -1 and no name
        // for a link to find.
        const auto anchors = TagCellsOf<PelboAnchorCell>(window);
        ASSERT_EQ(anchors.size(), 1u) << source;
        EXPECT_EQ(anchors[0]->GetSection(), -1) << source;
        EXPECT_TRUE(anchors[0]->GetAnchorName().empty()) << source;
        // The attachment box stands empty.
        const auto icons = TagCellsOf<IconHtmlCell>(window);
        ASSERT_EQ(icons.size(), 1u) << source;
        EXPECT_EQ(IconHtmlCell::GetSectionOf(icons[0]), -1) << source;
    }
    // A forged link to a section the page does not have scrolls nowhere.
    window->OnLinkClicked(wxHtmlLinkInfo("#xmsganchor.1"));
    EXPECT_EQ(window->GetViewStart().y, 0);
}

TEST_F(HtmlSectionTagsTest, AnAttachmentMarkerStandsInAParagraphOfItsOwn)
{
    const wxString page = wxString::Format("<p>before<xmsgsection src=%s/>after</p>", Source(2).c_str());
    window->SetPageWithLocale(page, 0, 0);
    const auto icons = TagCellsOf<IconHtmlCell>(window);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(IconHtmlCell::GetSectionOf(icons[0]), 2);
    // The root container is no icon and gives -1, the same answer as an icon whose source was
    // refused.
    EXPECT_EQ(IconHtmlCell::GetSectionOf(window->GetInternalRepresentation()), -1);
    // Alone in its container: no text beside it.
    const wxHtmlCell* parent = icons[0]->GetParent();
    ASSERT_TRUE(parent);
    int count = 0;
    for (const wxHtmlCell* cell = parent->GetFirstChild(); cell; cell = cell->GetNext())
        ++count;
    EXPECT_EQ(count, 1);
}

} // namespace
