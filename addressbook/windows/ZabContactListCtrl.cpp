/*
 * Shows the contacts of an address book as a sortable, searchable list, turning each row's XML
 * element into cell texts, an icon and sort keys. ZabCellTexts works out a cell's text and
 * remembers folder and type names for the length of one pass; painting and sorting both draw on
 * it, and the type column is sorted by a word of its own. ZabXPathObjSorter turns the texts into
 * byte keys and reorders the query result in place. ZabContactListCtrl subscribes to its book,
 * whose notices lead to Requery, which can put back a saved selection. A list made by the default
 * constructor has no book until Init is called.
 */
#include "addressbook/windows/ZabContactListCtrl.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "platform/CodeLetters.h"
#include "platform/CodePage.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"
#include "ui/lists/HeaderWin.h"

#include <algorithm>
#include <cstring>
#include <libxml/tree.h>
#include <optional>
#include <unordered_set>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

namespace zabcontactlist {

// The name column of the contact browser, as the Part's table and the browser's own
// table write it.
const char* const kNameColumns[] = {"=?%fn%?=%fn%:=%email%?", "=?=%fn%?=%fn%:=%email%?"};

// A name's position is its image index: LoadImages adds the pictures in this order and
// GetNodeImage returns IMAGE_ values as indexes into them. Reordering one side without the other
// gives rows the wrong icons.
const char* const kImageNames[ZabContactListCtrl::IMAGE_COUNT] = {
    "BITMAP_ASCEND",     "BITMAP_DESCEND",    "BITMAP_CONTACT",    "BITMAP_LISTOUT",   "BITMAP_LISTIN",
    "BITMAP_DOMAIN",     "BITMAP_ROUTE",      "BITMAP_CONTACT_EX", "BITMAP_CONTACT_IN", "BITMAP_LISTOUT_EX",
    "BITMAP_LISTOUT_IN", "BITMAP_LISTIN_EX",  "BITMAP_LISTIN_IN",  "BITMAP_ROUTE_EX",  "BITMAP_ROUTE_IN",
};

bool Is(const std::string& a, const char* b) { return StrICmp(a.c_str(), b) == 0; }

ContactType TypeOf(xmlNodePtr node) { return ContactTypeFromString(XmlGetAttrString(node, "type")); }

ContactListCtrl* MakeList(wxWindow* parent, const std::string& query, XmlNodeObj* document,
                          const std::vector<XPathColumnDef>& columns)
{
    // The program's book is the one registered for the lower layers; a browser over
    // another document gets the plain list.
    auto* book = dynamic_cast<ZabMgr*>(GetZabMgr());
    // The cast gives null when the registered book is of another class, and then the plain list is
    // made as well.
    if (book && document && book->GetDocument() == document)
        return new ZabContactListCtrl(book, query, document, "contact", columns, parent, wxID_ANY);
    return new ContactListCtrl(query, document, "contact", columns, parent, wxID_ANY);
}

// The address book's list is the contact browser's from the start.
const struct Registration {
    // Runs during static initialization, so the maker is registered without an explicit call from
    // elsewhere.
    Registration() { SetContactListMaker(&MakeList); }
} g_registration;

} // namespace zabcontactlist

using namespace zabcontactlist;

void XmlElementFree::operator()(xmlNodePtr node) const
{
    // xmlFreeNode frees the element with its children but does not unlink it, so the element must
    // not still hang in a tree when its owner lets go of it.
    if (node)
        xmlFreeNode(node);
}

SearchTextSplit SplitAtSearchText(const std::string& text, const std::string& search)
{
    SearchTextSplit split;
    // Only the first occurrence counts. "John Smith" searched for "SMI" gives 5, so the pieces are
    // "John ", "Smi" and "th"; the match is cut from the text and keeps the text's own case. An
    // empty search text finds nothing, and the whole text ends up in before.
    const ptrdiff_t at = search.empty() ? -1 : FindNoCaseFrom(text.c_str(), search.c_str(), 0);
    if (at < 0) {
        split.before = text;
        return split;
    }
    split.before = text.substr(0, size_t(at));
    split.match = text.substr(size_t(at), search.size());
    split.after = text.substr(size_t(at) + search.size());
    return split;
}

// ---- cell texts ----------------------------------------------------------------------

