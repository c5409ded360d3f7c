// Saving a message's parts to files, opening them with their programs and deleting
// the files saved before. Everything here runs on the user-interface thread.
#include "content/Attachment.h"
#include "content/Message.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/ProgramLaunch.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/AttachmentSaver.h"
#include "content/EncodingMgr.h"
#include "content/MimeDecoder.h"
#include "content/MimeTypes.h"
#include "content/PartDialogs.h"
#include "content/TempFileList.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "platform/ProgramLaunch.h"
#include "platform/ShellExecute.h"
#include "platform/SystemError.h"
#include "platform/UserFolders.h"
#include "settings/Params.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "store/UniqueName.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskServices.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <streambuf>

namespace partsave {

// Goes into the codes of the errors thrown here; the last number of such a code tells the place, 1
// for Attachment::WriteTo and 2 for Message::WritePart.
constexpr uint32_t kXErrorFile = 143;
constexpr uint32_t kMsgReplaceAsk = 11115;
constexpr uint32_t kMsgCannotCreate = 11117;
constexpr uint32_t kMsgCannotWrite = 11119;
constexpr uint32_t kMsgNoTempName = 11137;
constexpr uint32_t kMsgCannotStart = 11138;
constexpr uint32_t kMsgOpenDespiteErrors = 11182;
constexpr uint32_t kMsgDataGone = 11187;
constexpr uint32_t kMsgCannotDecode = 11291;
constexpr uint32_t kMsgKindOf = 11611;
constexpr uint32_t kMsgFallbackName = 10673;
constexpr uint32_t kMsgSavedNote = 10674;
// An external part's file is copied up to this size.
constexpr int64_t kMaxCopiedFile = 0x7FFFFFFF;

// Folder property bytes of the attachment page.
constexpr size_t kSaveOnLaunchOffset = 458;    // u16
constexpr size_t kReplaceStoredOffset = 594;   // u8
constexpr size_t kDupModeOffset = 596;         // u8
constexpr size_t kErrorModeOffset = 597;       // u8

// Writes into an open file and remembers the first failure.
// Seeking moves where the next bytes go: a place past the end leaves a hole.
class FileOutBuf : public std::streambuf {
public:
    // The handle is borrowed: the caller closes it, and only after this object is gone, since the
    // destructor may still write.
    explicit FileOutBuf(platform::FileHandle file) : m_file(file) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    // A failure in this last write can no longer be reported, so callers flush and read failed
    // before the object goes.
    ~FileOutBuf() override { sync(); }

    // Holds the system's code for the write that set failed; it has no meaning while failed is
    // false.
    uint32_t error = 0;
    bool failed = false;

protected:
    // Supports asking for the position and seeking from the start; other requests get -1. The
    // position includes bytes still buffered: 65536 written and 100 pending gives 65636.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (dir == std::ios_base::cur && offset == 0 && (which & std::ios_base::out))
            return pos_type(off_type(m_position + uint64_t(pptr() - pbase())));
        if (dir != std::ios_base::beg)
            return pos_type(off_type(-1));
        return seekpos(pos_type(offset), which);
    }
    // Pending bytes belong to the old place, so they are written before m_position changes. A
    // negative target or an earlier write failure refuses the seek.
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::out) || off_type(position) < 0 || sync() != 0)
            return pos_type(off_type(-1));
        m_position = uint64_t(off_type(position));
        return position;
    }
    // Called when the buffer is full. sync empties it, which makes room for the one character that
    // did not fit.
    int overflow(int c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = char(c);
            pbump(1);
        }
        // Plain c could equal eof when the call only asked for a flush, and that would be read as
        // a failure.
        return traits_type::not_eof(c);
    }
    // Writes the pending bytes at m_position and empties the buffer. After the first failure later
    // bytes are dropped without a write, so error keeps the first cause.
    int sync() override
    {
        const size_t n = size_t(pptr() - pbase());
        // Only the pointers are reset; the bytes stay in m_buffer for the write below. The count
        // has to be taken before this.
        setp(m_buffer, m_buffer + sizeof m_buffer);
        if (n == 0)
            return failed ? -1 : 0;
        size_t done = 0;
        if (!failed && !platform::WriteFileAt(m_file, m_position, m_buffer, n, &done, &error))
            failed = true;
        // Moves on by what was really written, which may be less than n when the write failed.
        m_position += done;
        return failed ? -1 : 0;
    }

