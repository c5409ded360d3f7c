/*
 * Keeps the user's signatures as one master list and gives callers copies, names and texts from
 * it. SignatureMgrX goes through WithMaster, which runs a piece of work on the list under the lock
 * and passes on whether a save took place. The text of a file signature stays pending in memory
 * until Save, where PrepareForSave writes it to the file before the XML block is built. Without a
 * block, the constructor fills the list from SIG.DAT and saves it at once.
 */
#include "compose/identity/Signatures.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/XError.h"
#include "compose/identity/IdentityLock.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "platform/UserFiles.h"
#include "settings/DataMove.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

namespace signatures {

constexpr const char* kBlockTag = "Signatures";
// HasPendingText and GetPendingText spell this name out as a literal, so it has to change there
// too.
constexpr const char* kPendingValue = "FB";
constexpr uint32_t kWriteFailedMsg = 11299;

// Longest byte run that can hold kMaxSignatureFileChars characters (each a CR LF
// pair at worst), and one more to see whether a final CR is the first half of one.
constexpr size_t kHeadBytes = 2 * kMaxSignatureFileChars + 1;

IdentityList<MasterSignatures> g_master;

// Turns each lone CR, lone LF and CR LF pair into CR LF: "a\rb\n" becomes "a\r\nb\r\n". A last
// line without a line end gets none.
std::string TextEndingInCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace signatures

// ---- reading a signature file ----------------------------------------------------

bool ReadSignatureFile(const std::string& path, std::string& text)
{
    text.clear();
    std::string head;
    uint32_t error = 0;
    if (!platform::ReadUserFileHead(path, signatures::kHeadBytes, head, &error))
        return false;
    // Characters as a text-mode read counts them, then cut at the first NUL or Ctrl-Z.
    size_t end = 0;
    // Each pass takes one character, two bytes for a pair: "ab\r\n" gives end 4 after three
    // passes. The limit therefore counts characters while end counts bytes.
    for (size_t chars = 0; end < head.size() && chars < kMaxSignatureFileChars; ++chars)
        end += head[end] == '\r' && end + 1 < head.size() && head[end + 1] == '\n' ? 2 : 1;
    std::string_view taken(head.data(), end);
    // The explicit length 2 is needed because a view made from the bare literal would stop at its
    // leading NUL and search for nothing.
    size_t stop = taken.find_first_of(std::string_view("\0\x1A", 2));
    if (stop != std::string_view::npos)
        taken = taken.substr(0, stop);
    text = signatures::TextEndingInCrLf(taken);
    return true;
}

// ---- Signature ---------------------------------------------------------------------

std::string Signature::GetText(int* kind) { return GetTextFor(GetFile(), kind); }

// The kind and the text are found separately: the kind tells the file's state on disk, while a
// pending text wins over the file's content. A missing file can thus give SIGTEXT_MISSING_FILE
// together with a text. An empty path drops the pending text, even if the signature names a file.
std::string Signature::GetTextFor(const std::string& path, int* kind)
{
    int found = SIGTEXT_BODY;
    std::string text;
    if (path.empty()) {
        RemoveValue(signatures::kPendingValue);
        text = GetBody();
    } else {
        switch (platform::GetUserFileAccess(path)) {
        case platform::UserFileAccess::Writable:
            found = SIGTEXT_FILE;
            break;
        case platform::UserFileAccess::ReadOnly:
            found = SIGTEXT_READONLY_FILE;
            break;
        case platform::UserFileAccess::Missing:
            found = SIGTEXT_MISSING_FILE;
            break;
        }
        // File names are case-sensitive here: another spelling is another file.
        if (HasPendingText() && path == GetFile()) {
            text = GetPendingText();
        } else if (!ReadSignatureFile(path, text)) {
            RemoveValue(signatures::kPendingValue);
            text.clear();
        }
    }
    if (kind)
        *kind = found;
    return text;
}

bool Signature::SetText(std::string_view text, const std::string& path)
{
    if (path.empty()) {
        RemoveValue(signatures::kPendingValue);
        SetString("Body", text);
        SetString("File", "");
        return true;
    }
    if (Path::Exists(path.c_str()) == 1) {
        // "Body" may still be filled here. PrepareForSave removes it, because "File" is now set.
        SetString(signatures::kPendingValue, text);
        SetString("File", path);
        return true;
    }
    RemoveValue(signatures::kPendingValue);
    return false;
}

// A file that cannot be read is not written, and its pending text is dropped as well. The
// comparison is with text whose line ends are CR LF, so a pending "a\nb" counts as changed even if
// the file holds just that.
void Signature::PrepareForSave()
{
    const std::string file = GetFile();
    if (!file.empty() && HasPendingText()) {
        const std::string pending = GetPendingText();
        std::string current;
        // An unchanged text leaves the file alone (and its time stamp).
        if (ReadSignatureFile(file, current) && current != pending) {
            if (uint32_t error = platform::RewriteUserFile(file, pending)) {
                std::string reason = FormatSystemError(error);
                // The throw comes before the pending text is removed, so the edit stays in memory
                // and a later save can try again.
                throw XError(MakeXErrorCode(2, 159, 118), int32_t(signatures::kWriteFailedMsg),
                             FormatMsg(signatures::kWriteFailedMsg, file.c_str(), reason.c_str()));
            }
        }
    }
    RemoveValue(signatures::kPendingValue);
    // One of the two values goes in either case, which keeps the rule that the block never holds
    // both.
    RemoveValue(file.empty() ? "File" : "Body");
}

// ---- the lists --------------------------------------------------------------------

Signature Signatures::AddSignature(std::string_view name, std::string_view body, std::string_view file)
{
    Signature signature = AddItem();
    signature.SetName(name);
    signature.SetString("Body", body);
    signature.SetString("File", file);
    return signature;
}

// Save and ReplaceFilePrefix change the list through these items, so they have to refer to its own
// elements rather than to copies.
std::vector<Signature> Signatures::List()
{
    std::vector<Signature> list;
    XmlElement::Children& children = GetRoot().GetChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->GetName() == GetItemTag())
            list.push_back(GetItem(it));
    }
    return list;
}

