// Signatures: named texts the user appends to messages. A signature holds its text
// ("Body") or names a text file that does ("File"). The one master list lives in the
// XML block "Signatures" of PELBO.INI, behind SignatureMgrX; everybody else works on
// copies and refers to a signature by its "Uid" (0: none).
//
// The block, one element per signature, no attributes:
//     <Signature>
//         <Uid>3</Uid>
//         <Name>Work</Name>
//         <Body>--\nA. Person</Body>          (a text signature)
//         <File>/home/a/work.sig</File>        (or a file signature, never both)
//     </Signature>
// A file signature may carry "FB" in memory: the text the user last saw or edited,
// written back to the file when the list is saved. It is never stored in the block.
#pragma once

#include "compose/identity/IdentityBlock.h"
#include "settings/XmlSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a signature's text comes from.
enum SignatureTextKind : int {
    SIGTEXT_FILE = 0,           // a file that exists and may be written
    SIGTEXT_READONLY_FILE = 1,  // a file that exists and may not be written
    SIGTEXT_BODY = 2,           // no file: the text is "Body"
    SIGTEXT_MISSING_FILE = 3,   // the file is missing, unreadable or a directory
};

// The most characters of a signature file taken (a CR LF pair counts as one).
constexpr size_t kMaxSignatureFileChars = 3999;

// The head of a signature file as text: at most kMaxSignatureFileChars characters,
// cut at the first NUL or Ctrl-Z, every CR, LF and CR LF made CR LF. False when the
// file cannot be read.
bool ReadSignatureFile(const std::string& path, std::string& text);

class Signature : public XmlItem {
public:
    using XmlItem::XmlItem;

    std::string GetBody() const { return GetString("Body"); }
    std::string GetFile() const { return GetString("File"); }
    bool HasPendingText() const { return HasAttr("FB"); }
    std::string GetPendingText() const { return GetString("FB"); }

    // The text with the signature's own file; kind may be null.
    std::string GetText(int* kind = nullptr);
    // The text the signature would have with that file path ("" for none): the
    // pending text when the path is its file, else the file's head. A file that
    // cannot be read gives "" and drops the pending text.
    std::string GetTextFor(const std::string& path, int* kind);
    // Stores an edited text: into "Body" with an empty path; as the pending text of
    // the file when the path names an existing file; false (nothing changed but the
    // pending text dropped) for any other path.
    bool SetText(std::string_view text, const std::string& path);
    // Writes a pending text that differs from the file's content into the file (an
    // XError 11299 when that fails), then leaves only what the block stores.
    void PrepareForSave();
};

class Signatures : public XmlBase<Signature> {
public:
    Signatures() : XmlBase<Signature>("Signature") {}
    // A new signature with the next uid; the name is not checked for uniqueness.
    Signature AddSignature(std::string_view name, std::string_view body, std::string_view file);
    // Every signature in list order.
    std::vector<Signature> List();
};

// One record of the old signature file SIG.DAT.
struct SigDatRecord {
    std::string name;
    std::string body;
    std::string file;
};

// The records of a SIG.DAT file: messages one after the other, "X-Signature" naming
// the signature and "X-Signature-File" its file, the body up to a "." line with the
// dot-stuffing undone. Nameless records and later records of a name already seen
// (without case) are dropped. A missing or unreadable file gives none.
std::vector<SigDatRecord> SigDatImport(const std::string& path);

// The master list, loaded from the block (or, when there is none yet, imported once
// from SIG.DAT in the data directory and saved).
class MasterSignatures : public Signatures {
public:
    MasterSignatures();
    // Prepares every signature, stores the block, the next-uid counter and the change
    // mark 816. The caller commits the parameters once it holds no lock. A damaged
    // block that was loaded is kept in a copy of the settings file first.
    void Save();

    // Set by the import when a save is waiting for its commit.
    bool importSaved = false;
    DamagedBlockGuard damage;
};

// Every operation takes the signature lock and never calls out (the parameters'
// commit and its change notice run after the lock is released).
class SignatureMgrX {
public:
    static void GetSignatures(Signatures& out);
    // An equal list changes and saves nothing. A file that cannot be written gives
    // an XError 11299; the master list has then changed but the block is unwritten.
    static void SetSignatures(const Signatures& list);
    // The first signature of that name, without case; 0 when none.
    static uint32_t FindUidByName(std::string_view name);
    static bool HasSignature(uint32_t uid);
    static std::string GetSignatureText(uint32_t uid);
    static std::string GetSignatureName(uint32_t uid);
    // Moves every file path under the old directory to the new one (whole
    // directories, case-sensitive); saves when any changed and tells whether any did.
    static bool ReplaceFilePrefix(const std::string& oldPrefix, const std::string& newPrefix);
    // Drops the master list, so that the next use loads it again (tests).
    static void Unload();
};
