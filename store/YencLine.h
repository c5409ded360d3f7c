// One keyword line of a yEnc-encoded body: "=ybegin", "=ypart" or "=yend". Parse
// checks the prefix, collects the keyword values and tells whether every keyword
// the line kind requires is there. Values are 64-bit: the size of a multi-part
// post is the whole file's and can exceed 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class YencLine {
public:
    enum Keyword { Line, Size, Name, Part, Total, Begin, End, Pcrc32, Crc32, Other, KeywordCount };
    // Kinds 2 and 3 share the prefix "=yend ": 3 is the end line of a multi-part post.
    enum Kind { BeginLine = 0, PartLine = 1, EndLine = 2, PartEndLine = 3 };

    // True when the line (its line end included or not) is a well-formed line of the
    // kind. A value with characters after its number fails the whole line.
    bool Parse(int kind, const char* line, size_t length);

    bool Has(int keyword) const { return Valid(keyword) && m_slots[keyword].present; }
    // 0 when absent or empty.
    uint64_t GetValue(int keyword) const { return Valid(keyword) ? m_slots[keyword].value : 0; }
    bool Get(int keyword, uint64_t& value) const;
    // The file name of a "=ybegin" line: the rest of the line after "name=".
    const std::string& GetName() const { return m_name; }

private:
    static bool Valid(int keyword) { return keyword >= 0 && keyword < KeywordCount; }

    struct Slot {
        bool present = false;
        uint64_t value = 0;
    };
    Slot m_slots[KeywordCount];
    std::string m_name;
};
