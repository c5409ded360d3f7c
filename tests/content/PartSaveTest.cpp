// Saving a stored message's parts to files and opening them with their programs: the
// decoded bytes, the names (unique, inside the chosen folder, never through a link),
// the decoding-error rules with their dialog, the saved note that replaces the stored
// data, the temporary copies and what a launch hands the system.
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/Attachment.h"
#include "content/Message.h"
#include "content/MimeTypes.h"
#include "content/PartDialogs.h"
#include "content/TempFileList.h"
#include "platform/UserFolders.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "store/UniqueName.h"
#include "tests/support/DamagedYenc.h"
#include "tests/support/RecordingSpawner.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace partsavetest {

namespace fs = std::filesystem;

constexpr int kBase64 = 3;
constexpr int kYenc = 8;
const std::string kHello = "Hello, world!";
const std::string kHelloBase64 = "SGVsbG8sIHdvcmxkIQ==\r\n";
const std::string kBadBase64 = "SGVs!G8sIHdvcmxkIQ==\r\n";  // '!' is no base64 digit
const std::string kElf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9, '\0');

std::string Base64Of(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            n |= uint8_t(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out + "\r\n";
}

class FakeRegistry : public MimeRegistry {
public:
    std::string GetOpenCommand(const std::string& extension) override
    {
        auto it = commands.find(extension);
        return it == commands.end() ? std::string() : it->second;
    }
    std::string GetDescription(const std::string&) override { return {}; }
    std::string GetIconFile(const std::string&) override { return {}; }
    std::map<std::string, std::string> commands;
};

int g_asked = 0;
int AnswerYes(const std::string&, const std::string&, bool, bool& askAgain)
{
    ++g_asked;
    askAgain = false;  // even so, programs are asked about every time
    return ID_RESULT_YES;
}

// One file part: its name, type, encoded text and its encoding.
struct FilePart {
    std::string name;
    std::string type;
    std::string encoded;
    int encoding = kBase64;
};

class PartSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("partsave");
        m_out = m_dir + "/out/";
        fs::create_directories(m_out);
        m_file = std::make_unique<BlkFile>(m_dir + "/msgs.DAT", 512, true);
        m_env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"TMPDIR", m_dir}});
        for (ParamId id : {PRM_Attachment_SaveOverwriteMode, PRM_Attachment_MaxTempFiles, PRM_Confirm_LaunchEXE})
            m_params[id] = GetParamInt(id);
        GetParamsStatics().Ini().ClearSection("MIMETypes");
        GetParamsStatics().Ini().ClearSection("SafeTypes");
        ResetGlobalMimeMgrForTest();
        m_previousRegistry = SetMimeRegistry(&m_registry);
        m_previousRunner = SetLaunchQueryRunner(&AnswerYes);
        g_asked = 0;
    }
    void TearDown() override
    {
        TempFileList::Instance().DeleteAll();
        SetLaunchQueryRunner(m_previousRunner);
        SetMimeRegistry(m_previousRegistry);
        GetParamsStatics().Ini().ClearSection("MIMETypes");
        GetParamsStatics().Ini().ClearSection("SafeTypes");
        ResetGlobalMimeMgrForTest();
        for (const auto& [id, value] : m_params)
            SetParamInt(id, value);
        m_env.reset();
        m_file.reset();
    }

    // A stored mail: its header, a text part and the file parts, each base64.
    uint32_t StoreMessage(const std::vector<FilePart>& files)
    {
        const std::string indexLine = "Files\tAuthor <a@example.org>\t<id@example.org>\t\r\n";
        const std::string header = "From: Author <a@example.org>\r\nSubject: Files\r\nMessage-ID: <id@example.org>\r\n"
                                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
        const uint32_t articleStart = 32 + uint32_t(indexLine.size());
        std::string article = header;
        AttachmentList parts;
        parts.Append(Attachment(PART_HEADER, 0, articleStart, uint32_t(header.size()), 0, 0, DISP_INLINE, 0, false,
                                "", "", "multipart/mixed", "us-ascii"));
        const std::string text = "Some words\r\n";
        parts.Append(Attachment(PART_DATA, 0, articleStart + uint32_t(article.size()), uint32_t(text.size()), 0, 0,
                                DISP_INLINE, 1, false, "", "", "text/plain", "us-ascii"));
        article += text;
        for (const FilePart& file : files) {
            parts.Append(Attachment(PART_DATA, 0, articleStart + uint32_t(article.size()),
                                    uint32_t(file.encoded.size()), 0, uint8_t(file.encoding), DISP_ATTACHMENT, 1, false,
                                    file.name, "", file.type, ""));
            article += file.encoded;
        }
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.Write(std::string(32, '\0').data(), 32);
        writer.Write(indexLine.data(), uint32_t(indexLine.size()));
        writer.Write(article.data(), uint32_t(article.size()));
        parts.WritePartTable(writer, int32_t(indexLine.size()), articleStart, 0, 0);
        writer.CommitAndSync();
        return writer.GetFirstBlock();
    }
    std::unique_ptr<Message> Load(uint32_t id)
    {
        return std::make_unique<Message>(nullptr, m_file.get(), true, false, id, 0, false);
    }
    std::string Decoded(Message& message, int32_t index)
    {
        std::ostringstream out;
        message.WritePart(index, out, 0);
        return out.str();
    }
    std::string Stored(uint32_t id)
    {
        StoreReader reader(m_file.get(), id);
        std::string bytes(reader.GetLength(), '\0');
        reader.Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
    // Saves the parts from index 2 into the output folder, asking nothing.
    int SaveAll(Message& message, int dupMode = ATTDUP_NUMBER, bool replace = false)
    {
        PartSaveChoices choices;
        choices.askOnDuplicate = false;
        choices.askOnError = false;
        choices.dupMode = dupMode;
        return message.SaveParts(2, Message::kAllParts, 0, true, false, choices, m_out, replace, false, "");
    }
    static unsigned Permissions(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
    }

    std::string m_dir;
    std::string m_out;
    std::unique_ptr<BlkFile> m_file;
    std::unique_ptr<testsupport::ScopedEnvironment> m_env;
    std::map<ParamId, int32_t> m_params;
    FakeRegistry m_registry;
    MimeRegistry* m_previousRegistry = nullptr;
    LaunchQueryRunner m_previousRunner = nullptr;
    testsupport::ArchiveStrings m_strings;
};

