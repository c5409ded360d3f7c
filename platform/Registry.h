// The registry: a tree of keys holding typed values, kept for this user in one file,
// $XDG_CONFIG_HOME/pelbo/registry (XDG_CONFIG_HOME defaults to ~/.config). The
// program keeps the same keys and value types it keeps on Windows: the data
// directory registered for each installation, the default-program entries.
//
// Key paths are ANSI text with '\' between the names and are found without regard to
// case, as are value names; the empty value name is the key's default value. Every
// change rewrites the file through a temporary file that is renamed over it (mode
// 0600, folder 0700), under a lock file, so that other instances never read half a
// change. A damaged store is read as far as it can be and copied aside before a
// change rewrites it; one that cannot be read is never rewritten. Failures are
// results, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine };

// The value types the program stores, with the numbers the program's callers use.
enum class ValueType : uint32_t { None = 0, String = 1, ExpandString = 2, Binary = 3, Dword = 4 };

// The store's file (a system path).
std::string StorePath();

bool KeyExists(Root root, std::string_view path);
// Creates the key and every missing parent; true when the key exists afterwards.
bool CreateKey(Root root, std::string_view path);
// Deletes a key that has no subkeys; false when it is missing or has subkeys.
bool DeleteKey(Root root, std::string_view path);
// The name (as created) of subkey number index in case-insensitive order; false past
// the last one or when the key is missing.
bool EnumSubKey(Root root, std::string_view path, uint32_t index, std::string* name);

// False when the key or the value is missing.
bool QueryValue(Root root, std::string_view path, std::string_view name, ValueType* type,
                std::vector<uint8_t>* data);
// Sets a value of an existing key; false when the key is missing or the store cannot
// be written.
bool SetValue(Root root, std::string_view path, std::string_view name, ValueType type, const void* data,
              size_t size);

} // namespace platform::registry
