/*
 * Turns the text in the search box into a list of address and distribution-list elements from the
 * book's XML tree, and turns the selected rows into header text for the opener. A search runs from
 * the text box through Search and FillResult, which walks the tree with PickSearchNodes and falls
 * back to the XPath expression when the walk declines; the two must select the same nodes. The
 * rows point into the live tree, so marking entries as excluded writes straight to the book. The
 * two show flags feed the queries and also the arithmetic that keeps the user's row selected.
 */
#include "addressbook/windows/PickAddressPanel.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/AddressQuoting.h"
#include "platform/CodePage.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <algorithm>
#include <libxml/tree.h>
#include <memory>
#include <string_view>
#include <vector>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace pickaddresspanel {

// Shared by the Reset button, the button column and the buttons in it; heights are given as -1, so
// wx picks them.
constexpr int kButtonWidth = 76;
// The question before a distribution list that shows a field text is expanded.
constexpr uint32_t kExpandFieldTextQuestion = 11270;
// String ids of the labels of the panel's own two buttons, which the constructor loads into
// m_exclude and m_include.
constexpr uint32_t kExcludeLabel = 13307;
constexpr uint32_t kIncludeLabel = 13308;

// Looser than IsPlain: it ignores namespaces and compares with StrICmp, and it accepts a null
// node. It suits telling rows apart; the tree walk needs IsPlain to agree with the queries.
bool IsElement(xmlNodePtr node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           StrICmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool IsExcluded(xmlNodePtr node)
{
    // Starts as false and is used only when the attribute could be read, so an entry without the
    // attribute counts as shown.
    bool excluded = false;
    return XmlGetAttrBool(node, "excludefrompicker", excluded) && excluded;
}

bool IsRouteAddress(xmlNodePtr email)
{
    // The type is an attribute of the contact, not of the email element, so the contact has to be
    // found first.
    xmlNodePtr contact = SelectAddressListCtrl::ContactOf(email);
    return contact && ContactTypeFromString(XmlGetAttrString(contact, "type")) == CONTACT_TYPE_ROUTE;
}

std::string FullName(xmlNodePtr contact)
{
    return contact ? XmlGetNodeValue(XmlFindChild(contact, "fn")) : std::string();
}

// The two queries of a search, by the filters; the search text enters each as one
// literal.
std::pair<std::string, std::string> SearchQueries(const std::string& text, bool showExcluded, bool showRoutes)
{
    // The dot is the contact's whole string value, the text of its descendants run together. The
    // match is case-sensitive and can cross elements: "Ann" directly followed by "Lee" is found by
    // "nL". An empty text is contained in everything, so it finds all contacts.
    const std::string contains = "contains(.," + XPathLiteral(text) + ")";
    const std::string contact = "//*/contact[" + contains + "]";
    const std::string lists = "//*/outboundaddresslist/ancestor::contact[" + contains + "]";
    // Goes into the address query alone; a distribution list is not tested for being a route.
    const std::string notRoute = showRoutes ? "" : "[not(@type='route')]";
    const std::string notExcluded = showExcluded ? "" : "[not(@excludefrompicker='true')]";
    // The exclusion test applies to the node that becomes the row: the email element in the first
    // query, the contact itself in the second. One address of a contact can thus be hidden while
    // its others stay.
    return {contact + notRoute + "/email" + notExcluded, lists + notExcluded};
}

// An element the queries' name tests match: that name and no namespace.
bool IsPlain(xmlNodePtr node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && !node->ns && xmlStrEqual(node->name, BAD_CAST name);
}

// The attribute (without a namespace) has exactly this value, as an XPath equality
// of the attribute with a string compares.
bool AttrEquals(xmlNodePtr node, const char* name, const char* value)
{
    // An unprefixed attribute test in XPath does not match an attribute with a namespace, so those
    // are passed over.
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (attr->ns || !xmlStrEqual(attr->name, BAD_CAST name))
            continue;
        // libxml2 returns an allocated copy here, which must be freed before returning; null is
        // compared as the empty string.
        xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
        const bool equal = xmlStrEqual(text ? text : BAD_CAST "", BAD_CAST value);
        xmlFree(text);
        return equal;
    }
    // A missing attribute equals nothing, so a contact without a type passes the "not a route"
    // filter, as it does in the query.
    return false;
}

