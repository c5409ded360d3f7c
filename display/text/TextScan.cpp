// Caret motions, find, URL finding, word iteration for spelling, ROT13 and
// delete-word over a TextBuf.
#include "display/text/DirectiveLines.h"
#include "display/text/TextBuf.h"
#include "display/text/UrlScan.h"
#include "platform/CodePage.h"
#include "ui/FindMonitor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace textscan {

inline bool IsBreakByte(char c)
{
    return c == '\r' || c == '\n';
}

// A 0x04 byte starts a directive line only at the start of a line and followed by
// the marker; anywhere else it is an ordinary byte.
bool DirectiveAt(const TextBuf& buf, const TextCursor& c)
{
    if (c.AtEnd() || c.Current() != kDirectiveLead)
        return false;
    // Without this test a lead byte in running text would make the rest of its line count as a
    // directive.
    if (!c.AtStart() && !IsBreakByte(c.PeekPrev()))
        return false;
    char head[kDirectiveHeadLength];
    TextPos at = c.Position();
    return buf.Read(head, kDirectiveHeadLength, at) == kDirectiveHeadLength &&
           IsDirectiveLineStart(head, kDirectiveHeadLength);
}

// On the 0x05 of a directive line: the cursor on its lead byte; false (cursor
// unchanged) when the byte ends no directive line.
bool BackToDirective(const TextBuf& buf, TextCursor& c)
{
    TextCursor back = c;
    while (!back.AtStart() && !IsBreakByte(back.PeekPrev()))
        back.Prev();
    if (!DirectiveAt(buf, back))
        return false;
    c = back;
    return true;
}

// Stops on the break itself, so a caller that wants the next line must still pass it.
void SkipToBreak(TextCursor& c)
{
    while (!c.AtEnd() && !IsBreakByte(c.Current()))
        c.Next();
}

} // namespace textscan

using textscan::IsBreakByte;

// Moves the caret by one step, where a UTF-8 character, a CR LF pair and a whole directive line
// each count as one. At either end of the text the position stays put.
TextPos TextBuf::MoveChar(TextPos pos, int direction) const
{
    TextCursor c = CursorAt(pos);
    // In UTF-8 a character's bytes after its first are 10xxxxxx: a move passes them,
    // so that the caret never stands inside a character.
    const bool utf8 = platform::CodePage::Active().IsUtf8();
    auto isTrail = [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; };
    if (direction < 0) {
        if (c.AtStart())
            return c.Position();
        c.Prev();
        // Three trail bytes are the most a UTF-8 character has. For E2 82 AC the caret goes from
        // behind AC over 82 to E2.
        for (int k = 0; utf8 && k < 3 && !c.AtStart() && isTrail(c.Current()); ++k)
            c.Prev();
        if (!c.AtStart() && c.Current() == '\n' && c.PeekPrev() == '\r')
            c.Prev();
        // From the break after a directive line the step back lands on its end byte, and the caret
        // jumps on to the lead byte. An ordinary end byte leaves it where it is.
        if (c.Current() == kDirectiveEnd)
            textscan::BackToDirective(*this, c);
        return c.Position();
    }
    if (c.AtEnd())
        return EndPos();
    if (textscan::DirectiveAt(*this, c)) {
        textscan::SkipToBreak(c);
    } else {
        c.Next();
        for (int k = 0; utf8 && k < 3 && !c.AtEnd() && isTrail(c.Current()); ++k)
            c.Next();
        // A step off CR lands on the LF of the pair, which has to be passed in the same move.
        if (!c.AtEnd() && c.Current() == '\n')
            c.Next();
    }
    return c.AtEnd() ? EndPos() : c.Position();
}

// Backward it goes to the start of the word before the caret, forward to the start of the next;
// directive lines are passed like blanks. In "one two" position 7 goes back to 4, and position 0
// goes forward to 4.
TextPos TextBuf::MoveWord(TextPos pos, int direction) const
{
    TextCursor c = CursorAt(pos);
    if (direction < 0) {
        // A caret at the first letter of a word must step off it, or the search would end at once
        // on the same word. On a blank or break the loop below does the stepping.
        if (!c.AtStart() && (c.AtEnd() || !IsSpaceOrBreak(c.Current())))
            c.Prev();
        for (;;) {
            if (c.AtStart())
                break;
            if (IsSpaceOrBreak(c.Current())) {
                c.Prev();
            } else if (c.Current() == kDirectiveEnd && textscan::BackToDirective(*this, c)) {
                if (!c.AtStart())
                    c.Prev();
            } else {
                break;
            }
        }
        while (!c.AtStart() && !IsSpaceOrBreak(c.PeekPrev()))
            c.Prev();
        if (!c.AtEnd() && IsSpaceOrBreak(c.Current()))
            c.Next();
        return c.Position();
    }
    if (textscan::DirectiveAt(*this, c))
        textscan::SkipToBreak(c);
    while (!c.AtEnd() && !IsSpaceOrBreak(c.Current()))
        c.Next();
    for (;;) {
        if (c.AtEnd())
            break;
        if (IsSpaceOrBreak(c.Current()))
            c.Next();
        else if (textscan::DirectiveAt(*this, c))
            textscan::SkipToBreak(c);
        else
            break;
    }
    return c.AtEnd() ? EndPos() : c.Position();
}

