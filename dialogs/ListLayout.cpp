/*
 * Moves the columns of a list to and from XML attributes. One Write and one Read serve both kinds
 * of list by working through ListColumnAccess, whose two adapters hide the differences between
 * them. Each attribute passes through a typed serializer that holds only its name, so one
 * ListCtrlLayoutSerializer can be used for several lists. For property lists a deque of records
 * runs parallel to the columns, and Read keeps the two in step. The Save and Load functions find
 * or create the layout element and hand it on.
 */
#include "dialogs/ListLayout.h"

#include "base/Format.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cstdlib>
#include <libxml/tree.h>
#include <set>
#include <wx/listctrl.h>

// ---- serializers ----------------------------------------------------------------------

template <>
void XmlPropertySerializer<unsigned>::Write(xmlNodePtr node, const void* value)
{
    XmlSetAttrString(node, m_name.c_str(), Format("%u", *static_cast<const unsigned*>(value)));
}

template <>
bool XmlPropertySerializer<unsigned>::Read(xmlNodePtr node, void* value)
{
    // Text without leading digits reads as 0 and still counts as present, and "12abc" reads as 12.
    // Because strtoull works in 64 bits here, 4294967296 is still seen as too large and becomes
    // 4294967295, where a direct narrowing would have made it 0.
    std::string text;
    if (!XmlGetAttrRaw(node, m_name.c_str(), text))
        return false;
    // Read as the full 32-bit range: a value past it saturates rather than wrapping
    // into a small position.
    const unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
    *static_cast<unsigned*>(value) = unsigned(std::min<unsigned long long>(parsed, 0xFFFFFFFFu));
    return true;
}

template <>
void XmlPropertySerializer<long>::Write(xmlNodePtr node, const void* value)
{
    // The 0 flag has no effect without a field width, so this writes the plain decimal number,
    // with a minus sign if negative.
    XmlSetAttrString(node, m_name.c_str(), Format("%0ld", *static_cast<const long*>(value)));
}

template <>
bool XmlPropertySerializer<long>::Read(xmlNodePtr node, void* value)
{
    return XmlGetAttrLong(node, m_name.c_str(), *static_cast<long*>(value));
}

template <>
void XmlPropertySerializer<int>::Write(xmlNodePtr node, const void* value)
{
    XmlSetAttrString(node, m_name.c_str(), Format("%0d", *static_cast<const int*>(value)));
}

template <>
bool XmlPropertySerializer<int>::Read(xmlNodePtr node, void* value)
{
    return XmlGetAttrInt(node, m_name.c_str(), *static_cast<int*>(value));
}

template <>
void XmlPropertySerializer<wxString>::Write(xmlNodePtr node, const void* value)
{
    // Must stay the counterpart of XmlGetAttrWxString: text goes out through WxToAnsi and comes
    // back through AnsiToWx.
    XmlSetAttrString(node, m_name.c_str(), WxToStdString(*static_cast<const wxString*>(value)));
}

template <>
bool XmlPropertySerializer<wxString>::Read(xmlNodePtr node, void* value)
{
    return XmlGetAttrWxString(node, m_name.c_str(), *static_cast<wxString*>(value));
}

template <>
void XmlPropertySerializer<std::string>::Write(xmlNodePtr node, const void* value)
{
    // Stored as it is, with no conversion, unlike the wxString form.
    XmlSetAttrString(node, m_name.c_str(), *static_cast<const std::string*>(value));
}

template <>
bool XmlPropertySerializer<std::string>::Read(xmlNodePtr node, void* value)
{
    return XmlGetAttrStringOpt(node, m_name.c_str(), *static_cast<std::string*>(value));
}

bool XmlGetAttrWxString(xmlNodePtr node, const char* name, wxString& out)
{
    // The raw text goes into a local first, so out keeps its value when the attribute is missing.
    std::string text;
    if (!XmlGetAttrRaw(node, name, text))
        return false;
    out = AnsiToWx(text);
    return true;
}