private:
    platform::FileHandle m_file;
    uint64_t m_position = 0; // where the buffer's first byte goes
    char m_buffer[64 * 1024];
};

// Puts the current directory in front of a relative path. When that directory cannot be read, the
// path comes back unchanged.
std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    return error ? path : platform::FromOsPath(cwd) + "/" + path;
}

// The name without its directories.
std::string LastComponent(const std::string& name)
{
    // Both kinds of slash separate, as the name may come from another system: "a/b\c.txt" gives
    // "c.txt". A name ending in a slash gives an empty string, which callers must expect.
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The new file and its directory reach the disk before the store drops its copy of
// the data: a crash between the two must not lose both.
bool SyncSavedFile(const std::string& path)
{
    // The directory is synced only when the file was; if either fails, SavePart keeps the stored
    // data.
    return platform::SyncFileAt(path) == 0 && platform::SyncDirectoryOf(path) == 0;
}

// Opens attached messages for Attachment::Launch, which returns 1 for them while none is set.
AttachedMessageOpener g_messageOpener;

constexpr uint32_t kMsgDamagedSave = 14968; // path, faults

// A file saved by hand that decoded with errors: the log window and the error log
// get what was wrong, as they get a damaged file of a retrieval. Quietly: the user
// reads it in the box the save shows, and no task is there to retry.
void LogDamagedSave(const std::string& path, const std::string& faults)
{
    // Without a task manager nothing is logged, and the save goes on as usual.
    if (TaskMgr* tasks = TaskMgr::Find())
        tasks->Log(TLF_LOGWIN | TLF_ERRORLOG | TLF_NONFATAL | TLF_QUIET, 0, 0, ChannelKey(), std::string(), std::string(),
                   std::string(), FormatMsg(kMsgDamagedSave, path.c_str(), faults.c_str()), 0);
}

} // namespace partsave

// Returns the opener that was set before, so a caller can put it back later.
AttachedMessageOpener SetAttachedMessageOpener(AttachedMessageOpener opener)
{
    std::swap(partsave::g_messageOpener, opener);
    return opener;
}

// Reads the folder's saving choices from its property bytes. The save-on-launch value is two bytes
// wide and the others one, so the getters must match the offsets. useName is not filled here.
FolderSaveSettings GetFolderSaveSettings(const GroupPropsBase& props)
{
    FolderSaveSettings settings;
    props.GetAttachmentDir(settings.attachmentDir, true, true, false);
    settings.saveOnLaunch = props.Get16(partsave::kSaveOnLaunchOffset) != 0;
    settings.replaceStored = props.Get8(partsave::kReplaceStoredOffset) != 0;
    settings.dupMode = props.Get8(partsave::kDupModeOffset);
    settings.errorMode = props.Get8(partsave::kErrorModeOffset);
    return settings;
}

// ---- one part --------------------------------------------------------------------------

std::string Attachment::SavedNote() const
{
    // Needs path to be set, so SavePart builds the note after SaveToFile has recorded where the
    // file went.
    std::string note = FormatMsg(partsave::kMsgSavedNote, path.c_str());
    // Without the string table the path alone still tells where the file went.
    return (note.empty() ? path : note) + "\r\n";
}

