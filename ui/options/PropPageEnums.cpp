/*
 * Ties the values of option enumerations to layout item ids or UI string ids, and registers each
 * such table under the class name a layout uses. Every table is handed to its registrar through
 * MakeEnumTable. The registrars are namespace-scope objects, so registration happens during static
 * initialisation. Objects of one source file are initialised in the order of their definition, so
 * a table has to stand above the registrar that takes it.
 */
#include "ui/options/PropPageEnums.h"

namespace proppageenums {

// Radio boxes: value → layout id of the item.
const EnumItem kMarkReadNew[] = {{0, 7391}, {1, 7392}, {2, 7393}};
// Same values as kMarkReadNew but item ids of its own: value 1 is item 7392 there and 7396 here.
const EnumItem kMarkReadBody[] = {{0, 7395}, {1, 7396}, {2, 7397}};
const EnumItem kRbiDupMode[] = {{0, 7632}, {1, 7633}};
const EnumItem kHtmlImageModeEmail[] = {{0, 7648}, {1, 7649}, {2, 7650}, {3, 7651}};
// Value 2 is item 7650 in the email box and 7644 here, so the two tables cannot stand in for each
// other.
const EnumItem kHtmlImageModeUsenet[] = {{0, 7642}, {1, 7643}, {2, 7644}, {3, 7645}};
const EnumItem kViewEmptyGroup[] = {{0, 7450}, {1, 7451}, {2, 7452}, {3, 7453}};
const EnumItem kAutoSaveMode[] = {{0, 7522}, {1, 7523}, {2, 7524}};
const EnumItem kMsgViewMode[] = {{0, 7574}, {1, 7575}};
// Choices: value → UI string of the item. The filter's choice has no "keep".
const EnumItem kXpostActionFilter[] = {{1, 13623}, {2, 13624}};
// Shares the texts of values 1 and 2 with the filter's table and adds a row for 0, so the same
// value sits one row further down here.
const EnumItem kXpostActionFolder[] = {{0, 13622}, {1, 13623}, {2, 13624}};

// Both MARKREAD boxes have the same control type, so the class name is what tells them apart and
// selects the table.
EnumRadioBoxXmlRegistrar<GroupPropsBase::MARKREAD> g_markReadNew("EnumRadioBoxMarkReadNew", MakeEnumTable(kMarkReadNew));
EnumRadioBoxXmlRegistrar<GroupPropsBase::MARKREAD> g_markReadBody("EnumRadioBoxMarkReadBody",
                                                                  MakeEnumTable(kMarkReadBody));
EnumRadioBoxXmlRegistrar<GroupPropsBase::RBIDUPMODE> g_rbiDupMode("EnumRadioBoxRbiDupMode", MakeEnumTable(kRbiDupMode));
EnumRadioBoxXmlRegistrar<GroupPropsBase::HTMLIMAGEMODE> g_htmlImageEmail("EnumRadioBoxHTMLImageModeEmail",
                                                                         MakeEnumTable(kHtmlImageModeEmail));
EnumRadioBoxXmlRegistrar<GroupPropsBase::HTMLIMAGEMODE> g_htmlImageUsenet("EnumRadioBoxHTMLImageModeUsenet",
                                                                          MakeEnumTable(kHtmlImageModeUsenet));
EnumRadioBoxXmlRegistrar<GroupPropsBase::VIEWEMPTYGROUPACTION> g_viewEmptyGroup("EnumRadioBoxViewEmptyGroup",
                                                                                MakeEnumTable(kViewEmptyGroup));
EnumRadioBoxXmlRegistrar<GroupPropsBase::AUTOSAVEMODE> g_autoSaveMode("EnumRadioBoxAutoSaveMode",
                                                                      MakeEnumTable(kAutoSaveMode));
EnumRadioBoxXmlRegistrar<GroupPropsBase::MSGVIEWMODE> g_msgViewMode("EnumRadioBoxMsgViewMode", MakeEnumTable(kMsgViewMode));
EnumChoiceXmlRegistrar<GroupPropsBase::XPOSTACTION> g_xpostFilter("EnumChoiceXpostActionFilter",
                                                                  MakeEnumTable(kXpostActionFilter));
EnumChoiceXmlRegistrar<GroupPropsBase::XPOSTACTION> g_xpostFolder("EnumChoiceXpostActionFolder",
                                                                  MakeEnumTable(kXpostActionFolder));

const EnumItem kAutoview[] = {{0, 7458}, {1, 7459}, {2, 7460}};
const EnumItem kFilterScope[] = {{0, 7918}, {1, 7919}};
const EnumItem kGrpNzbRetrieve[] = {{0, 9173}, {1, 9174}, {2, 9175}, {3, 9176}};
const EnumItem kFilterSelection[] = {{0, 10992}, {1, 10993}};
// One enumeration for both filter kinds: killing takes 0 to 2, watching 3 to 5.
const EnumItem kKillAction[] = {{0, 11014}, {1, 11015}, {2, 11016}};
// Values start at 3 here, so row 0 means value 3. Row numbers and values must not be mixed.
const EnumItem kWatchAction[] = {{3, 11017}, {4, 11018}, {5, 11019}};
const EnumItem kDupNameMode[] = {{0, 10712}, {1, 10713}, {2, 10714}};
const EnumItem kErrMode[] = {{0, 10715}, {1, 10716}, {2, 10717}};
// The texts of the three tables lie side by side (10709 to 10711, 10712 to 10714, 10715 to 10717),
// so an id that is off by 3 shows another setting's wording.
const EnumItem kConversionMode[] = {{0, 10709}, {1, 10710}, {2, 10711}};
// Doing nothing ("Use the usual persona") comes last although it is the value 0.
const EnumItem kNewPersonaAction[] = {{1, 13769}, {2, 13771}, {0, 13768}};

// AUTOVIEW and the enumerations after it are declared without enumerators, so the numbers in the
// tables are what links a value to its item.
EnumRadioBoxXmlRegistrar<AUTOVIEW> g_autoview("EnumRadioBoxAutoview", MakeEnumTable(kAutoview));
EnumRadioBoxXmlRegistrar<FILTERSCOPE> g_filterScope("EnumRadioBoxFilterScope", MakeEnumTable(kFilterScope));
EnumRadioBoxXmlRegistrar<NZBRETRIEVEMODE> g_grpNzbRetrieve("EnumRadioBoxGrpNzbRetrieve", MakeEnumTable(kGrpNzbRetrieve));
EnumChoiceXmlRegistrar<FILTERSELECTION> g_filterSelection("EnumChoiceFilterSelection", MakeEnumTable(kFilterSelection));
EnumChoiceXmlRegistrar<FILTERACTION> g_killAction("EnumChoiceKillAction", MakeEnumTable(kKillAction));
EnumChoiceXmlRegistrar<FILTERACTION> g_watchAction("EnumChoiceWatchAction", MakeEnumTable(kWatchAction));
EnumChoiceXmlRegistrar<ATTDUPNAMEVALUE> g_dupNameMode("EnumChoiceDupNameMode", MakeEnumTable(kDupNameMode));
EnumChoiceXmlRegistrar<ATTERRVALUE> g_errMode("EnumChoiceErrMode", MakeEnumTable(kErrMode));
EnumChoiceXmlRegistrar<ATTNAMECONVERSIONMODE> g_conversionMode("EnumChoiceConversionMode",
                                                               MakeEnumTable(kConversionMode));
EnumChoiceXmlRegistrar<REPLYNEWPERSONAACTION> g_newPersonaAction("EnumChoiceNewPersonaAction",
                                                                 MakeEnumTable(kNewPersonaAction));

} // namespace proppageenums
