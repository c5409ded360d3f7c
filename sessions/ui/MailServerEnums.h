// The choice controls of the POP3 and SMTP server pages: the login methods and the
// SMTP encryption mode. A layout names them by their class.
#pragma once

#include "sessions/ServerRecords.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

using SmtpLoginChoice = EnumChoice<LoginProtocol::SMTP>;
using SmtpSslModeChoice = EnumChoice<LoginProtocol::SMTPSSLMODE>;
using PopLoginChoice = EnumChoice<LoginProtocol::POP>;