// Two parts of one name: the second gets a number before its extension; both hold
// the decoded bytes, only their owner may read them, and the records keep the files
// when the message is read again.
TEST_F(PartSaveTest, PartsAreSavedDecodedUnderUniqueNames)
{
    const std::string other = std::string("\0\x01\xff binary\r\n", 12);
    const uint32_t id = StoreMessage({{"pic.bin", "application/octet-stream", kHelloBase64},
                                      {"pic.bin", "application/octet-stream", Base64Of(other)}});
    auto message = Load(id);
    EXPECT_EQ(SaveAll(*message), 0);
    EXPECT_EQ(testsupport::ReadFileText(m_out + "pic.bin"), kHello);
    EXPECT_EQ(testsupport::ReadFileText(m_out + "pic1.bin"), other);
    for (const char* name : {"pic.bin", "pic1.bin"})
        EXPECT_EQ(Permissions(m_out + name), 0600u) << name;

    auto again = Load(id);
    EXPECT_EQ(again->GetParts().GetAt(2).path, m_out + "pic.bin");
    EXPECT_EQ(again->GetParts().GetAt(2).size, int32_t(kHello.size()));
    EXPECT_EQ(again->GetParts().GetAt(3).path, m_out + "pic1.bin");
    EXPECT_FALSE(again->GetParts().GetAt(2).external);  // the stored data stays
    EXPECT_EQ(Decoded(*again, 3), other);
}

// Whatever directories a message's name claims, the file lands in the chosen folder
// (a name without extension takes its type's, ".dat" for octet streams).
TEST_F(PartSaveTest, NamesFromTheMessageStayInsideTheFolder)
{
    const std::string outside = m_dir + "/x";
    const struct {
        const char* name;
        const char* saved;
    } cases[] = {{"../x", "x.dat"}, {"../../etc/passwd", "passwd.dat"}, {"..\\..\\y.txt", "y.txt"}, {"/tmp/z", "z.dat"}};
    for (const auto& c : cases) {
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        auto message = Load(StoreMessage({{c.name, "application/octet-stream", kHelloBase64}}));
        EXPECT_EQ(SaveAll(*message), 0) << c.name;
        EXPECT_EQ(message->GetParts().GetAt(2).path, m_out + c.saved) << c.name;
        EXPECT_EQ(testsupport::ReadFileText(m_out + c.saved), kHello) << c.name;
        EXPECT_FALSE(fs::exists(outside)) << c.name;
    }
}

