/*
 * Connects one e-mail address form to the XML element behind it. While the user types or ticks,
 * the handlers put the address, comment or format into m_email and then rebuild the preview from
 * m_email, so the label shows what the element yields rather than what the controls hold. Opening
 * runs the other way, from element to controls, and the transfer back writes address, format and
 * comment once more. A domain-only address is held to the blank format on opening, on typing and
 * in Validate. Controls are looked up by name at each use, and one that is not found is skipped.
 */
#include "addressbook/windows/EmailHelperDialog.h"

#include "base/AddressText.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"

#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace emailhelper {

const char kDomainOnlyMessage[] = "You cannot specify a comment or use a name for a domain-only email address";

// The name button also serves a value outside the switch, so the result is never null.
const char* ButtonName(EmailFormatType format)
{
    switch (format) {
    case EMAIL_FORMAT_CUSTOM: return "ID_RDO_CUSTOM";
    case EMAIL_FORMAT_BLANK: return "ID_RDO_BLANK";
    case EMAIL_FORMAT_NAME: break;
    }
    return "ID_RDO_NAME";
}

} // namespace emailhelper

EmailHelperDialog::EmailHelperDialog(xmlNodePtr email, ZabMgr*, wxWindow* parent)
    : FDialog(HELP_EMAIL_HELPER), m_email(email)
{
    Load(parent, "DLG_EMAIL_HELPER", HELP_EMAIL_HELPER);
    // The transfer methods below do not mention this attribute; the binding made here is what
    // links the box to the element.
    if (XmlValueCheckBox* exclude = GetExcludeBox())
        exclude->Bind(email, "excludefrompicker");
    if (wxTextCtrl* address = GetAddressCtrl())
        address->wxEvtHandler::Bind(wxEVT_TEXT, &EmailHelperDialog::OnAddressText, this);
    if (wxTextCtrl* custom = GetCustomCtrl())
        custom->wxEvtHandler::Bind(wxEVT_TEXT, &EmailHelperDialog::OnCustomText, this);
    for (EmailFormatType format : {EMAIL_FORMAT_NAME, EMAIL_FORMAT_CUSTOM, EMAIL_FORMAT_BLANK})
        if (wxRadioButton* button = GetFormatButton(format))
            button->Bind(wxEVT_RADIOBUTTON, &EmailHelperDialog::OnFormat, this);
    Fit();
}

EmailHelperDialog::~EmailHelperDialog()
{
    // The element is the caller's, also when it is not in a tree.
    m_email.Detach();
}

template <class T>
T* EmailHelperDialog::Control(const char* name) const
{
    // Null results both when no child has the name and when the child is of another class, so
    // callers test the pointer before use.
    return dynamic_cast<T*>(FindWindow(name));
}

wxTextCtrl* EmailHelperDialog::GetAddressCtrl() const { return Control<wxTextCtrl>("ID_TXT_ADDRESS"); }
wxTextCtrl* EmailHelperDialog::GetCustomCtrl() const { return Control<wxTextCtrl>("ID_TXT_CUSTOM"); }
wxStaticText* EmailHelperDialog::GetFormatLabel() const { return Control<wxStaticText>("ID_LBL_ACTUAL_FORMAT"); }
XmlValueCheckBox* EmailHelperDialog::GetExcludeBox() const
{
    return Control<XmlValueCheckBox>("mpchkExcludeFromPicker");
}

wxRadioButton* EmailHelperDialog::GetFormatButton(EmailFormatType format) const
{
    return Control<wxRadioButton>(emailhelper::ButtonName(format));
}

EmailFormatType EmailHelperDialog::GetTickedFormat() const
{
    // The name button is not asked: it is the fallback, so a group with nothing ticked also reads
    // as EMAIL_FORMAT_NAME.
    for (EmailFormatType format : {EMAIL_FORMAT_CUSTOM, EMAIL_FORMAT_BLANK})
        if (wxRadioButton* button = GetFormatButton(format); button && button->GetValue())
            return format;
    return EMAIL_FORMAT_NAME;
}

std::string EmailHelperDialog::AddressText() const
{
    wxTextCtrl* address = GetAddressCtrl();
    return address ? WxToAnsi(address->GetValue()) : std::string();
}