std::string WxToStdString(const wxString& text) { return WxToAnsi(text); }

// ---- the two kinds of list ------------------------------------------------------------

class ListColumnAccess {
public:
    virtual ~ListColumnAccess() = default;
    virtual int Count() = 0;
    virtual void Get(int column, wxString& heading, int& format, int& width) = 0;
    // Inserted at most at the end; answers where it went.
    virtual int Insert(int column, const wxString& heading, int format) = 0;
    virtual void SetWidth(int column, int width) = 0;
    virtual void DeleteAll() = 0;
    virtual void Show(bool show) = 0;
    virtual void Refresh() = 0;
    // The property lists' records; null for the toolkit's list.
    virtual std::deque<PropNameColumn>* Records() { return nullptr; }
};

namespace listlayout {

// Adapter for wxListCtrl. It borrows the list and lives only for one WriteLayout or ReadLayout
// call.
class WxColumns : public ListColumnAccess {
public:
    explicit WxColumns(wxListCtrl* list) : m_list(list) {}
    int Count() override { return m_list->GetColumnCount(); }
    void Get(int column, wxString& heading, int& format, int& width) override
    {
        wxListItem item;
        // GetColumn fills in only the fields named in the mask; without these two bits the heading
        // and alignment would not be fetched. The width comes from its own call below.
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        m_list->GetColumn(column, item);
        heading = item.GetText();
        format = int(item.GetAlign());
        width = m_list->GetColumnWidth(column);
    }
    int Insert(int column, const wxString& heading, int format) override
    {
        // Orders may arrive before the columns they follow, so a position past the end becomes an
        // append: order 5 in a list of two columns goes in at 2.
        column = std::min(column, Count());
        return int(m_list->InsertColumn(column, heading, format, -1));
    }
    void SetWidth(int column, int width) override { m_list->SetColumnWidth(column, width); }
    void DeleteAll() override
    {
        // The remaining columns move down after each deletion, so the next one to go is again
        // number 0.
        while (m_list->GetColumnCount() > 0)
            m_list->DeleteColumn(0);
    }
    void Show(bool show) override { m_list->Show(show); }
    void Refresh() override { m_list->Refresh(true); }

private:
    wxListCtrl* m_list;
};

// Adapter for PropNameListCtrl. Its InsertColumn clamps the position itself and answers where the
// column went, so Insert needs no check here; Records gives the live deque, not a copy.
class PropColumns : public ListColumnAccess {
public:
    explicit PropColumns(PropNameListCtrl* list) : m_list(list) {}
    int Count() override { return m_list->GetColumnCount(); }
    void Get(int column, wxString& heading, int& format, int& width) override
    {
        heading = m_list->GetColumnHeading(column);
        format = m_list->GetColumnFormat(column);
        width = m_list->GetColumnWidth(column);
    }
    int Insert(int column, const wxString& heading, int format) override
    {
        return m_list->InsertColumn(column, heading, format, -1);
    }
    void SetWidth(int column, int width) override { m_list->SetColumnWidth(column, width); }
    void DeleteAll() override { m_list->DeleteAllColumns(); }
    void Show(bool show) override { m_list->Show(show); }
    void Refresh() override { m_list->Refresh(true); }
    std::deque<PropNameColumn>* Records() override { return &m_list->GetColumnRecords(); }

private:
    PropNameListCtrl* m_list;
};

} // namespace listlayout

// ---- writing and reading --------------------------------------------------------------

ListCtrlLayoutSerializer::ListCtrlLayoutSerializer()
    : m_order("order"), m_id("id"), m_name("name"), m_width("width"), m_format("format"), m_property("property")
{
}

void ListCtrlLayoutSerializer::WriteLayout(xmlNodePtr layout, wxListCtrl* list)
{
    listlayout::WxColumns columns(list);
    Write(layout, columns);
}

