// The program-wide date pattern of list columns: the user's short-date picture and
// the time, built on first use and again after the system's settings changed.
#pragma once

#include "base/WinChange.h"

#include <string>

// A date pattern: the explicit one when given, else the locale's short date followed
// by the time (24-hour or with the AM/PM texts, as the locale's clock is).
std::string BuildDatePattern(const char* explicitPattern);

class DateFmt : public WinChange {
public:
    // The program-wide instance's pattern.
    static const std::string& Get();
    const std::string& GetPattern();
    bool IsBuilt() const { return m_built; }
    void OnSettingChange(const char* section) override;

    static DateFmt& Instance();

private:
    bool m_built = false;
    std::string m_pattern;
};
