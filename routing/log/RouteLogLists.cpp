// The two lists of the route log window, the texts of their cells and what a row's
// commands do.
#include "routing/log/RouteLogWindow.h"

#include "addressbook/store/ZabDateTime.h"
#include "articles/ArticleRow.h"
#include "base/DateTime.h"
#include "base/Format.h"
#include "base/XError.h"
#include "browser/framework/DateFmt.h"
#include "browser/framework/Navigation.h"
#include "content/MimeMapRef.h"
#include "routing/log/RouterLogMgr.h"
#include "routing/ui/MessageExplain.h"
#include "settings/RoutingServices.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"

#include <algorithm>
#include <libxml/tree.h>
#include <optional>
#include <wx/app.h>
#include <wx/imaglist.h>
#include <wx/menu.h>

// Heading, property name and width of the columns, shared by both lists; a position here is also
// the column number. The date has to stay first: the XML list starts out sorted by "datetime" with
// column 0, and the binary list takes column 0 for the order the index already has.
const RouteLogColumn kRouteLogColumns[5] = {
    {"Date", "datetime", 130}, {"Subject", "hdrsubject", 277}, {"Author", "hdrfrom", 135},
    {"Folder", "folder", 105}, {"Rule", "rule", 90},
};

namespace routeloglists {

const char kListName[] = "RouteLogListCtrl";
// Compared by IsRule and also placed between single quotes in the XPath query of Update, so the
// text must not contain an apostrophe.
const char kRouteLogJunkRule[] = "Junk Filter";
const char kOutgoingRule[] = "Outgoing";
// The images: the header's sort arrows and the mark of a sent message.
enum { kAscend = 0, kDescend = 1, kOutgoing = 2 };

// One opener for both lists, created empty on first use. While it is empty, ShowRouteLogEntry
// opens messages itself.
RouteLogMessageOpener& Opener()
{
    static RouteLogMessageOpener opener;
    return opener;
}

RouteLogMenuRunner& MenuRunner()
{
    static RouteLogMenuRunner runner;
    return runner;
}

std::unique_ptr<wxImageList> RouteLogImages()
{
    // The outgoing mark sets the size of the whole image list, with 16 by 16 if it cannot be
    // loaded.
    const wxBitmap outgoing = LoadResourceBitmap("BITMAP_OUTGOING");
    const wxSize size = outgoing.IsOk() ? outgoing.GetSize() : wxSize(16, 16);
    auto images = std::make_unique<wxImageList>(size.x, size.y, true, 3);
    // The order must match kAscend, kDescend and kOutgoing, since the lists refer to images by
    // position.
    for (const char* name : {"BITMAP_ASCEND", "BITMAP_DESCEND", "BITMAP_OUTGOING"}) {
        wxBitmap bitmap = LoadResourceBitmap(name);
        if (!bitmap.IsOk()) {
            // A bitmap that fails to load is replaced by a transparent one, so that the images
            // after it keep their positions. InitAlpha makes the image opaque, hence the fill with
            // 0, one byte per pixel.
            wxImage blank(size);
            blank.InitAlpha();
            std::fill(blank.GetAlpha(), blank.GetAlpha() + size.x * size.y, 0);
            bitmap = wxBitmap(blank);
        }
        images->Add(bitmap);
    }
    return images;
}

std::vector<XPathColumnDef> ColumnDefs()
{
    std::vector<XPathColumnDef> defs;
    for (const RouteLogColumn& column : kRouteLogColumns)
        defs.push_back({column.heading, column.property});
    return defs;
}

void SetDefaultWidths(PropNameListCtrl& list)
{
    for (int i = 0; i < int(std::size(kRouteLogColumns)) && i < list.GetColumnCount(); ++i)
        list.SetColumnWidth(i, kRouteLogColumns[i].width);
}

// False for a null entry, so callers can pass on the result of a failed read. Case is ignored.
bool IsRule(xmlNodePtr entry, const char* rule)
{
    return entry && StrICmp(XmlGetAttrString(entry, "rule").c_str(), rule) == 0;
}

void ShowRowMenu(wxWindow* list, const wxPoint& at)
{
    std::unique_ptr<wxMenu> menu(Resources::LoadMenu("SPEEDMENU_REVIEWRECENTEMAIL"));
    if (!menu)
        return;
    // A runner that has been set takes the place of the popup. Otherwise PopupMenu returns once
    // the menu is closed, so the menu can be freed on leaving.
    if (auto& runner = MenuRunner())
        runner(list, *menu, at);
    else
        list->PopupMenu(menu.get(), at);
}

// The context menu's commands: go to the message, or explain its record.
void RunMenuCommand(IRouteLogCtrl& list, int id)
{
    // Any other id explains the record, so binding a further command to OnMenu needs a case of its
    // own here.
    if (id == CM_ROUTELOGSHOWMESSAGE)
        list.ShowSelected();
    else
        list.OpenSelected();
}

// An entry's sort value and its offset into the index.
struct SortRow {
    // Worked out once per entry before sorting, as each value takes reading and formatting an
    // index entry.
    std::string value;
    // Travels with the value so that the sorted order can be written back to the index.
    uint32_t offset;
};

} // namespace routeloglists

