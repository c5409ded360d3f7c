// The list that shows XML records: its rows are the nodes of an XPath result over a
// document, its columns property expressions evaluated on each row's node. It keeps
// no rows of its own and answers cell texts, row images and check marks on demand.
// It sorts its rows by a column (the header shows the arrow), keeps its columns and
// sort order in XML, and tells its subscribers what happened to which node.
//
// Locking: the list's own lock (re-entrant) covers the result, never the XML trees.
// A list over a document that other threads change (the address book) is given
// that document's lock with SetDataLock: every operation that reads nodes takes it
// before the list's own, and the XML layer's global lock comes last.
#pragma once

#include "base/CritSect.h"
#include "dialogs/PropNameListCtrl.h"
#include "ui/controls/Publisher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class XmlNodeObj;
class XPathObj;
class XPathObjSorter;
class wxBitmap;
class wxImageList;
class wxMenu;

// The shared command ids of XML lists, and the command that shows every property.
constexpr int ID_XMLLIST_NEW = 5999;
constexpr int ID_XMLLIST_EDIT = 6000;
constexpr int ID_XMLLIST_DELETE = 6001;
constexpr int ID_XMLLIST_SHOWALLPROPERTIES = 20814;

// What the list tells its subscribers (the data is the node).
enum XPathListNotice {
    XPLN_Added = 0,
    XPLN_Edited = 1,
    XPLN_Removed = 2,
    XPLN_Selected = 3,
    XPLN_Activated = 7,
    XPLN_Checked = 8,
};

struct XPathColumnDef {
    std::string heading;
    std::string property;
};

// The lock of the document the rows come from, taken before the list's own.
class XPathListDataLock {
public:
    virtual void EnterData() = 0;
    virtual void LeaveData() = 0;

protected:
    ~XPathListDataLock() = default;
};

class XPathListCtrl : public PropNameListCtrl, public FCriticalSection, public Publisher<XPathListCtrl> {
public:
    XPathListCtrl();
    // Rows from the query over the document's node (none without document or query);
    // the list owns the result. No row is selected.
    XPathListCtrl(const std::string& query, XmlNodeObj* document, const std::string& nodeName,
                  const std::vector<XPathColumnDef>& columnDefs, wxWindow* parent, wxWindowID id);
    // Rows from the given result (may be null), owned when owns is true; the first row
    // is selected, focused and shown.
    XPathListCtrl(XPathObj* result, bool owns, XmlNodeObj* document, const std::string& nodeName,
                  const std::vector<XPathColumnDef>& columnDefs, wxWindow* parent, wxWindowID id);
    ~XPathListCtrl() override;
    // For a list made by the default constructor.
    bool Create(wxWindow* parent, wxWindowID id, const std::string& query, XmlNodeObj* document,
                const std::string& nodeName, const std::vector<XPathColumnDef>& columnDefs);

    void SetDataLock(XPathListDataLock* lock) { m_dataLock = lock; }

    // ---- what subclasses change ----
    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemImage(long row) const override;
    bool IsItemChecked(long row) const override;
    virtual void SetQuery(const std::string& query);
    // -1 selects nothing.
    virtual void SetResult(XPathObj* result, bool owns, long selectRow);
    virtual int GetNodeImage(xmlNodePtr node) const;
    virtual xmlNodePtr SaveSortState(xmlNodePtr parent);
    virtual xmlNodePtr LoadSortState(xmlNodePtr parent);
    // The record editor on the node; answers the closing button (5100 OK, 5101 Cancel).
    virtual int EditNode(xmlNodePtr node);
    virtual xmlNodePtr NewNode();
    virtual void DeleteSelected();
    virtual void AddNode(xmlNodePtr node);
    virtual void RemoveNode(xmlNodePtr node);
    virtual void ShowContextMenu(wxListEvent& event);
    virtual void ConfirmDelete();
    virtual void OnNew();
    virtual void OnEdit();
    // Fills the result anew for Requery: by default its own expression evaluated again.
    virtual void RefillResult();
    // Whether another program rewrote the document's file since it was loaded.
    virtual bool IsDataChanged();
    virtual void Reload();

    // ---- rows ----
    // Null without result or outside the rows.
    xmlNodePtr GetRowNode(long row) const;
    long GetRowCount() const;
    void RefreshItemCount();
    // Evaluates the result again (RefillResult), re-sorts, and selects the node's row
    // when given.
    void Requery(xmlNodePtr node);
    // Gives the result up without releasing it; the rows go.
    XPathObj* DetachResult();
    void ReleaseResult();
    XPathObj* GetResult() const { return m_result; }
    bool OwnsResult() const { return m_ownsResult; }
    XmlNodeObj* GetDocument() const { return m_document; }
    const std::string& GetNodeName() const { return m_nodeName; }
    // -1 deselects every row and answers -1; else selects the row (others keep
    // theirs), focuses and shows it and answers 1, or 0 for a row the list lacks.
    int SelectRow(long row);
    std::vector<xmlNodePtr> GetSelectedNodes() const;