// Appends the string value of the node's descendants (their text and CDATA, in
// document order) and tells whether an outboundaddresslist element is among them;
// false for a node the walk does not read as the XPath engine does (an entity
// reference, an XInclude marker).
bool ReadContact(xmlNodePtr node, std::string& value, bool& hasList)
{
    // Adds to value and only ever sets hasList, so the caller must start with an empty string and
    // false. Nested contacts are read as part of the outer one, because their text belongs to its
    // string value too.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content)
                value += reinterpret_cast<const char*>(child->content);
            break;
        case XML_ELEMENT_NODE:
            if (IsPlain(child, "outboundaddresslist"))
                hasList = true;
            if (!ReadContact(child, value, hasList))
                return false;
            break;
        // Comments and processing instructions add nothing to an element's string value, and they
        // do not stop the walk.
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            return false;
        }
    }
    return true;
}

// Text that the XPath parser takes into a literal byte for byte: well-formed UTF-8
// of characters XML allows.
bool IsLiteralText(const std::string& text)
{
    // Read as unsigned, since bytes from 0x80 up would be negative where char is signed and fail
    // the range tests below.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // Below the space, XML allows tab, line feed and carriage return.
            if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
                return false;
            ++i;
            continue;
        }
        // The lead byte gives the length. C0 and C1 could only start overlong forms and F5 and
        // above lie past the last code point, so they get 0, as does a stray continuation byte.
        // The second test keeps the loop below from reading past the end.
        const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > n)
            return false;
        // Keeps the payload bits of the lead byte. For C3 A9: C3 & 1F is 3, then (3 << 6) | 29
        // gives E9.
        uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects what the lead byte alone cannot: overlong forms (E0 80 80 decodes to 0, below
        // 0x800), values past 0x10FFFF, surrogates, and the two code points FFFE and FFFF.
        // Two-byte forms need no check, as C2 80 is already 0x80.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

} // namespace pickaddresspanel

std::string PickSearchExpression(const std::string& text, bool showExcluded, bool showRoutes)
{
    // Each query is parenthesized and the two are joined as a union, so the result is one node
    // set. FillResult hands this expression to the result even when the walk found the nodes.
    const auto queries = pickaddresspanel::SearchQueries(text, showExcluded, showRoutes);
    return "(" + queries.first + ") | (" + queries.second + ")";
}

