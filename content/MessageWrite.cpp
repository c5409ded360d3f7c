// Writing a stored message into a file: the save command's form of a message.
#include "content/HeaderFieldChoice.h"
#include "content/LineCopier.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "store/StoreStream.h"

#include <ostream>
#include <sstream>
#include <string>

namespace messagewrite {

// The length is tested first because the view takes five bytes whatever the line holds. "From me"
// matches, "From:" does not, and unlike IsFromLine no later colon is needed.
bool StartsWithFrom(const char* text, size_t length) { return length >= 5 && std::string_view(text, 5) == "From "; }

} // namespace messagewrite

// A message that is not stored gives false before anything is written. Decoded output is left to
// DecodePart; raw output copies the header field by field, then the body line by line.
bool Message::WriteTo(bool raw, bool quoteFrom, int fieldMode, HeaderFieldChoice* fieldList, std::ostream& out,
                      uint32_t locale)
{
    if (!IsStored())
        return false;
    if (!raw) {
        RenderOptions options;
        options.raw = false;
        options.exportForm = quoteFrom;
        options.plainSeparators = true;
        options.yield = true;
        options.headerMode = fieldMode;
        options.headerFormatter = fieldList;
        // The nested settings take over after the first header block, so repeating the mode and
        // list keeps later headers in the same form.
        options.nestedHeaderMode = fieldMode;
        options.nestedHeaderFormatter = fieldList;
        uint32_t chosen = locale;
        return DecodePart(options, out, chosen);
    }
    std::unique_ptr<IStreamStore> stream = OpenStreamFromFirstPart();
    LineCopier copier(*stream, false, locale, m_parts.sentForm);
    const bool throughList = fieldMode == 1 && fieldList && !fieldList->IsEmpty();
    // Values left from an earlier message would otherwise appear for fields this one lacks.
    if (throughList)
        fieldList->ClearValues();
    const bool showInternal = GetParamBool(PRM_Debugging_ShowInternalFields);
    std::ostringstream header;
    std::string name;
    for (;;) {
        const int id = copier.NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            break;
        // Mode 0 still walks the header, so that the body loop starts behind it.
        if (fieldMode == 0)
            continue;
        // Folded lines keep their breaks: the field is written as it was stored.
        const std::string value = copier.ReadHeaderField(1);
        if (throughList) {
            // Listed fields are only collected here; the list writes them once the header ends.
            fieldList->SetValue(name, value);
        } else if (fieldMode == 1 || showInternal || !MsgField::IsReservedField(name + ":")) {
            // Mode 1 without a usable list writes reserved fields too.
            header << name << ": " << value << "\r\n";
        }
    }
    if (throughList)
        fieldList->Write(header);
    const std::string block = header.str();
    // With no header text the blank separator line is dropped as well, and the output starts with
    // the body.
    if (!block.empty()) {
        out << block << "\r\n";
    }
    const char* text = nullptr;
    size_t length = 0;
    while (copier.NextRawLine(&text, &length)) {
        if (quoteFrom && messagewrite::StartsWithFrom(text, length))
            out.put('>');
        out.write(text, std::streamsize(length));
        out.write("\r\n", 2);
    }
    out.flush();
    return true;
}
