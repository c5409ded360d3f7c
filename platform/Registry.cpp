#include "platform/Registry.h"

#include "platform/CodePage.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The file: a first line "PelboRegistry 1", then for every key with a value or
// without subkeys a line "K <root>\<path>" followed by its values, one line
// "V <type> <name> <data as hexadecimal>" each. Names are escaped: '%', '-', blanks,
// control characters and bytes above 0x7E as "%XX"; a lone "-" stands for an empty
// name or no data.
//
// A damaged file (a first line other than the header, a line that does not parse, a
// value without its key, a last line without its end) is read as far as it can be:
// the lines that parse are kept. Before the first change writes such a store back
// without what could not be read, a copy of it is set aside beside it. A store that
// exists but cannot be read is never replaced.

namespace platform::registry {

namespace {

constexpr const char* kFirstLine = "PelboRegistry 1";
// Keys nest at most this deep below their root, as in the registry the program was
// designed for. A damaged file naming a deeper key would otherwise build a tree too
// deep to write or free without exhausting the stack.
constexpr size_t kMaxKeyDepth = 512;

struct Value {
    std::string name;
    ValueType type = ValueType::None;
    std::vector<uint8_t> data;
};

struct Key {
    std::string name;
    std::map<std::string, Value> values;              // by lowered name
    std::map<std::string, std::unique_ptr<Key>> subkeys;  // by lowered name
};

struct Tree {
    Key roots[3];
};

const char* const kRootNames[3] = {"classes", "user", "machine"};

std::string Folded(std::string_view name) { return CodePage::Active().Lower(name); }

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

Key* Find(Tree& tree, Root root, std::string_view path)
{
    Key* key = &tree.roots[int(root)];
    for (const std::string& name : SplitPath(path)) {
        auto it = key->subkeys.find(Folded(name));
        if (it == key->subkeys.end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

Key* FindOrCreate(Key* key, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        std::unique_ptr<Key>& sub = key->subkeys[Folded(name)];
        if (!sub) {
            sub = std::make_unique<Key>();
            sub->name = name;
        }
        key = sub.get();
    }
    return key;
}

std::string Escape(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= ' ' || c > '~' || c == '%' || c == '-') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        *out += char(high << 4 | low);
        i += 2;
    }
    return true;
}

bool HexToBytes(std::string_view hex, std::vector<uint8_t>* out)
{
    if (hex == "-") {
        out->clear();
        return true;
    }
    if (hex.size() % 2)
        return false;
    out->resize(hex.size() / 2);
    for (size_t i = 0; i < out->size(); ++i) {
        int high = HexDigitValue(hex[2 * i]), low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        (*out)[i] = uint8_t(high << 4 | low);
    }
    return true;
}

enum class Loaded { Missing, Intact, Damaged, Unreadable };

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(' ', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

bool ParseType(std::string_view text, uint32_t* type)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    *type = uint32_t(value);
    return true;
}

// One line into the tree; false when it does not parse. current is the key the
// following value lines belong to. The writer names each key once and each of its
// values once: a second line for either is damage, and the first one stays.
bool LoadKeyOrValue(Tree& tree, std::string_view line, Key*& current, std::set<const Key*>& named)
{
    std::vector<std::string_view> fields = Fields(line);
    if (fields[0] == "K") {
        std::string path;
        if (fields.size() != 2 || !Unescape(fields[1], &path))
            return false;
        std::vector<std::string> names = SplitPath(path);
        if (names.empty() || names.size() > kMaxKeyDepth + 1)
            return false;
        for (int r = 0; r < 3; ++r) {
            if (names[0] == kRootNames[r]) {
                names.erase(names.begin());
                current = FindOrCreate(&tree.roots[r], names);
                return named.insert(current).second;
            }
        }
        return false;
    }
    if (fields[0] == "V") {
        uint32_t type = 0;
        Value value;
        if (!current || fields.size() != 4 || !ParseType(fields[1], &type) ||
            !Unescape(fields[2] == "-" ? "" : fields[2], &value.name) || !HexToBytes(fields[3], &value.data))
            return false;
        value.type = ValueType(type);
        return current->values.emplace(Folded(value.name), std::move(value)).second;
    }
    return false;
}

// After a line that does not parse, the value lines up to the next key line are not
// taken: the damaged line may have been the key line they belong to.
bool LoadLine(Tree& tree, std::string_view line, Key*& current, std::set<const Key*>& named)
{
    if (LoadKeyOrValue(tree, line, current, named))
        return true;
    current = nullptr;
    return false;
}

bool ReadWhole(int fd, std::string* text)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text->append(buffer, size_t(got));
    }
}

Loaded Load(Tree& tree)
{
    std::string path = StorePath();
    if (path.empty())
        return Loaded::Missing;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Loaded::Missing : Loaded::Unreadable;
    std::string text;
    bool read = ReadWhole(fd, &text);
    close(fd);
    if (!read)
        return Loaded::Unreadable;

    bool damaged = false;
    Key* current = nullptr;
    std::set<const Key*> named;
    size_t start = 0;
    for (bool first = true; start < text.size(); first = false) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            damaged = true;  // cut off: whatever it held is incomplete
            break;
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (first && line == kFirstLine)
            continue;
        if (first)
            damaged = true;
        if (!LoadLine(tree, line, current, named))
            damaged = true;
    }
    return damaged ? Loaded::Damaged : Loaded::Intact;
}