using namespace routeloglists;

// ---- cell texts --------------------------------------------------------------------------

std::string GetRouteLogDisplayValue(xmlNodePtr entry, const std::string& property)
{
    if (!entry)
        return std::string();
    // A property named like the element itself means the element's own text, not an attribute.
    if (entry->name && StrICmp(property.c_str(), reinterpret_cast<const char*>(entry->name)) == 0)
        return XmlGetNodeValue(entry);
    if (StrICmp(property.c_str(), "datetime") == 0) {
        SystemTime time;
        // A missing or unreadable date shows as an empty cell, and so does one with impossible
        // parts, which DateTime rejects with an XError below.
        if (XmlGetAttrString(entry, "datetime").empty() || !XmlGetDateTime(entry, "datetime", time))
            return std::string();
        try {
            const DateTime local(time.year, time.month, time.day, time.hour, time.minute, time.second);
            return local.FormatPattern(DateFmt::Get().c_str());
        } catch (const XError&) {
            return std::string();
        }
    }
    // The log keeps header fields as the message had them: encoded words are decoded
    // here, as the message list decodes them.
    if (StrICmp(property.c_str(), "hdrfrom") == 0)
        return AuthorText(DecodeHeaderWords(XmlGetAttrString(entry, "hdrfrom")));
    if (StrICmp(property.c_str(), "hdrsubject") == 0 || StrICmp(property.c_str(), "hdrto") == 0)
        return DecodeHeaderWords(XmlGetAttrString(entry, property.c_str()));
    if (StrICmp(property.c_str(), "rule") == 0) {
        // Going from name to rule and back gives the rule's standard name, whatever spelling the
        // log holds.
        const std::string rule = RouteLogRuleName(RouteLogRuleFromName(XmlGetAttrString(entry, "rule")));
        const std::string match = XmlGetAttrString(entry, "rulematch");
        if (RouteLogRuleFromName(rule) == RLR_Rbi && !match.empty())
            return Format("%.400s - %.400s", rule.c_str(), match.c_str());
        return rule;
    }
    const std::string value = EvalNodeProperty(entry, property.c_str());
    if (StrICmp(property.c_str(), "folder") == 0 || StrICmp(property.c_str(), "+folder") == 0 ||
        StrICmp(property.c_str(), "-folder") == 0) {
        // The value holds zone ids. If none can be turned into a name, the ids themselves are
        // shown rather than an empty cell.
        const std::string names = ZoneIdsToNames(GetZoneMgr(), value);
        return names.empty() ? value : names;
    }
    return value;
}

