// What the editor control hands to others: the editing commands of its command table
// (clipboard, paste, quoting, delete, undo and redo, ROT13, file insertion, URL
// commands, find) are carried out by the handler installed here, and inserting
// dropped data and deleting the text a drag moved away go through it too. Without a
// handler those commands are disabled and their keys do nothing. The spelling dialog
// hears of changes through the notice hook (none: nothing to tell).
#pragma once

#include "display/text/TextBuf.h"

#include <cstdint>
#include <functional>
#include <string>

class BigEdit;
class DropData;

class EditCommandHandler {
public:
    virtual ~EditCommandHandler() = default;
    // Whether the command (a CM_ id of the editor's table) can run in the control now.
    virtual bool IsEnabled(BigEdit& edit, int id) = 0;
    // Runs it; shift tells the variants chosen with Shift (copy the URL, a message id).
    virtual void Run(BigEdit& edit, int id, bool shift) = 0;
    // Inserts dropped data at pos, removing [sourceStart, sourceStart + sourceLength)
    // first (the text moved inside the control); false when nothing was inserted.
    virtual bool InsertData(BigEdit& edit, TextPos pos, TextPos sourceStart, int32_t sourceLength,
                            const DropData& data, bool quote, bool chosenPrefix, bool atEnd) = 0;
    // Deletes the selection (the text a drag moved into another window).
    virtual void DeleteSelection(BigEdit& edit) = 0;
};

// Installs the handler (null: none) and returns the previous one.
EditCommandHandler* SetEditCommandHandler(EditCommandHandler* handler);
EditCommandHandler* GetEditCommandHandler();

// The beep of a command with nothing to do (undo or redo with an empty history):
// the toolkit's bell unless a hook is installed (tests count it).
using EditBeepHook = std::function<void()>;
EditBeepHook SetEditBeepHook(EditBeepHook hook);
void EditBeep();

// The spelling dialog's side: told when a control's text or selection changed or the
// control goes away; asked whether it is checking a control (its selection is then
// drawn without the focus).
struct EditSpellingHooks {
    std::function<void(BigEdit* edit, bool goingAway)> notify;
    std::function<bool(const BigEdit* edit)> isChecking;
};
EditSpellingHooks SetEditSpellingHooks(EditSpellingHooks hooks);
const EditSpellingHooks& GetEditSpellingHooks();

// The drag in progress out of an editor: kept by the source, named in the drag data by
// its serial only. A drop trusts a range only when the serial it carries is the one
// recorded here for the same control.
struct EditDragRecord {
    const BigEdit* control = nullptr;
    TextPos start = 0;
    int32_t length = 0;
    uint32_t serial = 0;
};
// Starts a drag's record and answers its serial; cleared when the drag returns.
uint32_t BeginEditDrag(const BigEdit* control, TextPos start, int32_t length);
void EndEditDrag();
// The record when the bytes carry its serial and it belongs to the control.
bool FindEditDrag(const std::string& bytes, const BigEdit* control, EditDragRecord& record);
// The bytes of a serial in the drag data (4 bytes, little-endian).
std::string EditDragBytes(uint32_t serial);