// A root is always there: its line is written only for its values.
void Save(const Key& key, const std::string& path, bool isRoot, std::string& out)
{
    static const char digits[] = "0123456789abcdef";
    if (!key.values.empty() || (key.subkeys.empty() && !isRoot)) {
        out += "K " + Escape(path) + "\n";
        for (const auto& [folded, value] : key.values) {
            out += "V " + std::to_string(uint32_t(value.type)) + " ";
            out += value.name.empty() ? "-" : Escape(value.name);
            out += ' ';
            if (value.data.empty())
                out += '-';
            for (uint8_t b : value.data) {
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            out += '\n';
        }
    }
    for (const auto& [folded, sub] : key.subkeys)
        Save(*sub, path + "\\" + sub->name, false, out);
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Replaces the store as a whole (platform/FileReplace.h), under the change lock.
bool Store(const Tree& tree)
{
    std::string text = kFirstLine;
    text += '\n';
    for (int r = 0; r < 3; ++r)
        Save(tree.roots[r], kRootNames[r], true, text);
    return ReplaceWholeFile(StorePath(), text, kReplaceOsPath) == 0;
}

// Earlier builds wrote through "registry.XXXXXX" (six random characters) and
// "registry.tmp", which a killed process left behind; under the change lock no writer
// is using one. The store's own leftovers go as every replacement's do.
void RemoveStaleTemporaryFiles(const std::string& folder)
{
    RemoveStaleReplacements(folder + "/registry", kReplaceOsPath);
    unlink((folder + "/registry.tmp").c_str());
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() != 15 || name.substr(0, 9) != "registry.")
            continue;
        bool random = true;
        for (char c : name.substr(9))
            random = random && isalnum((unsigned char)c);
        if (random)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Holds the lock file of the store's folder (created 0700) for one change.
class ChangeLock {
public:
    ChangeLock()
    {
        std::string folder = FolderOf(StorePath());
        if (folder.empty())
            return;
        std::string parent = FolderOf(folder);
        if (!parent.empty())
            mkdir(parent.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        m_fd = open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (m_fd >= 0)
            RemoveStaleTemporaryFiles(folder);
    }
    ~ChangeLock()
    {
        if (m_fd >= 0)
            close(m_fd);  // releases the lock
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Loads the tree under the lock, lets the change run and stores the tree when the
// change says it altered something.
template <class Change>
bool Modify(Change change)
{
    ChangeLock lock;
    if (!lock.Held())
        return false;
    Tree tree;
    Loaded loaded = Load(tree);
    if (loaded == Loaded::Unreadable)
        return false;
    bool altered = false;
    if (!change(tree, altered))
        return false;
    if (!altered)
        return true;
    // What could not be read stays in the copy (the start log names it).
    std::string copy;
    if (loaded == Loaded::Damaged && platform::SetDamagedFileAside(FromOsPath(StorePath()), &copy) != 0)
        return false;
    return Store(tree);
}

} // namespace

std::string StorePath()
{
    std::string config = UserConfigDirectory();
    return config.empty() ? std::string() : config + "/pelbo/registry";
}

bool KeyExists(Root root, std::string_view path)
{
    Tree tree;
    Load(tree);
    return Find(tree, root, path) != nullptr;
}

bool CreateKey(Root root, std::string_view path)
{
    if (SplitPath(path).size() > kMaxKeyDepth)
        return false;
    return Modify([&](Tree& tree, bool& altered) {
        if (!Find(tree, root, path)) {
            FindOrCreate(&tree.roots[int(root)], SplitPath(path));
            altered = true;
        }
        return true;
    });
}

bool DeleteKey(Root root, std::string_view path)
{
    std::vector<std::string> names = SplitPath(path);
    if (names.empty())
        return false;
    return Modify([&](Tree& tree, bool& altered) {
        std::string last = names.back();
        names.pop_back();
        Key* parent = &tree.roots[int(root)];
        for (const std::string& name : names) {
            auto it = parent->subkeys.find(Folded(name));
            if (it == parent->subkeys.end())
                return false;
            parent = it->second.get();
        }
        auto it = parent->subkeys.find(Folded(last));
        if (it == parent->subkeys.end() || !it->second->subkeys.empty())
            return false;
        parent->subkeys.erase(it);
        altered = true;
        return true;
    });
}

bool EnumSubKey(Root root, std::string_view path, uint32_t index, std::string* name)
{
    Tree tree;
    Load(tree);
    Key* key = Find(tree, root, path);
    if (!key || index >= key->subkeys.size())
        return false;
    auto it = key->subkeys.begin();
    std::advance(it, index);
    *name = it->second->name;
    return true;
}

bool QueryValue(Root root, std::string_view path, std::string_view name, ValueType* type,
                std::vector<uint8_t>* data)
{
    Tree tree;
    Load(tree);
    Key* key = Find(tree, root, path);
    if (!key)
        return false;
    auto it = key->values.find(Folded(name));
    if (it == key->values.end())
        return false;
    if (type)
        *type = it->second.type;
    if (data)
        *data = it->second.data;
    return true;
}

bool SetValue(Root root, std::string_view path, std::string_view name, ValueType type, const void* data,
              size_t size)
{
    return Modify([&](Tree& tree, bool& altered) {
        Key* key = Find(tree, root, path);
        if (!key)
            return false;
        Value& value = key->values[Folded(name)];
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        value.name = std::string(name);
        value.type = type;
        value.data.assign(bytes, bytes + size);
        altered = true;
        return true;
    });
}

} // namespace platform::registry
