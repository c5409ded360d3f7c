// The pick-address dialog's frame: its options, its placement, its closing, and the
// maker the program installs for the openers.
#include "addressbook/windows/PickAddressPanel.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace pickaddresswindow {

const char* const kDefaultTitle = "Pick Addresses";
// One width for each column of SelectAddressListCtrl::Columns(), in the same order: icon 28, name
// 154, folder 95, address 255. A column added there needs a width here.
const int kDefaultWidths[] = {28, 154, 95, 255};

// The holder an opener keeps: the dialog is a window, destroyed through the
// toolkit when the holder goes (or already gone with its parent).
class PickAddressDialogHolder : public IPickAddressDialog {
public:
    explicit PickAddressDialogHolder(PickAddressDialog* dialog) : m_dialog(dialog) {}
    ~PickAddressDialogHolder() override
    {
        if (m_dialog)
            m_dialog->Destroy();
    }
    void ShowAndRaise() override
    {
        if (m_dialog)
            m_dialog->ShowAndRaise();
    }
    void SetDefaultButton(PickBtnInfo& info) override
    {
        if (m_dialog)
            m_dialog->SetDefaultButton(info);
    }
    std::string GetSelectedAddresses(const std::string& separator) override
    {
        return m_dialog ? m_dialog->GetSelectedAddresses(separator) : std::string();
    }

private:
    // wxWeakRef turns null when the window is destroyed, which is why the methods above test it
    // first: after the parent has taken the dialog along, they do nothing or return an empty
    // string.
    wxWeakRef<PickAddressDialog> m_dialog;
};

// Whether a dialog above the window runs modally: the picker then runs modally too,
// or it could not be reached.
bool HasModalAncestor(wxWindow* window)
{
    // The walk starts at the window itself, so a parent that is a modal dialog counts too. A null
    // window skips the loop and gives false, which lets the picker open modeless.
    for (; window; window = window->GetParent())
        if (auto* dialog = dynamic_cast<wxDialog*>(window))
            if (dialog->IsModal())
                return true;
    return false;
}

} // namespace pickaddresswindow

using namespace pickaddresswindow;

// An empty title becomes kDefaultTitle in m_title, which then serves both as the shown title and
// as part of the layout key. The order of the body matters: the resource is loaded first, then the
// panel is built inside it, and the options and button states set below need both.
PickAddressDialog::PickAddressDialog(AddressSelectHandler* handler, ZabMgr* book, const PickBtnInfoList& buttons,
                                     const std::string& layoutKey, wxWindow* parent, const std::string& title,
                                     const std::string& prompt)
    : FDialog(HELP_PICK_ADDRESS), m_handler(handler), m_book(book), m_title(title.empty() ? kDefaultTitle : title)
{
    Load(parent, "DLG_PICK_ADDRESS", HELP_PICK_ADDRESS);
    SetTitle(AnsiToWx(m_title));
    SetSize(600, 480);

    m_host = new wxPanel(this, wxXmlResource::GetXRCID("mpnlPick"), wxDefaultPosition, wxDefaultSize,
                         wxBORDER_NONE | wxTAB_TRAVERSAL);
    // The host panel takes the place the resource reserves under the name "mpnlPick"; the real
    // panel is then made as its child and stretched over it by a one-cell sizer whose row and
    // column both grow.
    Resources::GetXmlResource().AttachUnknownControl("mpnlPick", m_host, this);
    m_panel = new PickAddressPanel(handler, book, buttons, this, m_host);
    auto* hostSizer = new wxFlexGridSizer(1, 0, 0);
    hostSizer->AddGrowableRow(0);
    hostSizer->AddGrowableCol(0);
    hostSizer->Add(m_panel, 1, wxEXPAND);
    m_host->SetSizer(hostSizer);

    const bool showExcluded = GetParamBool(PRM_Message_PickerShowExcluded);
    const bool showRoutes = GetParamBool(PRM_Message_PickerShowRoutes);
    m_panel->SetShowExcluded(showExcluded);
    m_panel->SetShowRoutes(showRoutes);

    // Openers with different keys or titles get separate layouts: the key "compose" with the
    // default title gives "compose-Pick Addresses".
    m_layoutKey = platform::AnsiTruncate(layoutKey, 400) + "-" + platform::AnsiTruncate(m_title, 400);
    const wxString shownTitle = GetTitle();
    // RestoreLayout is handed just the window, so the key travels as its title for the length of
    // the call and the shown title is put back afterwards. SaveLayoutState makes the same swap;
    // both must use the same text, or a saved layout would not be found again.
    SetTitle(AnsiToWx(m_layoutKey));
    xmlNodePtr layout = GetWindowLayoutManager().RestoreLayout(this);
    SetTitle(shownTitle);
    SelectAddressListCtrl* list = m_panel->GetList();
    // A layout without a "contactbrowser" child carries no list state, so it gets the default
    // widths like a first run, even though the window itself was placed from it.
    if (layout && XmlFindChild(layout, "contactbrowser")) {
        m_panel->LoadState(layout);
    } else {
        for (int column = 0; column < int(std::size(kDefaultWidths)) && column < list->GetColumnCount(); ++column)
            list->SetColumnWidth(column, kDefaultWidths[column]);
    }
    // The list has no rows until it is shown: PrepareToShow's search fills it.

    m_showExcluded = dynamic_cast<wxCheckBox*>(FindWindow("mpchkShowExcluded"));
    m_showRoutes = dynamic_cast<wxCheckBox*>(FindWindow("mpchkShowRoutes"));
    m_expand = dynamic_cast<wxCheckBox*>(FindWindow("mpchkExpandAddresses"));
    // The three boxes are optional: a control missing from the resource leaves its pointer null
    // and its option without a box. SetValue sends no checkbox event, so filling a box here writes
    // no parameter back.
    if (m_expand) {
        m_expand->SetValue(GetParamBool(PRM_Address_Expand));
        m_expand->Bind(wxEVT_CHECKBOX, &PickAddressDialog::OnExpand, this);
    }
    if (m_showRoutes) {
        m_showRoutes->SetValue(showRoutes);
        m_showRoutes->Bind(wxEVT_CHECKBOX, &PickAddressDialog::OnShowRoutes, this);
    }
    if (m_showExcluded) {
        m_showExcluded->SetValue(showExcluded);
        m_showExcluded->Bind(wxEVT_CHECKBOX, &PickAddressDialog::OnShowExcluded, this);
    }
    // The opener's own words before the expand box ("Pressing To, Cc, or Bcc inserts
    // the:"); without them the box speaks for itself.
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow("mlblPrompt"))) {
        label->SetLabel(AnsiToWx(prompt));
        label->Show(!prompt.empty());
        if (m_expand && prompt.empty())
            m_expand->SetLabel("Insert e&xpanded addresses");
    }
    // Has to follow the lookup of m_showExcluded, because a null box counts as off and would leave
    // the button disabled.
    UpdateIncludeButton();

    Bind(wxEVT_BUTTON, &PickAddressDialog::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &PickAddressDialog::OnCloseButton, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &PickAddressDialog::OnCloseButton, this, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &PickAddressDialog::OnCloseBox, this);
    Bind(wxEVT_CHILD_FOCUS, &PickAddressDialog::OnChildFocus, this);
    if (wxTheApp)
        wxTheApp->Bind(PELBO_EVT_PARAMS_CHANGED, &PickAddressDialog::OnParamsChanged, this);

    m_host->Layout();
    // With several buttons marked as default the last one in the list wins; with none marked the
    // dialog's default item is left alone.
    for (const Ptr<PickBtnInfo>& info : buttons)
        if (info->isDefault && info->button)
            SetDefaultItem(info->button);
    Layout();
}

