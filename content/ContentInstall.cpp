#include "content/ContentInstall.h"

#include "content/CharsetMgr.h"
#include "content/FontMgr.h"
#include "content/MimeDecoder.h"
#include "content/MimeTypeDialogs.h"
#include "content/MimeTypes.h"
#include "content/MsgFields.h"
#include "content/Rfc822Date.h"
#include "content/StoredMessage.h"
#include "store/FolderOpsServices.h"
#include "store/PropsServices.h"
#include "store/StoreStream.h"
#include "ui/Idle.h"

#include <wx/thread.h>

namespace contentinstall {

// The header-field table and the charset registry for the folder property records.
// A name no registered charset (with a MIME name) has is no charset.
class TableServices : public ContentServices {
public:
    std::string GetHeaderFieldName(int id) override { return MsgField::GetName(id); }
    bool HeaderFieldHasFlags(int id, uint32_t bits) override { return MsgField::HasFlags(id, bits); }
    const Charset* FindCharset(const std::string& name) override
    {
        Charset* charset = FindCharsetByName(name);
        return charset->IsNone() ? nullptr : charset;
    }
    std::string GetCharsetName(const Charset* charset) override { return ::GetCharsetName(charset); }
};

// Long copies and decodes keep the interface alive, but only on the UI thread: the
// same code also runs in tasks, where a yield must not run the UI's events.
void YieldOnUiThread()
{
    if (wxThread::IsMain())
        YieldIfNeeded();
}

} // namespace contentinstall

void InstallContentServices()
{
    static contentinstall::TableServices services;
    SetContentServices(&services);
    // The charsets, then the fonts and message locales (which register themselves
    // as the locale table of the folder records and of the charset look-ups), then the
    // MIME types, which the body parser asks while messages arrive.
    GetCharsetMgr();
    TheFontMgr();
    GetGlobalMimeMgr();
    SetLaunchQueryRunner(RunLaunchExeQuery);
    InstallStoredMessageReader();
    SetRfc822DateParser([](const std::string& text) { return ParseRfc822(text.c_str()); });
    SetCopyYieldHook(contentinstall::YieldOnUiThread);
    SetDecodeYieldHook(contentinstall::YieldOnUiThread);
}
