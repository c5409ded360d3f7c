/*
 * Shows the nodes of an XPath result as the rows of a list and keeps the two in step. Row numbers
 * index the result, cell texts are evaluated from the row's node when asked for, and the check
 * mark is an attribute of that node. Whatever replaces or refills the result sets the item count
 * again, since the list would otherwise ask for rows that are gone. XPathListLock guards the
 * result and the tree behind it. User actions arrive as list events and reach subscribers through
 * Notify.
 */
#include "dialogs/xmllist/XPathListCtrl.h"

#include "dialogs/ListLayout.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <algorithm>
#include <libxml/tree.h>
#include <wx/imaglist.h>

// The data lock is taken before the list's own and released after it; reversing the order in one
// place could deadlock two threads. Methods that hold the lock call others that take it again, so
// both locks must allow re-entry by the same thread.
XPathListLock::XPathListLock(const XPathListCtrl* list) : m_list(const_cast<XPathListCtrl*>(list))
{
    if (m_list->m_dataLock)
        m_list->m_dataLock->EnterData();
    m_list->Enter();
}

XPathListLock::~XPathListLock()
{
    m_list->Leave();
    if (m_list->m_dataLock)
        m_list->m_dataLock->LeaveData();
}

// Commands are matched by id, whether they come from the context menu or from the Delete key. A
// subclass's table is searched first, so its entry for the same id wins.
wxBEGIN_EVENT_TABLE(XPathListCtrl, PropNameListCtrl)
    EVT_MENU(ID_XMLLIST_NEW, XPathListCtrl::OnNewCommand)
    EVT_MENU(ID_XMLLIST_EDIT, XPathListCtrl::OnEditCommand)
    EVT_UPDATE_UI(ID_XMLLIST_EDIT, XPathListCtrl::OnUpdateEdit)
    EVT_MENU(ID_XMLLIST_DELETE, XPathListCtrl::OnDeleteCommand)
    EVT_MENU(ID_XMLLIST_SHOWALLPROPERTIES, XPathListCtrl::OnShowAllPropertiesCommand)
    EVT_SIZE(XPathListCtrl::OnSize)
wxEND_EVENT_TABLE()

wxIMPLEMENT_DYNAMIC_CLASS(XPathListCtrl, PropNameListCtrl);

XPathListCtrl::XPathListCtrl() { Construct(); }

XPathListCtrl::XPathListCtrl(const std::string& query, XmlNodeObj* document, const std::string& nodeName,
                             const std::vector<XPathColumnDef>& columnDefs, wxWindow* parent, wxWindowID id)
{
    Construct();
    Create(parent, id, query, document, nodeName, columnDefs);
}

// Shows a result the caller already has; owns decides whether the list deletes it. Row 0 is
// selected only after InitControl, which sets the item count and clears the selection.
XPathListCtrl::XPathListCtrl(XPathObj* result, bool owns, XmlNodeObj* document, const std::string& nodeName,
                             const std::vector<XPathColumnDef>& columnDefs, wxWindow* parent, wxWindowID id)
{
    Construct();
    PropNameListCtrl::Create(parent, id);
    m_result = result;
    m_ownsResult = owns;
    m_document = document;
    m_nodeName = nodeName;
    InitControl(columnDefs);
    if (GetSelectedCount() == 0 && GetRowCount() > 0) {
        SetRowSelected(0, true);
        SetFocusedRow(0);
        EnsureVisible(0);
    }
}

// The window is created only if it does not exist yet. A null document, a document without a node
// or an empty query leaves the list with no result and no rows.
bool XPathListCtrl::Create(wxWindow* parent, wxWindowID id, const std::string& query, XmlNodeObj* document,
                           const std::string& nodeName, const std::vector<XPathColumnDef>& columnDefs)
{
    if (!GetHandle() && !PropNameListCtrl::Create(parent, id))
        return false;
    m_ownsResult = true;
    m_document = document;
    m_nodeName = nodeName;
    if (document && document->GetNode() && !query.empty())
        m_result = new XPathObj(document->GetNode(), query);
    InitControl(columnDefs);
    return true;
}

void XPathListCtrl::Construct() { m_sorter = std::make_unique<XPathObjSorter>(); }

