// How a group-list update asks a server for its groups ([Groups] UpdateMode).
#pragma once

#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

enum UPDATEGROUPSMODE {
    UGM_FULL_LIST = 0,  // LIST: every group the server carries
    UGM_NEW_GROUPS = 1, // NEWGROUPS: the groups new since the last retrieval
};

// The update dialog's mode radio box, created by layouts under the class name
// "EnumRadioBoxUpdateGroupsMode".
using UpdateGroupsModeRadioBox = EnumRadioBox<UPDATEGROUPSMODE>;
