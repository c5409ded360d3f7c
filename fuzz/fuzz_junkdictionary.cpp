// The junk filter's dictionary file as it may be found: loaded through the engine (a
// file that is not a dictionary leaves it empty), saved, and loaded again: what the
// engine wrote must load.
#include "fuzz/FuzzFiles.h"
#include "junk/AnnoyFilter.h"
#include "junk/Dictionary.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    static std::ostringstream diagnostics;
    diagnostics.str(std::string());
    const std::string path = FuzzDir() + "/junk.zf";
    const std::string copy = FuzzDir() + "/copy.zf";
    FuzzEmptyDir(FuzzDir());
    FuzzWriteFile(path, data, size);
    AnnoyFilter filter;
    filter.SetDiagnosticStream(&diagnostics);
    if (!filter.LoadDictionary(path))
        return 0;
    filter.RecomputeProbabilities();
    filter.SetChanged(true);
    if (!filter.SaveDictionary(copy))
        return 0;
    AnnoyFilter again;
    again.SetDiagnosticStream(&diagnostics);
    if (!again.LoadDictionary(copy))
        __builtin_trap();
    return 0;
}
