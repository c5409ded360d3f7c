/*
 * Reads and changes the controls of one window, m_owner, by id. A control that is missing makes
 * setters do nothing and getters return an empty text, false or 0, so callers can address controls
 * that a layout leaves out. Default-button calls travel from a panel to its owning panel and so up
 * to the top-level window. The rest covers window placement and suppressed tips, both kept in
 * settings, texts stored by id, and a help hook shared by the whole program.
 */
#include "ui/resources/ControlPanel.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <cstdlib>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace ctlpanel {
// While this is null, help requests do nothing.
HelpTopicHook g_helpHook = nullptr;

// The ids of the suppressed-tips list, in stored order.
std::vector<int> SuppressedTips()
{
    std::vector<int> ids;
    std::string list = GetParamString(PRM_Misc_DisabledTips);
    const char* p = list.c_str();
    // Lenient parse: "12,x7" gives 12, skips the comma and the x, then gives 7.
    while (*p) {
        char* end = nullptr;
        long id = strtol(p, &end, 10);
        // strtol leaves end at p if it read no number; without the step forward the loop would not
        // end.
        if (end == p) {
            ++p;  // not a number: skip the character
            continue;
        }
        ids.push_back(int(id));
        p = end;
    }
    return ids;
}
} // namespace ctlpanel

ControlPanel::~ControlPanel() = default;

wxWindow* ControlPanel::MakeControl(wxXmlResourceHandler*, wxWindow*, int id)
{
    // Throws instead of returning null, so a control that has no maker shows up at once with its
    // id.
    throw XError(MakeXErrorCode(2, 153, 927), -1, Format("ControlPanel cannot make control %d", id));
}

wxWindow* ControlPanel::GetDefaultItem() const
{
    // An owner that is a panel itself answers for its own parent chain. The test against this
    // stops endless recursion when the owner and the panel are one object.
    if (auto* panel = dynamic_cast<ControlPanel*>(m_owner); panel && panel != this)
        return panel->GetDefaultItem();
    auto* top = m_owner ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(m_owner)) : nullptr;
    return top ? top->GetDefaultItem() : nullptr;
}

wxWindow* ControlPanel::SetDefaultItem(wxWindow* window)
{
    if (auto* panel = dynamic_cast<ControlPanel*>(m_owner); panel && panel != this)
        return panel->SetDefaultItem(window);
    auto* top = m_owner ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(m_owner)) : nullptr;
    return top ? top->SetDefaultItem(window) : nullptr;
}

wxWindow* ControlPanel::SetTmpDefaultItem(wxWindow* window)
{
    if (auto* panel = dynamic_cast<ControlPanel*>(m_owner); panel && panel != this)
        return panel->SetTmpDefaultItem(window);
    auto* top = m_owner ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(m_owner)) : nullptr;
    return top ? top->SetTmpDefaultItem(window) : nullptr;
}

// FindWindow also searches nested children and returns the first match, so ids have to be unique
// within the owner.
wxWindow* ControlPanel::FindControl(int id) const { return m_owner ? m_owner->FindWindow(id) : nullptr; }

std::string ControlPanel::GetControlText(int id) const
{
    wxWindow* window = FindControl(id);
    if (!window)
        return std::string();
    // A text entry gives its content; other windows give their label, mnemonic ampersands
    // included.
    if (auto* entry = dynamic_cast<wxTextEntry*>(window))
        return WxToAnsi(entry->GetValue());
    return WxToAnsi(window->GetLabel());
}

std::string ControlPanel::GetControlTextTrimmed(int id, bool trim) const
{
    std::string text = GetControlText(id);
    return trim ? Trim(text) : text;
}

bool ControlPanel::SetControlText(int id, const std::string& text)
{
    wxWindow* window = FindControl(id);
    if (!window)
        return false;
    if (auto* entry = dynamic_cast<wxTextEntry*>(window))
        entry->SetValue(AnsiToWx(text));  // sends the text event, as typing would
    else
        window->SetLabel(AnsiToWx(text));
    return true;
}

// For labels, where a single ampersand marks a mnemonic: "R&D" is set as "R&&D" and shows as
// "R&D". A text field would show both.
void ControlPanel::SetControlTextLiteral(int id, const std::string& text) { SetControlText(id, EscapeAmpersands(text)); }

void ControlPanel::SetControlTextRes(int id, uint32_t msgId) { SetControlText(id, Resources::GetString(msgId)); }

void ControlPanel::SetControlTextFitted(int id, const std::string& text, int mode)
{
    wxWindow* window = FindControl(id);
    if (!window)
        return;
    // Fitted first and escaped after, so the doubled ampersands do not count towards the width.
    SetControlText(id, EscapeAmpersands(FitTextToWindow(window, mode, text)));
}

void ControlPanel::SetEditText(int id, const std::string& text, int maxLength)
{
    auto* edit = FindControlOf<wxTextCtrl>(id);
    if (!edit)
        return;
    // For maxLength 10, a text of 14 characters raises the limit to 14; maxLength 0 leaves the
    // limit alone.
    wxString value = AnsiToWx(text);
    edit->SetValue(value);
    // The toolkit cuts a text longer than the limit; the limit binds typing only.
    if (maxLength > 0)
        edit->SetMaxLength(std::max(unsigned(maxLength), unsigned(value.length())));
}