// A link planted under the part's name is never written through: numbering passes it
// by, "use the free name" leaves the part unsaved, and overwriting refuses to open it
// (the error is shown).
TEST_F(PartSaveTest, APlantedLinkIsNotFollowed)
{
    const std::string victim = m_dir + "/victim";
    const struct {
        int mode;
        int result;
        const char* saved;
        size_t errors;
    } cases[] = {{ATTDUP_NUMBER, 0, "pic1.bin", 0}, {ATTDUP_IF_FREE, 1, nullptr, 0}, {ATTDUP_OVERWRITE, 1, nullptr, 1}};
    for (const auto& c : cases) {
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        testsupport::WriteFileText(victim, "keep me");
        ASSERT_EQ(symlink(victim.c_str(), (m_out + "pic.bin").c_str()), 0);
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11117, ID_RESULT_OK);
        auto message = Load(StoreMessage({{"pic.bin", "application/octet-stream", kHelloBase64}}));
        EXPECT_EQ(SaveAll(*message, c.mode), c.result) << c.mode;
        EXPECT_EQ(testsupport::ReadFileText(victim), "keep me") << c.mode;
        EXPECT_TRUE(fs::is_symlink(m_out + "pic.bin")) << c.mode;
        if (c.saved) {
            EXPECT_EQ(testsupport::ReadFileText(m_out + c.saved), kHello) << c.mode;
        }
        EXPECT_EQ(boxes.AskedIds().size(), c.errors) << c.mode;
    }
}

// Overwriting replaces the content of an existing file, and a file that was a program
// is one no longer.
TEST_F(PartSaveTest, OverwritingNeverLeavesAProgram)
{
    testsupport::WriteFileText(m_out + "tool.bin", "#!/bin/sh\necho old\n");
    ASSERT_EQ(chmod((m_out + "tool.bin").c_str(), 0755), 0);
    auto message = Load(StoreMessage({{"tool.bin", "application/octet-stream", kHelloBase64}}));
    EXPECT_EQ(SaveAll(*message, ATTDUP_OVERWRITE), 0);
    EXPECT_EQ(testsupport::ReadFileText(m_out + "tool.bin"), kHello);
    EXPECT_EQ(Permissions(m_out + "tool.bin"), 0644u);
}

// With SaveOverwriteMode 0 a part saved once is not saved again, even elsewhere; with
// 1 it is saved again only once its file is gone.
TEST_F(PartSaveTest, SaveOverwriteModeDecidesAboutPartsSavedBefore)
{
    auto message = Load(StoreMessage({{"a.bin", "application/octet-stream", kHelloBase64}}));
    ASSERT_EQ(SaveAll(*message), 0);
    const std::string first = m_out;
    m_out = m_dir + "/second/";
    fs::create_directories(m_out);
    SetParamInt(PRM_Attachment_SaveOverwriteMode, 0);
    EXPECT_EQ(SaveAll(*message), 1);
    EXPECT_FALSE(fs::exists(m_out + "a.bin"));
    SetParamInt(PRM_Attachment_SaveOverwriteMode, 1);
    EXPECT_EQ(SaveAll(*message), 1);
    fs::remove(first + "a.bin");
    EXPECT_EQ(SaveAll(*message), 0);
    EXPECT_EQ(testsupport::ReadFileText(m_out + "a.bin"), kHello);
}

