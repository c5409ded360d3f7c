// Shared helpers of the fuzz targets that read files: a private temporary directory
// for the process, whole-file writes into it, and no flushing to the disk.
#pragma once

#include "settings/Params.h"
#include "settings/ProgramPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The files of one input are thrown away after it: flushing them to the disk would
// cost more than reading the input and find nothing more.
inline void FuzzNoFlush()
{
    static bool done = [] {
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        return true;
    }();
    (void)done;
}

// In memory where there is a file system for it: the targets write and remove files
// for every input.
inline const std::string& FuzzDir()
{
    static const std::string dir = [] {
        char shm[] = "/dev/shm/pelbo-fuzz-XXXXXX";
        if (mkdtemp(shm))
            return std::string(shm);
        char name[] = "/tmp/pelbo-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return dir;
}

inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// Removes every entry of the directory (not the directory): what a target's reader
// set aside or wrote stays from one input to the next otherwise.
inline void FuzzEmptyDir(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            FuzzEmptyDir(path);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
    closedir(d);
}

// The program's home is the private directory, emptied for each input and holding only
// the named file with the input's bytes: the reader that looks for its file there reads
// the input and nothing a former input left.
inline void FuzzHomeWithFile(const std::string& name, const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    static bool home = [] {
        SetHomeDirectory(FuzzDir() + "/");
        return true;
    }();
    (void)home;
    FuzzEmptyDir(FuzzDir());
    FuzzWriteFile(FuzzDir() + "/" + name, data, size);
}
