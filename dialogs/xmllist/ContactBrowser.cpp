/*
 * A panel that filters the contacts of a document by a search text and a view, and shows them in a
 * list. Typing, choosing a view, resetting or an edit reported by the list leads to ApplyView,
 * which has FillResult build a new node set, hands it to the list and puts the selection back. The
 * panel is also the list's data manager, so a refill started by the list passes through the same
 * FillResult. The selection travels as a small XML element holding ids, which serves both for a
 * rebuild and for the saved state.
 */
#include "dialogs/xmllist/ContactBrowser.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "dialogs/ListLayout.h"
#include "settings/Params.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <algorithm>
#include <cstdlib>
#include <libxml/tree.h>
#include <set>
#include <utility>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace contactbrowser {

// A static inside the function exists from the first call on, so a maker can be set during
// start-up whatever the order of initialisation.
ContactListMaker& Maker()
{
    static ContactListMaker maker;
    return maker;
}

// The same comparison as StrICmp elsewhere here, so ids that differ only in case count as one.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};

// The unequal spacers, 1 above and 5 below, lift the label a little within the row.
wxSizer* LabelGroup(wxWindow* parent, const char* text)
{
    auto* group = new wxFlexGridSizer(1, 0, 0);
    group->Add(1, 1);
    group->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxALIGN_CENTER_HORIZONTAL);
    group->Add(1, 5);
    return group;
}

} // namespace contactbrowser

void ContactListCtrl::RefillResult()
{
    // The list's present result is refilled in place. Without a data manager or a result, the base
    // class does the work.
    XPathListLock lock(this);
    if (m_dataMgr && m_result)
        m_dataMgr->FillResult(*m_result);
    else
        XPathListCtrl::RefillResult();
}

ContactListMaker SetContactListMaker(ContactListMaker maker)
{
    // The previous maker is returned so that the caller can put it back. Browsers that exist
    // already keep their list; an empty maker brings back the plain ContactListCtrl.
    return std::exchange(contactbrowser::Maker(), std::move(maker));
}

const std::vector<XPathColumnDef>& ContactBrowser::Columns()
{
    static const std::vector<XPathColumnDef> columns = {
        {"", "type"},
        // The full name, or the addresses of a contact without one.
        {"Name", "=?=%fn%?=%fn%:=%email%?"},
        {"Folder", "folder"},
        {"Email", "email"},
        {"Phone", "tel"},
    };
    return columns;
}

