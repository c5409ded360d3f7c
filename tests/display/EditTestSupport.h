// The editor's layout against a fixed width per character: every byte is 8 pixels
// wide, a row 16 pixels high; kind-C pictures come from a small list of fixed sizes.
#pragma once

#include "display/edit/EditLayout.h"
#include "display/text/DirectiveLines.h"

#include <wx/dcmemory.h>

#include <sstream>
#include <string>
#include <vector>

namespace edittest {

constexpr int kCharWidth = 8;
constexpr int kLineHeight = 16;

class FixedMeasure : public EditMeasure {
public:
    int Width(std::string_view run) override { return kCharWidth * static_cast<int>(run.size()); }
    void Extents(std::string_view run, std::vector<int>& widths) override
    {
        ++extentCalls;
        widths.resize(run.size());
        for (size_t i = 0; i < run.size(); ++i)
            widths[i] = kCharWidth * static_cast<int>(i + 1);
    }
    bool MeasurePicture(const char* line, int32_t length, AttachmentPictures& pictures, int sizeLimit, int& width,
                        int& height) override
    {
        return MeasureAttachmentLine(line, length, pictures, m_dc, sizeLimit, width, height);
    }
    int extentCalls = 0;

private:
    wxMemoryDC m_dc;
};

// Two pictures: number 0 is 100 x 40 pixels (three rows), number 1 is 30 x 10.
class TwoPictures : public AttachmentPictures {
public:
    int32_t Count() const override { return 2; }
    void Measure(int32_t number, wxDC&, int, int& width, int& height) override
    {
        width = number == 0 ? 100 : 30;
        height = number == 0 ? 40 : 10;
    }
    void Draw(int32_t number, wxDC&, int, int) override { drawn.push_back(number); }
    std::vector<int32_t> drawn;
};

inline std::string TitleLine(const std::string& title)
{
    std::ostringstream out;
    WriteSectionTitleLine(out, title);
    return out.str();
}

inline std::string PictureLine(int number)
{
    std::ostringstream out;
    WriteAttachmentLine(out, number);
    return out.str();
}

inline std::string RuleLine()
{
    std::ostringstream out;
    WriteDirectiveLine(out);
    return out.str();
}

// A layout over its own buffer: a window of width x rows rows, margin 4.
struct Editor {
    explicit Editor(const std::string& text, int wrapColumn = 0, int width = 800, int rowCount = 10)
    {
        buffer.Load(text);
        buffer.EnsureFinalNewline();
        lay.SetMeasure(&measure);
        lay.options.wrapColumn = wrapColumn;
        lay.options.tabColumns = 8;
        lay.options.quoteMarkers = ">";
        lay.options.hideQuotedMarker = "[quoted text hidden]";
        lay.pictures = &pictures;
        lay.buffer = &buffer;
        lay.SetMetrics(kLineHeight, kCharWidth, 0, 4);
        lay.SetClientSize(width, rowCount * kLineHeight);
        lay.LayoutFromTop();
    }
    // "start:length" of each row from the first, the end-of-text row as "end".
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < lay.rows.Count(); ++i) {
            if (lay.rows.RowStart(i) == TextPos::EndOfText)
                out.push_back("end");
            else
                out.push_back(std::to_string(int32_t(lay.rows.RowStart(i))) + ":" +
                              std::to_string(lay.rows.RowLength(i)));
        }
        return out;
    }

    TextBuf buffer;
    FixedMeasure measure;
    TwoPictures pictures;
    EditLayout lay;
};

} // namespace edittest