// A taken name asks the dialog: Cancel stops the operation; OK saves as the dialog's
// mode says.
TEST_F(PartSaveTest, ATakenNameAsksTheDuplicateNameDialog)
{
    testsupport::WriteFileText(m_out + "a.bin", "old");
    auto message = Load(StoreMessage({{"a.bin", "application/octet-stream", kHelloBase64}}));
    PartSaveChoices choices;
    choices.askOnError = false;
    {
        testsupport::ScriptedBoxes boxes;
        boxes.AnswerDialog("DLG_DUPNAMEERROR", ID_RESULT_CANCEL);
        EXPECT_EQ(message->SaveParts(2, Message::kAllParts, 0, true, false, choices, m_out, false, false, ""), 2);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].helpId, DupNameErrorDlg::kHelpId);
        EXPECT_EQ(boxes.seen[0].text, m_out + "a.bin");
    }
    testsupport::ScriptedBoxes boxes;
    boxes.AnswerDialog("DLG_DUPNAMEERROR", ID_RESULT_OK);
    EXPECT_EQ(message->SaveParts(2, Message::kAllParts, 0, true, false, choices, m_out, false, false, ""), 0);
    EXPECT_EQ(testsupport::ReadFileText(m_out + "a.bin"), "old");
    EXPECT_EQ(testsupport::ReadFileText(m_out + "a1.bin"), kHello);
}

// A part that fails to decode, by error mode and the dialog's answer: OK keeps the
// file (0), keeps it and drops the stored data (1), or deletes it and goes on with
// the next part (2); Cancel stops at once in every mode and deletes the file.
TEST_F(PartSaveTest, DecodingErrorsFollowTheErrorModeAndCancelStops)
{
    const struct {
        int mode;
        int answer;
        int result;
        bool kept;
        bool noteStored;
        bool nextSaved;
    } cases[] = {
        {ATTERR_KEEP, ID_RESULT_OK, 0, true, false, true},
        {ATTERR_KEEP_AND_REPLACE, ID_RESULT_OK, 0, true, true, true},
        {ATTERR_DELETE, ID_RESULT_OK, 0, false, false, true},
        {ATTERR_KEEP, ID_RESULT_CANCEL, 2, false, false, false},
        {ATTERR_KEEP_AND_REPLACE, ID_RESULT_CANCEL, 2, false, false, false},
        {ATTERR_DELETE, ID_RESULT_CANCEL, 2, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " answer " << c.answer);
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        const uint32_t id = StoreMessage({{"bad.bin", "application/octet-stream", kBadBase64},
                                          {"good.bin", "application/octet-stream", kHelloBase64}});
        auto message = Load(id);
        testsupport::ScriptedBoxes boxes;
        boxes.AnswerDialog("DLG_DECODEERROR", c.answer);
        PartSaveChoices choices;
        choices.askOnDuplicate = false;
        choices.errorMode = c.mode;
        EXPECT_EQ(message->SaveParts(2, Message::kAllParts, 0, true, false, choices, m_out, false, false, ""),
                  c.result);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, m_out + "bad.bin\nthe encoded data holds errors");
        EXPECT_EQ(fs::exists(m_out + "bad.bin"), c.kept);
        EXPECT_EQ(fs::exists(m_out + "good.bin"), c.nextSaved);
        EXPECT_EQ(Stored(id).find(kBadBase64) == std::string::npos, c.noteStored);
        EXPECT_EQ(Load(id)->GetParts().GetAt(2).path, c.kept ? m_out + "bad.bin" : std::string());
    }
}