// Boyer-Moore search without regard to case: the pattern is compared from its last byte to its
// first. A UTF-8 pattern with bytes above 0x7F goes to FindFolded. False means no match, an empty
// pattern or a stop by the monitor, and leaves found and length alone.
bool TextBuf::FindText(TextPos from, const char* pattern, FindMonitor* monitor, TextPos& found,
                       int32_t& length) const
{
    const int32_t n = pattern ? static_cast<int32_t>(std::strlen(pattern)) : 0;
    if (n == 0 || from < 0 || GetLength() - from < n)
        return false;
    const platform::CodePage& page = platform::CodePage::Active();
    if (page.IsUtf8() && std::any_of(pattern, pattern + n, [](char b) { return static_cast<unsigned char>(b) >= 0x80; }))
        return FindFolded(from, pattern, monitor, found, length);
    unsigned char fold[256];
    for (int i = 0; i < 256; ++i)
        fold[i] = page.ToLower(static_cast<unsigned char>(i));
    std::vector<unsigned char> folded(n);
    for (int32_t i = 0; i < n; ++i)
        folded[i] = fold[static_cast<unsigned char>(pattern[i])];
    int32_t shift[256];
    // Per byte, the distance of its last occurrence from the pattern's end; a byte the pattern
    // lacks gets the full n. For "abca" the loop sets a to 3 and then to 0, so no match is jumped
    // over.
    std::fill(shift, shift + 256, n);
    for (int32_t i = 0; i < n; ++i)
        shift[folded[i]] = n - 1 - i;

    TextCursor c = CursorAt(from + n - 1);
    int32_t j = n - 1;
    int32_t steps = 0;
    for (;;) {
        unsigned char ch = fold[static_cast<unsigned char>(c.Current())];
        // The monitor is asked once per 10000 compared bytes; a stop looks like no match to the
        // caller.
        if (++steps > 9999) {
            steps = 0;
            if (monitor && monitor->Poll())
                return false;
        }
        if (ch != folded[j]) {
            // The cursor went back with j, so n - j is the least that brings the window forward by
            // one. Pattern "abc" over "xxabc": the a at offset 2 meets c, the jump is max(1, 2) =
            // 2, and the window ending at 4 matches.
            c.Advance(std::max(n - j, shift[ch]));
            if (c.AtEnd())
                return false;
            j = n - 1;
            continue;
        }
        if (j == 0) {
            found = c.Position();
            length = n;
            return true;
        }
        --j;
        c.Prev();
    }
}

bool TextBuf::FindFolded(TextPos from, const char* pattern, FindMonitor* monitor, TextPos& found,
                         int32_t& length) const
{
    // Letters of several bytes change case as wholes, which no byte table does: each
    // line is lower-cased (case keeps every length, so offsets stay) and searched.
    const platform::CodePage& page = platform::CodePage::Active();
    const std::string folded = page.Lower(pattern);
    const int32_t end = GetLength();
    std::string line;
    int32_t lines = 0;
    for (int32_t pos = from; pos < end;) {
        const int32_t n = LengthFrom(CursorAt(pos));
        line.resize(size_t(n));
        TextPos at = pos;
        if (n > 0)
            Read(line.data(), n, at);
        const size_t hit = page.Lower(line).find(folded);
        if (hit != std::string::npos) {
            found = TextPos(pos + int32_t(hit));
            length = int32_t(folded.size());
            return true;
        }
        pos += n;
        while (pos < end && IsBreakByte(CursorAt(pos).Current()))
            ++pos;
        if (n == 0 && pos < end && !IsBreakByte(CursorAt(pos).Current()))
            ++pos;  // a directive or other byte LengthFrom stops at: go past it
        if (++lines % 1000 == 0 && monitor && monitor->Poll())
            return false;
    }
    return false;
}

