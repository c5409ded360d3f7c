// XML documents as they may be found: the program's own dialect (settings blocks, the
// logs' items, desk and address files) read token by token and into element trees,
// and whole files through the document loader. A tree written out must read back to
// the same text.
#include "fuzz/FuzzFiles.h"
#include "settings/XmlDoc.h"
#include "settings/XmlTree.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        XmlReader reader(in);
        for (int n = 0; n < 10000; ++n) {
            int token = reader.ReadText();
            if (token == XmlReader::EndOfInput)
                break;
            if (token == XmlReader::Text)
                reader.GetTextLong(0, -100, 100);
            if (token == XmlReader::StartTag && (n & 1))
                reader.ReadElementText();
        }
    }
    {
        std::istringstream in(text);
        XmlReader reader(in);
        reader.FindElement(XmlReader::StartTag, "item");
        reader.SkipElement();
    }
    XmlElement first;
    {
        std::istringstream in(text);
        first.ParseDocument(in);
    }
    std::ostringstream once;
    first.Write(once);
    XmlElement second;
    {
        std::istringstream in(once.str());
        second.ParseDocument(in);
    }
    std::ostringstream twice;
    second.Write(twice);
    if (once.str() != twice.str())
        __builtin_trap();
    XmlElement block;
    block.Parse("block", text.c_str());

    const std::string path = FuzzDir() + "/document.xml";
    FuzzWriteFile(path, data, size);
    XmlDocNodeObj doc;
    doc.LoadFile(path, nullptr);
    return 0;
}
