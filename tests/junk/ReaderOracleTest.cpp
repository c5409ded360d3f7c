// The reader against messages nobody on the project wrote: Python's e-mail test
// messages (Debian's libpython3.11-testsuite), with Python's email package as the
// oracle of what each text part holds, and mboxes written by Python's mailbox module.
#include "junk/reader/MbcsDecoders.h"
#include "junk/reader/MessageReader.h"
#include "tests/junk/ReaderSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

const char* const kSuiteDir = "/usr/lib/python3.11/test/test_email/data";

using LineList = std::vector<std::string>;

// Runs Python's side of the comparison; its standard output in out.
bool RunPython(const std::vector<std::string>& args, std::string& out)
{
    // The interpreter needs its full path because posix_spawn does not search PATH. The first of
    // args picks the script's mode, "parts" or "mbox".
    std::vector<std::string> argv{"/usr/bin/python3", testsupport::SourceDir() + "/tests/junk/data/mailparts.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    return readertest::RunCapture(argv, out);
}

std::vector<std::string> SuiteFiles()
{
    std::vector<std::string> files;
    // A missing directory gives an empty list and no error, so each test checks the number of
    // files before it loops over them.
    if (DIR* d = opendir(kSuiteDir)) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The prefix test comes first and guarantees four characters, so size() - 4 can't wrap
            // around.
            if (name.rfind("msg_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
                files.push_back(std::string(kSuiteDir) + "/" + name);
        }
        closedir(d);
    }
    // readdir returns names in no fixed order; sorting makes every run handle the files in the
    // same sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// Hex lets a payload with line ends of its own travel on one line of the script's output: "0a41"
// becomes a line feed and 'A'.
std::string FromHex(const std::string& hex)
{
    std::string out;
    // Testing i + 1 keeps substr on whole pairs; an odd last digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

void TrimTrailing(std::string& s)
{
    // Bytes from 0x80 up end the trimming, since in some locales isspace accepts such a byte and
    // the tail of a UTF-8 character would be cut off.
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 0x80 && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
}

// A payload as the reader delivers it: lines without their ends and trailing blanks,
// UTF-8 rewritten into pseudo-words.
LineList PayloadLines(const std::string& payload, const std::string& charset)
{
    LineList lines;
    std::string line;
    for (size_t i = 0; i < payload.size(); ++i) {
        char c = payload[i];
        if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end, so "a\r\nb" gives two lines and not an empty one
            // between them. A lone CR or LF also ends a line.
            if (c == '\r' && i + 1 < payload.size() && payload[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Text after the last line end is a line too, while "a\n" gives just "a" and no empty line
    // after it.
    if (!line.empty())
        lines.push_back(line);
    for (std::string& l : lines) {
        TrimTrailing(l);
        // Only this exact spelling is rewritten; lines in other charsets are compared byte for
        // byte. The decoder is made anew for each line, so a broken sequence can't affect the next
        // one.
        if (charset == "utf-8") {
            UTF_8_Unicode_MBCSdecoder decoder;
            Unicode_MBCSinterpreter interpreter;
            interpreter.SetDecoder(&decoder);
            l = interpreter.DecodeLine(l);
        }
    }
    return lines;
}

// The run must appear unbroken and in order, but may start anywhere, because the reader's lines
// for a file hold its headers and other parts as well.
bool ContainsRun(const LineList& all, const LineList& run)
{
    // Needed for an empty part: with both lists empty, std::search returns all.end() and the run
    // would count as missing.
    if (run.empty())
        return true;
    return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

std::string Base(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(JunkReaderOracle, TextPartsOfPythonsTestMessagesMatchPythonsPayloads)
{
    std::vector<std::string> files = SuiteFiles();
    ASSERT_GT(files.size(), 40u) << "Python's e-mail test messages are missing (package libpython3.11-testsuite)";
    std::string out;
    // One Python run handles all the files; the lambda puts the mode word in front of their paths.
    ASSERT_TRUE(RunPython([&] {
        std::vector<std::string> a{"parts"};
        a.insert(a.end(), files.begin(), files.end());
        return a;
    }(), out)) << "python3 failed (package python3)";

    // Parts the reader does not decode, each for a reason of its reading rules.
    const std::map<std::string, std::string> notDecoded = {
        // No header at all: the first line starts the message, so its first lines are
        // read as header lines and unfolded.
        {"msg_19.txt", "a digest body without a header"},
    };

    std::istringstream in(out);
    std::string header, hex;
    size_t compared = 0;
    std::map<std::string, LineList> readerLines;
    // Each part takes two lines, a header and its payload in hex. Both are read before anything
    // can skip the part, which keeps the pairs in step.
    while (std::getline(in, header) && std::getline(in, hex)) {
        std::istringstream h(header);
        std::string tag, file, charset;
        // The fields are split at blanks, so this relies on file paths that contain none.
        h >> tag >> file >> charset;
        // A message with several parts is read once and its lines are reused for each of them.
        if (!readerLines.count(file))
            readerLines[file] = readertest::Lines(testsupport::ReadFileText(file));
        LineList expected = PayloadLines(FromHex(hex), charset);
        if (notDecoded.count(Base(file)))
            continue;
        ++compared;
        EXPECT_TRUE(ContainsRun(readerLines[file], expected)) << Base(file) << " (" << charset << ")";
    }
    // Without this lower bound the test would also pass if the script listed hardly any parts and
    // the loop had little to compare.
    EXPECT_GT(compared, 100u);
}

TEST(JunkReaderOracle, NoTestMessageRaisesOrLoops)
{
    std::vector<std::string> files = SuiteFiles();
    ASSERT_GT(files.size(), 40u) << "Python's e-mail test messages are missing (package libpython3.11-testsuite)";
    for (const std::string& file : files) {
        auto start = std::chrono::steady_clock::now();
        // Declared outside the macro so that it can be checked below; after an exception it is
        // still empty and that check fails as well.
        std::vector<std::string> tokens;
        EXPECT_NO_THROW(tokens = readertest::Tokens(testsupport::ReadFileText(file))) << file;
        // The limit covers reading the file as well as tokenizing it. steady_clock is used because
        // changes to the system time don't affect it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << file;
        EXPECT_FALSE(tokens.empty()) << file;
    }
}

// The tokens of each test message, kept as reviewed files in tests/junk/data/tokens/
// (PELBO_WRITE_TOKEN_DUMPS=1 rewrites them after a deliberate change).
TEST(JunkReaderOracle, TokenDumpsOfTheTestMessages)
{
    std::vector<std::string> files = SuiteFiles();
    ASSERT_GT(files.size(), 40u) << "Python's e-mail test messages are missing (package libpython3.11-testsuite)";
    const std::string dir = testsupport::SourceDir() + "/tests/junk/data/tokens/";
    // Only the variable's presence counts, so even a value of 0 rewrites the files.
    const bool write = std::getenv("PELBO_WRITE_TOKEN_DUMPS") != nullptr;
    for (const std::string& file : files) {
        // One token a line, repeats included, so a change in order or number shows up as well as a
        // change in wording.
        std::string dump;
        for (const std::string& t : readertest::Tokens(testsupport::ReadFileText(file)))
            dump += t + "\n";
        const std::string golden = dir + Base(file) + ".tokens";
        // The temporary stream is closed at the end of this statement, so the comparison below
        // already reads the new content.
        if (write)
            std::ofstream(golden, std::ios::binary) << dump;
        EXPECT_EQ(testsupport::ReadFileText(golden), dump) << golden;
    }
}

TEST(JunkReaderOracle, MessagesOfAnMboxWrittenByPython)
{
    std::vector<std::string> files = SuiteFiles();
    ASSERT_GT(files.size(), 40u) << "Python's e-mail test messages are missing (package libpython3.11-testsuite)";
    const std::string mbox = testsupport::MakeTempDir("junkmbox") + "/box";
    std::string out;
    // In this mode the script takes the mbox to write first and the messages to put into it after
    // that.
    std::vector<std::string> args{"mbox", mbox};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_TRUE(RunPython(args, out)) << "python3 failed (package python3)";
    const std::string text = testsupport::ReadFileText(mbox);

    std::istringstream in(text);
    messageReader reader(&in, 0);
    std::string line;
    size_t messages = 0;
    LineList firstLines;
    while (reader.NextLine(line))
        if (reader.FirstLineOfMessage()) {
            ++messages;
            firstLines.push_back(line);
        }
    // Too many would mean that a line inside a message was taken for a start, too few that a
    // separator was missed.
    EXPECT_EQ(files.size(), messages);
    // The separator line is itself delivered as the message's first line. Searching back from
    // position 0 can match only at the start, so 0 means the line begins with "From ".
    for (const std::string& first : firstLines)
        EXPECT_EQ(0u, first.rfind("From ", 0)) << first;
}
