#include "ui/options/PropPageEnums.h"

namespace proppageenums {

// Radio boxes: value → layout id of the item.
const EnumItem kMarkReadNew[] = {{0, 7391}, {1, 7392}, {2, 7393}};
const EnumItem kMarkReadBody[] = {{0, 7395}, {1, 7396}, {2, 7397}};
const EnumItem kRbiDupMode[] = {{0, 7632}, {1, 7633}};
const EnumItem kHtmlImageModeEmail[] = {{0, 7648}, {1, 7649}, {2, 7650}, {3, 7651}};
const EnumItem kHtmlImageModeUsenet[] = {{0, 7642}, {1, 7643}, {2, 7644}, {3, 7645}};
const EnumItem kViewEmptyGroup[] = {{0, 7450}, {1, 7451}, {2, 7452}, {3, 7453}};
const EnumItem kAutoSaveMode[] = {{0, 7522}, {1, 7523}, {2, 7524}};
const EnumItem kMsgViewMode[] = {{0, 7574}, {1, 7575}};
// Choices: value → UI string of the item. The filter's choice has no "keep".
const EnumItem kXpostActionFilter[] = {{1, 13623}, {2, 13624}};
const EnumItem kXpostActionFolder[] = {{0, 13622}, {1, 13623}, {2, 13624}};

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

} // namespace proppageenums