// Visits the tree in document order and tests both queries at each node, so the nodes come out
// ordered and without duplicates. Any change to SearchQueries has to be made here as well, or the
// results would depend on which of the two ways was taken.
bool PickSearchNodes(xmlNodePtr root, const std::string& text, bool showExcluded, bool showRoutes,
                     std::vector<xmlNodePtr>& nodes)
{
    using pickaddresspanel::AttrEquals;
    using pickaddresspanel::IsPlain;
    nodes.clear();
    // The queries start at the document with //, so a walk from an inner element would miss what
    // lies outside it; such a root is left to the XPath engine.
    if (!root || root->type != XML_ELEMENT_NODE || !root->doc || xmlDocGetRootElement(root->doc) != root ||
        !pickaddresspanel::IsLiteralText(text))
        return false;
    // The contacts around the node, each with whether its addresses are found.
    std::vector<std::pair<xmlNodePtr, bool>> open;
    std::string value;
    xmlNodePtr node = root;
    for (;;) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            descend = true;
            if (IsPlain(node, "contact")) {
                // The buffer is reused from contact to contact, and ReadContact appends, so it
                // must be emptied first.
                value.clear();
                bool hasList = false;
                if (!pickaddresspanel::ReadContact(node, value, hasList)) {
                    nodes.clear();
                    return false;
                }
                // A byte comparison, case-sensitive like contains(); find with an empty text gives
                // position 0, so all contacts match, as in the query.
                const bool found = std::string_view(value).find(text) != std::string_view::npos;
                // //*/outboundaddresslist/ancestor::contact[contains(.,T)][not excluded]
                if (found && hasList && (showExcluded || !AttrEquals(node, "excludefrompicker", "true")))
                    nodes.push_back(node);
                // //*/contact[contains(.,T)][not a route]/email: the contact has an element parent.
                const bool addresses = found && node->parent && node->parent->type == XML_ELEMENT_NODE &&
                                       (showRoutes || !AttrEquals(node, "type", "route"));
                // The contact goes on the stack before its children are visited. An email is taken
                // only when its parent is the contact on top, because /email in the query selects
                // direct children and not deeper descendants.
                open.emplace_back(node, addresses);
            } else if (IsPlain(node, "email") && !open.empty() && open.back().first == node->parent &&
                       open.back().second && (showExcluded || !AttrEquals(node, "excludefrompicker", "true"))) {
                nodes.push_back(node);
            }
        } else if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE &&
                   node->type != XML_COMMENT_NODE && node->type != XML_PI_NODE) {
            // Nodes gathered so far are dropped: FillResult appends the engine's nodes to the same
            // vector and would otherwise list some twice.
            nodes.clear();
            return false;
        }
        if (descend && node->children) {
            node = node->children;
            continue;
        }
        // The node is done: on to its next sibling, or up, closing the contacts left.
        for (;;) {
            // Popped once its subtree is finished, so that the contact around it is on top again
            // for the emails that follow.
            if (!open.empty() && open.back().first == node)
                open.pop_back();
            // Must come before the sibling test: a comment after the root element is the root's
            // next sibling, and the walk would run out of the root's tree.
            if (node == root)
                return true;
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
        }
    }
}

namespace pickaddresspanel {

// A static box (its label translated) around a one-row grid whose first cell grows.
wxFlexGridSizer* BoxedRow(wxWindow* parent, int orient, const char* label, wxStaticBoxSizer*& box)
{
    // The row is returned without being added to the box; the caller fills it and adds it.
    // Controls in the row take the box's static box as their parent.
    box = new wxStaticBoxSizer(orient, parent, wxGetTranslation(label));
    auto* row = new wxFlexGridSizer(1, 0, 8, 4);
    row->AddGrowableRow(0);
    row->AddGrowableCol(0);
    return row;
}

// The book's lock, then the list's: the order every reader of the live elements keeps.
class BookThenListLock {
public:
    BookThenListLock(ZabMgr* book, const XPathListCtrl* list)
        : m_book(book ? new ZabMgr::Lock(*book) : nullptr), m_list(list)
    {
    }

private:
    // Members are built in this order and destroyed in reverse, which is what makes the book's
    // lock the outer one. Swapping the two declarations would swap the locking order. Without a
    // book only the list is locked.
    std::unique_ptr<ZabMgr::Lock> m_book;
    XPathListLock m_list;
};

} // namespace pickaddresspanel

using namespace pickaddresspanel;

