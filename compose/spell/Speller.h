// The spelling check as the rest of the program starts and watches it: one modeless
// dialog at a time walks a SpellTarget word by word (compose/spell/SpellDlg.h).
#pragma once

#include <string>

class SpellTarget;
class wxWindow;

namespace Speller {

// Cancels an open check, makes the language current (clearChangeAll: the window's
// first check, so that its change-all words do not carry over) and starts checking.
// beforeSend checks the whole text and offers Finish. skipText: lines at the start of
// the text that are not checked. A kit error while opening the language passes out as
// XError.
void StartCheck(SpellTarget* target, bool clearChangeAll, bool beforeSend, const std::string& skipText,
                const std::string& languageCode);
bool IsChecking(const SpellTarget* target);
// The dialog checks this target and is busy or the active window.
bool IsActiveFor(const SpellTarget* target);
// The user edited the target: the dialog waits for Resume.
void TargetChanged(const SpellTarget* target);
// The target goes away: the check ends without a message.
void TargetDestroyed(const SpellTarget* target);
void CancelCheck();

// The start-up question about dictionaries of the previous version; true when a
// window was shown.
bool CheckDictionaries();

} // namespace Speller
