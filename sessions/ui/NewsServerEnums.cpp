/*
 * Ties layout class names to the choice controls of the news-server and news-plan pages. Each
 * table pairs a setting's values with its items, and a registrar hands it to the control class.
 * The registrars are namespace-scope objects, so their constructors run without an explicit call.
 */
#include "sessions/ui/NewsServerEnums.h"

namespace newsserverenums {

// Radio boxes: value → layout id of the item; the choice: value → UI string.
const EnumItem kLoginRadio[] = {{0, 8524}, {1, 8525}, {2, 8526}};
// Holds the same three values as kLoginRadio, as both serve LoginProtocol::NNTP. The string ids
// have a gap, value 2 going to 10704, so they cannot be computed from the value.
const EnumItem kLoginChoice[] = {{0, IDS_NNTP_LOGIN_NONE}, {1, IDS_NNTP_LOGIN_USER}, {2, IDS_NNTP_LOGIN_GENERIC}};
const EnumItem kRetrievePriority[] = {{0, 8534}, {1, 8535}};
const EnumItem kPostPriority[] = {{0, 8539}, {1, 8540}};
const EnumItem kPlanHeaderMode[] = {{0, 8645}, {1, 8646}};
const EnumItem kPlanBodyMode[] = {{0, 8655}, {1, 8656}, {2, 8657}};
const EnumItem kPlanUseGroupDir[] = {{0, 8641}, {1, 8642}};

EnumRadioBoxXmlRegistrar<LoginProtocol::NNTP> g_loginRadio("EnumRadioBoxNntpLoginProtocol", MakeEnumTable(kLoginRadio));
EnumChoiceXmlRegistrar<LoginProtocol::NNTP> g_loginChoice("EnumChoiceNntpLoginProtocol", MakeEnumTable(kLoginChoice));
EnumRadioBoxXmlRegistrar<NewsPlan::PRIORITY> g_retrievePriority("EnumRadioBoxNewsPlanRetrievePriority",
                                                                MakeEnumTable(kRetrievePriority));
// Has the same control type as g_retrievePriority; the class name and the table tell them apart.
EnumRadioBoxXmlRegistrar<NewsPlan::PRIORITY> g_postPriority("EnumRadioBoxNewsPlanPostPriority",
                                                            MakeEnumTable(kPostPriority));
EnumRadioBoxXmlRegistrar<NewsPlan::HEADERMODE> g_planHeaderMode("EnumRadioBoxNewsPlanHeaderMode",
                                                                MakeEnumTable(kPlanHeaderMode));
EnumRadioBoxXmlRegistrar<NewsPlan::BODYMODE> g_planBodyMode("EnumRadioBoxNewsPlanBodyMode", MakeEnumTable(kPlanBodyMode));
EnumRadioBoxXmlRegistrar<PLANUSEGROUPDIR> g_planUseGroupDir("EnumRadioBoxNewsPlanUseGroupDir",
                                                            MakeEnumTable(kPlanUseGroupDir));

} // namespace newsserverenums
