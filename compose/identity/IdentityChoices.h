// The controls that let the user pick a persona or a signature, created from layouts
// under the class names "PersonaChoice", "SigChoice" and "SigListBox" (the SMTP
// server choice is the server lists' own, "SmtpServerChoice"). Every item carries the
// uid of what it shows; the none item (UI string 12410) carries 0.
//
// The Fill operations append to what the control holds; callers that refill clear it
// first. Selecting a uid the control lacks selects the none item when there is one.
#pragma once

#include "ui/controls/Controls.h"

#include <cstdint>

class Personas;
class Signatures;
class SmtpServerChoice;
class wxWindow;

class PersonaChoice : public FChoice {
public:
    // The personas whose "Types" has the PersonaUse bit, in list order, then the
    // none item when asked.
    void Fill(int useBit, bool addNone);
    void FillFrom(Personas& list, int useBit, bool addNone);
};

class SigChoice : public FChoice {
public:
    void Fill(bool addNone);
    void FillFrom(Signatures& list, bool addNone);
};

// Never has a none item.
class SigListBox : public FListBox {
public:
    void Fill();
    void FillFrom(Signatures& list);
};

// Each finds the control of that class with the id among the window's descendants,
// fills it (from a copy of the master list unless a list is given) and returns it;
// null when the window has no such control.
PersonaChoice* InitPersonaChoice(wxWindow* window, int id, int useBit, bool addNone);
PersonaChoice* InitPersonaChoiceFrom(wxWindow* window, int id, Personas& list, int useBit, bool addNone);
SigChoice* InitSigChoice(wxWindow* window, int id, bool addNone);
SigChoice* InitSigChoiceFrom(wxWindow* window, int id, Signatures& list, bool addNone);
SigListBox* InitSigListBox(wxWindow* window, int id);
// The SMTP servers with the default item when asked. Mail through another client's
// messaging interface offers only the placeholder; this system never sends that way.
SmtpServerChoice* InitSmtpServerChoice(wxWindow* window, int id, bool addDefault, bool mailThroughMapi);
