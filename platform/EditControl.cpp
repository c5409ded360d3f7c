#include "platform/EditControl.h"

namespace platform {

int EditLineBreakWidth() { return 1; }

long EditPosToTextIndex(std::string_view, long pos) { return pos; }

long EditTextIndexToPos(std::string_view, long index) { return index; }

} // namespace platform