std::string GetRouteLogSortValue(xmlNodePtr entry, const std::string& property)
{
    if (entry && StrICmp(property.c_str(), "datetime") == 0) {
        SystemTime t;
        // Fixed widths, largest unit first, make text order equal time order: 5 March 2024,
        // 9:07:02 becomes "2024-03-05T09:07:02.000". The display text would not do, as its pattern
        // can be changed. Entries without a usable date fall through to an empty text.
        if (!XmlGetAttrString(entry, "datetime").empty() && XmlGetDateTime(entry, "datetime", t))
            return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                          t.milliseconds);
        return GetRouteLogDisplayValue(entry, property);
    }
    if (entry && StrICmp(property.c_str(), "junkscore") == 0) {
        int score = 0;
        XmlGetAttrInt(entry, "junkscore", score);
        // Padding makes text order follow the number: 7 becomes "007" and sorts before "045",
        // where "7" would sort after "45". This holds for scores from 0 to 999.
        return Format("%03d", score);
    }
    return GetRouteLogDisplayValue(entry, property);
}

// ---- a row's commands --------------------------------------------------------------------

RouteLogMessageOpener SetRouteLogMessageOpener(RouteLogMessageOpener opener)
{
    // The previous opener is returned, so a caller can put it back later.
    return std::exchange(Opener(), std::move(opener));
}

RouteLogMenuRunner SetRouteLogMenuRunner(RouteLogMenuRunner runner)
{
    return std::exchange(MenuRunner(), std::move(runner));
}

namespace routeloglists {
// The record id of an entry: its log id, else its Message-ID.
std::string RecordId(xmlNodePtr entry)
{
    // Used both for opening the message and for finding its record, so the two commands agree on
    // which message a row stands for.
    const std::string id = XmlGetAttrString(entry, "logid");
    return id.empty() ? XmlGetAttrString(entry, "messageid") : id;
}
} // namespace routeloglists

void ShowRouteLogEntry(xmlNodePtr entry)
{
    if (!entry)
        return;
    FolderMgrX* folders = GetFolderMgr();
    // An entry ruled as junk is looked for in the special junk folder, whatever its folder
    // attribute says. Without a folder manager the folder is 0.
    const FolderId folder = !folders                     ? 0
                            : IsRule(entry, kRouteLogJunkRule) ? folders->GetSpecialFolder(SFR_Junk)
                                                       : folders->FindFolder(XmlGetAttrString(entry, "folder"));
    const std::string id = RecordId(entry);
    if (auto& opener = Opener()) {
        // An opener that has been set takes over completely: the message is not opened here and
        // the main window is not raised.
        opener(id, folder);
        return;
    }
    OpenMessageById(id, folder, true);
    if (wxTheApp && wxTheApp->GetTopWindow())
        wxTheApp->GetTopWindow()->Raise();
}

void OpenRouteLogEntry(XmlLogMgr& log, xmlNodePtr entry, wxWindow* parent)
{
    if (!entry)
        return;
    // The row holds just the index entry; the full record to explain is looked up in the log by id
    // and log tag.
    xmlNodePtr record = log.FindRecord(RecordId(entry), XmlGetAttrString(entry, "logtag"), true);
    ShowInboundExplanation(record, nullptr, 0, parent);
}

// ---- the list over the XML index ---------------------------------------------------------

namespace routeloglists {
// Sorts the index's entries by the texts the columns sort by.
class RouteLogXPathObjSorter : public XPathObjSorter {
public:
    RouteLogXPathObjSorter()
    {
        // Sorting goes through the sort value, not the cell text, or dates would be ordered by how
        // they are written.
        m_value = [](xmlNodePtr node, const std::string& property) { return GetRouteLogSortValue(node, property); };
    }
};
} // namespace routeloglists

// Lets the list's data lock be the log's own lock instead of a second one, because the rows point
// at nodes that belong to the log.
void RouteLogListCtrl::LogLock::EnterData() { m_log.Enter(); }
void RouteLogListCtrl::LogLock::LeaveData() { m_log.Leave(); }