    // ---- sorting and saved state ----
    void OnColumnClick(int column);
    void Resort();
    void SortByColumn(int column, bool ascending);
    void SortByProperty(const std::string& property, bool ascending, int columnId);
    void SetColumnImage(int column, int image);
    std::string GetSortStateKey() const;
    void OnShowAllProperties();
    int GetSortColumn() const { return m_sortColumn; }
    XPathObjSorter& GetSorter() const { return *m_sorter; }
    // A subclass's own sorter (never null).
    void SetSorter(std::unique_ptr<XPathObjSorter> sorter);

    // ---- images ----
    static int GetSortAscendingImage();
    static int GetSortDescendingImage();
    wxImageList* GetCheckImages() const { return m_checkImages.get(); }

    // The widths that keep the columns ending 2 x margin short of the width (margin
    // 12 with a scroll bar, else 2): the last column that begins within the width
    // takes the difference, never getting narrower than least.
    static void StretchColumns(std::vector<int>& widths, const std::vector<int>& least, int width, bool scrollBar);
    // The stretch applied to the list's columns for a client width.
    void StretchToWidth(int width);

    // Asks to reload a document another program rewrote; true when it was reloaded.
    bool PromptReloadIfChanged();
    // The keys as the list receives them; true when consumed.
    bool HandleKey(int keyCode, int modifiers);
    // The type-ahead search for one more typed character: the row to go to, or -1.
    long FindRowByTyping(char typed);
    // The milliseconds of the type-ahead timing (steady; tests set their own).
    static std::function<int64_t()> SetTypeAheadClock(std::function<int64_t()> clock);
    // Shows the context menu (tests run it themselves); returns the previous runner.
    using MenuRunner = std::function<void(XPathListCtrl* list, wxMenu& menu, const wxPoint& at)>;
    static MenuRunner SetMenuRunner(MenuRunner runner);

    bool editOnActivate = true;
    bool saveAfterActivateEdit = true;
    bool stretchLastColumn = true;

protected:
    void InitControl(const std::vector<XPathColumnDef>& columnDefs);
    void SetColumns(const std::vector<XPathColumnDef>& columnDefs);
    // The check-box images and the small image list (sort arrows at 0 and 1).
    virtual void LoadImages();
    // Shows a context menu at a point of the list, through the test's runner when one
    // is set.
    void RunContextMenu(wxMenu& menu, const wxPoint& at);
    // Drops the current result (released when owned).
    void DropResult();
    bool SaveDocument();

    void OnItemSelected(wxListEvent& event);
    void OnItemChecked(wxListEvent& event);
    // Double-click or Enter on a row (a subclass may hand the row elsewhere).
    virtual void OnActivate(wxListEvent& event);
    void OnRightClick(wxListEvent& event) { ShowContextMenu(event); }
    void OnColumnClickEvent(wxListEvent& event) { OnColumnClick(event.GetColumn()); }
    void OnSize(wxSizeEvent& event);
    void OnUpdateEdit(wxUpdateUIEvent& event);
    void OnListKeyDown(wxKeyEvent& event);
    long TypeAheadRow(char typed) override { return FindRowByTyping(typed); }
    void OnNewCommand(wxCommandEvent&) { OnNew(); }
    void OnEditCommand(wxCommandEvent&) { OnEdit(); }
    void OnDeleteCommand(wxCommandEvent&) { ConfirmDelete(); }
    void OnShowAllPropertiesCommand(wxCommandEvent&) { OnShowAllProperties(); }

    XPathObj* m_result = nullptr;
    bool m_ownsResult = true;
    XmlNodeObj* m_document = nullptr;
    std::string m_nodeName;
    std::unique_ptr<XPathObjSorter> m_sorter;
    int m_sortColumn = 0;
    std::string m_typeAheadText;
    int64_t m_lastKeyTime = 0;
    XPathListDataLock* m_dataLock = nullptr;
    std::unique_ptr<wxImageList> m_checkImages;
    std::unique_ptr<wxImageList> m_normalImages;
    std::unique_ptr<wxImageList> m_smallImages;

    friend class XPathListLock;

private:
    void Construct();

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(XPathListCtrl);
};

// The small person figure of the lists (16 × 16, transparent around it).
wxBitmap DrawXPathListPerson();

// Whether the window and every window up its chain of parents are shown (a hidden
// page of a notebook hides the lists on it).
bool IsShownWithParents(const wxWindow* window);

// Takes the list's data lock (when it has one), then its own.
class XPathListLock {
public:
    explicit XPathListLock(const XPathListCtrl* list);
    ~XPathListLock();
    XPathListLock(const XPathListLock&) = delete;
    XPathListLock& operator=(const XPathListLock&) = delete;

private:
    XPathListCtrl* m_list;
};