// The book's zone manager with each folder's name asked for once.
class ZabCellTexts::ZoneNames : public IZoneMgr {
public:
    explicit ZoneNames(IZoneMgr* zones) : m_zones(zones) {}
    std::string NewNamedZone(wxWindow* parent, const std::string& path) override
    {
        return m_zones->NewNamedZone(parent, path);
    }
    std::string NewZone(wxWindow* parent) override { return m_zones->NewZone(parent); }
    ZoneInfoList GetZones() override { return m_zones->GetZones(); }
    bool IsModified() override { return m_zones->IsModified(); }
    bool Refresh() override { return m_zones->Refresh(); }
    bool Save() override { return m_zones->Save(); }
    uint32_t GetJunkZone() override { return m_zones->GetJunkZone(); }
    std::string GetZoneId(const std::string& name) override { return m_zones->GetZoneId(name); }
    std::string GetZoneName(const std::string& zoneId) override
    {
        // The first answer for an id is kept, an empty name included, until the ZabCellTexts that
        // owns this object goes. A folder renamed meanwhile shows its old name, so these objects
        // have to be short-lived.
        auto it = m_names.find(zoneId);
        if (it == m_names.end())
            it = m_names.emplace(zoneId, m_zones->GetZoneName(zoneId)).first;
        return it->second;
    }

private:
    // Borrowed from the book and not freed here.
    IZoneMgr* m_zones;
    std::map<std::string, std::string> m_names;
};

ZabCellTexts::ZabCellTexts(ZabMgr* book) : m_book(book) {}
ZabCellTexts::~ZabCellTexts() = default;

std::string ZabCellTexts::Get(xmlNodePtr node, const std::string& property)
{
    if (!node)
        return std::string();
    // This test comes first because a row may be the very element the column names: on an email
    // element the column "email" shows the element's own value instead of looking for a child of
    // that name.
    if (node->name && Is(property, reinterpret_cast<const char*>(node->name)))
        return XmlGetNodeValue(node);
    if (Is(property, "folder") || Is(property, "+folder") || Is(property, "-folder")) {
        // The wrapper is made at the first folder cell and serves the later ones. Without a book
        // it stays null, and the formatter is handed null.
        if (!m_zones && m_book)
            m_zones = std::make_unique<ZoneNames>(m_book->GetZoneMgr());
        return FormatContactFolders(m_zones.get(), node, true);
    }
    // The type has no text in a cell. For sorting, SortValue answers this property before it gets
    // here.
    if (Is(property, "type"))
        return std::string();
    // Both spellings begin with '=', so they have to be caught before the general expression
    // branch below, which would otherwise evaluate them.
    for (const char* nameColumn : kNameColumns)
        if (Is(property, nameColumn)) {
            std::string text;
            EvalNodePropFunctor(node, "#ContactDisplayName", &text);
            return text;
        }
    if (!property.empty() && property[0] == '=')
        return EvalNodeProperty(node, property.c_str());
    return ChildValues(node, property);
}

const std::string& ZabCellTexts::ContactName(xmlNodePtr contact)
{
    // A memory of one contact, the last asked for, which is enough when rows of the same contact
    // follow each other. It goes by the element's address, so the tree must not change while names
    // are remembered. The returned reference holds the next contact's name after the next call.
    if (!m_rememberNames || contact != m_namedContact || !contact) {
        m_namedContact = contact;
        m_contactName = contact ? XmlGetNodeValue(XmlFindChild(contact, "fn")) : std::string();
    }
    return m_contactName;
}

std::string ZabCellTexts::ChildValues(xmlNodePtr node, const std::string& property)
{
    // Joins the values of the children with that name. A value "555" with context "work" and a
    // type shown as "Mobile" gives "555 (work Mobile)"; with one of the two missing, the other
    // stands alone in the brackets.
    std::string text;
    for (xmlNodePtr child : XmlCollectChildren(node, property.c_str(), nullptr, nullptr)) {
        const std::string context = XmlGetAttrString(child, "context");
        const std::string type = XmlGetAttrString(child, "type");
        const std::string shownType = type.empty() ? type : ShownType(property, type);
        // An element with an empty value adds only its separator.
        if (!text.empty())
            text += ", ";
        // Values "555", "" and "777" give "555, , 777". Empty values before the first real one
        // leave no trace, because the separator is added only once there is text.
        const std::string value = XmlGetNodeValue(child);
        if (value.empty())
            continue;
        text += value;
        if (!context.empty() && !shownType.empty())
            text += " (" + context + " " + shownType + ")";
        else if (!context.empty() || !shownType.empty())
            text += " (" + context + shownType + ")";
    }
    return text;
}

