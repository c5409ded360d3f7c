// The routing log's files as they may be found. The first byte picks the file the
// rest becomes: 0, the binary index, which loads (a damaged one, or one that does not
// list the day file's one record exactly once, is made again from the day files) so
// that every entry it lists reads back; 1, today's day file, to
// which a record is added: the day then loads and holds the record, whatever the
// file held before (a file that did not load is set aside first).
#include "content/MsgFields.h"
#include "fuzz/FuzzFiles.h"
#include "routing/log/RouterLogMgr.h"
#include "settings/XmlDoc.h"
#include "settings/XmlError.h"

#include <libxml/tree.h>

namespace {

SystemTime Noon(int day)
{
    SystemTime t;
    t.year = 2009;
    t.month = 5;
    t.day = day;
    t.hour = 12;
    return t;
}

xmlNodePtr Record(const char* id)
{
    MsgFields fields;
    fields.Add("Message-ID", id);
    fields.Add("Subject", "fuzz");
    InitXmlLibrary();
    xmlNodePtr record = xmlNewNode(nullptr, BAD_CAST "routeinfo");
    WriteRouteLogRecord(record, RLR_Outgoing, Noon(12), "0000002A", fields);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    if (size == 0)
        return 0;
    const std::string dir = FuzzDir();
    FuzzEmptyDir(dir);
    SetParamBool(PRM_EMailFilters_LogFast, true);
    RouterLogMgr log(XmlLogMgr::IdxBinary);
    log.SetLogDir(dir);
    log.SetClock([] { return Noon(12); });

    if (data[0] % 2 == 0) {
        XmlDocNodeObj day("routerlog");
        xmlAddChild(day.GetNode(), Record("<earlier@x>"));
        day.SaveAs(dir + "/RouterLog-2009-05-11.xml");
        FuzzWriteFile(dir + "/RouterLog.idx", data + 1, size - 1);
        log.LoadIdx(true);
        // The log's open counts the day's one record against the entries: whatever the
        // index held, it lists that record once.
        if (log.GetEntryCount() != 1)
            __builtin_trap();
        for (size_t i = 0; i < log.GetEntryCount(); ++i) {
            xmlNodePtr entry = log.ReadIdxEntry(i);
            if (!entry)
                __builtin_trap();
            xmlFreeNode(entry);
        }
        return 0;
    }

    const std::string path = dir + "/RouterLog-2009-05-12.xml";
    FuzzWriteFile(path, data + 1, size - 1);
    uint32_t position = 0;
    const std::string day = log.AddRecord(Record("<fuzz@x>"), &position);
    if (day != "2009-05-12")
        __builtin_trap();
    XmlDocNodeObj written;
    XmlErrorHandler errors;
    const bool loaded = written.LoadFile(path, &errors);
    SetXmlErrorFunc(nullptr);
    if (!loaded || errors.HasErrors())
        __builtin_trap();
    xmlNodePtr found = log.FindRecord("<fuzz@x>", day + ".0", false);
    if (!found)
        __builtin_trap();
    xmlFreeNode(found);
    return 0;
}
