/*
 * Supplies the texts, icons and sort order of the pick list and turns an activated row into a call
 * on the opener. CellText is the centre: painting and the sorter's address rows both go through
 * it, after PickColumnOf has told the column from its property. An address row is an "email"
 * element, so its name, type and folders are looked up on the contact above it, found by
 * ContactOf. The panel, opener and provider may be null, and the methods here test them before
 * use.
 */
#include "addressbook/windows/SelectAddressListCtrl.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/PickAddressDialog.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "base/StringUtil.h"
#include "platform/CodePage.h"
#include "settings/XmlNodeObj.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"

#include <libxml/tree.h>
#include <memory>
#include <wx/menu.h>

namespace selectaddresslist {

// The name column of the pick list, and the property an older saved layout was
// migrated to for it.
const char* const kPickNameColumn = "=?=%-fn%?=%-fn%:?";
const char* const kMigratedNameColumn = "=%#ContactDisplayName%";

// The name (ASCII) is the element's, ignoring case. An ASCII element name needs no
// collation to compare: it is equal ignoring case exactly when its ASCII letters are.
bool IsNamed(xmlNodePtr node, const char* name)
{
    if (!node || node->type != XML_ELEMENT_NODE || !node->name)
        return false;
    // One byte of 0x80 or above sends the whole comparison to StrICmp; "Email" has none and goes
    // to XmlNameIs.
    for (const xmlChar* c = node->name; *c; ++c)
        if (*c >= 0x80)
            return StrICmp(reinterpret_cast<const char*>(node->name), name) == 0;
    return XmlNameIs(node->name, name);
}

bool IsFolderKey(const std::string& key)
{
    // The key may carry a leading minus or plus, as the "-folder" property of the list's own
    // column does.
    return StrICmp(key.c_str(), "folder") == 0 || StrICmp(key.c_str(), "-folder") == 0 ||
           StrICmp(key.c_str(), "+folder") == 0;
}

bool Excluded(xmlNodePtr node)
{
    bool excluded = false;
    // The entry counts as excluded only when the attribute can be read and is true; without the
    // attribute it does not.
    return XmlGetAttrBool(node, "excludefrompicker", excluded) && excluded;
}

ContactType TypeOfContact(xmlNodePtr contact)
{
    return ContactTypeFromString(XmlGetAttrString(contact, "type"));
}

std::string FullNameOf(xmlNodePtr contact)
{
    return contact ? XmlGetNodeValue(XmlFindChild(contact, "fn")) : std::string();
}

// Sorts the pick list by the texts its cells show: an address row's name is read
// from its contact directly, not through the property language for every row.
class SelectAddressSorter : public ZabXPathObjSorter {
public:
    SelectAddressSorter(ZabMgr* book, const SelectAddressListCtrl* list) : ZabXPathObjSorter(book)
    {
        // The function holds plain pointers to the sorter and the list. That works because the
        // list owns the sorter through a unique_ptr: the sorter keeps its address and goes with
        // the list.
        m_value = [this, list](xmlNodePtr node, const std::string& key) {
            if (!IsNamed(node, "email"))
                return SortValue(node, key);
            // A sort asks for the same key row after row: it is told apart once.
            if (key != m_key) {
                m_key = key;
                m_isType = StrICmp(key.c_str(), "type") == 0;
                m_column = SelectAddressListCtrl::PickColumnOf(key);
            }
            if (m_isType)
                return SortValue(node, key);
            // During a pass the texts already fetched are shared between rows; outside one,
            // CellText falls back to the list's own.
            if (ZabCellTexts* texts = GetPassTexts())
                return list->CellText(node, key, m_column, *texts);
            return list->CellText(node, key);
        };
    }

private:
    // The three fields start as an empty key would set them (not "type", column Other), so the
    // first comparison needs no special case.
    std::string m_key;
    bool m_isType = false;
    SelectAddressListCtrl::PickColumn m_column = SelectAddressListCtrl::PickColumn::Other;
};

} // namespace selectaddresslist

using namespace selectaddresslist;

