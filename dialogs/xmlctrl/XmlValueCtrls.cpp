/*
 * Two controls that copy a value between an XML element and the screen, and the layout handlers
 * that create them. A bound node and an attribute name say where the value lives; an empty name
 * means the element's own text. Bind or a dialog's transfer to the window loads the value, and the
 * transfer from the window writes it back. Between the two the XML keeps its old value, so a
 * cancelled dialog has nothing to undo. Controls made from a layout start without a node, and both
 * transfers then succeed without doing anything, so Bind has to come first.
 */
#include "dialogs/xmlctrl/XmlValueCtrls.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTree.h"
#include "ui/WxText.h"

#include <charconv>

namespace xmlvaluectrls {

// "Please enter a number from %d to %d."
constexpr uint32_t kNumberRangeMsg = 11166;

XmlRegistrar<XmlValueTextCtrl, XmlValueTextCtrlXmlHandler> g_textRegistrar("XmlValueTextCtrl");
XmlRegistrar<XmlValueCheckBox, XmlValueCheckBoxXmlHandler> g_checkBoxRegistrar("XmlValueCheckBox");

// The XML keeps line feeds; the control is given and gives CR LF.
std::string ToControlLines(const std::string& text) { return ReplaceAll(text, "\n", "\r\n", false); }
// The reverse of ToControlLines: "a\nb" is shown as "a\r\nb" and stored as "a\nb" again, so
// loading and saving unchanged text leaves the XML as it was.
std::string ToXmlLines(const std::string& text) { return ReplaceAll(text, "\r\n", "\n", false); }

} // namespace xmlvaluectrls

// ---- XmlValueTextCtrl ----------------------------------------------------------------

XmlValueTextCtrl::XmlValueTextCtrl(xmlNodePtr node, const char* attribute, wxWindow* parent, wxWindowID id,
                                   const wxString& value, const wxPoint& position, const wxSize& size, long style,
                                   const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, value, position, size, style, validator, name), m_node(node),
      m_attribute(attribute ? attribute : "")
{
}

// Text typed for the previous node is not written back first; a caller that wants it kept
// transfers it before binding again.
void XmlValueTextCtrl::Bind(xmlNodePtr node, const char* attribute)
{
    m_node = node;
    m_attribute = attribute ? attribute : "";
    TransferDataToWindow();
}

bool XmlValueTextCtrl::TransferDataToWindow()
{
    if (!m_node)
        return true;
    std::string value;
    if (m_attribute.empty())
        value = XmlGetNodeValue(m_node);
    else if (!XmlGetAttrStringOpt(m_node, m_attribute.c_str(), value))
        return true;  // the text stays as it was
    // ChangeValue, unlike SetValue, sends no text event, so handlers do not take loading for
    // typing.
    ChangeValue(AnsiToWx(xmlvaluectrls::ToControlLines(value)));
    return true;
}

bool XmlValueTextCtrl::TransferDataFromWindow()
{
    if (!m_node)
        return true;
    const std::string value = xmlvaluectrls::ToXmlLines(WxToAnsi(GetValue()));
    if (m_attribute.empty()) {
        // An empty value takes away the element's text only, never its children.
        XmlSetNodeText(m_node, value);
    } else if (!value.empty()) {
        XmlSetAttrString(m_node, m_attribute.c_str(), value);
    } else if (XmlHasAttrNamed(m_node, m_attribute.c_str())) {
        // Removing the attribute keeps an emptied field from leaving an empty attribute behind.
        XmlRemoveAttrNamed(m_node, m_attribute.c_str());
    }
    return true;
}

void XmlValueTextCtrl::SetNumberLimits(long minimum, long maximum)
{
    // Until this is called, Validate lets any text pass. Both limits are themselves allowed.
    m_number = true;
    m_minimum = minimum;
    m_maximum = maximum;
}

bool XmlValueTextCtrl::Validate()
{
    // A disabled field passes, because the user could not correct it.
    if (!m_number || !IsEnabled())
        return true;
    const std::string text = Trim(WxToAnsi(GetValue()));
    long value = 0;
    // The parse must use up the whole text. With limits 1 to 100, "42" passes; "12x" yields 12 but
    // stops at the x and is refused; "200" is outside the limits; "+5" is refused because
    // from_chars takes no plus sign. A number too large for a long comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && value >= m_minimum &&
        value <= m_maximum)
        return true;
    MessageBoxMsg(nullptr, wxOK | wxICON_WARNING, 0, xmlvaluectrls::kNumberRangeMsg, int(m_minimum), int(m_maximum));
    SetFocus();
    return false;
}

// ---- XmlValueCheckBox ----------------------------------------------------------------

XmlValueCheckBox::XmlValueCheckBox(xmlNodePtr node, const char* attribute, wxWindow* parent, wxWindowID id,
                                   const wxString& label, const wxPoint& position, const wxSize& size, long style,
                                   const wxValidator& validator, const wxString& name)
    : wxCheckBox(parent, id, label, position, size, style, validator, name), m_node(node),
      m_attribute(attribute ? attribute : "")
{
}

// With a null node the box and its remembered value both stay as they were.
void XmlValueCheckBox::Bind(xmlNodePtr node, const char* attribute)
{
    m_node = node;
    m_attribute = attribute ? attribute : "";
    TransferDataToWindow();
}

bool XmlValueCheckBox::TransferDataToWindow()
{
    if (!m_node)
        return true;
    bool value = false;
    if (!m_attribute.empty()) {
        XmlGetAttrBool(m_node, m_attribute.c_str(), value);
    } else {
        std::string text;
        if (XmlGetValueChildText(m_node, text))
            value = ParseBool(text.c_str());
    }
    SetValue(value);
    // This is the state IsModified compares with. Storing the box does not move it; another
    // transfer to the window does.
    m_lastValue = value;
    return true;
}

bool XmlValueCheckBox::TransferDataFromWindow()
{
    if (!m_node)
        return true;
    // Unlike an empty text field, an unticked box is written out as a false value and not removed.
    const bool value = GetValue();
    if (!m_attribute.empty())
        XmlSetAttrBool(m_node, m_attribute.c_str(), value);
    else
        XmlSetNodeText(m_node, BoolToString(value));
    return true;
}

bool XmlValueCheckBox::IsModified() { return GetValue() != m_lastValue; }

// ---- layout handlers -----------------------------------------------------------------

XmlValueTextCtrlXmlHandler::XmlValueTextCtrlXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    AddTextStyles();
    AddWindowStyles();
}

wxObject* XmlValueTextCtrlXmlHandler::DoCreateResource()
{
    auto* text = dynamic_cast<XmlValueTextCtrl*>(CreateInstance());
    wxCHECK_MSG(text, nullptr, "an XmlValueTextCtrl layout object needs an XmlValueTextCtrl");
    // Second half of a two-step creation: the object exists already, and Create makes its window.
    // The window keeps its own clone of the validator, so a temporary is enough here.
    text->Create(m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(),
                 XmlValueTextCtrlValidator(), GetName());
    SetupWindow(text);
    return text;
}

XmlValueCheckBoxXmlHandler::XmlValueCheckBoxXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    AddWindowStyles();
}

wxObject* XmlValueCheckBoxXmlHandler::DoCreateResource()
{
    auto* box = dynamic_cast<XmlValueCheckBox*>(CreateInstance());
    wxCHECK_MSG(box, nullptr, "an XmlValueCheckBox layout object needs an XmlValueCheckBox");
    box->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), GetStyle(),
                XmlValueCheckBoxValidator(), GetName());
    SetupWindow(box);
    return box;
}
