// Positions in the toolkit's native text controls. A control counts a line break as
// EditLineBreakWidth() positions, while the text the program reads from it holds one
// '\n' per line break. GTK's text widgets count a line break once, so there a
// position already is an index into the text and back.
#pragma once

#include <string_view>

namespace platform {

int EditLineBreakWidth();
// The index into text (the control's value) of the control position pos.
long EditPosToTextIndex(std::string_view text, long pos);
// The control position of the index into text.
long EditTextIndexToPos(std::string_view text, long index);

} // namespace platform
