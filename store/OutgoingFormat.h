// The format record of an outgoing message: the folder's send-format block and the
// character set and transfer encoding, carried with the message in the program's own
// header field "X-Pelbo-Format" and read by the message formatter.
#pragma once

#include "store/GroupProps.h"

#include <cstdint>
#include <string>

class Charset;
class MsgFieldAccess;

struct OutgoingFormat {
    SendFormat send;                  // the folder's block for mail or news
    uint8_t explicitCharset = 0;      // the character set was given explicitly
    uint32_t encoding = 1;            // the transfer encoding for the character set
    uint32_t mimeHeaders = 0;         // the locale's MIME-headers switch
    const Charset* charset = nullptr; // none by default
    uint8_t switch28 = 0;
};

// The field's text: "%hu %hu %hu %hu %hu %lu %hu %u %u %u \"%s\" %u" with 32-bit
// numbers, the switches as 0/1 and "*" for no character set.
std::string FormatOutgoingFormat(const OutgoingFormat& format);
// Reads the items of the field's text in order into the record; the first item that
// does not parse (a number out of its field's range included) ends the reading and
// it and every later item keep their values. The character set's name is at most
// 40 characters inside double quotes.
void ParseOutgoingFormat(const std::string& text, OutgoingFormat& format);
// Writes the record into the message as "X-Pelbo-Format".
void StoreOutgoingFormat(const OutgoingFormat& format, MsgFieldAccess& message);
