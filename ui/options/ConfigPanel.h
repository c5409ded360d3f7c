// Option pages bound to program parameters by a constant table. Values never go
// straight between a parameter and a control: they pass through the value store of
// the dialog (ConfigDlgBase), keyed by control id, so a page's window can come and go
// while the user moves between pages, and nothing reaches the parameters before OK
// or Apply.
//
//   LoadControls   parameter → store      (every page, when the dialog loads)
//   UpdateControls store → control        (when the page's window is made)
//   CheckData      control → store        (when the page is left, or on OK/Apply)
//   SaveControls   store → parameter      (every page, on OK/Apply)
#pragma once

#include "settings/Params.h"
#include "ui/options/OptionsPanel.h"

#include <cstdint>
#include <string>

class ConfigDlgBase;
class ConfigPanel;
class ConfigPanelCopier;

// One row of a page's table; a row without a copier ends the table.
struct ConfigPanelBinding {
    const ConfigPanelCopier* copier;
    ParamId param;
    int32_t control;  // also the row's key in the value store
    // Text rows: the maximum length (0: none); number rows: the minimum.
    int32_t limit1;
    // Text rows: non-zero trims surrounding blanks; number rows: the maximum.
    int32_t limit2;
    // A change of the control makes the page run UpdateEnabling.
    bool refresh;
};

// Knows one kind of control. The eight kinds below exist once each.
class ConfigPanelCopier {
public:
    virtual void ParamToValue(ConfigPanel& page, const ConfigPanelBinding& row) const = 0;
    virtual void ValueToParam(ConfigPanel& page, const ConfigPanelBinding& row) const = 0;
    virtual void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const = 0;
    virtual void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const = 0;

protected:
    ~ConfigPanelCopier() = default;
};

// A check box: the boolean value.
extern const ConfigPanelCopier& CheckBoxConfigPanelCopier;
// An FEdit: the text, trimmed when the row asks for it.
extern const ConfigPanelCopier& FEditConfigPanelCopier;
// A password edit: the text, never trimmed, stored scrambled.
extern const ConfigPanelCopier& PasswordConfigPanelCopier;
// A NumEdit over an integer or a number parameter: shown clamped to the row's limits,
// read back as typed (the edit's own check refuses a number outside them).
extern const ConfigPanelCopier& IntEditConfigPanelCopier;
extern const ConfigPanelCopier& LongEditConfigPanelCopier;
// An FChoice by item value (0 with nothing selected), an FRadioBox by item value (-1
// with nothing selected; an unmapped value shows the first item) and an FListBox by
// index (-1 with nothing selected).
extern const ConfigPanelCopier& FChoiceConfigPanelCopier;
extern const ConfigPanelCopier& FRadioBoxConfigPanelCopier;
extern const ConfigPanelCopier& FListBoxConfigPanelCopier;

// Rows of the common kinds, for the pages' tables.
namespace binding {
inline ConfigPanelBinding Check(ParamId param, int id, bool refresh = false)
{
    return {&CheckBoxConfigPanelCopier, param, id, 0, 0, refresh};
}
inline ConfigPanelBinding Edit(ParamId param, int id, int maxLength, bool trim = false)
{
    return {&FEditConfigPanelCopier, param, id, maxLength, trim ? 1 : 0, false};
}
inline ConfigPanelBinding Int(ParamId param, int id, int minimum, int maximum)
{
    return {&IntEditConfigPanelCopier, param, id, minimum, maximum, false};
}
inline ConfigPanelBinding Long(ParamId param, int id, int minimum, int maximum)
{
    return {&LongEditConfigPanelCopier, param, id, minimum, maximum, false};
}
inline ConfigPanelBinding Choice(ParamId param, int id, bool refresh = false)
{
    return {&FChoiceConfigPanelCopier, param, id, 0, 0, refresh};
}
inline ConfigPanelBinding Radio(ParamId param, int id, bool refresh = false)
{
    return {&FRadioBoxConfigPanelCopier, param, id, 0, 0, refresh};
}
inline ConfigPanelBinding End() { return {nullptr, PRM_Null, 0, 0, 0, false}; }
} // namespace binding

class ConfigPanel : public OptionsPanel {
public:
    // The table is borrowed; null for a page without bindings.
    ConfigPanel(const char* layoutName, int helpId, int pageId, const ConfigPanelBinding* table);

    void LoadControls() override;
    void SaveControls() override;
    // The table, then UpdateEnabling.
    void UpdateControls() override;
    bool CheckData() override;
    void OnAttached() override;
    // Enables, disables or shows controls from the controls' current states.
    virtual void UpdateEnabling() {}

    // The dialog's value store; without a ConfigDlgBase nothing is kept and every
    // value reads empty.
    std::string GetStringValue(int id) const;
    void SetStringValue(int id, const std::string& text);
    int32_t GetIntValue(int id) const;
    void SetIntValue(int id, int32_t value);
    bool GetBoolValue(int id) const;
    void SetBoolValue(int id, bool value);

    ConfigDlgBase* GetConfigDialog() const { return m_configDialog; }
    const ConfigPanelBinding* GetBindings() const { return m_table; }

protected:
    // Check box, text, choice, radio box and check-list events of any control: the
    // first row of the control refreshes the enabling when it asks for it; the
    // dialog is marked changed in every case.
    void OnControlChanged(wxCommandEvent& event);

private:
    using CopierStep = void (ConfigPanelCopier::*)(ConfigPanel&, const ConfigPanelBinding&) const;
    // The step for every row, in table order, up to the first row without a copier.
    void Walk(CopierStep step);

    const ConfigPanelBinding* m_table;
    ConfigDlgBase* m_configDialog = nullptr;

    wxDECLARE_EVENT_TABLE();
};
