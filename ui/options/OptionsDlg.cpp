/*
 * Runs a dialog made of option pages: it tracks unsaved changes, applies them, sizes the area the
 * pages share and remembers where the dialog stood. RunModal installs the layout sizer, whose page
 * item asks GetPageAreaSize for its room; that comes from the cached size, the saved text or a
 * measurement of the pages, in this order. The sizer then hands the final rectangle to
 * LayoutPageArea. The subclass therefore has to set its sizer and be able to measure its pages
 * before RunModal. OnHidden writes the position that the next RunModal reads.
 */
#include "ui/options/OptionsDlg.h"

#include "base/Format.h"
#include "settings/ParamValues.h"
#include "ui/Resources.h"
#include "ui/base/ScreenMetrics.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsPanel.h"

#include <cstdlib>
#include <cstring>
#include <wx/settings.h>

namespace optionsdlg {
// Part of the saved size text, so a new number here makes each dialog measure its pages again.
constexpr unsigned kProgramBuild = 1218;
// A scroll bar's width where the toolkit does not tell it.
constexpr int kScrollBarFallback = 16;

// "build,language,resource build,width,height" split at blanks and commas.
bool ReadSavedSize(const std::string& text, wxSize& units)
{
    // The added comma closes the last field. Empty fields are dropped, so "1218,,7,300,200" yields
    // four fields and is refused.
    std::vector<std::string> fields;
    std::string field;
    for (char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields.size() < 5)
        return false;
    std::string language;
    uint32_t resourceBuild = 0;
    Resources::GetLanguage(language, resourceBuild);
    // Texts and fonts can differ with any of the three, so a size from another combination is not
    // used.
    if (strtoul(fields[0].c_str(), nullptr, 10) != kProgramBuild || fields[1] != language ||
        strtoul(fields[2].c_str(), nullptr, 10) != resourceBuild)
        return false;
    // atoi gives 0 for text that is no number, and the test below then refuses the size.
    units = wxSize(atoi(fields[3].c_str()), atoi(fields[4].c_str()));
    return units.x > 0 && units.y > 0;
}
} // namespace optionsdlg

// ---- OptionsDlgBase ----------------------------------------------------------------

wxBEGIN_EVENT_TABLE(OptionsDlgBase, FDialog)
    EVT_BUTTON(wxID_APPLY, OptionsDlgBase::OnApply)
wxEND_EVENT_TABLE()

OptionsDlgBase::OptionsDlgBase(wxWindow* parent, const char* layoutName, int helpId)
    : FDialog(parent, layoutName, helpId)
{
}

// The flag is set even when the layout has no Apply button or hides it.
void OptionsDlgBase::SetModified()
{
    m_modified = true;
    if (wxWindow* apply = FindControl(wxID_APPLY); apply && apply->IsShown())
        apply->Enable();
}

void OptionsDlgBase::ClearModified()
{
    m_modified = false;
    // Apply may hold the focus here, since a click on it leads to this call.
    if (wxWindow* apply = FindControl(wxID_APPLY); apply && apply->IsShown())
        EnableControlKeepFocus(wxID_APPLY, false, wxID_OK);
}

// Asks only the page shown; pages left earlier are not asked again.
bool OptionsDlgBase::Validate()
{
    OptionsPanel* page = GetCurrentPage();
    return !page || page->CanLeave();
}

// On failure the modified flag stays set and Apply stays enabled, so the user can correct the page
// and try again.
bool OptionsDlgBase::Apply()
{
    if (!Validate() || !TransferDataFromWindow())
        return false;
    ClearModified();
    return true;
}

void OptionsDlgBase::OnApply(wxCommandEvent&) { Apply(); }

// ---- OptionsDlgBase2 ---------------------------------------------------------------

OptionsDlgBase2::OptionsDlgBase2(wxWindow* parent, const char* layoutName, int helpId, ParamId positionParam,
                                 ParamId sizeParam)
    : OptionsDlgBase(parent, layoutName, helpId), m_positionParam(positionParam), m_sizeParam(sizeParam)
{
}

// SetSizer gives the sizer to the window, which then deletes it; deleting it here as well would
// free it twice.
OptionsDlgBase2::~OptionsDlgBase2()
{
    if (m_layoutSizer && GetSizer() != m_layoutSizer)
        delete m_layoutSizer;  // never installed: the dialog was not run
}