RouteLogListCtrl::RouteLogListCtrl(wxWindow* parent, wxWindowID id, XmlLogMgr& log) : m_log(log), m_logLock(log)
{
    Create(parent, id, std::string(), nullptr, "routeinfo", ColumnDefs());
    // Installed before any rows are loaded, so that the first Update already runs under the log's
    // lock.
    SetDataLock(&m_logLock);
    SetName(kListName);
    SetLabel(kListName);
    m_images = RouteLogImages();
    // The control gets bare pointers; m_images keeps the list alive, which is why the destructor
    // removes the child windows first.
    SetImageLists(m_images.get(), m_images.get());
    SetSorter(std::make_unique<RouteLogXPathObjSorter>());
    // The index holds the entries oldest first: the first view is newest first.
    GetSorter().SetPrimarySortKey("datetime", false, 0);
    m_sortColumn = 0;
    editOnActivate = false;
    SetDefaultWidths(*this);
    // The inherited handlers are taken off and replaced, so that activating a row shows the
    // message and a header click passes through ColumnClick with its special case for the date.
    Unbind(wxEVT_LIST_ITEM_ACTIVATED, &RouteLogListCtrl::OnActivate, this, GetId());
    Unbind(wxEVT_LIST_COL_CLICK, &RouteLogListCtrl::OnColumnClickEvent, this, GetId());
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &RouteLogListCtrl::OnActivated, this, GetId());
    Bind(wxEVT_LIST_COL_CLICK, &RouteLogListCtrl::OnColumnClicked, this, GetId());
    Bind(wxEVT_MENU, &RouteLogListCtrl::OnMenu, this, CM_ROUTELOGSHOWMESSAGE);
    Bind(wxEVT_MENU, &RouteLogListCtrl::OnMenu, this, CM_ARTICLEANALYZE);
}

RouteLogListCtrl::~RouteLogListCtrl()
{
    // The result is released while the data lock is still in place. The lock is then detached
    // because m_logLock, a member, is destroyed before the base class is.
    ReleaseResult();
    SetDataLock(nullptr);
    // The rows' windows go before the images they draw from.
    DestroyChildren();
}

void RouteLogListCtrl::Update()
{
    {
        // Held from dropping the old rows to selecting the first new one, so OnGetItemText, which
        // takes the same lock, does not meet a half-replaced result.
        XPathListLock lock(this);
        std::optional<BusyCursor> busy;
        if (IsShownWithParents(this))
            busy.emplace();
        ReleaseResult();
        const std::string query =
            m_showJunk ? std::string("//*/logx") : Format("//*/%.100s[not(@%.100s='%.100s')]", "logx", "rule", kRouteLogJunkRule);
        std::unique_ptr<XPathObj> result = m_log.GetFiltered(query);
        SetResult(result.release(), true, -1);
        Resort();
        SelectRow(-1);
        SelectRow(0);
    }
    Refresh(false);
}

void RouteLogListCtrl::Resort()
{
    XPathListLock lock(this);
    if (!m_result)
        return;
    // Without a sort key only the arrow is set and the rows stay as they were fetched.
    const auto& keys = GetSorter().GetKeys();
    if (keys.empty()) {
        SetColumnImage(m_sortColumn, GetSorter().IsAscending() ? kAscend : kDescend);
        return;
    }
    if (StrICmp(keys.front().name.c_str(), "datetime") == 0) {
        // The index lies in time order already.
        if (!keys.front().ascending)
            m_result->Reverse();
        SetColumnImage(m_sortColumn, keys.front().ascending ? kAscend : kDescend);
        RefreshItemCount();
        return;
    }
    XPathListCtrl::Resort();
}

void RouteLogListCtrl::ColumnClick(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    if (column != m_sortColumn && StrICmp(GetColumnRecords()[size_t(column)].property.c_str(), "datetime") == 0) {
        m_sortColumn = column;
        for (int i = 0; i < GetColumnCount(); ++i)
            SetColumnImage(i, -1);
        SetColumnImage(column, kAscend);
        GetSorter().SetPrimarySortKey("datetime", true, column);
        // The rows are fetched anew because another column's sort has changed their order, and
        // Resort does not sort for an ascending date: it takes the fetched order as it is.
        Update();
        Refresh(false);
        return;
    }
    XPathListCtrl::OnColumnClick(column);
}

void RouteLogListCtrl::OnColumnClicked(wxListEvent& event) { ColumnClick(event.GetColumn()); }