ContactBrowser::ContactBrowser(XmlNodeObj* document, XPathListDataLock* lock, const char* query, wxWindow* parent,
                               wxWindowID id, const wxPoint& pos, const wxSize& size, long style, int leftMargin,
                               int rightMargin)
    : wxPanel(parent, id, pos, size, style), m_document(document), m_query(query ? query : "")
{
    auto* grid = new wxFlexGridSizer(1, 0, 0);
    grid->AddGrowableCol(0);
    // Rows count from 0: spacer, search line, spacer, list. Row 3 is thus the list, which takes
    // all spare height; adding a row above it means changing this number.
    grid->AddGrowableRow(3);
    grid->Add(1, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (leftMargin > 0)
        row->Add(leftMargin, 1);
    // Without wxTE_PROCESS_ENTER the field would not send the Enter event bound below.
    m_search = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_reset = new wxButton(this, wxID_ANY, "&Reset");
    m_views = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0, nullptr,
                             wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    row->Add(contactbrowser::LabelGroup(this, "&Search:"), 0, wxALIGN_CENTER);
    row->Add(4, 2);
    row->Add(m_search, 2, wxEXPAND);
    row->Add(4, 2);
    row->Add(m_reset, 0);
    row->Add(12, 2);
    row->Add(contactbrowser::LabelGroup(this, "&View:"), 0, wxALIGN_CENTER);
    row->Add(4, 2);
    row->Add(m_views, 1, wxEXPAND);
    if (rightMargin > 0)
        row->Add(rightMargin, 1, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row, 0, wxEXPAND);
    grid->Add(1, 2);
    const std::string listQuery = "//*/contact";
    if (auto& maker = contactbrowser::Maker())
        m_list = maker(this, listQuery, document, Columns());
    else
        m_list = new ContactListCtrl(listQuery, document, "contact", Columns(), this, wxID_ANY);
    m_list->SetLabel("ContactListCtrl");
    m_list->SetDataLock(lock);
    // From here on a refill of the list comes back to FillResult, which uses m_query and not the
    // query given to the list.
    m_list->SetDataMgr(this);
    grid->Add(m_list, 1, wxEXPAND);

    m_search->Bind(wxEVT_TEXT, &ContactBrowser::OnTextChanged, this);
    m_search->Bind(wxEVT_TEXT_ENTER, &ContactBrowser::OnEnter, this);
    m_reset->Bind(wxEVT_BUTTON, &ContactBrowser::OnReset, this);
    m_views->Bind(wxEVT_TEXT, &ContactBrowser::OnViewText, this);
    m_views->Bind(wxEVT_TEXT_ENTER, &ContactBrowser::OnEnter, this);
    m_views->Bind(wxEVT_COMBOBOX, &ContactBrowser::OnViewSelected, this);

    SetSizer(grid);
    grid->SetSizeHints(this);
    Layout();
    TransferDataToWindow();
    m_list->Subscribe(this);
}

ContactBrowser::~ContactBrowser()
{
    // The child windows are destroyed later, by the base class, so the list still exists here and
    // must not go on notifying a panel that is half gone.
    if (m_list)
        m_list->Unsubscribe(this);
}

bool ContactBrowser::TransferDataToWindow()
{
    // The built-in views are added once; a repeated transfer refills the box only.
    if (m_viewMgr.views.empty())
        m_viewMgr.AddBuiltInViews();
    // Entries are added in the order of the views, so a position in the box is also an index into
    // the views. FillResult relies on this.
    m_views->Clear();
    for (const Ptr<XPathViewFunctor>& view : m_viewMgr.views)
        m_views->Append(AnsiToWx(view->GetName()));
    return true;
}

// Either a whole-document expression or m_query yields the nodes, and a filter then thins them
// out. Text typed with a leading '=' goes before the chosen view; any other text with no entry
// chosen is ignored, and the search text alone decides. Without a document the result is left
// empty.
void ContactBrowser::FillResult(XPathObj& result)
{
    result.Clear();
    xmlNodePtr root = m_document ? m_document->GetNode() : nullptr;
    if (!root)
        return;
    const int index = m_viewIndex;
    const std::string text = WxToAnsi(m_views->GetValue());
    const std::string search = WxToAnsi(m_search->GetValue());
    const bool validIndex = index >= 0 && index < int(m_viewMgr.views.size());
    std::string expression;
    // "=//contact" is evaluated as "//contact", while "=" followed by anything but a slash becomes
    // a filter over m_query further down.
    if (text.size() >= 2 && text[0] == '=' && text[1] == '/') {
        expression = text.substr(1);
    } else if (validIndex) {
        if (auto* view = dynamic_cast<XPathXPathView*>(m_viewMgr.views[size_t(index)].Get()))
            if (!view->GetXPath().empty())
                expression = view->GetXPath().substr(1);
    }
    // The query's own nodes are unique: the filter keeps the accepted ones in place,
    // in one pass, with no search of the set for each node it keeps.
    auto keep = [&result](IXmlNodeFilterFunctor& filter) {
        // Accepted nodes move to the front: of A, B, C, D with B and D accepted, B goes to place 0
        // and D to place 1, and places 3 and 2 are then removed. A node is read before its place
        // can be overwritten, since kept never passes i.
        const unsigned count = result.GetCount();
        unsigned kept = 0;
        for (unsigned i = 0; i < count; ++i) {
            xmlNodePtr node = result.GetNodeAt(i);
            if (node && filter.Accept(node))
                result.GetNodeAt(kept++) = node;
        }
        // Removing from the end leaves the positions still to be removed unchanged.
        for (unsigned last = count; last > kept; --last)
            result.RemoveAt(last - 1);
    };
    if (!expression.empty()) {
        // A query over the whole document keeps the contacts with the search text.
        result.Evaluate(root, expression);
        ContactSearchView contacts(search.c_str());
        keep(contacts);
        return;
    }
    result.Evaluate(root, m_query);
    if (!text.empty() && text[0] == '=') {
        XPathXPathView typed("", search.c_str(), text.c_str());
        keep(typed);
    } else if (validIndex) {
        XPathViewFunctor* view = m_viewMgr.views[size_t(index)].Get();
        // A search view is kept between runs, so it needs the current search text each time before
        // it filters.
        if (auto* searching = dynamic_cast<XPathSearchView*>(view))
            searching->SetSearch(search.c_str());
        keep(*view);
    } else {
        XPathSearchView plain("", search.c_str());
        keep(plain);
    }
}

void ContactBrowser::ApplyView()
{
    XPathListLock lock(m_list);
    // The selection is noted by id before the result changes, as row numbers mean nothing
    // afterwards.
    xmlNodePtr selection = ListSelectionToXml(m_list);
    const std::string search = WxToAnsi(m_search->GetValue());
    auto* result = new XPathObj();
    FillResult(*result);
    m_list->SetResult(result, true, -1);
    m_list->SetFindText(search.c_str());
    // Sorting has to come before the selection is restored, because that step looks up row
    // numbers.
    m_list->Resort();
    ListSelectionFromXml(m_list, selection);
    // The element was never attached to a document, so it is freed here.
    xmlFreeNode(selection);
    m_list->RefreshItemCount();
}

void ContactBrowser::OnTextChanged(wxCommandEvent&)
{
    ApplyView();
    // ApplyView has just restored the old selection; the first row now replaces it, so Enter opens
    // the top match.
    SelectOnlyRow(m_list, 0);
}

void ContactBrowser::OnViewText(wxCommandEvent& event)
{
    // Typed text that names no entry leaves no entry chosen.
    m_viewIndex = m_views->GetSelection();
    OnTextChanged(event);
}

void ContactBrowser::OnViewSelected(wxCommandEvent& event)
{
    m_viewIndex = m_views->GetSelection();
    OnTextChanged(event);
}

void ContactBrowser::OnEnter(wxCommandEvent&)
{
    // Enter edits a contact only when it is clear which one is meant.
    if (m_list->GetSelectedCount() != 1)
        return;
    // The command is sent as if chosen from a menu, so the list's usual edit handler does the
    // work.
    wxCommandEvent edit(wxEVT_MENU, ID_CONTACTLIST_EDIT);
    edit.SetEventObject(m_list);
    m_list->GetEventHandler()->ProcessEvent(edit);
}

void ContactBrowser::OnReset(wxCommandEvent&)
{
    // ChangeValue sends no event, so the list is rebuilt once, by the call below, and keeps its
    // selection instead of jumping to the first row. The view stays as chosen.
    m_search->ChangeValue(wxEmptyString);
    ApplyView();
    m_search->SetFocus();
}

void ContactBrowser::SelectNewContact(XPathListCtrl* list, const std::string& name, const std::string& id)
{
    // A search text left in place could hide the new contact. The view still applies, and if it
    // leaves the contact out, no row is picked.
    m_search->ChangeValue(wxEmptyString);
    ApplyView();
    if (!list)
        return;
    XPathListLock lock(list);
    for (long row = 0; row < list->GetRowCount(); ++row) {
        xmlNodePtr node = list->GetRowNode(row);
        // Both the element name and the id have to match, ignoring case.
        if (!node || !node->name || StrICmp(reinterpret_cast<const char*>(node->name), name.c_str()) != 0 ||
            StrICmp(XmlGetAttrString(node, "id").c_str(), id.c_str()) != 0)
            continue;
        list->SetFocus();
        list->ClearSelection();
        list->SelectRow(row);
        return;
    }
}

void ContactBrowser::NotifyWithData(XPathListCtrl*, int code, void*)
{
    // An edited contact may now match the filter or cease to, so the whole result is built again.
    if (code == XPLN_Edited)
        ApplyView();
}

// ---- saved state ----------------------------------------------------------------------

xmlNodePtr ContactBrowser::SaveState(xmlNodePtr owner)
{
    xmlNodePtr state = XmlFindOrCreateChild(owner, "contactbrowser");
    // The focus may lie on a window inside the list, hence the test for descendants.
    wxWindow* focus = FindFocus();
    if (focus == m_search)
        XmlSetAttrString(state, "focus", "find");
    else if (focus && (focus == m_list || m_list->IsDescendant(focus)))
        XmlSetAttrString(state, "focus", "list");
    else
        XmlRemoveAttrNamed(state, "focus");
    XmlSetNodeText(XmlFindOrCreateChild(state, "find"), WxToAnsi(m_search->GetValue()));
    xmlNodePtr view = XmlFindOrCreateChild(state, "view");
    XmlSetNodeText(view, WxToAnsi(m_views->GetValue()));
    if (m_viewIndex >= 0)
        XmlSetAttrInt(view, "viewindex", m_viewIndex);
    XmlSetAttrString(view, "viewtext", WxToAnsi(m_views->GetValue()));
    // The new selection element passes to the tree, which frees it later. It is stored only if the
    // list returned a state element to hold it.
    if (xmlNodePtr listState = m_list->SaveSortState(state))
        xmlAddChild(listState, ListSelectionToXml(m_list));
    return state;
}

xmlNodePtr ContactBrowser::RestoreState(xmlNodePtr owner)
{
    xmlNodePtr state = XmlFindChild(owner, "contactbrowser");
    if (!state)
        return nullptr;
    xmlNodePtr view = XmlFindOrCreateChild(state, "view");
    // No change made here sends an event, so the list is rebuilt once, in ApplyView, after
    // everything is in place.
    m_views->ChangeValue(AnsiToWx(XmlGetNodeValue(view)));
    int index = -1;
    // The saved index is checked against the present entries, as there may be fewer than when it
    // was saved.
    if (XmlGetAttrInt(view, "viewindex", index) && index >= 0 && index < int(m_views->GetCount())) {
        m_views->SetSelection(index);
        m_viewIndex = index;
    }
    wxString viewText;
    // This comes after SetSelection, which puts the entry's own name into the text.
    if (XmlGetAttrWxString(view, "viewtext", viewText))
        m_views->ChangeValue(viewText);
    xmlNodePtr find = XmlFindOrCreateChild(state, "find");
    if (!GetParamBool(PRM_AddressBook_ClearSearchOnOpen))
        m_search->ChangeValue(AnsiToWx(XmlGetNodeValue(find)));
    xmlNodePtr listState = m_list->LoadSortState(state);
    ApplyView();
    // The rows exist only after ApplyView, so the saved selection is applied now and replaces the
    // one ApplyView kept.
    if (listState)
        if (xmlNodePtr selection = XmlFindChild(listState, "selection"))
            ListSelectionFromXml(m_list, selection);
    std::string focus;
    if (XmlGetAttrStringOpt(state, "focus", focus)) {
        if (StrICmp(focus.c_str(), "find") == 0)
            m_search->SetFocus();
        else if (StrICmp(focus.c_str(), "list") == 0)
            m_list->GetListWindow()->SetFocus();
    }
    return state;
}

// ---- the selection as XML -------------------------------------------------------------

xmlNodePtr ListSelectionToXml(XPathListCtrl* list)
{
    // The element belongs to no document: the caller either frees it or adds it to a tree. Two
    // selected contacts a1 and b7 give the text "a1,b7".
    xmlNodePtr selection = xmlNewNode(nullptr, BAD_CAST "selection");
    std::string ids;
    for (xmlNodePtr node : list->GetSelectedNodes()) {
        if (!ids.empty())
            ids += ',';
        ids += XmlGetAttrString(node, "id");
    }
    XmlSetNodeText(selection, ids);
    XmlSetAttrInt(selection, "topitem", int32_t(list->GetTopItem()));
    // The focused row is saved apart from the ids because it need not be a selected one.
    const long focused = list->GetFocusedRow();
    if (xmlNodePtr node = focused >= 0 ? list->GetRowNode(focused) : nullptr)
        XmlSetAttrString(selection, "focus", XmlGetAttrString(node, "id"));
    return selection;
}

void ListSelectionFromXml(XPathListCtrl* list, xmlNodePtr selection)
{
    if (!selection)
        return;
    XPathListLock lock(list);
    list->ClearSelection();
    // Ids are compared ignoring case; one pass over the rows finds them all.
    std::set<std::string, contactbrowser::NoCaseLess> ids;
    const std::string text = XmlGetNodeValue(selection);
    size_t start = 0;
    // "a1,,b7" gives a1 and b7, as empty pieces are skipped. After a trailing comma start equals
    // the length, which yields one last empty piece and ends the loop.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!id.empty())
            ids.insert(id);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::string focus;
    XmlGetAttrStringOpt(selection, "focus", focus);
    std::vector<long> rows;
    long focusRow = -1;
    const long count = list->GetItemCount();
    // With ids to find, every row is visited, so all rows sharing an id are selected. With a focus
    // id alone, the pass ends at its first match.
    for (long row = 0; row < count && (!ids.empty() || (!focus.empty() && focusRow < 0)); ++row) {
        const std::string id = XmlGetAttrString(list->GetRowNode(row), "id");
        if (ids.count(id))
            rows.push_back(row);
        if (focusRow < 0 && !focus.empty() && StrICmp(id.c_str(), focus.c_str()) == 0)
            focusRow = row;
    }
    list->SetSelectedRows(rows);
    int top = 0;
    if (XmlGetAttrInt(selection, "topitem", top) && count > 0) {
        // The saved row becomes the first one shown: the engine scrolls it to the
        // top when it comes into view from below.
        const long first = std::min<long>(std::max(0, top), count - 1);
        // With 100 rows, 20 to a page and a saved top of 30, row 49 is shown first and then row
        // 30, so rows 30 to 49 fill the page. The lower bound of 1 keeps the first target from
        // falling above the saved row.
        const long page = std::max(1, list->GetCountPerPage());
        list->EnsureVisible(std::min(count - 1, first + page - 1));
        list->EnsureVisible(first);
    }
    if (focusRow >= 0) {
        list->SetFocusedRow(focusRow);
        // This comes last, so a focused row outside the restored page wins over the saved scroll
        // position.
        list->EnsureVisible(focusRow);
    }
    // When none of the saved ids is in the list any more, the first row is selected instead.
    if (rows.empty() && count > 0)
        list->SelectRow(0);
}
