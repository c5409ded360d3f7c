/*
 * Fills the persona and signature controls with names, each item carrying its uid, and registers
 * their classes for creation from layouts. The Init functions find a control and pass it to Fill
 * or FillFrom; Fill takes a copy of the master list and then goes through FillFrom, so both ways
 * add items by the same rules.
 */
#include "compose/identity/IdentityChoices.h"

#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "sessions/ui/SmtpServerChoice.h"
#include "ui/XmlRegistrar.h"

#include <wx/window.h>

namespace identitychoices {

XmlRegistrar<PersonaChoice, FChoiceXmlHandler> g_personaChoice("PersonaChoice");
XmlRegistrar<SigChoice, FChoiceXmlHandler> g_sigChoice("SigChoice");
XmlRegistrar<SigListBox, FListBoxXmlHandler> g_sigListBox("SigListBox");

template <class T>
T* FindControl(wxWindow* window, int id)
{
    // A null window, an unknown id and a control of another class give the same null, which the
    // Init functions below pass on to their callers.
    return dynamic_cast<T*>(window ? window->FindWindow(id) : nullptr);
}

} // namespace identitychoices

void PersonaChoice::Fill(int useBit, bool addNone)
{
    Personas copy;
    PersonaMgrX::GetPersonas(copy);
    FillFrom(copy, useBit, addNone);
}

void PersonaChoice::FillFrom(Personas& list, int useBit, bool addNone)
{
    for (const Persona& persona : list.List()) {
        // A persona that does not serve the asked use is left out, so an item's position need not
        // match its place in the list; go by the uid.
        if (persona.Serves(useBit))
            AppendWithData(persona.GetName(), persona.GetUid());
    }
    // Appended after the list, which keeps the none item last.
    if (addNone)
        AppendNoneItem();
}

void SigChoice::Fill(bool addNone)
{
    Signatures copy;
    SignatureMgrX::GetSignatures(copy);
    FillFrom(copy, addNone);
}

// Takes the whole list, since signatures are not filtered by use as personas are.
void SigChoice::FillFrom(Signatures& list, bool addNone)
{
    for (const Signature& signature : list.List())
        AppendWithData(signature.GetName(), signature.GetUid());
    if (addNone)
        AppendNoneItem();
}

void SigListBox::Fill()
{
    Signatures copy;
    SignatureMgrX::GetSignatures(copy);
    FillFrom(copy);
}

void SigListBox::FillFrom(Signatures& list)
{
    for (const Signature& signature : list.List())
        AppendWithData(signature.GetName(), signature.GetUid());
}

PersonaChoice* InitPersonaChoice(wxWindow* window, int id, int useBit, bool addNone)
{
    auto* choice = identitychoices::FindControl<PersonaChoice>(window, id);
    if (choice)
        choice->Fill(useBit, addNone);
    return choice;
}

// Shows the caller's list in place of the master, so a dialog working on its own copy offers what
// that copy holds.
PersonaChoice* InitPersonaChoiceFrom(wxWindow* window, int id, Personas& list, int useBit, bool addNone)
{
    auto* choice = identitychoices::FindControl<PersonaChoice>(window, id);
    if (choice)
        choice->FillFrom(list, useBit, addNone);
    return choice;
}

SigChoice* InitSigChoice(wxWindow* window, int id, bool addNone)
{
    auto* choice = identitychoices::FindControl<SigChoice>(window, id);
    if (choice)
        choice->Fill(addNone);
    return choice;
}

SigChoice* InitSigChoiceFrom(wxWindow* window, int id, Signatures& list, bool addNone)
{
    auto* choice = identitychoices::FindControl<SigChoice>(window, id);
    if (choice)
        choice->FillFrom(list, addNone);
    return choice;
}

SigListBox* InitSigListBox(wxWindow* window, int id)
{
    auto* list = identitychoices::FindControl<SigListBox>(window, id);
    if (list)
        list->Fill();
    return list;
}

SmtpServerChoice* InitSmtpServerChoice(wxWindow* window, int id, bool addDefault, bool mailThroughMapi)
{
    return SetupSmtpServerChoice(window, id, addDefault, mailThroughMapi);
}
