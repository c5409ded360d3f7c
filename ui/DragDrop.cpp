/*
 * Keeps the process-wide drop target factory, drag runner and running drag data, each in a
 * function-local static that is built on first use. RunDrag publishes its data for
 * GetRunningDragData, then hands the drag to the installed runner, by default the toolkit's drop
 * source.
 */
#include "ui/DragDrop.h"

#include <wx/dnd.h>
#include <wx/window.h>

namespace dragdrop {

DropTargetFactory& Factory()
{
    static DropTargetFactory factory;
    return factory;
}

int RunToolkitDrag(wxWindow* window, wxDataObject& data, int allowedEffects)
{
    wxDropSource source(data, window);
    // Only the move bit counts: copy and move (3) gives wxDrag_AllowMove, copy and link (5) gives
    // wxDrag_CopyOnly.
    const int flags = (allowedEffects & DROPEFFECT_MOVE) ? wxDrag_AllowMove : wxDrag_CopyOnly;
    switch (source.DoDragDrop(flags)) {
    case wxDragCopy:
        return DROPEFFECT_COPY;
    case wxDragMove:
        return DROPEFFECT_MOVE;
    case wxDragLink:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

DragRunner& Runner()
{
    static DragRunner runner = RunToolkitDrag;
    return runner;
}

wxDataObject*& Running()
{
    static wxDataObject* running = nullptr;
    return running;
}

} // namespace dragdrop

DropTargetFactory SetDropTargetFactory(DropTargetFactory factory)
{
    DropTargetFactory previous = std::move(dragdrop::Factory());
    dragdrop::Factory() = std::move(factory);
    return previous;
}

std::unique_ptr<DropTargetRegistration> RegisterDropTarget(wxWindow* window, DropTargetHandler* handler)
{
    const DropTargetFactory& factory = dragdrop::Factory();
    return factory ? factory(window, handler) : nullptr;
}

DragRunner SetDragRunner(DragRunner runner)
{
    DragRunner previous = std::move(dragdrop::Runner());
    // An empty runner brings back the default, so RunDrag can call Runner() without a check.
    dragdrop::Runner() = runner ? std::move(runner) : DragRunner(dragdrop::RunToolkitDrag);
    return previous;
}

int RunDrag(wxWindow* window, wxDataObject& data, int allowedEffects)
{
    // The destructor restores the earlier pointer on return or exception, so a nested drag gives
    // the outer one its data back. The pointer is borrowed, not owned.
    struct Running {
        wxDataObject* previous;
        explicit Running(wxDataObject* data) : previous(dragdrop::Running()) { dragdrop::Running() = data; }
        ~Running() { dragdrop::Running() = previous; }
    } running(&data);
    return dragdrop::Runner()(window, data, allowedEffects);
}

wxDataObject* GetRunningDragData()
{
    return dragdrop::Running();
}
