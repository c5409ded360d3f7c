// Reading the head of a stored message. A stored message is a block chain in one of
// two layouts:
//   indexed  a 32-byte lead (u16 0x1900 at 0; at 6 the u16 length of the index-line
//            area that starts at 32; at 8 the u32 end of the article text; at 12 the
//            u32 start of the article), the index line and its section lines, the
//            article, then the part table;
//   plain    the index line, then the article text to the end of the chain.
// The index line's short form is TAB-separated: Subject, Author, Message-ID,
// References, Sections, Locations (and, in old records, an old group).
#pragma once

#include <cstdint>
#include <string>

class BlkFile;
class MsgFields;
struct StoredHeader;

// Fills the header from the chain: the index line's texts, whether the article
// follows and its size, and how many section lines were read. The header stays
// unparsed when the chain holds no index line.
void ReadStoredMessageHeader(BlkFile& file, uint32_t firstBlock, StoredHeader& out);
// The same, and the article's header fields when it has one.
void ReadStoredMessage(BlkFile& file, uint32_t firstBlock, StoredHeader& out, MsgFields& fields);

// The head lines exactly as stored (the index line and its section lines, without
// the indexed layout's lead), for a message rewritten without its body. False when
// the chain holds no index line or cannot be read.
bool ReadStoredHeadLines(BlkFile& file, uint32_t firstBlock, StoredHeader& out, std::string& lines);

// Makes the store read message heads through ReadStoredMessageHeader (start-up).
void InstallStoredMessageReader();
