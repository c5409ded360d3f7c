// A crafted message header read into a field set (raw or with its encoded words
// decoded, with or without the stored text's line-end marks), then written plain and
// encoded, and the fields that parse structured values read: every field comes out
// as exactly one header line, and the set finds each field it holds by its name.
#include "content/EncodingMgr.h"
#include "content/HeaderParams.h"
#include "content/LineCopier.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "fuzz/FuzzSetup.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzRegistry();
    const uint8_t flags = data[0];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    LineCopier copier(in, flags & 1, 0, flags & 2);
    MsgFields fields;
    copier.ReadFields(fields);

    // A line that starts with ':' is a field of an empty name.
    size_t live = fields.HasByName("") ? 1 : 0;
    for (uint32_t s = 0; s < fields.Count(); ++s) {
        const std::string name = fields.NameAt(s);
        if (name.empty())
            continue;
        ++live;
        if (fields.IndexOfName(name) != int(s))
            __builtin_trap();
    }
    auto lines = [](const std::string& text) {
        size_t n = 0;
        for (char c : text)
            n += c == '\n';
        return n;
    };
    std::ostringstream plain;
    fields.WriteAll(plain);
    if (lines(plain.str()) != live)
        __builtin_trap();

    MimeMapRef context;
    context.SetLocaleCharset(LocaleCharset("cp1252,ascii,latin1"), flags & 4, nullptr, false);
    std::ostringstream encoded;
    fields.WriteAllEncoded(encoded, &context);
    if (lines(encoded.str()) != live)
        __builtin_trap();

    std::string id;
    fields.GetInReplyToId(id);
    fields.GetReceivedTime();
    HeaderParams params(fields.GetByName("Content-Type"));
    params.Get("charset");
    int part = 0;
    bool last = false;
    EncodingMgr::IsMessagePartial(fields, &part, &last, &id);

    // Removing fields in a different order keeps the rest findable.
    if (flags & 8) {
        for (uint32_t s = 0; s < fields.Count(); s += 2)
            fields.RemoveByName(fields.NameAt(s));
        for (uint32_t s = 1; s < fields.Count(); s += 2) {
            const std::string name = fields.NameAt(s);
            if (!name.empty() && !fields.HasByName(name))
                __builtin_trap();
        }
    }
    return 0;
}
