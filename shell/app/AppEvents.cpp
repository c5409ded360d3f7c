/*
 * Hands notices to the application object as queued events and passes them on to callbacks that
 * other subsystems install. A Post function builds an event, the toolkit's queue carries it, and
 * the handler bound by BindAppEvents unpacks it and calls the callback or shows the error box.
 * Beside the events, one pending flag holds the new-mail state, which the set and clear functions
 * change together with the main window's icon. The callbacks and flags are shared without locking,
 * so they belong to the UI thread.
 */
#include "shell/app/AppEvents.h"

#include "base/XError.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/MainWin.h"

#include <atomic>

#include <wx/app.h>

wxDEFINE_EVENT(PELBO_EVT_VIEW_BINARY, ViewBinaryEvent);
wxDEFINE_EVENT(PELBO_EVT_DISPLAY_GENERIC_ERR, DisplayGenericErrEvent);
wxDEFINE_EVENT(PELBO_EVT_POSITION_AT_MSG, PositionAtMsgEvent);

namespace appevents {

// Made on first use: the message display registers its handler from a static object,
// which may start before this file's statics.
ViewBinaryHandler& ViewBinary()
{
    static ViewBinaryHandler handler;
    return handler;
}
PositionAtMsgHandler g_positionAtMsg;
std::function<void()> g_clearMailAlert;
std::function<bool()> g_appActive;
bool g_newMailPending = false;
// The one generic error box that may show; a second event while it does is dropped.
bool g_genericErrorShowing = false;

// Takes ownership of the event: the queue deletes it after handling, and without an application
// object it is deleted here and the notice is lost. Callers must not touch the pointer afterwards.
void Post(wxEvent* event)
{
    if (wxTheApp) {
        event->SetEventObject(wxTheApp);
        wxQueueEvent(wxTheApp, event);
    } else {
        delete event;
    }
}

bool AppIsActive()
{
    // An installed query overrides the toolkit's own answer; with neither a query nor an
    // application object the answer is false.
    if (g_appActive)
        return g_appActive();
    return wxTheApp && wxTheApp->IsActive();
}

void OnViewBinary(ViewBinaryEvent& event)
{
    if (ViewBinaryHandler& handler = ViewBinary())
        handler(event.GetAction(), event.GetKey());
}

void OnDisplayGenericErr(DisplayGenericErrEvent& event)
{
    if (g_genericErrorShowing)
        return;
    // Set before the box opens, because queued events can be handled while it waits for the user,
    // and a second error event would then enter this function again.
    g_genericErrorShowing = true;
    // Whatever is thrown here is swallowed so that the reset below is reached; a flag left at true
    // would drop every later error.
    try {
        std::string title = GetAppTitle();
        // The text goes in as the argument of %s, so a percent sign in it is shown and not read as
        // a format.
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, title.c_str(), "%s", event.GetText().c_str());
    } catch (...) {
        // The box is the error report; nothing more to tell.
    }
    g_genericErrorShowing = false;
}

void OnPositionAtMsg(PositionAtMsgEvent& event)
{
    if (g_positionAtMsg)
        g_positionAtMsg(event.GetLocation());
}

} // namespace appevents

ViewBinaryEvent::ViewBinaryEvent(uint32_t action, const DocKey& key)
    : wxCommandEvent(PELBO_EVT_VIEW_BINARY), m_action(action), m_key(key)
{
}

DisplayGenericErrEvent::DisplayGenericErrEvent(const std::string& text)
    : wxCommandEvent(PELBO_EVT_DISPLAY_GENERIC_ERR), m_text(text)
{
}

PositionAtMsgEvent::PositionAtMsgEvent(const std::string& location)
    : wxCommandEvent(PELBO_EVT_POSITION_AT_MSG), m_location(location)
{
}

void PostExitAppEvent(const ExitOptions& options) { appevents::Post(new ExitAppEvent(options)); }

void PostViewBinaryEvent(uint32_t action, const DocKey& key) { appevents::Post(new ViewBinaryEvent(action, key)); }

void PostGenericErrorEvent(const std::string& text) { appevents::Post(new DisplayGenericErrEvent(text)); }

void PostPositionAtMsgEvent(const std::string& location) { appevents::Post(new PositionAtMsgEvent(location)); }

void BindAppEvents(wxEvtHandler* app)
{
    app->Bind(PELBO_EVT_VIEW_BINARY, &appevents::OnViewBinary);
    app->Bind(PELBO_EVT_DISPLAY_GENERIC_ERR, &appevents::OnDisplayGenericErr);
    app->Bind(PELBO_EVT_POSITION_AT_MSG, &appevents::OnPositionAtMsg);
}

ViewBinaryHandler SetViewBinaryHandler(ViewBinaryHandler handler)
{
    // The swap leaves the previous handler in the by-value parameter, which is returned so that a
    // caller can put it back later.
    std::swap(handler, appevents::ViewBinary());
    return handler;
}

PositionAtMsgHandler SetPositionAtMsgHandler(PositionAtMsgHandler handler)
{
    std::swap(handler, appevents::g_positionAtMsg);
    return handler;
}

std::function<void()> SetMailAlertClearer(std::function<void()> clearer)
{
    std::swap(clearer, appevents::g_clearMailAlert);
    return clearer;
}

std::function<bool()> SetAppActiveQuery(std::function<bool()> query)
{
    std::swap(query, appevents::g_appActive);
    return query;
}

void SetNewMailIndicator(bool showIcon)
{
    // Set before the early return, so IsNewMailPending answers true even when no icon is wanted or
    // no main window exists.
    appevents::g_newMailPending = true;
    if (!showIcon)
        return;
    if (PelboMainWinX* frame = PelboMainWinX::Get()) {
        frame->ShowNewMailIcon();
        // Where a taskbar would carry an overlay, the desktop is asked to mark the
        // window instead (only a window on the screen can be marked).
        if (frame->IsShown() && !frame->IsActive())
            frame->RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
}

void ClearNewMailIndicator(bool force)
{
    PelboMainWinX* frame = PelboMainWinX::Get();
    // A main window is typically disabled while a modal dialog is open. With force false, the
    // program active and the window disabled, the function returns here and the mail stays
    // pending; without a main window just the active test counts.
    if (!force && (!appevents::AppIsActive() || (frame && !frame->IsEnabled())))
        return;
    // Cleared before the callback runs, so a clearer that asks IsNewMailPending already gets
    // false.
    appevents::g_newMailPending = false;
    if (appevents::g_clearMailAlert)
        appevents::g_clearMailAlert();
    if (frame)
        frame->ShowNormalIcon();
}

bool IsAppActiveNow() { return appevents::AppIsActive(); }

bool IsNewMailPending() { return appevents::g_newMailPending; }

void SetMainOnlineText(const std::string& text)
{
    // Without a main window the text is dropped, not kept for a window made later.
    if (PelboMainWinX* frame = PelboMainWinX::Get())
        frame->SetOnlineText(text);
}

void SetMainOnlineFlag(bool flag)
{
    if (PelboMainWinX* frame = PelboMainWinX::Get())
        frame->SetOnlineFlag(flag);
}
