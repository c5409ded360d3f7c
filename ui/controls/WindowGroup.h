// GTK hands the clicks meant for other windows of the program to a modal dialog
// while it runs. A window that must take clicks during such a dialog (the completion
// popup of one of its controls) is put into a window group of its own, which the
// dialog's grab does not reach.
#pragma once

class wxTopLevelWindow;

void SetOwnWindowGroup(wxTopLevelWindow* window);
