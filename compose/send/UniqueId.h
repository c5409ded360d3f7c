// Unique ids for MIME boundaries, Message-ID left-hand sides and partial-message ids.
// An id is 40 characters of "0123456789abcdefghijklmnopqrstuv" made from the time, 16
// random bytes from the kernel and the tick count; it reveals nothing of the settings.
#pragma once

#include <cstdint>
#include <string>

class MsgFields;

// The right-hand side of generated Message-IDs when the setting MsgIdRHS is empty.
extern const char kDefaultMsgIdDomain[];

// Safe on any thread.
std::string MakeUniqueId(uint32_t time);
// With the current time.
std::string NewUniqueId();
// Sets "Message-ID" (as a generated value) to "<id@domain>".
void GenerateMessageId(MsgFields& fields, uint32_t time);
// Whether a message (mail or news) gets a Message-ID of ours (setting GenerateId).
bool ShouldWriteMessageId(bool mail);
