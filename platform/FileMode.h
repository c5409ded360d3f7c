// Access rights of the program's own files.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Lets only the owner read and write the file; 0 or the error.
uint32_t RestrictToOwner(const std::string& path);

} // namespace platform
