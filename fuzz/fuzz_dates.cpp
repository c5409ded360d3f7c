// A crafted date text read as an RFC 822 date, alone and as the date of an mbox
// separator line in both asctime forms' positions.
#include "content/LineCopier.h"
#include "content/Rfc822Date.h"
#include "fuzz/FuzzSetup.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRegistry();
    const std::string text(reinterpret_cast<const char*>(data), size);
    AbsDate date;
    TryParseRfc822(text.c_str(), date);
    bool noDate = false;
    ParseRfc822(text.c_str(), &noDate);

    std::istringstream in("From sender@example.com " + text + "\n");
    LineCopier copier(in);
    if (copier.ReadLine()) {
        AbsDate separator;
        copier.IsMboxSeparator(true, &separator);
        copier.IsMboxSeparator(false);
    }
    return 0;
}
