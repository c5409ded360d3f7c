/*
 * Edits one distribution list contact through controls looked up by name in a loaded layout. The
 * constructor ties the controls to child nodes or attributes of the contact, TransferDataToWindow
 * fills in the rest, and Validate and TransferDataFromWindow check the input and write it back
 * into the same element. Address checking goes through OutMailingListExplain, which reads the text
 * back from this panel. Picked addresses arrive from a separate dialog by way of the select
 * handler, which inserts them at the caret. Controls missing from the layout are left null and
 * skipped.
 */
#include "addressbook/windows/OutMailingListPanel.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "addressbook/windows/FolderHelper.h"
#include "addressbook/windows/OutMailingListExplain.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "settings/XmlNodeObj.h"
#include "ui/Accessible.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/WindowLayoutManager.h"
#include "ui/resources/Dialog.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/utils.h>

namespace outmailinglistpanel {

const char kLayout[] = "PNL_OUT_MAILING_LIST";
const char kGeometryKey[] = "OutMailingListPanel";

template <class T>
T* FindListControl(wxWindow* panel, const char* name)
{
    // The result is null both when no window has the name and when it is of another class, so
    // callers test it before use.
    return dynamic_cast<T*>(panel->FindWindow(name));
}

// A control that is not in the layout counts as unchanged.
bool ListCtrlChanged(wxTextCtrl* control) { return control && control->IsModified(); }
bool ListCtrlChanged(XmlValueCheckBox* control) { return control && control->IsModified(); }

// The control shows line feeds only: a line break is one position of its text, as
// the caret counts it.
std::string ToOneCharBreaks(const std::string& text) { return ReplaceAll(text, "\r\n", "\n", false); }

} // namespace outmailinglistpanel

using namespace outmailinglistpanel;

void OutMailAddressSelectHandler::OnAddressesSelected(SelectAddressProvider& provider)
{
    // The line feed separator matches what InsertAddresses expects: one address a line, without a
    // break at the end.
    m_panel.InsertAddresses(provider.GetSelectedAddresses("\n"));
}

void OutMailAddressSelectHandler::OnPickButton(wxCommandEvent&)
{
    // The dialog is itself the provider of the selected addresses, so the button takes the same
    // path as a selection reported by the dialog.
    if (PickAddressDialog* dialog = m_panel.GetPickDialog())
        OnAddressesSelected(*dialog);
}

OutMailingListPanel::OutMailingListPanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData&, wxWindow* parent,
                                         const wxPoint& position, const wxSize& size)
    : m_contact(contact), m_book(book)
{
    // The child controls exist only from here on; the look-ups below would all return null if they
    // ran earlier.
    CreateXrcPanel(this, parent, kLayout);
    // wxWidgets by default validates and transfers direct children only; this style makes it go
    // down into nested windows as well.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    SetName(kGeometryKey);
    if (position != wxDefaultPosition)
        Move(position);
    if (size != wxDefaultSize)
        SetSize(size);

    m_name = FindListControl<XmlValueTextCtrl>(this, "mptxtName");
    if (m_name) {
        m_name->Bind(XmlFindOrCreateChild(m_contact, "fn"), nullptr);
        m_name->TransferDataToWindow();
    }
    m_folders = dynamic_cast<FEdit*>(FindWindow(ID_FOLDERS));
    m_zoneHelper = FindListControl<wxButton>(this, "mpbtnZoneHelper");
    if (m_zoneHelper)
        m_zoneHelper->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFolderHelper(); });
    m_excludeFromPicker = FindListControl<XmlValueCheckBox>(this, "mpchkExcludeFromPicker");
    if (m_excludeFromPicker) {
        m_excludeFromPicker->Bind(m_contact, "excludefrompicker");
        m_excludeFromPicker->TransferDataToWindow();
    }
    m_addresses = FindListControl<MultiAddressAutoCompleteTextCtrl>(this, "mptxtAddresses");
    const std::string members = XmlGetNodeValue(XmlFindOrCreateChild(m_contact, "outboundaddresslist"));
    if (m_addresses) {
        // ChangeValue sends no wxEVT_TEXT, so loading the stored list is not taken for typing. The
        // state of the check button is set later, in TransferDataToWindow.
        m_addresses->ChangeValue(AnsiToWx(ToOneCharBreaks(members)));
        m_addresses->wxEvtHandler::Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnAddressesChanged(); });
    }
    if (auto* pick = FindListControl<wxButton>(this, "mpbtnPickAddresses"))
        pick->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPickAddresses(); });
    m_checkAddresses = FindListControl<wxButton>(this, "mpbtnCheckAddresses");
    if (m_checkAddresses)
        m_checkAddresses->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckAddresses(); });

    xmlNodePtr fieldText = XmlFindOrCreateChild(m_contact, "fieldtext");
    m_useFieldText = FindListControl<XmlValueCheckBox>(this, "mpchkUseFieldText");
    if (m_useFieldText) {
        m_useFieldText->Bind(fieldText, "usefieldtext");
        // Naming the base class picks the wxWidgets event Bind rather than the XML one called just
        // above.
        m_useFieldText->wxEvtHandler::Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseFieldText(); });
    }
    m_fieldText = FindListControl<XmlValueTextCtrl>(this, "mptxtFieldText");
    if (m_fieldText)
        m_fieldText->Bind(fieldText, nullptr);

    m_notes = FindListControl<XmlValueTextCtrl>(this, "mpctlNotes");
    if (m_notes) {
        m_notes->Bind(XmlFindOrCreateChild(m_contact, "notes"), nullptr);
        m_notes->TransferDataToWindow();
    }
    m_persona.Bind(this, ID_PERSONA, m_book, m_contact);
    m_pickButtons.push_back(Ptr<PickBtnInfo>(new PickBtnInfo("&Pick", true)));

    // This runs after the position and size arguments were applied, so a saved layout replaces
    // both. Without one the panel is centred, which replaces the position but keeps the size.
    xmlNodePtr saved = GetWindowLayoutManager().GetLayoutNode(kGeometryKey, false);
    if (saved) {
        WindowLayout layout(saved);
        const wxPoint where = layout.GetPosition();
        const wxSize extent = layout.GetSize();
        SetSize(where.x, where.y, extent.x, extent.y);
    } else {
        Centre(wxBOTH);
    }
    SetAutoLayout(true);
    Layout();
}

