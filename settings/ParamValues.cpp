/*
 * Converts structured settings to and from the text stored for each parameter, copies parameters
 * to and from XML attributes, and asks confirmation questions. Getters fetch the text with
 * GetParamString and parse it on each call, and setters format a value and hand it to
 * SetParamString, so no parsed value is kept here. The XML functions take attribute names and
 * kinds from the parameter table. The questions all end in ShowQuestion, and the variants taking a
 * parameter id skip it when that parameter is off.
 */
#include "settings/ParamValues.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "settings/ParamTable.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTree.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <wx/defs.h>

namespace {

// atof without the C locale: leading blanks and a plus sign skipped, 0 when no number
// starts the text.
double ParseRealText(const std::string& text)
{
    // std::from_chars accepts neither leading white space nor a plus sign, so both are passed over
    // by hand.
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    // A plus before a minus is left in place, so "+-5" fails to parse and gives 0 instead of -5.
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-')
        ++p;
    double value = 0;
    // Text after the number is ignored, so "2.5 cm" gives 2.5. A number out of range, such as
    // 1e999, also ends up as 0.
    if (std::from_chars(p, end, value, std::chars_format::general).ec != std::errc())
        return 0;
    return value;
}

// The decimal numbers of a list parameter (commas and blanks between them).
template <class T>
std::vector<T> ParamNumbers(ParamId id)
{
    std::vector<T> numbers;
    for (const std::string& token : SplitNumberList(GetParamString(id).c_str())) {
        if constexpr (std::is_signed_v<T>)
            numbers.push_back(StrToI32(token.c_str(), nullptr, 10));
        else
            numbers.push_back(StrToU32(token.c_str(), nullptr, 10));
    }
    return numbers;
}

// Returns how many elements were written and leaves the rest of the array untouched, so a caller
// can fill in defaults first. For "5,6,7", a count of 2 copies 5 and 6, and a count of 5 leaves
// the last two elements alone.
template <class T>
size_t CopyNumbers(const std::vector<T>& numbers, T* array, size_t count)
{
    size_t read = std::min(count, numbers.size());
    std::copy_n(numbers.begin(), read, array);
    return read;
}

// The text is shown as given; textId only travels along in the request and is 0 when the text has
// no resource id.
int ShowQuestion(wxWindow* parent, long style, uint32_t textId, const std::string& text)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.style = style;
    request.title = parent ? GetWindowLabelText(parent) : GetAppTitleText();
    request.text = text;
    request.textId = textId;
    return RunMessageBox(request);
}

// Yes is the default button only when the user asked for it.
long QuestionStyle(bool withCancel)
{
    long style = (withCancel ? wxYES_NO | wxCANCEL : wxYES_NO) | wxICON_QUESTION;
    // wxWidgets makes Yes the default button unless wxNO_DEFAULT is given.
    if (!GetParamBool(PRM_Confirm_DefaultAction))
        style |= wxNO_DEFAULT;
    return style;
}

// Any result other than Yes counts as a refusal.
bool AskConfirmWithId(const std::string& text, wxWindow* parent, uint32_t textId)
{
    return ShowQuestion(parent, QuestionStyle(false), textId, text) == ID_RESULT_YES;
}

} // namespace

// ---- typed values ----------------------------------------------------------------

ParamColour GetParamColour(ParamId id)
{
    // sscanf stops at the first field that does not match, and the zeros set here remain for the
    // others: "300,10" gives red 44 (300 - 256), green 10 and blue 0.
    unsigned red = 0, green = 0, blue = 0;
    sscanf(GetParamString(id).c_str(), "%u,%u,%u", &red, &green, &blue);
    return ParamColour{uint8_t(red), uint8_t(green), uint8_t(blue)};
}

void SetParamColour(ParamId id, ParamColour colour)
{
    SetParamString(id, Format("%u,%u,%u", unsigned(colour.red), unsigned(colour.green), unsigned(colour.blue)));
}

bool GetParamWindowPlacement(ParamId id, WindowPlacement& placement)
{
    placement.length = WindowPlacement::kLength;
    unsigned flags = 0, show = 0;
    int fields[8] = {};
    int read = sscanf(GetParamString(id).c_str(), "%u %u %d %d %d %d %d %d %d %d", &flags, &show, &fields[0],
                      &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7]);
    // The fields were read into locals, so a short or damaged text changes nothing in placement
    // except its length.
    if (read != 10)
        return false;
    placement.flags = flags;
    placement.showCommand = show;
    placement.minPosition = WindowPoint{fields[0], fields[1]};
    placement.maxPosition = WindowPoint{fields[2], fields[3]};
    placement.normalPosition = WindowRect{fields[4], fields[5], fields[6], fields[7]};
    return true;
}

// The order of the fields must stay the same as in GetParamWindowPlacement. The length is not
// stored, since the reader sets it itself.
void SetParamWindowPlacement(ParamId id, const WindowPlacement& placement)
{
    const WindowRect& normal = placement.normalPosition;
    SetParamString(id, Format("%u %u %d %d %d %d %d %d %d %d", unsigned(placement.flags),
                              unsigned(placement.showCommand), int(placement.minPosition.x),
                              int(placement.minPosition.y), int(placement.maxPosition.x),
                              int(placement.maxPosition.y), int(normal.left), int(normal.top), int(normal.right),
                              int(normal.bottom)));
}

size_t GetParamIntList(ParamId id, int32_t* array, size_t count)
{
    return CopyNumbers(ParamNumbers<int32_t>(id), array, count);
}

// A count of 0 stores an empty text, which replaces the former list.
void SetParamIntList(ParamId id, const int32_t* array, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += std::to_string(array[i]);
    }
    SetParamString(id, text);
}