std::string ZabCellTexts::ShownType(const std::string& property, const std::string& type)
{
    // The line break keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // share one entry.
    const std::string key = property + '\n' + type;
    auto it = m_typeNames.find(key);
    if (it != m_typeNames.end())
        return it->second;
    // The flag, not the pointer, records that the book was asked, so a book that returns no
    // metadata is not asked again for each new type.
    if (!m_metadataRead && m_book) {
        m_metadata = m_book->GetMetaData();
        m_metadataRead = true;
    }
    // The raw type is shown unless the metadata defines it with a displayname that is not empty.
    std::string shown = type;
    if (m_metadata) {
        std::string wanted = type;
        if (xmlNodePtr definition = m_metadata->FindProperty(property, &wanted)) {
            const std::string name = XmlGetAttrString(definition, "displayname");
            if (!name.empty())
                shown = name;
        }
    }
    m_typeNames.emplace(key, shown);
    return shown;
}

// ---- sorting ---------------------------------------------------------------------------

namespace zabcontactlist {

// A UTF-16 unit's part of a collation key: its collation weight (of its lower case),
// one more so that none is zero, in 3 bytes; and its lower case in 2 bytes.
struct CollationUnit {
    char weight[3];
    char lower[2];
};

CollationUnit CollationUnitOf(char16_t unit)
{
    const char16_t lower = platform::codeletters::UniLower(unit);
    // Three bytes are needed because of the added one: a weight of 0xFFFF becomes 0x10000, stored
    // as 01 00 00.
    const uint32_t weight = platform::codeletters::Primary(lower) + 1;
    return {{char(weight >> 16), char(weight >> 8), char(weight)}, {char(lower >> 8), char(lower)}};
}

} // namespace zabcontactlist

void AppendZabCollationKey(std::string& key, std::string_view text)
{
    // StrICmp compares the texts' UTF-16 units: the first unit whose collation
    // weight differs decides; else the shorter text comes first; texts of the same
    // length then compare by their lower-case units. The key is the weights, three
    // zero bytes, then the lower-case units, all big-endian.
    static const std::vector<CollationUnit> ascii = [] {
        // Built once, at the first call, and indexed by the character itself.
        std::vector<CollationUnit> units;
        for (char16_t c = 0; c < 0x80; ++c)
            units.push_back(CollationUnitOf(c));
        return units;
    }();
    const platform::CodePage& page = platform::CodePage::Active();
    // Code page 65001 is UTF-8, where a byte below 0x80 is a whole character with the same UTF-16
    // value. Such text can skip the conversion; a single higher byte, or another code page, sends
    // the whole text the longer way, which yields a key of the same layout.
    bool isAscii = page.Number() == 65001;
    for (size_t i = 0; isAscii && i < text.size(); ++i)
        isAscii = static_cast<unsigned char>(text[i]) < 0x80;
    if (isAscii) {
        // Each unit takes 3 bytes of weight and 2 of lower case, plus the 3 zero bytes between:
        // "ab" makes 6 + 3 + 4 = 13 bytes.
        key.reserve(key.size() + text.size() * 5 + 3);
        for (char c : text)
            key.append(ascii[size_t(c)].weight, 3);
        // No weight is zero, so this mark sorts below any further unit. That puts "a" before "ab":
        // after the equal first weight, three zero bytes meet the weight of "b".
        key.append(3, '\0');
        for (char c : text)
            key.append(ascii[size_t(c)].lower, 2);
        return;
    }
    const std::u16string units = page.ToUtf16(text);
    std::vector<CollationUnit> parts;
    parts.reserve(units.size());
    for (char16_t unit : units)
        parts.push_back(CollationUnitOf(unit));
    key.reserve(key.size() + parts.size() * 5 + 3);
    for (const CollationUnit& part : parts)
        key.append(part.weight, 3);
    key.append(3, '\0');
    for (const CollationUnit& part : parts)
        key.append(part.lower, 2);
}

std::string ZabCollationKey(std::string_view text)
{
    std::string key;
    AppendZabCollationKey(key, text);
    return key;
}

ZabXPathObjSorter::ZabXPathObjSorter(ZabMgr* book) : m_book(book)
{
    // The function holds this sorter's address, so a copied or moved sorter would still call back
    // into the first one.
    m_value = [this](xmlNodePtr node, const std::string& key) { return SortValue(node, key); };
}

