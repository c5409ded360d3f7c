// The purge choices of the folder property pages: a choice of how headers or bodies
// are purged, with an amount field (days or messages) that only some rows take.
// Layouts name them "SumPurgeControl" (headers) and "BodPurgeControl" (bodies).
#pragma once

#include "store/GroupProps.h"
#include "ui/controls/Controls.h"

#include <cstddef>
#include <cstdint>

class ControlPanel;
class NumEdit;

struct PurgeRow {
    uint32_t textId;
    uint16_t value;
    bool takesAmount;
};

// Amount 0 leaves the amount field as it is.
struct PurgePreset {
    uint16_t value;
    uint16_t amount;
};

// One choice on its page: two companion controls (enabled with the choice), the
// choice, the amount field and the four presets.
struct PurgeDescriptor {
    int companion1;
    int choiceId;
    int companion2;
    int amountId;
    PurgePreset presets[4];
};

class PurgeControl : public FChoice {
public:
    PurgeControl(const PurgeRow* rows, size_t count);

    // The rows' texts, in table order.
    void OnCreated() override;

    // Binds the choice to the record's 16-bit value and amount and sets up the
    // amount field (0 to 32767).
    void BindTo(ControlPanel& page, const PurgeDescriptor& descriptor, GroupPropsBase& record, int valueOffset,
                int amountOffset);
    // The row of the value (the first row when none has it).
    void SelectValue(uint16_t value);
    uint16_t GetSelectedValue() const;
    bool SelectedTakesAmount() const;
    void LoadValue();
    void SaveValue();
    // The choice and its companions; the amount field only when the row takes one.
    void EnableAll(bool on);
    void ApplyPreset(int n);
    NumEdit* GetAmountField() const { return m_amount; }

private:
    void OnSelChanged(wxCommandEvent& event);
    void EnableAmount();

    const PurgeRow* m_rows;
    size_t m_count;
    ControlPanel* m_page = nullptr;
    const PurgeDescriptor* m_descriptor = nullptr;
    GroupPropsBase* m_record = nullptr;
    int m_valueOffset = 0;
    int m_amountOffset = 0;
    NumEdit* m_amount = nullptr;
    bool m_on = true;
};

class SumPurgeControl : public PurgeControl {
public:
    SumPurgeControl();
};

class BodPurgeControl : public PurgeControl {
public:
    BodPurgeControl();
};

// A header choice and a body choice under one group control, bound to four fields.
struct PurgePairDescriptor {
    int groupId;
    PurgeDescriptor header;
    PurgeDescriptor body;
    int headerValue, headerAmount, bodyValue, bodyAmount;
};

class PurgeRulePair {
public:
    PurgeRulePair(ControlPanel& page, const PurgePairDescriptor& descriptor, GroupPropsBase& record);
    void Load();
    void Save();
    void Enable(bool on);
    void ApplyPreset(int n);
    PurgeControl* Header() const { return m_header; }
    PurgeControl* Body() const { return m_body; }

private:
    ControlPanel& m_page;
    const PurgePairDescriptor& m_descriptor;
    PurgeControl* m_header;
    PurgeControl* m_body;
};
