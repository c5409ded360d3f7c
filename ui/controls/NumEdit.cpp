/*
 * Keeps numbers as text in edit controls: setters clamp and format, getters parse the leading
 * number back, and Validate refuses what lies outside the limits. DurationControl builds on this,
 * multiplying its number by the seconds stored as item data of the selected unit. Its Attach must
 * run first, since the other methods use the two controls it finds; SetSeconds and OnUnitChanged
 * then keep the number's limits in step with the unit.
 */
#include "ui/controls/NumEdit.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "ui/WxText.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace numedit {
XmlRegistrar<NumEdit, FEditXmlHandler> g_numEditRegistrar("NumEdit");
XmlRegistrar<FloatEdit, FEditXmlHandler> g_floatEditRegistrar("FloatEdit");

// Rows stand in the order of kUnits, because Attach pairs the choice's items with that table by
// position. It also overwrites the zeros with the seconds per unit.
const EnumItem kDurationUnitNames[] = {{0, 11998}, {0, 11999}, {0, 12000}, {0, 12001}, {0, 12002}};
EnumChoiceXmlRegistrar<unsigned long> g_durationUnitsRegistrar("EnumChoiceDurationUnits",
                                                                MakeEnumTable(kDurationUnitNames));

// Ascending order matters: SetSeconds keeps the last unit that divides the value, which is then
// the largest.
const struct {
    uint32_t bit;
    int32_t seconds;
} kUnits[] = {{1, 1}, {2, 60}, {4, 3600}, {8, 86400}, {16, 604800}};

// Zero-padded to the width after the sign, as "%0*" pads.
std::string PadNumber(std::string digits, int width)
{
    // The zeros go in behind a minus sign: "-5" at width 4 becomes "-005".
    size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
    if (width > 0 && digits.size() < size_t(width))
        digits.insert(sign, size_t(width) - digits.size(), '0');
    return digits;
}
} // namespace numedit

// ---- NumEdit -----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(NumEdit, FEdit)
    EVT_KILL_FOCUS(NumEdit::OnLeaveField)
wxEND_EVENT_TABLE()

void NumEdit::Setup(bool required, int32_t minimum, int32_t maximum, int maxLength, int width)
{
    FEdit::Setup(required, true, maxLength);
    m_minimum = minimum;
    m_maximum = maximum;
    m_width = width;
}

void NumEdit::SetLimits(int32_t minimum, int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void NumEdit::SetNumber(long n)
{
    n = std::max(long(m_minimum), std::min(n, long(m_maximum)));
    SetText(Format("%0*ld", m_width, n));
}

// Base 10 is fixed so that zero-padded text such as "010" reads as 10, not as octal. Too large a
// number saturates instead of wrapping.
long NumEdit::GetNumber() const { return strtol(GetText().c_str(), nullptr, 10); }

bool NumEdit::Validate()
{
    if (!IsEnabled())
        return true;
    long n = GetNumber();
    if (n >= m_minimum && n <= m_maximum)
        return true;
    MessageBoxMsg(nullptr, wxOK | wxICON_WARNING, 0, 11166, int(m_minimum), int(m_maximum));
    SetFocus();
    return false;
}

void NumEdit::OnLeaveField(wxFocusEvent&)
{
    // Not passed on: a number edit sends no leave notice of its own.
    if (m_width <= 0)
        return;
    // An out-of-range number is left as typed: SetNumber would clamp it silently and Validate
    // could no longer report it.
    long n = GetNumber();
    if (n >= m_minimum && n <= m_maximum)
        SetNumber(n);
}

// ---- FloatEdit ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FloatEdit, FEdit)
    EVT_KILL_FOCUS(FloatEdit::OnLeaveField)
wxEND_EVENT_TABLE()

void FloatEdit::Setup(bool required, double minimum, double maximum, int maxLength, int width)
{
    FEdit::Setup(required, true, maxLength);
    m_minimum = minimum;
    m_maximum = maximum;
    m_width = width;
}

void FloatEdit::SetNumber(double n)
{
    n = std::max(m_minimum, std::min(n, m_maximum));
    char buf[64];
    // The locale plays no part, so GetNumber can read the text back. Six significant digits are
    // kept: 0.1234567 is shown as 0.123457.
    auto result = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 6);  // "%g"
    SetText(numedit::PadNumber(std::string(buf, result.ptr), m_width));
}