size_t GetParamULongArray(ParamId id, uint32_t* array, size_t count)
{
    return CopyNumbers(ParamNumbers<uint32_t>(id), array, count);
}

void SetParamULongArray(ParamId id, const uint32_t* array, size_t count)
{
    SetParamString(id, ULongArrayToString(array, count));
}

// Adds to what the set already holds; a caller that wants only the stored numbers must pass an
// empty set.
void GetParamULongList(ParamId id, std::set<uint32_t>& list)
{
    std::vector<uint32_t> numbers = ParamNumbers<uint32_t>(id);
    list.insert(numbers.begin(), numbers.end());
}

void SetParamULongList(ParamId id, const std::set<uint32_t>& list) { SetParamString(id, ULongListToString(list)); }

// Appends to the list without clearing it first.
void GetParamULongSequence(ParamId id, std::vector<uint32_t>& list)
{
    std::vector<uint32_t> numbers = ParamNumbers<uint32_t>(id);
    list.insert(list.end(), numbers.begin(), numbers.end());
}

void SetParamULongSequence(ParamId id, const std::vector<uint32_t>& list)
{
    SetParamString(id, ULongListToString(list));
}

double GetParamReal(ParamId id) { return ParseRealText(GetParamString(id)); }

void SetParamReal(ParamId id, double value)
{
    char text[64];
    // Six significant digits are kept, so 1234567 is stored as "1.23457e+06" and does not read
    // back exactly. The buffer is ample for this precision, and to_chars writes no terminating
    // zero, hence the explicit length.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    SetParamString(id, std::string_view(text, result.ptr - text));
}

// Gives the compiled string even for a row whose default is a UI text; ParamRow::GetDefaultText is
// the one that resolves that text.
std::string GetParamDefaultString(ParamId id)
{
    // The unsigned cast turns a negative id into a huge number, so one comparison rejects both
    // ends of the range.
    if ((uint32_t)id >= (uint32_t)PARAM_COUNT)
        return std::string();
    const char* text = ParamEntry(id).stringDefault;
    return text ? text : "";
}

// An integer row gives 0 here, not its defaultInteger, because its string default is empty.
double GetParamDefaultReal(ParamId id) { return ParseRealText(GetParamDefaultString(id)); }

std::string GetParamEscapedString(ParamId id)
{
    std::string stored = GetParamString(id);
    std::string text;
    text.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        char c = stored[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        // Steps onto the character after the backslash, and the loop's own increment then passes
        // it. A doubled backslash therefore yields one and cannot start another escape.
        if (++i == stored.size())
            break;
        switch (stored[i]) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        default:
            text += stored[i];
            break;
        }
    }
    return text;
}

// GetParamString on the same id returns the scrambled form, so plain text has to be read here and
// written with SetParamScrambled.
std::string GetParamUnscrambled(ParamId id) { return UnscrambleFromHex(GetParamString(id)); }

void SetParamScrambled(ParamId id, std::string_view text) { SetParamString(id, ScrambleToHex(text)); }

// ---- parameters and libxml2 node attributes -------------------------------------

int WriteParamsToXml(const ParamId* ids, int count, xmlNode* node)
{
    // Skipped ids still count in the return value, so it does not tell how many attributes were
    // written.
    for (int i = 0; i < count; ++i) {
        if ((uint32_t)ids[i] >= (uint32_t)PARAM_COUNT)
            continue;
        // The attribute is named by the key alone, without its section, so the ids of one call
        // need distinct keys.
        const ParamRow& row = ParamEntry(ids[i]);
        if (!row.IsKeyed())
            continue;
        std::string text = GetParamString(ids[i]);
        // An integer parameter travels only as true or false; a row holding a real number, such as
        // a size, would lose it on the way back.
        if (row.IsString())
            XmlSetAttrString(node, row.key, text);
        else
            XmlSetAttrBool(node, row.key, ParseBool(text.c_str()));
    }
    return count;
}

int ReadParamsFromXml(const ParamId* ids, int count, xmlNode* node)
{
    for (int i = 0; i < count; ++i) {
        if ((uint32_t)ids[i] >= (uint32_t)PARAM_COUNT)
            continue;
        const ParamRow& row = ParamEntry(ids[i]);
        if (!row.IsKeyed())
            continue;
        // An attribute missing from the node does not keep the current value but overwrites it
        // with empty or false, so list only ids that the node is meant to carry.
        if (row.IsString()) {
            SetParamString(ids[i], XmlGetAttrString(node, row.key));
        } else {
            bool value = false;
            XmlGetAttrBool(node, row.key, value);
            SetParamBool(ids[i], value);
        }
    }
    return count;
}

// ---- confirmations ---------------------------------------------------------------

bool AskConfirm(const std::string& text, wxWindow* parent) { return AskConfirmWithId(text, parent, 0); }

bool ConfirmById(uint32_t textId) { return AskConfirmWithId(Resources::GetString(textId), nullptr, textId); }

bool ConfirmByParam(ParamId id, const std::string& text, wxWindow* parent)
{
    // The parameter is tested first, so when it is 0 no box appears and the answer is yes.
    return !GetParamBool(id) || AskConfirm(text, parent);
}

bool ConfirmIfEnabled(ParamId id, uint32_t textId)
{
    return !GetParamBool(id) || AskConfirmWithId(Resources::GetString(textId), nullptr, textId);
}

// Returns the raw result rather than a bool, so that the caller can tell Cancel from No.
int AskByParam(ParamId id, uint32_t textId, bool withCancel)
{
    if (!GetParamBool(id))
        return ID_RESULT_YES;
    return ShowQuestion(nullptr, QuestionStyle(withCancel), textId, Resources::GetString(textId));
}
