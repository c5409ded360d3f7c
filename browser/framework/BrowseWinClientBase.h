// The client of a browse-type document window: three panes placed by the layout
// record (one of six arrangements and one of six orders), two margins the user drags
// between them, and the zoom that shows the current pane alone under a tab strip.
// Every pane derives from PaneBase: a working child window with a column header above
// it and the maximise/restore button at the header's right end.
#pragma once

#include "browser/framework/BrowseLayout.h"
#include "shell/frame/SmallWindows.h"
#include "ui/CommandIds.h"
#include "ui/lists/BrowserLayoutDlg.h"

#include <memory>
#include <string>

#include <wx/overlay.h>
#include <wx/window.h>

class BrowseWinClientBase;
class HeaderWin;
class ParamsChangedEvent;
class XmlElement;

// Commands of the client base.
enum {
    CMD_TOGGLE_ZOOM = CM_VIEWZOOM,
    CMD_NEXT_PANE = CM_VIEWNEXTPANE,
    CMD_PREVIOUS_PANE = CM_VIEWPREVPANE,
    CMD_LAYOUT_DIALOG = CM_BROWSERLAYOUT,
    CMD_LAYOUT_MODE_DIALOG = CM_SAVEDEFAULTLAYOUT,
};

class PaneBase : public wxWindow {
public:
    PaneBase(BrowseWinClientBase* client, const std::string& name);

    // The client's current pane and zoom: the header's pane mark shows only when not
    // zoomed, and the button shows restore while zoomed.
    virtual void SetFocusState(PaneBase* current, bool zoomed);
    // Gives the child window the keyboard focus, when there is one.
    virtual void RefreshChild();
    virtual void SizeChild(int x, int y, int width, int height, int sizeFlags);

    // Stores both and creates the maximise/restore button over the header.
    void SetChildren(wxWindow* child, HeaderWin* header);
    // Records the event while it passes through the pane, so that the client never
    // hands an event coming up from the pane back to it.
    bool ProcessEvent(wxEvent& event) override;
    bool IsPassing(const wxEvent& event) const { return m_passing == &event; }
    BrowseWinClientBase* GetClient() const { return m_client; }
    wxWindow* GetChildWindow() const { return m_child; }
    HeaderWin* GetHeader() const { return m_header; }
    MinMaxWin* GetMinMax() const { return m_minMax; }
    const std::string& GetPaneName() const { return m_name; }

    void OnSize(wxSizeEvent& event);
    void Resize();
    void OnToggleZoom(wxCommandEvent& event);

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    void OnListFocusLost(wxCommandEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);

    std::string m_name;
    BrowseWinClientBase* m_client;
    wxWindow* m_child = nullptr;
    HeaderWin* m_header = nullptr;
    MinMaxWin* m_minMax = nullptr;
    const wxEvent* m_passing = nullptr;
};

// A separator between two panes.
class Margin : public wxWindow {
public:
    Margin(BrowseWinClientBase* client, int index, const MarginSpec* spec);

    // A new arrangement: new descriptor and cursor.
    void SetSpec(const MarginSpec* spec);
    const MarginSpec& GetSpec() const { return *m_spec; }
    int GetIndex() const { return m_index; }
    // Positions itself by its edge rules.
    void Place(const LayoutMetrics& metrics);
    // Minimum plus the stored size, clamped.
    int GetPosition() const;
    void GetRange(int& minimum, int& maximum) const;

    // The drag, in client coordinates (the mouse handlers convert to these).
    void BeginDrag(const wxPoint& clientPoint);
    void DragTo(const wxPoint& clientPoint);
    void EndDrag(const wxPoint& clientPoint);
    void CancelDrag();
    bool IsDragging() const { return m_dragging; }
    const wxRect& GetBarRect() const { return m_bar; }

private:
    wxRect DragRect(const wxPoint& clientPoint) const;
    void DrawBar(const wxRect* rect);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnCaptureChanged(wxMouseCaptureChangedEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    BrowseWinClientBase* m_client;
    int m_index;
    const MarginSpec* m_spec;
    bool m_dragging = false;
    wxOverlay m_overlay;
    wxRect m_bar;
};

class BrowseWinClientBase : public wxWindow {
public:
    // tabs: three entries {label string id, command the tab sends}, in pane index
    // order. The derived class creates the panes and hands them to SetPanes.
    BrowseWinClientBase(wxWindow* parentFrame, ParamId layoutModeParam, ParamId layoutParam, int defaultArrangement,
                        int defaultOrder, const char* legacyFile, const TabsWinEntry* tabs, XmlElement* node,
                        bool isNewWindow);
    ~BrowseWinClientBase() override;

