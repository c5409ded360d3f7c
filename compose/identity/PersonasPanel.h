// The personas page of the Options dialog: the user's personas in a list with Add,
// Add a Copy, Edit and Delete (through the persona dialog), and the three default
// personas of the default folder properties (e-mail, news, e-mail replies to news).
// The page works on a copy of the master list and hands it back on OK or Apply; the
// signature page shares the copy to ask whether a signature is still used, and the
// persona dialogs take the signature page's working list.
#pragma once

#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "store/GroupProps.h"
#include "ui/options/ConfigPanel.h"

#include <cstdint>

class FChoice;
class FListCtrl;
class wxListEvent;

class PersonasPanelBase : public ConfigPanel {
public:
    enum { PAGE_ID = 12401 };

    PersonasPanelBase() : ConfigPanel("DLG_CONFIG_PERSONAS", PAGE_ID, PAGE_ID, nullptr) {}
    // The working list the signature page asks.
    virtual Personas& GetWorkingList() = 0;
    // The signature page's working list, for the persona dialogs.
    virtual void SetSignatureList(Signatures* signatures) = 0;
};

class PersonasPanel : public PersonasPanelBase {
public:
    enum {
        ID_LIST = 8795,
        ID_ADD = 8796,
        ID_ADD_COPY = 8797,
        ID_EDIT = 8798,
        ID_DELETE = 8799,
        ID_DEFAULTS_GROUP = 8800,
    };
    // Label and choice of each PersonaUse, in use order.
    static constexpr int kLabels[GROUPPROPS_IDENTITY_COUNT] = {8801, 8803, 8805};
    static constexpr int kChoices[GROUPPROPS_IDENTITY_COUNT] = {8802, 8804, 8806};

    // mailThroughMapi: the Options dialog's flag, read whenever a persona dialog opens.
    explicit PersonasPanel(const bool& mailThroughMapi);

    // The master list and the default personas.
    void LoadControls() override;
    // The defaults into the default folder properties, the list to the master (saved
    // only when it differs), and the change mark 815.
    void SaveControls() override;
    void UpdateControls() override;
    // The three defaults from their choices.
    bool CheckData() override;
    void OnWindowCreated() override;
    // The selected persona is remembered for the next opening.
    void OnClosing() override;

    Personas& GetWorkingList() override { return m_list; }
    void SetSignatureList(Signatures* signatures) override { m_signatures = signatures; }

    // The buttons' actions; true when the list changed.
    bool Add(bool copySelected);
    bool EditSelected();
    bool DeleteSelected();
    const uint32_t* GetDefaults() const { return m_defaults; }
    FListCtrl* GetList() const { return m_listCtrl; }

    // The list's text of a persona's uses.
    static std::string UsesText(uint32_t types);

private:
    Signatures& SignaturesForDialogs();
    FChoice* Choice(int use) const;
    void SetRow(long row, Persona& persona);
    long AppendRow(Persona& persona);
    // Takes the persona out of a default choice, the none item selected where it was.
    void RemoveFromChoice(int use, uint32_t uid);
    void UpdateButtons();
    uint32_t SelectedUid() const;
    // The persona of the selected row (unbound without one) and the row.
    Persona SelectedPersona(long& row);

    void OnAdd(wxCommandEvent& event);
    void OnAddCopy(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);
    void OnSelectionChanged(wxListEvent& event);

    const bool& m_mapi;
    Personas m_list;
    Signatures* m_signatures = nullptr;
    // Without a signature page: the master's signatures, read when first needed.
    Signatures m_ownSignatures;
    bool m_ownSignaturesRead = false;
    uint32_t m_defaults[GROUPPROPS_IDENTITY_COUNT] = {};
    FListCtrl* m_listCtrl = nullptr;
    // Set once the window was filled: a window made only to measure the page has
    // no selection worth remembering.
    bool m_filled = false;
};
