#include "platform/ProgramLaunch.h"

#include "platform/CodePage.h"
#include "platform/OsPath.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

namespace programlaunch {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The value of a variable as ANSI text; false when it is not set.
bool LookUp(const std::string& name, std::string& value)
{
    const char* v = getenv(name.c_str());
    if (!v)
        return false;
    value = Utf8ToAnsi(v);
    return true;
}

// Replaces "$NAME", "${NAME}" and "%NAME%" by the variables' values. Only names of
// letters, digits and '_' that begin with a letter or '_' count, so "%1" is never
// taken for a variable.
std::string Expand(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        size_t nameBegin = 0, nameEnd = 0, next = 0;
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            const size_t close = text.find('}', i + 2);
            if (close != std::string::npos && close > i + 2) {
                nameBegin = i + 2;
                nameEnd = close;
                next = close + 1;
            }
        } else if (c == '$' && i + 1 < text.size() && IsNameStart(text[i + 1])) {
            nameBegin = i + 1;
            nameEnd = nameBegin;
            while (nameEnd < text.size() && IsNameChar(text[nameEnd]))
                ++nameEnd;
            next = nameEnd;
        } else if (c == '%' && i + 1 < text.size() && IsNameStart(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && IsNameChar(text[end]))
                ++end;
            if (end < text.size() && text[end] == '%') {
                nameBegin = i + 1;
                nameEnd = end;
                next = end + 1;
            }
        }
        std::string value;
        if (next != 0 && LookUp(text.substr(nameBegin, nameEnd - nameBegin), value)) {
            out += value;
            i = next;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

struct Word {
    std::string text;
    bool quoted = false;
};

std::vector<Word> Split(const std::string& text)
{
    std::vector<Word> words;
    size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        Word word;
        bool inQuotes = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                inQuotes = !inQuotes;
                word.quoted = true;
            } else if (!inQuotes && (c == ' ' || c == '\t')) {
                break;
            } else {
                word.text += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::mutex g_spawnerLock;
ProgramSpawner g_spawner;

int SystemSpawn(const CommandArgs& command)
{
    std::vector<std::string> words;
    words.reserve(command.size());
    words.push_back(ToOsPath(command[0]));
    for (size_t i = 1; i < command.size(); ++i)
        words.push_back(AnsiToUtf8(command[i]));
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp reports a program that cannot be run as its result (the exec is
    // checked before it returns), so a missing program is an error here, not a
    // child that exits at once.
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return error;
    // Reaped in the background, so that no finished program lingers.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
}

} // namespace programlaunch

CommandArgs BuildCommandLine(const std::string& commandTemplate, const std::string& argument, bool noAppend)
{
    using namespace programlaunch;
    CommandArgs command;
    bool inserted = false;
    for (const Word& word : Split(commandTemplate)) {
        std::string text;
        const size_t at = inserted ? std::string::npos : word.text.find("%1");
        if (at != std::string::npos) {
            text = Expand(word.text.substr(0, at)) + argument + Expand(word.text.substr(at + 2));
            inserted = true;
        } else {
            text = Expand(word.text);
        }
        // An unquoted word that comes out empty (an empty variable or argument) is no
        // argument at all, as blanks alone would be.
        if (!text.empty() || word.quoted)
            command.push_back(std::move(text));
    }
    if (!inserted && !noAppend && !argument.empty())
        command.push_back(argument);
    return command;
}

std::string CommandLineText(const CommandArgs& command)
{
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty())
            line += ' ';
        if (word.empty() || word.find_first_of(" \t\"") != std::string::npos)
            line += '"' + word + '"';
        else
            line += word;
    }
    return line;
}

int SpawnProgram(const CommandArgs& command)
{
    if (command.empty() || command[0].empty())
        return EINVAL;
    ProgramSpawner spawner;
    {
        std::lock_guard<std::mutex> lock(programlaunch::g_spawnerLock);
        spawner = programlaunch::g_spawner;
    }
    return spawner ? spawner(command) : programlaunch::SystemSpawn(command);
}

ProgramSpawner SetProgramSpawner(ProgramSpawner spawner)
{
    std::lock_guard<std::mutex> lock(programlaunch::g_spawnerLock);
    ProgramSpawner previous = std::move(programlaunch::g_spawner);
    programlaunch::g_spawner = std::move(spawner);
    return previous;
}

} // namespace platform
