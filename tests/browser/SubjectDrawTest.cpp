#include "browser/list/SubjectDraw.h"

#include "settings/Params.h"
#include "ui/base/Drawing.h"
#include "ui/lists/KeptText.h"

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

std::vector<unsigned char> DrawnByShortener(const std::string& subject, bool mail, bool shrink,
                                            const wxFont& font = wxNullFont)
{
    Canvas canvas;
    if (font.IsOk())
        canvas.DC().SetFont(font);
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

// Layouts are kept per font and cell width: drawing again gives the same pixels, and
// rows that switch fonts get each font's own layout.
TEST(SubjectDraw, KeptLayoutsBelongToTheirFontAndWidth)
{
    const std::string binary = "Some leading words \"a rather long file name.jpg\" yEnc (3/10)";
    const wxFont normal(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
    const wxFont bold(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).Bold());
    const wxFont large(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE));
    const auto first = DrawnByShortener(binary, false, true, normal);
    const auto boldFirst = DrawnByShortener(binary, false, true, bold);
    EXPECT_NE(first, boldFirst);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DrawnByShortener(binary, false, true, normal), first) << i;
        EXPECT_EQ(DrawnByShortener(binary, false, true, bold), boldFirst) << i;
    }
    // Another size is measured anew: its subject is shortened more, not drawn from
    // the smaller font's layout.
    const auto largeDrawn = DrawnByShortener(binary, false, true, large);
    EXPECT_NE(largeDrawn, first);
    Canvas canvas;
    canvas.DC().SetFont(large);
    SubjectMeasure measure(canvas.DC());
    EXPECT_LE(DrawSubjectInCell(measure, binary.data(), binary.size(), kCell, 2, false, true), kCell.width);
    // A narrower cell is a layout of its own.
    const wxRect narrow(0, 0, 100, kHeight);
    EXPECT_LE(DrawSubjectInCell(measure, binary.data(), binary.size(), narrow, 2, false, true), narrow.width);
}

// The pieces of a subject keep their layouts and are drawn from them: the row looks as
// it does when the toolkit draws each piece itself.
TEST(SubjectDraw, KeptPiecesLookAsTheToolkitDrawsThem)
{
    const wxFont fonts[] = {wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)), wxFont(wxFontInfo(9)),
                            wxFont(wxFontInfo(9).Bold())};
    const std::string subjects[] = {
        "Some leading words \"a rather long file name.jpg\" yEnc (3/10)",
        "Holiday pictures of the whole family \"IMG_20230812_summer_beach.jpg\" yEnc (12/40)",
        "[42/99] - \"archive.part042.rar\" - 1.2 GB yEnc (1/350)",
        "A long subject of a plain discussion without any file in it at all",
        "short.jpg (1/2)",
    };
    for (const wxFont& font : fonts) {
        for (const std::string& subject : subjects) {
            SCOPED_TRACE(subject);
            std::vector<unsigned char> toolkit;
            {
                KeptText::ToolkitDraw reference;
                toolkit = DrawnByShortener(subject, false, true, font);
            }
            EXPECT_EQ(DrawnByShortener(subject, false, true, font), toolkit);
            EXPECT_EQ(DrawnByShortener(subject, false, true, font), toolkit);
        }
    }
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