void ZabXPathObjSorter::Sort()
{
    // One pass of texts for the whole sort: the metadata and the folder names are
    // asked for once, not per row.
    ZabCellTexts texts(m_book);
    texts.RememberContactNames();
    // SortValue reaches the texts through this pointer. It points at a local object, so it has to
    // be cleared before the method returns; while it is null, SortValue reads each text on its
    // own.
    m_texts = &texts;
    XPathObjSorter::Sort();
    m_texts = nullptr;
}

void ZabXPathObjSorter::SortRows(XPathObj& rows)
{
    // Fewer than two rows, or no sort key, leave the order as it is.
    const unsigned count = rows.GetCount();
    const std::vector<SortKey>& keys = GetKeys();
    if (count < 2 || keys.empty())
        return;
    // Each row's texts become collation keys once, kept end to end in one buffer;
    // the keys of row i are bounds[i * (k + 1)] .. bounds[i * (k + 1) + k]. Rows in
    // a row with the same keys (the addresses of one contact) form one run: the
    // stable sort keeps them together in their order, so the runs are what is sorted.
    struct Run {
        unsigned first;
        unsigned count;
        size_t bounds;
    };
    const size_t width = keys.size();
    std::string arena;
    std::vector<size_t> bounds;
    std::vector<Run> runs;
    // The elements are copied out first because the last loop writes over the rows while it still
    // reads from this list.
    std::vector<xmlNodePtr> nodes(count);
    ZabCellTexts texts(m_book);
    texts.RememberContactNames();
    m_texts = &texts;
    for (unsigned i = 0; i < count; ++i) {
        nodes[i] = rows.GetNodeAt(i);
        const size_t at = bounds.size();
        for (const SortKey& key : keys) {
            // With two keys each run takes three bounds: the start of its first key, the start of
            // its second and the end. The first run has bounds 0 to 2, the next 3 to 5, and the
            // end of one key is the start of the following one.
            bounds.push_back(arena.size());
            AppendZabCollationKey(arena, m_value(nodes[i], key.name));
        }
        bounds.push_back(arena.size());
        if (!runs.empty()) {
            // A row is compared with the run just before it and no earlier one. Equal rows that
            // are not neighbours form separate runs, which the tie rule of the sort brings
            // together in their order.
            const size_t last = runs.back().bounds;
            bool same = true;
            for (size_t k = 0; same && k < width; ++k) {
                const size_t length = bounds[last + k + 1] - bounds[last + k];
                same = length == bounds[at + k + 1] - bounds[at + k] &&
                       arena.compare(bounds[last + k], length, arena, bounds[at + k], length) == 0;
            }
            if (same) {
                // The row's keys are duplicates, so both buffers shrink back to where it began.
                // The arena goes first, as its old length is read from the bounds that are cut
                // next.
                arena.resize(bounds[at]);
                bounds.resize(at);
                ++runs.back().count;
                continue;
            }
        }
        runs.push_back(Run{i, 1, at});
    }
    m_texts = nullptr;
    std::vector<unsigned> order(runs.size());
    for (unsigned r = 0; r < order.size(); ++r)
        order[r] = r;
    // Taken once the arena is complete, since appending to it could move its bytes and leave the
    // view pointing at freed memory.
    const std::string_view all(arena);
    // The views compare bytes as unsigned values, which the big-endian keys rely on. The first
    // differing key decides: a negative cmp puts a first when that key is ascending and b first
    // when it is descending. std::sort does not keep equal items in order by itself, hence the
    // index comparison at the end.
    std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        for (size_t k = 0; k < width; ++k) {
            const size_t ka = runs[a].bounds + k, kb = runs[b].bounds + k;
            const int cmp = all.substr(bounds[ka], bounds[ka + 1] - bounds[ka])
                                .compare(all.substr(bounds[kb], bounds[kb + 1] - bounds[kb]));
            if (cmp != 0)
                return (cmp < 0) == keys[k].ascending;
        }
        // Equal keys keep the rows' order.
        return a < b;
    });
    unsigned row = 0;
    // Runs go back whole. If rows 0 and 1 form the first run, row 2 the second, and the second
    // sorts first, the rows become nodes 2, 0, 1.
    for (unsigned r : order)
        for (unsigned i = 0; i < runs[r].count; ++i)
            rows.GetNodeAt(row++) = nodes[runs[r].first + i];
}

