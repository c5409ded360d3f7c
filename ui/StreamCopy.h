// Stream operations that copying and reading of message data share.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// Copies up to count bytes from in to out in chunks of kStreamCopyChunk, letting
// pending events run between chunks when yield is set (so the caller must expect
// them: a cancel command among them sets the flag); stops at the end of the input and
// after a chunk that finds *cancel set.
constexpr int64_t kStreamCopyChunk = 4096;
void CopyStreamBytes(std::ostream& out, std::istream& in, bool yield, const bool* cancel, int64_t count);
// A stream in the failed state is cleared and read up to and including the next line
// end (or its end); answers the characters read, 0 for a stream that had not failed.
int64_t RecoverStreamLine(std::istream& in);
