// What message sending asks of the address book: a bare name typed in a recipient
// field may be a contact's nickname or a distribution list. Until the address book
// registers its look-up, the default one finds nothing, so every name stays as typed.
#pragma once

#include <string>
#include <vector>

class RecipientExpander {
public:
    // One name's entry: its addresses as an address list, the text a distribution list
    // shows in the field instead of its members, and whether it does so.
    struct Expansion {
        std::string addresses;
        std::string fieldText;
        bool useFieldText = false;
    };

    virtual ~RecipientExpander() = default;
    // The entry the name stands for; false when the address book does not know it.
    virtual bool ExpandRecipientField(const std::string& name, Expansion& out);
    // Adds the name to `ambiguous` when it matches more than one entry.
    virtual void ExpandAddressList(const std::string& name, std::vector<std::string>& ambiguous);
};

// The registered look-up; never null (the default finds nothing).
RecipientExpander* GetRecipientExpander();
// Registers a look-up (not owned; null restores the default); returns the previous one.
RecipientExpander* SetRecipientExpander(RecipientExpander* expander);
