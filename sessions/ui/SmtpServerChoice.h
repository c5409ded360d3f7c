// The choice of the SMTP server mail goes out through, created from layouts under the
// class name "SmtpServerChoice". Every item carries the Uid of an SMTP server, or 0
// for an item that names no particular server (the default item, which stands for the
// default server, and the placeholder).
#pragma once

#include "ui/controls/Controls.h"

class SmtpServers;
class wxWindow;

class SmtpServerChoice : public FChoice {
public:
    // Appends one item per server of the set in document order; then, with
    // addDefault, the default item labelled with the marked name of the default
    // server. With placeholderOnly only the placeholder item is appended.
    void Fill(SmtpServers& servers, bool addDefault, bool placeholderOnly);
    // The same from a private copy of the master list.
    void FillFromMaster(bool addDefault, bool placeholderOnly);
};

// The SmtpServerChoice with that id among the window's descendants; null when there
// is none or the control of that id is of another class.
SmtpServerChoice* FindSmtpServerChoice(wxWindow* window, int id);
// Finds the choice and fills it from the set, or from the master list.
SmtpServerChoice* SetupSmtpServerChoice(wxWindow* window, int id, SmtpServers& servers, bool addDefault,
                                        bool placeholderOnly);
SmtpServerChoice* SetupSmtpServerChoice(wxWindow* window, int id, bool addDefault, bool placeholderOnly);
