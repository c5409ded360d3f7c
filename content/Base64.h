// Base64 of the standard alphabet (RFC 2045) in one piece, without line breaks: the
// tokens of a SASL log-in, and whatever else wants a short value encoded whole.
// Decoding of message parts is the transfer decoders' (MimeDecoder.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The alphabet, and the value of one of its characters (-1 for any other).
extern const char kBase64Alphabet[65];
int Base64Value(unsigned char c);

std::string EncodeBase64(const void* data, size_t count);
// The same into `out`, which holds (count + 2) / 3 * 4 bytes; the bytes written.
size_t EncodeBase64To(const void* data, size_t count, char* out);
std::string EncodeBase64(const std::string& text);
// Base64 in lines of 76 characters (57 bytes), each ended by CR LF, the last one
// shorter where the bytes end, into `out`, which holds (count + 56) / 57 * 78 bytes;
// the bytes written.
size_t EncodeBase64Lines(const void* data, size_t count, char* out);
// A short value in one piece (a server's challenge): characters outside the alphabet
// are skipped, decoding stops at the first '='.
std::string DecodeBase64Text(const std::string& text);

// The vector encoders of whole groups this processor runs, the fastest first (the one
// EncodeBase64To takes): each encodes groups of three from the front of `count` bytes
// and returns the bytes it took, which may be none.
struct Base64BlockKernel {
    const char* name;
    size_t (*encode)(const unsigned char* data, size_t count, char* out);
};
std::vector<Base64BlockKernel> Base64BlockKernels();
