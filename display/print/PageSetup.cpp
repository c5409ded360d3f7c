/*
 * Lets the user edit the print settings in a modal dialog, with margins stored in hundredths of an
 * inch whichever unit is shown. A menu command registered at start-up constructs NewsPageSetupDlg,
 * whose constructor loads the layout, gives each margin edit a MarginValidator and runs the dialog
 * to its end. Parameters reach the controls through TransferDataToWindow and return through
 * TransferDataFromWindow, which commits them once the controls have been read. Validate has to
 * pass before that return trip, because the margin transfer clamps its number and does not report
 * a text it could not parse.
 */
#include "display/print/PageSetup.h"

#include "base/XError.h"
#include "base/UiStrings.h"
#include "shell/app/AppCommands.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/frame/MainWin.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include <wx/checkbox.h>
#include <wx/textctrl.h>

namespace pagesetup {

// Controls of the layout.
enum {
    kUnitLabel = 7718,
    kLeftEdit = 7719,
    kTopEdit = 7720,
    kRightEdit = 7721,
    kBottomEdit = 7722,
    kPageBreakBox = 7723,
    kFieldModeBox = 7727,
    kFieldListEdit = 7731,
    kRawCheck = 7732,
    kFieldsGroup = 7733,
};
constexpr int kHelpId = 20241;
constexpr size_t kFieldListLimit = 200;
// A whole part longer than this is no margin of any paper.
constexpr size_t kMaxWholeDigits = 6;
constexpr uint32_t kMarginTooLarge = 11153;
constexpr uint32_t kInchesLabel = 11587;
constexpr uint32_t kMillimetresLabel = 11588;

Units UserUnits()
{
    // The measurement system of the environment, in a locale object of its own so
    // that the program's locale stays as it is.
    locale_t measurement = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
    // Without a usable locale the margins are shown in inches.
    if (!measurement)
        return kInches;
    // The item is a single byte, not readable text, and 1 means metric. The string belongs to the
    // locale object, so it is examined before freelocale.
    const char* system = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, measurement);
    const bool metric = system && system[0] == 1;
    freelocale(measurement);
    return metric ? kMillimetres : kInches;
}

// The remainder is padded to two digits, so 5 becomes "0.05" and 125 becomes "1.25".
std::string FormatHundredths(uint32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u", value / 100, value % 100);
    return text;
}

// Works in integers throughout, so no rounding enters: "1.5" gives 150 and "1.255" gives 125. A
// text without digits gives 0 and counts as valid. On a false return the value is 0.
bool ParseHundredths(const std::string& text, uint32_t& value)
{
    value = 0;
    if (text.find('-') != std::string::npos)
        return false;
    size_t at = 0;
    // The cast matters because isspace and isdigit are undefined for negative char values.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    size_t digits = 0;
    uint32_t whole = 0;
    while (at + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[at + digits]))) {
        // Checked before a seventh digit is added, so the whole part stays at 999999 or less and
        // whole * 100 + fraction fits in 32 bits. Leading zeros count as digits too.
        if (digits == kMaxWholeDigits)
            return false;
        whole = whole * 10 + uint32_t(text[at + digits] - '0');
        ++digits;
    }
    uint32_t fraction = 0;
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        // Two characters after the point at most; one digit counts as tenths.
        const std::string decimals = text.substr(point + 1, 2);
        fraction = uint32_t(std::max(0, std::atoi(decimals.c_str())));
        // "5" means five tenths and becomes 50, while "05" stays 5.
        if (decimals.size() == 1)
            fraction *= 10;
    }
    value = whole * 100 + fraction;
    return true;
}

std::string MarginText(int32_t stored, Units units)
{
    // A negative stored margin is shown as 0, which also keeps the cast to unsigned from producing
    // a huge number.
    uint32_t v = uint32_t(std::max<int32_t>(0, stored));
    if (units == kMillimetres) {
        // A hundredth of an inch is a quarter of a millimetre, so several millimetre
        // values are stored as the same number: 25 mm as 98, which is 24.89 mm. The
        // whole or half millimetre stored as that number is shown, as it was typed;
        // otherwise the exact value.
        const uint32_t exact = uint32_t((uint64_t(v) * 254 + 5) / 10);
        uint32_t shown = exact;
        // Whole millimetres are tried before halves. Stored 98 gives exact 2489; the nearest whole
        // value 2500 stores as 98 again, so "25.00" is shown. Stored 49 gives exact 1245; 1200 and
        // 1300 store as 47 and 51, so the half step is tried and 1250, which stores as 49, is
        // shown as "12.50".
        for (uint32_t step : {100u, 50u}) {
            const uint32_t below = exact / step * step;
            const uint32_t nearest = exact - below <= below + step - exact ? below : below + step;
            const uint32_t other = nearest == below ? below + step : below;
            if (StoredMargin(nearest, kMillimetres) == int32_t(v)) {
                shown = nearest;
                break;
            }
            if (StoredMargin(other, kMillimetres) == int32_t(v)) {
                shown = other;
                break;
            }
        }
        v = shown;
    }
    // The same limits apply in MarginValidator, so an oversized stored margin appears as a number
    // that Validate accepts.
    v = std::min(v, units == kMillimetres ? kMaxMillimetres : kMaxInches);
    return FormatHundredths(v);
}

