// The base of every document window of the main window (browse windows, message
// windows, the log window, the task monitor, the filter windows). The toolkit's MDI
// parent on GTK is a notebook without cascade, tile or a real maximise, so document
// windows are panels in a host of the program's own (DocWindowHost): it shows one at a
// time, with the tab strip above it, and keeps the windows in activation order. Each
// window brings its own title, icon, menu bar, toolbar and keyboard shortcuts, which
// the main window takes over while it is the active one.
#pragma once

#include "ui/MDIWinClass.h"

#include <cstdint>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>

class DocWindowHost;
class PelboMainWinX;
class wxMenuBar;
struct MenuBarRow;

// A control inside a document window asks its window to come forward.
class ActivateFrameEvent : public wxCommandEvent {
public:
    explicit ActivateFrameEvent(wxObject* sender = nullptr);
    wxEvent* Clone() const override { return new ActivateFrameEvent(*this); }
};

wxDECLARE_EVENT(PELBO_EVT_ACTIVATE_FRAME, ActivateFrameEvent);

// Processes an ActivateFrameEvent on the window at once; it climbs to its document
// window.
void SendActivateFrameEvent(wxWindow* window);

class NewsMDIChild : public wxPanel, public MDIDocWindow {
public:
    NewsMDIChild();
    ~NewsMDIChild() override;

    // Creates the window in the main window's host: title (UI string, 0 none), toolbar
    // id, icon (ICON_...), menus (a table ending with a null name), shortcuts
    // (ACCEL_... or null), whether maximised, and the saved position and size (kept
    // for the placement record; the host decides where the window shows).
    bool Create(uint32_t titleId, int toolbarId, const char* iconName, const MenuBarRow* menuBarDesc,
                const char* acceleratorName, bool maximise, const wxPoint& position, const wxSize& size);

    void SetClient(wxWindow* client) { m_client = client; }
    wxWindow* GetClient() const { return m_client; }
    // Where the window's commands and menu states start while this window is active,
    // given the window with the keyboard focus inside the main window (null: none
    // has it, as just after start-up). Here the focus, without one the window that
    // would have it.
    virtual wxWindow* GetCommandTarget(wxWindow* focus) const { return focus ? focus : m_client; }
    PelboMainWinX* GetMainFrame() const { return m_mainFrame; }

    // Whether the close-window command is enabled while this window is active.
    virtual bool CanCloseWindow() { return true; }
    // Whether the window is saved at exit and reopened at the next start.
    virtual bool CanSaveState() { return true; }
    // Writes the window's own state as named values of its saved element.
    virtual void SaveState(XmlElement& element) { (void)element; }
    // Asked when the main window is about to close; false keeps the program open.
    virtual bool PrepareToClose() { return TransferDataFromWindow(); }
    // The two numbers the status bar shows as "current / total" (-1: none).
    virtual void GetItemCounts(long& current, long& total)
    {
        current = -1;
        total = -1;
    }
    // The Undo and Redo labels of the Edit menu (empty: the default texts).
    virtual void GetEditMenuLabels(std::string& first, std::string& second)
    {
        (void)first;
        (void)second;
    }
    // Creates the client window and passes it to SetClient; once, from Create.
    virtual void CreateClient() {}

    // Stores this window's placement (withPosition) and state as its kind's default.
    void SavePlacementAsDefault(bool withPosition);

    // Unregisters from the main window; the window itself goes at the next idle time.
    bool Destroy() override;
    bool Validate() override;
    bool TransferDataFromWindow() override;
    virtual void SetTitle(const wxString& title);
    wxString GetTitle() const { return m_title; }

    // The host decides what maximised means; the flag is kept for the saved placement.
    void Maximize(bool maximise = true) { m_maximised = maximise; }
    bool IsMaximized() const { return m_maximised; }
    // Brings the window forward in the host.
    void Activate();

    wxMenuBar* GetDocMenuBar() const { return m_menuBar; }
    const std::vector<wxAcceleratorEntry>& GetDocAccelerators() const { return m_accelerators; }
    // Shortcuts given in hand instead of a table of the archive.
    void SetDocAccelerators(const std::vector<wxAcceleratorEntry>& entries);
    int GetToolbarId() const { return m_toolbarId; }
    const wxBitmap& GetSmallIcon() const { return m_smallIcon; }
    // Reloads the shortcuts (the simplified mode changed).
    void ReloadAccelerators();

    // MDIDocWindow
    bool IsWindowSaved() const override { return const_cast<NewsMDIChild*>(this)->CanSaveState(); }
    void SaveWindowState(XmlElement& element) override { SaveState(element); }
    int GetOrderNumber() const override { return m_order; }
    void SetOrderNumber(int order) override { m_order = order; }
    MDIPlacement GetPlacement() const override;
    bool IsHostMaximised() const override;

    // The host forgets the window when the main window goes first.
    void DetachFromMainFrame() { m_mainFrame = nullptr; }

private:
    void OnActivateFrame(ActivateFrameEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSetFocus(wxFocusEvent& event);

    PelboMainWinX* m_mainFrame = nullptr;
    wxWindow* m_client = nullptr;
    wxMenuBar* m_menuBar = nullptr;
    std::vector<wxAcceleratorEntry> m_accelerators;
    const char* m_acceleratorName = nullptr;
    int m_toolbarId = 0;
    wxBitmap m_smallIcon;
    wxString m_title;
    wxRect m_normalRect;
    bool m_maximised = false;
    bool m_destroying = false;
    int m_order = 0;
};
