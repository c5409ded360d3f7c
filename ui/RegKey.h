// One open key of the registry store (platform/Registry.h): default-program and URL
// registration, the URL manager, account import and the options read and write
// their keys and values through it. A key that is not open is null: every read,
// write, enumeration or deletion on it fails with false or an empty result. Nothing
// is raised.
#pragma once

#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RegKey {
public:
    using Root = platform::registry::Root;
    using ValueType = platform::registry::ValueType;

    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Opens an existing key for reading or, when writable, for every access; the key
    // stays null when it is missing.
    bool Open(Root root, bool writable, std::string_view subKey);
    bool OpenSub(const RegKey& parent, bool writable, std::string_view subKey);
    // Creates (or opens) the key writable; with a text, the key's default value is
    // set to it.
    bool Create(const RegKey& parent, std::string_view subKey, const char* text = nullptr);
    // The same under a root, the default value written only when it differs.
    bool CreateUnderRoot(Root root, std::string_view subKey, const char* text = nullptr);
    void Close();
    bool IsOpen() const { return m_open; }

    // The raw query: with data, at most *size bytes are copied and *size becomes the
    // value's size (false when it does not fit); without data only the size and type.
    bool QueryValue(const char* name, ValueType* type, void* data, uint32_t* size) const;
    // A string value (String or ExpandString) terminated at the last byte read.
    bool GetStringValue(const char* name, char* buffer, size_t size) const;
    // Through a 1024-byte buffer; on failure text is unchanged.
    bool GetStringValue(const char* name, std::string& text) const;
    std::string GetStringValue(const char* name) const;
    // The default value of the subkey (opened read-only), or of this key for null.
    bool GetSubKeyString(const char* subKey, char* buffer, size_t size) const;
    std::string GetString(const char* subKey = nullptr) const;
    // A Dword or a Binary value of exactly 4 bytes.
    bool GetDword(const char* name, uint32_t& value) const;
    // The name of subkey number index (in the store's order).
    bool EnumKey(uint32_t index, char* nameBuffer, size_t size) const;

    // A null name is the default value. Strings are stored with their NUL.
    bool SetString(const char* name, std::string_view text);
    bool SetDword(const char* name, uint32_t value);
    // Unless forced, writes only when the value is missing or differs ignoring case;
    // false when nothing was written.
    bool SetStringIfChanged(const char* name, std::string_view text, bool force);
    // Unless forced, true without writing when the value already equals value.
    bool SetDwordIfChanged(const char* name, uint32_t value, bool force);
    // Deletes a subkey that has no subkeys of its own.
    bool DeleteKey(const char* subKey);
    // Deletes a subkey with everything below it.
    bool DeleteTree(const char* subKey);

private:
    std::string SubPath(std::string_view subKey) const;
    bool SetValue(const char* name, ValueType type, const void* data, size_t size);

    Root m_root = Root::CurrentUser;
    std::string m_path;
    bool m_open = false;
    bool m_writable = false;
};