// Decodes the part from the store into the file that target names. Returns 0 when the file is
// kept, 1 when this part was not saved and 2 when the user stops the whole operation. askOnError
// and errorMode carry the user's answer on to the next part; replace tells the caller whether the
// stored data may give way.
int Attachment::SaveToFile(bool several, bool temporary, bool& askOnError, int& errorMode, bool& replace,
                           UniqueName& target, BlkFile* file, uint32_t streamId, bool overwrite)
{
    using namespace partsave;
    // The store no longer holds the data of an external part, so there is nothing to decode.
    if (external)
        return 1;
    uint32_t error = 0;
    platform::FileHandle handle = platform::OpenOutputFile(target.Path(), overwrite, &error);
    if (handle == platform::kInvalidFile)
        return ShowSaveError(several, kMsgCannotCreate, target.Path(), FormatSystemError(error));
    // The file holds the name now; the reservation has done its work.
    const std::string savedPath = target.Release();

    // The file is judged as the retrieval judges a file it saves: one part of a
    // multi-part file alone is that part, and the parts go to their places.
    DecodeVerdict verdict;
    uint64_t written = 0;
    bool failed = false;
    {
        // The inner block ends the buffer's life before the handle is used directly again and
        // closed.
        FileOutBuf buffer(handle);
        std::ostream out(&buffer);
        StoreReader reader(file, streamId);
        reader.SetRange(streamId, start, length);
        DecodeOptions options;
        options.keepAlive = true;
        options.placeOutput = true;
        options.verdict = &verdict;
        // The result is not checked here: damage arrives through verdict, and write failures
        // through the buffer.
        DecodeToStream(encoding, nullptr, StoreReaderSource(reader), out, options);
        // The last bytes must be written before failed is read, or a full disk at the very end
        // would go unnoticed.
        out.flush();
        failed = buffer.failed;
        error = buffer.error;
    }
    // Each step runs only when the ones before it succeeded, so error still describes the first
    // failure when it is shown.
    if (!failed && !FinishPlacedFile(handle, verdict.layout, written, &error))
        failed = true;
    if (!failed && !platform::FlushFile(handle, &error))
        failed = true;
    platform::CloseFile(handle);
    if (failed) {
        // An incomplete file must not stay behind looking like a saved part.
        platform::DeleteFile(savedPath);
        return ShowSaveError(several, kMsgCannotWrite, savedPath, FormatSystemError(error));
    }

    int result = 0;
    if (verdict.damaged) {
        // What was wrong goes to the log and the error log as a retrieval's damage
        // does, and into the question.
        const std::string faults = DescribeDecodeFaults(verdict.faults);
        LogDamagedSave(savedPath, faults);
        bool cancelled = false;
        // Without a question the errorMode passed in decides, either a folder setting or an
        // earlier answer given for all parts.
        if (askOnError) {
            if (temporary) {
                const long style = (several ? wxYES_NO | wxCANCEL : wxYES_NO) | wxICON_QUESTION;
                const int answer = MessageBoxMsg(nullptr, style, 0, kMsgOpenDespiteErrors, savedPath.c_str());
                // For a file about to be opened there are only two outcomes: Yes keeps it, and
                // anything else removes it. Answers other than Yes and No count as Cancel.
                errorMode = answer == ID_RESULT_YES ? ATTERR_KEEP : ATTERR_DELETE;
                cancelled = answer != ID_RESULT_YES && answer != ID_RESULT_NO;
            } else if (RunDecodeErrorDlg(savedPath, faults, several, errorMode, askOnError) != ID_RESULT_OK) {
                cancelled = true;
            }
        }
        // Cancel stops the whole operation, and the file it was asked about goes with
        // it: the user did not agree to keep data that failed to decode.
        if (cancelled) {
            platform::DeleteFile(savedPath);
            replace = false;
            return 2;
        }
        // A damaged file is no full copy of the part, so the caller's wish to replace the stored
        // data is dropped unless this mode asks for it. Unknown values keep both the file and the
        // data.
        switch (errorMode) {
        case ATTERR_KEEP_AND_REPLACE:
            replace = true;
            break;
        case ATTERR_DELETE:
            platform::DeleteFile(savedPath);
            replace = false;
            result = 1;
            break;
        default:
            replace = false;
            break;
        }
    }
    // A temporary copy is not recorded, since it will not last. The size field is a signed 32-bit
    // number, so 3,000,000,000 bytes are recorded as 2,147,483,647.
    if (result == 0 && !temporary)
        SetSaved(savedPath, int32_t(std::min<uint64_t>(written, INT32_MAX)), 0);
    return result;
}