// Finds the first link that ends after pos, whether it covers pos or lies further on. Later lines
// are searched too unless thisLineOnly is set.
bool TextBuf::FindUrl(TextPos pos, TextPos& start, int32_t& length, bool thisLineOnly) const
{
    if (pos < 0 || pos >= GetLength())
        return false;
    TextCursor c = CursorAt(pos);
    // The scan must begin at the line's start, since a link that covers pos may begin before it.
    while (!c.AtStart() && !IsBreakByte(c.PeekPrev()))
        c.Prev();
    int32_t offset = pos - c.Position();
    std::vector<char> line(200);
    UrlRegexp& matcher = UrlRegexp::ForThisThread();
    UrlSegments segments;
    while (!c.AtEnd()) {
        TextPos lineStart = c.Position();
        int32_t n = LengthFrom(c);
        if (static_cast<int32_t>(line.size()) < n + 1)
            line.resize(n + 1);
        TextPos at = lineStart;
        Read(line.data(), n, at);
        line[n] = '\0';
        segments.Split(matcher, line.data(), n, true);
        int32_t sum = 0;
        for (int i = 0; i < segments.Count(); ++i) {
            const UrlSegment& s = segments[i];
            // Segments lie end to end, so sum is the offset at which s begins. With runs of 4, 8
            // and 4 bytes, the 8 being a link, offsets 0 to 11 give that link, and from 12 on the
            // search goes to later lines.
            if (s.isUrl && sum + s.length > offset) {
                start = lineStart + sum;
                length = s.length;
                return true;
            }
            sum += s.length;
        }
        if (thisLineOnly)
            break;
        c.Advance(n);
        textscan::SkipToBreak(c);  // the rest of a line longer than one record
        while (!c.AtEnd() && c.Current() != '\n')
            c.Next();
        if (!c.AtEnd())
            c.Next();
        offset = 0;
    }
    return false;
}

// Hands back the end of the run around first in first and its start in second. Returns 2 for a
// link, 1 for another run with the blanks after it, and 0 when there is nothing to take. In "one
// two" offset 1 gives start 0 and end 4.
int TextBuf::WordAt(TextPos& first, TextPos& second) const
{
    second = first;
    TextCursor c = CursorAt(first);
    if ((c.AtEnd() || IsBreakByte(c.Current())) && !c.AtStart())
        c.Prev();
    while (!c.AtStart() && !c.AtEnd() && IsBlankByte(c.Current()) && !IsBreakByte(c.PeekPrev()))
        c.Prev();
    const bool atLineStart = c.AtStart() || IsBreakByte(c.PeekPrev());
    const bool atLineEnd = c.AtEnd() || IsBreakByte(c.Current());
    if (atLineStart && atLineEnd)
        return 0;

    TextPos urlStart;
    int32_t urlLength = 0;
    if (FindUrl(c.Position(), urlStart, urlLength, true) && urlStart <= c.Position() &&
        c.Position() < urlStart + urlLength) {
        first = urlStart + urlLength;
        second = urlStart;
        return 2;
    }

    const bool word = !c.AtEnd() && IsWordByte(c.Current());
    auto sameKind = [word](char ch) {
        if (IsBreakByte(ch))
            return false;
        return word ? IsWordByte(ch) : !IsWordByte(ch) && !IsBlankByte(ch);
    };
    TextCursor back = c;
    while (!back.AtStart() && sameKind(back.PeekPrev()))
        back.Prev();
    TextCursor forward = c;
    while (!forward.AtEnd() && sameKind(forward.Current()))
        forward.Next();
    while (!forward.AtEnd() && IsBlankByte(forward.Current()))
        forward.Next();
    first = forward.Position();
    second = back.Position();
    return first != second ? 1 : 0;
}

// Turns ASCII letters in place and keeps the length, so positions stay valid. A second run over
// the same range restores the text, as a + 13 is n and n - 13 is a. Directive lines are left
// alone.
void TextBuf::Rot13(TextPos pos, int32_t n)
{
    SetModified(true);
    TextCursor c = CursorAt(pos);
    const TextPos end = pos + n;
    bool lineStart = c.AtStart() || c.PeekPrev() == '\n';
    while (!c.AtEnd() && c.Position() < end) {
        if (lineStart && textscan::DirectiveAt(*this, c)) {
            while (!c.AtEnd() && c.Position() < end && c.Current() != '\n')
                c.Next();
            continue;
        }
        char ch = c.Current();
        char rotated = ch;
        if ((ch >= 'a' && ch <= 'm') || (ch >= 'A' && ch <= 'M'))
            rotated = static_cast<char>(ch + 13);
        else if ((ch >= 'n' && ch <= 'z') || (ch >= 'N' && ch <= 'Z'))
            rotated = static_cast<char>(ch - 13);
        if (rotated != ch)
            (*c.m_span)->bytes[c.m_offset] = rotated;
        lineStart = ch == '\n';
        c.Next();
    }
}

