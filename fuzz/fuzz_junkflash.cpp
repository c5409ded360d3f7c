// The junk filter's Flash text extractor over the decoded bytes of a Flash part as a
// sender may write it: any tag codes, lengths, bit widths and strings. The walk must
// end at the end of the data and ask for nothing after it.
#include "junk/Dictionary.h"
#include "junk/reader/FlashText.h"
#include "junk/reader/MessageReader.h"

#include <string>

namespace {

class PartBytes : public messageReader {
public:
    PartBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int NextByte() override
    {
        if (m_position < m_size)
            return m_data[m_position++];
        ++m_readsAfterEnd;
        return -1;
    }
    bool Done() const { return m_position == m_size && m_readsAfterEnd <= 1; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    int m_readsAfterEnd = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PartBytes part(data, size);
    flashTextExtractor extractor(&part);
    std::string text;
    while (extractor.NextString(text)) {
    }
    if (!part.Done())
        __builtin_trap();
    extractor.Reset();
    return 0;
}