// A multi-part yEnc file stored with its first, a middle and its last part missing,
// saved by hand: every part that came stands at its offset, the missing ones are
// holes of zeros, the file is the size its header names, and the question about the
// damage says which parts are missing, as do the log window and the error log. One
// part stored alone is saved as that part, and is no damage.
TEST_F(PartSaveTest, AYencFileWithPartsMissingIsSavedWithHolesAndTheQuestionNamesThem)
{
    tasktest::Recorder recorder;
    tasktest::StartTaskMgrWithRecorder(recorder);
    struct Stop {
        ~Stop() { tasktest::StopTaskMgrWithDoubles(); }
    } stop;
    const std::string data = damagedyenc::FileBytes(23); // 30000 bytes: parts of 6000
    // The damaged file's name in three scripts: the box and the logs keep every character.
    const std::string name = "отпуск-休暇-🏖.bin";
    const std::string holes =
        testsupport::Crlf(damagedyenc::WholePart(data, 1, 5, name) + damagedyenc::WholePart(data, 3, 5, name));
    const std::string alone = testsupport::Crlf(damagedyenc::WholePart(data, 2, 5, "alone.bin"));
    const uint32_t id = StoreMessage({{name, "application/octet-stream", holes, kYenc},
                                      {"alone.bin", "application/octet-stream", alone, kYenc}});
    auto message = Load(id);
    testsupport::ScriptedBoxes boxes;
    boxes.AnswerDialog("DLG_DECODEERROR", ID_RESULT_OK);
    PartSaveChoices choices;
    choices.askOnDuplicate = false;
    choices.errorMode = ATTERR_KEEP;
    EXPECT_EQ(message->SaveParts(2, Message::kAllParts, 0, true, false, choices, m_out, false, false, ""), 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, m_out + name + "\nbytes 1 to 6000 are missing (part 1); bytes 12001 to 18000 "
                                          "are missing (part 3); bytes 24001 to 30000 are missing (part 5)");
    const std::string saved = testsupport::ReadFileText(m_out + name);
    ASSERT_EQ(saved.size(), data.size());
    for (size_t part = 1; part <= 5; ++part) {
        const bool came = part == 2 || part == 4;
        EXPECT_TRUE(saved.substr((part - 1) * 6000, 6000) ==
                    (came ? data.substr((part - 1) * 6000, 6000) : std::string(6000, '\0')))
            << "part " << part;
    }
    EXPECT_EQ(Load(id)->GetParts().GetAt(2).size, int32_t(data.size()));
    EXPECT_TRUE(testsupport::ReadFileText(m_out + "alone.bin") == data.substr(12000, 6000));

    const std::string told = "The file " + m_out + name +
                             " saved from the message is damaged: bytes 1 to 6000 are "
                             "missing (part 1); bytes 12001 to 18000 are missing (part 3); bytes 24001 to 30000 are "
                             "missing (part 5).";
    auto logged = [&](const std::string& prefix) {
        for (const std::string& line : recorder.log.Lines())
            if (line.compare(0, prefix.size(), prefix) == 0 && line.find(told) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(tasktest::PumpUntil([&] { return logged("logwin ") && logged("errorlog "); }))
        << ::testing::PrintToString(recorder.log.Lines());
    // Only the damaged file is told of, and in no task's error window: there is no
    // task to retry, the box above said it.
    for (const std::string& line : recorder.log.Lines()) {
        EXPECT_EQ(line.find("alone.bin"), std::string::npos) << line;
        EXPECT_NE(line.compare(0, 7, "notify "), 0) << line;
    }
}

// The saved note replaces a part's stored bytes: the part becomes external, the later
// parts and the table move by the difference and still decode, and the stored
// message reads back with the saved paths.
TEST_F(PartSaveTest, TheSavedNoteReplacesTheStoredBytes)
{
    const std::string big(3000, 'q');
    const uint32_t id = StoreMessage({{"big.bin", "application/octet-stream", Base64Of(big)},
                                      {"next.bin", "application/octet-stream", kHelloBase64}});
    auto message = Load(id);
    const uint32_t oldNextStart = message->GetParts().GetAt(3).start;
    const uint32_t oldLength = message->GetParts().GetAt(2).length;
    const uint32_t oldTable = message->GetParts().tableOffset;
    PartSaveChoices choices;
    choices.askOnDuplicate = false;
    bool askOnError = false;
    int errorMode = ATTERR_KEEP;
    UniqueName target;
    ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(m_out, "big.bin", UniqueMgr::MODE_NUMBER, target));
    EXPECT_EQ(message->SavePart(2, 0, false, false, askOnError, errorMode, true, target), 0);

    const std::string note = "The attached file was saved as " + m_out + "big.bin\r\n";
    const Attachment& saved = message->GetParts().GetAt(2);
    EXPECT_TRUE(saved.external);
    EXPECT_EQ(saved.length, note.size());
    const int64_t change = int64_t(note.size()) - int64_t(oldLength);
    EXPECT_EQ(int64_t(message->GetParts().GetAt(3).start), int64_t(oldNextStart) + change);
    EXPECT_EQ(int64_t(message->GetParts().tableOffset), int64_t(oldTable) + change);
    EXPECT_EQ(Stored(id).substr(saved.start, note.size()), note);
    EXPECT_EQ(testsupport::ReadFileText(m_out + "big.bin"), big);

    auto again = Load(id);
    ASSERT_EQ(again->GetParts().GetCount(), 4);
    EXPECT_TRUE(again->GetParts().GetAt(2).external);
    EXPECT_EQ(again->GetParts().GetAt(2).path, m_out + "big.bin");
    EXPECT_EQ(Decoded(*again, 3), kHello);
    EXPECT_EQ(Decoded(*again, 2), big);  // an external part reads its file
    // Saving it again is refused: its data is no longer in the store.
    EXPECT_EQ(SaveAll(*again), 0);
    EXPECT_FALSE(fs::exists(m_out + "big1.bin"));
    // Deleting the saved files forgets them (the note stays, the file goes).
    EXPECT_TRUE(again->RemoveSavedFiles(0, Message::kAllParts));
    EXPECT_FALSE(fs::exists(m_out + "big.bin"));
    EXPECT_TRUE(Load(id)->GetParts().GetAt(2).path.empty());
    EXPECT_THROW(Decoded(*Load(id), 2), XError);
}

// WritePart raises 11291 for data that fails to decode.
TEST_F(PartSaveTest, WritingAPartThatFailsToDecodeRaises)
{
    auto message = Load(StoreMessage({{"bad.bin", "application/octet-stream", kBadBase64}}));
    try {
        Decoded(*message, 2);
        ADD_FAILURE() << "no error";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetMsgId(), 11291);
    }
}

