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

class FPanel;
class OptionsDlgBase;

class OptionsPanel : public wxEvtHandler, public ControlPanel {
public:
    // Abilities: the page's item may get a new label, may be deleted.
    enum { CAN_RENAME = 1, CAN_DELETE = 2 };

    OptionsPanel(const char* layoutName, int helpId, int pageId, unsigned abilities);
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

    OptionsDlgBase* GetDialog() const { return m_dialog; }
    FPanel* GetWindow() const { return m_window; }
    int GetPageId() const { return m_pageId; }
    unsigned GetAbilities() const { return m_abilities; }

private:
    OptionsDlgBase* m_dialog = nullptr;
    std::string m_layoutName;
    int m_pageId;
    FPanel* m_window = nullptr;
    unsigned m_abilities;
};
