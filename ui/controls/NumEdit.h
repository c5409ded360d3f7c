// Number edits with limits, a duration as a number and a unit, and choices bound to
// a table of enumeration values.
#pragma once

#include "ui/controls/Controls.h"

#include <cstdint>
#include <limits>

// A whole number between limits, optionally zero-padded to a width. Out-of-range
// input is refused when the dialog validates: one message, the focus in the field.
class NumEdit : public FEdit {
public:
    void Setup(bool required, int32_t minimum, int32_t maximum, int maxLength, int width);
    void SetLimits(int32_t minimum, int32_t maximum);
    // Shows the number clamped to the limits.
    void SetNumber(long n);
    // The leading decimal number of the text; 0 without one.
    long GetNumber() const;
    bool Validate() override;

private:
    void OnLeaveField(wxFocusEvent& event);

    int32_t m_minimum = std::numeric_limits<int32_t>::min();
    int32_t m_maximum = std::numeric_limits<int32_t>::max();
    int m_width = 0;

    wxDECLARE_EVENT_TABLE();
};

class FloatEdit : public FEdit {
public:
    void Setup(bool required, double minimum, double maximum, int maxLength, int width);
    void SetNumber(double n);
    // The leading decimal number of the text, read the same in every locale; 0
    // without one.
    double GetNumber() const;
    bool Validate() override;

private:
    void OnLeaveField(wxFocusEvent& event);

    double m_minimum = std::numeric_limits<double>::lowest();
    double m_maximum = std::numeric_limits<double>::max();
    int m_width = 0;

    wxDECLARE_EVENT_TABLE();
};

NumEdit* SetupNumEdit(wxWindow* window, int id, bool required, int32_t minimum, int32_t maximum, int maxLength,
                      int width);
FloatEdit* SetupFloatEdit(wxWindow* window, int id, bool required, double minimum, double maximum, int maxLength,
                          int width);

// A number edit paired with a choice of time units ("EnumChoiceDurationUnits":
// seconds, minutes, hours, days, weeks); the allowed units are bits 1, 2, 4, 8, 16
// and at least one must be allowed.
class DurationControl {
public:
    DurationControl(uint32_t allowedUnits, int32_t maximumSeconds)
        : m_allowedUnits(allowedUnits), m_maximumSeconds(maximumSeconds)
    {
    }
    void Attach(wxWindow* window, int numberId, int unitChoiceId);
    long GetSeconds() const;
    // Shown in the largest allowed unit that divides the seconds.
    void SetSeconds(int32_t seconds);
    // The owner calls it when the unit changes: the limits follow the unit.
    void OnUnitChanged();

private:
    uint32_t m_allowedUnits;
    int32_t m_maximumSeconds;
    NumEdit* m_number = nullptr;
    FChoice* m_units = nullptr;
};

// A choice that lists a table's values by their UI strings.
template <class E>
class EnumChoice : public FChoice {
public:
    EnumChoice() = default;
    explicit EnumChoice(EnumItemTable table) : m_table(table) {}
    void OnCreated() override
    {
        AppendEnumTable(m_table);
        SetSize(GetBestSize());
    }
    void SelectEnum(E value) { SelectItemData(ItemValue(value)); }
    E GetSelectedEnum() const { return E(GetSelectedItemData()); }

private:
    EnumItemTable m_table;
};

template <class E>
class EnumChoiceXmlRegistrar : public XmlRegistrar<EnumChoice<E>, FChoiceXmlHandler> {
public:
    EnumChoiceXmlRegistrar(const wxString& className, EnumItemTable table)
        : XmlRegistrar<EnumChoice<E>, FChoiceXmlHandler>(className), m_table(table)
    {
    }
    wxObject* CreateObject() const override { return new EnumChoice<E>(m_table); }

private:
    EnumItemTable m_table;
};
