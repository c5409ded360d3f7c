// The scanner of message date headers. Its automaton comes from DateHeader.l.
#pragma once

#include "base/Scanner.h"

#include <cstdint>
#include <istream>

// The value of the last token: a number (day, month, digits, zone offset in seconds)
// and, for zone names, 1 when the name is a daylight-saving one.
struct DATESTYPE {
    int32_t number = 0;
    uint8_t daylight = 0;
};

enum DateHeaderToken : int {
    DATE_End = 0,
    DATE_Day = 257,     // 0 (Sun) to 6 (Sat)
    DATE_Month,         // 1 (Jan) to 12 (Dec)
    DATE_Number1,       // numbers of 1 to 4 digits
    DATE_Number2,
    DATE_Number3,
    DATE_Number4,
    DATE_Zone,          // a zone name: its offset in seconds
    DATE_CommentZone,   // a zone named in a parenthesised comment
    DATE_Minus,
    DATE_Plus,
    DATE_Comma,
    DATE_Colon,
    DATE_Other,         // anything else
};

class DATEScanner : public GScanner<DATESTYPE> {
public:
    static constexpr int kTokenBuffer = 128;
    explicit DATEScanner(std::istream* input) : GScanner<DATESTYPE>(input, kTokenBuffer) {}
    int NextToken() override;

private:
    int Number();
    int Word();
    // Reads a comment after its '('; a zone token, DATE_Other at the end of input,
    // or 0 when the comment is skipped.
    int Comment();
};
