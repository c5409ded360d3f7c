// The drop target of a window: the toolkit's target (XDND under GTK) turned into the
// four notifications of a DropTargetHandler, with the guard that keeps the handler out
// of drags it did not accept, the timed scroll bands along the window's edges, and the
// reading of what a drag offers (bounded: the data comes from any program).
#pragma once

#include "ui/DragDrop.h"

#include <wx/dnd.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The file names of a dropped "text/uri-list": local "file:" URIs only (no host, or
// "localhost"), percent-decoded, as ANSI paths. Lines longer than kMaxLine, comments,
// other schemes and hosts, and names holding a NUL are passed over.
class DropFileList {
public:
    static constexpr size_t kMaxLine = 16384;
    // Reads the list; answers whether it named at least one file.
    bool Attach(std::string_view uriList);
    const std::vector<std::string>& Names() const { return m_names; }

private:
    std::vector<std::string> m_names;
};

// What a drag offers. At enter only the formats are known; the bytes arrive with the
// drop (the toolkit fetches them then).
class OfferedData : public DropData {
public:
    void AddFormat(const wxDataFormat& format);
    void SetBytes(const wxDataFormat& format, std::string bytes);
    bool HasFormat(const wxDataFormat& format) const;
    // The bytes of the format, once they arrived.
    bool GetBytes(const wxDataFormat& format, std::string& bytes) const;

    bool HasText() const override;
    bool GetText(std::string& text) const override;
    // Before the drop: a file list is offered; after it: it names an existing file.
    bool HasFiles() const override;
    bool GetFiles(std::vector<std::string>& paths) const override;
    bool GetPrivate(std::string& bytes) const override;

private:
    const wxDataFormat* TextFormat() const;

    std::vector<wxDataFormat> m_formats;
    std::map<wxString, std::string> m_bytes;
};

// Whether the data offers the format. For a file list: only when its bytes are there
// and name at least one existing regular file (folders do not count).
bool DataObjectHasFormat(const OfferedData& data, const wxDataFormat& format);

// Shows the text of a standard exception that ended a drop; the shell installs the
// program's message box. Without one the failure is written to the error output.
using DropErrorReporter = std::function<void(const std::exception& error)>;
DropErrorReporter SetDropErrorReporter(DropErrorReporter reporter);

class FDropTarget : public wxDropTarget {
public:
    // What the toolkit's drag in progress offers; tests install their own.
    class Session {
    public:
        virtual ~Session() = default;
        // The formats offered, read at enter.
        virtual void ReadFormats(OfferedData& data) = 0;
        // The bytes, read at the drop.
        virtual void ReadBytes(OfferedData& data) = 0;
        // DragKeyState bits now.
        virtual int KeyState() = 0;
    };

    // Registers itself as the window's drop target (the window owns it).
    FDropTarget(wxWindow* window, DropTargetHandler* handler);
    ~FDropTarget() override;

    // Called by the owner before it goes: the handler is never called again.
    void Revoke();
    void SetSession(std::unique_ptr<Session> session);

    // The point from screen to the window's client coordinates.
    wxPoint ToClient(wxPoint screen) const;
    // The scroll answer for a client point: 0 outside every band, 1 in a band while
    // the wait runs, else the band (2 left, 3 up, 4 right, 5 down). vertical enables
    // the top and bottom bands, horizontal the left and right ones.
    int GetScrollDirection(wxPoint point, bool vertical, bool horizontal);

    bool IsAccepting() const { return m_accepting; }

    // ---- the toolkit's notifications ----
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    // GTK announces a leave also just before a drop: the handler hears it only when
    // no drop follows before pending events run.
    void OnLeave() override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

private:
    void FinishLeave();
    void LeaveHandler();

    wxWeakRef<wxWindow> m_window;
    DropTargetHandler* m_handler;
    std::unique_ptr<Session> m_session;
    OfferedData m_offered;
    bool m_accepting = false;
    // A drop accepted by OnDrop whose data has not arrived yet.
    bool m_dropArmed = false;
    bool m_leavePending = false;
    int m_zoneAnswer = 0;
    uint32_t m_zoneStart = 0;
    uint32_t m_zoneWait = 0;
    // Lets a posted leave find out that the target has gone.
    std::shared_ptr<FDropTarget*> m_self;
};

// Effects and toolkit results, both ways.
int EffectsOfDragResult(wxDragResult result);
wxDragResult DragResultOfEffect(int effect);

// The registration a window holds: destroying it revokes the target.
class FDropTargetRegistration : public DropTargetRegistration {
public:
    FDropTargetRegistration(wxWindow* window, DropTargetHandler* handler);
    ~FDropTargetRegistration() override;
    int GetScrollZone(wxPoint point) override;
    FDropTarget* GetTarget() { return m_target; }

private:
    wxWeakRef<wxWindow> m_window;
    FDropTarget* m_target;
};
