/*
 * Builds 40-character ids by packing the time, kernel random bytes, the tick count and a call
 * counter into 25 bytes and writing them in base 32. GenerateMessageId wraps such an id in a
 * Message-ID field, and ShouldWriteMessageId decides from the settings whether a message gets one.
 */
#include "compose/send/UniqueId.h"

#include "base/Format.h"
#include "content/MsgFields.h"
#include "platform/TickCount.h"
#include "settings/Params.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <sys/random.h>

const char kDefaultMsgIdDomain[] = "pelbo.invalid";

namespace uniqueid {

constexpr char kIdAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
std::atomic<uint32_t> g_calls{0};

void PutLe32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The kernel's random bytes: nothing of the user's settings goes into an id that
// every message and boundary publishes.
void RandomBytes(unsigned char* out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from done until the buffer is full.
        ssize_t n = getrandom(out + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("getrandom failed");
        }
        done += size_t(n);
    }
}

} // namespace uniqueid

std::string MakeUniqueId(uint32_t time)
{
    using namespace uniqueid;
    unsigned char value[25];
    PutLe32(value, time);
    RandomBytes(value + 4, 16);
    PutLe32(value + 20, platform::GetTickCount() / 4);
    // The counter's low byte changes with each call, so this byte differs between neighbouring
    // ids.
    value[24] = uint8_t(g_calls.fetch_add(1, std::memory_order_relaxed));

    std::string id(40, '0');
    char* out = id.data();
    // Five bytes make 40 bits, which is eight digits of five bits, lowest first: the bytes 1, 0,
    // 0, 0, 0 become "10000000".
    for (int group = 0; group < 5; ++group) {
        uint64_t bits = 0;
        for (int i = 4; i >= 0; --i)
            bits = bits << 8 | value[group * 5 + i];
        for (int k = 0; k < 8; ++k, bits >>= 5)
            *out++ = kIdAlphabet[bits & 31];
    }
    return id;
}

std::string NewUniqueId() { return MakeUniqueId(uint32_t(::time(nullptr))); }

void GenerateMessageId(MsgFields& fields, uint32_t time)
{
    std::string rhs = GetParamString(PRM_Message_MsgIdRHS);
    if (rhs.empty())
        rhs = kDefaultMsgIdDomain;
    fields.Set(MsgField::MessageId, FormatStr("<%.200s@%.200s>", MakeUniqueId(time).c_str(), rhs.c_str()), 4);
}

bool ShouldWriteMessageId(bool mail)
{
    switch (GetParamInt(PRM_Message_GenerateId)) {
    case 0: return false;
    case 1: return true;
    default: return GetParamInt(mail ? PRM_Message_MailIdFormat : PRM_Message_NewsIdFormat) != 2;
    }
}