int32_t StoredMargin(uint32_t value, Units units)
{
    // The 5 makes up for the tenth that MarginText drops when it computes the exact value. For
    // 2489 the sum is 24895 and the result 98; without the 5 it would be 24890 / 254, which is 97,
    // and the margin would shrink on being saved unchanged. Apart from that the division rounds
    // down.
    if (units == kMillimetres)
        return int32_t((uint64_t(value) * 10 + 5) / 254);
    return int32_t(value);
}

wxWindow* MainWindow()
{
    auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp);
    return app ? app->GetMainWin() : nullptr;
}

const EnumItem kPrintFF[] = {{0, 7724}, {1, 7725}, {2, 7726}};
const EnumItem kPrintFieldMode[] = {{0, 7728}, {1, 7729}, {2, 7730}};

EnumRadioBoxXmlRegistrar<PRINTFF> g_printFF("EnumRadioBoxPrintFF", MakeEnumTable(kPrintFF));
EnumRadioBoxXmlRegistrar<PRINTFIELDMODE> g_printFieldMode("EnumRadioBoxPrintFieldMode", MakeEnumTable(kPrintFieldMode));

} // namespace pagesetup

// ---- the margin edits -----------------------------------------------------------------------

MarginValidator::MarginValidator(pagesetup::Units units, ParamId paramId)
    : wxTextValidator(wxFILTER_NUMERIC),
      m_units(units),
      m_maximum(units == pagesetup::kMillimetres ? pagesetup::kMaxMillimetres : pagesetup::kMaxInches),
      m_paramId(paramId)
{
}

// SetValidator keeps a clone, not the object passed in, so a field added to this class has to be
// copied here as well.
MarginValidator::MarginValidator(const MarginValidator& other)
    : wxTextValidator(other), m_units(other.m_units), m_maximum(other.m_maximum), m_paramId(other.m_paramId)
{
}

std::string MarginValidator::EditText() const
{
    auto* edit = dynamic_cast<wxTextCtrl*>(GetWindow());
    return edit ? WxToAnsi(edit->GetValue()) : std::string();
}

bool MarginValidator::TransferToWindow()
{
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetWindow()))
        edit->ChangeValue(AnsiToWx(pagesetup::MarginText(GetParamInt(m_paramId), m_units)));
    return true;
}

bool MarginValidator::TransferFromWindow()
{
    uint32_t value = 0;
    pagesetup::ParseHundredths(EditText(), value);
    // The limit is in the displayed unit, so it is applied before the conversion to hundredths of
    // an inch. The parameter is only set here; the dialog commits it later.
    SetParamInt(m_paramId, pagesetup::StoredMargin(std::min(value, m_maximum), m_units));
    return true;
}

bool MarginValidator::Validate(wxWindow*)
{
    uint32_t value = 0;
    if (pagesetup::ParseHundredths(EditText(), value) && value <= m_maximum)
        return true;
    // The message names the limit in the displayed unit, and the focus then goes back to the edit
    // at fault.
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, pagesetup::kMarginTooLarge,
                  pagesetup::FormatHundredths(m_maximum).c_str());
    if (wxWindow* edit = GetWindow())
        edit->SetFocus();
    return false;
}

// ---- the dialog -------------------------------------------------------------------------------

NewsPageSetupDlg::NewsPageSetupDlg() : FDialog(pagesetup::kHelpId)
{
    using namespace pagesetup;
    Load(MainWindow(), "DLG_PAGESETUP", kHelpId);
    const Units units = UserUnits();
    SetControlTextRes(kUnitLabel, units == kMillimetres ? kMillimetresLabel : kInchesLabel);
    const std::pair<int, ParamId> edits[] = {{kLeftEdit, PRM_Print_LeftMargin},
                                             {kTopEdit, PRM_Print_TopMargin},
                                             {kRightEdit, PRM_Print_RightMargin},
                                             {kBottomEdit, PRM_Print_BottomMargin}};
    // The validators have to be attached before RunModal, since filling the dialog goes through
    // them.
    for (const auto& [id, param] : edits)
        if (wxWindow* edit = FindControl(id))
            edit->SetValidator(MarginValidator(units, param));
    if (auto* list = FindControlOf<wxTextCtrl>(kFieldListEdit))
        list->SetMaxLength(kFieldListLimit);
    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateEnabling(); }, kFieldModeBox);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabling(); }, kRawCheck);
    // The dialog has already closed when the constructor returns. Because the modal loop runs
    // inside the constructor, overrides in a class derived from this one would not be reached.
    m_result = RunModal();
}