PickAddressPanel::PickAddressPanel(AddressSelectHandler* handler, ZabMgr* book, const PickBtnInfoList& buttons,
                                   SelectAddressProvider* provider, wxWindow* parent, wxWindowID id,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style), m_handler(handler), m_provider(provider), m_book(book),
      m_buttons(buttons), m_exclude(new PickBtnInfo(Resources::GetString(kExcludeLabel), false)),
      m_include(new PickBtnInfo(Resources::GetString(kIncludeLabel), false))
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, 1, 6, 4);
    // Row 1 is the list's box, so it takes the extra height while the search box keeps its own.
    grid->AddGrowableRow(1);
    grid->AddGrowableCol(0);
    outer->Add(grid, 1, wxEXPAND);

    wxStaticBoxSizer* searchBox = nullptr;
    wxFlexGridSizer* searchRow = BoxedRow(this, wxHORIZONTAL, "&Search", searchBox);
    wxWindow* searchParent = searchBox->GetStaticBox();
    // Without wxTE_PROCESS_ENTER the control would not send the wxEVT_TEXT_ENTER that
    // OnSearchEnter is bound to.
    m_search = new wxTextCtrl(searchParent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    searchRow->Add(m_search, 1, wxEXPAND);
    searchRow->AddSpacer(2);
    m_reset = new wxButton(searchParent, wxID_ANY, wxGetTranslation("&Reset"), wxDefaultPosition,
                           wxSize(kButtonWidth, -1));
    searchRow->Add(m_reset, 0, wxALIGN_CENTER_VERTICAL);
    searchRow->AddSpacer(2);
    searchBox->Add(searchRow, 1, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 6);
    grid->Add(searchBox, 1, wxEXPAND);

    wxStaticBoxSizer* listBox = nullptr;
    wxFlexGridSizer* listRow = BoxedRow(this, wxVERTICAL, "Names and &Addresses", listBox);
    wxWindow* listParent = listBox->GetStaticBox();
    // No query of its own: every entry would be found and put into document order by
    // the XPath engine (a join that takes seconds over a large book), only to be
    // replaced by the first search, which finds the same entries by one walk.
    XmlNodeObj* document = m_book ? m_book->GetDocument() : nullptr;
    m_list = new SelectAddressListCtrl(this, m_handler, m_provider, m_book, std::string(), document, "contact",
                                       SelectAddressListCtrl::Columns(), listParent, wxID_ANY);
    m_list->SetLabel("ContactListCtrl");
    // The list now holds two pointers to this panel, one to get its rows through FillResult and
    // one to report edits through NotifyWithData; the destructor takes both back.
    m_list->SetDataMgr(this);
    m_list->Subscribe(this);
    listRow->Add(m_list, 1, wxEXPAND);
    listRow->AddSpacer(2);
    BuildButtonColumn(listParent, buttons);
    listRow->Add(m_buttonColumn, 0, wxEXPAND);
    listBox->Add(listRow, 1, wxEXPAND | wxALL, 6);
    grid->Add(listBox, 1, wxEXPAND);
    SetSizer(outer);

    // Bound last, since the handlers run Search, which uses both the list and the search box.
    m_search->Bind(wxEVT_TEXT, &PickAddressPanel::OnSearchText, this);
    m_search->Bind(wxEVT_TEXT_ENTER, &PickAddressPanel::OnSearchEnter, this);
    m_reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reset(); });
}

PickAddressPanel::~PickAddressPanel()
{
    // The list is a child window, destroyed by the base class after this body has run. Detached
    // here, it cannot call into a panel whose own part is already gone.
    if (m_list) {
        m_list->Unsubscribe(this);
        m_list->SetDataMgr(nullptr);
    }
}

void PickAddressPanel::BuildButtonColumn(wxWindow* parent, const PickBtnInfoList& buttons)
{
    m_buttonColumn = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kButtonWidth, -1));
    m_buttonColumn->SetMinSize(wxSize(kButtonWidth, -1));
    auto* column = new wxFlexGridSizer(0, 1, 8, 8);
    column->AddGrowableCol(0);
    for (const Ptr<PickBtnInfo>& info : buttons)
        AddColumnButton(column, *info);
    // The exclude and include buttons sit at the bottom.
    column->Add(5, 8);
    // With one column, an item's index is its row. With three opener buttons in rows 0 to 2 the
    // spacer is row 3; it takes the spare height and pushes Exclude and Include down to rows 4 and
    // 5.
    column->AddGrowableRow(column->GetItemCount() - 1);
    AddColumnButton(column, *m_exclude);
    AddColumnButton(column, *m_include);
    m_buttonColumn->SetSizer(column);
    // Button events travel up to the parent window, so one handler on the column serves all its
    // buttons. Reset lies outside the column and has its own.
    m_buttonColumn->Bind(wxEVT_BUTTON, &PickAddressPanel::OnButton, this);
}

