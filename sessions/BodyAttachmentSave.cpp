// Saving a file found in a message while it arrives: whether the folder saves its
// type, the name it is saved under, and the notice left in the text.
#include "sessions/BodyLineProcessor.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/FileNameText.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "store/GroupProps.h"
#include "store/UniqueName.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int FolderDecodeErrorAction(const GroupPropsBase& props)
{
    const int mode = props.Get8(GP_ATTACH_ERROR_MODE);
    return mode <= AttachmentSaver::DELETE_FILE ? mode : AttachmentSaver::KEEP;
}

bool AcceptsFileType(const BodyFolderSettings& settings, const std::string& fileName)
{
    // 0 saves no type, 1 every type, 2 the listed ones.
    if (settings.fileTypes != 2)
        return settings.fileTypes == 1;
    size_t dot = fileName.find_last_of("./\\");
    if (dot == std::string::npos || fileName[dot] != '.')
        return false;
    std::string extension = fileName.substr(dot + 1);
    size_t at = 0;
    const std::string& list = settings.extensions;
    while (at < list.size()) {
        size_t end = list.find_first_of(" ,\t", at);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(at, end - at);
        if (!item.empty() && item[0] == '.')
            item.erase(0, 1);
        if (!item.empty() && EqualsAsciiNoCase(item, extension))
            return true;
        at = end + 1;
    }
    return false;
}

std::string ExtractionFileName(const Attachment& entry)
{
    std::string name = entry.MakeFileName("data");
    // A file name holds at most 255 bytes on the disk, where it is UTF-8; the cut
    // falls between characters.
    constexpr size_t kMaxName = 255;
    if (platform::AnsiToUtf8(name).size() > kMaxName) {
        size_t dot = name.rfind('.');
        std::string extension = dot != std::string::npos && name.size() - dot < 32 ? name.substr(dot) : "";
        std::string base = name.substr(0, name.size() - extension.size());
        const size_t room = kMaxName - platform::AnsiToUtf8(extension).size();
        base.resize(platform::AnsiCutLength(base, room));
        while (!base.empty() && platform::AnsiToUtf8(base).size() > room)
            base.resize(platform::AnsiCutLength(base, base.size() - 1));
        name = base + extension;
    }
    return name;
}

namespace bodylineproc {
constexpr uint32_t kMsgNoFreeName = 14942;
}

std::string FormatSavedNotice(const Attachment& entry) { return entry.SavedNote(); }

void BodyTaskStreamBase::StartExtraction(int32_t index)
{
    BodyFolderSettings settings;
    Attachment& entry = m_attachments->GetAt(index);
    // The type test and the subject's extension read the name as the sender meant it.
    const std::string decoded = DecodeFileName(entry.name);
    if (!m_raw && GetFolderSettings(settings) && (m_saveAnyFileType || AcceptsFileType(settings, decoded))) {
        Attachment named = entry;
        if (settings.nameAfterSubject && !m_subject.empty()) {
            std::string last = decoded.substr(decoded.find_last_of("/\\") == std::string::npos
                                                  ? 0
                                                  : decoded.find_last_of("/\\") + 1);
            size_t dot = last.rfind('.');
            named.name = m_subject + (dot != std::string::npos && dot > 0 ? last.substr(dot) : std::string());
        }
        std::string fileName = ExtractionFileName(named);
        auto target = std::make_unique<UniqueName>();
        UniqueName temp;
        UniqueMgr& names = UniqueMgr::Instance();
        if (!names.MakeUniqueName(settings.attachmentDir, fileName, settings.uniqueMode, *target) ||
            !names.MakeUniqueName(settings.attachmentDir, "TEMP.TMP", UniqueMgr::MODE_NUMBER, temp)) {
            entry.status = 4;
            m_saveFailures.push_back({target->Path(), Resources::GetString(bodylineproc::kMsgNoFreeName)});
        } else {
            // Created here and only here: never through a link planted under the name,
            // never readable by others, never executable. Read back when one part
            // given alone moves to the start of its file.
            int fd = ::open(platform::ToOsPath(temp.Path()).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const int error = errno;
            std::string tempPath = temp.Release();
            if (fd < 0) {
                entry.status = 1;
                m_saveFailures.push_back({target->Path(), FormatSystemError(unsigned(error))});
            } else {
                m_extraction = std::make_unique<AttachmentSaver>(entry, std::move(target), tempPath, fd,
                                                                 settings.decodeErrorAction, settings.removeSavedText,
                                                                 JoinsParts());
            }
        }
    }
    m_subject.clear();
}
