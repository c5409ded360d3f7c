#include "groups/UpdateGroupsMode.h"

namespace updategroupsmode {

// Value → layout id of the radio item.
const EnumItem kUpdateGroupsMode[] = {{UGM_FULL_LIST, 8566}, {UGM_NEW_GROUPS, 8567}};

EnumRadioBoxXmlRegistrar<UPDATEGROUPSMODE> g_registrar("EnumRadioBoxUpdateGroupsMode",
                                                        MakeEnumTable(kUpdateGroupsMode));

} // namespace updategroupsmode