    // Told the index of the new current pane.
    virtual void OnLayoutChanged(int index) { (void)index; }
    // The pane that a pane-selection command names.
    virtual PaneBase* GetPaneById(int id) = 0;
    bool Validate() override;
    bool TransferDataFromWindow() override;

    void SetPanes(PaneBase* pane0, PaneBase* pane1, PaneBase* pane2);
    void InitFocusState(PaneBase* pane, bool zoomed);
    // False when the pane already is current.
    bool SetCurrentPane(PaneBase* pane);
    // Makes the pane current and, while this window is the active document window of
    // the active main window, gives it the keyboard focus.
    void ActivatePane(PaneBase* pane);
    void ActivatePaneById(int id);
    void SetFocusAndZoom(PaneBase* pane, bool zoomed);
    void ToggleZoom();
    // True unless zoomed on another pane.
    bool IsZoomedOther(PaneBase* pane) const;
    int GetCurrentIndex() const;
    PaneBase* GetCurrentPane() const { return m_current; }
    // The pane the user last acted in (a click or a key in it, or a pane the program
    // activated); null until then. The toolkit may move the keyboard focus on its own
    // (a menu closing, the window activated again), so the menu bar's commands follow
    // this pane rather than the focus.
    PaneBase* GetActedPane() const { return m_acted; }
    // The window the menu bar's and the toolbar's commands start at, given the focus
    // in the main window (null: none). The acted pane's working window, unless the
    // focus is in that pane or in the document window outside this client (then the
    // focus); without an acted pane the focus, or the current pane when none has it.
    // One window only: the command then goes up from there once.
    wxWindow* GetCommandStart(wxWindow* focus) const;
    PaneBase* GetPane(int index) const { return m_panes[index]; }
    bool IsZoomed() const { return m_zoomed; }

    void Relayout();
    void DoLayout();
    void ApplyArrangement(int arrangement, int order);
    void SaveLayoutIfAuto();
    void SaveLayoutToNode(XmlElement& node);

    BrowseLayout& GetLayout() { return *m_layout; }
    Margin* GetMargin(int index) const { return m_margins[index]; }
    TabsWin* GetTabs() const { return m_tabs; }
    wxWindow* GetParentFrame() const { return m_parentFrame; }
    // The client's size, margin thicknesses and margin positions now.
    LayoutMetrics GetMetrics() const;
    // The rectangle of a slot in the current arrangement.
    wxRect GetSlotRect(int slot) const;

    // The primary screen's width, which screen units are ten-thousandths of.
    static int ScreenWidth();

protected:
    void OnSelectPane(wxCommandEvent& event);
    void OnUpdateSelectPane(wxUpdateUIEvent& event);
    void OnCyclePane(wxCommandEvent& event);
    void OnLayoutDialog(wxCommandEvent& event);
    void OnLayoutModeDialog(wxCommandEvent& event);

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    // Told of every click and key of the program before any window handles it.
    void OnUserInput(wxEvent& event);

    class InputFilter;
    wxWindow* m_parentFrame;
    ParamId m_modeParam;
    std::unique_ptr<BrowseLayout> m_layout;
    Margin* m_margins[2] = {nullptr, nullptr};
    PaneBase* m_panes[3] = {nullptr, nullptr, nullptr};
    PaneBase* m_current = nullptr;
    PaneBase* m_acted = nullptr;
    std::unique_ptr<InputFilter> m_inputFilter;
    bool m_zoomed = false;
    TabsWin* m_tabs = nullptr;
    bool m_created = false;
};

// What the layout dialog calls with each choice.
class BrowseLayoutCallback : public BrowserLayoutOwner {
public:
    explicit BrowseLayoutCallback(BrowseWinClientBase* client) : m_client(client) {}
    void Apply(int arrangement, int order) { m_client->ApplyArrangement(arrangement, order); }
    void SetLayout(int layout, int order) override { Apply(layout, order); }

private:
    BrowseWinClientBase* m_client;
};
