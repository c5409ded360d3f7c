// Shared pieces of the encoder and line-wrapper tests: parameters changed for one test
// and put back, and outputs checked by Python's own decoders.
#pragma once

#include "settings/Params.h"

#include <string>

namespace encodertest {

class ScopedParamInt {
public:
    ScopedParamInt(ParamId id, int32_t value) : m_id(id), m_saved(GetParamInt(id)) { SetParamInt(id, value); }
    ~ScopedParamInt() { SetParamInt(m_id, m_saved); }

private:
    ParamId m_id;
    int32_t m_saved;
};

class ScopedParamString {
public:
    ScopedParamString(ParamId id, const std::string& value) : m_id(id), m_saved(GetParamString(id))
    {
        SetParamString(id, value);
    }
    ~ScopedParamString() { SetParamString(m_id, m_saved); }

private:
    ParamId m_id;
    std::string m_saved;
};

// Runs the Python script with the path of a file holding `input` as its argument; what
// it writes to standard output. A script that fails fails the test.
std::string RunPython(const std::string& script, const std::string& input);

} // namespace encodertest