XPathListCtrl::~XPathListCtrl()
{
    // This takes the lock, so a data lock must outlive the list. Once the result is null,
    // GetRowNode answers null and a cell asked for during the teardown comes out empty.
    ReleaseResult();
    // The rows' windows go before the result and images they draw from.
    DestroyChildren();
}

void XPathListCtrl::InitControl(const std::vector<XPathColumnDef>& columnDefs)
{
    LoadImages();
    SetColumns(columnDefs);
    SetItemCount(m_result ? long(m_result->GetCount()) : 0);
    ClearSelection();
    Bind(wxEVT_LIST_COL_CLICK, &XPathListCtrl::OnColumnClickEvent, this, GetId());
    Bind(wxEVT_LIST_ITEM_SELECTED, &XPathListCtrl::OnItemSelected, this, GetId());
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &XPathListCtrl::OnActivate, this, GetId());
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &XPathListCtrl::OnRightClick, this, GetId());
    Bind(wxEVT_LIST_ITEM_CHECKED, &XPathListCtrl::OnItemChecked, this, GetId());
    // Keys go to the inner window that holds the rows, not to the control itself, so the handler
    // is bound there.
    GetListWindow()->Bind(wxEVT_KEY_DOWN, &XPathListCtrl::OnListKeyDown, this);
}

void XPathListCtrl::SetColumns(const std::vector<XPathColumnDef>& columnDefs)
{
    Hide();
    DeleteAllColumns();
    for (const XPathColumnDef& def : columnDefs) {
        // Records and columns are added in the same order, because OnGetItemText finds a cell's
        // property by its column number.
        GetColumnRecords().push_back(PropNameColumn{def.heading, def.property});
        InsertColumn(GetColumnCount(), AnsiToWx(def.heading), 0, -1);
    }
    Refresh();
    Show();
}

// ---- the result -----------------------------------------------------------------------

void XPathListCtrl::DropResult()
{
    // A result that is not owned is only forgotten. The caller holds the lock and sets
    // m_ownsResult for what comes next.
    if (m_result && m_ownsResult)
        delete m_result;
    m_result = nullptr;
}

void XPathListCtrl::ReleaseResult()
{
    XPathListLock lock(this);
    DropResult();
    m_ownsResult = false;
}

// Hands the result over without deleting it: if the list owned it, the caller must now free it.
// Null when there was none.
XPathObj* XPathListCtrl::DetachResult()
{
    XPathListLock lock(this);
    XPathObj* result = m_result;
    m_result = nullptr;
    m_ownsResult = false;
    SetItemCount(0);
    return result;
}

// Any row outside the result gives null, including the -1 that stands for no selection or focus.
// The node belongs to the tree, so the pointer is good only until that node is deleted or the
// document reloaded.
xmlNodePtr XPathListCtrl::GetRowNode(long row) const
{
    XPathListLock lock(this);
    if (!m_result || row < 0 || row >= long(m_result->GetCount()))
        return nullptr;
    return m_result->GetNodeAt(unsigned(row));
}

long XPathListCtrl::GetRowCount() const
{
    XPathListLock lock(this);
    return m_result ? long(m_result->GetCount()) : 0;
}

void XPathListCtrl::RefreshItemCount()
{
    {
        XPathListLock lock(this);
        SetItemCount(m_result ? long(m_result->GetCount()) : 0);
    }
    Refresh(false);
    if (GetListWindow())
        GetListWindow()->Refresh(false);
}

void XPathListCtrl::SetQuery(const std::string& query)
{
    {
        XPathListLock lock(this);
        if (!m_document)
            return;
        DropResult();
        m_ownsResult = true;
        m_result = new XPathObj(m_document->GetNode(), query);
        RefreshItemCount();
        if (GetSelectedCount() == 0 && GetRowCount() > 0) {
            SetRowSelected(0, true);
            SetFocusedRow(0);
            EnsureVisible(0);
        }
    }
    if (GetRowCount() == 1)
        SelectOnlyRow(this, 0);
}

void XPathListCtrl::SetResult(XPathObj* result, bool owns, long selectRow)
{
    XPathListLock lock(this);
    // Passing the current result again does not free it, so a caller can change its ownership or
    // show it after altering it.
    if (result != m_result)
        DropResult();
    m_ownsResult = owns;
    m_result = result;
    RefreshItemCount();
    // Here -1 leaves the selection as it is, while SelectRow(-1) would clear it.
    if (selectRow != -1)
        SelectRow(selectRow);
}

