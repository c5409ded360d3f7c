/*
 * Shows and edits how a folder's headers and bodies are purged. PurgeRulePair looks up both
 * choices on the page and binds each one to a value and an amount in the record; its Load, Save,
 * Enable and ApplyPreset then go to whichever choices were found. Load fills the controls but
 * leaves the amount field enabled or disabled as it was, so Enable has to follow for the loaded
 * row to count. Page, descriptor and record are kept by address or reference and must outlive the
 * controls' use of them.
 */
#include "ui/options/PurgeControl.h"

#include "base/UiStrings.h"
#include "store/PurgeModes.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/ControlPanel.h"
#include "ui/resources/XmlHandlers.h"

namespace purgecontrol {

// Rows {text, value, takes an amount}, in the order the choices list them. Each text
// says what its value does.
const PurgeRow kSumRows[] = {{10557, PurgeValue(HeaderPurgeMode::AtOnce), false},
                             {10558, PurgeValue(HeaderPurgeMode::AfterAge), true},
                             {10559, PurgeValue(HeaderPurgeMode::WhenUnavailable), false},
                             {12384, PurgeValue(HeaderPurgeMode::Never), false}};
const PurgeRow kBodRows[] = {{10560, PurgeValue(BodyPurgeMode::AtOnce), false},
                             {10561, PurgeValue(BodyPurgeMode::StripBody), false},
                             {10562, PurgeValue(BodyPurgeMode::AfterAge), true},
                             {10563, PurgeValue(BodyPurgeMode::Never), false}};

XmlRegistrar<SumPurgeControl, FChoiceXmlHandler> g_sum("SumPurgeControl");
XmlRegistrar<BodPurgeControl, FChoiceXmlHandler> g_bod("BodPurgeControl");

} // namespace purgecontrol

SumPurgeControl::SumPurgeControl() : PurgeControl(purgecontrol::kSumRows, std::size(purgecontrol::kSumRows)) {}

BodPurgeControl::BodPurgeControl() : PurgeControl(purgecontrol::kBodRows, std::size(purgecontrol::kBodRows)) {}

PurgeControl::PurgeControl(const PurgeRow* rows, size_t count) : m_rows(rows), m_count(count)
{
    // Bound on the choice itself, so it runs before the event travels up to the page.
    wxEvtHandler::Bind(wxEVT_CHOICE, &PurgeControl::OnSelChanged, this);
}

void PurgeControl::OnCreated()
{
    // Texts go in by table order because the selection index is later used as an index into
    // m_rows.
    for (size_t i = 0; i < m_count; ++i)
        Append(AnsiToWx(Resources::GetString(m_rows[i].textId)));
    SetSize(GetBestSize());
}

void PurgeControl::BindTo(ControlPanel& page, const PurgeDescriptor& descriptor, GroupPropsBase& record,
                          int valueOffset, int amountOffset)
{
    m_page = &page;
    m_descriptor = &descriptor;
    m_record = &record;
    m_valueOffset = valueOffset;
    m_amountOffset = amountOffset;
    m_amount = page.FindControlOf<NumEdit>(descriptor.amountId);
    // 32767 is the most the field takes, so the number fits the 16 bits that SaveValue writes.
    if (m_amount)
        m_amount->Setup(false, 0, 32767, 6, 0);
}

void PurgeControl::SelectValue(uint16_t value)
{
    // Row 0 stays chosen for an unknown value, and SaveValue would then write that row's value in
    // its place.
    int row = 0;
    for (size_t i = 0; i < m_count; ++i)
        if (m_rows[i].value == value) {
            row = int(i);
            break;
        }
    SetSelection(row);
}

uint16_t PurgeControl::GetSelectedValue() const
{
    int row = GetSelection();
    // No selection is -1 and reads as row 0.
    return m_rows[row >= 0 && size_t(row) < m_count ? size_t(row) : 0].value;
}

bool PurgeControl::SelectedTakesAmount() const
{
    int row = GetSelection();
    return row >= 0 && size_t(row) < m_count && m_rows[row].takesAmount;
}

void PurgeControl::LoadValue()
{
    SelectValue(m_record->Get16(size_t(m_valueOffset)));
    if (m_amount)
        m_amount->SetNumber(m_record->Get16(size_t(m_amountOffset)));
}

void PurgeControl::SaveValue()
{
    // The amount is stored even if the selected row takes none, so it is still there when the user
    // goes back to a row that does.
    m_record->Set16(size_t(m_valueOffset), GetSelectedValue());
    if (m_amount)
        m_record->Set16(size_t(m_amountOffset), uint16_t(m_amount->GetNumber()));
}

void PurgeControl::EnableAll(bool on)
{
    // Remembered so that a later change of row cannot enable the amount field while the whole
    // group is off.
    m_on = on;
    Enable(on);
    EnableAmount();
    m_page->EnableControl(m_descriptor->companion1, on);
    m_page->EnableControl(m_descriptor->companion2, on);
}

void PurgeControl::EnableAmount()
{
    if (!m_amount)
        return;
    bool enable = m_on && SelectedTakesAmount();
    // Focus leaves the field before it is disabled, since a disabled window gets no keys.
    if (!enable && wxWindow::FindFocus() == m_amount)
        SetFocus();
    m_amount->Enable(enable);
}

void PurgeControl::ApplyPreset(int n)
{
    // n has to be 0 to 3, the range of the preset array.
    const PurgePreset& preset = m_descriptor->presets[n];
    SelectValue(preset.value);
    if (preset.amount != 0 && m_amount)
        m_amount->SetNumber(preset.amount);
    EnableAmount();
}

void PurgeControl::OnSelChanged(wxCommandEvent& event)
{
    EnableAmount();
    event.Skip(); // the page marks the dialog changed
}

// ---- PurgeRulePair

PurgeRulePair::PurgeRulePair(ControlPanel& page, const PurgePairDescriptor& descriptor, GroupPropsBase& record)
    : m_page(page), m_descriptor(descriptor), m_header(page.FindControlOf<PurgeControl>(descriptor.header.choiceId)),
      m_body(page.FindControlOf<PurgeControl>(descriptor.body.choiceId))
{
    if (m_header)
        m_header->BindTo(page, descriptor.header, record, descriptor.headerValue, descriptor.headerAmount);
    if (m_body)
        m_body->BindTo(page, descriptor.body, record, descriptor.bodyValue, descriptor.bodyAmount);
}

void PurgeRulePair::Load()
{
    for (PurgeControl* control : {m_header, m_body})
        if (control)
            control->LoadValue();
}

void PurgeRulePair::Save()
{
    for (PurgeControl* control : {m_header, m_body})
        if (control)
            control->SaveValue();
}

void PurgeRulePair::Enable(bool on)
{
    m_page.EnableControl(m_descriptor.groupId, on);
    for (PurgeControl* control : {m_header, m_body})
        if (control)
            control->EnableAll(on);
}

void PurgeRulePair::ApplyPreset(int n)
{
    for (PurgeControl* control : {m_header, m_body})
        if (control)
            control->ApplyPreset(n);
}
