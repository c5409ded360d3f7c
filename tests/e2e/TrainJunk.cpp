// Trains the junk filter's word list of a data directory on messages, for the
// end-to-end test while no training command reaches the junk filter: the program is
// not running; the filter's own engine reads and writes "junk.zf", so the file is the
// one the program makes.
//
//     pelbo_train_junk <junk.zf> [junk|mail <message file>]...
//
// Prints the list's message counts ("mail <n> junk <n>") and exits 0 when it was saved
// (without messages it only reads the list).
#include "junk/AnnoyFilter.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int Run(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0) {
        std::cerr << "usage: " << argv[0] << " <junk.zf> [junk|mail <message file>]...\n";
        return 2;
    }
    const std::string path = argv[1];
    AnnoyFilter filter;
    filter.LoadDictionary(path);
    std::string copy;
    if (filter.MoveDamagedFileAside(copy)) {
        std::cerr << path << " could not be read\n";
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string kind = argv[i];
        if (kind != "junk" && kind != "mail") {
            std::cerr << "not junk or mail: " << kind << "\n";
            return 2;
        }
        std::ifstream message(argv[i + 1], std::ios::binary);
        if (!message) {
            std::cerr << "cannot read " << argv[i + 1] << "\n";
            return 1;
        }
        filter.Train(message, kind == "junk" ? dictionaryWord::Junk : dictionaryWord::Mail, AnnoyFilter::Add);
    }
    if (argc > 2 && !filter.SaveDictionary(path)) {
        std::cerr << path << " could not be saved\n";
        return 1;
    }
    std::cout << "mail " << filter.GetDictionary().nMailMessages << " junk " << filter.GetDictionary().nJunkMessages
              << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
