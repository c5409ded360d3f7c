/*
 * Keeps one program-wide pointer to the current recipient look-up, which starts at a built-in
 * object that finds nothing.
 */
#include "addressbook/RecipientExpansion.h"

namespace recipientexpansion {
RecipientExpander g_default;
RecipientExpander* g_current = &g_default;
} // namespace recipientexpansion

bool RecipientExpander::ExpandRecipientField(const std::string&, Expansion&) { return false; }

void RecipientExpander::ExpandAddressList(const std::string&, std::vector<std::string>&) {}

RecipientExpander* GetRecipientExpander() { return recipientexpansion::g_current; }

RecipientExpander* SetRecipientExpander(RecipientExpander* expander)
{
    RecipientExpander* previous = recipientexpansion::g_current;
    recipientexpansion::g_current = expander ? expander : &recipientexpansion::g_default;
    // The default is reported as null, so passing the result back to this function later restores
    // whatever was registered before.
    return previous == &recipientexpansion::g_default ? nullptr : previous;
}
