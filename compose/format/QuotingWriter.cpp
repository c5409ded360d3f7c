// The quoted text of a reply, as the message text layer asks for it: the line wrapper
// wraps it at the line length, puts the quote prefix before each line and leaves out
// the display's directive lines. Registered by a static object.
#include "compose/format/LineWrapper.h"
#include "content/MessageText.h"

namespace quotingwriter {

int WriteQuotedText(std::istream& text, bool quoting, std::ostream& out)
{
    LineWrapper wrapper(&text, true, true, false, false, nullptr);
    return wrapper.WriteLines(out, false, false, quoting, true);
}

struct Registration {
    Registration() { SetQuotingWriter(&WriteQuotedText); }
};
Registration g_registration;

} // namespace quotingwriter
