/*
 * Moves option values between the parameters, the dialog's store and the controls by walking a
 * page's binding table and calling one step on each row's copier. The copiers hold no data and are
 * shared between pages, so a step gets what it needs from the page and the row alone. On the way
 * out CheckData has to run before SaveControls, which writes what the store holds and never looks
 * at a control. The store is reached through the dialog found in OnAttached, so attaching comes
 * before loading.
 */
#include "ui/options/ConfigPanel.h"

#include "settings/ParamValues.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlgBase.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <limits>
#include <wx/checklst.h>

namespace configpanel {

// Null when the page has no window at the moment, and also when the control is missing or of
// another class. The callers then skip the row, and the store keeps the value it had.
template <class T>
T* FindOn(ConfigPanel& page, int id)
{
    wxWindow* window = page.GetWindow();
    return window ? dynamic_cast<T*>(window->FindWindow(id)) : nullptr;
}

// Matters where long has 64 bits: 3000000000 becomes 2147483647, while a plain cast would wrap it
// to -1294967296. Where long has 32 bits the clamp changes nothing.
int32_t ToInt32(long n)
{
    return int32_t(std::clamp<long>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

class CheckBoxCopier final : public ConfigPanelCopier {
public:
    void ParamToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetBoolValue(row.control, GetParamBool(row.param));
    }
    // With -1 stored and the box still ticked, both sides read true and nothing is written. Once
    // the user clears the box the sides differ, false is written and the third value is gone.
    void ValueToParam(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // A setting that reads as the box's state is left as it is stored: some keep
        // a third value (-1: not decided yet) that a box shows as ticked.
        if (GetParamBool(row.param) != page.GetBoolValue(row.control))
            SetParamBool(row.param, page.GetBoolValue(row.control));
    }
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetCheck(row.control, page.GetBoolValue(row.control));
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetBoolValue(row.control, page.GetCheck(row.control));
    }
};

class FEditCopier final : public ConfigPanelCopier {
public:
    void ParamToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetStringValue(row.control, GetParamString(row.param));
    }
    void ValueToParam(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        SetParamString(row.param, page.GetStringValue(row.control));
    }
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // The length limit and the trimming are set up before the text goes in. ControlToValue
        // relies on this, as it reads the edit without passing the row's limits again.
        if (FEdit* edit = SetupEdit(page.GetWindow(), row.control, false, row.limit2 != 0, row.limit1))
            edit->SetText(page.GetStringValue(row.control));
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // The edit was set up to trim (or not) when it was filled.
        if (FEdit* edit = FindOn<FEdit>(page, row.control))
            page.SetStringValue(row.control, edit->GetText());
    }
};

// The store holds the readable text: the scrambling is undone on the way in and applied again on
// the way out, so the two parameter calls must stay a pair.
class PasswordCopier final : public ConfigPanelCopier {
public:
    void ParamToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetStringValue(row.control, GetParamUnscrambled(row.param));
    }
    void ValueToParam(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        SetParamScrambled(row.param, page.GetStringValue(row.control));
    }
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetEditText(row.control, page.GetStringValue(row.control), row.limit1);
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // Blanks may belong to a password: never trimmed.
        page.SetStringValue(row.control, page.GetControlText(row.control));
    }
};

// The integer and the number rows differ only in the parameter accessors.
template <int32_t (*Get)(ParamId), void (*Set)(ParamId, int32_t)>
class NumberCopier final : public ConfigPanelCopier {
public:
    void ParamToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetIntValue(row.control, Get(row.param));
    }
    void ValueToParam(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        Set(row.param, page.GetIntValue(row.control));
    }
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // Sets the range from the row each time the window is made, because a new window brings a
        // new edit that knows nothing of it.
        if (NumEdit* edit = SetupNumEdit(page.GetWindow(), row.control, false, row.limit1, row.limit2, 0, 0))
            edit->SetNumber(page.GetIntValue(row.control));
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // The clamp here is to 32 bits, not to the row's limits. In a row from 1 to 99 a typed 150
        // goes into the store as 150.
        if (NumEdit* edit = FindOn<NumEdit>(page, row.control))
            page.SetIntValue(row.control, ToInt32(edit->GetNumber()));
    }
};

// The copiers whose control shows a whole-number option as it is stored.
class IntParamCopier : public ConfigPanelCopier {
public:
    void ParamToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        page.SetIntValue(row.control, GetParamInt(row.param));
    }
    void ValueToParam(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        SetParamInt(row.param, page.GetIntValue(row.control));
    }
};

// Goes by the data attached to an item and not by its position, so items can be sorted or inserted
// without changing what a stored number means.
class ChoiceCopier final : public IntParamCopier {
public:
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        // The cast keeps the 32 bits and prevents sign extension: -1 is looked up as 4294967295.
        // ControlToValue turns 4294967295 back into -1, so the two casts have to match.
        if (FChoice* choice = FindOn<FChoice>(page, row.control))
            choice->SelectItemData(ItemValue(uint32_t(page.GetIntValue(row.control))));
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        if (FChoice* choice = FindOn<FChoice>(page, row.control))
            page.SetIntValue(row.control, int32_t(uint32_t(choice->GetSelectedItemData())));
    }
};

// An unmapped value lasts only until the page is shown and left: the box shows its first item, and
// ControlToValue then stores that item's value.
class RadioBoxCopier final : public IntParamCopier {
public:
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        if (FRadioBox* box = FindOn<FRadioBox>(page, row.control))
            box->SelectValue(page.GetIntValue(row.control));
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        if (FRadioBox* box = FindOn<FRadioBox>(page, row.control))
            page.SetIntValue(row.control, box->GetSelectedValue());
    }
};