// Changes controls only; a caller that wants the element to follow calls SetFormatType itself.
// SetValue on a wx radio button sends no event, so OnFormat is not entered again from here.
void EmailHelperDialog::TickAlone(EmailFormatType format)
{
    // Ticking one button of the group clears the others.
    if (wxRadioButton* button = GetFormatButton(format))
        button->SetValue(true);
    if (wxTextCtrl* custom = GetCustomCtrl())
        custom->Enable(format == EMAIL_FORMAT_CUSTOM);
}

void EmailHelperDialog::RefreshFormatLabel()
{
    // A static text takes a single & as a mnemonic mark, so without the escaping a name such as "A
    // & B" would lose its ampersand on screen.
    if (wxStaticText* label = GetFormatLabel())
        label->SetLabel(AnsiToWx(EscapeAmpersands(m_email.FormatAddress())));
}

bool EmailHelperDialog::TransferDataToWindow()
{
    const bool base = FDialog::TransferDataToWindow();
    xmlNodePtr email = m_email.GetNode();
    const std::string address = XmlGetNodeValue(email);
    if (wxTextCtrl* control = GetAddressCtrl())
        control->ChangeValue(AnsiToWx(address));
    // For a domain address only the button moves to blank here; the format stored in the element
    // stays until a handler or TransferDataFromWindow writes it.
    TickAlone(IsDomainAddress(address) ? EMAIL_FORMAT_BLANK : m_email.GetFormatType());
    std::string comment;
    XmlGetAttrStringOpt(email, "comment", comment);
    if (wxTextCtrl* custom = GetCustomCtrl())
        custom->ChangeValue(AnsiToWx(comment));
    RefreshFormatLabel();
    return base;
}

// Judges the controls, not the element, so OnFormat can call it before the new tick is stored. A
// refusal moves the button but does not write to m_email.
bool EmailHelperDialog::Validate()
{
    if (GetTickedFormat() == EMAIL_FORMAT_BLANK || !IsDomainAddress(AddressText()))
        return FDialog::Validate();
    ShowMsgDlgSimple(emailhelper::kDomainOnlyMessage, WxToAnsi(GetTitle()), wxOK | wxCENTRE, this);
    TickAlone(EMAIL_FORMAT_BLANK);
    return false;
}

bool EmailHelperDialog::TransferDataFromWindow()
{
    const bool base = FDialog::TransferDataFromWindow();
    m_email.SetText(AddressText());
    m_email.SetFormatType(GetTickedFormat());
    wxTextCtrl* custom = GetCustomCtrl();
    m_email.SetComment(custom ? WxToAnsi(custom->GetValue()) : std::string());
    return base;
}

void EmailHelperDialog::OnFormat(wxCommandEvent&)
{
    if (Validate()) {
        // The button is ticked already; the call is needed to enable or disable the custom text
        // for the new format.
        TickAlone(GetTickedFormat());
        m_email.SetFormatType(GetTickedFormat());
        RefreshFormatLabel();
        return;
    }
    // Validate can refuse for two reasons. A domain address keeps blank; if the base validation
    // refused any other address, the tick goes to name. The element's format and the preview are
    // not changed on this path.
    TickAlone(IsDomainAddress(AddressText()) ? EMAIL_FORMAT_BLANK : EMAIL_FORMAT_NAME);
    if (wxTextCtrl* address = GetAddressCtrl())
        address->SetFocus();
}

void EmailHelperDialog::OnAddressText(wxCommandEvent&)
{
    const std::string address = AddressText();
    m_email.SetText(address);
    // A domain stands for all its addresses and takes no name; the element says so
    // at once, as the buttons do.
    if (IsDomainAddress(address)) {
        // This goes one way: when further typing makes the address more than a domain, blank stays
        // ticked and stored until the user picks another format.
        TickAlone(EMAIL_FORMAT_BLANK);
        m_email.SetFormatType(EMAIL_FORMAT_BLANK);
    }
    RefreshFormatLabel();
}

void EmailHelperDialog::OnCustomText(wxCommandEvent&)
{
    wxTextCtrl* custom = GetCustomCtrl();
    m_email.SetComment(custom ? WxToAnsi(custom->GetValue()) : std::string());
    RefreshFormatLabel();
}
