// The system's mail client as a carrier of e-mail. Linux has no such common mail
// interface: mail always goes through the program's own windows and servers. The
// answer is a flag so that tests can drive the paths taken when one carries the mail.
#pragma once

class Message;

namespace MapiMgrX {

// Whether the system's mail client carries the user's mail (false unless set); the
// flag is the message properties' (IsMapiMailEnabled, content/MsgProps.h).
bool IsMapiEnabled();
// Returns the previous value.
bool SetMapiEnabled(bool enabled);
// Whether other programs can hand mail to this one: only through the same flag, as
// there is no system-wide mail interface here.
bool IsMapiAvailable();
// Hands a composed e-mail to the system's mail client; false when none takes it.
// The handler (none by default) is what tests record.
using SendHandler = bool (*)(Message& message);
SendHandler SetSendHandler(SendHandler handler);
bool SendMessage(Message& message);

} // namespace MapiMgrX