void RouteLogListCtrl::OnActivated(wxListEvent& event)
{
    // The index can be negative when no row is meant, and then nothing happens.
    xmlNodePtr node = event.GetIndex() >= 0 ? GetRowNode(event.GetIndex()) : nullptr;
    if (node) {
        SelectRow(-1);
        SelectRow(event.GetIndex());
        ShowSelected();
    }
}

wxString RouteLogListCtrl::OnGetItemText(long row, long column) const
{
    // Covers both finding the node and reading its text, so the node cannot be replaced between
    // the two by code that takes this lock.
    XPathListLock lock(this);
    xmlNodePtr node = GetRowNode(row);
    if (!node || column < 0 || column >= long(GetColumnRecords().size()))
        return wxString();
    return AnsiToWx(GetRouteLogDisplayValue(node, GetColumnRecords()[size_t(column)].property));
}

// The value -1 means no picture; of all entries, only sent messages get a mark.
int RouteLogListCtrl::GetNodeImage(xmlNodePtr node) const { return IsRule(node, kOutgoingRule) ? kOutgoing : -1; }

void RouteLogListCtrl::ShowSelected()
{
    const std::vector<xmlNodePtr> selected = GetSelectedNodes();
    if (selected.empty())
        return;
    xmlNodePtr entry = nullptr;
    {
        XPathListLock lock(this);
        // The copy is made under the lock and used after it is released, so opening the message
        // does not hold up the log, and an Update in the meantime cannot take the entry away. Of
        // several selected rows the first is used.
        entry = XmlCloneNode(selected.front());
    }
    ShowRouteLogEntry(entry);
    xmlFreeNode(entry);
}

void RouteLogListCtrl::OpenSelected()
{
    const std::vector<xmlNodePtr> selected = GetSelectedNodes();
    if (selected.empty())
        return;
    xmlNodePtr entry = nullptr;
    {
        XPathListLock lock(this);
        entry = XmlCloneNode(selected.front());
    }
    // Works on an unlocked copy as in ShowSelected, here because the explanation is shown with
    // this list as its parent.
    OpenRouteLogEntry(m_log, entry, this);
    xmlFreeNode(entry);
}

void RouteLogListCtrl::Clear()
{
    ReleaseResult();
    SetItemCount(0);
    Refresh(false);
}

void RouteLogListCtrl::ShowContextMenu(wxListEvent& event) { ShowRowMenu(this, event.GetPoint()); }

void RouteLogListCtrl::OnMenu(wxCommandEvent& event) { RunMenuCommand(*this, event.GetId()); }

// ---- the list over the binary index ------------------------------------------------------

RouteLogIdxListCtrl::RouteLogIdxListCtrl(wxWindow* parent, wxWindowID id, XmlLogMgr& log) : m_log(log)
{
    Create(parent, id);
    SetName(kListName);
    // Built from the shared table in order, so a column number can be used directly as an index
    // into it when sorting and drawing.
    for (const RouteLogColumn& column : kRouteLogColumns)
        InsertColumn(GetColumnCount(), AnsiToWx(column.heading), 0, column.width);
    m_images = RouteLogImages();
    SetImageLists(m_images.get(), m_images.get());
    // Shows the entries the log has loaded already; the index is read again only by Update.
    SetItemCount(long(m_log.GetEntryCount()));
    if (GetSelectedCount() == 0 && GetItemCount() > 0) {
        SetRowSelected(0, true);
        SetFocusedRow(0);
    }
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &RouteLogIdxListCtrl::OnActivated, this, GetId());
    Bind(wxEVT_LIST_COL_CLICK, &RouteLogIdxListCtrl::OnColumnClicked, this, GetId());
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &RouteLogIdxListCtrl::OnRightClick, this, GetId());
    Bind(wxEVT_MENU, &RouteLogIdxListCtrl::OnMenu, this, CM_ROUTELOGSHOWMESSAGE);
    Bind(wxEVT_MENU, &RouteLogIdxListCtrl::OnMenu, this, CM_ARTICLEANALYZE);
}