PickAddressDialog::~PickAddressDialog()
{
    // Undoes the constructor's Bind on the application, which lives longer than the dialog. Unbind
    // finds the entry by the same event type, method and object.
    if (wxTheApp)
        wxTheApp->Unbind(PELBO_EVT_PARAMS_CHANGED, &PickAddressDialog::OnParamsChanged, this);
}

// Resets the picker to an empty search for a new use. ChangeValue, unlike SetValue, sends no text
// event, so clearing the box does not set off a search of its own before the explicit one below.
void PickAddressDialog::PrepareToShow()
{
    SelectAddressListCtrl* list = m_panel->GetList();
    list->ClearSelection();
    m_panel->GetSearchBox()->ChangeValue(wxString());
    m_panel->Search(false, false, true);
    m_panel->GetSearchBox()->SetFocus();
}

void PickAddressDialog::ShowAndRaise()
{
    m_closingCode = 0;
    // The list is searched before the dialog appears, so its first paint shows the
    // rows it keeps.
    PrepareToShow();
    // ShowModal returns only after the dialog has been closed, so the modal way ends here, while
    // the modeless way returns to the opener with the dialog still open.
    if (HasModalAncestor(GetParent())) {
        ShowModal();
        return;
    }
    Show();
    Raise();
    m_panel->GetSearchBox()->SetFocus();
}

bool PickAddressDialog::Show(bool show)
{
    // Covers a caller that shows the dialog without going through ShowAndRaise. A list that
    // already has a result is not searched again, and the m_panel test admits a call made before
    // the panel exists.
    if (show && m_panel && !m_panel->GetList()->GetResult())
        m_panel->Search(false, false, true);
    return FDialog::Show(show);
}

void PickAddressDialog::SetDefaultButton(PickBtnInfo& info)
{
    auto* button = dynamic_cast<wxButton*>(info.button);
    // A null button, or a control that is not a wxButton, leaves the present default as it is.
    if (!button)
        return;
    button->SetDefault();
    SetDefaultItem(button);
}

