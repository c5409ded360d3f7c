/*
 * Checks Path and the free functions around it, which split, join, clean and look up file names.
 * Path takes both Linux texts and texts with backslashes and gives back forward slashes, so most
 * tables pair the two spellings. The splitting and cleaning tests work on text alone; the others
 * create files in a temporary folder or compare with the process's working directory and
 * environment. Names are bytes in the program's ANSI code page, which is why some tests switch
 * that page.
 */
#include "base/Path.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void WriteFile(const std::string& osPath, const std::string& bytes)
{
    std::ofstream(osPath, std::ios::binary) << bytes;
}

// Gives the expected prefix for relative paths from the system itself, not from the code under
// test; empty if getcwd fails.
std::string OsCwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The directory runs up to and including the last separator of either kind. The extension starts
// at the last dot after it and keeps that dot, so "x.tar.gz" gives ".gz", ".profile" is all
// extension, and the dot in "a.b\c" belongs to the directory. A name that is just "." has no
// extension. The double backslash that opens a server path shrinks to one slash.
TEST(Path, SplitsLinuxAndStoredWindowsTexts)
{
    struct Case {
        const char* text;
        const char* directory;
        const char* name;
        const char* extension;
        bool hasExtension;
        const char* fullPath;
    } cases[] = {
        {"/data/report.txt", "/data/", "report", ".txt", true, "/data/report.txt"},
        {"/data/report.", "/data/", "report", ".", true, "/data/report."},
        {"/data/.", "/data/", ".", "", false, "/data/."},
        {"/data/notes", "/data/", "notes", "", false, "/data/notes"},
        {"/data/", "/data/", "", "", false, "/data/"},
        {"/home/u/.profile", "/home/u/", "", ".profile", true, "/home/u/.profile"},
        {"/home/u/.a.b", "/home/u/", ".a", ".b", true, "/home/u/.a.b"},
        {"x.tar.gz", "", "x.tar", ".gz", true, "x.tar.gz"},
        {"a:b.c", "", "a:b", ".c", true, "a:b.c"},
        {"", "", "", "", false, ""},
        {".", "", ".", "", false, "."},
        // Texts written on Windows, as stored data may hold them.
        {"C:\\data\\report.txt", "C:/data/", "report", ".txt", true, "C:/data/report.txt"},
        {"C:\\data\\report.", "C:/data/", "report", ".", true, "C:/data/report."},
        {"C:\\data\\.", "C:/data/", ".", "", false, "C:/data/."},
        {"C:\\data\\notes", "C:/data/", "notes", "", false, "C:/data/notes"},
        {"attach\\sub\\file.bin", "attach/sub/", "file", ".bin", true, "attach/sub/file.bin"},
        {"a.b\\c", "a.b/", "c", "", false, "a.b/c"},
        {"\\\\server\\share\\dir\\f.txt", "/server/share/dir/", "f", ".txt", true, "/server/share/dir/f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Path p(c.text);
        EXPECT_EQ(c.directory, p.GetDirectory());
        EXPECT_EQ(c.name, p.GetName());
        EXPECT_EQ(c.extension, p.GetExtension());
        EXPECT_EQ(std::string(c.name) + c.extension, p.GetFullName());
        EXPECT_EQ(c.hasExtension, p.HasExtension());
        // An empty expected text also says that the part must be reported as absent.
        EXPECT_EQ(*c.directory != 0, p.HasDirectory());
        EXPECT_EQ(*c.name != 0, p.HasName());
        EXPECT_EQ(c.fullPath, p.GetFullPath());
    }
    // A null pointer counts as the empty path.
    EXPECT_EQ("", Path(static_cast<const char*>(nullptr)).GetFullPath());
}

TEST(Path, SettersKeepTheOtherParts)
{
    Path p("/data/report.txt");
    // An empty extension removes the dot too, while "." further down leaves "report." with its
    // dot.
    p.SetExtension("");
    EXPECT_FALSE(p.HasExtension());
    EXPECT_EQ("/data/report", p.GetFullPath());
    p.SetExtension(".xml");
    EXPECT_EQ(".xml", p.GetExtension());
    EXPECT_EQ("/data/report.xml", p.GetFullPath());
    p.SetExtension(".");
    EXPECT_EQ("report.", p.GetFullName());

    p.SetName("summary");
    p.SetExtension(".txt");
    // The setter turns backslashes into slashes and adds the closing separator that the text
    // lacks.
    p.SetDirectory("C:\\old\\place");
    EXPECT_EQ("C:/old/place/summary.txt", p.GetFullPath());
    p.SetDirectory("/new/");
    EXPECT_EQ("/new/summary.txt", p.GetFullPath());
    p.SetDirectory("");
    EXPECT_FALSE(p.HasDirectory());
    EXPECT_EQ("summary.txt", p.GetFullPath());

    p.SetDirectory("/home/u");
    // The full name is split again by the constructor's rules, so ".bashrc" replaces both name and
    // extension and leaves an empty name. The directory stays.
    p.SetFullName(".bashrc");
    EXPECT_EQ("", p.GetName());
    EXPECT_EQ(".bashrc", p.GetExtension());
    EXPECT_EQ("/home/u/.bashrc", p.GetFullPath());
    p.SetFullName("notes");
    // The extension of the former name must not survive a new name without a dot.
    EXPECT_FALSE(p.HasExtension());
    EXPECT_EQ("/home/u/notes", p.GetFullPath());

    // Copies are deep.
    Path copy(p);
    copy.SetName("other");
    Path assigned;
    assigned = copy;
    assigned.SetDirectory("/x");
    EXPECT_EQ("/home/u/notes", p.GetFullPath());
    EXPECT_EQ("/home/u/other", copy.GetFullPath());
    EXPECT_EQ("/x/other", assigned.GetFullPath());
}

// Exists answers 2 for a directory, 1 for a file and 0 for nothing, so a caller that needs a file
// must compare with 1 and not just test for non-zero.
TEST(Path, ExistsSizeAndTimeOfFilesOnDisk)
{
    const std::string dir = testsupport::MakeTempDir("path");
    WriteFile(dir + "/file.txt", "12345");
    WriteFile(dir + "/caf\xC3\xA9.txt", "abc");  // UTF-8 on disk
    WriteFile(dir + "/a*b", "x");

    EXPECT_EQ(2, Path::Exists(dir.c_str()));
    EXPECT_EQ(1, Path::Exists((dir + "/file.txt").c_str()));
    EXPECT_EQ(1, Path(dir + "\\file.txt").Exists());
    // The static form gets the raw text without a Path in between and still has to accept the
    // backslash.
    EXPECT_EQ(1, Path::Exists((dir + "\\file.txt").c_str()));
    EXPECT_EQ(0, Path::Exists((dir + "/missing").c_str()));
    EXPECT_EQ(0, Path::Exists(""));
    EXPECT_EQ(0, Path::Exists(nullptr));

    // The program's ANSI text reaches the file of the UTF-8 name and comes back, under
    // an 8-bit page and under UTF-8.
    for (unsigned page : {1252u, 65001u}) {
        testsupport::ScopedAnsiCodePage scoped(page);
        // The same letter is one byte in page 1252 and two in UTF-8 (65001); both spellings must
        // find the one file created above.
        const std::string name = page == 1252 ? "caf\xE9.txt" : "caf\xC3\xA9.txt";
        const Path ansi(dir + "/" + name);
        EXPECT_EQ(1, ansi.Exists()) << page;
        EXPECT_EQ(name, ansi.GetFullName()) << page;
        EXPECT_EQ(3u, GetFileSize64(ansi.GetFullPath().c_str())) << page;
    }

    EXPECT_EQ(5u, GetFileSize64((dir + "/file.txt").c_str()));
    EXPECT_EQ(0u, GetFileSize64((dir + "/missing").c_str()));
    // A pattern is not expanded, although file.txt would match it; the size is 0, as for a missing
    // file or a directory. A result of 0 therefore does not prove that an empty file exists.
    EXPECT_EQ(0u, GetFileSize64((dir + "/*.txt").c_str()));
    EXPECT_EQ(0u, GetFileSize64(dir.c_str()));
    EXPECT_EQ(1u, GetFileSize64((dir + "/a*b").c_str())) << "a name that holds '*' is just a name";

    // The first entry is the access time, the second the modification time that is read back.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};  // 2001-09-09 01:46:40 UTC
    ASSERT_EQ(0, utimensat(AT_FDCWD, (dir + "/file.txt").c_str(), times, 0));
    // The result counts 100-nanosecond units since 1601: 11644473600 seconds lie between 1601 and
    // 1970, and the 500 nanoseconds add 5 units.
    EXPECT_EQ((1000000000ull + 11644473600ull) * 10000000ull + 5, GetFileWriteTime((dir + "/file.txt").c_str()));
    EXPECT_EQ(0u, GetFileWriteTime((dir + "/missing").c_str()));
}

// Absolute paths are worked out on the text: "." drops out and "b/.." cancels, though none of
// these folders has to exist. A leading variable or "~" is replaced from the environment. The
// volume root, by contrast, depends on the mounted file systems, so its checks ask only for
// properties that hold on any machine.
TEST(Path, AbsolutePathAndVolume)
{
    const std::string cwd = OsCwd();
    EXPECT_EQ(cwd + "/a/c.txt", Path("a/./b/../c.txt").GetAbsolutePath());
    EXPECT_EQ(cwd + "/a/c.txt", Path("a\\b\\..\\c.txt").GetAbsolutePath());
    EXPECT_EQ("/x/y", Path("/x/y").GetAbsolutePath());
    setenv("PELBO_PATH_TEST", "/env/dir", 1);
    EXPECT_EQ("/env/dir/f", Path("$PELBO_PATH_TEST/f").GetAbsolutePath());
    unsetenv("PELBO_PATH_TEST");
    // HOME may be unset, and then there is nothing to compare with.
    if (const char* home = getenv("HOME")) {
        EXPECT_EQ(std::string(home) + "/f", Path("~/f").GetAbsolutePath());
    }

    const std::string dir = testsupport::MakeTempDir("vol");
    char real[4096];
    // The temporary folder may be reached through a symbolic link, while the root is a prefix of
    // the resolved path.
    ASSERT_NE(nullptr, realpath(dir.c_str(), real));
    // None of the last three parts exists, yet the answer must equal the one for the existing
    // folder, as checked below.
    const std::string root = Path(dir + "/not/there/yet.txt").GetVolumeRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ('/', root.back());
    // Position 0 means that the root is a prefix; the added slash lets the folder itself be a
    // mount point.
    EXPECT_EQ(0u, (std::string(real) + "/").find(root)) << root;
    EXPECT_EQ(root, Path(dir).GetVolumeRoot());
    EXPECT_EQ("/", Path("/").GetVolumeRoot());

    // Linux file systems of the test machine take long names.
    int kind = -1, maxName = 0, maxPath = 0;
    Path(dir + "/x").GetVolumeInfo(kind, maxName, maxPath);
    EXPECT_EQ(VOLUME_OTHER, kind);
    EXPECT_EQ(256, maxName);
    EXPECT_EQ(260, maxPath);
}

// The name limit is the component length plus one for the terminating zero: 255 gives 256, 12
// gives 13. A component length of 12 makes the volume plain FAT whatever its name says, so "NTFS"
// with 12 gets FAT's figures, and "FAT" with 255 counts as VFAT. The file system's name is
// compared without regard to case. A null name stands for a failed query and falls back to the
// tightest figures, 13 and 80.
TEST(Path, VolumeFiguresByFileSystem)
{
    struct Case {
        const char* fileSystem;
        uint32_t maxComponent;
        int kind, maxName, maxPath;
    } cases[] = {
        {"NTFS", 255, VOLUME_NTFS, 256, 260},
        {"ntfs", 255, VOLUME_NTFS, 256, 260},
        {"FAT", 12, VOLUME_FAT, 13, 80},
        {"FAT", 255, VOLUME_VFAT, 256, 260},
        {"VFAT", 255, VOLUME_VFAT, 256, 260},
        {"HPFS", 254, VOLUME_HPFS, 255, 260},
        {"FAT32", 255, VOLUME_FAT32, 256, 260},
        {"NTFS", 12, VOLUME_FAT, 13, 80},
        {"EXT", 255, VOLUME_OTHER, 256, 260},
        {nullptr, 0, VOLUME_FAT, 13, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSystem ? c.fileSystem : "(failed)");
        // Start values that no case expects, so an output left unset shows up.
        int kind = -1, maxName = 0, maxPath = 0;
        VolumeInfoFor(c.fileSystem, c.maxComponent, kind, maxName, maxPath);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.maxName, maxName);
        EXPECT_EQ(c.maxPath, maxPath);
    }
}