void ControlPanel::EnableControl(int id, bool enable)
{
    if (wxWindow* window = FindControl(id))
        window->Enable(enable);
}

void ControlPanel::EnableControlKeepFocus(int id, bool enable, int fallbackId)
{
    wxWindow* window = FindControl(id);
    if (!window)
        return;
    // Focus and default button move while the control is still enabled, so that neither is left on
    // a disabled one.
    if (!enable && window->HasFocus())
        FocusControl(fallbackId);
    if (dynamic_cast<wxButton*>(window)) {
        // Only OK takes the default back when it is enabled again.
        if (!window->IsEnabled() && enable && id == wxID_OK) {
            SetDefaultButton(id);
        } else if (window->IsEnabled() && !enable && GetDefaultItem() == window) {
            if (dynamic_cast<wxButton*>(FindControl(fallbackId)))
                SetDefaultButton(fallbackId);
        }
    }
    window->Enable(enable);
}

void ControlPanel::EnableControls(const int* ids, size_t count, bool enable)
{
    for (size_t i = 0; i < count; ++i)
        EnableControl(ids[i], enable);
}

void ControlPanel::EnableControlsKeepFocus(const int* ids, size_t count, bool enable, int fallbackId)
{
    // The fallback must not be among the ids, or focus could land on a control that the loop
    // disables next.
    for (size_t i = 0; i < count; ++i)
        EnableControlKeepFocus(ids[i], enable, fallbackId);
}

void ControlPanel::ShowControl(int id, bool show)
{
    if (wxWindow* window = FindControl(id))
        window->Show(show);
}

void ControlPanel::ShowEnableControl(int id, bool on)
{
    if (wxWindow* window = FindControl(id)) {
        // Disabled as well as hidden, so that CheckNotEmpty passes over a hidden field.
        window->Enable(on);
        window->Show(on);
    }
}

void ControlPanel::ShowEnableControls(const int* ids, size_t count, bool on)
{
    for (size_t i = 0; i < count; ++i)
        ShowEnableControl(ids[i], on);
}

void ControlPanel::FocusControl(int id)
{
    if (wxWindow* window = FindControl(id))
        window->SetFocus();
}

void ControlPanel::FocusWindow(wxWindow* window)
{
    if (window)
        window->SetFocus();
}

void ControlPanel::SetDefaultButton(int id)
{
    auto* button = FindControlOf<wxButton>(id);
    if (!button)
        return;
    SetDefaultItem(button);
    button->SetDefault();  // the toolkit's default look and its top-level bookkeeping
}

void ControlPanel::SetControlBitmap(int id, const wxBitmap& bitmap)
{
    if (auto* image = FindControlOf<wxStaticBitmap>(id))
        image->SetBitmap(bitmap);
}

void ControlPanel::SetCheck(int id, bool value)
{
    // wx sends no event for SetValue on these, so a caller that needs the handler's effect has to
    // bring it about itself.
    wxWindow* window = FindControl(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(window))
        box->SetValue(value);
    else if (auto* radio = dynamic_cast<wxRadioButton*>(window))
        radio->SetValue(value);
}

bool ControlPanel::GetCheck(int id) const
{
    wxWindow* window = FindControl(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(window))
        return box->GetValue();
    if (auto* radio = dynamic_cast<wxRadioButton*>(window))
        return radio->GetValue();
    return false;
}

void ControlPanel::SetCheck3State(int id, int state)
{
    auto* box = FindControlOf<wxCheckBox>(id);
    if (!box)
        return;
    if (state == 0 || state == 1) {
        box->Set3StateValue(state ? wxCHK_CHECKED : wxCHK_UNCHECKED);
    } else if (box->Is3State()) {
        box->Set3StateValue(wxCHK_UNDETERMINED);
        return;  // a box shown undetermined keeps what the user may pick
    } else {
        // A two-state box cannot show undetermined; it shows unchecked and reads back as 0.
        box->Set3StateValue(wxCHK_UNCHECKED);
    }
    // Once known, user clicks alternate between checked and unchecked only.
    if (box->Is3rdStateAllowedForUser())
        box->SetWindowStyleFlag(box->GetWindowStyleFlag() & ~wxCHK_ALLOW_3RD_STATE_FOR_USER);
}

int ControlPanel::GetCheck3State(int id) const
{
    auto* box = FindControlOf<wxCheckBox>(id);
    if (!box)
        return 0;
    switch (box->Get3StateValue()) {
    case wxCHK_CHECKED: return 1;
    case wxCHK_UNDETERMINED: return 2;
    default: return 0;
    }
}

void ControlPanel::SetCheckOrUndetermined(int id, bool value, bool known) { SetCheck3State(id, known ? (value ? 1 : 0) : 2); }

