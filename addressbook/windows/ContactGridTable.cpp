/*
 * Presents the child elements of one contact as grid rows and writes edits straight back into that
 * XML tree. The row list holds pointers into the tree in display order, which can differ from
 * document order: the constructor collects and sorts them, then moves the layout's standard rows
 * to the front. Cell reads and edits look the element up by row and get null both for a bad index
 * and for an element already freed, so such a cell reads empty and ignores writes. Adding or
 * deleting a row changes the row list first and notifies the grid afterwards, so the two agree on
 * the row count.
 */
#include "addressbook/windows/ContactGridTable.h"

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/windows/ContactGrid.h"
#include "addressbook/windows/ContactGridHost.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "settings/XmlTree.h"
#include "settings/XmlTreeUtil.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <libxml/tree.h>

namespace contactgridtable {

const char* const kColumnLabels[ContactGridTable::COL_COUNT] = {"Name", "Value", "Context"};

// libxml2 keeps names in UTF-8 while the comparisons here work on Latin-1, so the name is
// converted first; PlaceStandardRows converts back when it creates an element.
std::string ElementName(xmlNodePtr node) { return Utf8ToLatin1(reinterpret_cast<const char*>(node->name)); }

// A missing attribute gives an empty string, so the sort and the cells treat missing and empty
// alike.
std::string AttrText(xmlNodePtr node, const char* name)
{
    std::string value;
    XmlGetAttrStringOpt(node, name, value);
    return value;
}

bool SameNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// A value sorts before none; two values ignoring case.
int CompareFilledFirst(const std::string& a, const std::string& b)
{
    // "home" against an empty text gives -1, so typed rows come before untyped ones; two empty
    // texts fall through and compare as equal.
    if (a.empty() != b.empty())
        return a.empty() ? 1 : -1;
    return StrICmp(a.c_str(), b.c_str());
}

// The order of the rows that no standard row takes: name, type, context, value.
bool RowBefore(xmlNodePtr a, xmlNodePtr b)
{
    int result = StrICmp(ElementName(a).c_str(), ElementName(b).c_str());
    if (result == 0)
        result = CompareFilledFirst(AttrText(a, "type"), AttrText(b, "type"));
    if (result == 0)
        result = CompareFilledFirst(AttrText(a, "context"), AttrText(b, "context"));
    if (result == 0)
        result = StrICmp(XmlGetNodeValue(a).c_str(), XmlGetNodeValue(b).c_str());
    return result < 0;
}

// The cell types a grid knows by itself, and the one the contact grid registers; a
// datatype of another kind (a hand-edited book) is shown as text.
bool IsKnownCellType(const std::string& type)
{
    // Only the part before a colon names the type: "choice:a,b" is checked as "choice". Without a
    // colon, find gives npos and the whole text is used.
    const std::string base = type.substr(0, type.find(':'));
    for (const char* known : {"string", "multiline", "long", "double", "bool", "choice", "date"})
        if (base == known)
            return true;
    return false;
}

// A contact's own data element (or one that nothing holds any more) is freed; an
// element another tree took over is left to it.
void FreeRowElement(xmlNodePtr contact, xmlNodePtr element)
{
    if (!element || (element->parent && element->parent != contact))
        return;
    // xmlFreeNode does not detach a node from its parent and siblings, so without unlinking first
    // the contact would keep a pointer to freed memory.
    xmlUnlinkNode(element);
    xmlFreeNode(element);
}

} // namespace contactgridtable

ContactGridTable::ContactGridTable(xmlNodePtr contact, ContactMetaData& metadata, ContactLayout& layout)
    : m_contact(contact), m_metadata(metadata), m_layout(layout)
{
    // A null contact gives no rows. Whitespace between elements is also a child node in libxml2,
    // hence the check for element nodes.
    for (xmlNodePtr child = contact ? contact->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && !IsReservedContactElement(reinterpret_cast<const char*>(child->name)))
            m_rows.push_back(child);
    // Sorting comes before placing because PlaceStandardRows scans the rows in this order: several
    // exact matches of one property stay sorted, and so do the rows that nothing claims.
    std::stable_sort(m_rows.begin(), m_rows.end(), contactgridtable::RowBefore);
    PlaceStandardRows();
    // Runs after the placing, so the contact already contains the blank standard rows.
    m_metadata.LearnFromContact(m_contact);
}

