// Helpers of the message reader and tokenizer tests: what a reader delivers for a text,
// the tokens of a text, and the junk filter's verbose output captured.
#pragma once

#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"
#include "junk/reader/Tokenizer.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace readertest {

// Every line the reader delivers, in order.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::istringstream in(text);
    messageReader reader(&in, 0);
    std::vector<std::string> lines;
    std::string line;
    while (reader.NextLine(line))
        lines.push_back(line);
    return lines;
}

// Bytes in base64, in lines of 76 characters when wrap is set (as a mail program
// writes a part), else in one piece.
inline std::string Base64(const std::string& bytes, bool wrap)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        b64 += kAlphabet[(v >> 18) & 63];
        b64 += kAlphabet[(v >> 12) & 63];
        b64 += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        b64 += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
        if (wrap && i % 57 == 54)
            b64 += '\n';
    }
    return b64;
}

// The engine's two definitions, as every user builds them.
struct Definitions {
    Definitions()
    {
        text.InitText(1, 64);
        binary.InitBinary(5, 64);
    }
    tokenDefinition text;
    tokenDefinition binary;
};

inline std::vector<std::string> Tokens(const std::string& text)
{
    Definitions defs;
    std::istringstream in(text);
    messageReader reader(&in, 0);
    messageTokenizer tokenizer;
    tokenizer.Attach(&reader);
    tokenizer.td = &defs.text;
    tokenizer.btd = &defs.binary;
    tokenizer.SetTokenDefinitions(64, 1, 64, 5);
    std::vector<std::string> tokens;
    std::string token;
    while (tokenizer.NextToken(token))
        tokens.push_back(token);
    return tokens;
}

// Verbose on, the diagnostic lines collected; both put back afterwards.
class VerboseCapture {
public:
    VerboseCapture() : m_wasVerbose(IsJunkFilterVerbose()), m_previous(SetJunkDiagnosticStream(&m_out))
    {
        SetJunkFilterVerbose(true);
    }
    ~VerboseCapture()
    {
        SetJunkFilterVerbose(m_wasVerbose);
        SetJunkDiagnosticStream(m_previous);
    }
    std::string Text() const { return m_out.str(); }

private:
    bool m_wasVerbose;
    std::ostringstream m_out;
    std::ostream* m_previous;
};

// Runs a program (argv[0] a full path) with its standard output in out; true when it
// ran and exited with 0.
inline bool RunCapture(std::vector<std::string> argv, std::string& out)
{
    const std::string outPath = testsupport::MakeTempDir("junkrun") + "/out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out = testsupport::ReadFileText(outPath);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace readertest