std::vector<SigDatRecord> SigDatImport(const std::string& path)
{
    std::vector<SigDatRecord> records;
    std::ifstream in(platform::ToOsPath(path), std::ios::binary);
    if (!in)
        return records;
    // Names compare without case; the first record of a name stays.
    auto less = [](const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) < 0; };
    std::map<std::string, bool, decltype(less)> seen(less);
    LineCopier lines(in);
    for (;;) {
        SigDatRecord record;
        bool any = false;
        int id;
        // Headers end at BodyStart, or at TextEnd if the data stops before a body. The latter
        // still gives a record from the headers read so far.
        while ((id = lines.NextLine()) != MsgField::BodyStart && id != MsgField::TextEnd) {
            any = true;
            if (id == MsgField::Signature)
                record.name = lines.ReadHeaderField(0);
            else if (id == MsgField::Signature + 1)
                record.file = lines.ReadHeaderField(0);
        }
        if (id == MsgField::BodyStart) {
            any = true;
            const char* text = nullptr;
            size_t length = 0;
            while (lines.NextRawLine(&text, &length)) {
                std::string_view line(text, length);
                if (line == ".")
                    break;
                // A body line ".." was stored for "." and one leading dot comes off. The test for
                // the closing "." must come first, on the line as it was read.
                if (!line.empty() && line[0] == '.')
                    line.remove_prefix(1);
                record.body.append(line);
                record.body += "\r\n";
            }
            // Drops the line end added after the last line: "a" and "b" give "a\r\nb". An empty
            // body has nothing to cut.
            if (record.body.size() >= 2)
                record.body.resize(record.body.size() - 2);
        }
        // A pass that met neither a header nor a body means the data is used up.
        if (!any)
            break;
        // The name is tested first, so nameless records never enter the map. After "Work", a
        // record "WORK" is dropped.
        if (!record.name.empty() && seen.emplace(record.name, true).second)
            records.push_back(std::move(record));
        if (id == MsgField::TextEnd || in.bad())
            break;
        lines.Reset();
    }
    return records;
}

