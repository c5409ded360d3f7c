// The persona and signature pages take their rows of the Options dialog; once both
// are in the tree each is handed what it needs of the other.
#include "compose/identity/PersonasPanel.h"
#include "compose/identity/SigPanel.h"
#include "ui/options/ConfigDlg.h"

namespace identitypages {

void LinkPages(OptionsPanel* personas, OptionsPanel* signatures)
{
    auto* personaPage = dynamic_cast<PersonasPanelBase*>(personas);
    auto* signaturePage = dynamic_cast<SigPanelBase*>(signatures);
    if (!personaPage || !signaturePage)
        return;
    personaPage->SetSignatureList(&signaturePage->GetWorkingSet());
    signaturePage->SetPersonaList(&personaPage->GetWorkingList());
}

const ConfigPageRegistrar g_rows[] = {
    {configrow::PERSONAS,
     [](ConfigPageContext& context) -> OptionsPanel* { return new PersonasPanel(context.mapiInUse); }},
    {configrow::SIGNATURES, [](ConfigPageContext&) -> OptionsPanel* { return new SigPanel(); }},
};

const bool g_linked = (SetConfigPageLinker(&LinkPages), true);

} // namespace identitypages