void ListCtrlLayoutSerializer::WriteLayout(xmlNodePtr layout, PropNameListCtrl* list)
{
    listlayout::PropColumns columns(list);
    Write(layout, columns);
}

void ListCtrlLayoutSerializer::ReadLayout(xmlNodePtr layout, wxListCtrl* list)
{
    listlayout::WxColumns columns(list);
    Read(layout, columns);
}

void ListCtrlLayoutSerializer::ReadLayout(xmlNodePtr layout, PropNameListCtrl* list)
{
    listlayout::PropColumns columns(list);
    Read(layout, columns);
}

void ListCtrlLayoutSerializer::Write(xmlNodePtr layout, ListColumnAccess& list)
{
    // A null here means a wxListCtrl, whose elements get no property attribute at all.
    std::deque<PropNameColumn>* records = list.Records();
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        // Elements are only appended, so a layout that already has column children would end up
        // with both sets. The callers pass a newly made element.
        xmlNodePtr column = xmlNewChild(layout, nullptr, BAD_CAST "column", nullptr);
        const unsigned order = unsigned(i);
        m_order.Write(column, &order);
        if (records) {
            // A list short of records writes an empty property for the rest.
            const std::string property = size_t(i) < records->size() ? (*records)[size_t(i)].property : "";
            m_property.Write(column, &property);
        }
        wxString heading;
        int format = 0, width = 0;
        // Heading, alignment and width are taken from the live list, so widths the user has
        // dragged are the ones saved.
        list.Get(i, heading, format, width);
        m_name.Write(column, &heading);
        m_width.Write(column, &width);
        m_format.Write(column, &format);
    }
}

void ListCtrlLayoutSerializer::Read(xmlNodePtr layout, ListColumnAccess& list)
{
    // The list stays hidden while its columns are taken away and put back, so the half-built
    // states are not shown.
    list.Show(false);
    std::deque<PropNameColumn>* records = list.Records();
    // DeleteAll empties only the columns, so the records have to be cleared separately or the old
    // ones would stay among the new.
    if (records)
        records->clear();
    list.DeleteAll();

    // Counted ahead of the main loop because the total is the limit that tells a plausible order
    // from a damaged one.
    unsigned elements = 0;
    for (xmlNodePtr child = layout ? layout->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && XmlNameIs(child->name, "column"))
            ++elements;

    // What a column element leaves out keeps the value of the one before it.
    std::set<unsigned> seen;
    unsigned count = 0;
    unsigned readOrder = 0;
    // If the first element has no width, -1 is passed on, which makes the list choose the width; a
    // property list then fits the heading.
    int width = -1;
    int format = 0;
    for (xmlNodePtr child = layout ? layout->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, "column"))
            continue;
        // An element without an order leaves readOrder at the previous value, which is either in
        // seen or out of range, so the column takes the running count.
        m_order.Read(child, &readOrder);
        // A repeated order, and one no file of this list can hold (at or past the
        // number of columns: a damaged file), take the running count, so that a
        // damaged file neither allocates far past its columns nor ties a record to
        // another column's cells.
        unsigned order = readOrder;
        // With three elements whose orders read 0, 0 and 5, the first keeps 0, the second is a
        // repeat and takes count 1, and the third is not below 3 and takes count 2. Only orders
        // accepted as read enter seen, not the substituted counts.
        if (order >= elements || seen.count(order))
            order = count;
        else
            seen.insert(order);
        // Property and heading are new for each element, so a missing one comes out empty, while
        // order, width and format carry over.
        std::string property;
        m_property.Read(child, &property);
        wxString heading;
        m_name.Read(child, &heading);
        m_width.Read(child, &width);
        m_format.Read(child, &format);
        // The position answered may be lower than the one asked for, so the record and the width
        // below use at, not order.
        const int at = list.Insert(int(order), heading, format);
        if (records) {
            // The record goes where its column went, so record i always describes
            // column i.
            const size_t slot = std::min(size_t(at), records->size());
            records->insert(records->begin() + long(slot), PropNameColumn{WxToStdString(heading), property});
        }
        list.SetWidth(at, width);
        ++count;
    }
    list.Refresh();
    list.Show(true);
}