wxIMPLEMENT_DYNAMIC_CLASS(SelectAddressListCtrl, ZabContactListCtrl);

SelectAddressListCtrl::SelectAddressListCtrl() { editOnActivate = false; }

SelectAddressListCtrl::SelectAddressListCtrl(PickAddressPanel* panel, AddressSelectHandler* handler,
                                             SelectAddressProvider* provider, ZabMgr* book, const std::string& query,
                                             XmlNodeObj* document, const std::string& nodeKind,
                                             const std::vector<XPathColumnDef>& columns, wxWindow* parent,
                                             wxWindowID id)
    : ZabContactListCtrl(book, query, document, nodeKind, columns, parent, id), m_panel(panel), m_handler(handler),
      m_provider(provider)
{
    editOnActivate = false;
    const int sortColumn = m_sortColumn;
    // A new sorter starts without the old one's keys, so the keys and the sort column are copied
    // before it is replaced. They are put back last to first because each call makes its key the
    // primary one: keys A, B are set as B, then A, which leaves A in front.
    const std::vector<XPathObjSorter::SortKey> keys = m_sorter->GetKeys();
    SetSorter(std::make_unique<SelectAddressSorter>(book, this));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        m_sorter->SetPrimarySortKey(key->name, key->ascending, key->type);
    m_sortColumn = sortColumn;
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNew(); }, CM_ZABNEWCONTACT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewDistributionList(); }, CM_ZABNEWDISTLIST);
    // A distribution list opens only in its own editing panel.
    Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) { event.Enable(HasContactPanel(CONTACT_TYPE_OUTBOUND_MAILING_LIST)); },
        CM_ZABNEWDISTLIST);
}

SelectAddressListCtrl::~SelectAddressListCtrl() = default;

const std::vector<XPathColumnDef>& SelectAddressListCtrl::Columns()
{
    // Built on the first call and shared by the callers through the reference. The first column
    // has no title, since it stands for the icon.
    static const std::vector<XPathColumnDef> columns = {
        {"", "type"},
        {"Name", kPickNameColumn},
        {"Folder", "-folder"},
        {"Email", "email"},
    };
    return columns;
}

xmlNodePtr SelectAddressListCtrl::ContactOf(xmlNodePtr node)
{
    // From an "email" element the walk goes to its parent and on upwards; it ends at the document
    // node, which is not an element, and then gives null.
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent)
        if (IsNamed(node, "contact"))
            return node;
    return nullptr;
}

SelectAddressListCtrl::PickColumn SelectAddressListCtrl::PickColumnOf(const std::string& property)
{
    if (StrICmp(property.c_str(), "email") == 0)
        return PickColumn::Email;
    // Both spellings of the name column are accepted, so a list restored from a migrated layout
    // shows names the same way. "type" is none of the special columns and gives Other.
    if (StrICmp(property.c_str(), kPickNameColumn) == 0 || StrICmp(property.c_str(), kMigratedNameColumn) == 0)
        return PickColumn::Name;
    if (IsFolderKey(property))
        return PickColumn::Folder;
    return PickColumn::Other;
}

std::string SelectAddressListCtrl::CellText(xmlNodePtr node, const std::string& property) const
{
    return CellText(node, property, PickColumnOf(property), PassTexts());
}

std::string SelectAddressListCtrl::CellText(xmlNodePtr node, const std::string& property, PickColumn column,
                                            ZabCellTexts& texts) const
{
    if (!node)
        return std::string();
    const bool email = IsNamed(node, "email");
    // In the address column an address row shows its own text, while a distribution list, having
    // no single address, shows its full name. Other elements fall through to the general lookup at
    // the end.
    if (column == PickColumn::Email) {
        if (email)
            return XmlGetNodeValue(node);
        if (IsNamed(node, "contact") && TypeOfContact(node) == CONTACT_TYPE_OUTBOUND_MAILING_LIST)
            return FullNameOf(node);
    } else if (email && column == PickColumn::Name) {
        // Painting never writes: a contact without an id is read as it is.
        const std::string& name = texts.ContactName(ContactOf(node));
        // The name cell in order of preference: name "Sales" with context "work" gives
        // "Sales/work", without a context "Sales", and without a name the address itself, so that
        // the row is not blank.
        if (name.empty())
            return XmlGetNodeValue(node);
        const std::string context = XmlGetAttrString(node, "context");
        if (context.empty())
            return name;
        return platform::AnsiTruncate(name, 400) + "/" + platform::AnsiTruncate(context, 400);
    } else if (email && column == PickColumn::Folder) {
        // An address has the folders of its contact.
        if (xmlNodePtr contact = ContactOf(node))
            return texts.Get(contact, property);
    }
    return texts.Get(node, property);
}

