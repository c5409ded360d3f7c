// File-system paths and file names. Paths are ANSI text split by Unix rules: '/'
// separates, and so does '\' (stored paths written on Windows use it), which
// becomes '/' when a path is taken apart. There are no drive letters: "C:" is an
// ordinary name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Path {
public:
    Path();
    explicit Path(const char* text);
    explicit Path(const std::string& text);
    Path(const Path& other);
    Path& operator=(const Path& other);
    ~Path();

    void Assign(std::string_view text);

    // Directory, name and extension together.
    std::string GetFullPath() const;
    // The directories with a trailing separator; empty without any.
    std::string GetDirectory() const;
    // Keeps name and extension; dir is a directory with or without a trailing
    // separator.
    void SetDirectory(std::string_view dir);
    // The name without extension.
    std::string GetName() const;
    void SetName(std::string_view name);
    // "." and the extension when the path has one, else empty.
    std::string GetExtension() const;
    // Takes the extension with its leading '.'; an empty text removes it.
    void SetExtension(std::string_view extension);
    std::string GetFullName() const;
    void SetFullName(std::string_view fullName);
    bool HasDirectory() const;
    bool HasName() const;
    bool HasExtension() const;

    // 0 when nothing exists under the full path, 1 a file, 2 a directory.
    int Exists() const;
    static int Exists(const char* path);

    // Absolute and normalised: environment variables, "~", "." and ".." resolved
    // against the current directory.
    std::string GetAbsolutePath() const;
    // The mount point of the file system that holds the path, ending with '/';
    // empty when nothing of the path exists.
    std::string GetVolumeRoot() const;
    // The file-system kind of the path's volume (see VolumeKind), its longest
    // file name plus one and its longest path.
    void GetVolumeInfo(int& kind, int& maxNameLength, int& maxPath) const;

private:
    struct Rep;
    std::unique_ptr<Rep> m_rep;
};

// File-system kinds: what the volume allows in file names.
enum VolumeKind {
    VOLUME_FAT = 0,  // short names only
    VOLUME_VFAT = 1,
    VOLUME_NTFS = 2,
    VOLUME_HPFS = 3,
    VOLUME_FAT32 = 4,
    VOLUME_OTHER = 5,
};

// The volume figures for a file system of that name with that longest component;
// fileSystem null when the system could not be asked.
void VolumeInfoFor(const char* fileSystem, uint32_t maxComponentLength, int& kind, int& maxNameLength,
                   int& maxPath);

// The text as a directory: "." for an empty text, then a separator appended unless
// it already ends with one.
std::string NormalizeDirectory(const char* text);
// The text without one trailing separator. The root "/" stays as it is.
std::string StripTrailingSeparator(const char* text);
// The process's current directory through NormalizeDirectory.
std::string CurrentDirectory();

// A file name that a volume of that kind accepts: every byte it does not allow
// becomes '_', trailing dots and blanks are dropped, and a name that would be
// empty (or only dots, naming the folder itself or its parent) becomes "_".
std::string SanitizeFileName(std::string_view text, int kind);

// The size of the file of exactly that name; 0 when there is none.
uint64_t GetFileSize64(const char* path);
// Its last-write time in 100-ns units since 1601 UTC; 0 when there is none.
uint64_t GetFileWriteTime(const char* path);

// The search path made absolute (without surrounding double quotes), split
// into directory (ending with a separator), name and extension (with its '.').
// A search path that names an existing directory is taken as that directory
// with empty name and extension, unless its file part is the all-files pattern
// "*.*". Each output may be null.
std::string SplitSearchPath(const char* spec, std::string* directory, std::string* name,
                            std::string* extension);
