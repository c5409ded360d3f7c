// The options dialog with a tree of pages beside the page area: the user picks a page
// in the tree, its window is made on demand and shown in the page area, and only one
// page window exists at a time. The expanded items and the selection are kept in a
// text parameter, so that the dialog opens again as it was left.
//
// Tree state text: the path of the selected item, then a comma and the path of every
// expanded item that has children, depth-first. A path joins the page keys of the
// item's ancestors and the item itself with "|"; no item is "0".
#pragma once

#include "ui/options/OptionsDlg.h"
#include "ui/options/OptionsPanel.h"

#include <string>
#include <vector>
#include <wx/treectrl.h>

class wxImageList;

// The page of a tree item, owned: deleting the item deletes the page.
class OptionsDlgItem : public wxTreeItemData {
public:
    explicit OptionsDlgItem(OptionsPanel* page) : m_page(page) {}
    ~OptionsDlgItem() override { delete m_page; }
    OptionsPanel* GetPage() const { return m_page; }

private:
    OptionsPanel* m_page;
};

class OptionsDlg : public OptionsDlgBase2 {
public:
    enum { ID_TREE_LABEL = 8463, ID_TREE = 8464, ID_EDIT_ADD = 8465, ID_EDIT_RENAME = 8466, ID_EDIT_DELETE = 8467 };
    // Item kinds: a category, a nested page, a top page.
    enum ItemKind { ITEM_CATEGORY = 0, ITEM_NESTED = 1, ITEM_TOP = 2 };
    // The images of the state list, 17 × 13 pixels.
    static constexpr int kImageWidth = 17;
    static constexpr int kImageHeight = 13;

    OptionsDlg(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam, ParamId positionParam,
               ParamId sizeParam, bool showEditButtons, std::string firstPagePath);
    ~OptionsDlg() override;

    // The new page's item below the parent page (the root when null). In a loaded
    // dialog the item's ancestors are expanded and the page loads its values.
    wxTreeItemId AddPage(int kind, OptionsPanel* parent, OptionsPanel* page);
    // A layout measured with the pages for the page area's size.
    void AddMeasureLayout(const std::string& layoutName);

    wxTreeItemId FindItemByPath(const wxTreeItemId& start, const std::string& path) const;
    wxTreeItemId FindItem(const std::string& path) const { return FindItemByPath(m_root, path); }
    OptionsPanel* FindPageByPath(const wxTreeItemId& start, const std::string& path) const;
    std::string GetItemPath(const wxTreeItemId& item) const;
    // Selects the item (with the selection events) and makes it visible.
    void SelectItem(const wxTreeItemId& item);
    void SetItemState(OptionsPanel* page, bool enabled, bool isDefault, bool overridden);
    void EditSelectedLabel();
    // Deletes the page's item, and so the page.
    void DeletePage(OptionsPanel* page);
    void ExpandAll();

    // The image index of a page item's marks.
    static int GetItemImage(bool top, bool enabled, bool isDefault, bool overridden);
    // The tree state as it is now (what SaveTreeState writes).
    std::string GetTreeState() const;
    // Handles Ctrl+Tab, Ctrl+PgDn, Alt+Right (next page) and their reverses; true
    // when the key was one of them.
    bool NavigateKey(const wxKeyEvent& event);

    wxTreeCtrl* GetTree() const { return m_tree; }
    const wxTreeItemId& GetRoot() const { return m_root; }
    OptionsPanel* GetPage(const wxTreeItemId& item) const;
    bool IsLoaded() const { return m_loaded; }

    // Before a page's item is deleted.
    virtual void OnPageDeleted(OptionsPanel*) {}

    OptionsPanel* GetCurrentPage() const override;
    wxSize MeasurePages() override;
    void OnHidden() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

protected:
    void SaveTreeState();
    // Shows a page's context menu at the pointer and returns once the chosen command
    // has run (pop-up menus are synchronous here).
    virtual void PopupPageMenu(wxMenu* menu) { PopupMenu(menu); }

private:
    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnItemRightClick(wxTreeEvent& event);
    void OnTreeCharHook(wxKeyEvent& event);
    // Every item depth-first below the item (the item itself excluded).
    void CollectItems(const wxTreeItemId& parent, std::vector<wxTreeItemId>& out) const;

    wxTreeCtrl* m_tree = nullptr;
    wxTreeItemId m_root;
    ParamId m_stateParam;
    std::string m_firstPagePath;
    std::vector<std::string> m_measureLayouts;
    bool m_loaded = false;

    wxDECLARE_EVENT_TABLE();
};
