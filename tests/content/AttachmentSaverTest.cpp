// The saver on data made by other tools' encoders: the saved file equals the original
// byte for byte; a decoding error is handled by each action, a write error leaves no
// file and keeps the text, and an unfinished saver leaves nothing behind.
#include "content/Attachment.h"
#include "content/AttachmentSaver.h"
#include "platform/FileApi.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace attachmentsavertest {

std::string DecoderFixture(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/content/fixtures/decoders/" + name);
}

// Cuts the text into lines that each end in CRLF, whatever they ended in before: "a\nb\r\n" gives
// "a\r\n" and "b\r\n". A last line without a line break gets one too, and an empty text gives no
// lines.
std::vector<std::string> CrlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // The npos has to be replaced before it is used: npos + 1 wraps to 0, and the loop would
        // start over without end.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line + "\r\n");
        at = end + 1;
    }
    return lines;
}

// Each test works in a temporary directory of its own, so Files() shows exactly what the savers
// left there.
class AttachmentSaverTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = testsupport::MakeTempDir("saver"); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Builds a saver as its caller would: it fills entry, reserves a final name in the directory
    // and opens the temporary file. The same entry is passed to Finish later, which writes the
    // outcome into it.
    std::unique_ptr<AttachmentSaver> Make(uint8_t encoding, int action, bool removeText, Attachment& entry,
                                          const std::string& name = "data.bin")
    {
        entry = Attachment(PART_DATA, 0, 0, 0, 0, encoding, DISP_ATTACHMENT, 1, false, name, "", "", "");
        auto target = std::make_unique<UniqueName>();
        EXPECT_TRUE(UniqueMgr::Instance().MakeUniqueName(m_dir, name, UniqueMgr::MODE_NUMBER, *target));
        std::string temp = m_dir + "/TEMP.TMP";
        // O_EXCL makes this fail if an earlier saver left its TEMP.TMP behind, so one saver must
        // be done before the next is made.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // The reserved name moves into the saver and the open descriptor is handed over with it;
        // the fixture closes neither.
        return std::make_unique<AttachmentSaver>(entry, std::move(target), temp, fd, action, removeText);
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        // A directory is read in no fixed order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir;
};

