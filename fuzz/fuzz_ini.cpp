// The settings file as it may be found (hand-edited, cut short, written by another
// program): read into an image, asked the way the program asks, changed and merge-saved
// over itself. What was read must read back from the saved file with the change.
#include "base/XError.h"
#include "fuzz/FuzzFiles.h"
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "store/IniSave.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    static bool installed = [] {
        InstallIniFileWriter();
        return true;
    }();
    (void)installed;
    FuzzEmptyDir(FuzzDir());
    const std::string path = FuzzDir() + "/pelbo.ini";
    FuzzWriteFile(path, data, size);
    try {
        {
            std::string text(reinterpret_cast<const char*>(data), size);
            IniLineReader lines(text);
            IniLine line;
            while (lines.Next(line)) {
            }
        }
        IniFile image;
        image.Read(path);
        std::vector<char> buffer(4096);
        for (const auto& [name, section] : image.Sections()) {
            image.ReadSection(name, nullptr, "", buffer.data(), buffer.size());
            for (const auto& entry : section->Entries())
                image.ReadSection(name, entry.key->c_str(), "", buffer.data(), 16);
        }
        image.GetXmlBlock("AddressBook");
        image.SetValue("Fuzz", "Key", "value", false);
        image.Save("pelboini.bak", "pelboini.tmp");
        IniFile again;
        again.Read(path);
        const std::string* value = again.GetText("Fuzz", "Key");
        if (!value || *value != "value")
            __builtin_trap();
    } catch (const XError&) {
        // A file that cannot be opened or written is the caller's to report.
    }
    return 0;
}