void PickAddressPanel::AddColumnButton(wxSizer* sizer, PickBtnInfo& info)
{
    auto* button = new wxButton(m_buttonColumn, wxID_ANY, AnsiToWx(info.label), wxDefaultPosition,
                                wxSize(kButtonWidth, -1));
    if (info.isDefault)
        button->SetDefault();
    // OnButton recognizes Exclude and Include by comparing the event's object with this pointer.
    info.button = button;
    sizer->Add(button, 0, wxALIGN_CENTER_HORIZONTAL);
}

// ---- searching --------------------------------------------------------------------------

void PickAddressPanel::FillResult(XPathObj& result)
{
    // Cleared first, so that a missing book or document leaves an empty result rather than the old
    // rows.
    result.Clear();
    if (!m_book)
        return;
    // Search already holds this lock when it calls here, so the lock has to allow being taken
    // again by the same thread.
    ZabMgr::Lock bookLock(*m_book);
    XmlNodeObj* document = m_book->GetDocument();
    xmlNodePtr root = document ? document->GetNode() : nullptr;
    if (!root)
        return;
    // The shortened text goes into both the expression and the walk, so the two describe the same
    // search.
    const std::string text = platform::AnsiTruncate(m_search ? WxToAnsi(m_search->GetValue()) : std::string(), 400);
    const std::string expression = PickSearchExpression(text, m_showExcluded, m_showRoutes);
    // The joined queries' nodes are found by one walk of the book: the XPath engine
    // takes several times as long for the two queries, and far longer again to put
    // their joined sets into document order (its comparison of two contacts walks
    // the siblings between them).
    std::vector<xmlNodePtr> nodes;
    if (!PickSearchNodes(root, text, m_showExcluded, m_showRoutes, nodes)) {
        result.Evaluate(root, expression);
        nodes.reserve(result.GetCount());
        for (unsigned i = 0; i < result.GetCount(); ++i)
            nodes.push_back(result.GetNodeAt(i));
    }
    // A contact's addresses lie together: its verdict is found once.
    xmlNodePtr lastContact = nullptr;
    bool lastDomainOnly = false;
    std::vector<xmlNodePtr> kept;
    kept.reserve(nodes.size());
    for (xmlNodePtr node : nodes) {
        xmlNodePtr contact = SelectAddressListCtrl::ContactOf(node);
        // A null contact is judged anew each time, because lastContact also starts as null and its
        // verdict has not been found then. For a contact with three addresses in a row the check
        // runs once.
        if (!contact || contact != lastContact) {
            lastContact = contact;
            lastDomainOnly = IsDomainOnlyContact(contact);
        }
        if (!lastDomainOnly)
            kept.push_back(node);
    }
    // Replaces whatever Evaluate left in the result by the filtered nodes, without those of
    // domain-only contacts.
    result.SetResult(root, expression, kept);
}