// Decides whether the part needs saving, finds a file name for it and hands over to
// Message::SavePart. Returns 0, 1 or 2 like SaveToFile; choices is shared by all parts of one
// operation, so an answer given here holds for those that follow.
int Attachment::SaveInto(Message& message, int32_t index, uint32_t locale, bool several, bool autoSave,
                         PartSaveChoices& choices, const std::string& directory, bool replace, const std::string* name)
{
    if (!IsSaveable() || external)
        return 1;
    // Tells what to do with a part saved before: 0 skips it, 1 skips it only while its file still
    // exists, and 2 saves it again.
    int overwriteMode = GetParamInt(PRM_Attachment_SaveOverwriteMode);
    // An automatic save does not repeat itself: mode 2 is lowered to 1, so a file that is still
    // there is left alone.
    if (autoSave && overwriteMode == 2)
        overwriteMode = 1;
    if (overwriteMode == 0 && !path.empty())
        return 1;
    if (overwriteMode == 1 && !path.empty() && Path::Exists(path.c_str()) == 1)
        return 1;

    const std::string own = MakeFileName(Resources::GetString(partsave::kMsgFallbackName));
    std::string fileName = own;
    if (name) {
        // A given name (a subject, say) comes from outside too: only its last
        // component counts, and the part keeps its own extension.
        const std::string given = Trim(partsave::LastComponent(Trim(*name)));
        // "." and ".." name directories and cannot be file names. A given "a/b/Holiday" becomes
        // "Holiday" plus the extension of the part's own name.
        if (!given.empty() && given != "." && given != "..")
            fileName = given + (Path(own).HasExtension() ? Path(own).GetExtension() : std::string());
    }

    auto target = std::make_unique<UniqueName>();
    // While the user is to be asked, the first try uses the test mode. Otherwise dupMode goes
    // straight to UniqueMgr, so the ATTDUP numbers must agree with its modes.
    int mode = choices.askOnDuplicate ? int(UniqueMgr::MODE_TEST) : choices.dupMode;
    bool usable = UniqueMgr::Instance().MakeUniqueName(directory, fileName, mode, *target);
    if (!usable && choices.askOnDuplicate) {
        std::string typed;
        // OK changes dupMode and askOnDuplicate inside choices; any other answer returns 2 and
        // ends the loop in SaveParts.
        if (RunDupNameErrorDlg(target->Path(), several, choices.dupMode, choices.askOnDuplicate, typed) !=
            ID_RESULT_OK)
            return 2;
        if (choices.dupMode == ATTDUP_TYPED_PATH) {
            // The dialog made the file, or the user agreed to replace it.
            target = std::make_unique<UniqueName>(typed, true);
            // This mode makes the call at the end pass overwrite as true, which is needed because
            // the file already exists. askOnDuplicate is still true here, so the next taken name
            // brings the question again.
            mode = UniqueMgr::MODE_ACCEPT;
            usable = true;
        } else {
            mode = choices.dupMode;
            // A fresh object for the second try, now with the mode the user picked. It can still
            // fail, as when only free names are allowed, and the part is then skipped.
            target = std::make_unique<UniqueName>();
            usable = UniqueMgr::Instance().MakeUniqueName(directory, fileName, mode, *target);
        }
    }
    if (!usable)
        return 1;
    return message.SavePart(index, locale, several, false, choices.askOnError, choices.errorMode, replace, *target,
                            mode == UniqueMgr::MODE_ACCEPT);
}

