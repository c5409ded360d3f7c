// langgen: writes the C++ of a scanner file (.l) or a grammar file (.y).
//
//   langgen <input file> <output prefix> <path shown in messages and #line>
//
// A scanner file gives <prefix>.cpp; a grammar file gives <prefix>.cpp and the
// token numbers in <prefix>.h.

#include "Common.h"

#include <cstdio>
#include <string>

namespace langgen {
void GenerateScanner(const SourceFile& file, const std::string& outputPrefix);
void GenerateParser(const SourceFile& file, const std::string& outputPrefix);
} // namespace langgen

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: langgen <input> <output prefix> <shown path>\n");
        return 2;
    }
    std::string input = argv[1];
    langgen::SourceFile file;
    file.Load(input, argv[3]);
    if (input.size() > 2 && input.compare(input.size() - 2, 2, ".l") == 0)
        langgen::GenerateScanner(file, argv[2]);
    else if (input.size() > 2 && input.compare(input.size() - 2, 2, ".y") == 0)
        langgen::GenerateParser(file, argv[2]);
    else
        langgen::Fail(argv[3], 0, "the file name must end in .l or .y");
    return 0;
}
