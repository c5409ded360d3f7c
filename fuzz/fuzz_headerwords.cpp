// RFC 2047 words of a crafted header value decode into one line of local text.
#include "content/MimeMapRef.h"
#include "fuzz/FuzzSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRegistry();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded = DecodeHeaderWords(text);
    // Decoded words never bring a line break or a NUL of their own.
    size_t inText = 0, inDecoded = 0;
    for (char c : text)
        inText += c == '\r' || c == '\n' || c == 0;
    for (char c : decoded)
        inDecoded += c == '\r' || c == '\n' || c == 0;
    if (inDecoded > inText)
        __builtin_trap();
    MimeMapRef context;
    context.SetLocaleCharset(LocaleCharset(""), size & 1, nullptr, false);
    context.EncodeHeader(text, size & 2);
    return 0;
}
