/*
 * Builds a property dialog for an XML record, with a label and an editor for each property it
 * finds. The dialog picks the metadata and has its panel build the fields: first those the
 * metadata describes, then the record's other attributes, then child elements that carry a value.
 * A set of used names passes through these steps so that a later one leaves out what an earlier
 * one showed. The editors are bound to nodes of the record's own tree, so the record has to
 * outlive the dialog.
 */
#include "dialogs/xmlctrl/XmlNodeDialog.h"

#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "dialogs/xmllist/BuiltInMetadata.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "ui/WxText.h"
#include "ui/resources/ControlPanel.h"
#include "ui/resources/Dialog.h"

#include <climits>
#include <cstdlib>
#include <libxml/tree.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace xmlnodedialog {

constexpr int kGap = 5;
constexpr int kDialogWidth = 440;
constexpr int kRowHeight = 40;
constexpr int kDialogExtra = 100;

// Binds a field to one attribute of the node and fills it at once, so it shows its value without
// waiting for the dialog's first data transfer.
XmlValueTextCtrl* TextField(wxWindow* parent, xmlNodePtr node, const std::string& attribute, long style = 0,
                            const char* name = "text")
{
    auto* text = new XmlValueTextCtrl(node, attribute.c_str(), parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, style, XmlValueTextCtrlValidator(), name);
    text->TransferDataToWindow();
    return text;
}

} // namespace xmlnodedialog

XmlNodePanel::XmlNodePanel(xmlNodePtr record, xmlNodePtr metadata, wxWindow* parent, wxWindowID id,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style | wxTAB_TRAVERSAL, "panel"), m_record(record), m_metadata(metadata)
{
    // The dialog's data transfer reaches the fields inside this panel.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    // A placeholder until BuildFields sets the real sizer; SetSizer deletes the one it replaces.
    SetSizer(new wxBoxSizer(wxVERTICAL));
}

std::string XmlNodePanel::FieldLabel(const std::string& text)
{
    std::string label = text;
    // The cast keeps letters above 127 from reaching toupper as negative values, which it does not
    // accept. "subject" becomes "Subject:", and an empty text gives just ":".
    if (!label.empty())
        label[0] = char(toupper(static_cast<unsigned char>(label[0])));
    return label + ":";
}

void XmlNodePanel::BuildFields(const std::string& title, UsedPropertyNames& used)
{
    auto* outer = new wxFlexGridSizer(1, xmlnodedialog::kGap, xmlnodedialog::kGap);
    outer->AddGrowableCol(0);
    AddPropertyBox(outer, title, used);
    SetSizer(outer);
    // The fields' minimum size becomes the panel's lower limit; it is known only once the fields
    // are in the sizer, so this follows AddPropertyBox.
    SetSizeHints(outer->GetMinSize());
    Layout();
    outer->Fit(this);
}

// The grid has labels in column 0 and editors in column 1, and only the editors grow with the
// window. It gets a titled frame when there is a title, otherwise it goes straight into the outer
// sizer.
void XmlNodePanel::AddPropertyBox(wxSizer* outer, const std::string& title, UsedPropertyNames& used)
{
    auto* grid = new wxFlexGridSizer(2, xmlnodedialog::kGap, xmlnodedialog::kGap);
    grid->AddGrowableCol(1);
    if (!title.empty()) {
        auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, AnsiToWx(title)), wxVERTICAL);
        outer->Add(box, 1, wxEXPAND);
        box->Add(grid, 1, wxEXPAND | wxALL, xmlnodedialog::kGap);
    } else {
        outer->Add(grid, 1, wxEXPAND | wxALL, xmlnodedialog::kGap);
    }
    AddFields(grid, used);
}

void XmlNodePanel::AddLabel(wxFlexGridSizer* grid, const std::string& text)
{
    grid->Add(new wxStaticText(this, wxID_ANY, AnsiToWx(FieldLabel(text))), 0, wxALIGN_CENTER_VERTICAL | wxFIXED_MINSIZE);
}

