// The file writes the Bayesian filters share: a whole-file replacement
// (platform/FileReplace.h: a temporary file of its own flushed to the disk, renamed
// over the file, the folder synced), the copy kept of a file that read as damaged
// before the first save replaces it, and what lets two processes train on one file:
// which version of the file a filter last read or wrote, and what its trainings
// changed since, to be applied again on top of another writer's newer file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// False when any step fails; the old file is then untouched and the temporary file
// gone.
bool ReplaceFilterFile(const std::string& path, const std::string& bytes);
// Removes the temporaries saves killed before their rename left behind (and the
// "<file>.tmp" of earlier runs; the file is whole either way). Called when the file
// is opened, under its mutex.
void RemoveStaleFilterTemp(const std::string& path);

// When damagedPath names the path and the file is still there: copies it aside
// (copy: its new name). False when the copy could not be made, and the save must not
// go on; otherwise damagedPath is cleared.
bool SetDamagedFilterFileAside(std::string& damagedPath, const std::string& path, std::string& copy);
// At start-up: the file that read as damaged (damagedPath) is copied aside and then
// removed, so that the filter starts empty and its next save makes a new file. True
// with the copy's name in copy when it did; false, the file untouched, when nothing
// read as damaged or the copy could not be made.
bool MoveDamagedFilterFileAside(std::string& damagedPath, std::string& copy);

// Which version of a filter's file this process last read or wrote. A save renames a
// new file over the old one, so within one tick of the file system's clock only the
// file's identity tells two saves apart.
class FilterFileStamp {
public:
    // Records the file now at the path as this process's (none when nothing is there).
    void Note(const std::string& path);
    // Whether the file at the path is another than the one noted; false when there is
    // none.
    bool ChangedSince(const std::string& path) const;
    // The noted file's last-write time, 100-ns units since 1601; 0 for none.
    uint64_t WriteTime() const { return m_writeTime; }

private:
    uint64_t m_writeTime = 0;
    uint64_t m_fileId = 0;
};

// What a filter's trainings changed in one category since its file was last read or
// written: signed differences of the category's message and token counts and of its
// words' counts.
struct UnsavedCounts {
    int64_t messages = 0;
    int64_t tokens = 0;
    // Hashed: a training touches every word of its message.
    std::unordered_map<std::string, int64_t> words;

    // Takes another's changes on as well (a category renamed onto this one).
    void Add(const UnsavedCounts& other);
    // A count moved by a signed difference, kept within 0 … 4294967295.
    static uint32_t Moved(uint32_t count, int64_t by);
};