// The target is the index the row has afterwards, since the row is taken out before it is put
// back: in a, b, c, d a move from 3 to 1 gives a, d, b, c. An index outside the list changes
// nothing.
void ContactGridTable::MoveRow(size_t from, size_t to)
{
    if (from == to || from >= m_rows.size() || to >= m_rows.size())
        return;
    xmlNodePtr row = m_rows[from];
    m_rows.erase(m_rows.begin() + long(from));
    m_rows.insert(m_rows.begin() + long(to), row);
}

void ContactGridTable::PlaceStandardRows()
{
    xmlNodePtr standard = XmlFindOrCreateChild(m_layout.GetNode(), "standard");
    const XmlNodePtrList properties = XmlCollectChildren(standard, "property", nullptr, nullptr);

    // The last standard row of a name gathers the data of that name that no earlier
    // one matches. Only the panel's copy of the layout changes.
    for (size_t i = 0; i < properties.size(); ++i) {
        const std::string name = contactgridtable::AttrText(properties[i], "name");
        const bool last = std::none_of(properties.begin() + long(i) + 1, properties.end(), [&name](xmlNodePtr later) {
            return contactgridtable::SameNoCase(contactgridtable::AttrText(later, "name"), name);
        });
        // With two "tel" properties only the second becomes the group, so a "tel" row that neither
        // matches ends up below the second block. This pass must finish before the placing loop,
        // which reads the flag.
        if (last) {
            ContactProperty property(properties[i]);
            property.SetGroup(true);
            property.Detach();
        }
    }

    // Rows before this index are already placed. Each property builds its block from here: exact
    // matches first, then grouped rows.
    size_t insertAt = 0;
    for (xmlNodePtr node : properties) {
        ContactProperty property(node);
        const std::string name = contactgridtable::AttrText(node, "name");
        // A reserved element is never a row: no row is placed or made for it.
        if (name.empty() || IsReservedContactElement(name.c_str())) {
            property.Detach();
            continue;
        }
        const size_t blockStart = insertAt;
        size_t exact = 0;
        size_t grouped = 0;
        const bool group = property.IsGroup();
        for (size_t d = 0; d < m_rows.size(); ++d) {
            xmlNodePtr row = m_rows[d];
            // The mark also records that a row is taken: the first property to claim a row keeps
            // it, and later ones skip it.
            if (XmlHasAttrNamed(row, "standard") ||
                !contactgridtable::SameNoCase(contactgridtable::ElementName(row), name))
                continue;
            if (property.Matches(row)) {
                XmlSetAttrString(row, "standard", "true");
                // The target is never behind d, because the rows already placed fill the front of
                // the list. The move therefore shifts only rows the scan has passed, and d + 1 is
                // still the next unseen row. Any grouped rows slide down by one.
                MoveRow(d, blockStart + exact);
                ++exact;
            } else if (group) {
                XmlSetAttrString(row, "standard", "true");
                // An insertion sort within the grouped part. With the block at 2, one exact match
                // and two grouped rows, those two stand at 3 and 4, and the new row lands at 3, 4
                // or 5. Equal data goes after what is there.
                size_t j = blockStart + exact;
                while (j < blockStart + exact + grouped && property.CompareData(row, m_rows[j]) >= 0)
                    ++j;
                MoveRow(d, j);
                ++grouped;
            }
        }
        insertAt += exact + grouped;
        // Grouped rows do not count as data for the property itself, so a blank row can still
        // appear above them. The element is appended at the contact's end, but its row goes to the
        // start of the block.
        if (exact == 0 && property.ShowIfBlank() && m_contact) {
            xmlNodePtr blank = xmlNewChild(m_contact, nullptr, BAD_CAST Latin1ToUtf8(name).c_str(), nullptr);
            if (blank) {
                for (const char* attribute : {"type", "context"}) {
                    const std::string value = contactgridtable::AttrText(node, attribute);
                    if (!value.empty())
                        XmlSetAttrString(blank, attribute, value);
                }
                XmlSetAttrString(blank, "standard", "true");
                m_rows.insert(m_rows.begin() + long(blockStart), blank);
                ++insertAt;
            }
        }
        property.Detach();
    }
}