// Opens the part: saves it first if the folder says so, finds a program, makes sure a file exists,
// asks about risky kinds and starts the program. Returns 0 when started, 1 when not and 2 when the
// user stops everything. Without a message, name holds the path of the file to open.
int Attachment::Launch(Message* message, int32_t index, bool several, uint32_t locale,
                       const FolderSaveSettings* folder, const std::string* name, bool* saved)
{
    using namespace partsave;
    if (kind == PART_MESSAGE) {
        if (!g_messageOpener)
            return 1;
        return g_messageOpener(this->name) ? 0 : 1;
    }
    // The range index to index + 1 covers just this part. Only a 2 ends the launch; a part that
    // was not saved can still be opened from a temporary file below.
    if (message && folder && folder->saveOnLaunch) {
        PartSaveChoices choices;
        choices.dupMode = folder->dupMode;
        choices.errorMode = folder->errorMode;
        const int result = message->SaveParts(index, index + 1, locale, true, true, choices, folder->attachmentDir,
                                              folder->replaceStored, folder->useName, name ? *name : std::string());
        if (saved)
            *saved = result == 0;
        if (result == 2)
            return 2;
    }

    // Saving may have rewritten the record: read it again through the message.
    Attachment& part = message ? message->GetParts().GetAt(index) : *this;
    std::string displayName = message ? part.GetFileName() : part.name;
    const std::string contentType = part.GetContentType();
    MimeProgram program;
    const bool resolved = ResolveMimeProgram(contentType, displayName, program);
    std::string application = program.program;
    // The user names a program. Cancel gives 2, while OK without a program gives 1 and lets a
    // caller go on with other parts.
    if (!resolved) {
        std::string chosen;
        if (RunAttachNoAppDlg(contentType, displayName, several, chosen) != ID_RESULT_OK)
            return 2;
        if (chosen.empty())
            return 1;
        application = chosen;
    }
    // Compares the names without regard to ASCII case; when they match, the file is started itself
    // and not handed to a program as its argument.
    const bool fileIsProgram = !displayName.empty() && EqualsAsciiNoCase(displayName, application);

    std::string file = message ? part.path : part.name;
    bool temporary = false;
    // No usable file yet, so one is decoded from the store. That needs a message that still holds
    // the data, hence the refusal for external parts.
    if (file.empty() || Path::Exists(file.c_str()) != 1) {
        if (!message || part.external)
            return ShowSaveError(several, kMsgDataGone, file);
        TempFileList::Instance().Prune();
        const std::string directory = platform::UserTempDirectory();
        std::string tempName = part.MakeFileName("TEMP");
        // The extension comes from the part's own name, then from the program entry, and ".TMP" is
        // the last resort.
        if (!Path(tempName).HasExtension())
            tempName += program.extension.empty() ? std::string(".TMP") : program.extension;
        UniqueName holder;
        if (directory.empty() ||
            !UniqueMgr::Instance().MakeUniqueName(directory, tempName, UniqueMgr::MODE_NUMBER, holder))
            return ShowSaveError(several, kMsgNoTempName, holder.Path().empty() ? tempName : holder.Path());
        // These are local, so an answer about a damaged temporary file does not affect later
        // saves. The false passed for replace leaves the stored data in place.
        bool ask = true;
        int errorMode = ATTERR_KEEP;
        const int result = message->SavePart(index, locale, false, true, ask, errorMode, false, holder);
        if (result != 0)
            return result;
        // The reservation was released inside SaveToFile, so this relies on holder still knowing
        // its path afterwards.
        file = holder.Path();
        temporary = true;
    }
    // The started program may run in another directory, where a relative path would point
    // elsewhere.
    file = AbsolutePath(file);

    // The question comes once the file exists, so that its first bytes tell whether
    // it is a program, whatever its name and type claim.
    if (resolved && (program.needsQuery || IsExecutableKind(program.queryKey, file))) {
        std::string shown = displayName;
        // The question needs something to call the file: its name, else its description, else a
        // text made from the program kind.
        if (shown.empty())
            shown = part.description;
        if (shown.empty())
            shown = FormatMsg(kMsgKindOf, program.queryKey.c_str());
        const int answer = QueryLaunch(shown, program.queryKey, several, file);
        // No skips this part, and any other answer stops the rest. The temporary file goes now,
        // because it is not yet in TempFileList.
        if (answer != ID_RESULT_YES) {
            if (temporary)
                platform::DeleteFile(file);
            return answer == ID_RESULT_NO ? 1 : 2;
        }
    }

    std::string errorText;
    // An empty program name means that the desktop picks the program.
    if (application.empty()) {
        if (platform::ShellOpen(file) != 0)
            errorText = FormatMsg(kMsgCannotStart, file.c_str());
    } else {
        // A file that is its own program runs as itself; saved files are never
        // executable, so the start fails and says so.
        const platform::CommandArgs command =
            fileIsProgram ? platform::CommandArgs{file} : platform::BuildCommandLine(application, file, false);
        LaunchProgram(command, errorText);
    }
    // Both ways of starting report failure through errorText, so an empty text here means success.
    if (!errorText.empty()) {
        if (temporary)
            platform::DeleteFile(file);
        return ShowSaveError(several, errorText);
    }
    // The program may still be reading the file, so it cannot be deleted here. It is listed
    // instead, and only after a successful start.
    if (temporary)
        TempFileList::Instance().Add(file);
    return 0;
}

