// The head of a stored message as the store needs it: the texts of the message's
// index line and whether a body follows. The layouts of stored messages belong to the
// message-content layer, which installs the reader at start-up.
#pragma once

#include <cstdint>
#include <string>

class BlkFile;

struct StoredHeader {
    // The chain begins with a readable index line.
    bool parsed = false;
    std::string subject;
    std::string author;
    std::string msgId;
    std::string refs;
    // The server and cross-post locations text.
    std::string servers;
    bool hasBody = false;
    uint32_t bodySize = 0;
    // Section lines read after the index line.
    uint32_t sections = 0;
};

// Fills the header from the record's chain; leaves it unparsed when the chain holds no
// stored message.
using StoredHeaderReader = void (*)(BlkFile& file, uint32_t firstBlock, StoredHeader& out);

// Installs the reader and returns the previous one.
StoredHeaderReader SetStoredHeaderReader(StoredHeaderReader reader);

// Reads through the installed reader; without one the header stays unparsed.
void ReadStoredHeader(BlkFile& file, uint32_t firstBlock, StoredHeader& out);
