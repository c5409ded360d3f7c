// Temporary files made safely: a new name in the directory, created exclusively with
// mode 0600 and handed over open, so nobody can slip another file in under the name.
#pragma once

#include "platform/FileApi.h"

#include <string>

namespace platform {

// Creates "<directory><prefix>XXXXXX" with mkstemp; the path gets the name made.
// kInvalidFile with *error set on failure.
FileHandle CreateTempFile(const std::string& directory, const std::string& prefix, std::string* path,
                          uint32_t* error);

} // namespace platform
