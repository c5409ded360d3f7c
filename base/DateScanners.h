// The scanners of date texts: typed dates (numbers and words) and date patterns.
// Their automata come from DateInput.l and DatePattern.l.
#pragma once

#include "base/CharStream.h"
#include "base/Scanner.h"

#include <string>

// Tokens of typed dates.
enum DateInputToken : int {
    DTPARS_Number = 257, // a run of digits
    DTPARS_Word = 258,   // a run of letters (A-Z, a-z and the ANSI letters from 192 on)
};

class DTPARSScanner : public Scanner {
public:
    explicit DTPARSScanner(const char* text) : Scanner(&m_stream, 150), m_stream(text) {}
    int NextToken() override;

private:
    ConstCharIStream m_stream;
};

// Tokens of date patterns.
enum DatePatternToken : int {
    DTF_d = 257,
    DTF_dd,
    DTF_ddd,
    DTF_dddd,
    DTF_www,
    DTF_wwww,
    DTF_M,
    DTF_MM,
    DTF_MMM,
    DTF_MMMM,
    DTF_yy,
    DTF_yyyy,
    DTF_h,
    DTF_hh,
    DTF_H,
    DTF_HH,
    DTF_mm,
    DTF_ss,
    DTF_Open,    // '[' of an AM/PM section
    DTF_Close,   // its ']'
    DTF_Comma,   // ',' inside it
    DTF_End,     // '>': the next field from the end of the period
    DTF_Literal, // a run of plain text (NextPatternToken only)
    DTF_Plain,   // the token's text is plain text (NextToken only)
};

class DTFMTScanner : public Scanner {
public:
    // Without `dateFields` only the time fields count; date letters are text.
    DTFMTScanner(const char* pattern, bool dateFields)
        : Scanner(&m_stream, 150), m_stream(pattern), m_dateFields(dateFields)
    {
    }
    // Characters as themselves, DTF_Plain or a field token.
    int NextToken() override;
    // The tokens, with every run of plain text as one DTF_Literal.
    int NextPatternToken();
    // The text of the last DTF_Literal.
    const std::string& Literal() const { return m_literal; }

private:
    ConstCharIStream m_stream;
    bool m_dateFields;
    bool m_hasPending = false;
    int m_pending = 0;
    std::string m_literal;
};