double FloatEdit::GetNumber() const
{
    std::string text = GetText();
    const char* begin = text.c_str();
    if (*begin == '+')
        ++begin;
    // Only a decimal number counts: "nan" would pass every limit test, "inf" no
    // setting can hold.
    const char* digits = *begin == '-' ? begin + 1 : begin;
    if (!isdigit(static_cast<unsigned char>(*digits)) && *digits != '.')
        return 0;
    double n = 0;
    // Trailing text is ignored, so "2.5 mm" gives 2.5; a number beyond double's range, such as
    // "1e999", sets ec and gives 0.
    if (std::from_chars(begin, text.c_str() + text.size(), n).ec != std::errc())
        return 0;
    return n;
}

bool FloatEdit::Validate()
{
    if (!IsEnabled())
        return true;
    double n = GetNumber();
    if (!(m_minimum > n) && !(n > m_maximum))
        return true;
    MessageBoxMsg(nullptr, wxOK | wxICON_WARNING, 0, 11997, m_minimum, m_maximum);
    SetFocus();
    return false;
}

void FloatEdit::OnLeaveField(wxFocusEvent&)
{
    if (m_width <= 0)
        return;
    double n = GetNumber();
    if (!(m_minimum > n) && !(n > m_maximum))
        SetNumber(n);
}

NumEdit* SetupNumEdit(wxWindow* window, int id, bool required, int32_t minimum, int32_t maximum, int maxLength,
                      int width)
{
    auto* edit = window ? dynamic_cast<NumEdit*>(window->FindWindow(id)) : nullptr;
    if (edit)
        edit->Setup(required, minimum, maximum, maxLength, width);
    return edit;
}

FloatEdit* SetupFloatEdit(wxWindow* window, int id, bool required, double minimum, double maximum, int maxLength,
                          int width)
{
    auto* edit = window ? dynamic_cast<FloatEdit*>(window->FindWindow(id)) : nullptr;
    if (edit)
        edit->Setup(required, minimum, maximum, maxLength, width);
    return edit;
}

// ---- DurationControl ---------------------------------------------------------------

void DurationControl::Attach(wxWindow* window, int numberId, int unitChoiceId)
{
    m_number = SetupNumEdit(window, numberId, false, 0, m_maximumSeconds, 0, 0);
    m_units = dynamic_cast<FChoice*>(window->FindWindow(unitChoiceId));
    unsigned index = 0;
    for (const auto& unit : numedit::kUnits) {
        if (index >= m_units->GetCount())
            break;
        // Delete moves the later items up, so the index advances past kept units only. With bits 2
        // and 4 allowed, seconds go from position 0, minutes take 0, hours take 1, and days and
        // weeks go from 2.
        if (m_allowedUnits & unit.bit)
            m_units->SetClientData(index++, reinterpret_cast<void*>(ItemValue(unit.seconds)));
        else
            m_units->Delete(index);
    }
    m_units->SetSelection(0);
}

long DurationControl::GetSeconds() const { return m_number->GetNumber() * long(m_units->GetSelectedItemData()); }

void DurationControl::SetSeconds(int32_t seconds)
{
    int32_t unit = 0;
    int position = -1, chosen = 0;
    for (const auto& u : numedit::kUnits) {
        if (!(m_allowedUnits & u.bit))
            continue;
        ++position;
        // The first allowed unit is taken unconditionally, which keeps the divisions below from
        // dividing by 0. With all units allowed, 7200 is shown as 2 hours; with minutes and hours,
        // 90 is divided by neither and becomes 1 minute.
        if (unit == 0 || seconds % u.seconds == 0) {
            unit = u.seconds;
            chosen = position;
        }
    }
    // Limits go first, because SetNumber clamps to those in force, which may belong to another
    // unit.
    m_number->SetLimits(0, m_maximumSeconds / unit);
    m_number->SetNumber(seconds / unit);
    m_units->SetSelection(chosen);
}

void DurationControl::OnUnitChanged()
{
    long unit = long(m_units->GetSelectedItemData());
    // A maximum of 86400 seconds allows 24 in hours. The typed number itself is not converted.
    if (unit > 0)
        m_number->SetLimits(0, int32_t(m_maximumSeconds / unit));
}