// NormalizeDirectory makes sure that a name can be appended directly: it adds "/" unless a
// separator of either kind is there, and turns an empty or null text into "./". It leaves inner
// backslashes alone, unlike Path. StripTrailingSeparator takes off just one separator, so
// "/data//" keeps one, and it keeps a lone "/", which would otherwise become the empty path.
TEST(Path, DirectoryTexts)
{
    EXPECT_EQ("./", NormalizeDirectory(""));
    EXPECT_EQ("./", NormalizeDirectory(nullptr));
    EXPECT_EQ("/data/", NormalizeDirectory("/data"));
    EXPECT_EQ("/data/", NormalizeDirectory("/data/"));
    EXPECT_EQ("C:\\data\\", NormalizeDirectory("C:\\data\\"));
    EXPECT_EQ("C:\\data/", NormalizeDirectory("C:\\data"));

    EXPECT_EQ("/data/", StripTrailingSeparator("/data//"));
    EXPECT_EQ("/data", StripTrailingSeparator("/data/"));
    EXPECT_EQ("C:\\data", StripTrailingSeparator("C:\\data\\"));
    EXPECT_EQ("/data", StripTrailingSeparator("/data"));
    EXPECT_EQ("/", StripTrailingSeparator("/"));
    EXPECT_EQ("", StripTrailingSeparator(""));
    EXPECT_EQ("", StripTrailingSeparator(nullptr));

    EXPECT_EQ(OsCwd() + "/", CurrentDirectory());
}

