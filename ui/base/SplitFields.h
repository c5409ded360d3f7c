// Splitting a settings text into its fields where any run of separator characters
// stands between two fields; empty fields do not occur.
#pragma once

#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::string> SplitAtRuns(const std::string& text, const char* separators)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (strchr(separators, c)) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}
