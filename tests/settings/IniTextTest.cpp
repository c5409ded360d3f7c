/*
 * Checks the INI text format in both directions and the reading of real files. The reader splits
 * text into classified lines and pairs opening tags with closing ones, and the append functions
 * produce lines in the same format. The file tests go through IniFile::Read, which returns true
 * for an existing file and false for a new one, and throws XError when the file cannot be used.
 * They work in temporary directories, and one changes the working directory for a while.
 */
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "platform/SystemError.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <filesystem>

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Collects lines until Next returns false. One IniLine is refilled by each call, so it is copied
// into the result.
std::vector<IniLine> Lines(const std::string& text)
{
    std::vector<IniLine> lines;
    IniLineReader reader(text);
    for (IniLine line; reader.Next(line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(IniText, LinesAreClassifiedByTheGrammar)
{
    struct Case {
        const char* line;
        IniLine::Kind kind;
        const char* name;
        const char* value;
    };
    // Blanks around the key and before the value are dropped, those after the value are kept. A
    // value that starts with a quote runs to the last quote on the line, and the rest is ignored:
    // "a " b" c gives a " b. A single quote mark has no partner and stays as the value.
    const Case cases[] = {
        {"[Profile]", IniLine::kSection, "Profile", ""},
        {" \t[Net-News_2] trailing", IniLine::kSection, "Net-News_2", ""},
        {"[Bad Name]", IniLine::kOther, "", ""},
        {"Key=value  ", IniLine::kKey, "Key", "value  "},
        {"\tKey \t=  \tvalue", IniLine::kKey, "Key", "value"},
        {"Key=", IniLine::kKey, "Key", ""},
        {"Key=\"a \" b\" c", IniLine::kKey, "Key", "a \" b"},
        {"Key=\"", IniLine::kKey, "Key", "\""},
        {"Key value", IniLine::kOther, "", ""},
        {"; Key=value", IniLine::kOther, "", ""},
        {"<Personas>", IniLine::kOpenTag, "Personas", ""},
        {"</Personas> x", IniLine::kCloseTag, "Personas", ""},
        {"<Per sonas>", IniLine::kOther, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line end is added here, so the expected values also prove that it is not taken into
        // the value.
        const std::string text = std::string(c.line) + "\r\n";
        std::vector<IniLine> lines = Lines(text);
        // Must stop the test on a wrong count, since lines[0] is read next.
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(c.kind, lines[0].kind);
        EXPECT_EQ(c.name, lines[0].name);
        EXPECT_EQ(c.value, lines[0].value);
    }
}

TEST(IniText, OpeningLinesAreClosedOnlyByTheSameTagLater)
{
    const std::string text = "</A>\n<A>\n<B>\n<b>\n</B>\n<C>\n  </C\n";
    std::vector<IniLine> lines = Lines(text);
    ASSERT_EQ(7u, lines.size());
    EXPECT_FALSE(lines[1].closed);  // its only closing line comes before it
    EXPECT_TRUE(lines[2].closed);
    EXPECT_FALSE(lines[3].closed);  // tags are compared exactly
    EXPECT_FALSE(lines[5].closed);
}

TEST(IniText, WrittenLines)
{
    struct Case {
        const char* value;
        const char* line;
    };
    // Quotes are put around a value that starts or ends with a blank or tab, or starts with a
    // quote; inner quotes are not escaped, because the reader looks for the last one. CR and LF
    // become a blank each, before that choice is made: "two\r\nlines\n" ends in a blank and is
    // therefore quoted.
    const Case values[] = {
        {"", "K=\r\n"},
        {"plain text", "K=plain text\r\n"},
        {" lead", "K=\" lead\"\r\n"},
        {"trail\t", "K=\"trail\t\"\r\n"},
        {"\"/opt/viewer\" %1", "K=\"\"/opt/viewer\" %1\"\r\n"},
        {"in \"quotes\"", "K=in \"quotes\"\r\n"},
        {"two\r\nlines\n", "K=\"two  lines \"\r\n"},
    };
    for (const Case& c : values) {
        std::string out;
        AppendIniValueLine(out, "K", c.value);
        EXPECT_EQ(c.line, out);
    }
    std::string block;
    // The text has no line end of its own, so one is added before the closing tag. An empty text
    // adds no blank line.
    AppendIniXmlBlock(block, "Desks", "<a/>\r\n<b/>");
    EXPECT_EQ("<Desks>\r\n<a/>\r\n<b/>\r\n</Desks>\r\n", block);
    block.clear();
    AppendIniXmlBlock(block, "Desks", "");
    EXPECT_EQ("<Desks>\r\n</Desks>\r\n", block);
}

// A missing file is new settings: the read proves that it could be made but leaves
// nothing behind (the start writes the new file whole).
TEST(IniText, AMissingFileIsNewAndNotCreatedByTheRead)
{
    const std::string dir = testsupport::MakeTempDir("ini");
    IniFile image;
    EXPECT_FALSE(image.Read(dir + "/PELBO.INI"));
    EXPECT_FALSE(image.Existed());
    EXPECT_FALSE(testsupport::FileExists(dir + "/PELBO.INI"));
    // The directory must be entirely empty, which also rules out leftovers under other names.
    EXPECT_EQ(std::vector<std::string>{}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().string());
        return names;
    }());
    testsupport::WriteFileText(dir + "/PELBO.INI", "[View]\r\nLayout=2\r\n");
    EXPECT_TRUE(image.Read(dir + "/PELBO.INI"));
    EXPECT_TRUE(image.Existed());
    try {
        // Here the folder itself is missing, so this is an error and not new settings.
        image.Read(dir + "/missing/PELBO.INI");  // could not be made
        FAIL() << "a file in a missing folder was read";
    } catch (const XError& e) {
        EXPECT_EQ("Unable to open INI file " + dir + "/missing/PELBO.INI.", e.GetText());
    }
}

// A file the user may read but not write is reported as such.
TEST(IniText, AReadOnlyFileSaysItCannotBeWritten)
{
    // Needs an ordinary user, because root may write despite the file mode. The number returned
    // names the check that failed, and 0 means that all passed.
    int failed = testsupport::RunAsUser([](const std::string& dir) {
        std::string path = dir + "/PELBO.INI";
        testsupport::WriteFileText(path, "[View]\r\nLayout=2\r\n");
        chmod(path.c_str(), 0400);
        IniFile image;
        try {
            image.Read(path);
            return 1;
        } catch (const XError& e) {
            if (e.GetText() != "Unable to write INI file " + path + ": " + FormatSystemError(EACCES) + ".")
                return 2;
            if (FormatErrorCode(e.GetCode()) != "[002.104.00105]")
                return 3;
        }
        // The refused read must also leave the content as it was.
        return testsupport::ReadFileText(path) == "[View]\r\nLayout=2\r\n" ? 0 : 4;
    });
    EXPECT_EQ(failed, 0);
}

TEST(IniText, ANameAloneIsTakenInTheWorkingDirectory)
{
    const std::string dir = testsupport::MakeTempDir("ini");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read. Lines ending in LF alone are accepted too.
    std::ofstream(dir + "/PELBO.INI", std::ios::binary) << "[View]\nLayout=2\n";
    // The working directory belongs to the whole process, so it is saved here and restored before
    // the results are compared.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(dir.c_str()));
    IniFile image;
    bool existed = image.Read("PELBO.INI");
    // Asked from the system instead of using dir, since getcwd resolves symbolic links and the two
    // may differ.
    char real[4096];
    ASSERT_NE(nullptr, getcwd(real, sizeof real));
    ASSERT_EQ(0, chdir(previous));
    EXPECT_TRUE(existed);
    EXPECT_EQ(std::string(real) + "/PELBO.INI", image.GetPath());
    EXPECT_EQ("2", *image.GetText("view", "layout"));
}

TEST(IniText, AnUnusableFileStopsTheRead)
{
    const std::string dir = testsupport::MakeTempDir("ini");
    IniFile image;
    try {
        // The path exists, so it cannot pass for new settings and the read has to throw.
        image.Read(dir);  // a directory
        FAIL() << "a directory was read";
    } catch (const XError& e) {
        EXPECT_EQ("[002.104.00105]", FormatErrorCode(e.GetCode()));
        EXPECT_EQ("Unable to open INI file " + dir + ".", e.GetText());
    }
}
