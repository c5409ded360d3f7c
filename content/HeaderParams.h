// A structured header value such as a Content-Type: the main value and its
// parameters ("text/plain; charset=us-ascii; name=\"a b.txt\"").
//
// Parameters may also come in the extended form of RFC 2231, which current mail
// programs use for every file name that is not plain ASCII or too long for a line:
//   filename*=utf-8'en'%E2%82%AC%20rates.pdf          (charset, language, %-escapes)
//   filename*0*=utf-8''%E2%82%AC; filename*1=" rates.pdf"   (numbered sections)
// Get and Has read such a parameter under its plain name, decoded into the local
// charset of the default message locale; where both forms stand, the extended one
// holds (the plain one is the sender's ASCII stand-in for older readers).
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
    // The parameters in the order they stand, as written; names keep their case.
    const std::vector<std::pair<std::string, std::string>>& GetParams() const { return m_params; }

    // Limits on the sections of one extended parameter: a section number above the
    // last one, or more sections than this, ends the value where it stands.
    static constexpr unsigned kMaxSections = 100;

private:
    const std::pair<std::string, std::string>* Find(std::string_view name) const;
    void JoinExtended();

    std::string m_value;
    std::vector<std::pair<std::string, std::string>> m_params;
    // Extended parameters, joined and decoded: (plain name, value).
    std::vector<std::pair<std::string, std::string>> m_extended;
};
