/*
 * Resolves the address fields of an outgoing message in one walk with two outputs, the rewritten
 * field and the envelope. ProcessField resets the per-field state and gives the text to
 * ParseAndAdd, which passes each parsed entry to OnAddress. A name the address book expands sends
 * its addresses back through ParseAndAdd, so lists may hold lists. BuildRecipients takes From
 * first because the envelope keeps the order of arrival.
 */
#include "compose/send/RecipientList.h"

#include "addressbook/RecipientExpansion.h"
#include "base/StringUtil.h"
#include "content/AddressQuoting.h"
#include "content/MsgFields.h"
#include "tasks/StateMachine.h"

void RecipientListBuilder::ProcessField(int id, bool expandAndRewrite)
{
    if (m_fields->IsBlank(id))
        return;
    m_rewritten.clear();
    // Counts the field name, its colon and a blank, so a two-letter name starts the first line at
    // 4 columns.
    m_lineLength = unsigned(std::char_traits<char>::length(MsgField::GetName(id))) + 2;
    m_seen.clear();
    m_expand = m_rewrite = expandAndRewrite;
    ParseAndAdd(m_fields->Get(id));
    if (expandAndRewrite)
        m_fields->Set(id, m_rewritten, 3);
}

namespace recipientlist {

// The entries of one parse, handed on only when the whole text parsed: a text that
// fails part-way is one address, never its first entries and then the whole again.
class Collector : public AddressHandler {
public:
    struct Entry {
        std::string route, localPart, domain, displayName, text;
        int nameStart, nameEnd;
    };
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override
    {
        entries.push_back({route, localPart, domain, displayName, text, nameStart, nameEnd});
    }
    std::vector<Entry> entries;
};

} // namespace recipientlist

void RecipientListBuilder::ParseAndAdd(const std::string& text)
{
    recipientlist::Collector collector;
    ADRSParser parser;
    if (!parser.Parse(text.c_str(), &collector)) {
        // Passed as a local part, the text is not looked up in the address book.
        OnAddress(std::string(), text, std::string(), std::string(), text, 0, 0);
        return;
    }
    for (const recipientlist::Collector::Entry& e : collector.entries)
        OnAddress(e.route, e.localPart, e.domain, e.displayName, e.text, e.nameStart, e.nameEnd);
}

void RecipientListBuilder::OnAddress(const std::string& route, const std::string& localPart,
                                     const std::string& domain, const std::string& displayName,
                                     const std::string& text, int, int)
{
    std::string envelopeEntry = localPart;
    bool hasEnvelopeEntry = true;
    std::string fieldEntry = text;
    bool hasFieldEntry = true;

    if (localPart.empty()) {
        // A bare name. Unless the address book knows it, it stays as typed: in the
        // field as written, in the envelope as a quoted local part.
        envelopeEntry = displayName;
        if (m_expand) {
            RecipientExpander* book = GetRecipientExpander();
            if (m_ambiguous)
                book->ExpandAddressList(displayName, *m_ambiguous);
            RecipientExpander::Expansion found;
            if (book->ExpandRecipientField(displayName, found)) {
                if (!found.useFieldText)
                    found.fieldText.clear();
                // The name is marked before its addresses are walked, so a list that leads back to
                // itself stops at the second meeting instead of recursing without end.
                if (m_seen.insert(displayName).second) {
                    bool rewrite = m_rewrite;
                    // A list with a field text of its own sends its addresses to the envelope
                    // alone. The saved value is put back, not true, because this list may sit
                    // inside another that has rewriting off.
                    if (found.useFieldText)
                        m_rewrite = false;
                    ParseAndAdd(found.addresses);
                    m_rewrite = rewrite;
                    hasEnvelopeEntry = false;
                    fieldEntry = Trim(found.fieldText);
                    hasFieldEntry = !fieldEntry.empty();
                } else {
                    // A name is expanded once per field.
                    hasEnvelopeEntry = hasFieldEntry = false;
                }
            }
        }
    }

    if (hasEnvelopeEntry && m_envelope)
        m_envelope->push_back(MakeAngleAddress(route, envelopeEntry, domain));
    if (hasFieldEntry && m_seen.insert(fieldEntry).second && m_rewrite)
        AddToField(fieldEntry);
}

void RecipientListBuilder::AddToField(const std::string& entry)
{
    unsigned length = unsigned(entry.size());
    // The first entry stays on the name's line whatever its length. Later ones are tested without
    // their separator: at 900 columns an entry of 95 characters stays (995) and brings the count
    // to 997, while one of 96 starts a new line at 3 + 96 = 99.
    if (m_rewritten.empty()) {
        m_lineLength += length;
    } else if (m_lineLength + length < kFoldColumn) {
        m_rewritten += ", ";
        m_lineLength += length + 2;
    } else {
        m_rewritten += ",\r\n   ";
        m_lineLength = 3 + length;
    }
    m_rewritten += entry;
}

bool BuildRecipients(MsgFields& fields, std::vector<std::string>* envelope, std::vector<std::string>* ambiguous)
{
    RecipientListBuilder builder(&fields, envelope, ambiguous);
    builder.ProcessField(MsgField::From, false);
    // Taken before To, Cc and Bcc are added, since their entries would otherwise pass for a
    // sender.
    bool haveSender = envelope && !envelope->empty();
    builder.ProcessField(MsgField::To, true);
    builder.ProcessField(MsgField::Cc, true);
    builder.ProcessField(MsgField::Bcc, true);
    return haveSender;
}

int FindBrokenEnvelopeEntry(const std::vector<std::string>& envelope)
{
    for (size_t i = 0; i < envelope.size(); ++i)
        if (HoldsLineBreak(envelope[i]))
            return int(i);
    return -1;
}
