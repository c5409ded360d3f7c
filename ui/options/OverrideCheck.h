// The override check box of the folder-property pages: it shows whether a group of
// values is the folder's own (flag 0, checked), inherited (flag 1, unchecked) or
// differs among the folders being edited (flag 2, undetermined).
#pragma once

class ControlPanel;

void SetOverrideCheck(ControlPanel& panel, int id, int flag);
// The flag the box shows now; an unknown control reads as inherited.
int GetOverrideCheck(const ControlPanel& panel, int id);