void XPathListCtrl::Requery(xmlNodePtr node)
{
    XPathListLock lock(this);
    if (!m_result)
        return;
    // Virtual, so a subclass can choose the rows its own way. The node is looked up only after
    // Resort, since its row may have moved; if it no longer matches, nothing stays selected.
    RefillResult();
    SetItemCount(long(m_result->GetCount()));
    Resort();
    if (node) {
        ClearSelection();
        const int row = m_result->IndexOf(node);
        if (row >= 0)
            SelectRow(row);
    }
    RefreshItemCount();
}

void XPathListCtrl::RefillResult()
{
    XPathListLock lock(this);
    if (m_result)
        m_result->Evaluate(m_result->GetContext(), m_result->GetExpression());
}

// Adds a row only; putting the node into the document is up to the caller. The notice is sent
// after this method's own lock is released, but a caller such as NewNode still holds its lock
// then.
void XPathListCtrl::AddNode(xmlNodePtr node)
{
    {
        XPathListLock lock(this);
        if (!m_result) {
            m_result = new XPathObj();
            m_ownsResult = true;
        }
        m_result->AddNode(node);
        RefreshItemCount();
    }
    Notify(XPLN_Added, node);
}

// Takes the row away but neither unlinks nor frees the node, which is therefore still valid when
// subscribers hear of it.
void XPathListCtrl::RemoveNode(xmlNodePtr node)
{
    {
        XPathListLock lock(this);
        if (!m_result || !node)
            return;
        const int row = m_result->IndexOf(node);
        if (row < 0 || m_result->RemoveAt(unsigned(row)) != node)
            return;
        RefreshItemCount();
    }
    Notify(XPLN_Removed, node);
}

// Returns -1 when the selection was cleared, 0 for a row out of range and 1 when the row was
// selected. To select this row alone, clear the selection first, as Requery does.
int XPathListCtrl::SelectRow(long row)
{
    if (row == -1) {
        ClearSelection();
        return -1;
    }
    if (row < 0 || row >= GetItemCount())
        return 0;
    SetRowSelected(row, true);
    SetFocusedRow(row);
    EnsureVisible(row);
    return 1;
}

bool IsShownWithParents(const wxWindow* window)
{
    // IsShown tells only a window's own state, so every parent up to the top is asked. Null counts
    // as not shown.
    if (!window)
        return false;
    for (; window; window = window->GetParent())
        if (!window->IsShown())
            return false;
    return true;
}