std::string ZabXPathObjSorter::SortValue(xmlNodePtr node, const std::string& key)
{
    // The type sorts by its word. A route that covers just a domain gets a word of its own,
    // matching the separate icon GetNodeImage gives it.
    if (Is(key, "type")) {
        const ContactType type = TypeOf(node);
        if (type == CONTACT_TYPE_ROUTE && IsDomainOnlyContact(node))
            return "Domain";
        return ContactTypeWord(type);
    }
    if (m_texts)
        return m_texts->Get(node, key);
    return ZabContactListCtrl::GetCellText(m_book, node, key);
}

// ---- the list --------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(ZabContactListCtrl, XPathListCtrl);

ZabContactListCtrl::ZabContactListCtrl() { SetUpList(); }

// The document argument is ignored and the book's own document is used; without a book the list
// has no document.
ZabContactListCtrl::ZabContactListCtrl(ZabMgr* book, const std::string& query, XmlNodeObj*,
                                       const std::string& elementName, const std::vector<XPathColumnDef>& columns,
                                       wxWindow* parent, wxWindowID id)
    : ContactListCtrl(query, book ? book->GetDocument() : nullptr, elementName, columns, parent, id), m_book(book)
{
    SetUpList();
    InstallSorter();
    // Comes last, when images, commands and sorter are in place. The cast picks the base that
    // listens to the book.
    if (m_book)
        m_book->Subscribe(static_cast<Subscriber<ZabMgr>*>(this));
}

ZabContactListCtrl::~ZabContactListCtrl()
{
    // The list keeps a plain pointer to the book and uses it here, so the book has to outlive the
    // list or be replaced through Init before it goes.
    if (m_book)
        m_book->Unsubscribe(static_cast<Subscriber<ZabMgr>*>(this));
    m_editors.clear();
}

void ZabContactListCtrl::SetUpList()
{
    // The base routes its own right click to ShowContextMenu.
    LoadImages();
    // Gives a filled list a selected row from the start.
    if (GetSelectedCount() == 0 && GetRowCount() > 0)
        SelectRow(0);
    BindCommands();
}

void ZabContactListCtrl::InstallSorter()
{
    SetSorter(std::make_unique<ZabXPathObjSorter>(m_book));
    // Sorting starts ascending on the second column; the first is the one that carries the check
    // box and icon. A list without a second column gets no primary key here. Because the sorter is
    // replaced, a sort chosen earlier is lost.
    m_sortColumn = 1;
    if (PropNameColumn* column = GetColumnRecord(1))
        m_sorter->SetPrimarySortKey(column->property, true, 1);
}

void ZabContactListCtrl::Init(ZabMgr* book, const std::string& query, const std::string& elementName,
                              const std::vector<XPathColumnDef>& columns)
{
    // Leaving the old book comes before the pointer changes; afterwards there would be nothing
    // left to unsubscribe from. A null book is accepted and gives a list without a document.
    if (m_book)
        m_book->Unsubscribe(static_cast<Subscriber<ZabMgr>*>(this));
    m_book = book;
    DropPassTexts();
    // The old sorter holds the old book, so it is replaced before the rows change. Its key has to
    // wait for the new columns, which is why InstallSorter runs again below.
    SetSorter(std::make_unique<ZabXPathObjSorter>(m_book));
    m_sortColumn = 1;
    XmlNodeObj* document = m_book ? m_book->GetDocument() : nullptr;
    if (!m_result && GetColumnCount() == 0) {
        XPathListCtrl::Create(GetParent(), GetId(), query, document, elementName, columns);
    } else {
        // A list set up before takes the new book's rows and columns; its events stay
        // bound once.
        XPathListLock lock(this);
        DropResult();
        // The result created below belongs to this list.
        m_ownsResult = true;
        m_document = document;
        m_nodeName = elementName;
        if (document && document->GetNode() && !query.empty())
            m_result = new XPathObj(document->GetNode(), query);
        SetColumns(columns);
        RefreshItemCount();
    }
    InstallSorter();
    if (m_book)
        m_book->Subscribe(static_cast<Subscriber<ZabMgr>*>(this));
}

