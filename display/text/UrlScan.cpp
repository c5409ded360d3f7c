/*
 * Decides where links lie in a text and cuts it into runs marked as link or plain. A split uses a
 * matcher, by default the calling thread's own, whose pattern finds a candidate; the scheme test
 * then accepts it or leaves it in the plain text. That test can be replaced at run time, with a
 * built-in scheme list used until then. A match leaves its state in the matcher, so start and
 * length must be read before the next match.
 */
#include "display/text/UrlScan.h"

#include "platform/CodePage.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace urlscan {

struct ClassRange {
    unsigned char first, last, bits;
};

// Windows-1252 letters; everything not listed has no class.
constexpr ClassRange kRanges[] = {
    {0x09, 0x0A, 0x08}, {0x0D, 0x0D, 0x08}, {0x20, 0x20, 0x08},
    {0x21, 0x2F, 0x04}, {0x3A, 0x40, 0x04}, {0x5B, 0x60, 0x04}, {0x7B, 0x7F, 0x04}, {0x92, 0x99, 0x04},
    {0x9B, 0x9B, 0x04}, {0xA1, 0xBF, 0x04}, {0xD7, 0xD7, 0x04}, {0xF7, 0xF7, 0x04},
    {0x30, 0x39, 0x02},
    {0x41, 0x5A, 0x21}, {0x8A, 0x8A, 0x21}, {0x8E, 0x8E, 0x21}, {0x9F, 0x9F, 0x21}, {0xC7, 0xC7, 0x21},
    {0xD0, 0xD1, 0x21}, {0xDD, 0xDE, 0x21},
    {0x41, 0x41, 0x61}, {0x45, 0x45, 0x61}, {0x49, 0x49, 0x61}, {0x4F, 0x4F, 0x61}, {0x55, 0x55, 0x61},
    {0x8C, 0x8C, 0x61}, {0xC0, 0xC6, 0x61}, {0xC8, 0xCF, 0x61}, {0xD2, 0xD6, 0x61}, {0xD8, 0xDC, 0x61},
    {0x61, 0x7A, 0x11}, {0x9A, 0x9A, 0x11}, {0x9E, 0x9E, 0x11}, {0xDF, 0xDF, 0x11}, {0xE7, 0xE7, 0x11},
    {0xF1, 0xF1, 0x11}, {0xFD, 0xFF, 0x11},
    {0x61, 0x61, 0x51}, {0x65, 0x65, 0x51}, {0x69, 0x69, 0x51}, {0x6F, 0x6F, 0x51}, {0x75, 0x75, 0x51},
    {0x9C, 0x9C, 0x51}, {0xE0, 0xE6, 0x51}, {0xE8, 0xF0, 0x51}, {0xF2, 0xF6, 0x51}, {0xF8, 0xFC, 0x51},
};

struct ClassTable {
    unsigned char bits[256] = {};
    constexpr ClassTable()
    {
        // Later rows overwrite earlier ones: the vowels after the consonant ranges.
        for (const ClassRange& r : kRanges)
            for (int c = r.first; c <= r.last; ++c)
                bits[c] = r.bits;
    }
};

constexpr ClassTable kTable;

// The schemes the program knows before the URL manager has started.
constexpr const char* kBuiltinSchemes[] = {"http", "https", "ftp",    "gopher", "mailto", "news",
                                           "snews", "nntp", "telnet", "wais",   "file",   "icq"};

