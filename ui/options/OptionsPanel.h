// One page of an options dialog or wizard. The page object lives as long as its
// dialog and keeps its values in its own fields; its window is made from a panel
// layout only while the page is shown. Values travel settings → page
// (LoadControls) → controls (UpdateControls) → page (CheckData, when the page is
// left) → settings (SaveControls, on OK or Apply).
#pragma once

#include "ui/resources/ControlPanel.h"

#include <string>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/treebase.h>

#include <cstdint>

class FPanel;
class OptionsDlg;
class OptionsDlgBase;
class wxMenu;

class OptionsPanel : public wxEvtHandler, public ControlPanel {
public:
    // Abilities: the page's item may get a new label, may be deleted.
    enum { CAN_RENAME = 1, CAN_DELETE = 2 };

    // The context menu (of the page's tree item) is the menu layout of that name.
    OptionsPanel(const char* layoutName, int helpId, int pageId, unsigned abilities,
                 const char* contextMenu = nullptr);
    ~OptionsPanel() override;

    using ControlPanel::FocusWindow;
    // Gives the page's window the focus.
    virtual void FocusWindow();
    // Settings → fields.
    virtual void LoadControls() {}
    // Fields → settings.
    virtual void SaveControls() {}
    // Fields → controls, once the window exists.
    virtual void UpdateControls() {}
    // The window's validators; true without a window.
    virtual bool Validate();
    // Controls → fields; false keeps the page shown.
    virtual bool CheckData() { return true; }
    virtual std::string GetPageKey() const;
    virtual std::string GetTitle() const;
    virtual bool CanRename() const { return true; }
    virtual bool Rename(const std::string&) { return true; }
    // True when the page removed the item it stands for.
    virtual bool Delete() { return false; }
    virtual unsigned long GetItemIndex() const { return 0; }
    virtual void OnAttached() {}
    virtual void OnWindowCreated() {}
    // Before the window goes, and when the dialog is hidden while the page shows.
    virtual void OnClosing() {}

    void Attach(OptionsDlgBase* dialog);
    // Binds the page to a tree dialog and its item.
    void AttachToTree(OptionsDlg* dialog, const wxTreeItemId& item);
    // The page's window from its layout, as a child of the dialog; the page handles
    // the events of its controls.
    void CreateWindow();
    void DestroyWindow();
    bool CanLeave() { return Validate() && CheckData(); }
    // Enables the dialog's Apply button.
    void SetModified();
    bool ApplyDialog();
    void FocusDialogControl(int id);
    void SetWindowRect(const wxPoint& position, const wxSize& size);
    // The size grown to the page window's minimum size.
    wxSize GrowToMinSize(const wxSize& size) const;
    // The same for a page that may have no window: one is made, hidden, for the
    // measurement and destroyed again.
    wxSize MeasureInto(const wxSize& size);

    // Tree dialogs only: a nested page below this one; the page below this one's
    // item at the path.
    void AddChildPage(OptionsPanel* page);
    OptionsPanel* FindChildPage(const std::string& path) const;
    // The marks of the page's tree item, shown by its image.
    void SetItemEnabled(bool on);
    void SetItemDefault(bool on);
    void SetItemOverridden(bool on);
    bool IsItemEnabled() const { return m_itemEnabled; }
    bool IsItemDefault() const { return m_itemDefault; }
    bool IsItemOverridden() const { return m_itemOverridden; }
    // The context menu, loaded on first use; null without one.
    wxMenu* GetContextMenu();
    const std::string& GetLayoutName() const { return m_layoutName; }

    OptionsDlgBase* GetDialog() const { return m_dialog; }
    OptionsDlg* GetTreeDialog() const { return m_treeDialog; }
    const wxTreeItemId& GetTreeItem() const { return m_treeItem; }
    FPanel* GetWindow() const { return m_window; }
    int GetPageId() const { return m_pageId; }
    unsigned GetAbilities() const { return m_abilities; }

private:
    void ShowItemState();

    OptionsDlgBase* m_dialog = nullptr;
    OptionsDlg* m_treeDialog = nullptr;
    std::string m_layoutName;
    int m_pageId;
    std::string m_contextMenuName;
    wxMenu* m_contextMenu = nullptr;
    wxTreeItemId m_treeItem;
    FPanel* m_window = nullptr;
    unsigned m_abilities;
    bool m_itemEnabled = true;
    bool m_itemDefault = false;
    bool m_itemOverridden = false;
};

// A page that stands for one of several like items (one per server, say): its key
// is the page id, a point and the item's index, so that pages with one id differ.
class ChildOptionsPanel : public OptionsPanel {
public:
    ChildOptionsPanel(const char* layoutName, int helpId, int pageId, unsigned abilities, uint32_t itemIndex,
                      const char* contextMenu = nullptr)
        : OptionsPanel(layoutName, helpId, pageId, abilities, contextMenu), m_itemIndex(itemIndex)
    {
    }
    std::string GetPageKey() const override;
    unsigned long GetItemIndex() const override { return m_itemIndex; }

protected:
    uint32_t m_itemIndex;
};

// A page without settings: the title of its page id (8461) and a description (8462).
// It heads a tree category or explains why a page cannot work here.
class PelboOnlyPanel : public OptionsPanel {
public:
    enum { ID_TITLE = 8461, ID_DESCRIPTION = 8462 };

    // The description as a UI string id, 0 for none.
    PelboOnlyPanel(int helpId, int pageId, uint32_t descriptionId, const char* contextMenu = nullptr);
    PelboOnlyPanel(int helpId, int pageId, std::string description, const char* contextMenu = nullptr);
    void OnWindowCreated() override;

private:
    std::string m_description;
};
