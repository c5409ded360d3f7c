// The composition's part in storing a composed message (content/ComposedStore.h): its
// line writer, the signature the message's properties choose and the program's texts.
#include "compose/format/LineWrapper.h"
#include "compose/identity/Signatures.h"
#include "content/ComposedStore.h"
#include "content/MsgProps.h"
#include "shell/app/ProductTexts.h"

namespace composedtext {

class Services : public ComposedTextServices {
public:
    int WriteLines(std::istream& text, std::ostream& out, bool wrap) override
    {
        // The composition's editor marks end lines too; the text stays in the
        // composition's characters (it is converted when it is sent).
        LineWrapper writer(&text, wrap, wrap, false, true, nullptr);
        return writer.WriteLines(out, false, false, false, false);
    }
    std::string GetSignatureText(const MsgPropsLine& line) override
    {
        return SignatureMgrX::GetSignatureText(line.signatureId);
    }
    std::string GetVersionText() override { return GetVersionString(true, true, false); }
    std::string GetPostingTagline() override { return MakePostingTagline(); }
};

Services g_services;

struct Registration {
    Registration() { SetComposedTextServices(&g_services); }
};
Registration g_registration;

} // namespace composedtext