// Moves pos behind a link that begins exactly at pos; a link later in the same word does not
// count. Without a match pos is unchanged, and the spelling loops take the byte as the start of a
// word.
bool TextBuf::SkipUrlAt(TextPos& pos) const
{
    TextCursor c = CursorAt(pos);
    std::string word;
    while (!c.AtEnd() && !IsSpaceOrBreak(c.Current()) && word.size() < size_t(kMaxLine)) {
        word += c.Current();
        c.Next();
    }
    if (word.empty())
        return false;
    UrlRegexp& matcher = UrlRegexp::ForThisThread();
    if (!matcher.Match(word.c_str()) || matcher.MatchStart() != 0)
        return false;
    int32_t length = matcher.MatchLength(word.c_str());
    if (length <= 0)
        return false;
    pos += length;
    return true;
}

TextPos TextBuf::FindSpellStart(TextPos pos, bool skipQuoted, bool skipUrls, const char* quoteChars) const
{
    const TextPos endPos = EndPos();
    if (pos >= endPos)
        return endPos;
    // The test of ch is needed because strchr also finds the terminating zero, which would make a
    // zero byte a quote mark.
    auto isQuote = [quoteChars](char ch) { return quoteChars && ch && std::strchr(quoteChars, ch); };
    TextCursor c = CursorAt(pos);
    if (skipQuoted) {
        // A line is quoted by its first byte, so the test starts at the line's head even when pos
        // is in the middle.
        TextCursor line = c;
        while (!line.AtStart() && !IsBreakByte(line.PeekPrev()))
            line.Prev();
        bool passed = false;
        while (!line.AtEnd() && isQuote(line.Current())) {
            passed = true;
            while (!line.AtEnd() && line.Current() != '\n')
                line.Next();
            if (!line.AtEnd())
                line.Next();
        }
        if (passed) {
            if (line.AtEnd())
                return TextPos::EndOfText;
            c = line;
        }
    }
    // From inside a word the cursor goes back to the white space before it, so that the word is
    // checked whole.
    if (!c.AtEnd() && !IsWhiteByte(c.Current()))
        while (!c.AtStart() && !IsWhiteByte(c.Current()))
            c.Prev();
    for (;;) {
        if (c.AtEnd())
            break;
        if (IsAlnumByte(c.Current())) {
            TextPos at = c.Position();
            if (skipUrls && SkipUrlAt(at)) {
                c = CursorAt(at);
                continue;
            }
            break;
        }
        if (skipQuoted) {
            // The inner loop ends on the LF of the quoted line, so a quoted line right after it is
            // tested in turn.
            while (!c.AtEnd() && c.Current() == '\n' && !c.IsLast() && isQuote(c.PeekNext())) {
                c.Next();
                while (!c.AtEnd() && c.Current() != '\n')
                    c.Next();
            }
            if (c.AtEnd())
                break;
        }
        c.Next();
    }
    return c.Position();
}

namespace textscan {

// Punctuation inside a word: not the last byte and not followed by white space.
bool InnerPunct(const TextCursor& c)
{
    return IsPunctByte(c.Current()) && !c.IsLast() && !IsWhiteByte(c.PeekNext());
}

} // namespace textscan

// Copies the first word at or after pos, cut to size - 1 bytes. wordEnd follows the last letter,
// digit or apostrophe, so punctuation copied as inner is dropped when none follows: "end.) "
// yields "end", though the full stop had been copied.
bool TextBuf::GetWord(TextPos pos, char* buffer, unsigned size, bool innerPunctuation) const
{
    TextCursor c = CursorAt(pos);
    while (!c.AtEnd() && !IsAlnumByte(c.Current()))
        c.Next();
    if (c.AtEnd() || size == 0)
        return false;
    unsigned copied = 0;
    unsigned wordEnd = 0;
    if (size >= 2) {
        buffer[copied++] = c.Current();
        wordEnd = copied;
    }
    c.Next();
    while (copied + 1 < size && !c.AtEnd()) {
        char ch = c.Current();
        if (IsAlnumByte(ch) || ch == '\'') {
            buffer[copied++] = ch;
            wordEnd = copied;
        } else if (innerPunctuation && textscan::InnerPunct(c)) {
            buffer[copied++] = ch;
        } else {
            break;
        }
        c.Next();
    }
    buffer[wordEnd] = '\0';
    return true;
}

