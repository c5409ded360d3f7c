// A persona combo box of an editing panel bound to the contact's remembered persona:
// the attribute "mempersonauid" of the nearest "contact" element holds the id of the
// identity to use with that contact. Entry 0 is "no persona"; the others are the
// persona manager's mail personas, and a remembered persona that is no longer among
// them but still exists is shown after them.
#pragma once

#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ZabMgr;
class wxComboBox;
class wxWindow;

class PersonaControl {
public:
    PersonaControl() = default;
    PersonaControl(wxWindow* panel, int comboId, ZabMgr& book, xmlNodePtr element);
    virtual ~PersonaControl() = default;

    // Finds the panel's combo box, the contact at or above the element and the
    // stored id as it is now.
    void Bind(wxWindow* panel, int comboId, ZabMgr& book, xmlNodePtr element);

    // Fills the box and selects the stored persona (entry 0 when none is found).
    bool TransferToWindow();
    // Writes the chosen id, or removes the attribute for entry 0 or no choice.
    bool TransferFromWindow();
    // The choice differs from the id stored at binding.
    bool IsModified();

    wxComboBox* GetComboBox() const { return m_combo; }
    xmlNodePtr GetContact() const { return m_contact; }

private:
    // The chosen entry's id as written ("" for entry 0 or none).
    std::string ChosenText() const;

    ZabMgr* m_book = nullptr;
    xmlNodePtr m_contact = nullptr;
    wxComboBox* m_combo = nullptr;
    std::string m_bound;
};
