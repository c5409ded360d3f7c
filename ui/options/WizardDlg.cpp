/*
 * Runs a dialog that shows one page at a time. m_pages owns the pages in the order added, while
 * m_visited is a stack of the pages on the path taken, with the shown page on top. Opening the
 * dialog loads all pages and pushes the first one; Next checks the shown page, asks it for the id
 * of its follower and pushes that; Back pops. When the follower's id is 0, Next validates, saves
 * all pages and ends the dialog. Pages have to be added before the dialog opens, since that is
 * where they are loaded.
 */
#include "ui/options/WizardDlg.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"

#include <wx/statbmp.h>
#include <wx/wupdlock.h>

bool WizardTipPanel::CheckData()
{
    // Acts only if the box is ticked, and at once, not at Finish; the page is never held back.
    SaveTipSuppression(m_tipId);
    return true;
}

wxBEGIN_EVENT_TABLE(WizardDlg, OptionsDlgBase2)
    EVT_BUTTON(WizardDlg::ID_BACK, WizardDlg::OnBack)
    EVT_BUTTON(WizardDlg::ID_NEXT, WizardDlg::OnNext)
wxEND_EVENT_TABLE()

WizardDlg::WizardDlg(wxWindow* parent, const char* layoutName, int titleAndHelpId, ParamId positionParam,
                     ParamId sizeParam)
    : OptionsDlgBase2(parent, layoutName, titleAndHelpId, positionParam, sizeParam)
{
    if (titleAndHelpId != 0)
        SetTitle(AnsiToWx(Resources::GetString(uint32_t(titleAndHelpId))));
    auto du = [this](int units) { return ConvertDialogToPixels(wxSize(units, 0)).x; };
    auto* layout = new wxBoxSizer(wxVERTICAL);
    m_pageRow = new wxBoxSizer(wxHORIZONTAL);
    m_pageRow->Add(new OptionsPageSizer(this), 1, wxEXPAND);
    layout->Add(m_pageRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, du(8));
    layout->AddSpacer(du(12));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (wxWindow* back = FindWindow(ID_BACK))
        row->Add(back, 0, wxRIGHT, du(8));
    if (wxWindow* next = FindWindow(ID_NEXT))
        row->Add(next, 0, wxRIGHT, du(8));
    if (wxWindow* cancel = FindWindow(wxID_CANCEL))
        row->Add(cancel, 0, wxLEFT | wxRIGHT, du(8));
    if (wxWindow* help = FindWindow(wxID_HELP))
        row->Add(help, 0);
    layout->Add(row, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, du(8));
    layout->AddSpacer(du(12));
    SetLayoutSizer(layout);
}

// The pages' windows are children of the dialog and go with it; the page objects
// must go first so they let go of their windows.
WizardDlg::~WizardDlg()
{
    // Cleared first so that GetCurrentPage answers null, not a dying page, while the pages go.
    m_visited.clear();
    m_pages.clear();
}

void WizardDlg::AddPage(WizardPanel* page)
{
    m_pages.emplace_back(page);
    page->Attach(this);
}

void WizardDlg::SetPicture(const wxBitmap& picture)
{
    if (!picture.IsOk())
        return;
    const int gap = ConvertDialogToPixels(wxSize(8, 0)).x;
    m_pageRow->Insert(0, new wxStaticBitmap(this, wxID_ANY, picture), 0, wxRIGHT | wxALIGN_TOP, gap);
}

void WizardDlg::EnableNext(bool enable)
{
    // Kept beside the button's state because OnNext tests it too.
    m_nextEnabled = enable;
    EnableControlKeepFocus(ID_NEXT, enable, wxID_HELP);
}

OptionsPanel* WizardDlg::GetCurrentPage() const { return m_visited.empty() ? nullptr : m_visited.back(); }

wxSize WizardDlg::MeasurePages()
{
    wxSize size(0, 0);
    for (auto& page : m_pages)
        size = page->MeasureInto(size);
    return size;
}

bool WizardDlg::TransferDataToWindow()
{
    for (auto& page : m_pages)
        page->LoadControls();
    if (!m_pages.empty())
        PushPage(m_pages.front().get());
    // Filling the controls is not a change by the user.
    ClearModified();
    return true;
}

bool WizardDlg::TransferDataFromWindow()
{
    for (auto& page : m_pages)
        page->SaveControls();  // visited or not
    ApplyChanges();
    return true;
}

void WizardDlg::PushPage(WizardPanel* page)
{
    m_visited.push_back(page);
    ShowPage(page);
}

void WizardDlg::ShowPage(WizardPanel* page)
{
    bool wasModified = IsModified();
    wxWindowUpdateLocker frozen(this);
    page->CreateWindow();
    // The step label's layout text takes the number of the step.
    std::string step = page->GetControlText(ID_STEP);
    // The label is used as a format only if it has exactly one integer conversion: "Step %d" with
    // two pages visited gives "Step 2"; other texts stay as they are.
    std::string conversions = FormatConversions(step);
    if (conversions == "d" || conversions == "u" || conversions == "i")
        page->SetControlText(ID_STEP, Format(step.c_str(), int(m_visited.size())));
    if (m_pageArea.width > 0)
        page->SetWindowRect(m_pageArea.GetPosition(), m_pageArea.GetSize());
    else
        Layout();
    page->FocusWindow();
    page->UpdateControls();
    // Undoes the mark left by filling the new window, but keeps one from earlier pages.
    if (!wasModified)
        ClearModified();
    OnPageShown(page);
    EnableControl(ID_BACK, m_visited.size() > 1);
    SetControlTextRes(ID_NEXT, page->GetNextPageId() != 0 ? 11785 : 11786);
}

void WizardDlg::OnNext(wxCommandEvent&)
{
    if (!m_nextEnabled || m_visited.empty())
        return;
    // Taken now, because PushPage changes the top of the stack.
    WizardPanel* current = m_visited.back();
    if (!current->CanLeave())
        return;
    int nextId = current->GetNextPageId();
    if (nextId == 0) {
        if (Validate() && TransferDataFromWindow())
            EndModal(wxID_OK);
        return;
    }
    // An id that no page has leaves the wizard where it is.
    for (auto& page : m_pages) {
        if (page->GetPageId() == nextId) {
            PushPage(page.get());
            current->DestroyWindow();
            return;
        }
    }
}

void WizardDlg::OnBack(wxCommandEvent&)
{
    if (m_visited.size() < 2)
        return;
    WizardPanel* popped = m_visited.back();
    // Popped before ShowPage, which counts m_visited: going back from the third page must show
    // step 2.
    m_visited.pop_back();
    ShowPage(m_visited.back());
    popped->DestroyWindow();
}
