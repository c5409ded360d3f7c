#include "platform/Registry.h"

#include "platform/CodePage.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The file: a first line "PelboRegistry 1", then for every key with a value or
// without subkeys a line "K <root>\<path>" followed by its values, one line
// "V <type> <name> <data as hexadecimal>" each. Names are escaped: '%', '-', blanks,
// control characters and bytes above 0x7E as "%XX"; a lone "-" stands for an empty
// name or no data. Lines that do not parse are skipped, so a damaged file loses only
// what it damaged.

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

void Load(Tree& tree)
{
    std::ifstream in(StorePath(), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kFirstLine)
        return;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "K") {
            std::string escaped, path;
            fields >> escaped;
            current = nullptr;
            if (!Unescape(escaped, &path))
                continue;
            std::vector<std::string> names = SplitPath(path);
            if (names.size() > kMaxKeyDepth + 1)
                continue;
            for (int r = 0; r < 3 && !names.empty(); ++r) {
                if (names[0] == kRootNames[r]) {
                    names.erase(names.begin());
                    current = FindOrCreate(&tree.roots[r], names);
                }
            }
        } else if (tag == "V" && current) {
            uint32_t type = 0;
            std::string escaped, hex;
            Value value;
            if (!(fields >> type >> escaped >> hex) || !Unescape(escaped == "-" ? "" : escaped, &value.name) ||
                !HexToBytes(hex, &value.data))
                continue;
            value.type = ValueType(type);
            std::string folded = Folded(value.name);
            current->values[folded] = std::move(value);
        }
    }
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

bool WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

bool Store(const Tree& tree)
{
    std::string text = kFirstLine;
    text += '\n';
    for (int r = 0; r < 3; ++r)
        Save(tree.roots[r], kRootNames[r], true, text);
    std::string path = StorePath();
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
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
    Load(tree);
    bool altered = false;
    if (!change(tree, altered))
        return false;
    return !altered || Store(tree);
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