wxString SelectAddressListCtrl::OnGetItemText(long row, long column) const
{
    // The lock is taken before the row's element is fetched and held until its text has been
    // built, because the element belongs to a tree that others can change.
    XPathListLock lock(this);
    xmlNodePtr node = GetRowNode(row);
    if (!node || column < 0 || column >= long(GetColumnRecords().size()))
        return wxString();
    return AnsiToWx(CellText(node, GetColumnRecords()[size_t(column)].property));
}

int SelectAddressListCtrl::ImageOf(xmlNodePtr node) const
{
    if (IsNamed(node, "email")) {
        const bool excluded = Excluded(node);
        // The type comes from the contact, but the excluded mark is the address's own: two
        // addresses of one contact can show different icons.
        switch (TypeOfContact(ContactOf(node))) {
        case CONTACT_TYPE_INBOUND_MAILING_LIST:
            return excluded ? IMAGE_LISTIN_EX : IMAGE_LISTIN_IN;
        case CONTACT_TYPE_ROUTE:
            return excluded ? IMAGE_ROUTE_EX : IMAGE_ROUTE_IN;
        default:
            return excluded ? IMAGE_CONTACT_EX : IMAGE_CONTACT_IN;
        }
    }
    if (IsNamed(node, "contact") && TypeOfContact(node) == CONTACT_TYPE_OUTBOUND_MAILING_LIST)
        return Excluded(node) ? IMAGE_LISTOUT_EX : IMAGE_LISTOUT_IN;
    return GetNodeImage(node);
}

int SelectAddressListCtrl::OnGetItemImage(long row) const
{
    XPathListLock lock(this);
    xmlNodePtr node = GetRowNode(row);
    return node ? ImageOf(node) : -1;
}

void SelectAddressListCtrl::ShowContextMenu(wxListEvent& event)
{
    std::unique_ptr<wxMenu> menu(Resources::LoadMenu("SPEEDMENU_SELECTADDRLISTCTRL"));
    if (!menu)
        return;
    // The items' states are brought up to date by the list's handlers before the menu appears. The
    // unique_ptr frees the menu after it has run.
    menu->UpdateUI(GetEventHandler());
    RunContextMenu(*menu, event.GetPoint());
}

void SelectAddressListCtrl::OnActivate(wxListEvent&)
{
    // Not passed on: the base would open the editor or tell its subscribers.
    if (!m_handler || !m_provider)
        return;
    // The opener gets the provider, not a finished text, and can ask it for the selection.
    // Afterwards the picker comes back to the front with the focus in the list, ready for the next
    // choice.
    m_handler->OnAddressesSelected(*m_provider);
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Raise();
    SetFocus();
}

void SelectAddressListCtrl::NotifyWithData(ZabMgr*, int code, void*)
{
    // After a removal the last argument is false, since the selected elements may be among those
    // that went.
    if (m_panel)
        m_panel->Search(false, false, code != ZabRemoved);
}

void SelectAddressListCtrl::NewDistributionList()
{
    ZContact list;
    list.SetType(CONTACT_TYPE_OUTBOUND_MAILING_LIST);
    xmlNodePtr fieldText = xmlNewChild(list.GetNode(), nullptr, BAD_CAST "fieldtext", nullptr);
    XmlSetAttrString(fieldText, "usefieldtext", "false");
    // The element is detached from the local ZContact before it goes to the editor, so its life no
    // longer hangs on that of this variable.
    xmlNodePtr element = list.Detach();
    EditNode(element);
}