int OptionsDlgBase2::RunModal()
{
    if (m_layoutSizer) {
        // Must come before the placement code, which starts from the size that SetSizeHints fits
        // to the layout.
        SetSizer(m_layoutSizer);
        m_layoutSizer->SetSizeHints(this);
    }
    WindowPlacement placement;
    if (m_positionParam != PRM_Null && GetParamWindowPlacement(m_positionParam, placement)) {
        const WindowRect& saved = placement.normalPosition;
        wxSize size = GetSize();
        // The saved size can only enlarge the dialog: with 600 needed and 500 saved, the width
        // stays 600.
        if (HasFlag(wxRESIZE_BORDER)) {
            size.x = std::max(size.x, saved.right - saved.left);
            size.y = std::max(size.y, saved.bottom - saved.top);
        }
        // At least a strip as wide as two scroll bars stays on the screen, and the top
        // edge stays between the screen's top and two scroll bars above its bottom.
        wxSize screen = GetScreenSize();
        int screenW = screen.x;
        int screenH = screen.y;
        int stripW = 2 * GetSystemMetricOr(wxSYS_VSCROLL_X, this, optionsdlg::kScrollBarFallback);
        int stripH = 2 * GetSystemMetricOr(wxSYS_HSCROLL_Y, this, optionsdlg::kScrollBarFallback);
        // With a screen 1920 wide, a dialog of 600 and a strip of 32, a saved left of 3000 becomes
        // 1888 and one of -900 becomes -568.
        int x = std::max(stripW - size.x, std::min(int(saved.left), screenW - stripW));
        int y = std::max(0, std::min(int(saved.top), screenH - stripH));
        SetSize(x, y, size.x, size.y);
    } else {
        CentreOnScreen();
    }
    return ShowModal();
}

void OptionsDlgBase2::OnHidden()
{
    OptionsPanel* page = GetCurrentPage();
    // A page without a window has nothing to close.
    if (page && page->GetWindow())
        page->OnClosing();
    if (m_positionParam != PRM_Null) {
        WindowPlacement placement;
        placement.length = WindowPlacement::kLength;
        wxRect rect = GetRect();
        // Right and bottom are position plus size, so RunModal gets the size back by subtraction:
        // x 100 and width 600 give right 700.
        placement.normalPosition = WindowRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        SetParamWindowPlacement(m_positionParam, placement);
    }
}

wxSize OptionsDlgBase2::GetPageAreaSize()
{
    if (m_pageAreaUnits.x <= 0 || m_pageAreaUnits.y <= 0) {
        if (m_sizeParam == PRM_Null || !optionsdlg::ReadSavedSize(GetParamString(m_sizeParam), m_pageAreaUnits)) {
            wxSize measured = MeasurePages();
            // Kept in dialog units, which follow the dialog's font, so the saved size does not
            // depend on pixels.
            m_pageAreaUnits = ConvertPixelsToDialog(measured);
            if (m_sizeParam != PRM_Null) {
                std::string language;
                uint32_t resourceBuild = 0;
                Resources::GetLanguage(language, resourceBuild);
                SetParamString(m_sizeParam, Format("%u,%.20s,%u,%d,%d", optionsdlg::kProgramBuild, language.c_str(),
                                                   unsigned(resourceBuild), m_pageAreaUnits.x, m_pageAreaUnits.y));
            }
            return measured;
        }
    }
    // Reached when the size was cached or read from the parameter; the first measurement returns
    // its own pixels above and so avoids rounding.
    return ConvertDialogToPixels(m_pageAreaUnits);
}

void OptionsDlgBase2::LayoutPageArea(const wxPoint& position, const wxSize& size)
{
    if (OptionsPanel* page = GetCurrentPage())
        page->SetWindowRect(position, size);
    // Stored even when no page is shown yet, so that a page made later can be given the same
    // place.
    m_pageArea = wxRect(position, size);
}

// Without a current page the dialog's own topic is used.
int OptionsDlgBase2::GetHelpId() const
{
    OptionsPanel* page = GetCurrentPage();
    return page ? page->GetHelpId() : FDialog::GetHelpId();
}
