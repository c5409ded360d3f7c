// The host fields of the server pages and wizards: a host, optionally with its port.
#pragma once

#include "base/HostPort.h"

class ControlPanel;

// The field's text split into host and port. When it is no host, the message that
// says why is shown (the text quoted), the focus goes to the field and error is set.
HostPortInput ReadHostField(ControlPanel& panel, int id);
