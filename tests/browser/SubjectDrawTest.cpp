#include "browser/list/SubjectDraw.h"

#include "settings/Params.h"
#include "ui/base/Drawing.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 20;

// What was painted in a white bitmap.
class Canvas {
public:
    Canvas() : m_bitmap(kWidth, kHeight, 24)
    {
        m_dc.SelectObject(m_bitmap);
        m_dc.SetBackground(*wxWHITE_BRUSH);
        m_dc.Clear();
        m_dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
        m_dc.SetTextForeground(*wxBLACK);
    }
    wxDC& DC() { return m_dc; }
    std::vector<unsigned char> Pixels()
    {
        m_dc.SelectObject(wxNullBitmap);
        wxImage image = m_bitmap.ConvertToImage();
        return std::vector<unsigned char>(image.GetData(), image.GetData() + kWidth * kHeight * 3);
    }

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

const wxRect kCell(0, 0, 160, kHeight);

std::vector<unsigned char> DrawnByShortener(const std::string& subject, bool mail, bool shrink)
{
    Canvas canvas;
    SubjectMeasure measure(canvas.DC());
    DrawSubjectInCell(measure, subject.data(), subject.size(), kCell, 2, mail, shrink);
    return canvas.Pixels();
}

std::vector<unsigned char> DrawnCutAtTheRight(const std::string& subject)
{
    Canvas canvas;
    const std::string fitted = FitTextToWidth(canvas.DC(), nullptr, kCell.width, FIT_End, subject);
    DrawTextClipped(canvas.DC(), kCell.x, 2, kCell, fitted, fitted.size());
    return canvas.Pixels();
}

std::vector<unsigned char> DrawnWhole(const std::string& subject)
{
    Canvas canvas;
    DrawTextClipped(canvas.DC(), kCell.x, 2, kCell, subject, subject.size());
    return canvas.Pixels();
}

TEST(SubjectDraw, OnlyLongBinaryNewsSubjectsAreShortenedBySegments)
{
    const std::string binary = "Some leading words \"a rather long file name.jpg\" yEnc (3/10)";
    // Mail, shrinking off, and a subject without an extension are cut at the right.
    EXPECT_EQ(DrawnByShortener(binary, true, true), DrawnCutAtTheRight(binary));
    EXPECT_EQ(DrawnByShortener(binary, false, false), DrawnCutAtTheRight(binary));
    const std::string plain = "A long subject of a plain discussion without any file in it at all";
    EXPECT_EQ(DrawnByShortener(plain, false, true), DrawnCutAtTheRight(plain));
    // A news post's binary subject keeps its end: it differs from the plain cut.
    EXPECT_NE(DrawnByShortener(binary, false, true), DrawnCutAtTheRight(binary));
    // What fits is drawn whole.
    EXPECT_EQ(DrawnByShortener("short.jpg (1/2)", false, true), DrawnWhole("short.jpg (1/2)"));
}

TEST(SubjectDraw, TheMeasureTakesTheMinimumFileNameWidthInAverageCharacters)
{
    const int saved = GetParamInt(PRM_Browser_MinSubjectFilenameWidth);
    SetParamInt(PRM_Browser_MinSubjectFilenameWidth, 7);
    Canvas canvas;
    SubjectMeasure measure(canvas.DC());
    const SubjectMetrics& metrics = measure.Metrics();
    EXPECT_GE(metrics.avgCharWidth, 1);
    EXPECT_EQ(metrics.minFileNameWidth, 7 * metrics.avgCharWidth);
    EXPECT_EQ(metrics.partWidth, canvas.DC().GetTextExtent("*999").x);
    EXPECT_EQ(metrics.ellipsisWidth, canvas.DC().GetTextExtent("...").x);
    SetParamInt(PRM_Browser_MinSubjectFilenameWidth, saved);
    // The drawn width never passes the cell.
    const std::string binary = "Some leading words \"a rather long file name.jpg\" yEnc (3/10)";
    EXPECT_LE(DrawShrunkSubject(canvas.DC(), binary, false, true, kCell), kCell.width);
}

} // namespace
