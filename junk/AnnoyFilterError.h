// The junk filter's internal-check exception: its text is the condition that failed.
#pragma once

#include <stdexcept>
#include <string>

class AnnoyFilterError : public std::runtime_error {
public:
    explicit AnnoyFilterError(const std::string& condition) : std::runtime_error(condition) {}
};