// The position itself is the stored value, so reordering the items of such a list changes the
// meaning of settings already saved.
class ListBoxCopier final : public IntParamCopier {
public:
    void ValueToControl(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        if (FListBox* list = FindOn<FListBox>(page, row.control))
            list->SelectClamped(page.GetIntValue(row.control));
    }
    void ControlToValue(ConfigPanel& page, const ConfigPanelBinding& row) const override
    {
        if (FListBox* list = FindOn<FListBox>(page, row.control))
            page.SetIntValue(row.control, list->GetSelection());
    }
};

const CheckBoxCopier g_checkBox;
const FEditCopier g_edit;
const PasswordCopier g_password;
const NumberCopier<GetParamInt, SetParamInt> g_intEdit;
const NumberCopier<GetParamNumber, SetParamNumber> g_longEdit;
const ChoiceCopier g_choice;
const RadioBoxCopier g_radioBox;
const ListBoxCopier g_listBox;

} // namespace configpanel

// The objects above are const at namespace scope and so visible in this file only; these
// references are how other files reach them. Objects and references are both constant-initialized,
// so a page table built during program start can take their addresses whatever the order of the
// files.
const ConfigPanelCopier& CheckBoxConfigPanelCopier = configpanel::g_checkBox;
const ConfigPanelCopier& FEditConfigPanelCopier = configpanel::g_edit;
const ConfigPanelCopier& PasswordConfigPanelCopier = configpanel::g_password;
const ConfigPanelCopier& IntEditConfigPanelCopier = configpanel::g_intEdit;
const ConfigPanelCopier& LongEditConfigPanelCopier = configpanel::g_longEdit;
const ConfigPanelCopier& FChoiceConfigPanelCopier = configpanel::g_choice;
const ConfigPanelCopier& FRadioBoxConfigPanelCopier = configpanel::g_radioBox;
const ConfigPanelCopier& FListBoxConfigPanelCopier = configpanel::g_listBox;

// The wxID_ANY entries also catch controls that have no row in the table. A derived page's own
// event table is searched first, so a handler there that does not call Skip keeps OnControlChanged
// from running and has to mark the dialog changed itself.
wxBEGIN_EVENT_TABLE(ConfigPanel, OptionsPanel)
    EVT_CHECKBOX(wxID_ANY, ConfigPanel::OnControlChanged)
    EVT_TEXT(wxID_ANY, ConfigPanel::OnControlChanged)
    EVT_CHOICE(wxID_ANY, ConfigPanel::OnControlChanged)
    EVT_RADIOBOX(wxID_ANY, ConfigPanel::OnControlChanged)
    EVT_CHECKLISTBOX(wxID_ANY, ConfigPanel::OnControlChanged)
wxEND_EVENT_TABLE()

ConfigPanel::ConfigPanel(const char* layoutName, int helpId, int pageId, const ConfigPanelBinding* table)
    : OptionsPanel(layoutName, helpId, pageId, 0), m_table(table)
{
}

// Calling through a pointer to a virtual member reaches the override of the row's own copier, so
// one loop serves every direction. Only the null copier stops it: a table must close with
// binding::End().
void ConfigPanel::Walk(CopierStep step)
{
    if (m_table)
        for (const ConfigPanelBinding* row = m_table; row->copier; ++row)
            (row->copier->*step)(*this, *row);
}

void ConfigPanel::LoadControls() { Walk(&ConfigPanelCopier::ParamToValue); }

// Rows are written whether or not the user touched them. For a page whose window was never made,
// the store still has what LoadControls read, unless another page wrote under the same id.
void ConfigPanel::SaveControls() { Walk(&ConfigPanelCopier::ValueToParam); }

void ConfigPanel::UpdateControls()
{
    Walk(&ConfigPanelCopier::ValueToControl);
    // Comes after the walk because the enabling is worked out from the controls, which must
    // already show their values.
    UpdateEnabling();
}

// Never refuses. A page with checks of its own must still call this from its override, or its
// table's controls do not reach the store.
bool ConfigPanel::CheckData()
{
    Walk(&ConfigPanelCopier::ControlToValue);
    return true;
}

// Null for a dialog of another kind; the value methods below test for that on each call.
void ConfigPanel::OnAttached() { m_configDialog = dynamic_cast<ConfigDlgBase*>(GetDialog()); }

std::string ConfigPanel::GetStringValue(int id) const
{
    return m_configDialog ? m_configDialog->GetStringValue(id) : std::string();
}

void ConfigPanel::SetStringValue(int id, const std::string& text)
{
    if (m_configDialog)
        m_configDialog->SetStringValue(id, text);
}

int32_t ConfigPanel::GetIntValue(int id) const { return m_configDialog ? m_configDialog->GetIntValue(id) : 0; }

void ConfigPanel::SetIntValue(int id, int32_t value)
{
    if (m_configDialog)
        m_configDialog->SetIntValue(id, value);
}

bool ConfigPanel::GetBoolValue(int id) const { return m_configDialog && m_configDialog->GetBoolValue(id); }

void ConfigPanel::SetBoolValue(int id, bool value)
{
    if (m_configDialog)
        m_configDialog->SetBoolValue(id, value);
}

void ConfigPanel::OnControlChanged(wxCommandEvent& event)
{
    if (m_table) {
        for (const ConfigPanelBinding* row = m_table; row->copier; ++row) {
            if (row->control == event.GetId()) {
                // The store still has the old value at this point, as only CheckData refreshes it.
                // An UpdateEnabling that read the store would therefore be one step behind the
                // user.
                if (row->refresh)
                    UpdateEnabling();
                break;
            }
        }
    }
    SetModified();
}
