// The Options dialog's page of composition: quoting, line length, the editor's keys
// and the checks a message passes before it is sent.
#pragma once

#include "ui/options/ConfigPanel.h"

class MessagesPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10394 };
    MessagesPanel();
};
