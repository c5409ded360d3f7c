// The content classifier's error: a category index outside its categories, which
// only a damaged classifier file can bring about once the program is running.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class ZoneFilterError : public std::runtime_error {
public:
    explicit ZoneFilterError(const std::string& text) : std::runtime_error(text) {}
    // The text of message 13840 with the index and the number of categories.
    static ZoneFilterError OutOfRange(uint32_t index, uint32_t count);
};