OutMailingListPanel::~OutMailingListPanel()
{
    // The weak reference is null when the dialog was never opened or is already gone. Its layout
    // has to be saved before Destroy, while there is still a window to read it from.
    if (PickAddressDialog* dialog = m_pickDialog.get()) {
        dialog->SaveLayoutState();
        dialog->Destroy();
    }
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    if (xmlNodePtr element = layouts.GetLayoutNode(kGeometryKey, true)) {
        WindowLayout layout(element);
        layout.StoreWindow(this);
        layouts.SaveAll();
    }
}

std::string OutMailingListPanel::GetAddressText() const
{
    return m_addresses ? m_addresses->GetText() : std::string();
}

bool OutMailingListPanel::TransferDataToWindow()
{
    const bool ok = wxPanel::TransferDataToWindow();
    if (m_folders) {
        m_folders->ChangeValue(AnsiToWx(FormatContactFolders(m_book.GetZoneMgr(), m_contact, true)));
        // Clears the modified flag, so that IsModified reports only what the user changes after
        // the folders were filled in.
        m_folders->DiscardEdits();
    }
    // wxWidgets sends no checkbox event when code sets the value, so the enabled state of the text
    // field is brought into line here; the next call does the same for the check button.
    OnUseFieldText();
    OnAddressesChanged();
    m_persona.TransferToWindow();
    return ok;
}

bool OutMailingListPanel::TransferDataFromWindow()
{
    const bool ok = wxPanel::TransferDataFromWindow();
    // The list is stored whole from the control's current text. Together with the folders and the
    // persona it is written here by hand, apart from the fields the base call handles.
    XmlSetNodeText(XmlFindOrCreateChild(m_contact, "outboundaddresslist"), GetAddressText());
    if (m_folders)
        SetContactFolders(m_book.GetZoneMgr(), m_contact, WxToAnsi(m_folders->GetValue()));
    m_persona.TransferFromWindow();
    return ok;
}

bool OutMailingListPanel::Validate()
{
    // The checks run from the cheapest on, and the first failure ends them: a name of blanks only
    // is refused before the book is searched.
    if (!m_name || Trim(WxToAnsi(m_name->GetValue())).empty()) {
        ShowMsgDlg("The outbound distribution list must have a name", "New Outbound Distribution List",
                   wxOK | wxCENTRE | wxICON_EXCLAMATION, 0, this);
        return false;
    }
    // A single unresolved entry blocks the validation, after the report has been shown; when all
    // is resolved nothing pops up.
    if (!CheckAddresses(false))
        return false;
    if (!m_folders)
        return true;
    return !CheckFolderNames(m_book, this, WxToAnsi(m_folders->GetValue())).stop;
}

