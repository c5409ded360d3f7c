// Signatures: reading signature files, the pending text of a file signature and its
// write-back, the stored block, the SIG.DAT import, the manager's look-ups and the
// file paths that follow a move of the data directory.
#include "tests/compose/IdentityTest.h"

#include "base/Format.h"
#include "base/XError.h"
#include "compose/identity/Signatures.h"
#include "settings/DataDirectory.h"
#include "settings/DataMove.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using identitytest::Crlf;
using identitytest::IdentityTest;
using identitytest::ModifiedAt;

class SignaturesTest : public IdentityTest {
protected:
    // A file whose time stamp lies in the past, so that any write shows.
    std::string OldFile(const std::string& name, const std::string& text)
    {
        std::string path = PathOf(name);
        testsupport::WriteFileText(path, text);
        // The entries are access and modification time, both at second 1,000,000,000; the saving
        // test compares the latter in nanoseconds.
        struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
        utimes(path.c_str(), past);
        return path;
    }
    // "(none)" tells a missing block from one that is present but empty.
    std::string Block() { return GetIniXmlBlock("Signatures").value_or("(none)"); }
};

TEST(ReadSignatureFileTest, TakesTheHeadAsCrLfTextUpToNulOrCtrlZ)
{
    std::string dir = testsupport::MakeTempDir("sigfile");
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // CR LF, a lone CR and a lone LF each end one line, so the mixed row has four line ends: CR
    // LF, CR, LF, CR. The limit counts characters, not bytes: 2,000 line ends and 1,999 letters
    // make 3,999 characters but 5,999 bytes. The NUL row needs its explicit length, or the string
    // would stop at "ab".
    const Case cases[] = {
        {"plain", "-- \r\nAnn\r\n", "-- \r\nAnn\r\n"},
        {"LF only", "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
        {"CR only", "a\rb\r", "a\r\nb\r\n"},
        {"mixed", "a\r\n\rb\n\r", "a\r\n\r\nb\r\n\r\n"},
        {"NUL ends the text", std::string("ab\0cd", 5), "ab"},
        {"Ctrl-Z ends the text", "ab\x1A\ncd", "ab"},
        {"5,000 characters give 3,999", std::string(5000, 'x'), std::string(3999, 'x')},
        // A CR LF pair is one character: 3,998 letters and the pair fill the limit.
        {"a pair at the limit", std::string(3998, 'x') + "\r\nyy", std::string(3998, 'x') + "\r\n"},
        {"LF-only lines at the limit", std::string(2000, '\n') + std::string(2000, 'z'),
         Crlf(std::string(2000, '\n')) + std::string(1999, 'z')},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/sig.txt";
        testsupport::WriteFileText(path, c.bytes);
        // Starting from "stale" shows that the output is replaced, also by the empty file, which
        // still counts as read.
        std::string text = "stale";
        EXPECT_TRUE(ReadSignatureFile(path, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    std::string text = "stale";
    EXPECT_FALSE(ReadSignatureFile(dir + "/missing.txt", text));
    // A failed read clears the output too, so a caller never keeps the former text.
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ReadSignatureFile(dir, text));  // a directory
}

TEST_F(SignaturesTest, TheTextComesFromTheBodyTheFileOrThePendingEdit)
{
    std::string file = PathOf("work.sig");
    testsupport::WriteFileText(file, "from the file\n");
    std::filesystem::create_directory(PathOf("folder"));

    Signatures list;
    Signature text = list.AddSignature("Text", "-- \r\nAnn", "");
    Signature onFile = list.AddSignature("File", "", file);
    int kind = -1;
    EXPECT_EQ(text.GetText(&kind), "-- \r\nAnn");
    EXPECT_EQ(kind, SIGTEXT_BODY);
    // The LF on disk comes back as CR LF, as with ReadSignatureFile.
    EXPECT_EQ(onFile.GetText(&kind), "from the file\r\n");
    EXPECT_EQ(kind, SIGTEXT_FILE);
    // GetTextFor reads the given path instead of the signature's own. A directory is reported like
    // a file that does not exist.
    EXPECT_EQ(onFile.GetTextFor(PathOf("folder"), &kind), "");
    EXPECT_EQ(kind, SIGTEXT_MISSING_FILE);
    EXPECT_EQ(onFile.GetTextFor(PathOf("nothing.sig"), &kind), "");
    EXPECT_EQ(kind, SIGTEXT_MISSING_FILE);

    // An edit waits in memory and is served without reading the file, even when the
    // file changed meanwhile.
    EXPECT_TRUE(onFile.SetText("edited\r\n", file));
    testsupport::WriteFileText(file, "changed on disk\n");
    EXPECT_EQ(onFile.GetText(&kind), "edited\r\n");
    EXPECT_EQ(kind, SIGTEXT_FILE);
    // Another spelling is another file on this system: not the pending text.
    EXPECT_EQ(onFile.GetTextFor(PathOf("WORK.SIG"), &kind), "");
    EXPECT_FALSE(onFile.HasPendingText());  // a failed read drops it
    // With the pending edit gone, the file is read again and shows what was written meanwhile;
    // "edited" is lost.
    EXPECT_EQ(onFile.GetText(), "changed on disk\r\n");

    // A path that names no file changes nothing but the pending text.
    EXPECT_TRUE(onFile.SetText("again", file));
    EXPECT_FALSE(onFile.SetText("lost", PathOf("folder")));
    EXPECT_FALSE(onFile.SetText("lost", PathOf("nothing.sig")));
    // The refused calls keep the old path, but the pending "again" is gone, so the next GetText
    // would read the file.
    EXPECT_EQ(onFile.GetFile(), file);
    EXPECT_FALSE(onFile.HasPendingText());

    // An empty path makes it a text signature.
    EXPECT_TRUE(onFile.SetText("inline", ""));
    EXPECT_EQ(onFile.GetFile(), "");
    EXPECT_EQ(onFile.GetText(&kind), "inline");
    EXPECT_EQ(kind, SIGTEXT_BODY);
}

TEST_F(SignaturesTest, AFileTheUserMayNotWriteIsReadOnly)
{
    // Permission bits do not stop the superuser, so the check needs an ordinary user. The callback
    // reports by number: 1 for the read-only step, 2 for the unreadable one, 0 when both hold.
    int failed = testsupport::RunAsUser([](const std::string& dir) {
        std::string path = dir + "/locked.sig";
        testsupport::WriteFileText(path, "locked");
        chmod(path.c_str(), 0444);
        Signatures list;
        Signature signature = list.AddSignature("Locked", "", path);
        int kind = -1;
        if (signature.GetText(&kind) != "locked" || kind != SIGTEXT_READONLY_FILE)
            return 1;
        // Unreadable counts as missing.
        chmod(path.c_str(), 0);
        // The same signature now answers differently, so neither text nor kind may be remembered
        // from the first read.
        if (!signature.GetText(&kind).empty() || kind != SIGTEXT_MISSING_FILE)
            return 2;
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

TEST_F(SignaturesTest, SavingWritesOnlyChangedFilesAndStoresNoPendingText)
{
    StartWith("");
    std::string same = OldFile("same.sig", "unchanged\n");
    std::string edited = OldFile("edited.sig", "old text\n");
    // An unusual mode, so that the check after saving can tell a kept mode from a default one.
    chmod(edited.c_str(), 0640);
    std::string target = OldFile("target.sig", "linked text\n");
    // The link gets the edit, and its target has to receive the text.
    std::string link = PathOf("link.sig");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // What a killed write left beside a file goes; a file of the user's named like
    // the fixed temporaries of earlier runs stays.
    testsupport::WriteFileText(edited + ".pelbo-K1ll3d.tmp", "left by a killed run");
    testsupport::WriteFileText(edited + ".tmp", "the user's own");

    Signatures list;
    SignatureMgrX::GetSignatures(list);
    // A text signature that still names a file, and a file signature with a body:
    // the block keeps only what each kind uses.
    Signature text = list.AddSignature("Text", "body", "");
    text.SetString("File", "");
    // AddSignature returns a handle on the list's own record, so SetText on the temporary reaches
    // the list that is saved. The text equals the file's once line ends are converted, so this
    // file must not be written.
    list.AddSignature("Same", "stray body", same).SetText("unchanged\r\n", same);
    list.AddSignature("Edited", "", edited).SetText("new text\r\n", edited);
    list.AddSignature("Linked", "", link).SetText("through the link\r\n", link);
    SignatureMgrX::SetSignatures(list);

    // The old time stamp is still there, in nanoseconds: the unchanged file was left alone, LF
    // line end included.
    EXPECT_EQ(ModifiedAt(same), 1000000000LL * 1000000000);
    // A changed file receives the pending text as it is, with CR LF.
    EXPECT_EQ(testsupport::ReadFileText(edited), "new text\r\n");
    struct stat st;
    ASSERT_EQ(stat(edited.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // lstat looks at the link itself, so this fails if saving put a regular file in its place.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testsupport::ReadFileText(target), "through the link\r\n");
    EXPECT_FALSE(testsupport::FileExists(target + ".tmp"));
    // The leftover goes because of its ".pelbo-" name part; the plain ".tmp" beside it has to
    // survive.
    EXPECT_FALSE(testsupport::FileExists(edited + ".pelbo-K1ll3d.tmp"));
    EXPECT_EQ(testsupport::ReadFileText(edited + ".tmp"), "the user's own");

    // Uids follow the order of adding, 1 to 4, which makes the next one 5. The text signature has
    // no File element although the attribute was set to "", and the file signatures have no Body,
    // neither the stray one nor the pending text.
    const std::string expected = "\t<Signature>\n\t\t<Uid>1</Uid>\n\t\t<Name>Text</Name>\n\t\t<Body>body</Body>\n"
                                 "\t</Signature>\n"
                                 "\t<Signature>\n\t\t<Uid>2</Uid>\n\t\t<Name>Same</Name>\n\t\t<File>" +
                                 same +
                                 "</File>\n\t</Signature>\n"
                                 "\t<Signature>\n\t\t<Uid>3</Uid>\n\t\t<Name>Edited</Name>\n\t\t<File>" +
                                 edited +
                                 "</File>\n\t</Signature>\n"
                                 "\t<Signature>\n\t\t<Uid>4</Uid>\n\t\t<Name>Linked</Name>\n\t\t<File>" +
                                 link + "</File>\n\t</Signature>\n";
    EXPECT_EQ(Block(), expected);
    EXPECT_EQ(GetParamInt(PRM_Uids_NextSignatureUid), 5);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back().IsChanged(PRM_Notify_Signatures));
}

TEST_F(SignaturesTest, AFileThatCannotBeWrittenStopsTheSaveBeforeTheBlock)
{
    StartWith("");
    Signatures list;
    SignatureMgrX::GetSignatures(list);
    // Taken after GetSignatures, because the first load without a block already writes an empty
    // one and commits it.
    const std::string before = IniText();
    const size_t commits = changes.size();

    // Nothing can be created beside it, not even by the superuser.
    const std::string path = "/proc/version";
    list.AddSignature("Kernel", "", path).SetText("not the kernel's text", path);
    try {
        SignatureMgrX::SetSignatures(list);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11299);
        const std::string start = "Unable to write the signature file /proc/version: ";
        // Only the start is compared, since the reason that follows is worded by the system.
        EXPECT_EQ(e.GetText().substr(0, start.size()), start);
        EXPECT_GT(e.GetText().size(), start.size() + 3) << e.GetText();  // the system's reason
    }
    // Signature files are written before the block, so a failure there leaves the settings file,
    // the commit count and the empty block as they were.
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(changes.size(), commits);
    EXPECT_EQ(Block(), "");
}

TEST_F(SignaturesTest, ImportsSigDatOnceWhenTheBlockIsMissing)
{
    StartWith("");
    // A record is header lines, a blank line and a body up to a lone dot. One leading dot is taken
    // off a body line: "..dotted" gives ".dotted" and ".single" gives "single". The nameless
    // record is dropped, and so is "WORK", which equals "Work" apart from case; the first one
    // stays. The folded header gives "Long name", header names match in either case, and the last
    // record counts without its dot line.
    testsupport::WriteFileText(
        PathOf("SIG.DAT"),
        Crlf("X-Signature: Work\nX-Other: ignored\n\n-- \n..dotted\n.single\nlast line\n.\n"
             "X-Signature-File: /nameless.sig\n\nthe body of no name\n.\n"
             "X-Signature: WORK\n\nlater, same name\n.\n"
             "X-Signature: Long\n name\nx-signature-file:  /home/ann/long.sig\n\nline\n\n.\n"
             "X-Signature: Cut\n\nno dot line at the end\n"));
    Signatures list;
    SignatureMgrX::GetSignatures(list);
    struct Want {
        const char* name;
        const char* body;
        const char* file;
    };
    // A signature with a file keeps no body in the block.
    const Want wanted[] = {
        {"Work", "-- \r\n.dotted\r\nsingle\r\nlast line", ""},
        {"Long name", "", "/home/ann/long.sig"},
        {"Cut", "no dot line at the end", ""},
    };
    std::vector<Signature> got = list.List();
    ASSERT_EQ(got.size(), std::size(wanted));
    for (size_t i = 0; i < got.size(); ++i) {
        // Dropped records use up no uid: the three kept ones get 1, 2 and 3, and the next is 4.
        EXPECT_EQ(got[i].GetUid(), i + 1) << i;
        EXPECT_EQ(got[i].GetName(), wanted[i].name) << i;
        EXPECT_EQ(got[i].GetBody(), wanted[i].body) << i;
        EXPECT_EQ(got[i].GetFile(), wanted[i].file) << i;
        // GetBody returns "" for a missing attribute as well, so HasAttr is what shows that just
        // one of Body and File is stored.
        EXPECT_EQ(got[i].HasAttr("Body"), *wanted[i].file == 0) << i;
        EXPECT_EQ(got[i].HasAttr("File"), *wanted[i].file != 0) << i;
    }
    EXPECT_EQ(GetParamInt(PRM_Uids_NextSignatureUid), 4);
    // The whole import is one commit, not one for each signature.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].IsChanged(PRM_Notify_Signatures));

    // The body of a record with a file, and the last record's body, as read.
    std::vector<SigDatRecord> records = SigDatImport(PathOf("SIG.DAT"));
    ASSERT_EQ(records.size(), 3u);
    // The import function itself keeps the body of "Long name"; it is left out later because that
    // signature has a file. The line end before the dot line is not part of the body, so "line", a
    // blank line and the dot give "line" with one CR LF.
    EXPECT_EQ(records[1].body, "line\r\n");

    // Later starts read the block and never import again.
    testsupport::WriteFileText(PathOf("SIG.DAT"), Crlf("X-Signature: New\n\nnew\n.\n"));
    // Starting again from the saved settings and unloading the manager makes the next look-up load
    // the block, while SIG.DAT now offers a different signature.
    StartWithFile(IniText());
    SignatureMgrX::Unload();
    // 0 means not found: "New" was not imported. The old names are still there, found in either
    // case.
    EXPECT_EQ(SignatureMgrX::FindUidByName("new"), 0u);
    EXPECT_EQ(SignatureMgrX::FindUidByName("long NAME"), 2u);
    // A missing file gives an empty list and no error.
    EXPECT_TRUE(SigDatImport(PathOf("missing.dat")).empty());
}

TEST_F(SignaturesTest, WithoutBlockAndSigDatAnEmptyBlockIsWrittenOnce)
{
    StartWith("");
    // The first look-up loads the signatures, and that load writes the empty block.
    EXPECT_FALSE(SignatureMgrX::HasSignature(1));
    EXPECT_NE(IniText().find("<Signatures>\r\n</Signatures>\r\n"), std::string::npos) << IniText();
    ASSERT_EQ(changes.size(), 1u);
    const int64_t written = ModifiedAt(PathOf("PELBO.INI"));
    SignatureMgrX::Unload();
    EXPECT_FALSE(SignatureMgrX::HasSignature(1));
    // The empty block counts as present, so the second load neither commits nor touches the
    // settings file. Without it each start would look for SIG.DAT again.
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(ModifiedAt(PathOf("PELBO.INI")), written);
}

TEST_F(SignaturesTest, LookUpsByUidAndName)
{
    StartWithFile(Fixture("PELBO.INI"));
    // The text of signature 3 comes from this file, that of signature 1 from the block.
    testsupport::WriteFileText(PathOf("reply.sig"), "Regards,\nAnn\n");
    EXPECT_EQ(SignatureMgrX::FindUidByName("short"), 1u);
    EXPECT_EQ(SignatureMgrX::FindUidByName("FROM FILE"), 3u);
    EXPECT_EQ(SignatureMgrX::FindUidByName("Long"), 0u);
    EXPECT_TRUE(SignatureMgrX::HasSignature(3));
    // Uids may have gaps: 1 and 3 exist here, 2 does not. 0 stands for no signature.
    EXPECT_FALSE(SignatureMgrX::HasSignature(2));
    EXPECT_FALSE(SignatureMgrX::HasSignature(0));
    EXPECT_EQ(SignatureMgrX::GetSignatureName(3), "From file");
    EXPECT_EQ(SignatureMgrX::GetSignatureName(0), "");
    // A body from the block comes back with the line ends it was stored with, here a bare LF; text
    // from a file is turned into CR LF.
    EXPECT_EQ(SignatureMgrX::GetSignatureText(1), "-- \nAnn");
    EXPECT_EQ(SignatureMgrX::GetSignatureText(3), "Regards,\r\nAnn\r\n");
    EXPECT_EQ(SignatureMgrX::GetSignatureText(0), "");
    // An unknown uid gives an empty text, just as 0 does.
    EXPECT_EQ(SignatureMgrX::GetSignatureText(9), "");
}

TEST_F(SignaturesTest, FilePathsFollowTheDataDirectory)
{
    std::filesystem::create_directories(PathOf("Data"));
    testsupport::WriteFileText(PathOf("Data/PELBO.INI"), Crlf("[Profile]\nBuild=32.1218\n"));
    // The settings are reset before the paths are set up, so that Data takes over as the data
    // directory with its own PELBO.INI.
    ResetParams();
    InitProgramPaths(m_program, PathOf("Data").c_str());
    Signatures list;
    SignatureMgrX::GetSignatures(list);
    list.AddSignature("Inside", "", PathOf("Data/sigs/a.sig"));
    // "Data2" begins with the same letters but is not inside "Data", so a prefix must end at a
    // path separator to match. The next one differs only in case and must not match either.
    list.AddSignature("Sibling", "", PathOf("Data2/b.sig"));
    list.AddSignature("Other case", "", PathOf("DATA/c.sig"));
    list.AddSignature("Text", "text", "");
    SignatureMgrX::SetSignatures(list);

    // False tells that no signature file lies under the given directory.
    EXPECT_FALSE(SignatureMgrX::ReplaceFilePrefix(PathOf("Nowhere"), PathOf("Else")));
    // The move renames the directory, then the registered rebaser follows it.
    const size_t commits = changes.size();
    ASSERT_EQ(MoveDataDirectory(PathOf("Data"), PathOf("moved/Data")), 0u);
    // Loading replaces what the list holds: it had four signatures before and has four after, not
    // eight.
    SignatureMgrX::GetSignatures(list);
    std::vector<Signature> got = list.List();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].GetFile(), PathOf("moved/Data/sigs/a.sig"));
    EXPECT_EQ(got[1].GetFile(), PathOf("Data2/b.sig"));
    EXPECT_EQ(got[2].GetFile(), PathOf("DATA/c.sig"));
    EXPECT_EQ(got[3].GetBody(), "text");
    EXPECT_GT(changes.size(), commits);
    // The new path must be in the settings file at its new place, not just in memory.
    EXPECT_NE(testsupport::ReadFileText(PathOf("moved/Data/PELBO.INI")).find(PathOf("moved/Data/sigs/a.sig")),
              std::string::npos);
}

TEST_F(SignaturesTest, TheMessagesTakeTheirCallersArguments)
{
    // Each "s" is a string argument; a translated or edited text that drops or adds one would no
    // longer fit the call that formats it.
    EXPECT_EQ(FormatConversions(Resources::GetString(11160)), "s");   // the path
    EXPECT_EQ(FormatConversions(Resources::GetString(11299)), "ss");  // the path, the reason
}

} // namespace
