// Drawing a subject into a list cell: whole when it fits, a binary post's subject with
// its least useful parts elided so that the file name, the extension and the part
// numbers stay visible, anything else cut at the right with "...".
#pragma once

#include "base/SubjectShrinker.h"
#include "base/TextFit.h"

#include <wx/dc.h>

#include <string>

#include <wx/dynarray.h>

namespace subjectdraw {
struct FontWidths;
}

// The measuring context, set up on a DC before painting with the DC's current font.
class SubjectMeasure : public TextMeasure {
public:
    explicit SubjectMeasure(wxDC& dc);
    bool Measure(std::string_view text, int& width) override;
    // Measures every prefix of the text at once: later measures of parts of it are
    // differences of those widths instead of one text layout each.
    void Prepare(const char* text, size_t length);

    wxDC& GetDC() const { return m_dc; }
    const SubjectMetrics& Metrics() const { return m_metrics; }
    // The widths and layouts kept for the DC's font.
    subjectdraw::FontWidths& Widths() const { return *m_widths; }

private:
    wxDC& m_dc;
    subjectdraw::FontWidths* m_widths = nullptr;
    SubjectMetrics m_metrics;
    const char* m_text = nullptr;
    size_t m_length = 0;
    wxArrayInt m_prefix; // width of the text up to and including each character
};

// Draws the text in the cell with its top at y; returns the width drawn. Mail and
// subjects that are not binary are never shortened by segments.
int DrawSubjectInCell(SubjectMeasure& measure, const char* text, size_t length, const wxRect& cell, int y, bool mail,
                      bool shrink);

// The same with a measure set up on the DC; the text is centred in the cell's height.
int DrawShrunkSubject(wxDC& dc, const std::string& subject, bool mail, bool shrink, const wxRect& cell);