MasterSignatures::MasterSignatures()
{
    std::optional<std::string> block = GetIniXmlBlock(signatures::kBlockTag);
    damage.Loaded(signatures::kBlockTag, block);
    if (block) {
        Load(block->c_str());
    } else {
        for (SigDatRecord& record : SigDatImport(HomePath("SIG.DAT")))
            AddSignature(record.name, record.body, record.file);
        // From now on the block exists (empty when there was nothing to import), so
        // the import never runs again.
        Save();
        importSaved = true;
    }
    // The counter is kept apart from the block, which alone cannot show that a higher uid was once
    // given out.
    UpdateNextUid(uint32_t(GetParamInt(PRM_Uids_NextSignatureUid)));
}

// The order matters: the damaged block is kept before it is overwritten, and pending texts are
// removed before Write would put them into the block. If PrepareForSave throws, block and counter
// stay as stored, though files of earlier signatures may already be rewritten.
void MasterSignatures::Save()
{
    damage.BeforeSave();
    for (Signature& signature : List())
        signature.PrepareForSave();
    std::ostringstream text;
    Write(text);
    SetIniXmlBlock(signatures::kBlockTag, text.str());
    SetParamInt(PRM_Uids_NextSignatureUid, int32_t(GetNextUid()));
    MarkParamModified(PRM_Notify_Signatures);
}

// ---- the manager -------------------------------------------------------------------

namespace signatures {

// Runs fn on the master list under the lock; commits what a save left after that.
template <class F>
auto WithMaster(F&& fn)
{
    return g_master.Run([&](MasterSignatures& master, bool& saved) {
        // Clearing the flag while reading it reports the import's save just once. It happens
        // before fn, so a first call that only reads still gets the import committed.
        if (std::exchange(master.importSaved, false))
            saved = true;
        return fn(master, saved);
    });
}

} // namespace signatures

void SignatureMgrX::GetSignatures(Signatures& out)
{
    signatures::WithMaster([&](MasterSignatures& master, bool&) { out.CopyFrom(master); });
}

void SignatureMgrX::SetSignatures(const Signatures& list)
{
    signatures::WithMaster([&](MasterSignatures& master, bool& saved) {
        if (master.IsEqual(list))
            return;
        master.CopyFrom(list);
        master.Save();
        // Set after Save has returned, so a save that throws asks for no commit from here.
        saved = true;
    });
}

uint32_t SignatureMgrX::FindUidByName(std::string_view name)
{
    return signatures::WithMaster([&](MasterSignatures& master, bool&) { return master.GetUidByName(name); });
}

bool SignatureMgrX::HasSignature(uint32_t uid)
{
    return signatures::WithMaster(
        [&](MasterSignatures& master, bool&) { return uid != 0 && master.FindByUid(uid) != master.End(); });
}

std::string SignatureMgrX::GetSignatureText(uint32_t uid)
{
    return signatures::WithMaster([&](MasterSignatures& master, bool&) {
        // GetText may drop a pending text from the master list when its file cannot be read. That
        // changes memory only, as saved is left alone.
        Signature signature = master.GetItemByUid(uid);
        return uid != 0 && signature.IsValid() ? signature.GetText() : std::string();
    });
}

std::string SignatureMgrX::GetSignatureName(uint32_t uid)
{
    return signatures::WithMaster(
        [&](MasterSignatures& master, bool&) { return uid != 0 ? master.GetNameByUid(uid) : std::string(); });
}

// With "/home/a/sig" moved to "/home/b/sig", "/home/a/sig/work.sig" becomes
// "/home/b/sig/work.sig". One save follows the whole loop, and it compares any pending text with
// the file at the new path.
bool SignatureMgrX::ReplaceFilePrefix(const std::string& oldPrefix, const std::string& newPrefix)
{
    return signatures::WithMaster([&](MasterSignatures& master, bool& saved) {
        bool changed = false;
        for (Signature& signature : master.List()) {
            std::string file = signature.GetFile();
            if (RebasePath(file, oldPrefix, newPrefix)) {
                signature.SetString("File", file);
                changed = true;
            }
        }
        if (changed) {
            master.Save();
            saved = true;
        }
        return changed;
    });
}

void SignatureMgrX::Unload() { signatures::g_master.Unload(); }
