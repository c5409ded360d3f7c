/*
 * Owns the state stack and lets parsing go on after a syntax error only.
 */
#include "base/Parser.h"

BaseParser::BaseParser(int depth) : m_depth(depth), m_ss(new uint16_t[depth + 1]), m_ssp(m_ss) {}

BaseParser::~BaseParser() { delete[] m_ss; }

bool BaseParser::OnError(int code)
{
    if (code == kSyntaxError)
        return true;
    Raise(code);
}

void BaseParser::Raise(int code) { throw XError(kErrorCode, code); }
