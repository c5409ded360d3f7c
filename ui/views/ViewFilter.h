// A compiled view: the postfix program of a view expression and the row flags it
// reads. A filter with `all` set lets every row pass (no view chosen).
#pragma once

#include "ui/views/ViewLanguage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ViewFilter {
public:
    bool all = false;
    std::array<bool, VIEW_FLAG_COUNT> usesFlag{};
    std::vector<uint32_t> program{VIEWOP_END};  // ends with VIEWOP_END

    // Compiles the text (in the user's language) and replaces the program with its
    // words followed by VIEWOP_END; a failed compile keeps what compiled before the
    // error. The result is the parser's.
    bool Compile(const std::string& text, std::string* errorText);
};
