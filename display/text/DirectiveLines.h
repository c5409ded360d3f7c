// Directive lines: lines of display text that stand for something the viewer draws
// instead of their bytes (a rule, a section title, an attachment's picture, the place
// of hidden quoted text). Byte by byte:
//
//   offset 0       lead byte 0x04
//   offset 1       the marker word "TarvoKelmingOsterbay" (20 bytes, no terminator)
//   offset 21      kind letter: 'A' rule, 'B' section title, 'C' attachment picture,
//                  'D' hidden quoted text
//   offset 22      payload (n bytes): B the title with TAB, CR and LF made blanks,
//                  then one TAB; C the picture's number in decimal, then one blank;
//                  A and D none
//   offset 22 + n  the kind letter again
//   offset 23 + n  end byte 0x05
//   offset 24 + n  CR LF
//
// Readers test only the lead byte and the marker. Display text comes from received
// messages, so a reader never trusts the rest: a short line has no title, and a
// picture number outside the current picture list draws nothing.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class wxDC;

constexpr char kDirectiveLead = '\x04';
constexpr char kDirectiveEnd = '\x05';
constexpr char kDirectiveMarker[] = "TarvoKelmingOsterbay";
constexpr int kDirectiveMarkerLength = 20;
// Lead byte and marker: what IsDirectiveLineStart needs to see.
constexpr int kDirectiveHeadLength = 1 + kDirectiveMarkerLength;
constexpr int kDirectiveKindOffset = 21;
constexpr int kDirectivePayloadOffset = 22;

// Writers: one whole line each, CR LF included.
void WriteDirectiveLine(std::ostream& out);                            // kind A
void WriteHiddenQuoteLine(std::ostream& out);                          // kind D
void WriteSectionTitleLine(std::ostream& out, const std::string& title);  // kind B
void WriteAttachmentLine(std::ostream& out, int number);               // kind C

// The marker at offset 1 (the first byte is not looked at). The line must hold at
// least kDirectiveHeadLength bytes; a NUL-terminated shorter one simply fails.
bool IsDirectiveLine(const char* line);
// Lead byte and marker.
bool IsDirectiveLineStart(const char* line);
// The same for a line of known length, never reading past it.
bool IsDirectiveLineStart(const char* line, int32_t length);
// The kind letter, or 0 when the line is too short to have one.
char DirectiveKind(const char* line, int32_t length);
// The title of a kind-B line: the bytes from offset 22 up to the first TAB or the end
// of the line; empty for a line too short to hold one.
void GetSectionTitle(const char* line, int32_t length, std::string& title);
// The picture number of a kind-C line: the unsigned decimal number at offset 22
// (parsing stops at the first non-digit); -1 when there are no digits or the number
// does not fit an int.
int32_t AttachmentLineNumber(const char* line, int32_t length);

// The pictures of the displayed message's attachments, by number; the message
// display supplies them.
class AttachmentPictures {
public:
    virtual ~AttachmentPictures() = default;
    virtual int32_t Count() const = 0;
    virtual void Measure(int32_t number, wxDC& dc, int sizeLimit, int& width, int& height) = 0;
    virtual void Draw(int32_t number, wxDC& dc, int x, int y) = 0;
};

// The size of a kind-C line's picture; false with 0 x 0 when the line names no
// picture of the list (nothing to draw).
bool MeasureAttachmentLine(const char* line, int32_t length, AttachmentPictures& pictures, wxDC& dc, int sizeLimit,
                           int& width, int& height);
// Draws a kind-C line's picture; false when the line names none of the list.
bool DrawAttachmentLine(const char* line, int32_t length, AttachmentPictures& pictures, wxDC& dc, int x, int y);
