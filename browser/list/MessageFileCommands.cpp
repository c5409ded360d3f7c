// The message list's file commands: Save As writes the selected messages into one
// file. The program links the browser folder whole, so every program with the list
// has the command.
#include "articles/ui/SaveMessages.h"
#include "browser/list/MessageListServices.h"

namespace messagefilecommands {

const bool g_saveInstalled = (GetMessageListServices().saveToMbox = SaveMessagesToFile, true);

} // namespace messagefilecommands