// Calls one transfer step on the four margin validators and stops at the first that returns false.
// The call through the member pointer is virtual, so &wxValidator::TransferToWindow ends up in
// MarginValidator.
bool NewsPageSetupDlg::RunMarginValidators(bool (wxValidator::*step)())
{
    // The margin edits sit inside a box, where the dialog's own walk over its
    // children does not reach.
    for (int id : {pagesetup::kLeftEdit, pagesetup::kTopEdit, pagesetup::kRightEdit, pagesetup::kBottomEdit})
        if (wxWindow* edit = FindControl(id); edit && edit->GetValidator())
            if (!(edit->GetValidator()->*step)())
                return false;
    return true;
}

// Has a loop of its own because wxValidator::Validate takes a parent window and does not fit the
// signature RunMarginValidators expects. Margins are checked first, and a refused one ends the
// check, so the user gets one message at a time.
bool NewsPageSetupDlg::Validate()
{
    for (int id : {pagesetup::kLeftEdit, pagesetup::kTopEdit, pagesetup::kRightEdit, pagesetup::kBottomEdit})
        if (wxWindow* edit = FindControl(id); edit && edit->GetValidator())
            if (!edit->GetValidator()->Validate(this))
                return false;
    return FDialog::Validate();
}

bool NewsPageSetupDlg::TransferDataToWindow()
{
    using namespace pagesetup;
    if (!FDialog::TransferDataToWindow() || !RunMarginValidators(&wxValidator::TransferToWindow))
        return false;
    SetCheck(kRawCheck, GetParamInt(PRM_Print_Raw) != 0);
    if (FRadioBox* fields = FRadioBox::Find(this, kFieldModeBox))
        fields->SelectValue(GetParamInt(PRM_Print_Fields));
    if (auto* list = FindControlOf<wxTextCtrl>(kFieldListEdit)) {
        list->SetMaxLength(kFieldListLimit);
        list->ChangeValue(AnsiToWx(GetParamString(PRM_Print_FieldList)));
    }
    if (FRadioBox* breaks = FRadioBox::Find(this, kPageBreakBox))
        breaks->SelectValue(GetParamInt(PRM_Print_PageBreaks));
    // Comes last because it reads the raw check box and the field mode set above.
    UpdateEnabling();
    return true;
}

bool NewsPageSetupDlg::TransferDataFromWindow()
{
    using namespace pagesetup;
    if (!FDialog::TransferDataFromWindow() || !RunMarginValidators(&wxValidator::TransferFromWindow))
        return false;
    SetParamInt(PRM_Print_Raw, GetCheck(kRawCheck) ? 1 : 0);
    // A negative value means no choice is selected; the stored parameter is then left as it is.
    if (FRadioBox* fields = FRadioBox::Find(this, kFieldModeBox); fields && fields->GetSelectedValue() >= 0)
        SetParamInt(PRM_Print_Fields, fields->GetSelectedValue());
    if (HasControl(kFieldListEdit))
        SetParamString(PRM_Print_FieldList, GetControlText(kFieldListEdit));
    if (FRadioBox* breaks = FRadioBox::Find(this, kPageBreakBox); breaks && breaks->GetSelectedValue() >= 0)
        SetParamInt(PRM_Print_PageBreaks, breaks->GetSelectedValue());
    // Reached only after the base class and all margin transfers succeeded.
    CommitParams();
    return true;
}

void NewsPageSetupDlg::UpdateEnabling()
{
    using namespace pagesetup;
    const bool raw = GetCheck(kRawCheck);
    FRadioBox* fields = FRadioBox::Find(this, kFieldModeBox);
    // Raw printing forces mode 2, every field line, and that is also what gets saved. Clearing the
    // check box enables the choices again but leaves 2 selected; the earlier mode is not brought
    // back.
    if (raw && fields)
        fields->SelectValue(2);
    EnableControl(kFieldsGroup, !raw);
    EnableControl(kFieldModeBox, !raw);
    // The field list can be edited only in mode 1, the one mode that uses it.
    EnableControl(kFieldListEdit, !raw && fields && fields->GetSelectedValue() == 1);
}

// ---- the page setup command ---------------------------------------------------------------

namespace pagesetup {

class PrinterEvtHandler : public GlobalCmdEvtHandler {
public:
    PrinterEvtHandler()
    {
        // Constructing the local object runs the whole dialog; it is destroyed when the handler
        // returns.
        Bind(wxEVT_MENU, [](wxCommandEvent&) { NewsPageSetupDlg dialog; }, CM_PAGESETUP);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_PAGESETUP);
    }
};

// After the filter windows and before the group directory in the start-up order.
struct PrinterRegistration {
    PrinterRegistration()
    {
        // Only the maker is registered during static initialisation; the handler itself is created
        // when the maker is called.
        RegisterGlobalCmdHandlerMaker(13, []() -> GlobalCmdEvtHandler* { return new PrinterEvtHandler; });
    }
} g_printerRegistration;

} // namespace pagesetup
