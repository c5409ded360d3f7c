// The file-backed registry as it may be found (another instance cut short, a hand
// edit): every key is enumerated and its values asked for; then a change is made,
// which must read back whatever the damage was.
#include "fuzz/FuzzFiles.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace reg = platform::registry;

namespace {

void Walk(reg::Root root, const std::string& path, int depth, int& budget)
{
    reg::KeyExists(root, path);
    reg::ValueType type;
    std::vector<uint8_t> value;
    reg::QueryValue(root, path, "", &type, &value);
    reg::QueryValue(root, path, "Path", &type, &value);
    if (depth == 3)
        return;
    std::string name;
    for (uint32_t i = 0; budget > 0 && reg::EnumSubKey(root, path, i, &name); ++i, --budget)
        Walk(root, path.empty() ? name : path + "\\" + name, depth + 1, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool configured = [] {
        setenv("XDG_CONFIG_HOME", FuzzDir().c_str(), 1);
        return true;
    }();
    (void)configured;
    FuzzEmptyDir(FuzzDir());
    mkdir((FuzzDir() + "/pelbo").c_str(), 0700);
    FuzzWriteFile(reg::StorePath(), data, size);
    int budget = 64;
    for (reg::Root root : {reg::Root::ClassesRoot, reg::Root::CurrentUser, reg::Root::LocalMachine})
        Walk(root, "", 0, budget);
    const uint32_t number = 0x01020304;
    if (!reg::CreateKey(reg::Root::CurrentUser, "Software\\Fuzz") ||
        !reg::SetValue(reg::Root::CurrentUser, "Software\\Fuzz", "Number", reg::ValueType::Dword, &number, 4))
        return 0;
    reg::ValueType type;
    std::vector<uint8_t> value;
    if (!reg::QueryValue(reg::Root::CurrentUser, "Software\\Fuzz", "Number", &type, &value) ||
        type != reg::ValueType::Dword || value != std::vector<uint8_t>{4, 3, 2, 1})
        __builtin_trap();
    return 0;
}
