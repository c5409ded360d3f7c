/*
 * Ties the login and TLS mode values of mail servers to UI strings and registers a choice control
 * for each table by its XML class name.
 */
#include "sessions/ui/MailServerEnums.h"

namespace mailserverenums {

// Value → UI string, in the order the choices list them.
const EnumItem kSmtpLogin[] = {{0, 10701}, {1, 10702}, {2, 10703}, {3, 10704}};
const EnumItem kSmtpSslMode[] = {{2, 12549}, {4, 13877}, {0, 12545}, {3, 12550}, {1, 12546}};
// String 10704 stands for 2 here but for 3 in kSmtpLogin.
const EnumItem kPopLogin[] = {{0, 12331}, {1, 12332}, {2, 10704}};

EnumChoiceXmlRegistrar<LoginProtocol::SMTP> g_smtpLogin("EnumChoiceSmtpLoginProtocol", MakeEnumTable(kSmtpLogin));
EnumChoiceXmlRegistrar<LoginProtocol::SMTPSSLMODE> g_smtpSslMode("EnumChoiceSmtpSslMode", MakeEnumTable(kSmtpSslMode));
EnumChoiceXmlRegistrar<LoginProtocol::POP> g_popLogin("EnumChoicePopLoginProtocol", MakeEnumTable(kPopLogin));

} // namespace mailserverenums