RouteLogIdxListCtrl::~RouteLogIdxListCtrl()
{
    // The rows' windows go before the images they draw from.
    DestroyChildren();
}

// Returns a node that the caller must free, or null. A negative row is refused first because as a
// size_t it would become a huge index.
xmlNodePtr RouteLogIdxListCtrl::ReadRow(long row) const
{
    if (row < 0)
        return nullptr;
    return m_log.ReadIdxEntry(size_t(row));
}

void RouteLogIdxListCtrl::Update()
{
    {
        // Locks are taken in one order, the list's and then the log's, and the other methods must
        // keep to it to avoid a deadlock. Resort takes the list's lock again while it is held
        // here, so the lock has to allow re-entry.
        CritSectLock lock(this);
        std::optional<BusyCursor> busy;
        if (IsShownWithParents(this))
            busy.emplace();
        // Loading again restores all entries in their stored order, undoing the filter and the
        // sort, both of which rewrite the log's offsets in place.
        m_log.LoadIdx(true);
        if (!m_showJunk) {
            CritSectLock logLock(m_log);
            std::vector<uint32_t>& offsets = m_log.GetEntryOffsets();
            // The kept offsets are collected separately: removing them from the vector inside the
            // loop would shift the rows, and ReadIdxEntry(i) would no longer belong to offsets[i].
            // An entry that cannot be read counts as not junk and stays.
            std::vector<uint32_t> kept;
            kept.reserve(offsets.size());
            for (size_t i = 0; i < offsets.size(); ++i) {
                xmlNodePtr entry = m_log.ReadIdxEntry(i);
                if (!IsRule(entry, kRouteLogJunkRule))
                    kept.push_back(offsets[i]);
                if (entry)
                    xmlFreeNode(entry);
            }
            offsets.swap(kept);
        }
        // Set after filtering, so that the list asks for no rows beyond the shortened offsets.
        SetItemCount(long(m_log.GetEntryCount()));
        Resort();
        ClearSelection();
        if (GetItemCount() > 0) {
            SetRowSelected(0, true);
            SetFocusedRow(0);
            EnsureVisible(0);
        }
    }
    Refresh(false);
}

