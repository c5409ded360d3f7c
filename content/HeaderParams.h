// A structured header value such as a Content-Type: the main value and its
// parameters ("text/plain; charset=us-ascii; name=\"a b.txt\"").
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HeaderParams {
public:
    explicit HeaderParams(std::string_view text);

    // The main value: the text up to the first blank, tab or ';'.
    const std::string& GetValue() const { return m_value; }
    bool Has(std::string_view name) const;
    // The first parameter of the name (compared without regard to case); empty when none.
    std::string Get(std::string_view name) const;
    // The parameters in the order they stand; names keep their case.
    const std::vector<std::pair<std::string, std::string>>& GetParams() const { return m_params; }

private:
    const std::pair<std::string, std::string>* Find(std::string_view name) const;

    std::string m_value;
    std::vector<std::pair<std::string, std::string>> m_params;
};