// Opening: the part is decoded into the private temporary folder and handed over by
// its absolute path as one argument, to the desktop's opener or into the one
// argument of the type's program that holds "%1"; a name with blanks, quotes and
// "$(...)" stays one word.
TEST_F(PartSaveTest, LaunchingHandsTheFileOverAsOneArgument)
{
    const std::string name = "a b \"c\" $(touch pwned).jpg";
    m_registry.commands["jpg"] = "viewer \"%1\"";
    GetGlobalMimeMgr().AddType(MimeTypeRec::Make(false, "application", "x-test", "view --open=%1 --fast", "tst",
                                                 false, false));
    auto message = Load(StoreMessage({{name, "image/jpeg", Base64Of(std::string(200, 'j'))},
                                      {"doc.tst", "application/x-test", kHelloBase64}}));
    testsupport::RecordingSpawner spawner;
    EXPECT_EQ(message->LaunchParts(false, 2, 3, false, false, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(message->LaunchParts(false, 3, 4, false, false, 0, nullptr, nullptr, nullptr), 0);
    const std::vector<std::string> files = TempFileList::Instance().GetFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::string temp = platform::UserTempDirectory() + "/";
    EXPECT_EQ(files[0].substr(0, temp.size()), temp);
    EXPECT_EQ(fs::path(files[0]).filename().string().find("/"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileText(files[0]), std::string(200, 'j'));
    EXPECT_EQ(Permissions(files[0]), 0600u);
    EXPECT_EQ(spawner.Commands(), (std::vector<platform::CommandArgs>{{"xdg-open", files[0]},
                                                                       {"view", "--open=" + files[1], "--fast"}}));
    EXPECT_FALSE(fs::exists(m_dir + "/pwned"));
    EXPECT_EQ(g_asked, 1);  // jpg is a safe type; the table's own type is asked about
}

// A part that is a program asks before every opening, whatever its name and the
// "ask again" box; No leaves nothing behind. A desktop entry asks as well.
TEST_F(PartSaveTest, ProgramsAskEveryTime)
{
    m_registry.commands["jpg"] = "viewer %1";
    m_registry.commands["desktop"] = "launcher %1";
    GetGlobalMimeMgr().AddSafeType("desktop");
    auto message = Load(StoreMessage({{"photo.jpg", "image/jpeg", Base64Of(kElf)},
                                      {"start.desktop", "application/x-desktop", kHelloBase64}}));
    testsupport::RecordingSpawner spawner;
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(message->LaunchParts(false, 2, 3, false, false, 0, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(g_asked, round);
    }
    EXPECT_EQ(message->LaunchParts(false, 3, 4, false, false, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_asked, 3);
    SetLaunchQueryRunner(nullptr);  // no question can be shown: No
    EXPECT_EQ(message->LaunchParts(false, 2, 3, false, false, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(spawner.Commands().size(), 3u);
    EXPECT_EQ(TempFileList::Instance().GetFiles().size(), 3u);
    size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(platform::UserTempDirectory()))
        copies += entry.is_regular_file();
    EXPECT_EQ(copies, 3u);
}

// A program that cannot start, and a file that is its own program (never executable
// here), end in message 11138 with the command; the copy is not kept.
TEST_F(PartSaveTest, AProgramThatCannotStartIsReported)
{
    GetGlobalMimeMgr().AddType(MimeTypeRec::Make(false, "application", "x-test", "no-such-viewer %1", "tst",
                                                 false, false));
    auto message = Load(StoreMessage({{"doc.tst", "application/x-test", kHelloBase64}}));
    testsupport::RecordingSpawner spawner(ENOENT);
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(0, ID_RESULT_OK);
    EXPECT_EQ(message->LaunchParts(false, 2, 3, false, false, 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].text.find("no-such-viewer " + platform::UserTempDirectory() + "/doc.tst"),
              std::string::npos)
        << boxes.seen[0].text;
    EXPECT_TRUE(TempFileList::Instance().GetFiles().empty());
    EXPECT_FALSE(fs::exists(platform::UserTempDirectory() + "/doc.tst"));
}

// With no program known the user is asked for one: Cancel stops, OK without a choice
// leaves the part unopened.
TEST_F(PartSaveTest, NoKnownProgramAsksForOne)
{
    auto message = Load(StoreMessage({{"thing.zzz", "application/x-unknown", kHelloBase64}}));
    testsupport::RecordingSpawner spawner;
    for (const auto& [answer, result] : {std::pair{ID_RESULT_CANCEL, 2}, std::pair{ID_RESULT_OK, 1}}) {
        testsupport::ScriptedBoxes boxes;
        boxes.AnswerDialog("DLG_ATTACHNOAPP", answer);
        EXPECT_EQ(message->LaunchParts(false, 2, 3, true, false, 0, nullptr, nullptr, nullptr), result);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "application/x-unknown");
    }
    EXPECT_TRUE(spawner.Commands().empty());
}

// Eleven copies with MaxTempFiles 10: the oldest goes first; the shut-down deletes
// the rest.
TEST_F(PartSaveTest, TemporaryCopiesArePrunedAndDeletedAtTheEnd)
{
    SetParamInt(PRM_Attachment_MaxTempFiles, 10);
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) {
        files.push_back(m_dir + "/copy" + std::to_string(i));
        testsupport::WriteFileText(files.back(), "x");
        TempFileList::Instance().Add(files.back());
    }
    TempFileList::Instance().Prune();
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_EQ(TempFileList::Instance().GetFiles(), std::vector<std::string>(files.begin() + 1, files.end()));
    DeleteTempFiles();
    for (const std::string& file : files)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(TempFileList::Instance().GetFiles().empty());
}

// The files a stored outgoing message names are the user's originals: deleting the
// saved files of such a message deletes nothing.
TEST_F(PartSaveTest, DeletingSavedFilesSparesTheOriginalsOfOutgoingMessages)
{
    const std::string original = m_dir + "/mine.txt";
    testsupport::WriteFileText(original, "my own file");
    AttachmentList parts;
    parts.Append(Attachment(PART_HEADER, 0, 32, 4, 0, 0, DISP_INLINE, 0, false, "", "", "multipart/mixed", ""));
    parts.Append(Attachment::PlainOutgoingFile(36, 0, original));
    StoreWriter writer;
    writer.Open(m_file.get());
    writer.Write(std::string(32, '\0').data(), 32);
    writer.Write("a\r\n\r", 4);
    parts.WritePartTable(writer, 0, 32, 0, storedlayout::kComposedSource);
    writer.CommitAndSync();
    auto message = Load(writer.GetFirstBlock());
    EXPECT_FALSE(message->RemoveSavedFiles(0, Message::kAllParts));
    EXPECT_EQ(testsupport::ReadFileText(original), "my own file");
}

// Each text takes exactly the arguments its caller passes.
TEST(PartSaveStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {{10359, ""},  {10414, ""},  {10583, ""},   {10584, ""},  {10673, ""}, {10674, "s"},
                 {11115, "s"}, {11116, "s"}, {11117, "ss"}, {11119, "ss"}, {11137, "s"}, {11138, "s"},
                 {11182, "s"}, {11187, "s"}, {11291, ""},   {11611, "s"}};
    for (const auto& c : cases) {
        const std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace partsavetest
