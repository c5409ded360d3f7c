// A word in the status bar of the frame a window lives in (the program's main window
// when that frame has none): where a command that has nothing to do, or whose effect
// does not show, says so instead of doing nothing visible. The word stays until the
// user's next command or a change of selection in a list: it is read when the user
// looks, not within a few seconds.
#pragma once

#include <string>

class wxWindow;

// A status bar that keeps such a word apart from its passing texts (menu help): it
// shows the word until EndNote, and again when a passing text goes before that.
class StatusNoteBar {
public:
    virtual void ShowNote(const std::string& text) = 0;
    virtual void EndNote() = 0;

protected:
    ~StatusNoteBar() = default;
};

void ShowStatusLine(wxWindow* from, const std::string& text);
// The user changed a selection: the word said last goes (a bar without notes is
// cleared when it still shows the word).
void EndStatusLine();