// True for text without a scheme, false for length 0 or a bare scheme, else what known says of the
// part before the colon. "mailto:x" asks about "mailto", "icq#12" stops at # and passes, "http:"
// fails.
bool RecognizeWith(const char* url, int32_t length, bool (*known)(const std::string& scheme))
{
    // Text without a scheme (www., ftp., icq#, an address with '@') is completed by
    // the URL manager when it is opened.
    int32_t i = 0;
    if (length <= 0)
        return false;
    if (!((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z')))
        return true;
    auto schemeChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
               c == '-';
    };
    while (i < length && schemeChar(url[i]))
        ++i;
    if (i >= length || url[i] != ':')
        return true;
    if (i + 1 >= length)
        return false;  // nothing after the scheme
    return known(std::string(url, i));
}

bool IsBuiltinScheme(const std::string& scheme)
{
    for (const char* known : kBuiltinSchemes)
        if (platform::AnsiCompareNoCase(scheme.c_str(), known) == 0)
            return true;
    return false;
}

bool BuiltinRecognizer(const char* url, int32_t length) { return RecognizeWith(url, length, &IsBuiltinScheme); }

// Atomic, so it can be set while another thread reads it; null selects the built-in list.
std::atomic<UrlRecognizer> g_recognizer{nullptr};

} // namespace urlscan

// Each PELBO_ROW(r) gives the eight entries from r on, and the 32 rows stand in rising order, so a
// byte's value is its index. Index with an unsigned char: a plain char above 0x7F can be negative.
const unsigned char TextCharClass[256] = {
#define PELBO_ROW(r) urlscan::kTable.bits[r], urlscan::kTable.bits[r + 1], urlscan::kTable.bits[r + 2], \
    urlscan::kTable.bits[r + 3], urlscan::kTable.bits[r + 4], urlscan::kTable.bits[r + 5],             \
    urlscan::kTable.bits[r + 6], urlscan::kTable.bits[r + 7]
    PELBO_ROW(0x00), PELBO_ROW(0x08), PELBO_ROW(0x10), PELBO_ROW(0x18), PELBO_ROW(0x20), PELBO_ROW(0x28),
    PELBO_ROW(0x30), PELBO_ROW(0x38), PELBO_ROW(0x40), PELBO_ROW(0x48), PELBO_ROW(0x50), PELBO_ROW(0x58),
    PELBO_ROW(0x60), PELBO_ROW(0x68), PELBO_ROW(0x70), PELBO_ROW(0x78), PELBO_ROW(0x80), PELBO_ROW(0x88),
    PELBO_ROW(0x90), PELBO_ROW(0x98), PELBO_ROW(0xA0), PELBO_ROW(0xA8), PELBO_ROW(0xB0), PELBO_ROW(0xB8),
    PELBO_ROW(0xC0), PELBO_ROW(0xC8), PELBO_ROW(0xD0), PELBO_ROW(0xD8), PELBO_ROW(0xE0), PELBO_ROW(0xE8),
    PELBO_ROW(0xF0), PELBO_ROW(0xF8),
#undef PELBO_ROW
};

bool RecognizeUrlScheme(const char* url, int32_t length, bool (*known)(const std::string& scheme))
{
    return urlscan::RecognizeWith(url, length, known);
}

void SetUrlRecognizer(UrlRecognizer recognizer)
{
    urlscan::g_recognizer = recognizer;
}

bool IsRecognizedUrl(const char* url, int32_t length)
{
    // Loaded once, so that a change between the test and the call cannot lead to a call through
    // null.
    UrlRecognizer recognizer = urlscan::g_recognizer.load();
    return recognizer ? recognizer(url, length) : urlscan::BuiltinRecognizer(url, length);
}

namespace urlscan {
UrlActions* g_urlActions = nullptr;  // set on the UI thread only
} // namespace urlscan

// Only the pointer is kept, so the object must outlive its registration. The former one is
// returned for a caller to put back.
UrlActions* SetUrlActions(UrlActions* actions)
{
    UrlActions* previous = urlscan::g_urlActions;
    urlscan::g_urlActions = actions;
    return previous;
}

UrlActions* GetUrlActions()
{
    return urlscan::g_urlActions;
}

// ---- UrlRegexp ----

UrlRegexp::UrlRegexp() : m_regexp(true)
{
    Setup(GetParamString(PRM_URL_Pattern6), GetParamString(PRM_URL_PatternIndex6),
          GetParamString(PRM_URL_Terminators5));
}

UrlRegexp::UrlRegexp(const std::string& pattern, const std::string& groups, const std::string& terminators)
    : m_regexp(true)
{
    Setup(pattern, groups, terminators);
}

// Compiles the pattern and reads the group numbers, split by blanks or commas, in order of
// preference. At most nine are kept, and clamp holds each inside the matcher's slots: "0" or a
// word without digits becomes 1.
void UrlRegexp::Setup(const std::string& pattern, const std::string& groups, const std::string& terminators)
{
    m_regexp.Compile(pattern.c_str());
    m_regexp.SetStepLimit(kStepLimit);
    // Match skips lines without a link mark only under the default pattern; another pattern may
    // find links that have none.
    m_defaultPattern = pattern == GetParamDefaultString(PRM_URL_Pattern6);
    m_groupCount = 0;
    size_t i = 0;
    while (i < groups.size() && m_groupCount < 9) {
        while (i < groups.size() && (groups[i] == ' ' || groups[i] == ','))
            ++i;
        if (i >= groups.size())
            break;
        size_t end = groups.find_first_of(" ,", i);
        if (end == std::string::npos)
            end = groups.size();
        int n = std::atoi(groups.substr(i, end - i).c_str());
        m_groups[m_groupCount++] = std::clamp(n, 1, Regexp::kSlots - 1);
        i = end;
    }
    m_terminators = terminators;
}

// One matcher per thread, made at the first call, because a match leaves its result in the object.
// Callers in a thread share it, so a nested match overwrites the outer result.
UrlRegexp& UrlRegexp::ForThisThread()
{
    thread_local std::unique_ptr<UrlRegexp> matcher;
    if (!matcher)
        matcher = std::make_unique<UrlRegexp>();
    return *matcher;
}

namespace urlscan {

// Whether a text can hold a match of the default pattern: every alternative of it
// needs a scheme's ':', an address's '@', "icq#", "www." or "ftp.". Most lines of a
// message hold none and are passed over without running the matcher.
bool MayHoldDefaultUrl(const char* text)
{
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case ':':
        case '@':
        case '#':
            return true;
        case '.':
            if (p - text >= 3 && (std::strncmp(p - 3, "www", 3) == 0 || std::strncmp(p - 3, "WWW", 3) == 0 ||
                                  std::strncmp(p - 3, "ftp", 3) == 0 || std::strncmp(p - 3, "FTP", 3) == 0))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace urlscan

bool UrlRegexp::Match(const char* text)
{
    if (m_defaultPattern && text && !urlscan::MayHoldDefaultUrl(text))
        return false;
    if (!m_regexp.Match(text))
        return false;
    // The first listed group that matched at least one byte becomes the link; 0, the whole match,
    // stands when none did.
    m_chosen = 0;
    for (int i = 0; i < m_groupCount; ++i) {
        if (m_regexp.MatchStart(m_groups[i]) >= 0 && m_regexp.MatchLength(m_groups[i]) >= 1) {
            m_chosen = m_groups[i];
            break;
        }
    }
    return true;
}

int32_t UrlRegexp::MatchStart() const
{
    return m_regexp.MatchStart(m_chosen);
}

// text must be the string last given to Match. One closing terminator is cut off: with '.' among
// them "news:abc." goes from 9 to 8.
int32_t UrlRegexp::MatchLength(const char* text) const
{
    int32_t length = m_regexp.MatchLength(m_chosen);
    if (length > 0) {
        char last = text[MatchStart() + length - 1];
        if (last != '\0' && m_terminators.find(last) != std::string::npos)
            --length;
    }
    return length;
}

// Fills segments with runs that lie end to end and add up to length: "see news:abc now" becomes 4
// plain, 8 link, 4 plain. The matcher is not given the length and reads to the terminating zero,
// which FindUrl sets at line[n].
int SplitUrls(UrlRegexp& matcher, const char* text, int32_t length, UrlSegment* segments, int capacity)
{
    const char* cursor = text;
    const char* runStart = text;
    const char* end = text + length;
    const platform::CodePage& page = platform::CodePage::Active();
    int count = 0;
    while (cursor < end && *cursor != '\0' && matcher.Match(cursor)) {
        int32_t s = matcher.MatchStart();
        int32_t m = matcher.MatchLength(cursor);
        const char* at = cursor + s;
        // A round adds up to two segments and the tail one more, so the margin keeps count inside
        // capacity. A refused candidate does not move runStart and stays in the plain run.
        if (m > 0 && count < capacity - 3 && IsRecognizedUrl(at, m)) {
            if (at > runStart)
                segments[count++] = {static_cast<int32_t>(at - runStart), 0};
            segments[count++] = {m, 1};
            runStart = at + m;
        }
        // Goes on by at least one character, or an empty match would repeat for ever. A
        // double-byte character is passed whole, so that no match starts on its second byte.
        cursor = at + std::max<int32_t>(m, 0);
        if (*cursor != '\0')
            cursor += page.IsLeadByte(static_cast<unsigned char>(*cursor)) && cursor[1] != '\0' ? 2 : 1;
    }
    if (end > runStart && count < capacity)
        segments[count++] = {static_cast<int32_t>(end - runStart), 0};
    return count;
}

void UrlSegments::Split(const char* text, int32_t length, bool detect)
{
    Split(UrlRegexp::ForThisThread(), text, length, detect);
}

// The matcher's scratch array is reused by the next split, so the result is copied. Without
// detection, or for empty text, one plain segment covers it all.
void UrlSegments::Split(UrlRegexp& matcher, const char* text, int32_t length, bool detect)
{
    m_segments.clear();
    if (detect && length > 0) {
        int n = SplitUrls(matcher, text, length, matcher.Scratch(), UrlRegexp::kScratchSegments);
        m_segments.assign(matcher.Scratch(), matcher.Scratch() + n);
    } else {
        m_segments.push_back({length, 0});
    }
}
