/*
 * Splits the subject of a binary post into segments and uses that split for drawing, for part
 * numbers and for grouping. Parse fills the segment list, whose segments point into the caller's
 * buffer instead of copying it, so the buffer has to stay alive and unchanged while they are in
 * use. FitToWidth then measures the segments and calls Shrink on them until the sum from Total
 * fits, after which Segment::Shown gives the text to draw. BinarySubjectKey runs the same Parse
 * and joins some of the segments. Parse and SubjectPartTag share MatchSubjectPartTag as their test
 * for a tag.
 */
#include "base/SubjectShrinker.h"

#include "base/TextFit.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdlib>

namespace subjectshrinker {

bool IsOpening(char c)
{
    return c == '(' || c == '[' || c == '{';
}

char ClosingFor(char c)
{
    return c == '(' ? ')' : c == '[' ? ']' : '}';
}

// A number of at most nine digits (longer ones are no part numbers), -1 otherwise.
long SmallNumber(const char* text, size_t length)
{
    // Nine digits reach 999999999 at most, which a 32-bit long holds, so the sum below cannot
    // overflow. The characters are taken for digits unchecked; the part pattern has ensured that
    // for the callers.
    if (length == 0 || length > 9)
        return -1;
    long value = 0;
    for (size_t i = 0; i < length; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Length of the extension after the full stop at pos (the stop included), 0 when none.
size_t ExtensionAt(const char* text, size_t length, size_t pos)
{
    // A full stop at the very end has nothing after it to be an extension.
    if (pos + 1 >= length)
        return 0;
    Regexp& pattern = SubjShrinkerStatics::Get().extensionPattern;
    if (!pattern.Match(text + pos + 1))
        return 0;
    // The pattern reads to the text's terminator; only what lies inside the length counts.
    size_t match = std::min<size_t>(size_t(pattern.MatchEnd(0)), length - pos - 1);
    // One to four characters count, and the stop is added: ".rar" gives 4, ".jpeg" gives 5,
    // ".listing" gives 0. The pattern wants a letter first, so ".001" gives 0 as well.
    return match >= 1 && match <= 4 ? match + 1 : 0;
}

bool IsTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string TrimSubject(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// A failed measurement counts as width 0, the same as an empty text, so such a piece takes no room
// in the totals.
int Measure(TextMeasure& measure, const char* text, size_t length)
{
    int width = 0;
    if (length == 0 || !measure.Measure(std::string_view(text, length), width))
        return 0;
    return width;
}

} // namespace subjectshrinker


// The part pattern begins after the opening bracket and takes any of the three closing ones;
// whether the two belong together is tested in MatchSubjectPartTag.
SubjShrinkerStatics::SubjShrinkerStatics()
    : partPattern("^(\\*|[0-9]+)(/| of )([0-9]+)[\\)\\]}]"), extensionPattern("^[a-zA-Z][a-zA-Z0-9]*")
{
}

SubjShrinkerStatics& SubjShrinkerStatics::Get()
{
    // Built on a thread's first call. The offsets of a match are read back from the shared Regexp
    // object, so they must be fetched before the next Match with the same pattern on that thread.
    thread_local SubjShrinkerStatics statics;
    return statics;
}

// Match offsets count from the character after the bracket, while the offsets stored in the tag
// count from the start of the text. For "(12/40)" at pos 0 the match ends at 6, which gives length
// 7, partStart 1, partLength 2, numbersLength 4 and total 40. The tag is written only after every
// check has passed, so a failed call leaves it as it was.
bool MatchSubjectPartTag(const char* text, size_t length, size_t pos, SubjectTagMatch& tag)
{
    if (pos + 1 >= length || !subjectshrinker::IsOpening(text[pos]))
        return false;
    Regexp& pattern = SubjShrinkerStatics::Get().partPattern;
    const char* at = text + pos + 1;
    if (!pattern.Match(at))
        return false;
    size_t end = size_t(pattern.MatchEnd(0));
    // The pattern reads on to the terminator, so a match that ends beyond length is refused here.
    // So is a mixed pair such as "(1/2]".
    if (pos + 1 + end > length || at[end - 1] != subjectshrinker::ClosingFor(text[pos]))
        return false;
    long total = subjectshrinker::SmallNumber(at + pattern.MatchStart(3), size_t(pattern.MatchLength(3)));
    if (total < 1)
        return false;
    // A "*" has no value to compare. A number must lie between 1 and the total, so "(0/5)" and
    // "(6/5)" are no tags.
    if (at[pattern.MatchStart(1)] != '*') {
        long part = subjectshrinker::SmallNumber(at + pattern.MatchStart(1), size_t(pattern.MatchLength(1)));
        if (part < 1 || part > total)
            return false;
    }
    tag.length = end + 1;
    tag.partStart = pos + 1 + size_t(pattern.MatchStart(1));
    tag.partLength = size_t(pattern.MatchLength(1));
    tag.numbersLength = tag.partLength + size_t(pattern.MatchLength(3));
    tag.total = total;
    return true;
}

// ---- segments ----------------------------------------------------------------------------------

std::string SubjectShrinker::Segment::Shown() const
{
    // With elisionStart 3 and elidedLength 2, "abcdefgh" is shown as "abc...fgh".
    if (elidedLength == 0)
        return std::string(text, length);
    std::string shown(text, elisionStart);
    shown += "...";
    shown.append(text + elisionStart + elidedLength, length - elisionStart - elidedLength);
    return shown;
}

// The list and the indices are reset before any test, so after a false result there are no
// segments and the indices are -1.
bool SubjectShrinker::Parse(const char* text, size_t length)
{
    m_segments.clear();
    m_leading = m_fileName = m_extension = m_trailingTag = m_tagSegment = -1;
    m_tagNumbers.clear();
    if (!text || length == 0)
        return false;

    // From the end backwards: the rightmost tag outside quotes, the extension and,
    //    for a quoted file name, where the name starts.
    bool inQuotes = false;
    bool tagKnown = false, extKnown = false, fileKnown = false;
    SubjectTagMatch trailing;
    size_t tagPos = 0, extPos = 0, extLen = 0, fileStart = 0;
    long stop = 0;
    bool ranToStart = true;
    for (long i = long(length) - 1; i >= 0; --i) {
        char c = text[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && !tagKnown && subjectshrinker::IsOpening(c)) {
            if (MatchSubjectPartTag(text, length, size_t(i), trailing)) {
                tagKnown = true;
                tagPos = size_t(i);
            }
        } else if (c == '.' && (!extKnown || (inQuotes && !fileKnown))) {
            if (size_t n = subjectshrinker::ExtensionAt(text, length, size_t(i))) {
                extKnown = true;
                extPos = size_t(i);
                extLen = n;
                // An extension directly before a double quote ends a quoted name. The closing
                // quote joins the extension segment and the opening quote joins the name. The scan
                // jumps to the opening quote, and inQuotes is cleared because both quotes are then
                // used up. Without an opening quote the name starts at 0.
                if (inQuotes && extPos + n < length && text[extPos + n] == '"') {
                    ++extLen;
                    long j = i - 1;
                    while (j >= 0 && text[j] != '"')
                        --j;
                    fileStart = j < 0 ? 0 : size_t(j);
                    fileKnown = true;
                    inQuotes = false;
                    i = j < 0 ? 0 : j;
                }
            }
        }
        if (tagKnown && extKnown && fileKnown && !inQuotes) {
            ranToStart = i <= 0;
            stop = i;
            break;
        }
    }

    // Then from the start, over the text before where that scan stopped: the leading tag.
    bool leadKnown = false;
    SubjectTagMatch leading;
    size_t leadPos = 0;
    // In [2/9] "a.rar" (3/40) the backward scan has found (3/40), the extension and the quote at
    // offset 6, where it stopped. This scan then finds [2/9] at offset 0.
    if (!ranToStart) {
        inQuotes = false;
        for (long i = 0; i < stop; ++i) {
            char c = text[i];
            if (c == '"')
                inQuotes = !inQuotes;
            else if (!inQuotes && subjectshrinker::IsOpening(c) && MatchSubjectPartTag(text, length, size_t(i), leading)) {
                // Only the first tag from the left is considered, and it must end before the
                // rightmost tag begins, so that the two never overlap.
                leadKnown = !tagKnown || size_t(i) + leading.length <= tagPos;
                leadPos = size_t(i);
                break;
            }
        }
    }

    // No extension, no binary subject.
    if (!extKnown)
        return false;

    // An unquoted file name starts after the leading tag, past blanks and hyphens; a
    //    trailing tag in front of it is not part of it.
    auto skipFill = [&](size_t at) {
        while (at < extPos && (text[at] == ' ' || text[at] == '\t' || text[at] == '-'))
            ++at;
        return at;
    };
    if (!fileKnown)
        fileStart = skipFill(leadKnown ? leadPos + leading.length : 0);
    size_t fileEnd = extPos;
    // A tag at or before the name's start moves that start: "(3/40) - a.rar" has its name at
    // offset 9. A tag further on ends the name instead: in "a (3/40).rar" the name is "a" with its
    // blank.
    if (tagKnown && tagPos < fileEnd && tagPos + trailing.length > fileStart) {
        if (tagPos <= fileStart)
            fileStart = skipFill(std::min(tagPos + trailing.length, extPos));
        else
            fileEnd = tagPos;
    }

    // The segments in text order, the gaps between them as other text.
    struct Span {
        size_t start, length;
        int type;
        int* role;
    };
    std::vector<Span> spans;
    if (leadKnown)
        spans.push_back({leadPos, leading.length, PartTag, &m_leading});
    // An empty name gets no segment and m_fileName stays -1, which is why the users of that index
    // test it first.
    if (fileEnd > fileStart)
        spans.push_back({fileStart, fileEnd - fileStart, FileName, &m_fileName});
    spans.push_back({extPos, extLen, Extension, &m_extension});
    if (tagKnown && (tagPos + trailing.length <= fileStart || tagPos >= fileEnd) &&
        (tagPos + trailing.length <= extPos || tagPos >= extPos + extLen))
        spans.push_back({tagPos, trailing.length, PartTag, &m_tagSegment});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    // at is the end of the text placed so far. The finished segments cover the whole text in
    // order, without gaps or overlaps. Post "a.rar" (3/40) gives leading text, name, extension, a
    // blank as other text and the tag, so m_fileName is 1, m_extension 2 and m_tagSegment 4.
    size_t at = 0;
    auto add = [&](size_t start, size_t len, int type) {
        Segment segment;
        segment.text = text + start;
        segment.length = len;
        segment.type = type;
        m_segments.push_back(segment);
    };
    for (const Span& span : spans) {
        if (span.start < at)
            continue; // overlaps what is already placed
        if (span.start > at)
            add(at, span.start - at, m_segments.empty() ? LeadingText : OtherText);
        if (span.role)
            *span.role = int(m_segments.size());
        add(span.start, span.length, span.type);
        at = span.start + span.length;
    }
    if (at < length)
        add(at, length - at, OtherText);
    // The total ends just before the closing bracket, so its start is counted back from there. The
    // separator is left out: "(3/40)" gives "340".
    if (m_tagSegment >= 0) {
        m_tagNumbers.assign(text + trailing.partStart, trailing.partLength);
        const char* totalText = text + tagPos + trailing.length - 1 - (trailing.numbersLength - trailing.partLength);
        m_tagNumbers.append(totalText, trailing.numbersLength - trailing.partLength);
        if (m_fileName >= 0 && m_tagSegment > m_fileName)
            m_trailingTag = m_tagSegment;
    }
    return true;
}

int SubjectShrinker::Total() const
{
    int total = 0;
    for (const Segment& segment : m_segments)
        total += segment.Width();
    return total;
}

// The first call finds the shrinkable part, which leaves out blanks, tabs and quotes at both ends;
// segments under three characters keep a shrinkLength of 0 and so refuse. The elided run is
// recentred on each call: with shrinkLength 8 it covers one character at 3, then two at 3, then
// three at 2.
bool SubjectShrinker::Shrink(TextMeasure& measure, const SubjectMetrics& metrics, Segment& segment)
{
    if (!segment.shrinkKnown) {
        segment.shrinkKnown = true;
        if (segment.length >= 3) {
            size_t begin = 0;
            size_t end = segment.length;
            auto fill = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
            while (begin < end && fill(segment.text[begin]))
                ++begin;
            while (end > begin && fill(segment.text[end - 1]))
                --end;
            segment.shrinkStart = begin;
            segment.shrinkLength = end - begin;
        }
    }
    if (segment.shrinkLength <= 3 || segment.elidedLength >= segment.shrinkLength)
        return false;
    ++segment.elidedLength;
    segment.elisionStart = segment.shrinkStart + (segment.shrinkLength - segment.elidedLength) / 2;
    // Moving the ends can only widen the run, so elidedLength grows with each successful call and
    // the loops around Shrink come to an end. One call may therefore elide several bytes.
    if (platform::CodePage::Active().IsUtf8()) {
        // The elided run is whole characters: its ends move off the later bytes of one.
        auto isTrail = [&](size_t at) { return (static_cast<unsigned char>(segment.text[at]) & 0xC0) == 0x80; };
        size_t start = segment.elisionStart, end = start + segment.elidedLength;
        const size_t limit = segment.shrinkStart + segment.shrinkLength;
        while (start > segment.shrinkStart && isTrail(start))
            --start;
        while (end < limit && isTrail(end))
            ++end;
        segment.elisionStart = start;
        segment.elidedLength = end - start;
    }
    // Worked out from the full width each time, so nothing adds up over the calls. The first step
    // can make a segment wider: a full width of 80 less an elided 10 plus an ellipsis of 12 is 82;
    // with 20 elided it is 72.
    segment.currentWidth = segment.fullWidth -
                           subjectshrinker::Measure(measure, segment.text + segment.elisionStart, segment.elidedLength) +
                           metrics.ellipsisWidth;
    return true;
}

// Part tags and the extension are never elided, so the result can exceed the wanted width.
// Elisions of an earlier call are cleared first, which lets the same split be fitted again to
// another width.
int SubjectShrinker::FitToWidth(TextMeasure& measure, const SubjectMetrics& metrics, int width)
{
    for (Segment& segment : m_segments) {
        segment.fullWidth = segment.currentWidth = subjectshrinker::Measure(measure, segment.text, segment.length);
        segment.padding = segment.extraWidth = 0;
        segment.shrinkKnown = false;
        segment.shrinkStart = segment.shrinkLength = segment.elidedLength = segment.elisionStart = 0;
    }
    // Room for a part number that grows in the next parts: the tag keeps the width
    // that a three-digit part number (or "*") would need.
    if (m_tagSegment >= 0)
        m_segments[size_t(m_tagSegment)].extraWidth =
            std::max(0, metrics.partWidth - subjectshrinker::Measure(measure, m_tagNumbers.data(), m_tagNumbers.size()));

    auto fits = [&] { return Total() <= width; };
    auto shrinkWhileTooWide = [&](Segment& segment) {
        while (!fits() && Shrink(measure, metrics, segment)) {
        }
    };
    int file = m_fileName;
    int count = int(m_segments.size());
    // Other text after the file name, from the last backwards.
    for (int i = count - 1; i > file && !fits(); --i)
        if (m_segments[size_t(i)].type == OtherText)
            shrinkWhileTooWide(m_segments[size_t(i)]);
    // The file name, down to the minimum width in whole average characters.
    if (file >= 0) {
        Segment& name = m_segments[size_t(file)];
        int avg = std::max(1, metrics.avgCharWidth);
        while (!fits()) {
            // Rounds up to whole average characters: a width of 83 with an average of 10 becomes
            // 90, and the extension's padding takes the 7. With a minimum of 100 its extraWidth
            // becomes 10 and the name shrinks no further.
            int rounded = (name.currentWidth + avg - 1) / avg * avg;
            if (m_extension >= 0) {
                m_segments[size_t(m_extension)].padding = rounded - name.currentWidth;
                m_segments[size_t(m_extension)].extraWidth = std::max(0, metrics.minFileNameWidth - rounded);
            }
            if (rounded <= metrics.minFileNameWidth || !Shrink(measure, metrics, name))
                break;
        }
    }
    // Other text before the file name, from the file name backwards; then the leading text.
    for (int i = (file >= 0 ? file : count) - 1; i >= 0 && !fits(); --i)
        if (m_segments[size_t(i)].type == OtherText)
            shrinkWhileTooWide(m_segments[size_t(i)]);
    if (!m_segments.empty() && m_segments[0].type == LeadingText)
        shrinkWhileTooWide(m_segments[0]);
    return Total();
}

// ---- part numbers and grouping keys ---------------------------------------------------------

SubjectPartTag::SubjectPartTag(std::string_view subject, long total) : m_subject(subject)
{
    // Searches from the end, so the rightmost tag with the wanted total wins; unlike Parse it pays
    // no heed to quotes. Offsets are kept instead of pointers, so they also hold in a copy of the
    // object.
    const char* text = m_subject.c_str();
    for (size_t i = m_subject.size(); i-- > 0;) {
        SubjectTagMatch tag;
        if (subjectshrinker::IsOpening(text[i]) && MatchSubjectPartTag(text, m_subject.size(), i, tag) && tag.total == total) {
            m_partOffset = tag.partStart;
            m_partLength = tag.partLength;
            return;
        }
    }
}

std::string SubjectPartTag::WithPart(long n) const
{
    if (m_partLength == 0)
        return m_subject;
    // Builds from the stored subject each time, so calls don't affect one another: "x (3/40)" with
    // 12 gives "x (12/40)". The number is not checked against the total.
    std::string result = m_subject.substr(0, m_partOffset);
    result += n < 0 ? std::string("*") : std::to_string(n);
    result += m_subject.substr(m_partOffset + m_partLength);
    return result;
}

std::string BinarySubjectKey(std::string_view subject)
{
    // The segments point into this copy, so it must outlive the loops below. Post "a.rar" (3/40)
    // becomes "Post a", the same key as for its other parts. A subject without an extension is
    // only trimmed.
    std::string text(subject);
    SubjectShrinker shrinker;
    if (!shrinker.Parse(text.c_str(), text.size()))
        return subjectshrinker::TrimSubject(text);
    const auto& segments = shrinker.Segments();
    int file = shrinker.FileNameIndex();
    int lastTag = -1;
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].type == SubjectShrinker::PartTag)
            lastTag = int(i);
    std::string key;
    key.reserve(text.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        int index = int(i);
        if (segment.type == SubjectShrinker::Extension)
            continue;
        if (index == lastTag && file >= 0 && index > file)
            continue;
        // Other text between the name and the last tag stays in the key. Without a tag lastTag is
        // -1, and other text after the name is left out.
        if (segment.type == SubjectShrinker::OtherText && file >= 0 && index > file && !(index < lastTag))
            continue;
        for (size_t k = 0; k < segment.length; ++k)
            if (segment.text[k] != '"')
                key += segment.text[k];
    }
    return subjectshrinker::TrimSubject(key);
}