std::string PickAddressDialog::GetSelectedAddresses(const std::string& separator)
{
    // Whether addresses are expanded is read from the box at the moment of the call, not from the
    // parameter; without the box they are not expanded.
    return m_panel->GetSelectedAddresses(separator, m_expand && m_expand->GetValue());
}

void PickAddressDialog::UpdateIncludeButton()
{
    // The include button can be used only while excluded entries are shown. A missing box counts
    // as off.
    if (wxWindow* include = m_panel->GetIncludeButton())
        include->Enable(m_showExcluded && m_showExcluded->GetValue());
}

// ---- closing ----------------------------------------------------------------------------

void PickAddressDialog::SaveLayoutState()
{
    const wxString shownTitle = GetTitle();
    SetTitle(AnsiToWx(m_layoutKey));
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    // The panel's state is added to the element SaveLayout returned, so it must be there before
    // SaveAll runs. Without an element nothing is stored.
    if (xmlNodePtr layout = layouts.SaveLayout(this)) {
        m_panel->SaveState(layout);
        layouts.SaveAll();
    }
    SetTitle(shownTitle);
}

// The dialog is hidden, not destroyed, so its holder can show it again. Hiding comes first, which
// keeps the brief title swap in SaveLayoutState out of sight. A modal run gets the code through
// EndModal, a modeless one through m_closingCode.
void PickAddressDialog::CloseWith(int code)
{
    Hide();
    SaveLayoutState();
    if (IsModal())
        EndModal(code);
    else
        m_closingCode = code;
}

void PickAddressDialog::OnOK(wxCommandEvent&)
{
    // When validation or the transfer fails, the dialog stays open and no layout is saved.
    if (Validate() && TransferDataFromWindow())
        CloseWith(wxID_OK);
}

void PickAddressDialog::OnCloseButton(wxCommandEvent&) { CloseWith(wxID_CANCEL); }

void PickAddressDialog::OnCloseBox(wxCloseEvent& event)
{
    // A close that cannot be refused is skipped on to the toolkit's own handling, without saving
    // the layout. Any other close is kept from that handling and merely hides the dialog.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    CloseWith(wxID_CANCEL);
}

// ---- options ----------------------------------------------------------------------------

void PickAddressDialog::OnShowExcluded(wxCommandEvent&)
{
    UpdateIncludeButton();
    // The panel is not changed here: OnParamsChanged switches it and searches again once the
    // change event names this parameter, so a change made elsewhere takes the same path.
    SetParamBool(PRM_Message_PickerShowExcluded, m_showExcluded->GetValue());
    CommitParams();
}

void PickAddressDialog::OnShowRoutes(wxCommandEvent&)
{
    SetParamBool(PRM_Message_PickerShowRoutes, m_showRoutes->GetValue());
    CommitParams();
}

void PickAddressDialog::OnExpand(wxCommandEvent&)
{
    SetParamBool(PRM_Address_Expand, m_expand->GetValue());
    CommitParams();
}

void PickAddressDialog::OnParamsChanged(ParamsChangedEvent& event)
{
    // Skipped first so that other handlers bound on the application still get the event.
    event.Skip();
    if (event.IsChanged(PRM_Message_PickerShowExcluded)) {
        const bool on = GetParamBool(PRM_Message_PickerShowExcluded);
        if (m_showExcluded)
            m_showExcluded->SetValue(on);
        UpdateIncludeButton();
        m_panel->SetShowExcluded(on);
        m_panel->Search(true, false, true);
    }
    if (event.IsChanged(PRM_Message_PickerShowRoutes)) {
        const bool on = GetParamBool(PRM_Message_PickerShowRoutes);
        if (m_showRoutes)
            m_showRoutes->SetValue(on);
        m_panel->SetShowRoutes(on);
        m_panel->Search(false, true, true);
    }
}

void PickAddressDialog::OnChildFocus(wxChildFocusEvent& event)
{
    event.Skip();
    wxWindow* focused = event.GetWindow();
    SelectAddressListCtrl* list = m_panel->GetList();
    if (focused == m_panel->GetSearchBox()) {
        m_panel->SetLastFocus(focused);
        return;
    }
    // The focus may land on a window inside the list, so the parents are climbed until the list or
    // the dialog is met. Focus on another control, such as a button, leaves the last recorded one
    // unchanged.
    for (wxWindow* window = focused; window && window != this; window = window->GetParent())
        if (window == list) {
            m_panel->SetLastFocus(list);
            return;
        }
}

// ---- the program's maker ----------------------------------------------------------------

std::unique_ptr<IPickAddressDialog> MakeProgramPickAddressDialog(const PickAddressRequest& request)
{
    // The holder, not the caller, deals with the raw window from here on and calls its Destroy.
    auto* dialog = new PickAddressDialog(request.handler, request.book, request.buttons, request.layoutKey,
                                         request.parent, request.title, request.prompt);
    return std::make_unique<PickAddressDialogHolder>(dialog);
}

void InstallPickAddressDialog() { SetPickAddressDialogMaker(&MakeProgramPickAddressDialog); }
