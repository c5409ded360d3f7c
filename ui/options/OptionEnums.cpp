/*
 * Binds the values of the option enums to the items that show them, and registers one control
 * class for each binding under the name that layouts use. The upper half holds the constant
 * tables; the lower half defines one global registrar object per table, whose constructor receives
 * the class name and the table during static initialisation. No function here has to be called.
 * The enum type given to a registrar says which setting the control edits, while its table says
 * which values are offered and in which order.
 */
#include "ui/options/OptionEnums.h"

namespace optionenums {

using MARKREAD = GroupPropsBase::MARKREAD;
using XPOSTACTION = GroupPropsBase::XPOSTACTION;

// Radio boxes: value → layout id of the item. Choices: value → UI string of the item,
// in the order the items are listed.
const EnumItem kRestoreWins[] = {{0, 7141}, {1, 7140}};
// Both kinds of table are made of EnumItem, so nothing in a row tells whether 7163 is the id of an
// item or of a string; the registrar that takes the table decides it.
const EnumItem kHtmlDisplayMode[] = {{0, 7163}, {1, 7164}};
// Value 0 limits neither side, 1 the width, 2 the height and 3 both.
const EnumItem kImageDisplayMode[] = {{0, 13452}, {1, 13453}, {2, 13454}, {3, 13455}};
const EnumItem kImageResizeMode[] = {{0, 13447}, {1, 13448}, {2, 13449}};
const EnumItem kImageSizeUnits[] = {{0, 13450}, {1, 13451}};
// The values are those of the enum inside GroupPropsBase, so they have to agree with that enum and
// not with one declared in the options headers.
const EnumItem kMarkRead[] = {{0, 7181}, {1, 7182}, {2, 7183}};
const EnumItem kPreviewShowMode[] = {{0, 8969}, {1, 8968}};
// Value 1 comes first here, so an item's position must not be taken for its value.
const EnumItem kUnreadPos[] = {{1, 7195}, {0, 7196}};
const EnumItem kUnreadStyle[] = {{0, 7198}, {1, 7199}};
const EnumItem kFolderUnreadStyle[] = {{0, 7201}, {1, 7202}};
// Choosing the first item stores 1 and the second stores 0; only the last two positions equal
// their values.
const EnumItem kInitialThreadMode[] = {{1, 10930}, {0, 10929}, {2, 10931}, {3, 10932}};
// The last two items are swapped against their values: the second stores 2 and the third stores 1.
const EnumItem kNewThreadMode[] = {{0, 10933}, {2, 10935}, {1, 10934}};
const EnumItem kLineCountMode[] = {{0, 7218}, {1, 7219}};
// Value 2 is the one that brings the per-column choices below into force.
const EnumItem kSortDefault[] = {{0, 8477}, {1, 8478}, {2, 8479}};
// The numbers of the sort tables are rows of the message list's sort table, which is why they are
// neither consecutive nor ascending. Renumbering those rows means changing these tables and the
// values already stored.
const EnumItem kSortStatus[] = {{3, 11660}, {4, 11661}, {1, 11662}, {2, 11663}, {6, 11664}};
const EnumItem kSortSize[] = {{53, 11665}, {54, 11666}, {18, 11667}, {19, 11668}};
const EnumItem kSortSubject[] = {{49, 11669}, {58, 11670}, {26, 11671}, {27, 11672}};
const EnumItem kSortAuthor[] = {{50, 11673}, {59, 11674}, {34, 11675}, {35, 11676}};
// The date column also offers the status column's last order.
const EnumItem kSortDate[] = {{51, 11677}, {52, 11678}, {60, 11679}, {57, 11680}, {6, 11664}};
// Codes 55, 56, 42 and 43 stand in this table alone; kSortInitial does not offer them.
const EnumItem kSortDateDel[] = {{55, 11682}, {56, 11683}, {42, 11684}, {43, 11685}};
// The first order of a folder: every column's orders and order 13.
const EnumItem kSortInitial[] = {{3, 11686},  {4, 11687},  {1, 11688},  {2, 11689},  {6, 11690},  {53, 11691},
                                 {54, 11692}, {18, 11693}, {19, 11694}, {49, 11695}, {58, 11696}, {26, 11697},
                                 {27, 11698}, {50, 11699}, {59, 11700}, {34, 11701}, {35, 11702}, {51, 11703},
                                 {52, 11704}, {60, 11705}, {57, 11706}, {13, 11707}};
const EnumItem kXPostAction[] = {{0, 10903}, {1, 10904}, {2, 10905}};
const EnumItem kUrlSearch[] = {{0, 8166}, {1, 8167}, {2, 8168}};
const EnumItem kAmbiguousNames[] = {{0, 10918}, {1, 10919}, {2, 10920}, {3, 10921}};

// The tables are defined above the registrars because objects of one source file are initialised
// in the order they are written. The quoted name has to match the class name in the layouts
// exactly, as it is text the compiler cannot check.
EnumRadioBoxXmlRegistrar<RESTOREWINS> g_restoreWins("EnumRadioBoxRestoreWins", MakeEnumTable(kRestoreWins));
EnumRadioBoxXmlRegistrar<HTMLDISPLAYMODE> g_htmlDisplayMode("EnumRadioBoxHTMLDisplayMode",
                                                            MakeEnumTable(kHtmlDisplayMode));
EnumChoiceXmlRegistrar<IMAGEDISPLAYMODE> g_imageDisplayMode("EnumChoiceImageDisplayMode",
                                                            MakeEnumTable(kImageDisplayMode));
EnumChoiceXmlRegistrar<IMAGERESIZEMODE> g_imageResizeMode("EnumChoiceImageResizeMode",
                                                          MakeEnumTable(kImageResizeMode));
EnumChoiceXmlRegistrar<IMAGESIZEUNITS> g_imageSizeUnits("EnumChoiceImageSizeUnits", MakeEnumTable(kImageSizeUnits));
EnumRadioBoxXmlRegistrar<MARKREAD> g_markRead("EnumRadioBoxMarkRead", MakeEnumTable(kMarkRead));
EnumRadioBoxXmlRegistrar<PREVIEWSHOWMODE> g_previewShowMode("EnumRadioBoxPreviewShowMode",
                                                            MakeEnumTable(kPreviewShowMode));
EnumRadioBoxXmlRegistrar<CABUNREADPOS> g_unreadPos("EnumRadioBoxUnreadPos", MakeEnumTable(kUnreadPos));
EnumRadioBoxXmlRegistrar<CABUNREADSTYLE> g_unreadStyle("EnumRadioBoxUnreadStyle", MakeEnumTable(kUnreadStyle));
EnumRadioBoxXmlRegistrar<CABFOLDERUNREADSTYLE> g_folderUnreadStyle("EnumRadioBoxFolderUnreadStyle",
                                                                   MakeEnumTable(kFolderUnreadStyle));
EnumChoiceXmlRegistrar<INITIALTHREADMODE> g_initialThreadMode("EnumChoiceInitialThreadMode",
                                                              MakeEnumTable(kInitialThreadMode));
EnumChoiceXmlRegistrar<NEWTHREADMODE> g_newThreadMode("EnumChoiceNewThreadMode", MakeEnumTable(kNewThreadMode));
EnumRadioBoxXmlRegistrar<LINECOUNTMODE> g_lineCountMode("EnumRadioBoxLineCountMode", MakeEnumTable(kLineCountMode));
EnumRadioBoxXmlRegistrar<SORTDEFAULT> g_sortDefault("EnumRadioBoxSortDefault", MakeEnumTable(kSortDefault));
// Seven choices share the type SORTCODE and differ only by name and table. Code 13, for example,
// has an item in the initial-order choice but in none of the column choices.
EnumChoiceXmlRegistrar<SORTCODE> g_sortStatus("EnumChoiceSortStatus", MakeEnumTable(kSortStatus));
EnumChoiceXmlRegistrar<SORTCODE> g_sortSize("EnumChoiceSortSize", MakeEnumTable(kSortSize));
EnumChoiceXmlRegistrar<SORTCODE> g_sortSubject("EnumChoiceSortSubject", MakeEnumTable(kSortSubject));
EnumChoiceXmlRegistrar<SORTCODE> g_sortAuthor("EnumChoiceSortAuthor", MakeEnumTable(kSortAuthor));
EnumChoiceXmlRegistrar<SORTCODE> g_sortDate("EnumChoiceSortDate", MakeEnumTable(kSortDate));
EnumChoiceXmlRegistrar<SORTCODE> g_sortDateDel("EnumChoiceSortDateDel", MakeEnumTable(kSortDateDel));
// Offers 22 codes under strings of its own: code 6 is 11690 here but 11664 in the status and date
// choices.
EnumChoiceXmlRegistrar<SORTCODE> g_sortInitial("EnumChoiceSortInitial", MakeEnumTable(kSortInitial));
EnumChoiceXmlRegistrar<XPOSTACTION> g_xpostAction("EnumChoiceXPostAction", MakeEnumTable(kXPostAction));
EnumRadioBoxXmlRegistrar<URLSEARCH> g_urlSearch("EnumRadioBoxURLSearch", MakeEnumTable(kUrlSearch));
EnumChoiceXmlRegistrar<AMBIGUOUSURLACTION> g_ambiguousNames("EnumChoiceAmbiguousNames", MakeEnumTable(kAmbiguousNames));

} // namespace optionenums
