// Character classes of display text and URL recognition in message lines.
//
// URLs are found with the [URL] parameters' pattern ("Pattern6"), whose groups in
// "PatternIndex6" hold the URL in order of preference, less a final terminator
// character ("Terminators5"). A line is cut into URL and non-URL segments; a matched
// text counts as a URL only when the URL manager recognises its scheme.
//
// A matcher holds per-match state, so each thread has its own (ForThisThread):
// the HTML conversion of plain text runs on worker threads too. A message line is
// outside input: a search that runs past its step budget counts as no match.
#pragma once

#include "base/Regexp.h"

#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

// Class bits of each byte of Windows-1252 text.
enum TextCharClassBits : unsigned char {
    kCharLetter = 0x01,
    kCharDigit = 0x02,
    kCharPunct = 0x04,
    kCharSpace = 0x08,
    kCharLower = 0x10,
    kCharUpper = 0x20,
    kCharVowel = 0x40,
};
extern const unsigned char TextCharClass[256];

inline bool IsAlnumByte(char c)
{
    return TextCharClass[static_cast<unsigned char>(c)] & (kCharLetter | kCharDigit);
}
inline bool IsPunctByte(char c)
{
    return TextCharClass[static_cast<unsigned char>(c)] & kCharPunct;
}
inline bool IsWhiteByte(char c)
{
    return TextCharClass[static_cast<unsigned char>(c)] & kCharSpace;
}
// TAB, CR, blank or LF.
inline bool IsSpaceOrBreak(char c)
{
    return c == '\t' || c == '\r' || c == ' ' || c == '\n';
}
inline bool IsBlankByte(char c)
{
    return c == ' ' || c == '\t';
}
// Selection words: letters, digits and the apostrophe.
inline bool IsWordByte(char c)
{
    return c == '\'' || IsAlnumByte(c);
}
// Filter words: letters, digits and '$'.
inline bool IsFilterWordByte(char c)
{
    return c == '$' || IsAlnumByte(c);
}

// Whether a matched text names a URL the program can open. The URL manager installs
// its own test when it starts; until then the built-in schemes are recognised.
using UrlRecognizer = bool (*)(const char* url, int32_t length);
void SetUrlRecognizer(UrlRecognizer recognizer);
// The recognition rule with a test of the scheme: a text without a scheme counts (the
// manager completes it), a scheme with nothing after it does not.
bool RecognizeUrlScheme(const char* url, int32_t length, bool (*known)(const std::string& scheme));
bool IsRecognizedUrl(const char* url, int32_t length);

// What the URL manager does with a URL the user picked in a text: open it (0), add it
// to the favourites (1), copy it (2) or add it to the address book (3); asMessageId
// takes the text as a message's id. The URL manager installs itself when it starts;
// until then nothing is done and favourites are not offered.
enum UrlActionKind : int {
    URLACTION_OPEN = 0,
    URLACTION_FAVORITES = 1,
    URLACTION_COPY = 2,
    URLACTION_ADDRESSBOOK = 3,
};
class UrlActions {
public:
    virtual ~UrlActions() = default;
    virtual void UrlAction(const std::string& text, bool asMessageId, int action) = 0;
    virtual bool FavoritesAvailable() const = 0;
};
// Installs the URL manager (null: none) and returns the previous one.
UrlActions* SetUrlActions(UrlActions* actions);
UrlActions* GetUrlActions();
// Hands a URL text (in the code page) to the URL manager. Until one is installed a
// copy still reaches the clipboard, and an open goes to the program's URL opener or,
// without one, says in the status bar of the window's frame that links cannot be
// opened; favourites and the address book wait for the manager.
void HandUrlToManager(wxWindow* from, const std::string& text, bool asMessageId, int action);

struct UrlSegment {
    int32_t length = 0;
    int32_t isUrl = 0;
    bool operator==(const UrlSegment& o) const { return length == o.length && isUrl == o.isUrl; }
};

class UrlRegexp {
public:
    // Most URL segments recorded for one line.
    static constexpr int kScratchSegments = 100;
    // Backtracking steps one search may take.
    static constexpr size_t kStepLimit = 200000;

    // From the [URL] parameters.
    UrlRegexp();
    UrlRegexp(const std::string& pattern, const std::string& groups, const std::string& terminators);
    UrlRegexp(const UrlRegexp&) = delete;
    UrlRegexp& operator=(const UrlRegexp&) = delete;

    // This thread's matcher, built from the parameters on first use.
    static UrlRegexp& ForThisThread();

    // Searches the text; true on a match, choosing the group that holds the URL.
    bool Match(const char* text);
    // The chosen group's start offset and length (less a final terminator) in the
    // text of the last match.
    int32_t MatchStart() const;
    int32_t MatchLength(const char* text) const;
    bool StepLimitReached() const { return m_regexp.StepLimitReached(); }

    UrlSegment* Scratch() { return m_scratch; }

private:
    void Setup(const std::string& pattern, const std::string& groups, const std::string& terminators);

    Regexp m_regexp;
    // The default pattern needs one of ':', '@', '#', "www." or "ftp." in a match.
    bool m_defaultPattern = false;
    UrlSegment m_scratch[kScratchSegments];
    int m_groups[9] = {};
    int m_groupCount = 0;
    std::string m_terminators;
    int m_chosen = 0;
};

// Cuts a line into segments; returns how many were written (at most capacity).
int SplitUrls(UrlRegexp& matcher, const char* text, int32_t length, UrlSegment* segments, int capacity);

class UrlSegments {
public:
    UrlSegments() = default;
    // Fills the segments of one NUL-terminated line; without detect (or for an empty
    // line) one segment that is not a URL.
    void Split(const char* text, int32_t length, bool detect);
    void Split(UrlRegexp& matcher, const char* text, int32_t length, bool detect);

    int Count() const { return static_cast<int>(m_segments.size()); }
    const UrlSegment& operator[](int i) const { return m_segments[i]; }
    bool operator==(const UrlSegments& o) const { return m_segments == o.m_segments; }

private:
    std::vector<UrlSegment> m_segments;
};
