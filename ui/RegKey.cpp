/*
 * Keeps a registry key as a root, a path and two flags, and passes root and path to
 * platform::registry anew on each access. Open fills these fields, and OpenSub and the two Create
 * methods end in it. The typed readers go through QueryValue and the typed writers through
 * SetValue, which test the flags, so a closed key fails there without reaching the store.
 */
#include "ui/RegKey.h"

#include "base/Format.h"

#include <cstring>
#include <vector>

namespace reg = platform::registry;

namespace {

// Counts the NUL, so the longest string read through it has 1023 characters; a longer one fails
// like a missing value.
constexpr size_t kRegStringBuffer = 1024;
constexpr size_t kRegKeyNameBuffer = 2048;

std::string_view ValueName(const char* name) { return name ? std::string_view(name) : std::string_view(); }

} // namespace

std::string RegKey::SubPath(std::string_view subKey) const
{
    // Either part may be empty, and no stray backslash is added then: "" with "Software" gives
    // "Software", and "Software" with "" stays as it is.
    if (subKey.empty())
        return m_path;
    if (m_path.empty())
        return std::string(subKey);
    return m_path + "\\" + std::string(subKey);
}

bool RegKey::Open(Root root, bool writable, std::string_view subKey)
{
    // Copied before Close, which clears m_path: subKey may be a view into it.
    std::string path(subKey);
    Close();
    if (!reg::KeyExists(root, path))
        return false;
    m_root = root;
    m_path = std::move(path);
    m_writable = writable;
    m_open = true;
    return true;
}

bool RegKey::OpenSub(const RegKey& parent, bool writable, std::string_view subKey)
{
    if (!parent.IsOpen()) {
        Close();
        return false;
    }
    // Root and path are taken before Open changes this object, so a key can be its own parent and
    // move down to a subkey.
    Root root = parent.m_root;
    std::string path = parent.SubPath(subKey);
    return Open(root, writable, path);
}

bool RegKey::Create(const RegKey& parent, std::string_view subKey, const char* text)
{
    if (!parent.IsOpen()) {
        Close();
        return false;
    }
    Root root = parent.m_root;
    std::string path = parent.SubPath(subKey);
    if (!reg::CreateKey(root, path) || !Open(root, true, path))
        return false;
    if (text)
        SetString(nullptr, text);
    return true;
}

bool RegKey::CreateUnderRoot(Root root, std::string_view subKey, const char* text)
{
    if (!reg::CreateKey(root, subKey) || !Open(root, true, subKey))
        return false;
    // The result is not passed on, because false also means that the default value already had
    // this text.
    if (text)
        SetStringIfChanged(nullptr, text, false);
    return true;
}

void RegKey::Close()
{
    m_open = false;
    m_writable = false;
    m_path.clear();
}

bool RegKey::QueryValue(const char* name, ValueType* type, void* data, uint32_t* size) const
{
    if (!m_open)
        return false;
    ValueType stored = ValueType::None;
    std::vector<uint8_t> bytes;
    if (!reg::QueryValue(m_root, m_path, ValueName(name), &stored, &bytes))
        return false;
    if (type)
        *type = stored;
    // All or nothing: a 10-byte value with *size 4 copies no byte, sets *size to 10 and returns
    // false, so the caller can retry with enough room.
    bool fits = !data || (size && *size >= bytes.size());
    if (data && fits && !bytes.empty())
        memcpy(data, bytes.data(), bytes.size());
    if (size)
        *size = uint32_t(bytes.size());
    return fits;
}

bool RegKey::GetStringValue(const char* name, char* buffer, size_t size) const
{
    if (size == 0)
        return false;
    ValueType type = ValueType::None;
    uint32_t read = uint32_t(std::min<size_t>(size, UINT32_MAX));
    if (!QueryValue(name, &type, buffer, &read) || (type != ValueType::String && type != ValueType::ExpandString))
        return false;
    // The last byte read is taken to be the stored NUL: "abc" reads as 4 bytes and buffer[3] is
    // set. A value of no bytes gives an empty string.
    buffer[read ? read - 1 : 0] = '\0';
    return true;
}

