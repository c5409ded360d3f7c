// Controls bound to a value of an XML element: a text field shows and stores the
// element's text or one of its attributes, a check box a boolean. Values move only
// when the dialog transfers its data (through the validator each control gets from
// its layout) or when a control is bound; typing never touches the XML. A bound
// control keeps a plain pointer to its node: the node outlives the control, or the
// control is rebound first.
#pragma once

#include "ui/XmlRegistrar.h"

#include <string>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;

// An editor part that knows whether it holds changes not saved yet.
class IIsModified {
public:
    virtual ~IIsModified() = default;
    virtual bool IsModified() = 0;
};

// The text of an element ("value" child, else its own text) or of one attribute.
// The XML keeps LF line ends, the control CR LF.
class XmlValueTextCtrl : public wxTextCtrl {
public:
    XmlValueTextCtrl() = default;
    // Creates and binds the control; nothing is transferred yet.
    XmlValueTextCtrl(xmlNodePtr node, const char* attribute, wxWindow* parent, wxWindowID id,
                     const wxString& value = wxEmptyString, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

    // Binds (a null or empty attribute: the element's text) and shows the value.
    // It hides the event handler's Bind: event bindings on these controls name
    // wxEvtHandler::Bind.
    void Bind(xmlNodePtr node, const char* attribute);
    xmlNodePtr GetBoundNode() const { return m_node; }

    // A missing attribute leaves the text as it is.
    bool TransferDataToWindow() override;
    // An empty text removes the attribute, or the element's text (child elements
    // stay).
    bool TransferDataFromWindow() override;
    // A field for a whole number: validation refuses any other text, and a number
    // outside the limits, with a message.
    void SetNumberLimits(long minimum, long maximum);
    bool Validate() override;

private:
    xmlNodePtr m_node = nullptr;
    std::string m_attribute;
    bool m_number = false;
    long m_minimum = 0;
    long m_maximum = 0;
};

// A boolean attribute, or the element's text as "true"/"false".
class XmlValueCheckBox : public wxCheckBox, public IIsModified {
public:
    XmlValueCheckBox() = default;
    XmlValueCheckBox(xmlNodePtr node, const char* attribute, wxWindow* parent, wxWindowID id, const wxString& label,
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator, const wxString& name = wxCheckBoxNameStr);

    void Bind(xmlNodePtr node, const char* attribute);
    xmlNodePtr GetBoundNode() const { return m_node; }

    // A missing value reads false.
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // The box differs from what the last transfer to the window put there.
    bool IsModified() override;

private:
    xmlNodePtr m_node = nullptr;
    std::string m_attribute;
    bool m_lastValue = false;
};

// A dialog's validation and data transfer walk its children's validators; each of
// these hands them to the control's own operations. A layout handler attaches the
// validator of its control's class.
template <class Self, class Control>
class ForwardingValidator : public wxValidator {
public:
    wxObject* Clone() const override { return new Self(); }
    bool Validate(wxWindow*) override
    {
        return Forward([](Control& control) { return control.Validate(); });
    }
    bool TransferToWindow() override
    {
        return Forward([](Control& control) { return control.TransferDataToWindow(); });
    }
    bool TransferFromWindow() override
    {
        return Forward([](Control& control) { return control.TransferDataFromWindow(); });
    }

private:
    // A window's own operations ask its own validator too (the library's Validate
    // does): that second call finds this one under way and passes.
    template <class Operation>
    bool Forward(Operation operation)
    {
        if (m_forwarding)
            return true;
        auto* control = dynamic_cast<Control*>(GetWindow());
        wxCHECK_MSG(control, false, "a forwarding validator on a control of another class");
        m_forwarding = true;
        const bool ok = operation(*control);
        m_forwarding = false;
        return ok;
    }

    bool m_forwarding = false;
};

class XmlValueTextCtrlValidator : public ForwardingValidator<XmlValueTextCtrlValidator, XmlValueTextCtrl> {};
class XmlValueCheckBoxValidator : public ForwardingValidator<XmlValueCheckBoxValidator, XmlValueCheckBox> {};

class XmlValueTextCtrlXmlHandler : public FXmlResourceHandler {
public:
    explicit XmlValueTextCtrlXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class XmlValueCheckBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit XmlValueCheckBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};
