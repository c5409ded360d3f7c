// Shared set-up of the fuzz targets: the registry reads the source tree's code files
// and writes its log into a private temporary directory.
#pragma once

#include "content/CharsetMgr.h"
#include "settings/ProgramPaths.h"

#include <cstdlib>
#include <string>

inline CharsetMgrX& FuzzRegistry()
{
    static CharsetMgrX* registry = [] {
        char dir[] = "/tmp/pelbo-fuzz-XXXXXX";
        if (mkdtemp(dir))
            SetHomeDirectory(std::string(dir) + "/");
        SetSharedDirectory(PELBO_SOURCE_DIR "/resources/shared/");
        return &GetCharsetMgr();
    }();
    return *registry;
}