void ZabContactListCtrl::LoadImages()
{
    // The check-box images stay the base's.
    XPathListCtrl::LoadImages();
    std::vector<wxBitmap> bitmaps;
    for (const char* name : kImageNames)
        bitmaps.push_back(LoadResourceBitmap(name));
    // The contact picture sets the size for the whole image list, with 16 by 16 when it fails to
    // load. A picture of another size is replaced by a blank one.
    const wxSize size = bitmaps[IMAGE_CONTACT].IsOk() ? bitmaps[IMAGE_CONTACT].GetSize() : wxSize(16, 16);
    m_smallImages = std::make_unique<wxImageList>(size.x, size.y, true, IMAGE_COUNT);
    for (wxBitmap& bitmap : bitmaps) {
        // A picture the archive lacks keeps its place as an empty one.
        if (!bitmap.IsOk() || bitmap.GetSize() != size) {
            wxImage blank(size.x, size.y);
            blank.InitAlpha();
            // Alpha 0 makes each pixel fully transparent. Skipping the picture instead would shift
            // the index of all that follow.
            memset(blank.GetAlpha(), 0, size_t(size.x) * size_t(size.y));
            bitmap = wxBitmap(blank);
        }
        m_smallImages->Add(bitmap);
    }
    SetImageLists(m_normalImages.get(), m_smallImages.get());
    // PaintCell draws this picture in rows whose image index is -1, such as personas.
    m_person = DrawXPathListPerson();
}

void ZabContactListCtrl::SetFindText(const char* text)
{
    // Null clears the search. Nothing is repainted here, so the marking changes with the next
    // paint.
    m_searchText = text ? text : "";
}

// ---- texts and images ----------------------------------------------------------------

std::string ZabContactListCtrl::GetCellText(ZabMgr* book, xmlNodePtr node, const std::string& property)
{
    // Nothing is remembered between calls, so each call may read folder names and metadata anew.
    // Work over many cells should share one ZabCellTexts.
    ZabCellTexts texts(book);
    return texts.Get(node, property);
}

ZabCellTexts& ZabContactListCtrl::PassTexts() const
{
    if (!m_passTexts) {
        // One drop is queued each time the texts are made. If they were dropped earlier and made
        // again, the older queued call may discard the newer ones, which costs a second reading.
        m_passTexts = std::make_unique<ZabCellTexts>(m_book);
        // A paint asks for all its cells before the event loop runs again: the
        // texts of the pass go then, so the next one reads the book afresh.
        const_cast<ZabContactListCtrl*>(this)->CallAfter([this] { DropPassTexts(); });
    }
    return *m_passTexts;
}

wxString ZabContactListCtrl::OnGetItemText(long row, long column) const
{
    XPathListLock lock(this);
    xmlNodePtr node = GetRowNode(row);
    // The column is checked against the records before it is used as an index; outside the range
    // the cell is empty.
    const PropNameColumn* record =
        column >= 0 && column < long(GetColumnRecords().size()) ? &GetColumnRecords()[size_t(column)] : nullptr;
    if (!node || !record)
        return wxString();
    return AnsiToWx(PassTexts().Get(node, record->property));
}

int ZabContactListCtrl::GetNodeImage(xmlNodePtr node) const
{
    if (!node)
        return -1;
    // A persona gets no index whatever its type, and PaintCell then draws the person picture
    // instead.
    bool persona = false;
    if (XmlGetAttrBool(node, "persona", persona) && persona)
        return -1;
    switch (TypeOf(node)) {
    case CONTACT_TYPE_INBOUND_MAILING_LIST:
        return IMAGE_LISTIN;
    case CONTACT_TYPE_OUTBOUND_MAILING_LIST:
        return IMAGE_LISTOUT;
    case CONTACT_TYPE_ROUTE:
        return IsDomainOnlyContact(node) ? IMAGE_DOMAIN : IMAGE_ROUTE;
    default:
        return IMAGE_CONTACT;
    }
}

// ---- painting --------------------------------------------------------------------------

