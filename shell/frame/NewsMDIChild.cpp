/*
 * Implements the document window: a panel that registers with the DocWindowHost of the main
 * window, wraps one client window and carries the menus, shortcuts and icon the host applies.
 * Create must succeed before the window is of use; it registers the panel and then lets
 * CreateClient fill it. Focus, validation and data transfer are passed on to the client. A close
 * request ends in Destroy, which unregisters the window at once but leaves its deletion until
 * later. The pointer to the main window may become null at any time, so the methods test it before
 * use.
 */
#include "shell/frame/NewsMDIChild.h"

#include "base/UiStrings.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "ui/FrameMove.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/wupdlock.h>

wxDEFINE_EVENT(PELBO_EVT_ACTIVATE_FRAME, ActivateFrameEvent);

ActivateFrameEvent::ActivateFrameEvent(wxObject* sender) : wxCommandEvent(PELBO_EVT_ACTIVATE_FRAME, 0)
{
    SetEventObject(sender);
}

void SendActivateFrameEvent(wxWindow* window)
{
    if (!window)
        return;
    // The event lives on the stack, so it is handled before this returns. Being a command event,
    // it climbs from parent to parent until a document window takes it.
    ActivateFrameEvent event(window);
    window->GetEventHandler()->ProcessEvent(event);
}

NewsMDIChild::NewsMDIChild() : m_mainFrame(PelboMainWinX::Get()) {}

NewsMDIChild::~NewsMDIChild()
{
    // Deleted without Destroy (its host went first, or a test deleted it).
    if (m_mainFrame && !m_destroying)
        if (DocWindowHost* host = m_mainFrame->GetDocHost())
            host->RemoveChild(this);
    // An attached bar belongs to the frame that shows it; deleting it here as well would free it
    // twice.
    if (m_menuBar && !m_menuBar->IsAttached())
        delete m_menuBar;
}

bool NewsMDIChild::Create(uint32_t titleId, int toolbarId, const char* iconName, const MenuBarRow* menuBarDesc,
                          const char* acceleratorName, bool maximise, const wxPoint& position, const wxSize& size)
{
    DocWindowHost* host = m_mainFrame ? m_mainFrame->GetDocHost() : nullptr;
    if (!host)
        return false;
    wxWindowUpdateLocker freeze(host);
    // The first window of a default position opens maximised, like the one before it;
    // the host shows every window over the whole area either way.
    NewsMDIChild* active = host->GetActiveChild();
    bool activeIsMaximised = !active || active->IsMaximized();
    // With the default position and no active window, activeIsMaximised is true and the window
    // opens maximised; with a saved position only the caller's flag counts.
    m_maximised = maximise || (position == wxDefaultPosition && activeIsMaximised);
    m_toolbarId = toolbarId;
    // Only the pointer is kept, for ReloadAccelerators, so the name must outlive the window; a
    // string literal does.
    m_acceleratorName = acceleratorName;
    if (acceleratorName)
        m_accelerators = LoadAcceleratorEntries(acceleratorName);
    m_normalRect = wxRect(position, size);
    m_title = titleId ? AnsiToWx(Resources::GetString(titleId)) : wxString();
    if (!wxPanel::Create(host, wxID_ANY, wxDefaultPosition, host->GetClientSize(),
                         wxTAB_TRAVERSAL | wxCLIP_CHILDREN, "frame"))
        return false;
    Hide();
    if (iconName) {
        int side = GetSmallIconSize(this).x;
        wxIconBundle icons = LoadResourceIconBundle(iconName);
        if (!icons.IsEmpty())
            m_smallIcon = wxBitmap(icons.GetIcon(wxSize(side, side), wxIconBundle::FALLBACK_NEAREST_LARGER));
    }
    if (menuBarDesc) {
        m_menuBar = new FMenuBar(menuBarDesc);
        // The window list of the main window's menus belongs to every bar.
        if (wxMenu* windows = Resources::LoadMenu("MENU_WINDOW"))
            m_menuBar->Append(windows, AnsiToWx(Resources::GetString(PelboMainWinX::kWindowMenuTitle)));
    }
    Bind(wxEVT_CLOSE_WINDOW, &NewsMDIChild::OnClose, this);
    Bind(wxEVT_SET_FOCUS, &NewsMDIChild::OnSetFocus, this);
    Bind(PELBO_EVT_ACTIVATE_FRAME, &NewsMDIChild::OnActivateFrame, this);
    Bind(wxEVT_MOVE, [](wxMoveEvent& event) {
        BroadcastFrameMove();
        event.Skip();
    });
    // Registered only after the panel exists, so the early failures above leave nothing in the
    // host. The client comes next, and the size event is sent last because earlier ones found no
    // client to lay out.
    host->AddChild(this);
    CreateClient();
    SendSizeEvent();
    return true;
}

void NewsMDIChild::SetDocAccelerators(const std::vector<wxAcceleratorEntry>& entries)
{
    // These replace the loaded table without changing m_acceleratorName: a later
    // ReloadAccelerators brings a named table back, but leaves them alone when the name is null.
    // An inactive window just keeps them; the active one has them applied at once.
    m_accelerators = entries;
    if (m_mainFrame && m_mainFrame->GetDocHost() && m_mainFrame->GetDocHost()->GetActiveChild() == this)
        m_mainFrame->GetDocHost()->ApplyActive();
}

