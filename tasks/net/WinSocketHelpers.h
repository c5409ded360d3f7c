// Helpers the two files of WinSocket share: WinSocket.cpp (set-up, look-ups,
// connecting, starting operations, closing) and WinSocketIo.cpp (readiness, events,
// receiving and sending). Included by those two only.
#pragma once

#include "base/Format.h"
#include "base/XError.h"
#include "tasks/net/WinSocket.h"

#include <cstddef>
#include <cstdint>

namespace wsocket {

constexpr uint32_t kSourceFile = 207;

void Trace(const char* format, ...) PELBO_PRINTF(1, 2);

// The exception being handled, when it is no XError, as the XError that OnError
// takes: raw is the message being handled, type its kind (0 real, 1 kick or posted
// message, 2 watchdog or tick).
XError ForeignError(uint32_t raw, int type);

// The bytes of a block of n that the receiver took after it declined more.
size_t TakenOf(const WinSockReceiver* receiver, size_t n);

} // namespace wsocket