// Writes the part's data to a stream, from its file if it is external and otherwise decoded from
// the store. Failures are thrown as XError, with no message box. Bytes written before a failure
// stay in the stream, so a caller should discard the output when it catches one.
void Attachment::WriteTo(BlkFile* file, uint32_t, uint32_t streamId, std::ostream& out, const bool* stop) const
{
    using namespace partsave;
    const XErrorCode code = MakeXErrorCode(2, kXErrorFile, 1);
    if (external) {
        if (path.empty())
            throw XError(code, kMsgCannotDecode);
        uint32_t error = 0;
        platform::FileHandle handle = platform::OpenFileAlways(path, &error);
        if (handle == platform::kInvalidFile)
            throw XError(code, kMsgCannotDecode);
        std::vector<char> buffer(64 * 1024);
        int64_t left = kMaxCopiedFile;
        bool ok = true;
        // The stop flag is looked at once per block of up to 64 KB, and a null pointer means no
        // stopping. A stopped copy ends without an error, leaving the output short.
        while (left > 0 && !(stop && *stop)) {
            size_t done = 0;
            // Asking for no more than what is left keeps the total within kMaxCopiedFile.
            if (!platform::ReadFileNext(handle, buffer.data(), size_t(std::min<int64_t>(left, int64_t(buffer.size()))),
                                        &done, &error)) {
                ok = false;
                break;
            }
            if (done == 0)
                break;
            out.write(buffer.data(), std::streamsize(done));
            left -= int64_t(done);
        }
        platform::CloseFile(handle);
        // The check waits until the file is closed, so throwing does not leak the handle. It also
        // catches failed writes, which only set the stream's state.
        if (!ok || !out)
            throw XError(code, kMsgCannotDecode);
        return;
    }
    StoreReader reader(file, streamId);
    reader.SetRange(streamId, start, length);
    DecodeOptions options;
    options.cancel = stop;
    // Stricter than SaveToFile: an unclean decode is an error here, as there is nobody to ask
    // whether to keep the result.
    const bool clean = DecodeToStream(encoding, nullptr, StoreReaderSource(reader), out, options);
    if (!clean || !out)
        throw XError(code, kMsgCannotDecode);
}

// Returns whether the record changed, which tells RemoveSavedFiles to write the table. The record
// is cleared even if the file had already gone.
bool Attachment::RemoveSavedFile()
{
    if (path.empty())
        return false;
    platform::DeleteFile(path);
    path.clear();
    size = 0;
    status = 0;
    return true;
}

// ---- the message's parts ---------------------------------------------------------------

