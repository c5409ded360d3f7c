/*
 * Exercises directory listing, tree walking and path collection on real temporary directories.
 * MakeTree lays out the files, then a DirEnumerator is drained through Next, or a FileWalker calls
 * its OnDirectory and OnFile hooks while a recording subclass notes each call. Comparing the
 * recorded calls in order pins down which entries are reported and also when subdirectories are
 * entered. The hooks' return values steer the walk, and the last test checks the ready-made
 * collectors.
 */
#include "base/DirWalk.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using testsupport::MakeTempDir;
using testsupport::WriteFileText;

// A directory with files given by relative path ("sub/x" makes "sub" too).
std::string MakeTree(std::initializer_list<const char*> files)
{
    const std::string dir = MakeTempDir("walk");
    for (const char* f : files) {
        const std::string path = dir + "/" + f;
        // Cutting at the last slash leaves the parent directory: "sub/x" makes "sub", and a plain
        // "a" leaves the root itself, which already exists.
        std::filesystem::create_directories(path.substr(0, path.rfind('/')));
        // A name ending in a slash, such as "sub/", asks for the directory alone.
        if (path.back() != '/')
            WriteFileText(path, "x");
    }
    return dir;
}

// An empty string marks the end, which cannot be confused with an entry because no file has an
// empty name.
std::vector<std::string> Enumerate(DirEnumerator& e)
{
    std::vector<std::string> out;
    for (std::string s = e.Next(); !s.empty(); s = e.Next())
        out.push_back(s);
    return out;
}

using Names = std::vector<std::string>;

TEST(DirEnumerator, ListsSortedFiltersByKindAndExtension)
{
    const std::string dir = MakeTree({"b.idx", "a.IDX", "c.idx2", "sub/", "d.dat", ".hidden"});

    DirEnumerator all(dir, false, false, "");
    EXPECT_EQ((Names{".hidden", "a.IDX", "b.idx", "c.idx2", "d.dat", "sub"}), Enumerate(all));
    // Exhausted: stays empty until rewound, then lists afresh.
    EXPECT_EQ("", all.Next());
    WriteFileText(dir + "/0.idx", "");
    all.Rewind();
    EXPECT_EQ((Names{".hidden", "0.idx", "a.IDX", "b.idx", "c.idx2", "d.dat", "sub"}), Enumerate(all));

    DirEnumerator idx(dir, true, true, ".idx");
    // The extension is compared without regard to case and must end the name: a.IDX is listed,
    // c.idx2 is not. The results here carry the directory in front.
    EXPECT_EQ((Names{dir + "/0.idx", dir + "/a.IDX", dir + "/b.idx"}), Enumerate(idx));

    DirEnumerator files(dir, true, false, "");
    for (const std::string& name : Enumerate(files))
        EXPECT_NE("sub", name);
}

TEST(DirEnumerator, EmptyOrMissingDirectoryEndsAtOnce)
{
    DirEnumerator empty(MakeTempDir("empty"), false, false, "");
    // The very first call reports the end, so "." and ".." are not handed out as entries.
    EXPECT_EQ("", empty.Next());
    DirEnumerator missing(MakeTempDir("gone") + "/nothing", false, true, "");
    EXPECT_EQ("", missing.Next());
}

// Records every hook call as "D:name" or "F:name", relative to the walked root.
class RecordingWalker : public FileWalker {
public:
    // directoryAnswer is returned for each directory met: 1 has it entered, -1 passes over it and
    // 0 ends the whole walk.
    RecordingWalker(std::string root, int directoryAnswer, bool wholeName = false)
        : m_root(std::move(root)), m_directoryAnswer(directoryAnswer)
    {
        SetWholeNameMatch(wholeName);
    }
    int OnDirectory(const std::string& dir, const platform::FindRecord& entry) override
    {
        calls.push_back("D:" + Relative(dir) + entry.name);
        return m_directoryAnswer;
    }
    int OnFile(const std::string& dir, const platform::FindRecord& entry) override
    {
        calls.push_back("F:" + Relative(dir) + entry.name);
        // The call just recorded is counted, and directory calls count too. With stopAfter left at
        // 0 the comparison never holds, since calls has at least one element here.
        return calls.size() == stopAfter ? 0 : 1;
    }
    // Relies on the walker passing directories with a trailing slash. For root "/t/w", "/t/w/d2/"
    // becomes "d2/" and "/t/w/" becomes "". A bare "/t/w" would make substr throw, as the start
    // would lie past the end.
    std::string Relative(const std::string& dir) const { return dir.substr(m_root.size() + 1); }

    Names calls;
    size_t stopAfter = 0;

private:
    std::string m_root;
    int m_directoryAnswer;
};

