// The parameter store behind settings/Params.h: the parameters lock and the loaded
// INI image with the build recorded in it. For the settings layer and the start-up.
#pragma once

#include "base/CritSect.h"
#include "settings/IniFile.h"

#include <cstdint>

class ParamsStatics {
public:
    IniFile& Ini() { return m_ini; }
    uint32_t GetBuildNumber() const { return m_buildNumber; }
    void SetBuildNumber(uint32_t build) { m_buildNumber = build; }

private:
    IniFile m_ini;
    uint32_t m_buildNumber = 0;
};

// The one recursive lock of the parameter rows, their values and the INI image's XML
// blocks. It exists from first use to process exit.
FCriticalSection& ParamsLock();

// The store, created on first use. Use it under ParamsLock (start-up excepted).
ParamsStatics& GetParamsStatics();

// Binds every keyed row to the store's image: rows 1 to 800 as stored values, rows 817
// to 898 as transient ones (start-up, after the INI file was read).
void BindParams();

// Unbinds every row and starts again with an empty image (tests and re-initialisation).
void ResetParams();
