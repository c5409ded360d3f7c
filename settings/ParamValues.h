// Parameters that hold more than a number or a plain text — colours, window
// placements, number lists, real numbers, escaped texts, scrambled passwords — each
// kept as a text through GetParamString/SetParamString (so a setter marks the value
// modified only when its text changes); the copying of string and boolean parameters
// to and from attributes of a libxml2 node; and the confirmation questions that the
// Confirm parameters switch off.
#pragma once

#include "settings/Params.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class wxWindow;
typedef struct _xmlNode xmlNode;

// ---- typed values ----------------------------------------------------------------

struct ParamColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const ParamColour&) const = default;
};

// "%u,%u,%u": missing fields are 0, each is taken modulo 256.
ParamColour GetParamColour(ParamId id);
void SetParamColour(ParamId id, ParamColour colour);

struct WindowPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const WindowPoint&) const = default;
};

struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

// A window's saved placement, with the fields and numbers of the stored form.
struct WindowPlacement {
    static constexpr uint32_t kLength = 44;  // the stored record's size in bytes

    uint32_t length = 0;
    uint32_t flags = 0;
    uint32_t showCommand = 0;
    WindowPoint minPosition;
    WindowPoint maxPosition;
    WindowRect normalPosition;
    bool operator==(const WindowPlacement&) const = default;
};

// "%u %u %d %d %d %d %d %d %d %d": flags, show command, minimised and maximised
// positions, normal rectangle. The length field is set to 44 in any case; true only
// when all ten fields were read.
bool GetParamWindowPlacement(ParamId id, WindowPlacement& placement);
void SetParamWindowPlacement(ParamId id, const WindowPlacement& placement);

// Numbers separated by commas and blanks, at most count read; written joined by ",".
size_t GetParamIntList(ParamId id, int32_t* array, size_t count);
void SetParamIntList(ParamId id, const int32_t* array, size_t count);
size_t GetParamULongArray(ParamId id, uint32_t* array, size_t count);
void SetParamULongArray(ParamId id, const uint32_t* array, size_t count);
// An ordered set: duplicates collapse, written in ascending order.
void GetParamULongList(ParamId id, std::set<uint32_t>& list);
void SetParamULongList(ParamId id, const std::set<uint32_t>& list);
// A list: order and duplicates kept.
void GetParamULongSequence(ParamId id, std::vector<uint32_t>& list);
void SetParamULongSequence(ParamId id, const std::vector<uint32_t>& list);

// The text read as a C-locale number (0 when it holds none); written as "%g".
double GetParamReal(ParamId id);
void SetParamReal(ParamId id, double value);
// The row's compiled string default (empty for an integer row), and that as a number.
std::string GetParamDefaultString(ParamId id);
double GetParamDefaultReal(ParamId id);

// The text with "\n", "\r" and "\t" decoded, any other backslashed character taken
// as itself and a final lone backslash dropped.
std::string GetParamEscapedString(ParamId id);

// Stored passwords: the parameter holds the scrambled hexadecimal form.
std::string GetParamUnscrambled(ParamId id);
void SetParamScrambled(ParamId id, std::string_view text);

// ---- parameters and libxml2 node attributes -------------------------------------

// For each id the attribute named by the row's key: a string parameter's text, or an
// integer parameter's stored text read as a boolean. Returns count.
int WriteParamsToXml(const ParamId* ids, int count, xmlNode* node);
// The reverse: a string parameter from the attribute's text (empty when absent), an
// integer parameter as a boolean (false when absent). Returns count.
int ReadParamsFromXml(const ParamId* ids, int count, xmlNode* node);

// ---- confirmations ---------------------------------------------------------------

// A Yes/No question showing the text unchanged, titled with the parent's title (the
// program's without a parent). The default button is Yes when Confirm/DefaultAction
// is set, else No. True when Yes was pressed.
bool AskConfirm(const std::string& text, wxWindow* parent = nullptr);
bool ConfirmById(uint32_t textId);
// True without asking when the parameter is 0.
bool ConfirmByParam(ParamId id, const std::string& text, wxWindow* parent = nullptr);
bool ConfirmIfEnabled(ParamId id, uint32_t textId);
// Yes (5103) without asking when the parameter is 0; otherwise the answer to a
// Yes/No (and Cancel) question: 5103, 5104 or 5101.
int AskByParam(ParamId id, uint32_t textId, bool withCancel);
