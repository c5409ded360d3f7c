// The message list's Export NZB File... (the list and the message pane call it
// through MessageListServices), installed when the library links.
#include "browser/list/MessageListServices.h"
#include "browser/nzb/NzbExport.h"

namespace nzbservices {

struct Registration {
    Registration() { GetMessageListServices().exportNzb = &ExportNzb; }
} g_registration;

} // namespace nzbservices