// Each forbidden character becomes one "_", so the length stays the same up to that point. Plain
// FAT forbids more than the other kinds, dots and blanks included. For the others, dots and blanks
// at the end are then cut, and a name with nothing left becomes "_". That is why ".." gives "_" in
// general but "__" on FAT, where both dots have already been replaced.
TEST(Path, SanitizeFileName)
{
    struct Case {
        const char* text;
        int kind;
        const char* result;
    } cases[] = {
        {"a.b:c", VOLUME_FAT, "a_b_c"},
        {"a.b:c", VOLUME_NTFS, "a.b_c"},
        {"x?y", VOLUME_FAT32, "x_y"},
        {"a b&c+d,e;f=g[h]^i", VOLUME_FAT, "a_b_c_d_e_f_g_h__i"},
        {"a b&c+d,e;f=g[h]^i", VOLUME_OTHER, "a b&c+d,e;f=g[h]^i"},
        {"<a|b>\"c*d/e\\f\x01\x7F", VOLUME_VFAT, "_a_b__c_d_e_f__"},
        {"!#$%'()-@_{}~`09AZaz\xE9\xFF", VOLUME_FAT, "!#$%'()-@_{}~`09AZaz\xE9\xFF"},
        {"..\\..\\etc", VOLUME_NTFS, ".._.._etc"},
        // Names that would name the folder itself or its parent, or lose their end.
        {"", VOLUME_NTFS, "_"},
        {".", VOLUME_NTFS, "_"},
        {"..", VOLUME_OTHER, "_"},
        {"   ", VOLUME_OTHER, "_"},
        {"name. . ", VOLUME_NTFS, "name"},
        {".hidden", VOLUME_NTFS, ".hidden"},
        {"..", VOLUME_FAT, "__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.result, SanitizeFileName(c.text, c.kind));
    }
}

TEST(Path, DoubleByteCodePageKeepsTrailBytes)
{
    // In Shift-JIS the second byte of many characters is 0x5C ('\') or 0x7C ('|').
    // The code page is chosen once per process, so the check runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style runs the test binary again for the child, so the variable is set
    // before the code page is first chosen there. The child's expectations would not reach the
    // parent, so all comparisons go into one flag and the exit code carries it. A bytewise search
    // would take the 0x5C inside a character for a separator and split the name there.
    EXPECT_EXIT(
        {
            setenv("PELBO_ACP", "932", 1);
            const std::string name = "\x95\x5C\x83\x7C.txt";
            const std::string trailing = "a.\x95\x5C";
            const bool ok = SanitizeFileName(name, VOLUME_NTFS) == name &&
                            SanitizeFileName("a|b", VOLUME_NTFS) == "a_b" && Path(name).GetFullName() == name &&
                            !Path(name).HasDirectory() && Path(trailing).GetExtension() == ".\x95\x5C" &&
                            Path(trailing).GetFullName() == trailing;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Path, SplitSearchPath)
{
    const std::string dir = testsupport::MakeTempDir("split");
    char realBuf[4096];
    ASSERT_NE(nullptr, realpath(dir.c_str(), realBuf));
    const std::string real = realBuf;
    // The folder has to exist: whether the last part counts as directory or as name depends on the
    // disk.
    mkdir((real + "/sub").c_str(), 0700);
    WriteFile(real + "/file.xml", "");

    std::string d, n, e;
    // The quotes are removed. Since "sub" is a folder, it goes into the directory part whole and
    // gets its slash there, while the returned path stays without one.
    EXPECT_EQ(real + "/sub", SplitSearchPath(("\"" + real + "/sub\"").c_str(), &d, &n, &e));
    EXPECT_EQ(real + "/sub/", d);
    EXPECT_EQ("", n);
    EXPECT_EQ("", e);

    // Wildcards pass through and split like any other name.
    EXPECT_EQ(real + "/*.*", SplitSearchPath((real + "/*.*").c_str(), &d, &n, &e));
    EXPECT_EQ(real + "/", d);
    EXPECT_EQ("*", n);
    EXPECT_EQ(".*", e);

    EXPECT_EQ(real + "/file.xml", SplitSearchPath((real + "\\sub\\..\\file.xml").c_str(), &d, &n, &e));
    EXPECT_EQ(real + "/", d);
    EXPECT_EQ("file", n);
    EXPECT_EQ(".xml", e);

    SplitSearchPath((real + "/sub/").c_str(), &d, &n, &e);
    EXPECT_EQ(real + "/sub/", d);
    EXPECT_EQ("", n);

    const std::string cwd = OsCwd();
    // Outputs that the caller does not want may be null.
    EXPECT_EQ(cwd + "/x/*.log", SplitSearchPath("x/./*.log", nullptr, &n, nullptr));
    EXPECT_EQ("*", n);
    SplitSearchPath("", &d, &n, &e);
    // At the root the working directory already ends in a slash, and a second one must not be
    // added.
    EXPECT_EQ(cwd == "/" ? "/" : cwd + "/", d);
    EXPECT_EQ("", n + e);
}

} // namespace
