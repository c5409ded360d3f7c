/*
 * Shows the personas in a combo box and keeps the chosen one's id in an attribute of the contact.
 * Bind finds the box and the contact and remembers the stored id, TransferToWindow fills the box,
 * and ChosenText turns the selection back into text for both TransferFromWindow and IsModified.
 * The box must be filled before those two are used: with nothing selected the choice reads as no
 * persona, and TransferFromWindow would remove the attribute.
 */
#include "addressbook/windows/PersonaControl.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"

#include <cinttypes>
#include <cstdlib>
#include <libxml/tree.h>
#include <wx/combobox.h>

namespace personacontrol {

constexpr uint32_t kNoPersona = 12410;

// A stored id as a number: 0 when it is none.
uint32_t ParseId(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    // The whole text has to be a number that fits 32 bits: "12x" stops at the "x" and gives 0, and
    // "4294967296" is one too large and gives 0 too.
    const unsigned long long value = strtoull(text.c_str(), &end, 10);
    if (!end || *end || value > UINT32_MAX)
        return 0;
    return uint32_t(value);
}

// The item data carries the id itself, not a pointer.
void* AsData(uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id)); }
uint32_t FromData(void* data) { return uint32_t(reinterpret_cast<uintptr_t>(data)); }

} // namespace personacontrol

PersonaControl::PersonaControl(wxWindow* panel, int comboId, ZabMgr& book, xmlNodePtr element)
{
    Bind(panel, comboId, book, element);
}

void PersonaControl::Bind(wxWindow* panel, int comboId, ZabMgr& book, xmlNodePtr element)
{
    m_book = &book;
    m_combo = panel ? dynamic_cast<wxComboBox*>(panel->FindWindow(comboId)) : nullptr;
    m_contact = element;
    // Climbs from the element through its parents, so a caller may pass a node inside the contact.
    // With no contact above, the pointer ends null and the stored id counts as empty.
    while (m_contact && !(m_contact->type == XML_ELEMENT_NODE && XmlNameIs(m_contact->name, "contact")))
        m_contact = m_contact->parent;
    m_bound = m_contact ? XmlGetAttrString(m_contact, "mempersonauid") : std::string();
}

bool PersonaControl::TransferToWindow()
{
    using namespace personacontrol;
    if (!m_combo)
        return true;
    const uint32_t stored = m_contact ? ParseId(XmlGetAttrString(m_contact, "mempersonauid")) : 0;
    m_combo->Clear();
    m_combo->Append(AnsiToWx(Resources::GetString(kNoPersona)), AsData(0));
    int selected = -1;
    IPersonaMgr* personas = m_book ? m_book->GetPersonaMgr() : nullptr;
    if (personas) {
        for (const Ptr<IPersonaInfo>& persona : personas->GetMailPersonas()) {
            const uint32_t id = ParseId(persona->GetId());
            // The count before the append is the index the new entry will get: with only entry 0
            // present, the first persona gets 1. The first match is kept if an id occurs twice.
            if (stored != 0 && id == stored && selected < 0)
                selected = int(m_combo->GetCount());
            m_combo->Append(AnsiToWx(persona->GetName()), AsData(id));
        }
        // Without this second search, a stored persona missing from the mail personas would show
        // as none, and the next save would drop its id.
        if (selected < 0 && stored != 0) {
            for (const Ptr<IPersonaInfo>& persona : personas->GetAllPersonas()) {
                if (ParseId(persona->GetId()) != stored)
                    continue;
                selected = int(m_combo->GetCount());
                m_combo->Append(AnsiToWx(persona->GetName()), AsData(stored));
                break;
            }
        }
    }
    m_combo->SetSelection(selected < 0 ? 0 : selected);
    return true;
}

std::string PersonaControl::ChosenText() const
{
    using namespace personacontrol;
    if (!m_combo)
        return std::string();
    const int index = m_combo->GetSelection();
    // Covers both entry 0 and the -1 that wxWidgets returns for no selection.
    if (index <= 0)
        return std::string();
    const uint32_t id = FromData(m_combo->GetClientData(unsigned(index)));
    return id == 0 ? std::string() : Format("%" PRIu32, id);
}

bool PersonaControl::TransferFromWindow()
{
    if (!m_contact || !m_combo)
        return true;
    const std::string chosen = ChosenText();
    if (chosen.empty())
        XmlRemoveAttrNamed(m_contact, "mempersonauid");
    else
        XmlSetAttrString(m_contact, "mempersonauid", chosen);
    return true;
}

bool PersonaControl::IsModified() { return StrICmp(ChosenText().c_str(), m_bound.c_str()) != 0; }
