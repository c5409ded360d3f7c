// What the spelling dialog walks: a text control that hands out its words one by one,
// shows the word being checked and takes replacements. The dialog holds one target at
// a time and drives it from BeginCheck to EndCheck; the control tells the dialog when
// its text or selection changed behind its back (EditSpellingHooks).
#pragma once

#include <wx/gdicmn.h>

#include <string>

class SpellTarget {
public:
    virtual ~SpellTarget() = default;
    // The screen rectangle the dialog should leave uncovered.
    virtual wxRect GetAvoidRect() = 0;
    // Starts a check: with saveState the view is kept to come back to; wholeText checks
    // everything, otherwise the selection (answered: true) or from the caret on.
    // skipLines: LF-separated lines the text starts with that are not checked.
    virtual bool BeginCheck(bool saveState, bool wholeText, const std::string& skipLines) = 0;
    // The word at the check position; false at the end of the checked range.
    virtual bool GetCurrentWord(std::string& word) = 0;
    // Moves to the next word; passedBreak tells whether a line break lay between.
    virtual bool NextCheckWord(bool& passedBreak) = 0;
    // Selects the length bytes at the check position and scrolls them into view.
    virtual void ShowCheckWord(int length) = 0;
    // Replaces the length bytes at the check position (an empty replacement deletes
    // the word with its blanks); one undo record.
    virtual void ReplaceCheckWord(int length, const std::string& replacement) = 0;
    // Ends a check: the control's language key becomes languageKey; with restore the
    // view saved at the start returns.
    virtual void EndCheck(const std::string& languageKey, bool restore) = 0;
    // A check went through to its end.
    virtual void OnCheckFinished() = 0;
};
