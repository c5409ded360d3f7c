// Drag and drop between the program's windows and with other programs: what a drop
// offers, the handler a window implements to take drops, and the hooks through which
// the drop target of a window is made and a drag out of a window is run. The drop
// target itself (the toolkit's target, its scroll zones and formats) is installed by
// the code that owns it; until then no window takes drops.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxDataObject;
class wxWindow;

// The state of the keys and buttons during a drag.
enum DragKeyState : int {
    DRAGKEY_LBUTTON = 1,
    DRAGKEY_RBUTTON = 2,
    DRAGKEY_SHIFT = 4,
    DRAGKEY_CONTROL = 8,
};

// What a drop does to the data; DROPEFFECT_SCROLL is added while the target scrolls.
enum DropEffect : int {
    DROPEFFECT_NONE = 0,
    DROPEFFECT_COPY = 1,
    DROPEFFECT_MOVE = 2,
    DROPEFFECT_LINK = 4,
    DROPEFFECT_SCROLL = 0x40000000,
};

// The program's own data format: every drag out of the program's text windows offers
// it. It carries a per-process serial number only, never a pointer or a position: the
// receiver compares the serial with the record the drag source keeps.
constexpr char kPrivateDragFormat[] = "application/x-QuarnPelboMsg";

// The scroll zones of a drop target: a band inside each edge.
enum DropScrollZone { DROPZONE_NONE = 0, DROPZONE_WAITING = 1, DROPZONE_LEFT = 2, DROPZONE_TOP = 3,
                      DROPZONE_RIGHT = 4, DROPZONE_BOTTOM = 5 };

// The data a drag offers, read by the window it is dropped on.
class DropData {
public:
    virtual ~DropData() = default;
    virtual bool HasText() const = 0;
    // The text in the ANSI code page; false when it cannot be read.
    virtual bool GetText(std::string& text) const = 0;
    // True only when the file list is not empty.
    virtual bool HasFiles() const = 0;
    virtual bool GetFiles(std::vector<std::string>& paths) const = 0;
    // The bytes offered under kPrivateDragFormat; false when it is not offered.
    virtual bool GetPrivate(std::string& bytes) const = 0;
};

// What a window does while something is dragged over it; points are client
// coordinates (the toolkit delivers them so), key states DragKeyState bits, effects
// DropEffect bits (in: allowed, out: chosen). The drop target calls OnOver, OnLeave and
// OnDrop only inside a drag whose OnEnter answered true, and exactly one OnLeave or
// OnDrop for each such OnEnter.
class DropTargetHandler {
public:
    virtual ~DropTargetHandler() = default;
    // True when the window takes the drag; it sets the effect.
    virtual bool OnEnter(const DropData& data, int keyState, wxPoint point, int& effect) = 0;
    virtual void OnOver(int keyState, wxPoint point, int& effect) = 0;
    // The drag left the window or was cancelled.
    virtual void OnLeave() {}
    // True when the drop was carried out; it sets the final effect.
    virtual bool OnDrop(const DropData& data, int keyState, wxPoint point, int& effect) = 0;
};

// A window's registration as a drop target; destroying it revokes it.
class DropTargetRegistration {
public:
    virtual ~DropTargetRegistration() = default;
    // The scroll zone the point lies in (DropScrollZone), timed by the target.
    virtual int GetScrollZone(wxPoint point) = 0;
};

using DropTargetFactory =
    std::function<std::unique_ptr<DropTargetRegistration>(wxWindow* window, DropTargetHandler* handler)>;
// Installs what registers drop targets; returns the previous one (tests restore it).
DropTargetFactory SetDropTargetFactory(DropTargetFactory factory);
// The window's registration, or null when no factory is installed.
std::unique_ptr<DropTargetRegistration> RegisterDropTarget(wxWindow* window, DropTargetHandler* handler);

// Runs a drag of the data out of the window: answers the effect the drop chose
// (DROPEFFECT_NONE when it was cancelled). The default runs the toolkit's drop source.
using DragRunner = std::function<int(wxWindow* window, wxDataObject& data, int allowedEffects)>;
DragRunner SetDragRunner(DragRunner runner);
int RunDrag(wxWindow* window, wxDataObject& data, int allowedEffects);
// The data of the drag this process runs now (inside RunDrag), else null. A drop
// target of the program reads it directly: the toolkit hands a drop target only one
// of the offered formats.
wxDataObject* GetRunningDragData();