// Rows are remembered by index, and the index is corrected on both sides of the new result: before
// it for rows about to vanish, after it for rows that have appeared. The locks are held
// throughout, as the old and new rows are live elements.
void PickAddressPanel::Search(bool excludedToggled, bool routesToggled, bool keepSelection)
{
    if (!m_list)
        return;
    BookThenListLock lock(m_book, m_list);
    long remembered = m_list->GetNextSelected(-1);
    // Counts excluded addresses above the selected row while the old rows are still there. With
    // row 5 selected and two such addresses among rows 0 to 4, the index becomes 3.
    if (remembered >= 0 && excludedToggled && !(m_showExcluded && m_showRoutes)) {
        long hidden = 0;
        for (long row = 0; row < remembered; ++row) {
            xmlNodePtr node = m_list->GetRowNode(row);
            if (IsElement(node, "email") && IsExcluded(node))
                ++hidden;
        }
        remembered = std::max(0L, remembered - hidden);
    }
    SavedListState state;
    // Has to be taken before SetResult, which replaces the rows it describes.
    if (keepSelection)
        state = m_list->SaveState();

    // Nothing here deletes the result; after SetResult it belongs to the list.
    auto* result = new XPathObj();
    FillResult(*result);
    m_list->SetResult(result, true, -1);
    const std::string text = WxToAnsi(m_search->GetValue());
    m_list->SetFindText(text.c_str());
    // The nodes arrive in document order, so the list's sort is applied again before the selection
    // is restored and before rows are read by index below.
    m_list->ResortRows();
    if (state)
        m_list->RestoreState(state.get());
    m_list->RefreshItemCount();
    m_list->Refresh();

    if (remembered < 0)
        return;
    const bool excludedShown = excludedToggled && m_showExcluded;
    const bool routesShown = routesToggled && m_showRoutes;
    if (excludedShown || routesShown) {
        // The bound moves as it counts: each newly shown row up to the target pushes the target
        // one further. With index 2 and new rows at 0 and 3, row 0 makes it 3, row 3 makes it 4,
        // and row 4 is the entry that was at 2.
        for (long row = 0; row <= remembered && row < m_list->GetRowCount(); ++row) {
            xmlNodePtr node = m_list->GetRowNode(row);
            if (!IsElement(node, "email"))
                continue;
            if ((excludedShown && IsExcluded(node)) || (routesShown && IsRouteAddress(node)))
                ++remembered;
        }
    }
    SelectRemembered(remembered);
}

void PickAddressPanel::SelectRemembered(long index)
{
    // Deselects row 0 alone, so other rows that RestoreState selected stay selected next to the
    // index.
    if (m_list->GetRowCount() > 0)
        m_list->SetRowSelected(0, false);
    if (index >= 0 && index < m_list->GetRowCount()) {
        m_list->SetRowSelected(index, true);
        m_list->SetFocusedRow(index);
        m_list->EnsureVisible(index);
    }
}

void PickAddressPanel::Reset()
{
    // ChangeValue sends no text event, unlike SetValue, so the search below runs once and not a
    // second time through OnSearchText.
    m_search->ChangeValue(wxString());
    Search(false, false, true);
    m_search->SetFocus();
}

void PickAddressPanel::OnSearchText(wxCommandEvent&) { Search(false, false, true); }

void PickAddressPanel::OnSearchEnter(wxCommandEvent&)
{
    if (m_handler && m_provider) {
        // The handler reads the selection through the provider during this call, so it has to come
        // before Reset changes the rows.
        m_handler->OnAddressesSelected(*m_provider);
        if (wxWindow* top = wxGetTopLevelParent(this))
            top->Raise();
        Reset();
        return;
    }
    // With no one to take the addresses, Enter just clears the search; the focus is not moved,
    // unlike in Reset.
    m_search->ChangeValue(wxString());
    Search(false, false, true);
}

void PickAddressPanel::SelectNewContact(wxWindow*, const std::string&, const std::string& id)
{
    // The old search text could hide the new contact. The two show filters still apply, so it may
    // have no row even so.
    m_search->ChangeValue(wxString());
    Search(false, false, false);
    XPathListLock lock(m_list);
    m_list->ClearSelection();
    // An address row stands for its contact.
    for (long row = 0; row < m_list->GetRowCount(); ++row) {
        xmlNodePtr contact = SelectAddressListCtrl::ContactOf(m_list->GetRowNode(row));
        // An empty id is refused, as it would equal the missing id of some other contact. The
        // first match ends the loop, since a contact with several addresses has several rows.
        if (contact && !id.empty() && StrICmp(XmlGetAttrString(contact, "id").c_str(), id.c_str()) == 0) {
            m_list->SelectRow(row);
            return;
        }
    }
}

