// The message text renderer's separators and attachment references, written as the
// directive lines this display reads. Registered by a static object, so a rendering
// for the display has them from the start.
#include "content/MessageText.h"
#include "display/text/DirectiveLines.h"

namespace renderdirectivelines {

class DirectiveLineWriter : public RenderDirectives {
public:
    void WriteSeparator(std::ostream& out, const std::string& text) override { WriteSectionTitleLine(out, text); }
    void WriteBlankSeparator(std::ostream& out) override { WriteDirectiveLine(out); }
    // The picture number is the part's index in the message's part list; the display
    // builds its picture list in that numbering.
    void WriteAttachmentReference(std::ostream& out, int32_t part, const RenderReference&) override
    {
        WriteAttachmentLine(out, part);
    }
};

DirectiveLineWriter g_writer;

struct Registration {
    Registration() { SetRenderDirectives(&g_writer); }
};
Registration g_registration;

} // namespace renderdirectivelines
