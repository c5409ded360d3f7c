// The content classifier's file as it may be found: loaded (a file that is not one
// leaves the classifier empty), recomputed and classified against, saved, and loaded
// again: what the classifier wrote must load with the same categories.
#include "fuzz/FuzzFiles.h"
#include "routing/ZoneFilter.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    const std::string path = FuzzDir() + "/content.zf";
    const std::string copy = FuzzDir() + "/copy.zf";
    FuzzEmptyDir(FuzzDir());
    FuzzWriteFile(path, data, size);
    ZoneFilter filter;
    if (!filter.Load(path, nullptr))
        return 0;
    std::istringstream message("Subject: fuzz\n\nsome words to score\n");
    DictionaryWordEx result;
    filter.Classify(message, result);
    if (result.probabilities.size() != filter.GetCategoryCount())
        __builtin_trap();
    filter.RenameCategory("", "");  // dirty: the save writes
    if (!filter.SaveAs(copy))
        return 0;
    ZoneFilter again;
    if (!again.Load(copy, nullptr) || again.GetCategoryCount() != filter.GetCategoryCount())
        __builtin_trap();
    return 0;
}