int Message::SavePart(int32_t index, uint32_t locale, bool several, bool temporary, bool& askOnError, int& errorMode,
                      bool replace, UniqueName& target, bool overwrite)
{
    (void)locale;
    if (!IsStored() || index < 0 || index >= m_parts.GetTotal())
        return 1;
    Attachment& part = m_parts.GetAt(index);
    // A copy, because SaveToFile may change it for this part while the caller's choice must hold
    // for the next one.
    bool replaceStored = replace;
    const int result = part.SaveToFile(several, temporary, askOnError, errorMode, replaceStored, target, m_store,
                                       m_streamId, overwrite);
    // A temporary copy leaves the record unchanged, so the table need not be written.
    if (result != 0 || temporary)
        return result;
    // If the file cannot be synced to disk, the stored data stays and only the new path is
    // recorded.
    if (replaceStored && m_parts.hasTable && partsave::SyncSavedFile(part.path)) {
        const std::string note = part.SavedNote();
        // Kept aside because the record is changed below, while the loop still has to compare
        // containers with the old range.
        const uint32_t oldStart = part.start;
        const uint32_t oldLength = part.length;
        ReplaceStoredRange(m_store, m_streamId, oldStart, oldLength, note.data(), uint32_t(note.size()));
        // Signed, as the note is usually shorter than the data: 60 bytes in place of 1000 gives
        // -940, so a later part at 5000 moves to 4060.
        const int64_t change = int64_t(note.size()) - int64_t(oldLength);
        auto moved = [change](uint32_t offset) { return uint32_t(int64_t(offset) + change); };
        part.external = true;
        part.length = uint32_t(note.size());
        std::vector<Attachment>& records = m_parts.Records();
        for (size_t i = 0; i < records.size(); ++i) {
            Attachment& other = records[i];
            // Records after this one begin behind the replaced range and move. An earlier one
            // changes only if it encloses the whole old range, and then its length changes while
            // its start stays.
            if (int32_t(i) > index)
                other.start = moved(other.start);
            else if (int32_t(i) < index && other.start <= oldStart && other.start + other.length >= oldStart + oldLength)
                other.length = moved(other.length);  // a container around the part
        }
        // The article's end and the table lie behind the replaced data, so both move by the same
        // amount. This must happen before the table is written.
        m_parts.articleEnd = moved(m_parts.articleEnd);
        m_parts.tableOffset = moved(m_parts.tableOffset);
    }
    // Written in either case, since the record now holds the path of the saved file.
    m_parts.SavePartTable(m_store);
    return 0;
}

// Saves the parts from first up to but not including end. Returns 0 if at least one was saved, 1
// if none was, and 2 as soon as the user stops; parts saved before that stay saved.
int Message::SaveParts(int32_t first, int32_t end, uint32_t locale, bool several, bool autoSave,
                       PartSaveChoices& choices, const std::string& directory, bool replace, bool useName,
                       const std::string& name)
{
    const int32_t count = m_parts.GetCount();
    end = end == kAllParts ? count : std::min(end, count);
    bool anySaved = false;
    bool named = false;
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        Attachment& part = m_parts.GetAt(i);
        const std::string* given = nullptr;
        // Only the first attachment in the range gets the given name, even if saving it fails. The
        // others keep their own, so they do not compete for one name.
        if (useName && !named && part.disposition == DISP_ATTACHMENT) {
            given = &name;
            named = true;
        }
        const int result = part.SaveInto(*this, i, locale, several, autoSave, choices, directory, replace, given);
        if (result == 2)
            return 2;
        anySaved = anySaved || result == 0;
    }
    return anySaved ? 0 : 1;
}

bool Message::RemoveSavedFiles(int32_t first, int32_t end)
{
    // The files a stored outgoing message names are the user's own originals, not
    // copies this program saved: they are never deleted from here.
    if (m_parts.sentForm || m_parts.sourceId == storedlayout::kComposedSource)
        return false;
    const int32_t count = m_parts.GetCount();
    end = end == kAllParts ? count : std::min(end, count);
    bool changed = false;
    // The call stands before "|| changed" on purpose: the other way round, nothing more would be
    // deleted after the first success.
    for (int32_t i = std::max(first, 0); i < end; ++i)
        changed = m_parts.GetAt(i).RemoveSavedFile() || changed;
    if (m_parts.tailCount > 0) {
        std::vector<Attachment>& records = m_parts.Records();
        // The last tailCount records are dropped, and the table then goes directly behind the
        // article.
        records.erase(records.end() - m_parts.tailCount, records.end());
        m_parts.tailCount = 0;
        m_parts.tableOffset = m_parts.articleEnd;
        changed = true;
    }
    // A message that is not in the store has no table to write; its records are changed in memory
    // only.
    if (changed && IsStored())
        m_parts.SavePartTable(m_store);
    return changed;
}