xmlNodePtr ContactGridTable::GetRowNode(int row) const
{
    // The sign is tested before the cast, as a negative row would otherwise turn into a huge
    // index.
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : nullptr;
}

std::string ContactGridTable::GetRowLabel(int row)
{
    xmlNodePtr element = GetRowNode(row);
    if (!element)
        return std::string();
    std::string label;
    if (XmlGetAttrStringOpt(element, "displayname", label))
        return label;
    if (xmlNodePtr property = m_metadata.FindPropertyFor(element))
        if (XmlGetAttrStringOpt(property, "displayname", label))
            return label;
    return contactgridtable::ElementName(element);
}

std::string ContactGridTable::CellText(int row, int col)
{
    xmlNodePtr element = GetRowNode(row);
    if (!element)
        return std::string();
    switch (col) {
    case COL_NAME: return GetRowLabel(row);
    case COL_VALUE: return XmlGetNodeValue(element);
    case COL_CONTEXT: return contactgridtable::AttrText(element, "context");
    default: return std::string();
    }
}

wxString ContactGridTable::GetValue(int row, int col) { return AnsiToWx(CellText(row, col)); }

wxString ContactGridTable::GetRowLabelValue(int row) { return AnsiToWx(GetRowLabel(row)); }

wxString ContactGridTable::GetColLabelValue(int col)
{
    return col >= 0 && col < COL_COUNT ? AnsiToWx(contactgridtable::kColumnLabels[col]) : wxString();
}

wxString ContactGridTable::GetTypeName(int row, int col)
{
    xmlNodePtr element = GetRowNode(row);
    if (col == COL_VALUE && element)
        if (xmlNodePtr property = m_metadata.FindPropertyFor(element)) {
            const std::string type = contactgridtable::AttrText(property, "datatype");
            // The full datatype is returned, including anything after the colon, because the grid
            // reads the parameters of a type from there.
            if (!type.empty() && contactgridtable::IsKnownCellType(type))
                return AnsiToWx(type);
        }
    return wxGRID_VALUE_STRING;
}

bool ContactGridTable::CanGetValueAs(int, int, const wxString& typeName)
{
    // Answers no for "long" or "bool" even in a cell of that type, so an editor that asks first
    // falls back to GetValue and SetValue. SetValue knows where "adr" and "org" keep their value;
    // the typed setters do not.
    return typeName.IsSameAs(wxGRID_VALUE_STRING, false);
}

bool ContactGridTable::CanSetValueAs(int, int, const wxString& typeName)
{
    return typeName.IsSameAs(wxGRID_VALUE_STRING, false);
}

// Leading digits count and the rest is ignored: "12 b" gives 12, and text without a number gives
// 0.
long ContactGridTable::GetValueAsLong(int row, int col) { return std::strtol(CellText(row, col).c_str(), nullptr, 10); }

double ContactGridTable::GetValueAsDouble(int row, int col)
{
    double value = 0;
    if (std::sscanf(CellText(row, col).c_str(), "%lg", &value) != 1)
        value = 0;
    return value;
}

bool ContactGridTable::GetValueAsBool(int row, int col) { return ParseBool(CellText(row, col).c_str()); }

void ContactGridTable::SetOwnText(int row, const std::string& text)
{
    xmlNodePtr element = GetRowNode(row);
    if (!element)
        return;
    XmlSetNodeText(element, text);
    m_modified = true;
}

void ContactGridTable::SetValueAsLong(int row, int, long value) { SetOwnText(row, Format("%0ld", value)); }

void ContactGridTable::SetValueAsDouble(int row, int, double value) { SetOwnText(row, Format("%lg", value)); }

void ContactGridTable::SetValueAsBool(int row, int, bool value) { SetOwnText(row, value ? "true" : "false"); }

