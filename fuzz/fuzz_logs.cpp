// errorlog.xml and tasklog.xml as they may be found (another program or an older run
// wrote them, or a crash cut them): the log loads, indexes its items, gives every row
// back, takes a new item and gives it back as the newest row.
#include "fuzz/FuzzFiles.h"
#include "settings/XmlTree.h"
#include "tasks/LogFile.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    if (size < 1)
        return 0;
    FuzzEmptyDir(FuzzDir());
    const bool errors = data[0] & 1;
    const std::string path = FuzzDir() + (errors ? "/errorlog.xml" : "/tasklog.xml");
    FuzzWriteFile(path, data + 1, size - 1);
    std::unique_ptr<LogFile> log;
    if (errors)
        log = std::make_unique<ErrorLogFile>();
    else
        log = std::make_unique<TaskLogFile>();
    log->SetPath(path);
    log->Load();
    const int32_t count = log->GetCount();
    for (int32_t row = 0; row < count && row < 300; ++row) {
        XmlElement element;
        log->ReadItem(row, element);
    }
    for (int32_t row = count - 1; row >= 0 && row >= count - 70; --row) {
        XmlElement element;
        log->ReadItem(row, element);
    }
    // A log that took the item gives it back as the newest row.
    const int32_t before = log->GetItemCount();
    log->Append("<taskuid>1.2</taskuid><task>fuzz</task>");
    XmlElement newest;
    if (log->GetItemCount() == before + 1 && (!log->ReadItem(0, newest) || newest.GetAttr("task") != "fuzz"))
        __builtin_trap();
    log->Close();
    return 0;
}
