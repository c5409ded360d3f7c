// The tuning and the data formats of the program's drag and drop, on the receiving
// and on the offering side.
#pragma once

#include <wx/dataobj.h>

#include <cstdint>
#include <functional>

class DragParams {
public:
    // Made on first use, read-only afterwards.
    static const DragParams& Get();

    // The desktop has no setting for these: they are the program's own.
    static constexpr int kScrollInset = 11;
    static constexpr int kScrollDelay = 50;
    static constexpr int kScrollInterval = 50;

    // Width in pixels of the scroll band along each edge of a drop target.
    int scrollInset = kScrollInset;
    // Milliseconds the pointer rests in a band before the first scroll step.
    int scrollDelay = kScrollDelay;
    // Milliseconds between further steps while it stays there.
    int scrollInterval = kScrollInterval;

    // A list of files, and a URL: "text/uri-list".
    wxDataFormat fileList;
    // Text, always UTF-8: the toolkit's own text format and the typed form.
    wxDataFormat text;
    wxDataFormat utf8Text;
    // The program's private block of a drag: "application/x-QuarnPelboMsg".
    wxDataFormat privateBlock;

private:
    DragParams();
};

// The millisecond tick count the scroll bands are timed with; it wraps after 2^32.
// Tests install a clock of their own (empty: the system's); returns the previous.
using DragTickSource = std::function<uint32_t()>;
DragTickSource SetDragTickSource(DragTickSource source);
uint32_t DragTickCount();
