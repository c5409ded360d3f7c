// The parameter table: one row per ParamId with its INI section and key and its
// defaults, plus the run-time state that binds the row to its value in the INI image.
// Only the settings layer and the start-up use rows directly; everything else goes
// through settings/Params.h.
#pragma once

#include "settings/Params.h"

#include <atomic>
#include <cstdint>
#include <string>

class IniFile;
class IniValue;

// The running program's build; the Profile key Build holds "32.<build>".
#define PROGRAM_BUILD_TEXT "1218"
constexpr uint32_t PROGRAM_BUILD = 1218;

struct ParamRow {
    constexpr ParamRow(const char* sectionName, const char* keyName, int32_t integerDefault,
                       const char* textDefault)
        : section(sectionName), key(keyName), defaultInteger(integerDefault), stringDefault(textDefault),
          integer(integerDefault)
    {
    }
    ParamRow(const ParamRow&) = delete;
    ParamRow& operator=(const ParamRow&) = delete;

    // Compiled: the INI section and key (null for a row without a value), the integer
    // default (for a string parameter 0 or the id of the UI text that is its default)
    // and the string default (null for an integer parameter).
    const char* const section;
    const char* const key;
    const int32_t defaultInteger;
    const char* const stringDefault;

    // Run time, guarded by the parameters lock: the cached integer (written under
    // the lock, read without it), the value-less rows' own modified flag, and the bound
    // value of the INI image.
    std::atomic<int32_t> integer;
    bool modified = false;
    IniValue* value = nullptr;

    bool IsKeyed() const { return key != nullptr; }
    bool IsString() const { return stringDefault != nullptr; }
    // The text stored when the key is missing: "%d" of the integer default, the UI
    // text of a string row with a text id, or the string default.
    std::string GetDefaultText() const;
    // Without the lock and without binding: the text stored under the row's key in the
    // parameters' INI image, or the string default when the key is absent.
    std::string GetRawText() const;
    // Binds the row to its value in the image, storing the default text there when the
    // key is missing; sets the cached integer from the value's text.
    void Bind(IniFile& ini, bool transient);
    // Back to the compiled state (no value, default integer, not modified).
    void Unbind();
    // A bound row reports its value's modified flag; a value-less row its own flag.
    bool IsModified() const;
};

extern ParamRow ParamTable[PARAM_COUNT];

inline ParamRow& ParamEntry(ParamId id) { return ParamTable[id]; }

// Rows 817 and above are later additions, bound as transient values.
constexpr int32_t FIRST_TRANSIENT_PARAM = 817;
