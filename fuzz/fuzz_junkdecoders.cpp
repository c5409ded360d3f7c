// The junk filter's own decoders over a message part as a sender may write it: the
// MIME transfer decoders reading encoded lines up to a boundary, and the multi-byte
// decoders with their interpreters over one line. The first input byte picks the
// decoder; the rest is the part.
#include "junk/reader/MbcsDecoders.h"
#include "junk/reader/MessageReader.h"
#include "junk/reader/MimeDecoders.h"

#include <memory>
#include <sstream>
#include <string>

namespace {

// The reader the decoders report to; what they report is dropped.
class QuietReader : public messageReader {
public:
    void ReportDiagnostic(const std::string&) override {}
};

void RunMime(uint8_t pick, const std::string& text)
{
    QuietReader reader;
    std::istringstream source(text);
    std::unique_ptr<MIMEdecoder> decoder;
    switch (pick % 4) {
    case 0: decoder = std::make_unique<identityMIMEdecoder>(&source, &reader, "b"); break;
    case 1: decoder = std::make_unique<base64MIMEdecoder>(&source, &reader, "b"); break;
    case 2: decoder = std::make_unique<quotedPrintableMIMEdecoder>(&source, &reader, "b"); break;
    default: decoder = std::make_unique<sinkMIMEdecoder>(&source, &reader, "b"); break;
    }
    if (pick & 4) {
        std::string line;
        while (decoder->NextDecodedLine(line)) {
        }
    } else {
        std::ostringstream out;
        decoder->WriteDecoded(out);
    }
    // A second part through the same decoder, as the reader reuses it.
    std::istringstream next(text);
    decoder->Activate(&next, &reader, "c");
    while (decoder->NextDecodedChar() >= 0) {
    }
}

void RunMbcs(uint8_t pick, const std::string& text)
{
    QuietReader reader;
    std::unique_ptr<MBCSdecoder> decoder;
    switch (pick % 6) {
    case 0: decoder = std::make_unique<EUC_MBCSdecoder>(); break;
    case 1: decoder = std::make_unique<Big5_MBCSdecoder>(); break;
    case 2: decoder = std::make_unique<Shift_JIS_MBCSdecoder>(); break;
    case 3: decoder = std::make_unique<UTF_8_Unicode_MBCSdecoder>(); break;
    case 4: decoder = std::make_unique<UCS_2_Unicode_MBCSdecoder>(true); break;
    default: decoder = std::make_unique<UCS_2_Unicode_MBCSdecoder>(false); break;
    }
    std::unique_ptr<MBCSinterpreter> interpreter;
    switch ((pick / 6) % 5) {
    case 0: interpreter = std::make_unique<GB2312_MBCSinterpreter>(); break;
    case 1: interpreter = std::make_unique<Big5_MBCSinterpreter>(); break;
    case 2: interpreter = std::make_unique<KR_MBCSinterpreter>(); break;
    case 3: interpreter = std::make_unique<Unicode_MBCSinterpreter>(); break;
    default: interpreter = std::make_unique<Shift_JIS_MBCSinterpreter>(); break;
    }
    decoder->SetReporter(&reader);
    interpreter->SetDecoder(decoder.get());
    interpreter->DecodeLine(text);
    decoder->Reset();
    decoder->SetSource(text);
    while (decoder->NextChar() >= 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x80) {
        RunMbcs(uint8_t(data[0] & 0x7F), text);
    } else {
        RunMime(data[0], text);
        decodeEscapedText(text);
        QuietReader reader;
        decodeBase64Text(text, &reader);
    }
    return 0;
}