bool OutMailingListPanel::IsModified()
{
    return ListCtrlChanged(m_name) || ListCtrlChanged(m_folders) || ListCtrlChanged(m_addresses) ||
           ListCtrlChanged(m_useFieldText) || ListCtrlChanged(m_excludeFromPicker) || ListCtrlChanged(m_fieldText) ||
           m_persona.IsModified() || ListCtrlChanged(m_notes);
}

bool OutMailingListPanel::CheckAddresses(bool showAlways)
{
    wxBusyCursor busy;
    OutMailingListExplain provider(*this);
    std::string html;
    provider.GetHtml(html);
    // Taken before the dialog opens, and the return value rests on it. A report rebuilt while the
    // dialog is open may change the provider's count, but not this verdict; the caller has to
    // check again.
    const int unresolved = provider.GetUnresolvedCount();
    // The report window's first request gets this same page.
    provider.SetRebuild(false);
    if (unresolved > 0 || showAlways) {
        const std::string title = Resources::GetString(HELP_CHECK);
        // The page can be empty only when nothing is unresolved, because each counted entry adds a
        // row. That happens for an empty text, or for plain addresses that match no contact.
        if (!html.empty()) {
            ContactHtmlDialog dialog(this, "DLG_CLOSE_HELP", HELP_CHECK, m_book, provider, wxSize(600, 400));
            dialog.SetTitle(AnsiToWx(title));
            // The page is drawn, not made of controls: a screen reader gets its text here.
            SetAccessibleDescription(dialog.GetView(), dialog.GetView()->ToText());
            WindowLayoutManager& layouts = GetWindowLayoutManager();
            layouts.RestoreLayout(&dialog);
            dialog.RunModal();
            layouts.SaveLayout(&dialog);
        } else {
            ShowMsgDlg("The addresses are OK", title, wxOK | wxCENTRE | wxICON_INFORMATION, 0, this);
        }
    }
    return unresolved == 0;
}

void OutMailingListPanel::InsertAddresses(const std::string& picked)
{
    if (!m_addresses || picked.empty())
        return;
    const wxString text = m_addresses->GetValue();
    // A caret outside the text is pulled to its nearest end, because the tests below use it as an
    // index.
    const long at = std::clamp(m_addresses->GetCaret(), 0L, m_addresses->GetLastIndex());
    std::string inserted = picked;
    if (!text.empty()) {
        // Breaks are added only where a neighbour lacks one. In "one\ntwo" with the caret at 3,
        // the character before is "e" and the one after is a break, so "new" goes in as "\nnew"
        // and gives "one\nnew\ntwo". At caret 4 it goes in as "new\n", with the same result. An
        // empty text gets no breaks.
        if (at > 0 && text[size_t(at) - 1] != '\n')
            inserted.insert(0, "\n");
        if (at < long(text.length()) && text[size_t(at)] != '\n')
            inserted += '\n';
    }
    m_addresses->ReplaceRange(at, at, inserted);
    // A pick is the user's edit of the list.
    m_addresses->MarkDirty();
}

void OutMailingListPanel::OnFolderHelper()
{
    if (m_folders)
        RunFolderHelperForLine(m_contact, m_book, m_folders, this);
}

void OutMailingListPanel::OnAddressesChanged()
{
    // An empty list has nothing to check, so the button is off until some text is there.
    if (m_checkAddresses && m_addresses)
        m_checkAddresses->Enable(!m_addresses->IsEmpty());
}

void OutMailingListPanel::OnPickAddresses()
{
    // The weak reference turns null if the dialog is destroyed elsewhere, so the next click makes
    // a new one instead of using a dead pointer.
    if (!m_pickDialog)
        m_pickDialog = new PickAddressDialog(&m_selectHandler, &m_book, m_pickButtons, "outboundmailinglist", this,
                                             "Pick Addresses");
    m_pickDialog->ShowAndRaise();
}

void OutMailingListPanel::OnCheckAddresses() { CheckAddresses(true); }

void OutMailingListPanel::OnUseFieldText()
{
    if (m_fieldText && m_useFieldText)
        m_fieldText->Enable(m_useFieldText->GetValue());
}