// Moves pos to the next word. Unless atWordStart is set, the word at pos is passed first, by the
// same rules GetWord copies it with, so the two must change together. passedBreak reports
// punctuation or a quoted line in between. False puts pos at the end of the text.
bool TextBuf::NextWord(TextPos& pos, bool skipQuoted, const char* quoteChars, bool& passedBreak,
                       bool innerPunctuation, bool skipUrls, bool atWordStart) const
{
    passedBreak = false;
    auto isQuote = [quoteChars](char ch) { return quoteChars && ch && std::strchr(quoteChars, ch); };
    TextCursor c = CursorAt(pos);
    if (!atWordStart) {
        while (!c.AtEnd() && !IsAlnumByte(c.Current()))
            c.Next();
        while (!c.AtEnd() &&
               (IsAlnumByte(c.Current()) || c.Current() == '\'' || (innerPunctuation && textscan::InnerPunct(c))))
            c.Next();
        if (c.AtEnd()) {
            pos = EndPos();
            return false;
        }
    }
    for (;;) {
        if (c.AtEnd())
            break;
        char ch = c.Current();
        if (IsAlnumByte(ch)) {
            TextPos at = c.Position();
            if (skipUrls && SkipUrlAt(at)) {
                c = CursorAt(at);
                continue;
            }
            break;
        }
        if (IsPunctByte(ch))
            passedBreak = true;
        if (skipQuoted) {
            while (!c.AtEnd() && c.Current() == '\n' && !c.IsLast() && isQuote(c.PeekNext())) {
                passedBreak = true;
                c.Next();
                while (!c.AtEnd() && c.Current() != '\n')
                    c.Next();
            }
            if (c.AtEnd())
                break;
        }
        c.Next();
    }
    if (c.AtEnd() || c.Position() >= EndPos()) {
        pos = EndPos();
        return false;
    }
    pos = c.Position();
    return true;
}

// Removes a word with the blanks around it and puts one back where text would run together.
// Deleting at 4 in "the quick fox" takes 7 bytes from offset 3, adds a blank and returns 6,
// leaving "the fox"; in "the quick." no blank is added and "the." is left.
int32_t TextBuf::DeleteWord(TextPos pos, TextPos& newPos, Ptr<TextBuf>* undo, bool& blankAdded)
{
    TextCursor c = CursorAt(pos);
    while (!c.AtStart() && IsWhiteByte(c.PeekPrev()) && c.PeekPrev() != '\n')
        c.Prev();
    TextPos start;
    if (c.Position() < pos && c.AtStart())
        start = pos;  // only blanks before the word, back to the start
    else if (!c.AtStart() && c.Position() < pos && IsPunctByte(c.PeekPrev()))
        start = pos;
    else
        start = c.Position();

    TextCursor e = CursorAt(pos);
    while (!e.AtEnd() && !IsAlnumByte(e.Current()))
        e.Next();
    while (!e.AtEnd() && (IsAlnumByte(e.Current()) || e.Current() == '\''))
        e.Next();
    while (!e.AtEnd() && !IsAlnumByte(e.Current()) && !IsPunctByte(e.Current()) && !IsBreakByte(e.Current()))
        e.Next();
    bool leaveOut = !e.AtEnd() && (IsPunctByte(e.Current()) || IsBreakByte(e.Current())) && !e.AtStart() &&
                    !IsWhiteByte(e.PeekPrev());
    int32_t count = e.Position() - start;
    int32_t before = GetLength();
    Delete(start, count, undo);
    // Measured from the length, so that the result tells what really left the buffer.
    count = before - GetLength();
    blankAdded = false;
    if (start < pos && !leaveOut && count > 0) {
        InsertChar(start, ' ', false, nullptr);
        --count;
        blankAdded = true;
    }
    SetModified(true);
    newPos = start;
    return count;
}

// pos ends up behind the word, so repeated calls walk the text word by word; on false pos and out
// are as before.
bool TextBuf::NextAlnumWord(TextPos& pos, std::string& out) const
{
    TextCursor c = CursorAt(pos);
    while (!c.AtEnd() && !IsFilterWordByte(c.Current()))
        c.Next();
    if (c.AtEnd())
        return false;
    out.clear();
    while (!c.AtEnd() && IsFilterWordByte(c.Current())) {
        out += c.Current();
        c.Next();
    }
    pos = c.Position();
    return true;
}