bool RegKey::GetStringValue(const char* name, std::string& text) const
{
    char buffer[kRegStringBuffer];
    if (!GetStringValue(name, buffer, sizeof buffer))
        return false;
    text = buffer;
    return true;
}

std::string RegKey::GetStringValue(const char* name) const
{
    std::string text;
    GetStringValue(name, text);
    return text;
}

bool RegKey::GetSubKeyString(const char* subKey, char* buffer, size_t size) const
{
    if (!subKey)
        return GetStringValue(nullptr, buffer, size);
    RegKey sub;
    return sub.OpenSub(*this, false, subKey) && sub.GetStringValue(nullptr, buffer, size);
}

std::string RegKey::GetString(const char* subKey) const
{
    char buffer[kRegStringBuffer];
    return GetSubKeyString(subKey, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool RegKey::GetDword(const char* name, uint32_t& value) const
{
    uint8_t bytes[4];
    uint32_t size = sizeof bytes;
    ValueType type = ValueType::None;
    // The size is tested again because QueryValue also succeeds for values shorter than 4 bytes.
    if (!QueryValue(name, &type, bytes, &size) || size != 4 ||
        (type != ValueType::Dword && type != ValueType::Binary))
        return false;
    // Lowest byte first, as SetDword writes it: 01 02 00 00 gives 513 on any processor.
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool RegKey::EnumKey(uint32_t index, char* nameBuffer, size_t size) const
{
    std::string name;
    // The name needs room for its NUL too, so one of exactly size characters is refused. False
    // therefore means either the end of the list or a name too long.
    if (!m_open || !reg::EnumSubKey(m_root, m_path, index, &name) || name.size() >= size)
        return false;
    memcpy(nameBuffer, name.c_str(), name.size() + 1);
    return true;
}

bool RegKey::SetValue(const char* name, ValueType type, const void* data, size_t size)
{
    return m_open && m_writable && reg::SetValue(m_root, m_path, ValueName(name), type, data, size);
}

bool RegKey::SetString(const char* name, std::string_view text)
{
    // The copy guarantees a NUL behind the text, which a view need not have; the NUL is stored as
    // well, since GetStringValue overwrites the last byte.
    std::string stored(text);
    return SetValue(name, ValueType::String, stored.c_str(), stored.size() + 1);
}

bool RegKey::SetDword(const char* name, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return SetValue(name, ValueType::Dword, bytes, sizeof bytes);
}

bool RegKey::SetStringIfChanged(const char* name, std::string_view text, bool force)
{
    if (!force) {
        std::string current;
        if (GetStringValue(name, current) && StrICmp(current.c_str(), std::string(text).c_str()) == 0)
            return false;
    }
    return SetString(name, text);
}

bool RegKey::SetDwordIfChanged(const char* name, uint32_t value, bool force)
{
    if (!force) {
        uint32_t current = 0;
        if (GetDword(name, current) && current == value)
            return true;
    }
    return SetDword(name, value);
}

bool RegKey::DeleteKey(const char* subKey)
{
    // SubPath of an empty name is this key's own path, so without the test an empty subKey would
    // aim the deletion at this key itself.
    return m_open && subKey && *subKey && reg::DeleteKey(m_root, SubPath(subKey));
}

bool RegKey::DeleteTree(const char* subKey)
{
    if (!subKey || !*subKey)
        return false;
    RegKey sub;
    if (!sub.OpenSub(*this, true, subKey))
        return false;
    char name[kRegKeyNameBuffer];
    // Children go first, since DeleteKey takes only a key without subkeys. Index 0 is asked each
    // time because the rest move up: with B and C below A, the order is A\B, A\C, A.
    while (sub.EnumKey(0, name, sizeof name)) {
        // A subkey that cannot be deleted would be found again at index 0 forever.
        if (!sub.DeleteTree(name))
            return false;
    }
    sub.Close();
    return DeleteKey(subKey);
}
