// The e-mail address helper: edits one "email" element of a contact (the address, how
// a message header writes it, whether the address picker offers it) and shows the
// header form as the user types. Every change is written into the element at once, so
// the caller keeps a copy of the element and puts it back unless the helper ends with
// OK. Text the dialog puts into its controls itself runs none of its handlers.
#pragma once

#include "addressbook/store/ZContact.h"
#include "ui/resources/Dialog.h"

class XmlValueCheckBox;
class ZabMgr;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class EmailHelperDialog : public FDialog {
public:
    enum { HELP_EMAIL_HELPER = 13072 };

    // The element is the live "email" element (not owned); the book is not used.
    EmailHelperDialog(xmlNodePtr email, ZabMgr* book, wxWindow* parent);
    ~EmailHelperDialog() override;

    // A domain-only address takes no name: only "blank" passes. Otherwise the message,
    // "blank" ticked alone, and false.
    bool Validate() override;
    bool TransferDataToWindow() override;
    // The address, the format and the "comment" (also for another format) into the
    // element.
    bool TransferDataFromWindow() override;

    void OnFormat(wxCommandEvent& event);
    void OnAddressText(wxCommandEvent& event);
    void OnCustomText(wxCommandEvent& event);

    wxTextCtrl* GetAddressCtrl() const;
    wxTextCtrl* GetCustomCtrl() const;
    wxRadioButton* GetFormatButton(EmailFormatType format) const;
    wxStaticText* GetFormatLabel() const;
    XmlValueCheckBox* GetExcludeBox() const;
    // The format whose button is ticked.
    EmailFormatType GetTickedFormat() const;

private:
    template <class T>
    T* Control(const char* name) const;
    std::string AddressText() const;
    // Ticks the format's button alone; the custom text is enabled exactly while
    // "custom" is ticked.
    void TickAlone(EmailFormatType format);
    // The header form the element gives, shown as written.
    void RefreshFormatLabel();

    EmailAddressObj m_email;
};