void ZabContactListCtrl::PaintCell(wxDC& dc, const PropNameCell& cell)
{
    XPathListLock lock(this);
    const wxRect& row = cell.rowRect;
    // A row scrolled under the header waits until it comes out from under it.
    if (GetHeader() && GetHeader()->IsShown() && row.y < 0)
        return;
    int x = cell.cell.x;
    int w = cell.cell.width;
    // A cell that lies wholly left of the window needs no drawing, nor does a row that no longer
    // has an element.
    if (x + w < 0 || !GetRowNode(cell.row))
        return;
    wxColour text, back;
    if (cell.selected && cell.active) {
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
        back = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    } else if (cell.selected) {
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        back = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    } else {
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        back = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    }
    dc.SetBrush(wxBrush(back));
    dc.SetPen(wxPen(back));
    dc.DrawRectangle(x, row.y, w, row.height);
    dc.SetTextForeground(text);
    dc.SetTextBackground(back);
    x += 2;
    w -= 2;
    if (cell.column == 0) {
        if (HasCheckBoxes()) {
            // The check box is the engine's, as in every list with check boxes.
            DrawCheckBox(dc, x, row.y + (row.height - 16) / 2, IsItemChecked(cell.row));
            x += 18;
            w -= 18;
        }
        const int image = OnGetItemImage(cell.row);
        int iw = 15;
        if (image < 0 || !m_smallImages || image >= m_smallImages->GetImageCount()) {
            if (m_person.IsOk()) {
                dc.DrawBitmap(m_person, x, row.y + (row.height - m_person.GetHeight()) / 2, true);
                iw = m_person.GetWidth();
            }
        } else {
            int ih = 16;
            m_smallImages->GetSize(image, iw, ih);
            m_smallImages->Draw(image, dc, x, row.y + (row.height - ih) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
            // GetSize has overwritten iw with the real width. Setting it back makes the text start
            // 17 pixels after the icon's left edge, whatever the width of the pictures.
            iw = 15;
        }
        x += iw + 2;
        w -= iw + 2;
        if (x + w < 0)
            return;
    }
    const std::string cellText = WxToAnsi(OnGetItemText(cell.row, cell.column));
    if (cellText.empty())
        return;
    // The pieces are drawn on the cell's background, which is filled already: drawn
    // without a background of their own they look the same and cost one measuring
    // less each.
    const SearchTextSplit split = SplitAtSearchText(cellText, m_searchText);
    // Without a match the text is drawn in one piece, and its width is not needed.
    if (split.match.empty()) {
        DrawTextPiece(dc, cellText, false, x, row, false);
        return;
    }
    // Each piece starts where the previous one ended, so a piece is measured just when another
    // follows it. The match is the one drawn in bold.
    x += DrawTextPiece(dc, split.before, false, x, row, true);
    x += DrawTextPiece(dc, split.match, true, x, row, !split.after.empty());
    DrawTextPiece(dc, split.after, false, x, row, false);
}

void ZabContactListCtrl::DropPassTexts() const
{
    m_passTexts.reset();
    auto* self = const_cast<ZabContactListCtrl*>(this);
    // -1 marks a height as not measured. The heights go together with the texts, so a changed list
    // font is measured again in the next pass.
    self->m_textHeight[0] = self->m_textHeight[1] = -1;
}

int ZabContactListCtrl::DrawTextPiece(wxDC& dc, const std::string& text, bool bold, int x, const wxRect& row,
                                      bool measure)
{
    if (text.empty())
        return 0;
    const wxFont font = GetListFont(bold);
    if (font.IsOk())
        dc.SetFont(font);
    // Index 0 holds the height of the normal font and 1 that of the bold one. The height is
    // measured after the font is set, because GetCharHeight answers for the font the dc has at
    // that moment.
    int& height = m_textHeight[bold ? 1 : 0];
    if (height < 0) {
        height = dc.GetCharHeight();
        // The pass ends when the event loop runs again.
        PassTexts();
    }
    const wxString shown = AnsiToWx(text);
    // Text is centred, 3 pixels down for a height of 14 in a row of 20. Text taller than the row
    // starts at its top, so the overflow falls at the bottom.
    const int y = height > row.height ? row.y : row.y + (row.height - height) / 2;
    dc.DrawText(shown, x, y);
    // An unmeasured piece returns 0, which must not be taken for its width.
    return measure ? dc.GetTextExtent(shown).x : 0;
}

// ---- the selection and re-query --------------------------------------------------------

SavedListState ZabContactListCtrl::SaveState() const
{
    return SavedListState(ListSelectionToXml(const_cast<ZabContactListCtrl*>(this)));
}

void ZabContactListCtrl::RestoreState(xmlNodePtr state) { ListSelectionFromXml(this, state); }

long ZabContactListCtrl::FindRowById(const std::string& id) const
{
    XPathListLock lock(this);
    const long count = GetRowCount();
    // Ids are compared without regard to case, and the first matching row wins.
    for (long row = 0; row < count; ++row)
        if (StrICmp(XmlGetAttrString(GetRowNode(row), "id").c_str(), id.c_str()) == 0)
            return row;
    return -1;
}

void ZabContactListCtrl::Requery(SavedListState state)
{
    XPathListLock lock(this);
    // The remembered texts may describe elements that are about to be replaced.
    DropPassTexts();
    // A reloaded book is a new tree, and the old one is freed once every list has
    // heard of the reload: a query over the old tree's root runs over the new root.
    if (m_result && m_book && m_book->GetDocument()) {
        xmlNodePtr root = m_book->GetDocument()->GetNode();
        xmlNodePtr context = m_result->GetContext();
        // A context whose parent is the document node is the root element itself. A query that
        // starts deeper in the tree is not moved to the new root here.
        if (root && context && context->doc != root->doc && context->parent &&
            context->parent->type == XML_DOCUMENT_NODE)
            m_result->Evaluate(root, m_result->GetExpression());
    }
    // The typed null selects the overload that takes an element.
    XPathListCtrl::Requery(static_cast<xmlNodePtr>(nullptr));
    // The selection can be put back only after the query has produced the new rows. An empty state
    // restores nothing.
    if (state)
        RestoreState(state.get());
    RefreshItemCount();
}

void ZabContactListCtrl::ResortRows()
{
    XPathListLock lock(this);
    // A sorter of another class has no SortRows, so the base's way of sorting is used.
    auto* sorter = dynamic_cast<ZabXPathObjSorter*>(m_sorter.get());
    if (!sorter) {
        Resort();
        return;
    }
    if (!m_result)
        return;
    // The optional keeps the busy cursor until the method returns, and a hidden list does not show
    // one.
    std::optional<BusyCursor> busy;
    if (IsShownOnScreen())
        busy.emplace();
    const PropNameColumn* column = GetColumnRecord(m_sortColumn);
    if (!column || m_sortColumn >= GetColumnCount())
        return;
    const bool ascending = sorter->IsAscending();
    SetColumnImage(m_sortColumn, ascending ? GetSortAscendingImage() : GetSortDescendingImage());
    if (m_result->GetCount() > 1) {
        // Sorting changes row numbers but not elements, so selection and focus are remembered by
        // element.
        std::unordered_set<xmlNodePtr> selected;
        for (long row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
            if (xmlNodePtr node = GetRowNode(row))
                selected.insert(node);
        const long focusedRow = GetFocusedRow();
        xmlNodePtr focused = focusedRow >= 0 ? GetRowNode(focusedRow) : nullptr;
        sorter->SetTarget(m_result, column->property, ascending, m_sortColumn);
        sorter->SortRows(*m_result);
        // The remembered elements find their rows in one pass over the sorted rows.
        std::vector<long> reselect;
        long refocus = -1;
        if (!selected.empty() || focused) {
            const long count = long(m_result->GetCount());
            for (long row = 0; row < count; ++row) {
                xmlNodePtr node = m_result->GetNodeAt(unsigned(row));
                // An element found in several rows is selected in each of them, while the focus
                // takes the first.
                if (selected.count(node))
                    reselect.push_back(row);
                if (node == focused && refocus < 0)
                    refocus = row;
            }
        }
        SetSelectedRows(reselect);
        if (!reselect.empty())
            EnsureVisible(reselect.front());
        if (refocus >= 0) {
            // Scrolled to after the first selected row, so the focused row has the last word on
            // what is in view.
            EnsureVisible(refocus);
            SetFocusedRow(refocus);
        }
    }
    RefreshItemCount();
}

// ---- notices ---------------------------------------------------------------------------

void ZabContactListCtrl::NotifyWithData(ZabMgr*, int code, void* data)
{
    // The list made the change itself and has updated its rows already.
    if (data == static_cast<void*>(this) || data == static_cast<void*>(static_cast<XPathListCtrl*>(this)))
        return;
    XPathListLock lock(this);
    // After a removal the selection is not carried over. Otherwise SaveState runs as the argument,
    // before Requery touches the rows it reads.
    if (code == ZabRemoved)
        Requery();
    else
        Requery(SaveState());
}

void ZabContactListCtrl::NotifyWithData(ContactGridDialog*, int code, void* node)
{
    // A saved edit is passed on to the list's own subscribers with the edited element; other codes
    // from the dialog are ignored.
    if (code == ContactGridSaved)
        Publisher<XPathListCtrl>::Notify(XPLN_Edited, node);
}

// ---- context menu ----------------------------------------------------------------------

void ZabContactListCtrl::ShowContextMenu(wxListEvent& event)
{
    std::unique_ptr<wxMenu> menu(Resources::LoadMenu("SPEEDMENU_ZABLISTCTRL"));
    if (!menu)
        return;
    // Brings the state of the menu items up to date through the list's handlers before the menu
    // opens.
    menu->UpdateUI(GetEventHandler());
    RunContextMenu(*menu, event.GetPoint());
}