TEST_F(AttachmentSaverTest, FilesFromOtherEncodersAreSavedByteForByte)
{
    const std::string original = DecoderFixture("data.bin");
    std::string mpack = DecoderFixture("mpack.msg");
    // The search for the blank line starts at the base64 part's header, and the 2 steps over both
    // line feeds to the first character of the body.
    size_t start = mpack.find("\n\n", mpack.find("Content-Transfer-Encoding: base64")) + 2;
    struct Case {
        const char* what;
        uint8_t encoding;
        std::string text;
    };
    std::string uue = DecoderFixture("sharutils.uue");
    // The uuencoded text starts after its first line, while the yEnc parts are joined with their
    // header lines left in. The + 1 in the base64 row keeps the line feed that ends the last data
    // line.
    const Case cases[] = {
        {"uuencode", 4, uue.substr(uue.find('\n') + 1)},
        {"yEnc in three parts", 8,
         DecoderFixture("uuenview_yenc.001") + DecoderFixture("uuenview_yenc.002") + DecoderFixture("uuenview_yenc.003")},
        {"base64", 3, mpack.substr(start, mpack.find("\n-----", start) + 1 - start)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool removeText : {false, true}) {
            Attachment entry;
            auto saver = Make(c.encoding, AttachmentSaver::KEEP, removeText, entry);
            for (const std::string& line : CrlfLines(c.text))
                saver->Write(line.data(), line.size());
            EXPECT_EQ(saver->Finish(entry), removeText);
            EXPECT_EQ(entry.status, AttachmentSaver::SAVED);
            EXPECT_EQ(entry.external, removeText);
            EXPECT_EQ(entry.size, int32_t(original.size()));
            ASSERT_EQ(entry.path, m_dir + "/data.bin");
            // Comparing inside EXPECT_TRUE keeps the binary content out of the failure message.
            EXPECT_TRUE(testsupport::ReadFileText(entry.path) == original);
            struct stat st {};
            ASSERT_EQ(::stat(entry.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "never executable, never readable by others";
            EXPECT_EQ(Files(), (std::vector<std::string>{"data.bin"}));
            // The next pass expects the name data.bin again, so the file must be gone before Make
            // asks for a name.
            std::filesystem::remove(entry.path);
        }
    }
}

TEST_F(AttachmentSaverTest, DecodingErrorUnderEachAction)
{
    std::string damaged = DecoderFixture("uuenview_yenc.002");
    // The search ends on the line feed after the =ypart line, so adding 10 reaches the tenth byte
    // of the data.
    size_t data = damaged.find('\n', damaged.find("=ypart")) + 10;
    // The byte is sure to change, and neither letter is a line end or yEnc's escape '=', so the
    // damage stays within the data.
    damaged[data] = damaged[data] == 'x' ? 'y' : 'x';
    std::string text = DecoderFixture("uuenview_yenc.001") + damaged + DecoderFixture("uuenview_yenc.003");
    struct Case {
        int action;
        bool fileKept;
        bool textReplaced;
    };
    // All three pass removeText as false, so the replaced text in the second row comes from the
    // action alone. A file that is kept is still reported as DECODE_ERROR.
    for (Case c : {Case{AttachmentSaver::KEEP, true, false}, Case{AttachmentSaver::KEEP_AND_REPLACE_TEXT, true, true},
                   Case{AttachmentSaver::DELETE_FILE, false, false}}) {
        SCOPED_TRACE(c.action);
        Attachment entry;
        auto saver = Make(8, c.action, false, entry);
        for (const std::string& line : CrlfLines(text))
            saver->Write(line.data(), line.size());
        EXPECT_EQ(saver->Finish(entry), c.textReplaced);
        EXPECT_EQ(entry.status, AttachmentSaver::DECODE_ERROR);
        EXPECT_EQ(entry.external, c.textReplaced);
        EXPECT_EQ(!entry.path.empty(), c.fileKept);
        EXPECT_EQ(Files(), c.fileKept ? std::vector<std::string>{"data.bin"} : std::vector<std::string>{});
        // Under DELETE_FILE there is nothing to remove, which std::filesystem::remove reports as
        // false and not as an error.
        std::filesystem::remove(m_dir + "/data.bin");
    }
}

TEST_F(AttachmentSaverTest, WriteErrorLeavesNoFileAndKeepsTheText)
{
    // The file size limit applies to the whole process: the saver runs in a child.
    std::string uue = DecoderFixture("sharutils.uue");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond 4096 bytes fails with an error. The signal's
        // default action would kill the child before the saver could react.
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Attachment entry;
        // removeText is true here, so a Finish that returns false shows that the write error
        // overrides the wish to replace the text.
        auto saver = Make(4, AttachmentSaver::KEEP, true, entry);
        for (const std::string& line : CrlfLines(uue.substr(uue.find('\n') + 1)))
            saver->Write(line.data(), line.size());
        bool replaced = saver->Finish(entry);
        // Each failed check sets a bit of its own, so one exit code tells them all: 5 would mean
        // the text was replaced and the path was kept.
        int code = (replaced ? 1 : 0) | (entry.status == AttachmentSaver::WRITE_ERROR ? 0 : 2) |
                   (entry.path.empty() ? 0 : 4) | (entry.external ? 8 : 0);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 text replaced, 2 wrong status, 4 path kept, 8 flag set";
    // The child leaves through _exit, which runs no destructors. The temporary file must therefore
    // have been removed by the saver's own calls, not by its end.
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// A file large enough to be synced while it is written: saved whole when finished,
// gone when not, with its early syncs still running as the saver ends.
TEST_F(AttachmentSaverTest, LargeFileSyncedWhileItGrowsIsSavedWholeOrLeavesNothing)
{
    // QUJD is the base64 of ABC, so 19 of them make a line of 76 characters that decodes to 57
    // bytes.
    std::string line;
    for (int i = 0; i < 19; ++i)
        line += "QUJD";
    line += "\r\n";
    // 40 MiB is 41943040 bytes, which gives 735842 whole lines and one more, or 41943051 bytes
    // once decoded.
    const size_t lines = (40u << 20) / 57 + 1;
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish);
        Attachment entry;
        auto saver = Make(3, AttachmentSaver::KEEP, false, entry);
        for (size_t i = 0; i < lines; ++i)
            saver->Write(line.data(), line.size());
        if (!finish) {
            // Destroying the saver without Finish must remove the file before reset returns, as
            // the directory is read straight afterwards.
            saver.reset();
            EXPECT_EQ(Files(), std::vector<std::string>{});
            continue;
        }
        EXPECT_FALSE(saver->Finish(entry));
        EXPECT_EQ(entry.status, AttachmentSaver::SAVED);
        EXPECT_EQ(entry.size, int32_t(lines * 57));
        const std::string saved = testsupport::ReadFileText(entry.path);
        ASSERT_EQ(saved.size(), lines * 57);
        // Size, letters and ending are checked on their own, which spares building a second text
        // of 40 MiB to compare with.
        EXPECT_EQ(saved.find_first_not_of("ABC"), std::string::npos);
        EXPECT_EQ(saved.compare(saved.size() - 6, 6, "ABCABC"), 0);
        std::filesystem::remove(entry.path);
    }
}

TEST_F(AttachmentSaverTest, UnfinishedSaverDeletesItsTemporaryFile)
{
    Attachment entry;
    auto saver = Make(3, AttachmentSaver::KEEP, false, entry);
    saver->Write("QUJD\r\n", 6);
    // Until Finish the data lies under the temporary name only, and data.bin is merely reserved.
    EXPECT_EQ(Files(), std::vector<std::string>{"TEMP.TMP"});
    saver.reset();
    EXPECT_EQ(Files(), std::vector<std::string>{});
    // The reservation made in Make has to end with the saver, or the name would stay taken with no
    // file behind it.
    EXPECT_FALSE(UniqueMgr::Instance().IsReserved(m_dir + "/data.bin"));
}

} // namespace attachmentsavertest
