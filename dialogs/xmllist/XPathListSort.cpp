// Sorting an XPath list by a column, the header arrows, and the saved state of its
// columns and sort keys; the command that turns every property into a column.
#include "base/Format.h"
#include "base/StringUtil.h"
#include "dialogs/ListLayout.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"

#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <unordered_map>

namespace xpathlistsort {

// Guards the indexing of the column records. With three columns 0 to 2 pass; -1, which
// LoadSortState stores when there is no usable sort column, fails.
bool ValidColumn(const XPathListCtrl& list, int column)
{
    return column >= 0 && column < list.GetColumnCount();
}

} // namespace xpathlistsort

// A null sorter is ignored and the current one stays, because the other methods use m_sorter
// without checking it. The keys of a replaced sorter go with it.
void XPathListCtrl::SetSorter(std::unique_ptr<XPathObjSorter> sorter)
{
    if (sorter)
        m_sorter = std::move(sorter);
}

void XPathListCtrl::SetColumnImage(int column, int image) { PropNameListCtrl::SetColumnImage(column, image); }

// A click on the current sort column turns the order round; a click on another column sorts by
// that one, ascending. The lock sits in an inner block so that it is released before the list is
// redrawn.
void XPathListCtrl::OnColumnClick(int column)
{
    {
        XPathListLock lock(this);
        if (!m_result || m_result->GetCount() == 0)
            return;
        // A list never sorted has no key to turn round: its first click sorts.
        if (column == m_sortColumn && !m_sorter->GetKeys().empty()) {
            m_sorter->SetAscending(!m_sorter->IsAscending());
            if (column != -1)
                SetColumnImage(column, m_sorter->IsAscending() ? GetSortAscendingImage() : GetSortDescendingImage());
            // The rows already lie in the order of the current key, so mirroring them gives the
            // opposite direction without comparing nodes again.
            m_result->Reverse();
            // The selection and the focus stay on their nodes, which now lie in the
            // mirrored rows.
            const long last = long(m_result->GetCount()) - 1;
            // With five rows last is 4, so row 1 becomes row 3 and row 2 stays. The rows are
            // gathered first because SetSelectedRows changes the selection this loop walks
            // through.
            std::vector<long> mirrored;
            for (long row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
                mirrored.push_back(last - row);
            const long focused = GetFocusedRow();
            SetSelectedRows(mirrored);
            if (focused >= 0)
                SetFocusedRow(last - focused);
        } else {
            m_sortColumn = column;
            ReapplyListLayout(this);
            BusyCursor busy;
            SetColumnImage(m_sortColumn, GetSortAscendingImage());
            // A single row needs no sorting: the arrow is set, but the sorter's keys stay as they
            // were.
            if (m_result->GetCount() > 1)
                SortByColumn(m_sortColumn, true);
        }
    }
    Refresh(false);
    RefreshItemCount();
}

void XPathListCtrl::Resort()
{
    XPathListLock lock(this);
    if (!m_result)
        return;
    // The busy cursor is made only for a list that can be seen, and the optional keeps it until
    // the method returns.
    std::optional<BusyCursor> busy;
    if (IsShownOnScreen())
        busy.emplace();
    // Without a usable sort column the rows keep the order they have.
    if (!xpathlistsort::ValidColumn(*this, m_sortColumn))
        return;
    SetColumnImage(m_sortColumn, m_sorter->IsAscending() ? GetSortAscendingImage() : GetSortDescendingImage());
    if (m_result->GetCount() > 1)
        SortByColumn(m_sortColumn, m_sorter->IsAscending());
    RefreshItemCount();
}

void XPathListCtrl::SortByColumn(int column, bool ascending)
{
    if (!xpathlistsort::ValidColumn(*this, column))
        return;
    SortByProperty(GetColumnRecords()[size_t(column)].property, ascending, column);
}

// Remembers the selected and focused rows as nodes, since row numbers mean nothing after the sort,
// and finds them again afterwards. The header arrow and m_sortColumn are left to the caller.
// OnColumnClick and Resort come here already holding the lock, which works because it is
// re-entrant.
void XPathListCtrl::SortByProperty(const std::string& property, bool ascending, int columnId)
{
    XPathListLock lock(this);
    if (!m_result)
        return;
    const std::vector<xmlNodePtr> selected = GetSelectedNodes();
    const long focusedRow = GetFocusedRow();
    xmlNodePtr focused = focusedRow >= 0 ? GetRowNode(focusedRow) : nullptr;

    m_sorter->SortBy(m_result, property, ascending, columnId);

    // The remembered nodes find their new rows through one map of the sorted set.
    const unsigned count = m_result->GetCount();
    // Looking each node up here avoids a walk through the whole result for every selected row.
    std::unordered_map<xmlNodePtr, long> rows;
    rows.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        rows.emplace(m_result->GetNodeAt(i), long(i));
    std::vector<long> reselect;
    reselect.reserve(selected.size());
    for (xmlNodePtr node : selected) {
        auto at = rows.find(node);
        if (at != rows.end())
            reselect.push_back(at->second);
    }
    SetSelectedRows(reselect);
    // Shows the topmost selected row: of rows 7, 2 and 5 that is 2. The test is needed because an
    // empty vector has no smallest element to read.
    if (!reselect.empty())
        EnsureVisible(*std::min_element(reselect.begin(), reselect.end()));
    // Done after the selection, so that the focused row is the last one scrolled into view.
    if (focused) {
        auto at = rows.find(focused);
        if (at != rows.end()) {
            EnsureVisible(at->second);
            SetFocusedRow(at->second);
        }
    }
}

// The key comes from the window's label, so lists with the same label share one saved state, and
// changing the label makes a list look for another.
std::string XPathListCtrl::GetSortStateKey() const
{
    return MakeXmlName(Format("XPathListCtrl-%s", WxToAnsi(GetLabel()).c_str()));
}

xmlNodePtr XPathListCtrl::SaveSortState(xmlNodePtr parent)
{
    xmlNodePtr element = SaveListLayout(this, parent, GetSortStateKey().c_str());
    if (!element)
        return nullptr;
    // The keys are written in the sorter's order, primary key first; LoadSortState relies on that
    // order.
    xmlNodePtr sort = xmlNewChild(element, nullptr, BAD_CAST "sort", nullptr);
    for (const XPathObjSorter::SortKey& key : m_sorter->GetKeys()) {
        xmlNodePtr child = xmlNewChild(sort, nullptr, BAD_CAST "sortkey", nullptr);
        XmlSetAttrString(child, "sortcolid", Format("%d", int(key.type)));
        XmlSetAttrString(child, "sortascending", key.ascending ? "true" : "false");
    }
    return element;
}

xmlNodePtr XPathListCtrl::LoadSortState(xmlNodePtr parent)
{
    xmlNodePtr element = LoadListLayout(this, parent, GetSortStateKey().c_str());
    if (!element)
        return nullptr;
    // Makes one saved key the primary one and its column the sort column. A key whose column is
    // out of range gives the sorter nothing but still sets m_sortColumn, which is checked again
    // before Resort.
    auto applyKey = [this](xmlNodePtr node) {
        int column = m_sortColumn;
        if (XmlGetAttrInt(node, "sortcolid", column))
            m_sortColumn = column;
        bool ascending = true;
        XmlGetAttrBool(node, "sortascending", ascending);
        if (xpathlistsort::ValidColumn(*this, m_sortColumn))
            m_sorter->SetPrimarySortKey(GetColumnRecords()[size_t(m_sortColumn)].property, ascending, m_sortColumn);
    };
    if (xmlNodePtr sort = XmlFindChild(element, "sort")) {
        // With saved columns 2 and then 0, column 0 is applied first and 2 last, so 2 ends up both
        // as the primary key and in m_sortColumn.
        std::vector<xmlNodePtr> keys;
        for (xmlNodePtr child = sort->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && XmlNameIs(child->name, "sortkey"))
                keys.push_back(child);
        // Applied last to first, so that the first saved key ends up primary.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            applyKey(*it);
    } else if (XmlHasAttrNamed(element, "sortcolid")) {
        // Here the single sort key stands in attributes of the layout element itself.
        applyKey(element);
    } else {
        // Nothing was saved about sorting, so the rows are not sorted again.
        return element;
    }
    // A saved column that this list does not have reads no column record.
    if (!xpathlistsort::ValidColumn(*this, m_sortColumn))
        m_sortColumn = -1;
    // Sorts the rows by the restored keys; with m_sortColumn at -1 it returns before touching
    // them.
    Resort();
    return element;
}

void XPathListCtrl::OnShowAllProperties()
{
    BusyCursor busy;
    // The list stays hidden while its columns are rebuilt, so each way out of the method has to
    // show it again.
    Hide();
    DeleteAllColumns();
    // Records and columns are cleared together because a column number is used as the index of its
    // record.
    GetColumnRecords().clear();
    if (!m_result) {
        Show();
        return;
    }
    {
        XPathListLock lock(this);
        // The "metadata" element is created when the document has none, so this command can change
        // the document and not just the view.
        xmlNodePtr metadata = m_document && m_document->GetNode() ? XmlFindOrCreateChild(m_document->GetNode(), "metadata")
                                                                  : nullptr;
        // Adds a record for a property met for the first time, so the columns follow the order in
        // which the names turn up. Without metadata no record is added.
        auto addColumn = [&](const std::string& name) {
            for (const PropNameColumn& record : GetColumnRecords())
                if (StrICmp(record.property.c_str(), name.c_str()) == 0)
                    return;
            if (!metadata)
                return;
            // A property already described keeps its display name; a new one is entered with a
            // name made by CapitalizeWord, and the heading is read back from the element in both
            // cases.
            xmlNodePtr property = XmlFindChildByAttr(metadata, "property", "name", name.c_str());
            if (!property) {
                property = xmlNewChild(metadata, nullptr, BAD_CAST "property", nullptr);
                XmlSetAttrString(property, "name", name);
                XmlSetAttrString(property, "displayname", CapitalizeWord(name));
            }
            GetColumnRecords().push_back(PropNameColumn{XmlGetAttrString(property, "displayname"), name});
        };
        const unsigned count = m_result->GetCount();
        for (unsigned i = 0; i < count; ++i) {
            xmlNodePtr node = m_result->GetNodeAt(i);
            for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
                addColumn(reinterpret_cast<const char*>(attr->name));
            // Child elements count as properties by their name, and all text nodes share the one
            // property "text".
            for (xmlNodePtr child = node->children; child; child = child->next)
                addColumn(child->type == XML_TEXT_NODE ? std::string("text")
                                                       : std::string(reinterpret_cast<const char*>(child->name)));
        }
        // The columns are appended only once all records are gathered, in the same order, so that
        // column and record numbers agree.
        for (const PropNameColumn& record : GetColumnRecords())
            InsertColumn(GetColumnCount(), AnsiToWx(record.name), 0, -1);
    }
    Refresh();
    Show();
}