void PickAddressPanel::NotifyWithData(XPathListCtrl*, int code, void*)
{
    // An edit can change whether an entry matches the search text, so the list is searched again;
    // other codes need nothing.
    if (code == XPLN_Edited)
        Search(false, false, true);
}

// ---- buttons ----------------------------------------------------------------------------

void PickAddressPanel::SetExcluded(bool excluded)
{
    if (!m_list)
        return;
    {
        // The inner block ends before Save, so both locks taken here are released by then.
        BookThenListLock lock(m_book, m_list);
        // The mark goes on the row's own node, the email or the list's contact, which is where the
        // queries look for it.
        for (xmlNodePtr node : m_list->GetSelectedNodes())
            XmlSetAttrString(node, "excludefrompicker", excluded ? "true" : "false");
        // The rows stay in the list in these cases and need only be redrawn.
        if (!excluded || m_showExcluded) {
            m_list->Refresh();
        } else {
            // Taken before the search removes the rows. With rows 3 and 4 excluded, row 3 is
            // selected afterwards, which is the entry that followed them.
            const long first = m_list->GetNextSelected(-1);
            Search(true, false, true);
            SelectRemembered(first);
        }
    }
    if (m_book)
        m_book->Save();
}

void PickAddressPanel::OnButton(wxCommandEvent& event)
{
    wxObject* clicked = event.GetEventObject();
    if (clicked && clicked == m_exclude->button) {
        SetExcluded(true);
        return;
    }
    if (clicked && clicked == m_include->button) {
        SetExcluded(false);
        return;
    }
    if (!m_handler)
        return;
    m_handler->OnPickButton(event);
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Raise();
    // Returns to where the user was before pressing the button; coming from the search box also
    // empties it for the next name.
    if (m_lastFocus) {
        m_lastFocus->SetFocus();
        if (m_lastFocus == m_search)
            Reset();
    } else {
        m_list->SetFocus();
    }
}

// ---- the picked text --------------------------------------------------------------------

bool PickAddressPanel::PieceOf(xmlNodePtr node, bool expand, std::string& piece)
{
    // An empty piece with true means that the row contributes no text; false is kept for a
    // cancelled question.
    piece.clear();
    xmlNodePtr contact = SelectAddressListCtrl::ContactOf(node);
    if (IsElement(node, "email")) {
        if (!expand) {
            std::string name = FullName(contact);
            std::string context;
            if (!name.empty() && XmlGetAttrStringOpt(node, "context", context))
                name += "/" + platform::AnsiTruncate(context, 400);
            piece = QuoteString(name, 0);
        }
        // Reached with an empty piece when expanding, or when the contact has no name to show;
        // either way the address itself is written.
        if (piece.empty()) {
            EmailAddressObj address(node);
            piece = address.FormatAddress();
        }
        return true;
    }
    // Of the rows that are not addresses, only distribution lists give text; others are left out
    // without stopping the pick.
    if (!contact || ContactTypeFromString(XmlGetAttrString(contact, "type")) != CONTACT_TYPE_OUTBOUND_MAILING_LIST)
        return true;
    const std::string name = FullName(contact);
    if (!expand) {
        if (name.empty())
            return true;
        piece = QuoteString(name, 0);
        std::string context;
        if (XmlGetAttrStringOpt(contact, "context", context))
            piece += "/" + platform::AnsiTruncate(context, 400);
        return true;
    }
    // A list without this element is written by its bare name even when expanding.
    xmlNodePtr fieldText = XmlFindChild(contact, "fieldtext");
    if (!fieldText) {
        piece = name;
        return true;
    }
    bool useFieldText = false;
    if (XmlGetAttrBool(fieldText, "usefieldtext", useFieldText) && useFieldText &&
        !XmlGetNodeValue(fieldText).empty()) {
        // The box takes its caption from the dialog: the program's title while it asks.
        wxWindow* top = wxGetTopLevelParent(this);
        auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
        const wxString title = frame ? frame->GetTitle() : wxString();
        if (frame)
            frame->SetTitle(AnsiToWx(GetAppTitleText()));
        const int answer = MessageBoxMsg(top, wxYES_NO | wxCANCEL | wxICON_QUESTION, 0, kExpandFieldTextQuestion,
                                         name.c_str());
        // Restored before the answer is looked at, so that the early returns for Cancel and No
        // also leave the dialog with its own title.
        if (frame)
            frame->SetTitle(title);
        if (answer == ID_RESULT_CANCEL)
            return false;
        // No keeps the list's name as the text; Yes goes on to the members below.
        if (answer == ID_RESULT_NO) {
            piece = QuoteString(name, 0);
            return true;
        }
    }
    const std::string members = NormalizeAddressList(XmlGetNodeValue(XmlFindChild(contact, "outboundaddresslist")));
    if (!m_book) {
        piece = members;
        return true;
    }
    AddressAlternatives ambiguous;
    const std::string expanded = m_book->ExpandAddressList(members, true, nullptr, &ambiguous);
    // If any member was ambiguous the expansion is dropped as a whole, and the members are written
    // as the list has them.
    piece = ambiguous.empty() ? expanded : members;
    return true;
}

