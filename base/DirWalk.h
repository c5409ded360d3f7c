// Going through the entries of directories: DirEnumerator lists one directory an
// entry at a time; FileWalker walks a search path (a directory and a
// wildcard pattern) and calls a hook for each subdirectory and each matching file.
//
// Entries come sorted by name. Symbolic links are listed as what they are, never as
// what they point to: a walker never descends through one, so a walk stays inside
// the tree it was given.
#pragma once

#include "base/Path.h"
#include "platform/DirList.h"

#include <memory>
#include <string>
#include <vector>

class DirEnumerator : public Path {
public:
    // extension: with its leading "." (compared ignoring case); empty for every
    // entry. An empty directory text is the current directory.
    DirEnumerator(const std::string& directory, bool filesOnly, bool fullPaths, const std::string& extension);
    ~DirEnumerator();
    DirEnumerator(const DirEnumerator&) = delete;
    DirEnumerator& operator=(const DirEnumerator&) = delete;

    // The next accepted entry (a full path or a name), the Path naming it; an empty
    // text when there is none left, and from then on until Rewind.
    std::string Next();
    // The next Next starts again from the beginning, with a fresh listing.
    void Rewind() { m_first = true; }

private:
    std::string m_directory;
    std::vector<platform::FindRecord> m_entries;
    size_t m_next = 0;
    bool m_first = true;
    bool m_filesOnly;
    bool m_fullPaths;
    std::string m_extension;
};

class FileWalker {
public:
    FileWalker();
    virtual ~FileWalker();
    FileWalker(const FileWalker&) = delete;
    FileWalker& operator=(const FileWalker&) = delete;

    // Called for each subdirectory met: 0 stops the walk, 1 descends into it after
    // the current directory's entries, any other value goes on without descending.
    // directory is the one that holds the entry, ending with a separator (for a walk
    // that does not descend always the search path's directory). The base
    // returns 1.
    virtual int OnDirectory(const std::string& directory, const platform::FindRecord& entry);
    // Called for each file (or link) whose name matches the pattern: 0 stops the
    // walk. The base returns 1.
    virtual int OnFile(const std::string& directory, const platform::FindRecord& entry);

    // With a search path ("dir/*.xml", or a directory to take every file of it),
    // first takes its directory and patterns; with null walks again with those set
    // before. A directory that cannot be listed is skipped.
    void Walk(const char* searchPath);

protected:
    // By default a pattern is found anywhere in the name and in the extension
    // ("*.xml" takes "y.xmlx" as well). A walker that deletes what it is given turns
    // whole-name matching on: the pattern must then match the complete file name.
    // Takes effect with the next search path.
    void SetWholeNameMatch(bool on);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

namespace FileUtil {

// Collects the paths a walk meets (directory + name): subdirectories when
// listDirectories is set, matching files when listFiles is set. Never descends.
class SimpleDirFileWalker : public FileWalker {
public:
    SimpleDirFileWalker(bool listDirectories, bool listFiles, std::vector<std::string>& list)
        : m_listDirectories(listDirectories), m_listFiles(listFiles), m_list(list)
    {
    }
    int OnDirectory(const std::string& directory, const platform::FindRecord& entry) override;
    int OnFile(const std::string& directory, const platform::FindRecord& entry) override;

private:
    bool m_listDirectories;
    bool m_listFiles;
    std::vector<std::string>& m_list;
};

} // namespace FileUtil

// The full paths of the files of the search path's directory whose names match
// its pattern (not recursive), sorted by name.
std::vector<std::string> ListFiles(const char* searchPath);
