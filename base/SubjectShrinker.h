// Subjects of binary posts: long, with the useful parts at the end (the file name, its
// extension, part numbers such as (12/40)). The subject is split into segments
// (leading text, part tags, file name, extension, other text) so that a narrow column
// can elide characters from the middle of the least useful segments first. The same
// split finds and replaces a subject's part number and gives the grouping key of a
// binary post. Nothing here needs a window: widths come from a TextMeasure.
#pragma once

#include "base/Regexp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextMeasure;

// The two patterns, both matched at the start of the text. Regexp objects serve one
// thread at a time, and the grouping key is also computed off the UI thread, so each
// thread has its own compiled pair.
struct SubjShrinkerStatics {
    SubjShrinkerStatics();
    // Sub-matches: 1 the part number or "*", 2 the separator, 3 the total.
    Regexp partPattern;
    Regexp extensionPattern;

    static SubjShrinkerStatics& Get();
};

// A part tag at the given offset: an opening bracket, a part number ("*" or 1 to the
// total), "/" or " of ", a total of at least 1 and the matching closing bracket.
struct SubjectTagMatch {
    size_t length = 0;        // the whole tag, brackets included
    size_t partStart = 0;     // offset of the part number in the text
    size_t partLength = 0;
    size_t numbersLength = 0; // the part number and the total written together
    long total = 0;
};
bool MatchSubjectPartTag(const char* text, size_t length, size_t pos, SubjectTagMatch& tag);

// Widths the shortener works with, measured once per paint.
struct SubjectMetrics {
    int partWidth = 0;        // width of "*999"
    int ellipsisWidth = 0;    // width of "..."
    int avgCharWidth = 1;     // at least 1
    int minFileNameWidth = 0; // [Browser] MinSubjectFilenameWidth average characters
};

class SubjectShrinker {
public:
    enum SegmentType { LeadingText = 0, PartTag = 1, FileName = 2, OtherText = 3, Extension = 4 };

    struct Segment {
        const char* text = nullptr;
        size_t length = 0;
        int type = OtherText;
        bool shrinkKnown = false; // the shrinkable part is found on the first shrink
        size_t shrinkStart = 0;
        size_t shrinkLength = 0;
        size_t elidedLength = 0;
        size_t elisionStart = 0;
        int extraWidth = 0;
        int fullWidth = 0;
        int currentWidth = 0;
        int padding = 0;

        int Width() const { return currentWidth + padding + extraWidth; }
        // What is drawn: the text with its elided part replaced by "...".
        std::string Shown() const;
    };

    // Splits the text; false when it has no extension (not a binary subject).
    bool Parse(const char* text, size_t length);

    // Measures the segments and elides characters, least useful segments first, until
    // they fit the width or nothing can shrink any more. Parse must have succeeded.
    // Returns the width the segments then take.
    int FitToWidth(TextMeasure& measure, const SubjectMetrics& metrics, int width);

    // Elides one more character of a segment; false when it cannot shrink.
    bool Shrink(TextMeasure& measure, const SubjectMetrics& metrics, Segment& segment);

    const std::vector<Segment>& Segments() const { return m_segments; }
    int FileNameIndex() const { return m_fileName; }
    int TrailingTagIndex() const { return m_trailingTag; }

private:
    int Total() const;

    std::vector<Segment> m_segments;
    int m_leading = -1;
    int m_fileName = -1;
    int m_extension = -1;
    int m_tagSegment = -1;  // the rightmost tag outside quotes
    int m_trailingTag = -1; // the same when it comes after the file name
    std::string m_tagNumbers; // its part number and total written together
};

// The part number of a subject for a given total: the rightmost part tag with that
// total.
class SubjectPartTag {
public:
    SubjectPartTag(std::string_view subject, long total);

    bool Found() const { return m_partLength != 0; }
    size_t PartOffset() const { return m_partOffset; }
    size_t PartLength() const { return m_partLength; }
    // The subject with the part number replaced by n ("*" for a negative n); the
    // subject unchanged when it has no such tag.
    std::string WithPart(long n) const;

private:
    std::string m_subject;
    size_t m_partOffset = 0;
    size_t m_partLength = 0;
};

// The subject reduced for grouping the parts of one binary post: without the
// extension, the trailing part tag, the text after them and double quotes.
std::string BinarySubjectKey(std::string_view subject);