TEST(FileWalker, PatternsMatchAnywhereUnlessTheWholeNameIsAsked)
{
    const std::string dir = MakeTree({"x.xml", "y.xmlx", "notes.txt", "big.xml.bak", "report(1).txt", "report1.txt"});
    // Parentheses in a pattern are ordinary characters, so "report(1).txt" does not find
    // report1.txt. An empty pattern lets every file through in both modes.
    struct Case {
        const char* pattern;
        bool wholeName;
        Names expected;
    } cases[] = {
        {"*.xml", false, {"F:x.xml", "F:y.xmlx"}},
        {"*.xml", true, {"F:x.xml"}},
        {"*.txt", true, {"F:notes.txt", "F:report(1).txt", "F:report1.txt"}},
        {"report(1).txt", false, {"F:report(1).txt"}},
        {"report(1).txt", true, {"F:report(1).txt"}},
        {"?.xml", true, {"F:x.xml"}},
        {"", false, {"F:big.xml.bak", "F:notes.txt", "F:report(1).txt", "F:report1.txt", "F:x.xml", "F:y.xmlx"}},
        {"", true, {"F:big.xml.bak", "F:notes.txt", "F:report(1).txt", "F:report1.txt", "F:x.xml", "F:y.xmlx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + (c.wholeName ? " whole" : ""));
        RecordingWalker walker(dir, -1, c.wholeName);
        // The search path is directory and pattern in one string; with an empty pattern it simply
        // ends in a slash.
        walker.Walk((dir + "/" + c.pattern).c_str());
        EXPECT_EQ(c.expected, walker.calls);
    }
}

TEST(FileWalker, DescendsOnlyWhenAskedAndNeverThroughLinks)
{
    const std::string outside = MakeTree({"secret.txt", "inner/deep.txt"});
    const std::string dir = MakeTree({"a.txt", "d1/b.txt", "d2/c.txt", "d2/e/f.txt"});
    ASSERT_EQ(0, symlink(outside.c_str(), (dir + "/link").c_str()));

    RecordingWalker flat(dir, -1);
    flat.Walk(dir.c_str());
    // The link points to a directory but arrives through OnFile, which is why it cannot be
    // descended into.
    EXPECT_EQ((Names{"F:a.txt", "D:d1", "D:d2", "F:link"}), flat.calls);

    // A directory's entries come before its subdirectories; the one met last is
    // entered first. The link is reported as an entry, never entered.
    RecordingWalker deep(dir, 1);
    // The pattern filters files, not directories: "link" has no dot and drops out of the list
    // below, while d1 and d2 are still reported and entered.
    deep.Walk((dir + "/*.*").c_str());
    EXPECT_EQ((Names{"F:a.txt", "D:d1", "D:d2", "F:d2/c.txt", "D:d2/e", "F:d2/e/f.txt", "F:d1/b.txt"}),
              deep.calls);

    // Walking again without a search path repeats the walk.
    deep.calls.clear();
    deep.Walk(nullptr);
    EXPECT_EQ(7u, deep.calls.size());
}

TEST(FileWalker, ZeroFromAHookEndsTheWalk)
{
    const std::string dir = MakeTree({"a", "b", "c", "s1/x", "s2/y"});
    RecordingWalker byFile(dir, 1);
    byFile.stopAfter = 2;
    byFile.Walk(dir.c_str());
    // The second file answers 0, so neither "c" nor the directories are reported.
    EXPECT_EQ((Names{"F:a", "F:b"}), byFile.calls);

    RecordingWalker byDirectory(dir, 0);
    byDirectory.Walk(dir.c_str());
    // The first directory answers 0, so s2 is not reported and nothing inside s1 is visited.
    EXPECT_EQ((Names{"F:a", "F:b", "F:c", "D:s1"}), byDirectory.calls);
}

TEST(ListFiles, FullPathsOfMatchingFilesOnly)
{
    const std::string dir = MakeTree({"b.log", "a.log", "c.txt", "sub.log/x.log"});
    // sub.log fits the pattern but is a directory, so it is left out, and the x.log inside it is
    // not searched for.
    EXPECT_EQ((Names{dir + "/a.log", dir + "/b.log"}), ListFiles((dir + "/*.log").c_str()));
    EXPECT_TRUE(ListFiles((dir + "/missing/*.log").c_str()).empty());

    std::vector<std::string> both;
    // This setup collects directories as well. The walker appends to the caller's vector, which
    // must therefore outlive it.
    FileUtil::SimpleDirFileWalker walker(true, true, both);
    walker.Walk((dir + "/*.log").c_str());
    EXPECT_EQ((Names{dir + "/a.log", dir + "/b.log", dir + "/sub.log"}), both);
}

} // namespace
