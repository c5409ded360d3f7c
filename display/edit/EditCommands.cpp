/*
 * Holds the program-wide state through which the editor reaches its command handler, its spelling
 * and beep hooks and the record of the current drag. Each sits in a function-local static returned
 * by reference, so it is made on first use and can be read and set through one accessor. For a
 * drag, BeginEditDrag stores the range and answers a serial, EditDragBytes packs it for the drag
 * data, and FindEditDrag matches it until EndEditDrag clears the record.
 */
#include "display/edit/EditCommands.h"

#include <wx/utils.h>

namespace editcommands {

EditCommandHandler*& Handler()
{
    static EditCommandHandler* handler = nullptr;
    return handler;
}

EditSpellingHooks& Spelling()
{
    static EditSpellingHooks hooks;
    return hooks;
}

EditBeepHook& Beep()
{
    static EditBeepHook hook;
    return hook;
}

EditDragRecord& Drag()
{
    static EditDragRecord record;
    return record;
}

uint32_t& Serial()
{
    static uint32_t serial = 0;
    return serial;
}

} // namespace editcommands

EditCommandHandler* SetEditCommandHandler(EditCommandHandler* handler)
{
    EditCommandHandler* previous = editcommands::Handler();
    editcommands::Handler() = handler;
    return previous;
}

EditCommandHandler* GetEditCommandHandler()
{
    return editcommands::Handler();
}

EditSpellingHooks SetEditSpellingHooks(EditSpellingHooks hooks)
{
    EditSpellingHooks previous = std::move(editcommands::Spelling());
    editcommands::Spelling() = std::move(hooks);
    return previous;
}

const EditSpellingHooks& GetEditSpellingHooks()
{
    return editcommands::Spelling();
}

EditBeepHook SetEditBeepHook(EditBeepHook hook)
{
    EditBeepHook previous = std::move(editcommands::Beep());
    editcommands::Beep() = std::move(hook);
    return previous;
}

void EditBeep()
{
    if (editcommands::Beep())
        editcommands::Beep()();
    else
        wxBell();
}

uint32_t BeginEditDrag(const BigEdit* control, TextPos start, int32_t length)
{
    uint32_t& serial = editcommands::Serial();
    if (++serial == 0)
        ++serial;  // 0 names no drag
    editcommands::Drag() = EditDragRecord{control, start, length, serial};
    return serial;
}

void EndEditDrag()
{
    editcommands::Drag() = EditDragRecord{};
}

std::string EditDragBytes(uint32_t serial)
{
    std::string bytes(4, '\0');
    // The lowest byte goes first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((serial >> (8 * i)) & 0xFF);
    return bytes;
}

bool FindEditDrag(const std::string& bytes, const BigEdit* control, EditDragRecord& record)
{
    if (bytes.size() != 4)
        return false;
    uint32_t serial = 0;
    // Without the cast to unsigned char, a byte such as 0xF0 could be sign-extended and set the
    // higher bits as well.
    for (int i = 0; i < 4; ++i)
        serial |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    const EditDragRecord& current = editcommands::Drag();
    // A cleared record has serial 0, so it matches nothing; record is written only on success.
    if (serial == 0 || serial != current.serial || current.control != control || !control)
        return false;
    record = current;
    return true;
}
