#include "base/Uuid.h"

#include "base/Endian.h"
#include "base/Format.h"
#include "base/Md5.h"
#include "platform/TickCount.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace uuid {

// 16 random bytes from the system; false when the source cannot deliver them.
bool RandomBytes(uint8_t (&bytes)[16])
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < sizeof bytes) {
        ssize_t got = read(fd, bytes + done, sizeof bytes - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
    return done == sizeof bytes;
}

void MakeVersion4(uint8_t (&bytes)[16])
{
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
}

std::atomic<uint32_t> g_uniqueCount{0};

} // namespace uuid

std::string NewUuidString()
{
    uint8_t b[16];
    if (!uuid::RandomBytes(b))
        return MakeTimeUniqueText();
    uuid::MakeVersion4(b);
    return Format("%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                  b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

UuidRecord NewUuid()
{
    uint8_t b[16] = {};
    if (!uuid::RandomBytes(b)) {
        // Never an all-zero record: the digest of a unique text.
        Md5 digest(MakeTimeUniqueText());
        memcpy(b, digest.Final().data(), sizeof b);
    }
    uuid::MakeVersion4(b);
    // The record in the layout of the string form's fields: the first field as a
    // number, the second (low half) and third (high half) together, and the last
    // eight bytes as they are, read as two little-endian words.
    UuidRecord record;
    record.data[0] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    record.data[1] = (uint32_t(b[4]) << 8 | b[5]) | (uint32_t(b[6]) << 8 | b[7]) << 16;
    record.data[2] = GetLE32(b + 8);
    record.data[3] = GetLE32(b + 12);
    return record;
}

std::string EncodeUniqueIdBytes(const uint8_t (&bytes)[25])
{
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
    std::string text;
    text.reserve(40);
    for (size_t group = 0; group < 25; group += 5) {
        uint64_t value = 0;
        for (size_t i = 0; i < 5; ++i)
            value |= uint64_t(bytes[group + i]) << (8 * i);
        for (int i = 0; i < 8; ++i, value >>= 5)
            text += kAlphabet[value & 31];
    }
    return text;
}

std::string MakeTimeUniqueText()
{
    uint32_t now = uint32_t(time(nullptr));
    uint32_t count = ++uuid::g_uniqueCount;
    uint32_t tick = platform::GetTickCount();

    Md5 md5;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    md5.Update(host, uint32_t(strlen(host)));
    std::string machine = Format("%ld|%ld|%ld", long(gethostid()), long(getpid()), long(getuid()));
    md5.Update(machine.data(), uint32_t(machine.size()));
    md5.Update(&count, sizeof count);
    md5.Update(&now, sizeof now);
    md5.Update(&tick, sizeof tick);
    const Md5::Digest& digest = md5.Final();

    uint8_t bytes[25] = {};
    PutLE32(bytes, now);
    memcpy(bytes + 4, digest.data(), digest.size());
    PutLE32(bytes + 20, tick / 4);
    bytes[24] = uint8_t(count);
    return EncodeUniqueIdBytes(bytes);
}