void ContactGridTable::SetValue(int row, int col, const wxString& value)
{
    xmlNodePtr element = GetRowNode(row);
    if (!element || col < 0 || col >= COL_COUNT)
        return;
    const std::string text = Trim(WxToAnsi(value));
    switch (col) {
    case COL_NAME: SetName(row, element, text); break;
    case COL_VALUE:
        // An address and an organisation keep their value in a child element, which is created
        // when missing; other elements hold it as their own text.
        if (XmlNameIs(element->name, "adr"))
            XmlSetNodeText(XmlFindOrCreateChild(element, "value"), text);
        else if (XmlNameIs(element->name, "org"))
            XmlSetNodeText(XmlFindOrCreateChild(element, "orgname"), text);
        else
            XmlSetNodeText(element, text);
        break;
    case COL_CONTEXT: XmlSetAttrString(element, "context", text); break;
    default: break;
    }
    m_modified = true;
}

void ContactGridTable::SetName(int row, xmlNodePtr element, const std::string& text)
{
    // The typed text is stored as the label and also looked up as a display name. If "Home phone"
    // is defined with name "tel" and type "home", the element becomes a "tel" of that type.
    // Without a definition the element name is made from the text itself.
    XmlSetAttrString(element, "displayname", text);
    xmlNodePtr property = m_metadata.FindPropertyByDisplayName(text);
    std::string name = text;
    if (property)
        XmlGetAttrStringOpt(property, "name", name);
    name = MakeXmlName(name);
    // A reserved name would take the row out of the table's hands: a "folder" is
    // replaced whole when the folder line is stored (freeing the element the row
    // still points at), a "contact" becomes an entry of its own. Such a row keeps
    // its element name; only the name it shows changes.
    if (!IsReservedContactElement(name.c_str())) {
        xmlNodeSetName(element, BAD_CAST name.c_str());
        std::string type;
        if (property && XmlGetAttrStringOpt(property, "type", type))
            XmlSetAttrString(element, "type", type);
        else
            XmlRemoveAttrNamed(element, "type");
    }
    if (wxGrid* grid = GetView()) {
        // The size is taken before the row is refitted, because the dialog adjusts its height from
        // the earlier grid size.
        const wxSize before = grid->GetSize();
        grid->AutoSizeRow(row, true);
        if (auto* dialog = dynamic_cast<ContactGridDialogHost*>(wxGetTopLevelParent(grid)))
            dialog->AdjustHeight(before);
    }
}

bool ContactGridTable::AppendRows(size_t)
{
    wxGrid* grid = GetView();
    if (!grid || !m_contact)
        return false;
    xmlNodePtr element = xmlNewChild(m_contact, nullptr, BAD_CAST "tag", nullptr);
    if (!element)
        return false;
    m_rows.push_back(element);
    // The grid hears of the one row there is, whatever count it asked for.
    wxGridTableMessage message(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, 1);
    grid->ProcessTableMessage(message);
    // The editors are set last, when the grid already knows the new row.
    if (auto* contactGrid = dynamic_cast<ContactGrid*>(grid))
        contactGrid->SetCompletionEditors(int(m_rows.size()) - 1);
    return true;
}

bool ContactGridTable::DeleteRows(size_t pos, size_t)
{
    if (pos >= m_rows.size())
        return false;
    xmlNodePtr element = m_rows[pos];
    // The pointer leaves the list before the element is freed, so no row refers to freed memory.
    // It may already be null after RemoveEmptyRows; then only the row goes.
    m_rows.erase(m_rows.begin() + long(pos));
    contactgridtable::FreeRowElement(m_contact, element);
    m_modified = true;
    if (wxGrid* grid = GetView()) {
        wxGridTableMessage message(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, int(pos), 1);
        grid->ProcessTableMessage(message);
    }
    return true;
}

void ContactGridTable::RemoveEmptyRows()
{
    for (xmlNodePtr& element : m_rows) {
        std::string text;
        if (!element || XmlGetValueChildText(element, text))
            continue;
        xmlNodePtr empty = element;
        // The slot is cleared rather than erased, which keeps the row numbers valid without a
        // message to the grid. The modified flag stays as it was.
        element = nullptr;
        contactgridtable::FreeRowElement(m_contact, empty);
    }
}