bool ControlPanel::GetCheckAndKnown(int id, bool& known) const
{
    int state = GetCheck3State(id);
    // For state 2 both results are false, so known has to be tested before the value is used.
    known = state != 2;
    return state == 1;
}

bool ControlPanel::CheckNotEmpty(int id, uint32_t msgId, bool trim)
{
    wxWindow* window = FindControl(id);
    // A missing or disabled field is not the user's to fill in, so it passes.
    if (!window || !window->IsEnabled())
        return true;
    if (!GetControlTextTrimmed(id, trim).empty())
        return true;
    ComplainAndFocus(id, msgId);
    return false;
}

void ControlPanel::ComplainAndFocus(int id, uint32_t msgId)
{
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, msgId);
    FocusControl(id);
}

void ControlPanel::CentreOnScreen()
{
    if (m_owner)
        m_owner->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
}

void ControlPanel::RestorePlacement(bool havePlacement, const WindowPlacement& placement)
{
    if (!havePlacement || !m_owner) {
        CentreOnScreen();
        return;
    }
    enum { kShowMaximized = 3 };
    WindowRect rect = placement.normalPosition;
    // Example: a stored left of 100 and right of 400 against a present width of 350 gives a right
    // of 450. Left and top are kept.
    wxSize now = m_owner->GetSize();
    // Right and bottom move out, never in: the layout's size is the least.
    if (rect.right - rect.left < now.x)
        rect.right = rect.left + now.x;
    if (rect.bottom - rect.top < now.y)
        rect.bottom = rect.top + now.y;
    m_owner->SetSize(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // A minimised state opens normal; only maximised is kept.
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_owner))
        top->Maximize(placement.showCommand == kShowMaximized);
}

void ControlPanel::RestorePlacementFrom(ParamId id)
{
    WindowPlacement placement;
    const bool have = GetParamWindowPlacement(id, placement);
    RestorePlacement(have, placement);
}

void ControlPanel::StorePlacementIn(ParamId id) const
{
    if (!m_owner)
        return;
    WindowPlacement placement;
    placement.length = WindowPlacement::kLength;
    placement.showCommand = 1;
    const wxRect rect = m_owner->GetRect();
    // Right and bottom are coordinates, not sizes: x 100 and width 300 store a right of 400, which
    // RestorePlacement turns back into a width.
    placement.normalPosition = WindowRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    SetParamWindowPlacement(id, placement);
}

void ControlPanel::ShowHelp()
{
    int helpId = GetHelpId();
    if (helpId != 0 && ctlpanel::g_helpHook)
        ctlpanel::g_helpHook(helpId);
}

void ControlPanel::AddStringResource(int id, const std::string& text)
{
    if (!m_strings)
        m_strings = std::make_unique<std::map<int, std::string>>();
    m_strings->emplace(id, text);  // a second text of the id is not taken
}

std::string ControlPanel::GetStringResource(int id) const
{
    if (!m_strings)
        return std::string();
    auto it = m_strings->find(id);
    return it == m_strings->end() ? std::string() : it->second;
}

void ControlPanel::SaveTipSuppression(int tipId)
{
    enum { kDontShowAgain = 8675 };
    // GetCheck is false when the panel has no such box, so nothing is suppressed then.
    if (GetCheck(kDontShowAgain))
        SuppressTip(tipId);
}

// ---- free operations ------------------------------------------------------------

std::string EscapeAmpersands(const std::string& text) { return ReplaceAll(text, "&", "&&", false); }

bool IsTipEnabled(int tipId)
{
    // The setting is parsed afresh on each call, so a tip suppressed just now counts at once.
    for (int id : ctlpanel::SuppressedTips())
        if (id == tipId)
            return false;
    return true;
}

void SuppressTip(int tipId)
{
    if (!IsTipEnabled(tipId))
        return;
    std::string list = GetParamString(PRM_Misc_DisabledTips);
    // "12" and tip 40 become "12,40"; an empty list becomes "40" without a leading comma.
    if (!list.empty())
        list += ',';
    list += Format("%d", tipId);
    SetParamString(PRM_Misc_DisabledTips, list);
}

void CentreTopLevelWindow(wxWindow* window)
{
    if (!window || !window->IsTopLevel())
        return;
    int index = wxDisplay::GetFromWindow(window);
    wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    wxSize size = window->GetSize();
    // In an area 1920 wide from 0, a window of 800 goes to 560; one of 2000 would go to -40 and is
    // held at 0.
    int x = std::max(0, area.x + (area.width - size.x) / 2);
    int y = std::max(0, area.y + (area.height - size.y) / 2);
    window->Move(x, y);
}

void ShowHelpTopic(int helpId)
{
    if (helpId != 0 && ctlpanel::g_helpHook)
        ctlpanel::g_helpHook(helpId);
}

bool HasHelpTopicHook() { return ctlpanel::g_helpHook != nullptr; }

HelpTopicHook SetHelpTopicHook(HelpTopicHook hook)
{
    // Handed back so that the caller can restore the earlier hook.
    HelpTopicHook old = ctlpanel::g_helpHook;
    ctlpanel::g_helpHook = hook;
    return old;
}
