// The out-box of the previous store format, read once when such a store is converted
// and then moved into folders:
//   "outbox.idx"  in the data directory: 16-byte records ordered by their first field
//                 (compared unsigned);
//   "outbox.dat"  beside it: a block file of 512-byte blocks without header, each
//                 message one chain (its header and body text).
//
// A record (little-endian):
//    0 u32  first block of the message in "outbox.dat" (the order key)
//    4 u16  flags: bits 0-1 the kind (0 held, 1 waiting to be sent, 2 sent); bit 2
//           says the detail bits 5-7 and the word at 10 are valid; bit 3; bit 4 mail
//           (clear for news); bit 5; bit 6 posted; bit 7 mailed; bits 8-15 the
//           message's locale id
//    6 u32  the message's date, seconds since 1970
//   10 u16  bit 0: a further flag, valid with bit 2
//   12      four bytes nobody reads
//
// A damaged out-box (a record cut short, a kind 3, a chain that does not read or
// that another record's chain shares, a missing "outbox.dat") is never dropped: what
// reads is moved, and both files are copied aside before they go.
#pragma once

#include "base/Endian.h"

#include <cstdint>
#include <string>

struct OutBoxRec {
    enum : uint16_t {
        KindMask = 0x0003,
        DetailValid = 0x0004,
        Bit3 = 0x0008,
        Mail = 0x0010,
        Bit5 = 0x0020,
        Posted = 0x0040,
        Mailed = 0x0080,
    };
    enum Kind { Held = 0, Queued = 1, Sent = 2 };

    uint8_t bytes[16];

    uint32_t FirstBlock() const { return GetLE32(bytes); }
    uint16_t Flags() const { return GetLE16(bytes + 4); }
    uint32_t Date() const { return GetLE32(bytes + 6); }
    bool ExtraFlag() const { return (GetLE16(bytes + 10) & 1) != 0; }
    int GetKind() const { return Flags() & KindMask; }
    bool IsMail() const { return (Flags() & Mail) != 0; }
    uint32_t LocaleId() const { return Flags() >> 8; }

    // The state of the message's row in its new folder: 4 held, 6 waiting, 5 sent.
    int RowState() const;
    // The index record's flags of the row (the outgoing record's bits 1, 2, 3, 7, 15).
    uint16_t RowFlags() const;

    static int Compare(const OutBoxRec& a, const OutBoxRec& b)
    {
        return a.FirstBlock() < b.FirstBlock() ? -1 : a.FirstBlock() > b.FirstBlock() ? 1 : 0;
    }
};
static_assert(sizeof(OutBoxRec) == 16);

struct OldOutboxResult {
    int moved = 0;      // messages stored into their folders
    int unreadable = 0; // records whose message could not be read
    int failed = 0;     // messages that read but could not be stored
    bool setAside = false;  // both files were copied aside
    bool removed = false;   // both files are gone
};

// Moves the messages of the old out-box in the data directory into folders: held
// ones to the folder of special role 5, waiting ones to the Outbox, sent ones to the
// folder of special role 4, each kind in record order, under a progress window. When
// every record was moved (or there was none) both files are deleted; when some could
// not be read both are copied aside first (the start log names the copies); when a
// message could not be stored both stay as they are. Nothing happens without
// "outbox.idx". dataDir may end with its separator.
OldOutboxResult ConvertOldOutBox(const std::string& dataDir);
