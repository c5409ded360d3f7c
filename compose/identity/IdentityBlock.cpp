/*
 * Checks a settings block by keeping a stack of its open elements, and holds back the first save
 * after a damaged load until the settings file has been copied. Loaded sets the state, BeforeSave
 * acts on it, TakeNotice hands the result out once and TellDamagedBlock shows it; Loaded must
 * therefore run before the save it is to guard.
 */
#include "compose/identity/IdentityBlock.h"

#include "base/Format.h"
#include "base/XError.h"
#include "platform/DamagedFile.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/XmlTree.h"

#include <sstream>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/thread.h>

namespace identityblock {

constexpr uint32_t kCopyKeptMsg = 11296;
constexpr uint32_t kNoCopyMsg = 11297;

} // namespace identityblock

bool IsXmlBlockDamaged(std::string_view text)
{
    std::istringstream in{std::string(text)};
    XmlReader reader(in);
    std::vector<std::string> open;
    for (;;) {
        int token = reader.ReadText();
        if (token == XmlReader::EndOfInput)
            return !open.empty();
        if (token == XmlReader::StartTag) {
            const std::string& tag = reader.GetTag();
            if (tag.empty())
                return true;
            // A tag ending in '/' closes itself and is not pushed. A, B/, /A leaves the stack
            // empty and passes; A, B, /A fails at /A, because B is on top.
            if (tag.back() != '/')
                open.push_back(tag);
        } else if (token == XmlReader::EndTag) {
            if (open.empty() || open.back() != reader.GetTag())
                return true;
            open.pop_back();
        }
    }
}

void DamagedBlockGuard::Loaded(std::string_view tag, const std::optional<std::string>& block)
{
    m_tag = tag;
    // An absent block counts as undamaged, so a first save with no block stored needs no copy.
    m_damaged = block && IsXmlBlockDamaged(*block);
}

void DamagedBlockGuard::BeforeSave()
{
    if (!m_damaged)
        return;
    const std::string path = GetIniFilePath();
    std::string copy;
    // The throw leaves m_damaged set, so a repeated save tries the copy again instead of
    // overwriting the file.
    if (uint32_t error = platform::SetDamagedFileAside(path, &copy)) {
        std::string reason = FormatSystemError(error);
        throw XError(MakeXErrorCode(2, 159, 119), int32_t(identityblock::kNoCopyMsg),
                     FormatMsg(identityblock::kNoCopyMsg, m_tag.c_str(), path.c_str(), reason.c_str()));
    }
    m_damaged = false;
    m_notice = DamagedBlockNotice{m_tag, path, copy};
}

std::optional<DamagedBlockNotice> DamagedBlockGuard::TakeNotice() { return std::exchange(m_notice, std::nullopt); }

void TellDamagedBlock(const std::optional<DamagedBlockNotice>& notice)
{
    if (!notice)
        return;
    if (wxThread::IsMain())
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, identityblock::kCopyKeptMsg, notice->tag.c_str(),
                      notice->path.c_str(), notice->copy.c_str());
    else if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter([notice] { TellDamagedBlock(notice); });
}
