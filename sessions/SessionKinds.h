// The session machines of the news, SMTP and POP3 server kinds, registered with the
// server-kind table so that every new channel of those kinds runs one.
#pragma once

void RegisterSessionKinds();
