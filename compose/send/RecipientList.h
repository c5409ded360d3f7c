// The recipient fields of an outgoing message resolved for sending: bare names that
// are address-book nicknames or distribution lists become their addresses, an address
// is written once per field, long fields are folded, and the SMTP envelope is
// collected on the way (the sender first, then one entry per recipient).
#pragma once

#include "base/Address.h"

#include <unordered_set>
#include <string>
#include <vector>

class MsgFields;

class RecipientListBuilder : public AddressHandler {
public:
    // A field line is folded before an entry that would take it to this many columns.
    static constexpr unsigned kFoldColumn = 996;

    RecipientListBuilder(MsgFields* fields, std::vector<std::string>* envelope, std::vector<std::string>* ambiguous)
        : m_fields(fields), m_envelope(envelope), m_ambiguous(ambiguous)
    {
    }

    // One field: nothing when it is blank or absent; with expandAndRewrite its bare
    // names are expanded and the field is rewritten with what came out.
    void ProcessField(int id, bool expandAndRewrite);
    // An address list; text that does not parse is taken as one address as it stands.
    void ParseAndAdd(const std::string& text);
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override;

private:
    void AddToField(const std::string& entry);

    MsgFields* m_fields;
    std::vector<std::string>* m_envelope;
    std::vector<std::string>* m_ambiguous;
    std::string m_rewritten;
    unsigned m_lineLength = 0;
    bool m_expand = false;
    bool m_rewrite = false;
    std::unordered_set<std::string> m_seen;
};

// "From" (neither expanded nor rewritten), then "To", "Cc" and "Bcc" (both). True when
// an envelope was given and the sender went into it. Names that match several
// address-book entries go to `ambiguous` when one is given.
bool BuildRecipients(MsgFields& fields, std::vector<std::string>* envelope, std::vector<std::string>* ambiguous);

// An envelope entry goes into a command line of its own: the first entry holding CR,
// LF or NUL, or -1 when none does.
int FindBrokenEnvelopeEntry(const std::vector<std::string>& envelope);
