// The format options of one outgoing message: how attachments are encoded, whether
// and how the message is split, how the subject is decorated, and the charset and
// transfer encoding of its text. They start from the folder's send-format block (one
// for news, one for mail) and travel with the message in the program's own header
// field "X-Pelbo-Format", which the message formatter reads every time it writes the
// message out.
#pragma once

#include "store/GroupProps.h"

#include <cstdint>
#include <string>

class Charset;
class MsgFieldAccess;

struct OutgoingFormat {
    uint16_t binaryEncoding = 0;         // 0 MIME parts, 1 uuencode, 2 yEnc
    uint16_t fileNameInSubject = 0;      // a single attachment's name goes into the subject
    uint16_t attachmentDisposition = 0;  // given to files added in the composition window
    uint16_t split = 0;                  // long messages are split at splitSize
    uint8_t separateText = 0;            // the text goes alone ahead of the attachments
    uint8_t digestMessages = 0;          // attached messages form one multipart/digest
    uint32_t splitSize = 0;              // bytes of one part (the formatter uses at least 1024)
    uint8_t explicitEncoding = 0;        // textEncoding and mimeHeaders are the user's choice
    uint32_t textEncoding = 1;           // 0 7bit, 1 8bit, 2 quoted-printable, 3 base64
    uint8_t mimeHeaders = 0;             // header text as RFC 2047 encoded words
    const Charset* charset = nullptr;    // none by default
    uint8_t autoCharset = 0;             // chosen from the locale, charset the fallback

    // The first seven fields from a folder's send-format block.
    void SetFolderDefaults(const SendFormat& block);
    // Writes the text form into the message as "X-Pelbo-Format" (a generated value).
    void WriteField(MsgFieldAccess& fields) const;
};

// The field's text: "%hu %hu %hu %hu %hu %lu %hu %u %u %u \"%s\" %u" with 32-bit
// numbers, in the order binaryEncoding, fileNameInSubject, attachmentDisposition,
// split, separateText, splitSize, digestMessages, explicitEncoding, textEncoding,
// mimeHeaders, the charset's name ("*" for none), autoCharset; flags as 0/1.
std::string FormatOutgoingFormat(const OutgoingFormat& format);
// Reads the items of the field's text in order into the record; the first item that
// does not parse (a number out of its field's range included) ends the reading and
// it and every later item keep their values. The charset's name is at most 40
// characters inside double quotes; "*" or a name no charset has gives none. Flags
// are set when their number is not 0.
void ParseOutgoingFormat(const std::string& text, OutgoingFormat& format);
