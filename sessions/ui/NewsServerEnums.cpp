#include "sessions/ui/NewsServerEnums.h"

namespace newsserverenums {

// Radio boxes: value → layout id of the item; the choice: value → UI string.
const EnumItem kLoginRadio[] = {{0, 8524}, {1, 8525}, {2, 8526}};
const EnumItem kLoginChoice[] = {{0, IDS_NNTP_LOGIN_NONE}, {1, IDS_NNTP_LOGIN_USER}, {2, IDS_NNTP_LOGIN_GENERIC}};
const EnumItem kRetrievePriority[] = {{0, 8534}, {1, 8535}};
const EnumItem kPostPriority[] = {{0, 8539}, {1, 8540}};

EnumRadioBoxXmlRegistrar<LoginProtocol::NNTP> g_loginRadio("EnumRadioBoxNntpLoginProtocol", MakeEnumTable(kLoginRadio));
EnumChoiceXmlRegistrar<LoginProtocol::NNTP> g_loginChoice("EnumChoiceNntpLoginProtocol", MakeEnumTable(kLoginChoice));
EnumRadioBoxXmlRegistrar<NewsPlan::PRIORITY> g_retrievePriority("EnumRadioBoxNewsPlanRetrievePriority",
                                                                MakeEnumTable(kRetrievePriority));
EnumRadioBoxXmlRegistrar<NewsPlan::PRIORITY> g_postPriority("EnumRadioBoxNewsPlanPostPriority",
                                                            MakeEnumTable(kPostPriority));

} // namespace newsserverenums