// Throws for a bad index or a message that is not stored. The null stop flag means that the
// writing cannot be interrupted.
void Message::WritePart(int32_t index, std::ostream& out, uint32_t locale)
{
    if (!IsStored() || index < 0 || index >= m_parts.GetTotal())
        throw XError(MakeXErrorCode(2, partsave::kXErrorFile, 2), partsave::kMsgCannotDecode);
    m_parts.GetAt(index).WriteTo(m_store, locale, m_streamId, out, nullptr);
}

// Opens the first part in the range that passes the filters and returns its result; later parts
// are not tried.
int Message::LaunchParts(bool all, int32_t first, int32_t end, bool several, bool inlineParts, uint32_t locale,
                         const FolderSaveSettings* folder, const std::string* name, bool* saved)
{
    const bool withInline = inlineParts && GetParamInt(PRM_Browser_LaunchInlineAttachments) != 0;
    const bool skipAlternatives = GetParamInt(PRM_Article_SkipAlternatives) != 0;
    const int32_t count = m_parts.GetCount();
    end = end == kAllParts ? count : std::min(end, count);
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        Attachment& part = m_parts.GetAt(i);
        if (!part.IsDataPart() && part.kind != PART_MESSAGE)
            continue;
        // Parts marked as alternatives are passed over when the setting says so, unless the caller
        // wants all.
        if (!all && part.alternative && skipAlternatives)
            continue;
        // Parts that are not real attachments count only when the caller and the setting both
        // allow inline parts and their disposition is DISP_ATTACHMENT.
        if (!part.IsRealAttachment() && !(withInline && part.disposition == DISP_ATTACHMENT))
            continue;
        return part.Launch(this, i, several, locale, folder, name, saved);
    }
    return 1;
}

// Opens the message's main text: the first text part that is not an attachment, or the best text
// inside a multipart whose subtype index is 2. Returns false when there is none or it could not be
// started.
bool Message::LaunchMainPart(uint32_t locale)
{
    const int32_t count = m_parts.GetCount();
    int32_t chosen = -1;
    for (int32_t i = 0; i < count && chosen < 0; ++i) {
        const Attachment& part = m_parts.GetAtConst(i);
        if (part.IsDataPart() && EncodingMgr::IsTextType(part.contentType) && part.disposition != DISP_ATTACHMENT) {
            chosen = i;
        } else if (part.kind == PART_MULTIPART && EncodingMgr::MultipartSubtypeIndex(part.contentType) == 2) {
            int32_t firstText = -1, firstHtml = -1;
            // The parts inside the multipart are the records after it with a higher level; the
            // first record at its own level or lower ends them.
            for (int32_t j = i + 1; j < count && m_parts.GetAtConst(j).level > part.level; ++j) {
                const Attachment& child = m_parts.GetAtConst(j);
                if (!child.IsDataPart() || !EncodingMgr::IsTextType(child.contentType))
                    continue;
                if (firstText < 0)
                    firstText = j;
                if (firstHtml < 0 && EqualsAsciiNoCase(EncodingMgr::GetSubtype(child.contentType), "html"))
                    firstHtml = j;
            }
            // HTML wins over other text, wherever it stands among them. With no text inside,
            // chosen stays -1 and the outer loop goes on with the next record.
            chosen = firstHtml >= 0 ? firstHtml : firstText;
        }
    }
    if (chosen < 0)
        return false;
    return m_parts.GetAt(chosen).Launch(this, chosen, false, locale, nullptr, nullptr, nullptr) == 0;
}

// Opens the listed files from first to last, both included, and returns 0 if at least one was
// opened.
int AttachmentList::Launch(int32_t first, int32_t last)
{
    // Made exclusive and cut to the list: with 10 records, 2 to 4 gives an end of 5, so three
    // files are opened and each counts as one of several.
    const int32_t end = std::min(last + 1, GetCount());
    bool opened = false;
    for (int32_t i = std::max(first, int32_t(0)); i < end; ++i)
        if (GetAt(i).Launch(nullptr, i, end - first > 1, GetAt(i).locale, nullptr, nullptr, nullptr) == 0)
            opened = true;
    return opened ? 0 : 1;
}