std::string PickAddressPanel::GetSelectedAddresses(const std::string& separator, bool expand)
{
    if (!m_list)
        return std::string();
    BookThenListLock lock(m_book, m_list);
    std::string result;
    for (xmlNodePtr node : m_list->GetSelectedNodes()) {
        std::string piece;
        // Cancelling one list's question drops the pieces already gathered, so the opener never
        // gets half a selection.
        if (!PieceOf(node, expand, piece))
            return std::string();
        // Skipped before the separator is added: pieces A, empty and B joined with ", " give "A,
        // B".
        if (piece.empty())
            continue;
        if (!result.empty())
            result += separator;
        result += piece;
    }
    return result;
}

// ---- saved state ------------------------------------------------------------------------

void PickAddressPanel::SaveState(xmlNodePtr layout)
{
    if (!layout || !m_list)
        return;
    xmlNodePtr browser = XmlFindChild(layout, "contactbrowser");
    // Existing elements are reused, so saving repeatedly into one layout does not pile up copies.
    if (!browser)
        browser = xmlNewChild(layout, nullptr, BAD_CAST "contactbrowser", nullptr);
    if (m_lastFocus == m_search)
        XmlSetAttrString(browser, "focus", "find");
    else if (m_lastFocus == m_list)
        XmlSetAttrString(browser, "focus", "list");
    else
        XmlRemoveAttrNamed(browser, "focus");
    xmlNodePtr find = XmlFindChild(browser, "find");
    if (!find)
        find = xmlNewChild(browser, nullptr, BAD_CAST "find", nullptr);
    XmlSetNodeText(find, WxToAnsi(m_search->GetValue()));
    m_list->SaveSortState(browser);
    // The earlier selection goes first, because xmlAddChild below adds another element rather than
    // replacing one.
    RemoveLayoutElements(browser, "selection");
    // release() hands the node to the layout's tree, which frees it from then on; the holder must
    // not free it too.
    if (SavedListState state = m_list->SaveState())
        xmlAddChild(browser, state.release());
}

void PickAddressPanel::LoadState(xmlNodePtr layout)
{
    xmlNodePtr browser = layout ? XmlFindChild(layout, "contactbrowser") : nullptr;
    // With nothing saved, the list's sort and the focus are left as they are.
    if (!browser || !m_list)
        return;
    m_list->LoadSortState(browser);
    m_search->SetFocus();
}