// Names already in the set on entry are skipped among the attributes and children, but not among
// the described properties. Building the fields also changes the record, since empty attributes
// outside the set are removed here and not when the dialog is confirmed.
void XmlNodePanel::AddFields(wxFlexGridSizer* grid, UsedPropertyNames& used)
{
    if (!m_record)
        return;
    for (xmlNodePtr description = m_metadata ? m_metadata->children : nullptr; description;
         description = description->next) {
        if (description->type != XML_ELEMENT_NODE)
            continue;
        AddField(description, grid);
        // Entered even when the record has no such value yet. This also keeps a described
        // attribute that is empty from being removed by the next loop.
        used.insert(XmlGetAttrString(description, "name"));
    }
    // The record's other attributes: an empty one goes (and the walk starts over, as
    // the list of attributes changed under it).
    for (xmlAttrPtr attr = m_record->properties; attr;) {
        // A copy, because removing the attribute frees the node that holds the name.
        const std::string name = reinterpret_cast<const char*>(attr->name);
        if (used.count(name)) {
            attr = attr->next;
            continue;
        }
        if (XmlGetAttrString(m_record, name.c_str()).empty()) {
            XmlRemoveAttrNamed(m_record, name.c_str());
            attr = m_record->properties;
            continue;
        }
        // Keeps a child element of the same name from getting a second field below.
        used.insert(name);
        AddLabel(grid, name);
        auto* text = xmlnodedialog::TextField(this, m_record, name);
        grid->Add(text, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        m_fieldControls.push_back(text);
        attr = attr->next;
    }
    // Children are shown by their "value" attribute, and those without one are left out. Their
    // names do not enter the set, so two children of the same name each get a field.
    for (xmlNodePtr child = m_record->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(child->name);
        if (used.count(name) || XmlGetAttrString(child, "value").empty())
            continue;
        AddLabel(grid, name);
        auto* text = xmlnodedialog::TextField(this, child, "value");
        grid->Add(text, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        m_fieldControls.push_back(text);
    }
}

void XmlNodePanel::AddField(xmlNodePtr description, wxFlexGridSizer* grid)
{
    const std::string name = XmlGetAttrString(description, "name");
    std::string label = XmlGetAttrString(description, "displayname");
    if (label.empty())
        label = name;
    bool attribute = false;
    XmlGetAttrBool(description, "attribute", attribute);
    std::string kind = XmlGetAttrString(description, "type");
    std::string size;
    // The type may carry a size after a colon: "string:40,3" splits into kind "string" and size
    // "40,3". Without a colon the size stays empty.
    const size_t colon = kind.find(':');
    if (colon != std::string::npos) {
        size = kind.substr(colon + 1);
        kind.erase(colon);
    }
    if (kind.empty())
        kind = "string";
    if (!m_record)
        return;
    std::string valueName;
    // The value may sit on a node other than the record, so the editors bind to the node and
    // attribute name found here, not to the record and the property's name.
    xmlNodePtr target = XmlResolveProperty(m_record, name.c_str(), valueName, attribute);
    AddLabel(grid, label);

    wxWindow* editor = nullptr;
    if (StrICmp(kind.c_str(), "file") == 0) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* text = xmlnodedialog::TextField(this, target, valueName);
        row->Add(text, 1, wxEXPAND);
        row->AddSpacer(xmlnodedialog::kGap);
        row->Add(new FileSelectorTextCtrl(text, "", this, wxID_ANY,
                                          wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_BUTTON, wxSize(16, 16))));
        grid->Add(row, 1, wxEXPAND);
        // The grid holds the row with its button, but the list gets the text field alone, so the
        // shared ending below is not used.
        m_fieldControls.push_back(text);
        return;
    }
    if (StrICmp(kind.c_str(), "bool") == 0) {
        auto* box = new XmlValueCheckBox(target, valueName.c_str(), this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                         wxDefaultSize, 0, XmlValueCheckBoxValidator(), "checkBox");
        box->TransferDataToWindow();
        editor = box;
    } else if (StrICmp(kind.c_str(), "string") == 0 && !size.empty()) {
        // atoi stops at the comma, so "40,3" gives 40 columns and 3 lines, and "40" alone gives
        // one line. With a letter M of 9 by 16 pixels, "40,3" asks for at least 360 by 48.
        const int columns = atoi(size.c_str());
        const size_t comma = size.find(',');
        const int lines = comma == std::string::npos ? 1 : atoi(size.c_str() + comma + 1);
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        const wxSize letter = dc.GetTextExtent("M");
        auto* text = xmlnodedialog::TextField(this, target, valueName, wxTE_MULTILINE);
        text->SetMinSize(wxSize(columns * letter.x, lines * letter.y));
        editor = text;
    } else if (StrICmp(kind.c_str(), "long") == 0) {
        // "long:<least>,<most>": a whole number in that range.
        auto* text = xmlnodedialog::TextField(this, target, valueName);
        // "1,99" limits the number to 1 through 99. Without a comma the whole range of long is
        // allowed, even if a single number was given.
        const size_t comma = size.find(',');
        if (comma != std::string::npos)
            text->SetNumberLimits(atol(size.c_str()), atol(size.c_str() + comma + 1));
        else
            text->SetNumberLimits(LONG_MIN, LONG_MAX);
        editor = text;
    } else if (StrICmp(kind.c_str(), "password") == 0) {
        // A password never shows in clear.
        editor = xmlnodedialog::TextField(this, target, valueName, wxTE_PASSWORD);
    } else {
        // Takes strings without a size and kinds not known above, so an unfamiliar type can still
        // be edited as text.
        editor = xmlnodedialog::TextField(this, target, valueName);
    }
    grid->Add(editor, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    m_fieldControls.push_back(editor);
}

XmlNodeDialog::XmlNodeDialog(xmlNodePtr record, xmlNodePtr metadata, wxWindow* parent, const std::string& boxTitle)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    // A null record gives an empty kind, a title of just " Properties" and a panel without fields.
    const std::string kind = record && record->name ? reinterpret_cast<const char*>(record->name) : "";
    SetTitle(AnsiToWx(kind + " Properties"));
    xmlDocPtr builtIn = nullptr;
    // Metadata from the caller wins; the built-in one is looked up by the record's element name
    // only when none was given. If that finds nothing either, the fields come from the record
    // alone.
    if (!metadata) {
        builtIn = GetBuiltInMetadata(kind.c_str());
        metadata = builtIn ? xmlDocGetRootElement(builtIn) : nullptr;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new XmlNodePanel(record, metadata, this, wxID_ANY);
    UsedPropertyNames used;
    m_panel->BuildFields(boxTitle, used);
    if (builtIn)
        xmlFreeDoc(builtIn);
    sizer->Add(m_panel, 1, wxEXPAND | wxALL, xmlnodedialog::kGap);
    AddStandardButtons(this, sizer);
    SetSizer(sizer);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpTopic(0); }, wxID_HELP);
    // The opening height follows the number of editors, a file row counting as one: 5 fields give
    // 40 * 5 + 100 = 300 pixels.
    SetSize(xmlnodedialog::kDialogWidth,
            xmlnodedialog::kRowHeight * int(m_panel->GetFieldControls().size()) + xmlnodedialog::kDialogExtra);
}