std::vector<xmlNodePtr> XPathListCtrl::GetSelectedNodes() const
{
    XPathListLock lock(this);
    std::vector<xmlNodePtr> nodes;
    for (long row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
        if (xmlNodePtr node = GetRowNode(row))
            nodes.push_back(node);
    return nodes;
}

// ---- the document ---------------------------------------------------------------------

bool XPathListCtrl::SaveDocument()
{
    // Only a document of the file-backed type can be saved; for another type, or null, the cast
    // gives null and the answer is false.
    auto* file = dynamic_cast<XmlDocNodeObj*>(m_document);
    return file && file->Save();
}

bool XPathListCtrl::IsDataChanged()
{
    auto* file = dynamic_cast<XmlDocNodeObj*>(m_document);
    return file && file->IsFileChanged();
}

void XPathListCtrl::Reload()
{
    auto* file = dynamic_cast<XmlDocNodeObj*>(m_document);
    if (!file)
        return;
    XPathListLock lock(this);
    // The rows point into the tree the reload frees: they go first.
    const std::string expression = m_result ? m_result->GetExpression() : std::string();
    const bool hadResult = m_result != nullptr;
    if (m_result)
        m_result->Clear();
    // With no rows, a repaint during the reload has no node to ask for.
    SetItemCount(0);
    file->Reload();
    if (hadResult) {
        // The new root is passed in because the result's old context node went with the old tree;
        // RefillResult would evaluate against that one.
        m_result->Evaluate(file->GetNode(), expression);
        SetItemCount(long(m_result->GetCount()));
        Resort();
    }
    RefreshItemCount();
}

// ---- cells ----------------------------------------------------------------------------

wxString XPathListCtrl::OnGetItemText(long row, long column) const
{
    XPathListLock lock(this);
    xmlNodePtr node = GetRowNode(row);
    if (!node || column < 0 || column >= long(GetColumnRecords().size()))
        return wxString();
    return AnsiToWx(EvalNodeProperty(node, GetColumnRecords()[size_t(column)].property.c_str()));
}

bool XPathListCtrl::IsItemChecked(long row) const
{
    XPathListLock lock(this);
    xmlNodePtr node = GetRowNode(row);
    bool enabled = false;
    return node && XmlGetAttrBool(node, "enabled", enabled) && enabled;
}

// ---- events ---------------------------------------------------------------------------

void XPathListCtrl::OnItemSelected(wxListEvent& event)
{
    xmlNodePtr node = nullptr;
    if (event.GetIndex() != -1)
        node = GetRowNode(event.GetIndex());
    if (node)
        Notify(XPLN_Selected, node);
    event.Skip();
}

void XPathListCtrl::OnItemChecked(wxListEvent& event)
{
    if (event.GetIndex() == -1)
        return;
    xmlNodePtr node = nullptr;
    {
        XPathListLock lock(this);
        node = GetRowNode(event.GetIndex());
        if (!node)
            return;
        // The mark is the "enabled" attribute: "true" when checked, absent when not.
        bool enabled = false;
        // Toggles what the node says, not what the event says: "false" or a missing attribute
        // becomes "true", and "true" is removed.
        if (XmlGetAttrBool(node, "enabled", enabled) && enabled)
            XmlRemoveAttrNamed(node, "enabled");
        else
            XmlSetAttrString(node, "enabled", "true");
    }
    RefreshRow(event.GetIndex());
    Notify(XPLN_Checked, node);
}

void XPathListCtrl::OnActivate(wxListEvent& event)
{
    // After a reload the event's row may stand for another node, so the activation ends here. If
    // the user declines, it goes on with the data in memory.
    if (PromptReloadIfChanged())
        return;
    const long row = event.GetIndex();
    xmlNodePtr node = row >= 0 ? GetRowNode(row) : nullptr;
    if (!node)
        return;
    if (!editOnActivate) {
        Notify(XPLN_Activated, node);
        return;
    }
    // The lock is held while the editor is open, so the node and its row stay put. The list is not
    // queried or sorted again, unlike OnEdit, so the row keeps its place.
    XPathListLock lock(this);
    const int answer = EditNode(node);
    if (saveAfterActivateEdit && answer == wxID_OK) {
        SaveDocument();
        RefreshRow(row);
    }
}


void XPathListCtrl::OnSize(wxSizeEvent& event)
{
    if (stretchLastColumn)
        StretchToWidth(GetClientSize().x);
    event.Skip();
}

// Resizes the last column that starts within the width, leaving twice the margin free. Widths 100
// and 100 in 300 without a scroll bar: the total is 202, so the second becomes 100 + 300 - 202 - 2
// = 196. In 150 it would become 46, or its least width if that is larger. In 90 the second column
// starts outside, so nothing changes.
void XPathListCtrl::StretchColumns(std::vector<int>& widths, const std::vector<int>& least, int width,
                                   bool scrollBar)
{
    if (widths.empty())
        return;
    const int margin = scrollBar ? 12 : 2;
    int left = margin;
    int total = margin;
    size_t target = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        if (left <= width)
            target = c;
        left += widths[c];
        total += widths[c];
    }
    if (total < width || (total > width && target == widths.size() - 1)) {
        const int floor = target < least.size() ? least[target] : 0;
        widths[target] = std::max(floor, widths[target] + width - total - margin);
    }
}

void XPathListCtrl::StretchToWidth(int width)
{
    const int n = GetColumnCount();
    if (n == 0 || width <= 0)
        return;
    std::vector<int> widths(static_cast<size_t>(n));
    std::vector<int> least(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        widths[size_t(c)] = GetColumnWidth(c);
        least[size_t(c)] = HeadingWidth(c);
    }
    const std::vector<int> before = widths;
    // More rows than fit on a page means a scroll bar, hence the wider margin. Only columns whose
    // width changed are set below.
    StretchColumns(widths, least, width, GetItemCount() > GetCountPerPage());
    for (int c = 0; c < n; ++c)
        if (widths[size_t(c)] != before[size_t(c)])
            PropNameListCtrl::SetColumnWidth(c, widths[size_t(c)]);
}
