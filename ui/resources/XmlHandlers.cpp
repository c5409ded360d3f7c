/*
 * Turns three kinds of layout nodes into controls or stored texts while a window is being loaded.
 * Parent-built controls and strings are handed to a ControlPanel among the node's parents, so the
 * window being built must be one. For a radio box the handler first collects the item nodes, then
 * creates the box with all of them at once, since the toolkit wants every label at creation. The
 * box keeps a value and a layout id per item, in the toolkit's item order, so a selection index
 * serves both lists.
 */
#include "ui/resources/XmlHandlers.h"

#include "base/Format.h"
#include "base/XError.h"
#include "ui/WxText.h"
#include "ui/resources/ControlPanel.h"

#include <wx/xml/xml.h>

namespace xmlhandlers {
// The first two classes create no instance of their own, so they register plain wxObject. The enum
// radio boxes use the same handler as FRadioBox and differ only in the object their registrar
// creates.
XmlRegistrar<wxObject, StringResourceXmlHandler> g_stringRegistrar("String");
XmlRegistrar<wxObject, ParentBuiltXmlHandler> g_parentBuiltRegistrar("ParentBuiltControl");
XmlRegistrar<FRadioBox, FRadioBoxXmlHandler> g_radioBoxRegistrar("FRadioBox");
} // namespace xmlhandlers

// ---- ParentBuiltXmlHandler ---------------------------------------------------------

wxObject* ParentBuiltXmlHandler::DoCreateResource()
{
    if (m_instance)
        return m_instance;
    // Parents that are no ControlPanel, such as a plain panel in between, are passed over. The new
    // control's parent is still the direct one.
    for (wxWindow* window = m_parentAsWindow; window; window = window->GetParent())
        if (auto* panel = dynamic_cast<ControlPanel*>(window))
            return panel->MakeControl(this, m_parentAsWindow, GetID());
    std::string type = m_parentAsWindow ? WxToAnsi(m_parentAsWindow->GetClassInfo()->GetClassName()) : "(none)";
    throw XError(MakeXErrorCode(2, 137, 131), -1, Format("Parent %s is not a ControlPanel", type.c_str()));
}

// ---- StringResourceXmlHandler ------------------------------------------------------

wxObject* StringResourceXmlHandler::DoCreateResource()
{
    // Only the direct parent is asked here; under any other parent the text is dropped without an
    // error.
    if (auto* panel = dynamic_cast<ControlPanel*>(m_parentAsWindow)) {
        wxString text;
        // The first text or CDATA child counts. A node without one stores an empty text under its
        // id.
        for (wxXmlNode* child = m_node->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE) {
                text = child->GetContent();
                break;
            }
        }
        panel->AddStringResource(GetID(), WxToAnsi(text));
    }
    return nullptr;  // a string adds no window
}

// ---- FRadioBox ---------------------------------------------------------------------

bool FRadioBox::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                       const std::vector<Item>& items, int majorDimension, long style, const wxValidator& validator,
                       const wxString& name)
{
    wxArrayString labels;
    m_items.clear();
    for (const auto& item : items) {
        labels.Add(item.label);
        // The value stays -1 until SetValueMap supplies one.
        m_items.emplace_back(-1, item.id);
    }
    return wxRadioBox::Create(parent, id, label, pos, size, labels, majorDimension, style, validator, name);
}

void FRadioBox::SetValueMap(const EnumItem* table, size_t count)
{
    // Rows match by id, not by position, so table and layout may differ in order. With rows {0,
    // 501}, {1, 502} and items 502, 501, the items get the values 1 and 0. An item without a row
    // keeps -1.
    for (size_t row = 0; row < count; ++row)
        for (auto& item : m_items)
            if (item.second == int(table[row].id))
                item.first = int(table[row].value);
}

int FRadioBox::GetSelectedValue() const
{
    int n = GetSelection();
    // An item that has no mapped value also answers -1, the same as no selection.
    return n >= 0 && size_t(n) < m_items.size() ? m_items[size_t(n)].first : -1;
}

int FRadioBox::GetSelectedItemId() const
{
    int n = GetSelection();
    return n >= 0 && size_t(n) < m_items.size() ? m_items[size_t(n)].second : -1;
}

int FRadioBox::FindValue(int value) const
{
    // With equal values the first item wins.
    for (size_t n = 0; n < m_items.size(); ++n)
        if (m_items[n].first == value)
            return int(n);
    return -1;
}

void FRadioBox::SelectValue(int value)
{
    if (m_items.empty())
        return;
    // FindValue gives -1 for an unknown value, which max raises to index 0. An empty box has no
    // index 0, hence the check above.
    SetSelection(std::max(FindValue(value), 0));
}

void FRadioBox::EnableValue(int value, bool enable)
{
    if (m_items.empty())
        return;
    Enable(unsigned(std::max(FindValue(value), 0)), enable);
}

void FRadioBox::SelectItemId(int itemId)
{
    for (size_t n = 0; n < m_items.size(); ++n) {
        if (m_items[n].second == itemId) {
            SetSelection(int(n));
            return;
        }
    }
}

FRadioBox* FRadioBox::Find(wxWindow* window, int id)
{
    return window ? dynamic_cast<FRadioBox*>(window->FindWindow(id)) : nullptr;
}

// ---- FRadioBoxXmlHandler -----------------------------------------------------------

FRadioBoxXmlHandler::FRadioBoxXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddStyle("wxRA_SPECIFY_COLS", wxRA_SPECIFY_COLS);
    // Both spellings of a direction yield the same flag, so layouts may use either.
    AddStyle("wxRA_HORIZONTAL", wxRA_SPECIFY_COLS);
    AddStyle("wxRA_SPECIFY_ROWS", wxRA_SPECIFY_ROWS);
    AddStyle("wxRA_VERTICAL", wxRA_SPECIFY_ROWS);
    AddStyle("wxRA_NOFRAME", 0);  // the toolkit always frames a radio box
    AddWindowStyles();
}

bool FRadioBoxXmlHandler::CanHandle(wxXmlNode* node)
{
    // An "item" node is claimed only while a box is collecting its children; elsewhere the name is
    // left to other handlers.
    return FXmlResourceHandler::CanHandle(node) || (m_insideBox && node->GetName() == "item");
}

wxObject* FRadioBoxXmlHandler::DoCreateResource()
{
    // The nested call for an item, made from CreateChildrenPrivately below. It only records the
    // label and id and creates no window.
    if (m_insideBox && m_node->GetName() == "item") {
        m_items.push_back({GetNodeText(m_node), GetID()});
        return nullptr;
    }
    int selection = int(GetLong("selection", -1));
    m_insideBox = true;
    // The handler object is reused for every box, so items must not carry over from one to the
    // next.
    m_items.clear();
    if (wxXmlNode* content = GetParamNode("content"))
        CreateChildrenPrivately(nullptr, content);
    m_insideBox = false;

    auto* box = dynamic_cast<FRadioBox*>(CreateInstance());
    wxCHECK_MSG(box, nullptr, "an FRadioBox layout object needs an FRadioBox");
    box->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), m_items,
                int(GetLong("dimension", 1)), GetStyle(), wxDefaultValidator, GetName());
    // The layout's selection is an item position, not a value, so it works before a value map is
    // installed.
    if (selection != -1)
        box->SetSelection(selection);
    SetupWindow(box);
    m_items.clear();
    // Must follow Create: an enum box installs its value map here, and that matches against the
    // item ids Create has stored. Earlier the item list would be empty and no value would be set.
    box->OnCreated();
    return box;
}