void NewsMDIChild::ReloadAccelerators()
{
    if (m_acceleratorName)
        m_accelerators = LoadAcceleratorEntries(m_acceleratorName);
}

void NewsMDIChild::Activate()
{
    if (!m_mainFrame || m_destroying)
        return;
    DocWindowHost* host = m_mainFrame->GetDocHost();
    if (!host || m_mainFrame->IsBeingDeleted())
        return;
    host->ChildActivated(this);
    // The focus goes into the client unless it is there already.
    if (m_client) {
        // Walks up from the focused control. If the client is on the way, the focus stays where it
        // is, so that activating the window does not pull the user out of a nested field.
        wxWindow* focus = wxWindow::FindFocus();
        bool inside = false;
        for (wxWindow* w = focus; w; w = w->GetParent())
            if (w == m_client)
                inside = true;
        if (!inside)
            m_client->SetFocus();
    }
}

void NewsMDIChild::SavePlacementAsDefault(bool withPosition)
{
    if (MDIWinClass* kind = GetMDIWinClass())
        kind->SaveDefaults(*this, withPosition);
}

bool NewsMDIChild::Destroy()
{
    if (m_destroying)
        return true;
    // Set before anything else, so that a second call returns early, Activate does nothing and the
    // destructor does not unregister the window again.
    m_destroying = true;
    if (m_mainFrame && !m_mainFrame->IsBeingDeleted())
        if (DocWindowHost* host = m_mainFrame->GetDocHost())
            host->RemoveChild(this);
    m_mainFrame = nullptr;
    Hide();
    // The window may be closing from inside one of its own handlers (a close button,
    // a menu command): it goes when the current event is done.
    if (wxTheApp) {
        wxTheApp->ScheduleForDestruction(this);
        return true;
    }
    // Without an application object there is no pending list, so the window is deleted directly.
    return wxPanel::Destroy();
}

bool NewsMDIChild::Validate() { return m_client ? m_client->Validate() : true; }

bool NewsMDIChild::TransferDataFromWindow()
{
    // The client goes first; if it refuses, no default is stored. The typeid is that of the actual
    // derived class, so each kind of window is compared with its own kind only.
    bool result = m_client ? m_client->TransferDataFromWindow() : true;
    // Only the most recently active window of a class stores the class's default,
    // so that two windows of a kind do not overwrite each other's.
    if (result && m_mainFrame && m_mainFrame->GetDocHost() &&
        m_mainFrame->GetDocHost()->FindChildOfType(typeid(*this)) == this)
        SavePlacementAsDefault(true);
    return result;
}

void NewsMDIChild::SetTitle(const wxString& title)
{
    m_title = title;
    SetLabel(title);
    if (m_mainFrame && m_mainFrame->GetDocHost())
        m_mainFrame->GetDocHost()->RefreshTabs();
}

MDIPlacement NewsMDIChild::GetPlacement() const
{
    // A rectangle at (20, 30) of 800 by 600 gives right 820 and bottom 630. A default position
    // becomes (0, 0), and a missing width or height is replaced by the panel's present size.
    MDIPlacement placement;
    placement.showCommand = m_maximised ? 3 : 1;
    placement.flags = m_maximised ? 2 : 0;
    // The rectangle the window was opened with (the host decides where it shows).
    wxRect r = m_normalRect;
    if (r.GetPosition() == wxDefaultPosition)
        r.SetPosition(wxPoint(0, 0));
    if (r.width <= 0 || r.height <= 0)
        r.SetSize(GetSize());
    placement.left = r.x;
    placement.top = r.y;
    placement.right = r.x + r.width;
    placement.bottom = r.y + r.height;
    return placement;
}

bool NewsMDIChild::IsHostMaximised() const
{
    DocWindowHost* host = m_mainFrame ? m_mainFrame->GetDocHost() : nullptr;
    NewsMDIChild* active = host ? host->GetActiveChild() : nullptr;
    // The active window's flag speaks for the whole host; the window's own is used only when there
    // is no active one.
    return active ? active->IsMaximized() : m_maximised;
}

void NewsMDIChild::OnActivateFrame(ActivateFrameEvent& event)
{
    // The event is not skipped, so it stops at this window. When the window is already active
    // nothing happens, and the focus stays put.
    DocWindowHost* host = m_mainFrame ? m_mainFrame->GetDocHost() : nullptr;
    if (host && host->GetActiveChild() != this)
        Activate();
    (void)event;
}

void NewsMDIChild::OnClose(wxCloseEvent& event)
{
    // Validation and transfer are tried even for a close that cannot be vetoed; then their failure
    // no longer keeps the window open. A failed Validate skips the transfer.
    if ((Validate() && TransferDataFromWindow()) || !event.CanVeto())
        Destroy();
    else
        event.Veto();
}

void NewsMDIChild::OnSetFocus(wxFocusEvent& event)
{
    if (m_client)
        m_client->SetFocus();
    else
        event.Skip();
}