// ---- entry points ---------------------------------------------------------------------

namespace listlayout {

void RemoveChild(xmlNodePtr parent, const char* name)
{
    // The node must be unlinked first, because xmlFreeNode does not take it out of its parent's
    // child list. The whole subtree goes with it.
    if (xmlNodePtr old = XmlFindChild(parent, name)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
}

} // namespace listlayout

xmlNodePtr SaveListLayout(PropNameListCtrl* list, xmlNodePtr parent, const char* name)
{
    if (!parent)
        return nullptr;
    // The old element goes before the new one is added; otherwise a later load could find the
    // outdated layout. The result belongs to the parent's tree, so callers must not free it.
    listlayout::RemoveChild(parent, name);
    xmlNodePtr layout = xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
    ListCtrlLayoutSerializer().WriteLayout(layout, list);
    return layout;
}

xmlNodePtr SaveListLayout(wxListCtrl* list, xmlNodePtr parent, const char* name)
{
    if (!parent)
        return nullptr;
    listlayout::RemoveChild(parent, name);
    xmlNodePtr layout = xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
    ListCtrlLayoutSerializer().WriteLayout(layout, list);
    return layout;
}

xmlNodePtr LoadListLayout(PropNameListCtrl* list, xmlNodePtr parent, const char* name)
{
    // The node is looked up before the list is touched, so the columns are deleted only when there
    // is something to replace them.
    xmlNodePtr layout = XmlFindChild(parent, name);
    if (layout)
        ListCtrlLayoutSerializer().ReadLayout(layout, list);
    return layout;
}

xmlNodePtr LoadListLayout(wxListCtrl* list, xmlNodePtr parent, const char* name)
{
    xmlNodePtr layout = XmlFindChild(parent, name);
    if (layout)
        ListCtrlLayoutSerializer().ReadLayout(layout, list);
    return layout;
}

void ReapplyListLayout(PropNameListCtrl* list)
{
    // A free-standing element serves as scratch space. It belongs to no document, so it must be
    // freed here.
    xmlNodePtr layout = xmlNewNode(nullptr, BAD_CAST "layout");
    ListCtrlLayoutSerializer serializer;
    serializer.WriteLayout(layout, list);
    serializer.ReadLayout(layout, list);
    xmlFreeNode(layout);
}

void ReapplyListLayout(wxListCtrl* list)
{
    xmlNodePtr layout = xmlNewNode(nullptr, BAD_CAST "layout");
    ListCtrlLayoutSerializer serializer;
    serializer.WriteLayout(layout, list);
    serializer.ReadLayout(layout, list);
    xmlFreeNode(layout);
}

void SelectOnlyRow(PropNameListCtrl* list, long row)
{
    if (row < 0 || row >= list->GetItemCount())
        return;
    // Clearing the selection before selecting matters: SetRowSelected does nothing for a row that
    // is already selected, so after the clear the selected event goes out even when this row was
    // the selection already.
    list->EnsureVisible(row);
    list->SetFocusedRow(row);
    list->ClearSelection();
    list->SetRowSelected(row, true);
}

void SelectOnlyRow(wxListCtrl* list, long row)
{
    if (row < 0 || row >= list->GetItemCount())
        return;
    list->EnsureVisible(row);
    // The focus state is taken from the old row explicitly before the new row gets it.
    long focused = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0)
        list->SetItemState(focused, 0, wxLIST_STATE_FOCUSED);
    list->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    // Each search starts after the row just cleared, so changing its state does not disturb the
    // walk. The target row may be cleared here as well, which is why it is selected last.
    for (long r = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = list->GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        list->SetItemState(r, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}
