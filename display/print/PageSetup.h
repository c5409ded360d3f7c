// The print settings ([Print] LeftMargin ... Raw) and the page setup dialog that edits
// them: four margins shown in the units of the user's measurement system, which header
// fields are printed, where pages end, and raw printing.
#pragma once

#include "settings/Params.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

#include <wx/valtext.h>

// Where printed pages end besides a full page: never, after every article, after the
// last article of each thread.
enum PRINTFF { PRINTFF_NONE = 0, PRINTFF_ARTICLE = 1, PRINTFF_THREAD = 2 };
// Which header fields are printed: none, those of [Print] FieldList, every field line
// (the header modes of a message rendering).
enum PRINTFIELDMODE { PRINTFIELDS_NONE = 0, PRINTFIELDS_LIST = 1, PRINTFIELDS_ALL = 2 };

namespace pagesetup {

// Margin units: 0 inches, 1 millimetres.
enum Units { kInches = 0, kMillimetres = 1 };
// The largest margin in hundredths of each unit: 100.00 in, 1000.00 mm.
constexpr uint32_t kMaxInches = 10000;
constexpr uint32_t kMaxMillimetres = 100000;

// The user's measurement system (LC_MEASUREMENT of the environment), read without
// touching the program's own locale.
Units UserUnits();
// A value in hundredths as the edit shows it ("%u.%02u").
std::string FormatHundredths(uint32_t value);
// The edit's text in hundredths: the whole part, then up to two decimals (a single
// digit counts as tenths). False for a text with a '-' or more than six digits
// before the point: such a margin would leave the page.
bool ParseHundredths(const std::string& text, uint32_t& value);
// A stored margin (hundredths of an inch) as the edit shows it in the units.
std::string MarginText(int32_t stored, Units units);
// The edit's value in the units as stored (hundredths of an inch).
int32_t StoredMargin(uint32_t value, Units units);

} // namespace pagesetup

// Edits one margin parameter; the parameter holds hundredths of an inch.
class MarginValidator : public wxTextValidator {
public:
    MarginValidator(pagesetup::Units units, ParamId paramId);
    MarginValidator(const MarginValidator& other);

    wxObject* Clone() const override { return new MarginValidator(*this); }
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    pagesetup::Units GetUnits() const { return m_units; }
    uint32_t GetMaximum() const { return m_maximum; }

private:
    std::string EditText() const;

    pagesetup::Units m_units;
    uint32_t m_maximum;
    ParamId m_paramId;
};

// The page setup dialog over the main window; runs at once, modally.
class NewsPageSetupDlg : public FDialog {
public:
    NewsPageSetupDlg();
    // The result of the modal run.
    int GetResult() const { return m_result; }

    bool Validate() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void UpdateEnabling();
    bool RunMarginValidators(bool (wxValidator::*step)());

    int m_result = 0;
};
