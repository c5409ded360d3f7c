/*
 * Splits a host control's text and, on failure, reports it here but still returns the result, so
 * callers must test error first.
 */
#include "accounts/HostField.h"

#include "base/XError.h"
#include "ui/resources/ControlPanel.h"

#include <wx/defs.h>

HostPortInput ReadHostField(ControlPanel& panel, int id)
{
    const std::string text = panel.GetControlText(id);
    HostPortInput input = SplitHostPort(text);
    if (input.error) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, input.error, text.c_str());
        panel.FocusControl(id);
    }
    return input;
}
