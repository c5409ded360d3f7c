/*
 * Builds the shared drag and drop settings on first use and keeps the replaceable clock behind
 * DragTickCount, which falls back to the platform's tick count while no source is installed;
 * SetDragTickSource returns the replaced one.
 */
#include "ui/dnd/DragParams.h"

#include "platform/TickCount.h"
#include "ui/DragDrop.h"

#include <utility>

namespace dragparams {

DragTickSource& TickSource()
{
    static DragTickSource source;
    return source;
}

} // namespace dragparams

DragParams::DragParams()
    : fileList("text/uri-list"), text(wxDF_UNICODETEXT), utf8Text("text/plain;charset=utf-8"),
      privateBlock(kPrivateDragFormat)
{
}

const DragParams& DragParams::Get()
{
    static const DragParams params;
    return params;
}

DragTickSource SetDragTickSource(DragTickSource source)
{
    std::swap(dragparams::TickSource(), source);
    return source;
}

uint32_t DragTickCount()
{
    const DragTickSource& source = dragparams::TickSource();
    return source ? source() : platform::GetTickCount();
}
