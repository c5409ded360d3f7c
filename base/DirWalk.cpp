/*
 * Lists directories through platform::ListDirectory, either one entry per call or as a walk that
 * reports entries to virtual hooks. DirEnumerator filters a stored listing by setting itself, as a
 * Path, to each entry in turn. FileWalker splits a search path into a directory and patterns,
 * compiles these to regular expressions, and works through a stack of directories; what the hooks
 * return steers the walk. ListFiles is such a walk with a collector that does not descend.
 */
#include "base/DirWalk.h"

#include "base/Format.h"
#include "base/Regexp.h"

#include <cstring>

namespace dirwalk {

// The regular expression of a wildcard pattern: "*" any run of characters, "?" any
// one character, everything else itself (characters the expressions give a meaning
// are escaped, so a pattern such as "report(1).txt" means its own name).
std::string WildcardToRegexp(const std::string& pattern)
{
    // For example "report(1).txt" becomes report\(1\)\.txt. The result has no anchors; a caller
    // that wants the whole text matched adds them.
    std::string out;
    for (char c : pattern) {
        if (c == '*')
            out += ".*";
        else if (c == '?')
            out += '.';
        else {
            if (strchr("\\^$.|+()[]", c))
                out += '\\';
            out += c;
        }
    }
    return out;
}

} // namespace dirwalk

// ---- DirEnumerator --------------------------------------------------------------------

DirEnumerator::DirEnumerator(const std::string& directory, bool filesOnly, bool fullPaths,
                             const std::string& extension)
    : m_directory(NormalizeDirectory(directory.c_str())),
      m_filesOnly(filesOnly),
      m_fullPaths(fullPaths),
      m_extension(extension)
{
    SetDirectory(m_directory);
    SetFullName("");
}

DirEnumerator::~DirEnumerator() = default;

std::string DirEnumerator::Next()
{
    if (m_first) {
        m_first = false;
        m_next = 0;
        // The directory is read on the first call, not in the constructor. A failed listing must
        // drop the entries of an earlier round, and then looks like an empty directory.
        if (!platform::ListDirectory(m_directory, m_entries))
            m_entries.clear();
    }
    while (m_next < m_entries.size()) {
        // The name is set before the tests because Exists and GetExtension look at this Path.
        // After the last entry the Path therefore still names the one examined last, even if it
        // was rejected.
        SetFullName(m_entries[m_next++].name);
        if (m_filesOnly && Exists() != 1)
            continue;
        if (!m_extension.empty() && StrICmp(GetExtension().c_str(), m_extension.c_str()) != 0)
            continue;
        return m_fullPaths ? GetFullPath() : GetFullName();
    }
    return std::string();
}

// ---- FileWalker ------------------------------------------------------------------------

struct FileWalker::State {
    std::string baseDir;
    std::string namePattern;
    Regexp nameMatcher{false};
    std::string extPattern;
    Regexp extMatcher{false};
    bool wholeName = false;  // nameMatcher then holds the pattern of the whole name

    void SetPatterns(const char* text)
    {
        SplitSearchPath(text, &baseDir, &namePattern, &extPattern);
        // Name and extension are put together again so that one anchored expression covers both:
        // "*" and ".xml" give ^.*\.xml$. If both are empty the expression is not consulted, as
        // Finds accepts first.
        if (wholeName) {
            namePattern += extPattern;
            extPattern.clear();
            nameMatcher.Compile(("^" + dirwalk::WildcardToRegexp(namePattern) + "$").c_str());
        } else {
            nameMatcher.Compile(dirwalk::WildcardToRegexp(namePattern).c_str());
            extMatcher.Compile(dirwalk::WildcardToRegexp(extPattern).c_str());
        }
    }

    // An empty pattern takes every text.
    static bool Finds(const std::string& pattern, Regexp& matcher, const std::string& text)
    {
        return pattern.empty() || matcher.Match(text.c_str());
    }

    bool Matches(const std::string& fileName)
    {
        if (wholeName)
            return Finds(namePattern, nameMatcher, fileName);
        // The extension starts at the last dot and includes it: "a.tar.gz" is tested as "a.tar"
        // and ".gz", ".profile" as an empty name and ".profile". Without a dot, substr(0, npos) is
        // the whole name.
        const size_t dot = fileName.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
        return Finds(namePattern, nameMatcher, fileName.substr(0, dot)) && Finds(extPattern, extMatcher, ext);
    }
};

FileWalker::FileWalker() : m_state(std::make_unique<State>()) {}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
FileWalker::~FileWalker() = default;

int FileWalker::OnDirectory(const std::string&, const platform::FindRecord&) { return 1; }

int FileWalker::OnFile(const std::string&, const platform::FindRecord&) { return 1; }

// To be called before a Walk that is given a search path, since the expressions are compiled only
// there.
void FileWalker::SetWholeNameMatch(bool on) { m_state->wholeName = on; }

void FileWalker::Walk(const char* searchPath)
{
    State& s = *m_state;
    if (searchPath)
        s.SetPatterns(searchPath);
    // Happens for a null search path when none was set before.
    if (s.baseDir.empty())
        return;
    // An explicit stack instead of recursion. The directory pushed last is taken first, so of two
    // subdirectories a and b the tree of b is walked before that of a.
    std::vector<std::string> stack{s.baseDir};
    std::vector<platform::FindRecord> entries;
    int goOn = 1;
    while (goOn != 0 && !stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        if (!platform::ListDirectory(dir, entries))
            continue;
        for (const platform::FindRecord& entry : entries) {
            // Subdirectories go to their hook without a pattern test; the pattern selects files
            // only.
            if (entry.directory) {
                goOn = OnDirectory(dir, entry);
                if (goOn == 1)
                    stack.push_back(dir + entry.name + "/");
            } else if (s.Matches(entry.name)) {
                goOn = OnFile(dir, entry);
            }
            if (goOn == 0)
                break;
        }
    }
}

// ---- Walkers and listings ------------------------------------------------------------------

int FileUtil::SimpleDirFileWalker::OnDirectory(const std::string& directory, const platform::FindRecord& entry)
{
    if (m_listDirectories)
        m_list.push_back(directory + entry.name);
    // Neither 0 nor 1, so the walk goes on without descending.
    return -1;
}

int FileUtil::SimpleDirFileWalker::OnFile(const std::string& directory, const platform::FindRecord& entry)
{
    if (m_listFiles)
        m_list.push_back(directory + entry.name);
    return 1;
}

std::vector<std::string> ListFiles(const char* searchPath)
{
    std::vector<std::string> list;
    // A new walker has no directory yet, so a null search path gives an empty list, as does a
    // directory that cannot be listed.
    FileUtil::SimpleDirFileWalker walker(false, true, list);
    walker.Walk(searchPath);
    return list;
}