void RouteLogIdxListCtrl::SortByColumn()
{
    // A column outside the table leaves the order alone.
    if (m_sortColumn < 0 || m_sortColumn >= int(std::size(kRouteLogColumns)))
        return;
    const std::string property = kRouteLogColumns[m_sortColumn].property;
    CritSectLock logLock(m_log);
    std::vector<uint32_t>& offsets = m_log.GetEntryOffsets();
    std::vector<SortRow> rows;
    rows.reserve(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        xmlNodePtr entry = m_log.ReadIdxEntry(i);
        rows.push_back({GetRouteLogSortValue(entry, property), offsets[i]});
        if (entry)
            xmlFreeNode(entry);
    }
    const bool ascending = m_ascending;
    // Both directions use a strict comparison, as stable_sort requires, and equal texts keep the
    // order they had. After a fresh load, messages with the same subject therefore stay oldest
    // first, even when sorting downwards.
    std::stable_sort(rows.begin(), rows.end(), [ascending](const SortRow& a, const SortRow& b) {
        const int order = StrICmp(a.value.c_str(), b.value.c_str());
        return ascending ? order < 0 : order > 0;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        offsets[i] = rows[i].offset;
}

void RouteLogIdxListCtrl::Resort()
{
    CritSectLock lock(this);
    // The date column needs no sort. Reversing is relative to the current order, so this expects
    // freshly loaded offsets; a second call without a reload would turn them back.
    if (m_sortColumn != 0) {
        SortByColumn();
    } else if (!m_ascending) {
        // The index holds the entries oldest first.
        CritSectLock logLock(m_log);
        std::vector<uint32_t>& offsets = m_log.GetEntryOffsets();
        std::reverse(offsets.begin(), offsets.end());
    }
    SetArrow();
}

void RouteLogIdxListCtrl::SetArrow()
{
    if (m_sortColumn >= 0 && m_sortColumn < GetColumnCount())
        SetColumnImage(m_sortColumn, m_ascending ? kAscend : kDescend);
}

// Only records the choice and removes the old arrow. The rows and the new arrow follow with the
// next Update or Resort.
void RouteLogIdxListCtrl::SetSort(int column, bool ascending)
{
    CritSectLock lock(this);
    if (m_sortColumn >= 0 && m_sortColumn < GetColumnCount())
        SetColumnImage(m_sortColumn, -1);
    m_sortColumn = column;
    m_ascending = ascending;
}

void RouteLogIdxListCtrl::ColumnClick(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    {
        CritSectLock lock(this);
        if (column == m_sortColumn) {
            m_ascending = !m_ascending;
            CritSectLock logLock(m_log);
            std::vector<uint32_t>& offsets = m_log.GetEntryOffsets();
            // Clicking the same column turns the existing order round without reading any entry
            // again.
            std::reverse(offsets.begin(), offsets.end());
            SetArrow();
        } else {
            m_sortColumn = column;
            for (int i = 0; i < GetColumnCount(); ++i)
                SetColumnImage(i, -1);
            SetColumnImage(column, kAscend);
            Update();
        }
    }
    Refresh(false);
}

void RouteLogIdxListCtrl::OnColumnClicked(wxListEvent& event) { ColumnClick(event.GetColumn()); }

wxString RouteLogIdxListCtrl::OnGetItemText(long row, long column) const
{
    // Each cell reads its entry from the index, so the lock keeps the row number and the offsets
    // in step meanwhile. An unreadable entry gives an empty text.
    CritSectLock lock(const_cast<RouteLogIdxListCtrl*>(this));
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= long(std::size(kRouteLogColumns)))
        return wxString();
    xmlNodePtr entry = ReadRow(row);
    const std::string text = GetRouteLogDisplayValue(entry, kRouteLogColumns[column].property);
    if (entry)
        xmlFreeNode(entry);
    return AnsiToWx(text);
}

int RouteLogIdxListCtrl::OnGetItemImage(long row) const
{
    CritSectLock lock(const_cast<RouteLogIdxListCtrl*>(this));
    // A row past the end gives a null entry, which IsRule answers with false, so no image is
    // drawn.
    xmlNodePtr entry = row < GetItemCount() ? ReadRow(row) : nullptr;
    const int image = IsRule(entry, kOutgoingRule) ? kOutgoing : -1;
    if (entry)
        xmlFreeNode(entry);
    return image;
}

// Reads the first selected row and hands the node to the caller, who frees it; null when nothing
// is selected. The lock ends on return, so the commands below run without it.
xmlNodePtr RouteLogIdxListCtrl::SelectedEntry() const
{
    CritSectLock lock(const_cast<RouteLogIdxListCtrl*>(this));
    const long row = GetNextSelected(-1);
    return row >= 0 && row < GetItemCount() ? ReadRow(row) : nullptr;
}

void RouteLogIdxListCtrl::ShowSelected()
{
    xmlNodePtr entry = SelectedEntry();
    // A null entry is passed on as it is, since ShowRouteLogEntry ignores it.
    ShowRouteLogEntry(entry);
    if (entry)
        xmlFreeNode(entry);
}

void RouteLogIdxListCtrl::OpenSelected()
{
    xmlNodePtr entry = SelectedEntry();
    OpenRouteLogEntry(m_log, entry, this);
    if (entry)
        xmlFreeNode(entry);
}

void RouteLogIdxListCtrl::OnActivated(wxListEvent& event)
{
    if (event.GetIndex() < 0)
        return;
    // Activating a row makes it the only selected one, because ShowSelected takes the first
    // selected row, which could be another.
    ClearSelection();
    SetRowSelected(event.GetIndex(), true);
    ShowSelected();
}

void RouteLogIdxListCtrl::OnRightClick(wxListEvent& event) { ShowRowMenu(this, event.GetPoint()); }

void RouteLogIdxListCtrl::OnMenu(wxCommandEvent& event) { RunMenuCommand(*this, event.GetId()); }
