/*
 * Loads and saves an XML document held as a block in the settings file. When the block does not
 * parse, KeepDamagedBlock copies its text to a separate file before a new document is started. If
 * that copy fails, m_keepBlock makes SaveAs refuse, so the only remaining text is not overwritten.
 * Load and SaveAs both take the object's lock before the global XML lock, and that order must stay
 * the same to avoid a deadlock.
 */
#include "routing/ZabHelper.h"

#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlError.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>
#include <wx/defs.h>

namespace zabhelper {

constexpr uint32_t kDamagedBlockMsg = 13891;

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Writes the text into a new file "<base>.xml" ("<base>-2.xml" ... when taken); 0
// with its path, or the errno of the failed call (nothing is left behind then).
int WriteNewCopy(const std::string& base, const std::string& text, std::string& path)
{
    int fd = -1;
    for (int n = 1; fd < 0; ++n) {
        path = base + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".xml";
        fd = ::open(platform::ToOsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a taken name leads to another try, "-2" after the plain name; any other error, or
        // the thousandth taken name, ends the search.
        if (fd < 0 && (errno != EEXIST || n >= 1000))
            return errno;
    }
    const bool ok = platform::WriteAllNext(fd, text) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink below may change errno.
    const int error = ok ? 0 : errno;
    // A close can still report a failed write, in which case the copy is not complete and is
    // removed.
    if (::close(fd) != 0 && ok) {
        const int closeError = errno;
        ::unlink(platform::ToOsPath(path).c_str());
        return closeError;
    }
    if (!ok)
        ::unlink(platform::ToOsPath(path).c_str());
    return error;
}

// Puts back the error function that was installed before the private parse.
class SavedErrorFunc {
public:
    SavedErrorFunc() : m_context(xmlGenericErrorContext), m_function(xmlGenericError) {}
    ~SavedErrorFunc() { xmlSetGenericErrorFunc(m_context, m_function); }
    SavedErrorFunc(const SavedErrorFunc&) = delete;
    SavedErrorFunc& operator=(const SavedErrorFunc&) = delete;

private:
    void* m_context;
    xmlGenericErrorFunc m_function;
};

} // namespace zabhelper

void ZabHelper::Load()
{
    XmlErrorHandler handler;
    SetXmlErrorFunc(&handler);
    if (!Load(std::string()))
        CreateNew(kRootName);
    // The handler lives in this stack frame, so it must be uninstalled before the function
    // returns.
    SetXmlErrorFunc(nullptr);
    handler.Report("XML Processing Error");
}

bool ZabHelper::Load(const std::string&)
{
    const std::optional<std::string> block = GetIniXmlBlock(kBlockTag);
    if (!block || zabhelper::IsBlank(*block))
        return false;

    CritSectLock lock(this);
    xmlDocPtr doc = nullptr;
    XmlErrorHandler parseErrors;
    {
        CritSectLock global(GetXmlGlobalLock());
        // Declared after the lock and so destroyed before it: the outer error function is back
        // while the global lock is still held.
        zabhelper::SavedErrorFunc outer;
        SetXmlErrorFunc(&parseErrors);
        // Dropping blank nodes lets xmlNodeDump indent the document afresh on saving; NONET keeps
        // the parser off the network.
        doc = xmlReadMemory(block->data(), int(block->size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    }
    // A document can come back even though errors were reported, so both are tested. xmlFreeDoc
    // accepts null.
    if (parseErrors.HasErrors() || !doc || !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        KeepDamagedBlock(*block);
        return false;
    }
    AttachDocument(doc);
    ClearModified();
    return true;
}

void ZabHelper::KeepDamagedBlock(const std::string& text)
{
    const std::string iniPath = GetIniFilePath();
    const std::string base = platform::DamagedCopyName(HomePath(kBlockTag), time(nullptr));
    std::string copy;
    if (const int error = zabhelper::WriteNewCopy(base, text, copy)) {
        // The block stays as it is rather than vanish without a copy.
        m_keepBlock = true;
        StartLog::Write("The damaged settings block " + std::string(kBlockTag) + " of " + iniPath +
                        " could not be copied to " + copy + " (" + FormatSystemError(unsigned(error)) +
                        "); it is left unchanged");
        return;
    }
    m_damagedCopy = copy;
    StartLog::Write("Damaged settings block " + std::string(kBlockTag) + " of " + iniPath + " set aside as " + copy);
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, zabhelper::kDamagedBlockMsg, iniPath.c_str(), copy.c_str());
}

bool ZabHelper::SaveAs(const std::string&)
{
    if (!GetNode() || m_keepBlock)
        return false;
    std::string text;
    {
        CritSectLock lock(this);
        CritSectLock global(GetXmlGlobalLock());
        RemoveAttr("docfilename");
        xmlBufferPtr buffer = xmlBufferCreate();
        if (!buffer)
            return false;
        // A negative length means the dump failed; it is tested only after the buffer has been
        // freed.
        const int length = xmlNodeDump(buffer, GetDocument(), GetNode(), 0, 1);
        if (length > 0)
            text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        if (length < 0)
            return false;
    }
    // Both locks are released by now, so the calls into the settings run without them.
    ReplaceForbiddenControls(text.data(), text.size());
    if (!text.empty())
        text += '\n';
    SetIniXmlBlock(kBlockTag, text);
    ClearModified();
    CommitParams();
    return true;
}
